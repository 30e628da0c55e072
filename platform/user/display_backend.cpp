// The backend in force, and the unattended backend that answers when nobody can.
#include "platform/user/display_backend.h"

#include <cstdio>
#include <string>

#include "platform/dosfs/ansi.h"
#include "platform/user/message_box.h"

namespace platform::user {
namespace {

std::string ButtonList(unsigned style) {
  const MessageBoxButtons buttons = ButtonsOf(style);
  std::string list;
  for (int i = 0; i < buttons.count; ++i) {
    if (i > 0) list += '/';
    for (char c : ButtonLabel(buttons.ids[i])) {
      if (c != '&') list += c;
    }
  }
  return list;
}

std::string Label(int id) {
  std::string label;
  for (char c : ButtonLabel(id)) {
    if (c != '&') label += c;
  }
  return label.empty() ? std::to_string(id) : label;
}

class UnattendedDisplay final : public DisplayBackend {
 public:
  std::string_view Name() const override { return "unattended"; }

  int ShowMessageBox(const MessageBoxRequest& request) override {
    const int answer = DefaultButtonOf(request.style);
    std::fprintf(stderr, "uqarn: %s -> %s\n", DescribeMessageBox(request).c_str(), Label(answer).c_str());
    return answer;
  }
};

std::unique_ptr<DisplayBackend>& Slot() {
  static std::unique_ptr<DisplayBackend> backend;
  return backend;
}

}  // namespace

std::string DescribeMessageBox(const MessageBoxRequest& request) {
  std::string line = "message box \"" + dosfs::AnsiToUtf8(request.caption) + "\" [" +
                     std::string(IconName(IconOf(request.style))) + ", " + ButtonList(request.style) + "]: ";
  for (char c : dosfs::AnsiToUtf8(request.text)) {
    if (c == '\n') {
      line += "\\n";
    } else if (c != '\r') {
      line += c;
    }
  }
  return line;
}

DisplayBackend& CurrentDisplay() {
  std::unique_ptr<DisplayBackend>& slot = Slot();
  if (!slot) slot = MakeUnattendedDisplay();
  return *slot;
}

std::unique_ptr<DisplayBackend> InstallDisplay(std::unique_ptr<DisplayBackend> backend) {
  std::unique_ptr<DisplayBackend> previous = std::move(Slot());
  Slot() = backend ? std::move(backend) : MakeUnattendedDisplay();
  return previous;
}

std::unique_ptr<DisplayBackend> MakeUnattendedDisplay() { return std::make_unique<UnattendedDisplay>(); }

}  // namespace platform::user

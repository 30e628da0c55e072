// A display that answers message boxes without showing them; see silent_boxes.h.
#include "tools/cli/silent_boxes.h"

#include <memory>

#include "patch/qarn_read.h"
#include "platform/user/display_backend.h"
#include "platform/user/message_box.h"

namespace tools::cli {

namespace {

class SilentDisplay final : public platform::user::DisplayBackend {
 public:
  explicit SilentDisplay(const CommonOptions& options) : options_(options) {}
  std::string_view Name() const override { return "silent"; }
  int ShowMessageBox(const platform::user::MessageBoxRequest& request) override {
    if (options_.verbosity() == Verbosity::kVerbose) Note(options_, platform::user::DescribeMessageBox(request));
    return platform::user::DefaultButtonOf(request.style);
  }

 private:
  CommonOptions options_;
};

// The engine's assertion goes to this display like any box: noted with -v, answered OK.
void AnswerAssertion(std::string_view message) {
  using namespace platform::user;
  MessageBox(kNoWindow, message, "DebugStr", MB_OKCANCEL | MB_ICONSTOP);
}

}  // namespace

void SilenceMessageBoxes(const CommonOptions& options) {
  platform::user::InstallDisplay(std::make_unique<SilentDisplay>(options));
  patch::TheAssertionBox() = AnswerAssertion;
}

}  // namespace tools::cli

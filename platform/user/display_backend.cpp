// The backend in force, descriptions for logs and transcripts, and the unattended backend that
// answers when nobody can.
#include "platform/user/display_backend.h"

#include <cstdio>
#include <map>
#include <string>

#include "platform/dosfs/ansi.h"
#include "platform/user/dialog.h"
#include "platform/user/message_box.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "platform/user/window_styles.h"

namespace platform::user {
namespace {

std::string Unprefixed(std::string_view label) {
  std::string out;
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '&' && i + 1 < label.size()) ++i;
    out += label[i];
  }
  return out;
}

std::string ButtonList(unsigned style) {
  const MessageBoxButtons buttons = ButtonsOf(style);
  std::string list;
  for (int i = 0; i < buttons.count; ++i) {
    if (i > 0) list += '/';
    list += Unprefixed(ButtonLabel(buttons.ids[i]));
  }
  return list;
}

std::string Label(int id) {
  const std::string label = Unprefixed(ButtonLabel(id));
  return label.empty() ? std::to_string(id) : label;
}

std::string OneLine(std::string_view ansi) {
  std::string line;
  for (char c : dosfs::AnsiToUtf8(ansi)) {
    if (c == '\n') {
      line += "\\n";
    } else if (c != '\r') {
      line += c;
    }
  }
  return line;
}

bool IsTextControl(const Window& w) {
  if (w.windowClass == WindowClass::kButton) return true;
  if (w.windowClass != WindowClass::kStatic) return false;
  const std::uint32_t type = w.style & SS_TYPEMASK;
  return type <= SS_RIGHT || type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP;
}

void Log(const std::string& line) { std::fprintf(stderr, "uqarn: %s\n", line.c_str()); }

// A list of the dialog whose selection was made for the person among several entries: pressing the
// default button would act on a guess. The first such list, or nothing.
const Window* ListChosenForThePerson(const Window& dialog) {
  for (HWND child : dialog.children) {
    const Window* c = FindWindow(child);
    if (c && c->windowClass == WindowClass::kListBox && c->visible && c->selection >= 0 && c->items.size() > 1) return c;
  }
  return nullptr;
}

// The selected entry of the first list of the dialog that has one, as " with \"TEXT\"", or "".
std::string WithSelection(const Window& dialog) {
  for (HWND child : dialog.children) {
    const Window* c = FindWindow(child);
    if (c && c->windowClass == WindowClass::kListBox && c->selection >= 0 &&
        static_cast<std::size_t>(c->selection) < c->items.size()) {
      return " with \"" + OneLine(c->items[static_cast<std::size_t>(c->selection)].text) + "\", the only entry of its list";
    }
  }
  return "";
}

// Nobody answers. A question whose default answer stands for what the person would want (Continue,
// OK, the default button of a message box, the only entry of a list) gets it; one that only a
// person can answer (which of several files, any file dialog) is cancelled, and the run goes on as
// after a cancel. Every question and its answer is written to standard error. Modeless windows are
// shown and left alone; only a modal loop that waits for the person is answered, first with the
// default button (or, where that would be a guess, a close request), then with a close request,
// and at last by ending the dialog with IDCANCEL.
class UnattendedDisplay final : public DisplayBackend {
 public:
  std::string_view Name() const override { return "unattended"; }

  int ShowMessageBox(const MessageBoxRequest& request) override {
    const int answer = DefaultButtonOf(request.style);
    Log(DescribeMessageBox(request) + " -> " + Label(answer));
    return answer;
  }

  FileDialogAnswer ShowFileDialog(const FileDialogRequest& request) override {
    Log(DescribeFileDialog(request) + " -> cancelled: unattended, nobody can " +
        (request.save ? "say where the file goes" : "name the file"));
    return {};
  }

  void WindowChanged(HWND window, WindowChange what) override {
    const Window* w = FindWindow(window);
    if (!w) return;
    if (what == WindowChange::kVisible && w->visible && w->windowClass == WindowClass::kDialog) {
      Log(DescribeWindow(window) + " \"" + OneLine(w->text) + "\" shown");
      for (HWND child : w->children) {
        const Window* c = FindWindow(child);
        if (c && IsTextControl(*c) && !c->text.empty()) Log("  " + DescribeWindow(child) + ": " + OneLine(c->text));
      }
    } else if (what == WindowChange::kText && w->windowClass != WindowClass::kDialog && IsTextControl(*w) &&
               IsWindowVisible(window)) {
      Log(DescribeWindow(window) + ": " + OneLine(w->text));
    }
  }

  void WindowDestroyed(HWND window) override { attempts_.erase(static_cast<std::uint16_t>(window)); }

  void WaitForInput(HWND modal) override {
    const Window* dialog = FindWindow(modal);
    if (!dialog) {
      PostQuitMessage(0);
      return;
    }
    int& attempt = attempts_[static_cast<std::uint16_t>(modal)];
    if (attempt == 0) {
      ++attempt;
      const int id = LOWORD(SendMessage(modal, DM_GETDEFID));
      const HWND button = GetDlgItem(modal, id);
      const std::string label = Unprefixed(GetWindowText(button));
      if (const Window* list = ListChosenForThePerson(*dialog)) {
        std::string entries;
        for (const ListItem& item : list->items) entries += (entries.empty() ? "" : ", ") + OneLine(item.text);
        Log(DescribeWindow(modal) + ": " + std::to_string(list->items.size()) + " entries to choose from (" + entries +
            "); unattended, none is chosen for you: " + label + " is not pressed and the dialog is closed. Run it with a "
            "display to choose, or leave only one of them");
        PostMessage(modal, WM_CLOSE);
        return;
      }
      if (button != kNoWindow && IsWindowEnabled(button)) {
        Log(DescribeWindow(modal) + ": " + label + WithSelection(*dialog));
        PostMessage(button, BM_CLICK);
        return;
      }
      if (button != kNoWindow) {
        Log(DescribeWindow(modal) + ": " + label + " cannot be pressed (nothing to take); closed");
        PostMessage(modal, WM_CLOSE);
        return;
      }
    }
    if (attempt == 1) {
      ++attempt;
      Log(DescribeWindow(modal) + ": closed");
      PostMessage(modal, WM_CLOSE);
      return;
    }
    Log(DescribeWindow(modal) + ": ended with Cancel");
    EndDialog(modal, IDCANCEL);
  }

 private:
  std::map<std::uint16_t, int> attempts_;
};

std::unique_ptr<DisplayBackend>& Slot() {
  static std::unique_ptr<DisplayBackend> backend;
  return backend;
}

}  // namespace

void DisplayBackend::WaitForInput(HWND modal) {
  if (IsWindow(modal)) {
    EndDialog(modal, IDCANCEL);
  } else {
    PostQuitMessage(0);
  }
}

std::string DescribeMessageBox(const MessageBoxRequest& request) {
  const int defaultButton = DefaultButtonOf(request.style);
  std::string line = "message box \"" + OneLine(request.caption) + "\" [" +
                     std::string(IconName(IconOf(request.style))) + ", " + ButtonList(request.style);
  if (ButtonsOf(request.style).count > 1) line += ", default " + Label(defaultButton);
  return line + "]: " + OneLine(request.text);
}

std::string DescribeFileDialog(const FileDialogRequest& request) {
  std::string line = std::string(request.save ? "save" : "open") + " dialog \"" + OneLine(request.title) + "\"";
  std::string filters;
  for (const auto& [description, pattern] : request.filters) {
    if (!filters.empty()) filters += "|";
    filters += OneLine(description) + "|" + OneLine(pattern);
  }
  line += " filter \"" + filters + "\"";
  if (!request.initialDir.empty()) line += " in \"" + OneLine(request.initialDir) + "\"";
  if (!request.fileName.empty()) line += " name \"" + OneLine(request.fileName) + "\"";
  return line;
}

std::string DescribeWindow(HWND window) {
  const Window* w = FindWindow(window);
  if (!w) return "window " + std::to_string(static_cast<unsigned>(window));
  if (w->windowClass == WindowClass::kDialog) return "dialog " + std::to_string(w->id);
  if (w->style & WS_CHILD) {
    const Window* parent = FindWindow(w->parent);
    const std::string id = w->id == 0xFFFF ? std::string("-1") : std::to_string(w->id);
    return "control " + (parent ? std::to_string(parent->id) : std::string("?")) + "/" + id;
  }
  return "window " + std::to_string(static_cast<unsigned>(window));
}

DisplayBackend& CurrentDisplay() {
  std::unique_ptr<DisplayBackend>& slot = Slot();
  if (!slot) {
    slot = MakeUnattendedDisplay();
    gdi::InstallFontMetrics(&slot->Metrics());
  }
  return *slot;
}

std::unique_ptr<DisplayBackend> InstallDisplay(std::unique_ptr<DisplayBackend> backend) {
  std::unique_ptr<DisplayBackend> previous = std::move(Slot());
  Slot() = backend ? std::move(backend) : MakeUnattendedDisplay();
  gdi::InstallFontMetrics(&Slot()->Metrics());
  return previous;
}

std::unique_ptr<DisplayBackend> MakeUnattendedDisplay() { return std::make_unique<UnattendedDisplay>(); }

}  // namespace platform::user

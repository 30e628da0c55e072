// The script backend.
#include "platform/display/script_display.h"

#include <cstdio>

#include "platform/dosfs/ansi.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/message_box.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "platform/user/window_styles.h"

namespace platform::display {
namespace {

using namespace platform::user;

// Bounds draws_ and the lines that changes and drawing add to the transcript, at 1,048,576
// entries. Note() itself does not check it, so script steps, boxes, created dialogs and mismatches
// are still written after that.
constexpr std::size_t kMaxRecords = 1u << 20;

std::string Utf8(std::string_view ansi) { return dosfs::AnsiToUtf8(ansi); }

// Converts to UTF-8 first and escapes afterwards, so that a text with line breaks stays on one
// transcript line: a"b becomes "a\"b", and a newline becomes a backslash and an n.
std::string Quoted(std::string_view ansi) {
  std::string out = "\"";
  for (char c : Utf8(ansi)) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Gives 0 for a name it does not know. No button has that id, so ShowMessageBox() finds it not
// offered and reports a mismatch; the answer "default" has to be handled before calling this.
int ButtonId(std::string_view name) {
  if (name == "ok") return IDOK;
  if (name == "cancel") return IDCANCEL;
  if (name == "yes") return IDYES;
  if (name == "no") return IDNO;
  if (name == "abort") return IDABORT;
  if (name == "retry") return IDRETRY;
  if (name == "ignore") return IDIGNORE;
  return 0;
}

// Looks only at the button bits of the style; icon and default-button bits do not matter. A plain
// MB_OK takes the default branch.
std::string_view ButtonSetName(unsigned style) {
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: return "okcancel";
    case MB_ABORTRETRYIGNORE: return "abortretryignore";
    case MB_YESNOCANCEL: return "yesnocancel";
    case MB_YESNO: return "yesno";
    case MB_RETRYCANCEL: return "retrycancel";
    default: return "ok";
  }
}

std::string_view ButtonName(int id) {
  switch (id) {
    case IDOK: return "ok";
    case IDCANCEL: return "cancel";
    case IDYES: return "yes";
    case IDNO: return "no";
    case IDABORT: return "abort";
    case IDRETRY: return "retry";
    case IDIGNORE: return "ignore";
    default: return "?";
  }
}

// The answer of a box while the script winds the program down: the most cautious button.
int CautiousAnswer(unsigned style) {
  const MessageBoxButtons buttons = ButtonsOf(style);
  // The order is the preference: Cancel wins over No, and No over Abort. A yes/no box is thus
  // answered No and an abort/retry/ignore box Abort; a box with OK alone has none of the three and
  // gets its default button.
  for (int wanted : {IDCANCEL, IDNO, IDABORT}) {
    for (int i = 0; i < buttons.count; ++i) {
      if (buttons.ids[i] == wanted) return wanted;
    }
  }
  return DefaultButtonOf(style);
}

// Flattens the filter pairs into one string that a script can match, as in "Text Files
// (*.txt)|*.txt"; a second pair follows after another bar.
std::string Filters(const FileDialogRequest& request) {
  std::string out;
  for (const auto& [description, pattern] : request.filters) {
    if (!out.empty()) out += "|";
    out += Utf8(description) + "|" + Utf8(pattern);
  }
  return out;
}

// The window must exist, since the result of FindWindow() is used unchecked; both callers have
// looked it up already.
std::string Geometry(HWND window) {
  const Window* w = FindWindow(window);
  return "at " + std::to_string(w->rect.left) + "," + std::to_string(w->rect.top) + " size " +
         std::to_string(w->rect.Width()) + "x" + std::to_string(w->rect.Height());
}

std::string ClassName(const Window& w) {
  switch (w.windowClass) {
    case WindowClass::kButton: return IsDefaultPushButton(w.handle) ? "default button" : "button";
    case WindowClass::kStatic:
      switch (w.style & SS_TYPEMASK) {
        case SS_ICON: return "icon";
        case SS_BLACKRECT: return "black rectangle";
        default: return "static";
      }
    case WindowClass::kEdit: return "edit";
    case WindowClass::kListBox: return "list";
    case WindowClass::kDialog: return "dialog";
    case WindowClass::kDesktop: return "desktop";
  }
  return "?";
}

}  // namespace

ScriptDisplay::ScriptDisplay(UiScript script) : script_(std::move(script)) {}

ScriptDisplay::~ScriptDisplay() = default;

// Restarts the count of looks with each step, so that after= counts from the moment the step came
// to the head of the script.
void ScriptDisplay::Consume() {
  ++next_;
  looksAtHead_ = 0;
}

// Keeps only the first mismatch. A non-empty failure_ is also the switch that stops the script:
// the other methods test it and from then on only wind down.
void ScriptDisplay::Mismatch(const std::string& came) {
  if (!failure_.empty()) return;
  const Step* head = Head();
  failure_ = head ? "ui script line " + std::to_string(head->line) + ": expected " + head->Describe() + "; came " + came
                  : "ui script: the script has ended; came " + came;
  Note("MISMATCH " + failure_);
  std::fprintf(stderr, "uqarn: %s\n", failure_.c_str());
}

// Plays the run of expect steps at the head of the script, up to the first step of another kind or
// the first failure. It is called before a look, a box or a new dialog is handled and again in
// Finish(), so a check sees the state the program had reached just before that event.
void ScriptDisplay::RunChecks() {
  while (failure_.empty()) {
    const Step* step = Head();
    if (!step || step->kind != StepKind::kExpect) return;
    const HWND dialog = Target(*step);
    const HWND control = GetDlgItem(dialog, step->id);
    const Window* c = FindWindow(control);
    if (!c) {
      // Tells apart the two ways of finding no control: the dialog is not open, or it is open
      // without that id.
      Mismatch(dialog == kNoWindow ? std::string("no such dialog open") : DescribeWindow(dialog) + " without that control");
      return;
    }
    bool ok = false;
    std::string shown;
    switch (step->check) {
      // Matches against the plain UTF-8 text; the quoted and escaped form is only for the report.
      case Check::kText: shown = Quoted(c->text); ok = step->text->Matches(Utf8(c->text)); break;
      case Check::kEnabled: ok = c->enabled; shown = c->enabled ? "enabled" : "disabled"; break;
      case Check::kDisabled: ok = !c->enabled; shown = c->enabled ? "enabled" : "disabled"; break;
      case Check::kVisible: ok = IsWindowVisible(control); shown = ok ? "visible" : "hidden"; break;
      case Check::kHidden: ok = !IsWindowVisible(control); shown = ok ? "hidden" : "visible"; break;
      case Check::kCount:
        ok = static_cast<int>(c->items.size()) == step->value;
        shown = "count " + std::to_string(c->items.size());
        break;
      case Check::kSelected: ok = c->selection == step->value; shown = "selected " + std::to_string(c->selection); break;
    }
    if (!ok) {
      Mismatch(DescribeWindow(control) + " " + shown);
      return;
    }
    Note("script: " + step->Describe());
    Consume();
  }
}

// A step without a dialog of its own means the dialog that the last dialog step matched, as long
// as that window exists. Otherwise the template id decides, and searching from the back finds the
// newest when the same template is open twice.
HWND ScriptDisplay::Target(const Step& step) const {
  if (!step.in) return IsWindow(currentDialog_) ? currentDialog_ : kNoWindow;
  // The newest open dialog from that template.
  const std::vector<HWND> windows = TopLevelWindows();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    const Window* w = FindWindow(*it);
    if (w && w->windowClass == WindowClass::kDialog && w->id == *step.in) return *it;
  }
  return kNoWindow;
}

// Turns a step into window messages. Clicks, presses and keys are posted, not sent, so that they
// are handled by the program's own message loop after Look() has returned, as real input would be.
// When it gives false for a missing control or item, the mismatch has already been recorded.
bool ScriptDisplay::Act(const Step& step, HWND dialog) {
  const auto control = [&]() -> HWND {
    const HWND c = GetDlgItem(dialog, step.id);
    if (c == kNoWindow) Mismatch(DescribeWindow(dialog) + " without control " + std::to_string(step.id));
    return c;
  };
  switch (step.kind) {
    case StepKind::kClick: {
      const HWND button = control();
      if (button == kNoWindow) return false;
      PostMessage(button, BM_CLICK);
      return true;
    }
    case StepKind::kSelect:
    case StepKind::kDoubleClick: {
      const HWND list = control();
      if (list == kNoWindow) return false;
      // Indices count from 0, so index 4 in a list of four items is a mismatch.
      if (step.index >= ListBoxGetCount(list)) {
        Mismatch(DescribeWindow(list) + " with " + std::to_string(ListBoxGetCount(list)) + " items");
        return false;
      }
      RECT item, client;
      ListBoxGetItemRect(list, step.index, item);
      GetClientRect(list, client);
      // An item that is only partly visible also counts as out of sight. The scroll is sent, not
      // posted, because the rectangle read next must already reflect it.
      if (item.top < 0 || item.bottom > client.bottom) {
        // Scrolled out of sight: the person scrolls to it first.
        SendMessage(list, LB_SETTOPINDEX, static_cast<WPARAM>(step.index));
        ListBoxGetItemRect(list, step.index, item);
      }
      // Aims at the middle of the item's visible part. An item at 34 of height 17 in a list 64
      // high gives 34 + 17 / 2 = 42; in a list 44 high only 10 pixels show, which gives 39. The
      // lower bound of 0 keeps the point from rising above the item's top.
      const int y = item.top + std::max(0, std::min(item.Height(), client.bottom - item.top) / 2);
      const LPARAM point = MAKELPARAM(static_cast<std::uint16_t>(item.left + 1), static_cast<std::uint16_t>(y));
      PostMessage(list, WM_LBUTTONDOWN, 0, point);
      // The press before it has selected the item, so a handler of the double click finds the new
      // selection.
      if (step.kind == StepKind::kDoubleClick) PostMessage(list, WM_LBUTTONDBLCLK, 0, point);
      return true;
    }
    case StepKind::kClose: PostMessage(dialog, WM_CLOSE); return true;
    case StepKind::kKey: {
      // Escape is the starting value and has no branch below; any name not compared there is sent
      // as Escape.
      WPARAM key = VK_ESCAPE;
      if (step.key == "enter") key = VK_RETURN;
      else if (step.key == "tab") key = VK_TAB;
      else if (step.key == "space") key = VK_SPACE;
      else if (step.key == "up") key = VK_UP;
      else if (step.key == "down") key = VK_DOWN;
      else if (step.key == "home") key = VK_HOME;
      else if (step.key == "end") key = VK_END;
      const HWND focus = GetFocus();
      // The key goes to the focused control when it belongs to this dialog; with the focus
      // elsewhere, the dialog itself gets it.
      PostMessage(IsChild(dialog, focus) ? focus : dialog, WM_KEYDOWN, key);
      return true;
    }
    default: return false;
  }
}

// Gets the program out of a wait after a mismatch. Without a modal dialog it posts a quit message
// with code 3. A dialog is first asked to close with WM_CLOSE and remembered in windDown_ with a
// count of 1; if the program waits in it again, the count reaches 2 and EndDialog() ends it, so a
// dialog that ignores WM_CLOSE cannot hold the program forever.
void ScriptDisplay::WindDown(HWND modal) {
  if (!IsWindow(modal)) {
    PostQuitMessage(3);
    return;
  }
  for (auto& [window, tries] : windDown_) {
    if (window != modal) continue;
    if (++tries > 1) {
      EndDialog(modal, IDCANCEL);
      return;
    }
    PostMessage(modal, WM_CLOSE);
    return;
  }
  windDown_.emplace_back(modal, 1);
  PostMessage(modal, WM_CLOSE);
}

// Plays at most one action for each look. Only a blocking look treats a script with nothing to do
// as a mismatch: a program that merely polls may still go on to show what the script expects,
// while one that waits for input would wait forever.
void ScriptDisplay::Look(bool blocking, HWND modal) {
  ++looks_;
  RunChecks();
  if (!failure_.empty()) {
    if (blocking) WindDown(modal);
    return;
  }
  const Step* step = Head();
  const auto waiting = [&] {
    return IsWindow(modal) ? "the program waiting for input in " + DescribeWindow(modal)
                           : std::string("the program waiting for input");
  };
  if (!step) {
    if (blocking) {
      Mismatch(waiting());
      WindDown(modal);
    }
    return;
  }
  const bool action = step->kind == StepKind::kClick || step->kind == StepKind::kSelect ||
                      step->kind == StepKind::kDoubleClick || step->kind == StepKind::kClose ||
                      step->kind == StepKind::kKey;
  // The head is a dialog, box or file dialog that the program must show by itself, which it cannot
  // do while it waits for input.
  if (!action) {
    if (blocking) {
      Mismatch(waiting());
      WindDown(modal);
    }
    return;
  }
  const HWND dialog = Target(*step);
  if (dialog == kNoWindow) {
    if (blocking) {
      Mismatch(waiting() + ", with no dialog " + (step->in ? std::to_string(*step->in) : std::string("")) + " open");
      WindDown(modal);
    }
    return;
  }
  // With after=4 the first three looks return here and the fourth acts; without a delay the first
  // look acts. A blocking look may also return with nothing posted, so the waiting program has to
  // look again.
  if (++looksAtHead_ < step->after) return;
  const Step acting = *step;
  if (!Act(acting, dialog)) {
    if (blocking) WindDown(modal);
    return;
  }
  Note("script: " + acting.Describe() + " (" + DescribeWindow(dialog) + ", look " + std::to_string(looks_) + ")");
  Consume();
}

// Matches the box against the head step, comparing only the properties the step names. A box that
// does not fit, or that lacks the button the script answers with, is a mismatch and falls through
// to the cautious answer, as does each box after it.
int ScriptDisplay::ShowMessageBox(const MessageBoxRequest& request) {
  RunChecks();
  const std::string shown = DescribeMessageBox(request);
  if (failure_.empty()) {
    const Step* step = Head();
    std::string wrong;
    if (!step || step->kind != StepKind::kMessage) {
      wrong = shown;
    } else if ((step->caption && !step->caption->Matches(Utf8(request.caption))) ||
               (step->text && !step->text->Matches(Utf8(request.text))) ||
               (step->icon && *step->icon != IconName(IconOf(request.style))) ||
               (step->buttons && *step->buttons != ButtonSetName(request.style)) ||
               (step->defaultButton && ButtonId(*step->defaultButton) != DefaultButtonOf(request.style))) {
      wrong = shown;
    } else {
      // The word "default" takes the box's own default button: a yes/no box with MB_DEFBUTTON2 is
      // answered No.
      int answer = step->answer == "default" ? DefaultButtonOf(request.style) : ButtonId(step->answer);
      const MessageBoxButtons buttons = ButtonsOf(request.style);
      bool offered = false;
      for (int i = 0; i < buttons.count; ++i) offered = offered || buttons.ids[i] == answer;
      if (offered) {
        Note(shown + " -> " + std::string(ButtonName(answer)));
        Consume();
        return answer;
      }
      wrong = shown + " (which has no " + step->answer + " button)";
    }
    Mismatch(wrong);
  }
  const int answer = CautiousAnswer(request.style);
  Note(shown + " -> " + std::string(ButtonName(answer)) + " (winding down)");
  return answer;
}

// Works like ShowMessageBox(), with the empty answer, which means cancelled, as the way out after
// a mismatch.
FileDialogAnswer ScriptDisplay::ShowFileDialog(const FileDialogRequest& request) {
  RunChecks();
  const std::string shown = DescribeFileDialog(request);
  if (failure_.empty()) {
    const Step* step = Head();
    const StepKind kind = request.save ? StepKind::kSave : StepKind::kOpen;
    if (!step || step->kind != kind || (step->title && !step->title->Matches(Utf8(request.title))) ||
        (step->filter && !step->filter->Matches(Filters(request))) ||
        (step->dir && !step->dir->Matches(Utf8(request.initialDir))) ||
        (step->name && !step->name->Matches(Utf8(request.fileName)))) {
      Mismatch(shown);
    } else {
      FileDialogAnswer answer;
      if (!step->cancel) {
        // The program expects an ANSI path while the script is UTF-8. An answer with characters
        // outside that code page is a mismatch, not a path with replaced characters.
        const auto ansi = dosfs::Utf8ToAnsi(step->answer);
        if (!ansi) {
          Mismatch(shown + " (the answer cannot be written in ANSI)");
          return {};
        }
        answer.kind = FileDialogAnswer::Kind::kDosPath;
        answer.path = *ansi;
      }
      Note(shown + " -> " + (step->cancel ? std::string("cancelled") : Quoted(answer.path)));
      Consume();
      return answer;
    }
  }
  Note(shown + " -> cancelled (winding down)");
  return {};
}

void ScriptDisplay::WindowCreated(HWND window) {
  const Window* w = FindWindow(window);
  if (!w) return;
  // Controls are only noted, indented under their dialog, and run no checks. An expect step right
  // after a dialog step is therefore not judged while the dialog is still being filled.
  if (w->windowClass != WindowClass::kDialog) {
    const Window* parent = FindWindow(w->parent);
    if (parent && parent->windowClass == WindowClass::kDialog) {
      Note("  " + ClassName(*w) + " " + DescribeWindow(window) + " " + Quoted(w->text) + " " + Geometry(window));
    }
    return;
  }
  RunChecks();
  Note("create " + DescribeWindow(window) + " " + Quoted(w->text));
  if (!failure_.empty()) return;
  const Step* step = Head();
  if (!step || step->kind != StepKind::kDialog || step->id != w->id ||
      (step->caption && !step->caption->Matches(Utf8(w->text)))) {
    Mismatch(DescribeWindow(window) + " " + Quoted(w->text));
    return;
  }
  // Set only once the dialog step has matched; from here on, steps that name no dialog mean this
  // window.
  currentDialog_ = window;
  Consume();
}

// Only records. It runs no checks, so a change halfway through the program's work cannot fail an
// expect step.
void ScriptDisplay::WindowChanged(HWND window, WindowChange what) {
  const Window* w = FindWindow(window);
  if (!w || transcript_.size() >= kMaxRecords) return;
  const std::string name = DescribeWindow(window);
  switch (what) {
    case WindowChange::kText: Note("text " + name + " " + Quoted(w->text)); break;
    case WindowChange::kRect: Note("move " + name + " " + Geometry(window)); break;
    case WindowChange::kVisible: Note(std::string(w->visible ? "show " : "hide ") + name); break;
    case WindowChange::kEnabled: Note(std::string(w->enabled ? "enable " : "disable ") + name); break;
    case WindowChange::kItems: Note("items " + name + " " + std::to_string(w->items.size())); break;
    case WindowChange::kSelection: Note("selection " + name + " " + std::to_string(w->selection)); break;
    case WindowChange::kScroll: Note("scroll " + name + " " + std::to_string(w->topIndex)); break;
    case WindowChange::kFocus: Note("focus " + name); break;
    case WindowChange::kFont: {
      gdi::LOGFONT font;
      if (gdi::GetObject(w->font, font)) {
        Note("font " + name + " " + Quoted(font.FaceName()) + " " + std::to_string(font.lfHeight) + " " +
             std::to_string(font.lfWeight));
      }
      break;
    }
    case WindowChange::kStyle: break;
  }
}

void ScriptDisplay::WindowDestroyed(HWND window) {
  const Window* w = FindWindow(window);
  if (w && w->windowClass == WindowClass::kDialog) Note("destroy " + DescribeWindow(window));
  // The dialog that was current before is not restored. After a nested dialog closes, a step for
  // the outer one has to name it, or it finds no target.
  if (window == currentDialog_) currentDialog_ = kNoWindow;
  // Drops the closing count too, so that a later window with the same handle starts with WM_CLOSE
  // again.
  std::erase_if(windDown_, [&](const auto& entry) { return entry.first == window; });
}

void ScriptDisplay::Drawn(HWND window, const gdi::DrawOp& op) {
  if (draws_.size() >= kMaxRecords) return;
  // The name is taken now, because the window may be gone when the record is read.
  DrawRecord record{window, DescribeWindow(window), op};
  if (transcript_.size() < kMaxRecords) Note("draw " + record.windowName + " " + gdi::DescribeDrawOp(op));
  draws_.push_back(std::move(record));
}

void ScriptDisplay::CursorChanged(CursorKind shape) {
  Note(shape == CursorKind::kWait ? "cursor wait" : "cursor arrow");
}

std::vector<gdi::DrawOp> ScriptDisplay::DrawsOf(HWND window) const {
  std::vector<gdi::DrawOp> ops;
  for (const DrawRecord& record : draws_) {
    if (record.window == window) ops.push_back(record.op);
  }
  return ops;
}

// The work is done once; later calls only return the result. Remaining expect steps are checked
// first, then any step still left is a mismatch. The transcript is written after that, also when
// the script failed, so it includes the final mismatch; if its file cannot be opened, the result
// stays the same.
const std::string& ScriptDisplay::Finish() {
  if (!finished_) {
    finished_ = true;
    RunChecks();
    if (failure_.empty() && Head()) Mismatch("the end of the program");
    if (!script_.transcript.empty()) {
      // C's streams rather than C++'s: the runtime carries no iostreams (and their locales).
      if (std::FILE* out = std::fopen(script_.transcript.c_str(), "wb")) {
        for (const std::string& line : transcript_) {
          std::fwrite(line.data(), 1, line.size(), out);
          std::fputc('\n', out);
        }
        std::fclose(out);
      }
    }
  }
  return failure_;
}

}  // namespace platform::display

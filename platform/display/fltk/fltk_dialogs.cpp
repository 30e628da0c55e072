// Message boxes and file choosers of the fltk backend.
#include "platform/display/fltk/fltk_dialogs.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/fl_draw.H>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/display/fltk/fltk_drawing.h"
#include "platform/display/fltk/fltk_widgets.h"
#include "platform/display/fltk/fltk_x11.h"
#include "platform/display/fltk/toolkit_preferences.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/user/message_box.h"
#include "platform/user/window.h"

namespace platform::display::fltk {
namespace {

using namespace platform::user;

// The message font: 8-point "MS Sans Serif" at normal weight.
constexpr Fl_Font kFace = FL_HELVETICA;
constexpr Fl_Fontsize kSize = 10;
constexpr int kButtonWidth = 75;   // 50 by 14 dialog units
constexpr int kButtonHeight = 23;
constexpr int kMargin = 12;
constexpr int kGap = 6;
constexpr int kIconSize = 32;
constexpr int kMaxTextWidth = 420;

// The four icons of message boxes, drawn rather than loaded.
void DrawIcon(MessageBoxIcon icon, int x, int y) {
  const int cx = x + kIconSize / 2;
  const int cy = y + kIconSize / 2;
  switch (icon) {
    case MessageBoxIcon::kStop:
      fl_color(fl_rgb_color(128, 0, 0));
      fl_pie(x, y, kIconSize, kIconSize, 0, 360);
      fl_color(fl_rgb_color(255, 0, 0));
      fl_pie(x + 1, y + 1, kIconSize - 3, kIconSize - 3, 0, 360);
      fl_color(FL_WHITE);
      fl_line_style(FL_SOLID | FL_CAP_ROUND, 3);
      fl_line(cx - 7, cy - 7, cx + 7, cy + 7);
      fl_line(cx + 7, cy - 7, cx - 7, cy + 7);
      fl_line_style(0);
      break;
    case MessageBoxIcon::kExclamation:
      fl_color(FL_BLACK);
      fl_polygon(cx, y, x + kIconSize - 1, y + kIconSize - 2, x, y + kIconSize - 2);
      fl_color(fl_rgb_color(255, 255, 0));
      fl_polygon(cx, y + 3, x + kIconSize - 4, y + kIconSize - 4, x + 3, y + kIconSize - 4);
      fl_color(FL_BLACK);
      fl_rectf(cx - 2, y + 10, 4, 11);
      fl_rectf(cx - 2, y + 23, 4, 4);
      break;
    case MessageBoxIcon::kQuestion:
    case MessageBoxIcon::kInformation: {
      fl_color(fl_rgb_color(128, 128, 128));
      fl_pie(x, y, kIconSize, kIconSize, 0, 360);
      fl_color(FL_WHITE);
      fl_pie(x + 1, y + 1, kIconSize - 3, kIconSize - 3, 0, 360);
      fl_color(fl_rgb_color(0, 0, 255));
      fl_font(FL_TIMES_BOLD, 24);
      const char* mark = icon == MessageBoxIcon::kQuestion ? "?" : "i";
      const int width = static_cast<int>(fl_width(mark));
      fl_draw(mark, cx - width / 2, cy + 8);
      break;
    }
    case MessageBoxIcon::kNone: break;
  }
}

class BoxWindow;

class BoxButton final : public Fl_Button {
 public:
  BoxButton(int x, int y, int id, BoxWindow& box);
  int Id() const { return id_; }
  void draw() override;
  int handle(int event) override {
    if (event == FL_FOCUS || event == FL_UNFOCUS || event == FL_KEYBOARD || event == FL_SHORTCUT) return 0;
    return Fl_Button::handle(event);
  }

 private:
  int id_;
  std::string label_;
  BoxWindow& box_;
};

class BoxWindow final : public Fl_Window {
 public:
  BoxWindow(const MessageBoxRequest& request, int w, int h)
      : Fl_Window(w, h), style_(request.style), text_(ToUtf8(request.text)), caption_(ToUtf8(request.caption)) {
    label(caption_.c_str());
    color(SysColor(gdi::COLOR_BTNFACE));
    resizable(nullptr);  // its size is fixed, and the window manager offers no maximising

    callback([](Fl_Widget* widget, void*) {
      auto* box = static_cast<BoxWindow*>(widget);
      if (const int close = CloseCommandOf(box->style_); close != 0) box->answer_ = close;
    });
  }

  int answer_ = 0;
  int focus_ = 0;  // the index of the button with the focus
  std::vector<BoxButton*> buttons_;
  unsigned style_;
  std::string text_;
  std::string caption_;
  int textX_ = 0, textY_ = 0, textW_ = 0, textH_ = 0;
  int iconX_ = 0, iconY_ = 0;

  int handle(int event) override {
    if (event == FL_KEYBOARD || event == FL_SHORTCUT) {
      const int key = Fl::event_key();
      if (key == FL_Escape) {
        if (const int close = CloseCommandOf(style_); close != 0) answer_ = close;
        return 1;
      }
      if (key == FL_Enter || key == FL_KP_Enter || key == ' ') {
        answer_ = buttons_[static_cast<std::size_t>(focus_)]->Id();
        return 1;
      }
      if (key == FL_Tab || key == FL_Right || key == FL_Left) {
        const int n = static_cast<int>(buttons_.size());
        focus_ = (focus_ + (key == FL_Left || Fl::event_shift() ? n - 1 : 1)) % n;
        redraw();
        return 1;
      }
      // A mnemonic: the letter after '&' in a label.
      for (BoxButton* button : buttons_) {
        const std::string_view label = ButtonLabel(button->Id());
        const auto amp = label.find('&');
        if (amp != std::string_view::npos && amp + 1 < label.size() &&
            std::tolower(static_cast<unsigned char>(label[amp + 1])) == std::tolower(key)) {
          answer_ = button->Id();
          return 1;
        }
      }
    }
    if (event == FL_FOCUS || event == FL_UNFOCUS) return 1;
    return Fl_Window::handle(event);
  }

  void draw() override {
    fl_rectf(0, 0, w(), h(), SysColor(gdi::COLOR_BTNFACE));
    DrawIcon(IconOf(style_), iconX_, iconY_);
    fl_font(kFace, kSize);
    fl_color(FL_BLACK);
    const char saved = fl_draw_shortcut;
    fl_draw_shortcut = 0;
    fl_draw(text_.c_str(), textX_, textY_, textW_, textH_, FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_WRAP, nullptr, 0);
    fl_draw_shortcut = saved;
    draw_children();
  }
};

BoxButton::BoxButton(int x, int y, int id, BoxWindow& box)
    : Fl_Button(x, y, kButtonWidth, kButtonHeight), id_(id), label_(ButtonLabel(id)), box_(box) {
  callback([](Fl_Widget* widget, void*) {
    auto* button = static_cast<BoxButton*>(widget);
    button->box_.answer_ = button->id_;
  });
}

void BoxButton::draw() {
  ButtonLook look;
  const auto index = static_cast<std::size_t>(box_.focus_);
  look.focused = index < box_.buttons_.size() && box_.buttons_[index] == this;
  look.isDefault = look.focused;
  look.pressed = value() != 0;
  DrawButtonFace(x(), y(), w(), h(), label_, kFace, kSize, look);
}

// While it lives, the program's standard error goes to /dev/null. The toolkit's chooser, and the
// desktop's (GTK's) beneath it, tell there of what they cannot load or find ("Failed to load
// module ...", "GtkDialog mapped without a transient parent"), which is nothing to the person
// running an update and would only stand between our own messages.
class StandardErrorQuiet {
 public:
  StandardErrorQuiet() {
    std::fflush(stderr);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved_ >= 0) dup2(null, STDERR_FILENO);
    close(null);
  }
  ~StandardErrorQuiet() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  StandardErrorQuiet(const StandardErrorQuiet&) = delete;
  StandardErrorQuiet& operator=(const StandardErrorQuiet&) = delete;

 private:
  int saved_ = -1;
};

// The chooser reads its filter string with '\\' quoting the next character; a character that is
// to reach it as it is goes through doubled.
void AppendQuoted(std::string& out, char c) {
  if (c == '\\') out += '\\';
  out += c;
}

// One DOS pattern in the toolkit's syntax, which matches names without regard to case as the
// common dialog does; only its own special characters are quoted, once for the toolkit's matcher
// and once more for the filter string.
std::string OnePattern(std::string_view pattern) {
  if (pattern == "*.*" || pattern == "*") return "*";
  std::string out;
  for (char c : pattern) {
    if (c == '[' || c == ']' || c == '{' || c == '}' || c == '\\' || c == ',' || c == '|') AppendQuoted(out, '\\');
    AppendQuoted(out, c);
  }
  return out;
}

// A filter's description for the toolkit's chooser, which shows it followed by the pattern in
// parentheses ("name(pattern)") and matches with what stands between the label's first '(' and
// its last ')'. So the description loses the pattern that it ends with ("Text Files (*.txt)"
// becomes "Text Files "), any other parenthesis becomes a bracket, and the label then reads as the
// language gives it: "Text Files (*.txt)".
std::string ToolkitDescription(std::string_view ansi) {
  std::string text = ToUtf8(ansi);
  const auto open = text.rfind('(');
  if (open != std::string::npos && text.back() == ')' && text.find_first_of("*?", open) != std::string::npos) {
    text.erase(open);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.empty()) text = "Files";
  std::string out;
  for (char c : text) {
    if (c == '(') c = '[';
    if (c == ')') c = ']';
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    AppendQuoted(out, c);
  }
  return out + ' ';
}

std::string ToolkitPattern(std::string_view dosPatterns) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= dosPatterns.size()) {
    std::size_t end = dosPatterns.find(';', at);
    if (end == std::string_view::npos) end = dosPatterns.size();
    std::string_view part = dosPatterns.substr(at, end - at);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    if (!part.empty()) {
      const std::string converted = OnePattern(part);
      if (converted == "*") return "*";
      parts.push_back(converted);
    }
    at = end + 1;
  }
  if (parts.empty()) return "*";
  if (parts.size() == 1) return parts.front();
  std::string out = "{";
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "," : "") + parts[i];
  return out + "}";
}

}  // namespace

std::string ToolkitFilter(const std::vector<std::pair<std::string, std::string>>& filters) {
  std::string filter;
  for (const auto& [description, pattern] : filters) {
    if (!filter.empty()) filter += "\n";
    filter += ToolkitDescription(description) + "\t" + ToolkitPattern(pattern);
  }
  return filter;
}

int RunMessageBox(const MessageBoxRequest& request, Fl_Window* owner) {
  // Measure first, then build the window at its size.
  fl_font(kFace, kSize);
  const std::string text = ToUtf8(request.text);
  int textW = kMaxTextWidth, textH = 0;
  const char saved = fl_draw_shortcut;
  fl_draw_shortcut = 0;
  fl_measure(text.c_str(), textW, textH, 0);
  fl_draw_shortcut = saved;
  const bool hasIcon = IconOf(request.style) != MessageBoxIcon::kNone;
  const MessageBoxButtons ids = ButtonsOf(request.style);
  const int buttonsW = ids.count * kButtonWidth + (ids.count - 1) * kGap;
  const int textX = kMargin + (hasIcon ? kIconSize + kMargin : 0);
  const int contentH = std::max(hasIcon ? kIconSize : 0, textH);
  const int w = std::max({textX + textW + kMargin, buttonsW + 2 * kMargin, 160});
  const int buttonsY = kMargin + contentH + 14;
  const int h = buttonsY + kButtonHeight + kMargin;

  BoxWindow box(request, w, h);
  box.textX_ = textX;
  box.textW_ = textW;
  box.textH_ = textH;
  box.textY_ = kMargin + (contentH - textH) / 2;
  box.iconX_ = kMargin;
  box.iconY_ = kMargin + (contentH - kIconSize) / 2;
  const int defaultId = DefaultButtonOf(request.style);
  int x = (w - buttonsW) / 2;
  box.begin();
  for (int i = 0; i < ids.count; ++i) {
    auto* button = new BoxButton(x, buttonsY, ids.ids[i], box);
    if (ids.ids[i] == defaultId) box.focus_ = i;
    box.buttons_.push_back(button);
    x += kButtonWidth + kGap;
  }
  box.end();

  // Centred on the owner, else on the screen.
  int cx = Fl::w() / 2, cy = Fl::h() / 2;
  if (owner && owner->shown()) {
    cx = owner->x() + owner->w() / 2;
    cy = owner->y() + owner->h() / 2;
  }
  box.position(std::max(0, cx - w / 2), std::max(0, cy - h / 2));
  box.set_modal();
  const bool ownerWasActive = owner && owner->active();
  if (ownerWasActive) owner->deactivate();
  box.show();
  MarkAsDialog(&box);
  SetTransientFor(&box, owner);
  while (box.answer_ == 0 && box.shown()) Fl::wait(0.5);
  box.hide();
  if (ownerWasActive) owner->activate();
  Fl::flush();
  return box.answer_ != 0 ? box.answer_ : CloseCommandOf(request.style);
}

FileDialogAnswer RunFileChooser(const FileDialogRequest& request) {
  // Quiet from the making of the chooser, when the toolkit looks for the desktop's, to its end.
  std::optional<StandardErrorQuiet> quiet;
  quiet.emplace();
  // The first chooser made reads the file chooser's preferences.
  static bool madeOne = false;
  std::optional<ToolkitPreferencesHome> preferences;
  if (!madeOne) preferences.emplace();
  madeOne = true;
  Fl_Native_File_Chooser chooser(request.save ? Fl_Native_File_Chooser::BROWSE_SAVE_FILE
                                              : Fl_Native_File_Chooser::BROWSE_FILE);
  preferences.reset();
  const std::string title = ToUtf8(request.title);
  chooser.title(title.c_str());
  const std::string filter = ToolkitFilter(request.filters);
  if (!filter.empty()) chooser.filter(filter.c_str());
  if (!request.initialDirHost.empty()) chooser.directory(request.initialDirHost.c_str());
  const std::string name = ToUtf8(request.fileName);
  if (!name.empty()) chooser.preset_file(name.c_str());
  chooser.options(request.save ? Fl_Native_File_Chooser::NEW_FOLDER : Fl_Native_File_Chooser::NO_OPTIONS);
  FileDialogAnswer answer;
  const int shown = chooser.show();
  quiet.reset();
  if (shown == 0 && chooser.filename() && *chooser.filename()) {
    answer.kind = FileDialogAnswer::Kind::kHostPath;
    answer.path = chooser.filename();
  }
  return answer;
}

}  // namespace platform::display::fltk

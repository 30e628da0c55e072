// Frames and control widgets of the fltk backend.
#include "platform/display/fltk/fltk_widgets.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <string>

#include "platform/display/fltk/fltk_drawing.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/user/controls.h"
#include "platform/user/message_queue.h"
#include "platform/user/window_styles.h"

namespace platform::display::fltk {
namespace {

using namespace platform::user;

// Shows dialogs and controls as FLTK widgets. A widget keeps a window handle and looks the window
// up again when it syncs or draws, so it holds no pointer to a window that may be gone. Sync
// carries the window's state into the toolkit, while clicks, keys and scrolling go back as posted
// messages and take effect when those are handled. Controls turn down focus and keys, which leaves
// the keyboard to DialogFrame.
gdi::LOGFONT FontOf(const Window& w) {
  gdi::LOGFONT font;
  // A window without a usable font is shown in the system font.
  if (!gdi::GetObject(w.font, font)) gdi::GetObject(gdi::SystemFont(), font);
  return font;
}

// Sets FLTK's global font, which later fl_height and fl_draw calls use, so it must come before
// them.
void UseFont(const Window& w) {
  const ToolkitFont font = MapFont(FontOf(w));
  fl_font(font.face, font.size);
}

// 0 stands for a key that is not translated; DialogFrame::handle leaves such a key to the toolkit.
WPARAM VirtualKeyOf(int key) {
  switch (key) {
    case FL_Escape: return VK_ESCAPE;
    case FL_Enter:
    case FL_KP_Enter: return VK_RETURN;
    case FL_Tab: return VK_TAB;
    case ' ': return VK_SPACE;
    case FL_Up: return VK_UP;
    case FL_Down: return VK_DOWN;
    case FL_Home: return VK_HOME;
    case FL_End: return VK_END;
    case FL_Page_Up: return VK_PRIOR;
    case FL_Page_Down: return VK_NEXT;
    default: return 0;
  }
}

// The 3-D edge of push buttons: light above and to the left, dark below and to the right.
void Bevel(int x, int y, int w, int h, Fl_Color outerLight, Fl_Color innerLight, Fl_Color innerDark,
           Fl_Color outerDark) {
  fl_color(outerLight);
  fl_xyline(x, y, x + w - 2);
  fl_yxline(x, y, y + h - 2);
  // The dark lines own the shared corners: in a width of 10 from x = 0 the light top line covers 0
  // to 8, and the dark right line takes column 9 over the full height.
  fl_color(outerDark);
  fl_xyline(x, y + h - 1, x + w - 1);
  fl_yxline(x + w - 1, y, y + h - 1);
  fl_color(innerLight);
  fl_xyline(x + 1, y + 1, x + w - 3);
  fl_yxline(x + 1, y + 1, y + h - 3);
  fl_color(innerDark);
  fl_xyline(x + 1, y + h - 2, x + w - 2);
  fl_yxline(x + w - 2, y + 1, y + h - 2);
}

void DrawLabel(const std::string& utf8, const Window& w, int x, int y, int width, int height, Fl_Align align,
               bool prefix) {
  UseFont(w);
  const char savedShortcut = fl_draw_shortcut;
  // This global decides whether & underlines the next character or is drawn as it is. It is put
  // back below, so that other labels are not affected.
  fl_draw_shortcut = prefix ? 1 : 0;
  if (!w.enabled) {
    // The white copy, one pixel down and to the right, must come first: the grey text on top then
    // looks engraved.
    fl_color(FL_WHITE);
    fl_draw(utf8.c_str(), x + 1, y + 1, width, height, align, nullptr, 0);
    fl_color(SysColor(gdi::COLOR_GRAYTEXT));
  } else {
    fl_color(SysColor(gdi::COLOR_BTNTEXT));
  }
  fl_draw(utf8.c_str(), x, y, width, height, align, nullptr, 0);
  fl_draw_shortcut = savedShortcut;
}

}  // namespace

// Fl_Widget and Shown are unrelated bases, so only a dynamic cast gets from one to the other. It
// gives nullptr for the toolkit's own widgets, such as a list's scroll bar.
Shown* AsShown(Fl_Widget* widget) { return dynamic_cast<Shown*>(widget); }

// ---------------------------------------------------------------------------------------------
// Dialog frames
// ---------------------------------------------------------------------------------------------

DialogFrame::DialogFrame(HWND window, int x, int y, int w, int h) : Fl_Double_Window(x, y, w, h), Shown(window) {
  // The window's constructor made it FLTK's current group; without this, widgets created later
  // would land in it unasked.
  end();
  box(FL_FLAT_BOX);
  color(SysColor(gdi::COLOR_BTNFACE));
  // A dialog has the size of its template (or what its code sets): the window manager offers no
  // resizing or maximising.
  resizable(nullptr);
  // This replaces FLTK's default callback, which hides the window. The frame stays up until
  // WM_CLOSE is handled.
  callback([](Fl_Widget* widget, void*) {
    // The close box of the frame.
    PostMessage(static_cast<DialogFrame*>(widget)->Hwnd(), WM_CLOSE);
  });
  Sync();
}

void DialogFrame::Sync() {
  const Window* w = FindWindow(Hwnd());
  if (!w) return;
  caption_ = ToUtf8(w->text);
  // label() keeps the pointer and does not copy the text, hence the member string, and hence the
  // new call after each assignment.
  label(caption_.c_str());
  redraw();
}

int DialogFrame::handle(int event) {
  if (event == FL_KEYBOARD || event == FL_SHORTCUT) {
    const WPARAM key = VirtualKeyOf(Fl::event_key());
    if (key != 0 && active()) {
      const HWND focus = GetFocus();
      // The focus may lie in another window or nowhere; the key then goes to the dialog itself.
      PostMessage(IsChild(Hwnd(), focus) ? focus : Hwnd(), WM_KEYDOWN, key);
      return 1;
    }
    // An inactive frame swallows the translated keys. If they were passed on, FLTK would answer an
    // unused Escape by running the close callback.
    if (key != 0) return 1;
  }
  // Accepting the focus makes the frame the target of the keyboard.
  if (event == FL_FOCUS || event == FL_UNFOCUS) return 1;
  return Fl_Double_Window::handle(event);
}

void DialogFrame::draw() {
  fl_rectf(0, 0, w(), h(), SysColor(gdi::COLOR_BTNFACE));
  draw_children();
  // The 3-D look draws a sunken edge just outside bordered edit controls and lists.
  if (const Window* d = FindWindow(Hwnd())) {
    for (HWND child : d->children) {
      const Window* c = FindWindow(child);
      if (!c || !c->visible || !(c->style & WS_BORDER)) continue;
      if (c->windowClass != WindowClass::kEdit && c->windowClass != WindowClass::kListBox) continue;
      const RECT r = c->rect;
      fl_color(SysColor(gdi::COLOR_BTNSHADOW));
      // Right and bottom lie one past the control's last pixel. For a control from 10,20 to 110,60
      // the shadow runs along row 19 and column 9, the highlight along row 60 and column 110.
      fl_xyline(r.left - 1, r.top - 1, r.right);
      fl_yxline(r.left - 1, r.top - 1, r.bottom);
      fl_color(SysColor(gdi::COLOR_BTNHIGHLIGHT));
      fl_xyline(r.left - 1, r.bottom, r.right);
      fl_yxline(r.right, r.top - 1, r.bottom);
    }
    ReplayPicture(d->picture, 0, 0, w(), h());
  }
  // Pruning deletes images that only the cache still holds, so it waits until the drawing is done.
  PruneImageCache();
}

// ---------------------------------------------------------------------------------------------
// Push buttons
// ---------------------------------------------------------------------------------------------

PushButton::PushButton(HWND window, int x, int y, int w, int h) : Fl_Button(x, y, w, h), Shown(window) {
  box(FL_FLAT_BOX);
  callback([](Fl_Widget* widget, void*) { PostMessage(static_cast<PushButton*>(widget)->Hwnd(), BM_CLICK); });
  Sync();
}

void PushButton::Sync() {
  const Window* w = FindWindow(Hwnd());
  if (!w) return;
  label_ = ToUtf8(w->text);
  copy_label(label_.c_str());
  // The toolkit's own active state has to follow too, since FLTK sends mouse events only to active
  // widgets.
  if (w->enabled) {
    activate();
  } else {
    deactivate();
  }
  redraw();
}

int PushButton::handle(int event) {
  // Refused keys pass on to the parent and so reach the frame. Refusing FL_SHORTCUT also stops
  // FLTK from pressing the button itself for the & in its label.
  if (event == FL_FOCUS || event == FL_UNFOCUS || event == FL_KEYBOARD || event == FL_SHORTCUT) return 0;
  return Fl_Button::handle(event);
}

void PushButton::draw() {
  const Window* win = FindWindow(Hwnd());
  if (!win) return;
  ButtonLook look;
  // active_r() is also false when a parent is inactive, so the buttons of a deactivated frame look
  // disabled.
  look.enabled = win->enabled && active_r();
  look.isDefault = IsDefaultPushButton(Hwnd());
  look.pressed = value() != 0;
  look.focused = GetFocus() == Hwnd();
  DrawButtonFace(x(), y(), w(), h(), label_, *win, look);
}

void DrawButtonFace(int x, int y, int w, int h, const std::string& utf8Label, const Window& font,
                    const ButtonLook& look) {
  const ToolkitFont mapped = MapFont(FontOf(font));
  DrawButtonFace(x, y, w, h, utf8Label, mapped.face, mapped.size, look);
}

void DrawButtonFace(int x, int y, int w, int h, const std::string& utf8Label, Fl_Font face, Fl_Fontsize size,
                    const ButtonLook& look) {
  fl_rectf(x, y, w, h, SysColor(gdi::COLOR_BTNFACE));
  if (look.isDefault || look.pressed) {
    fl_color(FL_BLACK);
    fl_rect(x, y, w, h);
    // The black frame takes one pixel on each side, and everything below works within what is
    // left: a button of 75 by 23 keeps a face of 73 by 21.
    ++x;
    ++y;
    w -= 2;
    h -= 2;
  }
  if (look.pressed) {
    fl_color(SysColor(gdi::COLOR_BTNSHADOW));
    fl_rect(x, y, w, h);
  } else {
    Bevel(x, y, w, h, SysColor(gdi::COLOR_BTNHIGHLIGHT), fl_rgb_color(223, 223, 223), SysColor(gdi::COLOR_BTNSHADOW),
          FL_BLACK);
  }
  // A pressed label moves one pixel down and to the right, along with the sunken face.
  const int shift = look.pressed ? 1 : 0;
  fl_font(face, size);
  const char savedShortcut = fl_draw_shortcut;
  fl_draw_shortcut = 1;
  if (!look.enabled) {
    fl_color(FL_WHITE);
    fl_draw(utf8Label.c_str(), x + 1, y + 1, w, h, FL_ALIGN_CENTER, nullptr, 0);
    fl_color(SysColor(gdi::COLOR_GRAYTEXT));
  } else {
    fl_color(SysColor(gdi::COLOR_BTNTEXT));
  }
  fl_draw(utf8Label.c_str(), x + shift, y + shift, w, h, FL_ALIGN_CENTER, nullptr, 0);
  fl_draw_shortcut = savedShortcut;
  if (look.focused) {
    fl_color(FL_BLACK);
    fl_line_style(FL_DOT);
    fl_rect(x + 3, y + 3, w - 6, h - 6);
    fl_line_style(0);
  }
}

// ---------------------------------------------------------------------------------------------
// Statics: text, icon, rectangles and frames
// ---------------------------------------------------------------------------------------------

StaticControl::StaticControl(HWND window, int x, int y, int w, int h) : Fl_Box(x, y, w, h), Shown(window) {
  box(FL_NO_BOX);
  Sync();
}

void StaticControl::Sync() {
  const Window* w = FindWindow(Hwnd());
  if (!w) return;
  label_ = ToUtf8(w->text);
  // The control paints no background of its own, so only the parent can wipe out the old text.
  // There may be no parent yet while the constructor runs.
  if (parent()) parent()->redraw();
  redraw();
}

void StaticControl::draw() {
  const Window* win = FindWindow(Hwnd());
  if (!win) return;
  const std::uint32_t type = win->style & SS_TYPEMASK;
  switch (type) {
    case SS_ICON:
      if (auto image = gdi::IconImage(win->icon)) {
        // The icon is drawn in its own size from the top left corner, not scaled to the control.
        if (Fl_RGB_Image* icon = ToolkitImage(image)) icon->draw(x(), y());
      }
      return;
    case SS_BLACKRECT: fl_rectf(x(), y(), w(), h(), SysColor(gdi::COLOR_WINDOWFRAME)); return;
    case SS_GRAYRECT: fl_rectf(x(), y(), w(), h(), SysColor(gdi::COLOR_BTNSHADOW)); return;
    case SS_WHITERECT: fl_rectf(x(), y(), w(), h(), SysColor(gdi::COLOR_WINDOW)); return;
    case SS_BLACKFRAME: fl_color(SysColor(gdi::COLOR_WINDOWFRAME)); fl_rect(x(), y(), w(), h()); return;
    case SS_GRAYFRAME: fl_color(SysColor(gdi::COLOR_BTNSHADOW)); fl_rect(x(), y(), w(), h()); return;
    case SS_WHITEFRAME: fl_color(SysColor(gdi::COLOR_WINDOW)); fl_rect(x(), y(), w(), h()); return;
    default: break;
  }
  if (label_.empty()) return;
  // The test below measures with the current font, so that has to be set first. With lines of 13
  // pixels a control 25 high counts as one line, one 26 high as several.
  UseFont(*win);
  // A text that fits one line is not wrapped and not cut at the control's right edge: the stand-in
  // font is a little wider than the original, and the end of a line must not disappear.
  const bool oneLine = h() < 2 * fl_height() || type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE;
  // Without a left or right flag FLTK centres the text, which is why SS_CENTER adds nothing.
  Fl_Align align = FL_ALIGN_TOP | FL_ALIGN_INSIDE;
  if (type == SS_RIGHT) {
    align |= FL_ALIGN_RIGHT;
  } else if (type != SS_CENTER) {
    align |= FL_ALIGN_LEFT;
  }
  if (!oneLine) align |= FL_ALIGN_WRAP | FL_ALIGN_CLIP;
  DrawLabel(label_, *win, x(), y(), w(), h(), align, (win->style & SS_NOPREFIX) == 0);
}

// ---------------------------------------------------------------------------------------------
// Read-only edit controls
// ---------------------------------------------------------------------------------------------

EditControl::EditControl(HWND window, int x, int y, int w, int h)
    : Fl_Text_Display(x, y, w, h), Shown(window), buffer_(new Fl_Text_Buffer()) {
  buffer(buffer_);
  box(FL_BORDER_BOX);
  color(SysColor(gdi::COLOR_WINDOW));
  scrollbar_width(kScrollBarWidth);
  wrap_mode(WRAP_AT_BOUNDS, 0);
  Sync();
}

EditControl::~EditControl() {
  // The display has callbacks registered with the buffer, and its base destructor runs after this
  // one. Detaching first keeps it from touching a deleted buffer.
  buffer(nullptr);
  delete buffer_;
}

void EditControl::Sync() {
  const Window* w = FindWindow(Hwnd());
  if (!w) return;
  // Line ends of the text as they are written (CR LF, or a lone CR or LF) become line breaks.
  std::string text;
  const std::string utf8 = ToUtf8(w->text);
  text.reserve(utf8.size());
  // "a", CR, LF, "b", CR, "c" becomes three lines. Going byte by byte is sound in UTF-8, where CR
  // and LF never occur inside a longer character.
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\r') {
      text += '\n';
      if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
    } else {
      text += utf8[i];
    }
  }
  buffer_->text(text.c_str());
  const ToolkitFont font = MapFont(FontOf(*w));
  textfont(font.face);
  textsize(font.size);
  textcolor(w->enabled ? SysColor(gdi::COLOR_WINDOWTEXT) : SysColor(gdi::COLOR_GRAYTEXT));
  redraw();
}

int EditControl::handle(int event) {
  // The keyboard belongs to the frame, but mouse events still reach the base class, so the text
  // can be scrolled.
  if (event == FL_FOCUS || event == FL_UNFOCUS || event == FL_KEYBOARD || event == FL_SHORTCUT) return 0;
  return Fl_Text_Display::handle(event);
}

// ---------------------------------------------------------------------------------------------
// List boxes
// ---------------------------------------------------------------------------------------------

ListControl::ListControl(HWND window, int x, int y, int w, int h) : Fl_Group(x, y, w, h), Shown(window) {
  // Created while this group is the current one, the bar becomes its child and is deleted with it;
  // end() below closes the group.
  scrollBar_ = new Fl_Scrollbar(x + w - 1 - kScrollBarWidth, y + 1, kScrollBarWidth, h - 2);
  scrollBar_->type(FL_VERTICAL);
  scrollBar_->linesize(1);
  scrollBar_->callback(Scrolled, this);
  scrollBar_->hide();
  end();
  box(FL_NO_BOX);
  Sync();
}

void ListControl::Scrolled(Fl_Widget* widget, void* data) {
  const auto* list = static_cast<ListControl*>(data);
  const int value = static_cast<Fl_Scrollbar*>(widget)->value();
  // The position travels in the low 16 bits of the parameter. The list's top index is not touched
  // here.
  PostMessage(list->Hwnd(), WM_VSCROLL, SB_THUMBPOSITION, MAKELPARAM(static_cast<std::uint16_t>(value), 0));
}

void ListControl::Sync() {
  const Window* w = FindWindow(Hwnd());
  if (!w) return;
  const int border = (w->style & WS_BORDER) ? 1 : 0;
  RECT client;
  GetClientRect(Hwnd(), client);
  // A client area narrower than the space inside the border means that room was set aside for the
  // bar. In a bordered list 120 wide, a client width of 118 shows no bar and anything less does.
  const bool scrolls = client.right < w->rect.Width() - 2 * border;
  scrollBar_->resize(x() + w->rect.Width() - border - kScrollBarWidth, y() + border, kScrollBarWidth,
                     w->rect.Height() - 2 * border);
  if (scrolls) {
    const int count = static_cast<int>(w->items.size());
    const int maxTop = ListBoxMaxTopIndex(Hwnd());
    // With 50 items and a greatest top index of 40, the page is 10 and the bar runs from 0 to 40.
    // Setting the value does not run Scrolled, so no message comes back from it.
    scrollBar_->value(w->topIndex, std::max(1, count - maxTop), 0, count);
    scrollBar_->show();
  } else {
    scrollBar_->hide();
  }
  redraw();
}

int ListControl::handle(int event) {
  const Window* w = FindWindow(Hwnd());
  if (!w) return 0;
  if (event == FL_FOCUS || event == FL_UNFOCUS || event == FL_KEYBOARD || event == FL_SHORTCUT) return 0;
  // The bar is a child widget, so the group passes on what happens over it; the rest is a matter
  // of the rows.
  if (scrollBar_->visible() && Fl::event_inside(scrollBar_)) return Fl_Group::handle(event);
  const int border = (w->style & WS_BORDER) ? 1 : 0;
  switch (event) {
    case FL_PUSH: {
      // The point is relative to the client area: in a bordered list at x = 10, a click at 15 is
      // sent as 4.
      const LPARAM point = MAKELPARAM(static_cast<std::uint16_t>(Fl::event_x() - x() - border),
                                      static_cast<std::uint16_t>(Fl::event_y() - y() - border));
      PostMessage(Hwnd(), Fl::event_clicks() > 0 ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, 0, point);
      return 1;
    }
    case FL_DRAG:
    case FL_RELEASE: return 1;
    case FL_MOUSEWHEEL:
      // Each wheel step scrolls three lines: a movement of -2 posts SB_LINEUP six times.
      for (int i = 0; i < std::abs(Fl::event_dy()) * 3; ++i) {
        PostMessage(Hwnd(), WM_VSCROLL, Fl::event_dy() > 0 ? SB_LINEDOWN : SB_LINEUP);
      }
      return 1;
    default: return Fl_Group::handle(event);
  }
}

void ListControl::draw() {
  const Window* w = FindWindow(Hwnd());
  if (!w) return;
  const int border = (w->style & WS_BORDER) ? 1 : 0;
  if (border) {
    fl_color(SysColor(gdi::COLOR_WINDOWFRAME));
    fl_rect(x(), y(), this->w(), h());
  }
  RECT client;
  GetClientRect(Hwnd(), client);
  fl_rectf(x() + border, y() + border, client.right, client.bottom, SysColor(gdi::COLOR_WINDOW));
  // The rows come from the recorded picture, clipped to the client area so that they cannot run
  // over the border or the bar.
  ReplayPicture(w->picture, x() + border, y() + border, client.right, client.bottom);
  // This draw() replaces the group's own, so the bar has to be drawn by hand.
  if (scrollBar_->visible()) draw_child(*scrollBar_);
}

// The new widget joins FLTK's current group, if there is one, which then owns it; otherwise the
// caller must add or delete it. The result is nullptr when the window is not found or its class
// has no widget.
Fl_Widget* MakeControlWidget(HWND window) {
  const Window* w = FindWindow(window);
  if (!w) return nullptr;
  const RECT r = w->rect;
  switch (w->windowClass) {
    case WindowClass::kButton: return new PushButton(window, r.left, r.top, r.Width(), r.Height());
    case WindowClass::kStatic: return new StaticControl(window, r.left, r.top, r.Width(), r.Height());
    case WindowClass::kEdit: return new EditControl(window, r.left, r.top, r.Width(), r.Height());
    case WindowClass::kListBox: return new ListControl(window, r.left, r.top, r.Width(), r.Height());
    default: return nullptr;
  }
}

}  // namespace platform::display::fltk

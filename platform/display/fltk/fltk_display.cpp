// The fltk backend: windows for dialogs, widgets for controls, and pumping through FLTK.
//
// FLTK dispatches every pending event at once in Fl::check() and Fl::wait(), so it is called only
// when our own queue has nothing to give; each widget callback appends one message, and the queue
// hands them out one at a time.
#include "platform/display/fltk/fltk_display.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <cerrno>
#include <map>

#include "platform/display/fltk/fltk_dialogs.h"
#include "platform/display/fltk/fltk_drawing.h"
#include "platform/display/fltk/fltk_widgets.h"
#include "platform/display/fltk/fltk_x11.h"
#include "platform/display/fltk/toolkit_preferences.h"
#include "platform/display/fltk/x_libraries.h"
#include "platform/user/window.h"
#include "platform/user/window_styles.h"

namespace platform::display::fltk {
namespace {

using namespace platform::user;

// Mirrors the window system's dialogs and controls as FLTK widgets, held in one map from window
// handle to widget. WindowCreated fills the map, WindowChanged and Drawn look a widget up and
// bring it up to date, and WindowDestroyed takes it out again. A dialog has to be announced before
// its controls, since a control is built inside its parent's frame. State flows from the Window
// records to the widgets, while Poll and WaitForInput let FLTK deliver input and repaint.
class FltkDisplay final : public DisplayBackend {
 public:
  explicit FltkDisplay(FltkOptions options) : options_(options) {
    // The windows' class, by which the desktop groups them and finds their icon and settings:
    // the name the program was started by.
    Fl_Window::default_xclass(program_invocation_short_name);
    // Choosing a visual needs the X connection, and it has to be settled before the first window
    // is shown.
    fl_open_display();
    Fl::visual(FL_DOUBLE | FL_RGB);
    // The first option set reads the toolkit's preferences.
    const ToolkitPreferencesHome preferences;
    // The preferences object lives to the end of the constructor, so it still covers the reading
    // that this first option sets off.
    Fl::option(Fl::OPTION_FNFC_USES_GTK, options_.nativeFileChooser);
    Fl::option(Fl::OPTION_VISIBLE_FOCUS, false);
  }

  ~FltkDisplay() override {
    for (auto& [handle, widget] : widgets_) {
      if (widget && !widget->parent()) delete widget;
    }
  }

  std::string_view Name() const override { return "fltk"; }
  gdi::SIZE ScreenSize() const override { return {Fl::w(), Fl::h()}; }
  gdi::FontMetrics& Metrics() override { return metrics_; }

  int ShowMessageBox(const MessageBoxRequest& request) override {
    return RunMessageBox(request, WindowOf(request.owner));
  }

  FileDialogAnswer ShowFileDialog(const FileDialogRequest& request) override {
    Fl_Window* owner = WindowOf(request.owner);
    // RunFileChooser is given no owner, so the owner is disabled here, whereas RunMessageBox does
    // that itself. An owner that was already disabled is left so afterwards.
    const bool wasActive = owner && owner->active();
    if (wasActive) owner->deactivate();
    FileDialogAnswer answer = RunFileChooser(request);
    if (wasActive) owner->activate();
    return answer;
  }

  void WindowCreated(HWND window) override {
    const Window* w = FindWindow(window);
    if (!w) return;
    if (w->windowClass == WindowClass::kDialog) {
      const RECT client = ClientOnScreen(window);
      auto* frame = new DialogFrame(window, client.left, client.top, client.Width(), client.Height());
      widgets_[static_cast<std::uint16_t>(window)] = frame;
      return;
    }
    Fl_Widget* parent = Find(w->parent);
    auto* frame = dynamic_cast<DialogFrame*>(parent);
    // A control whose parent is not a dialog frame gets no widget; later notices about it find
    // nothing in the map and do nothing.
    if (!frame) return;
    // Between begin() and end() the frame is FLTK's current group, which makes it the parent of
    // the widget built there.
    frame->begin();
    Fl_Widget* widget = MakeControlWidget(window);
    frame->end();
    if (!widget) return;
    // FLTK widgets start out visible, so a control created hidden must be hidden explicitly.
    if (!w->visible) widget->hide();
    widgets_[static_cast<std::uint16_t>(window)] = widget;
  }

  // The argument what only tells which part changed; the new value is read from the Window record,
  // which must therefore be updated before this call.
  void WindowChanged(HWND window, WindowChange what) override {
    Fl_Widget* widget = Find(window);
    const Window* w = FindWindow(window);
    if (!widget || !w) return;
    auto* frame = dynamic_cast<DialogFrame*>(widget);
    switch (what) {
      case WindowChange::kRect:
        // A frame is placed in screen coordinates, a control relative to its dialog. With the
        // client area at (200,150) and a button at (10,20), the frame goes to (200,150) and the
        // widget to (10,20), which is (210,170) on the screen.
        if (frame) {
          const RECT client = ClientOnScreen(window);
          frame->resize(client.left, client.top, client.Width(), client.Height());
        } else {
          widget->resize(w->rect.left, w->rect.top, w->rect.Width(), w->rect.Height());
          if (Shown* shown = AsShown(widget)) shown->Sync();
        }
        break;
      case WindowChange::kVisible:
        if (w->visible) {
          widget->show();
          // The X window exists only once show() has made it, so the dialog mark and the owner can
          // be set only after that.
          if (frame) {
            const RECT client = ClientOnScreen(window);
            frame->position(client.left, client.top);
            MarkAsDialog(frame);
            SetTransientFor(frame, WindowOf(w->parent));
            Fl::flush();
          }
        } else {
          widget->hide();
        }
        break;
      case WindowChange::kEnabled:
        if (w->enabled) {
          widget->activate();
        } else {
          widget->deactivate();
        }
        if (Shown* shown = AsShown(widget)) shown->Sync();
        break;
      case WindowChange::kFocus: {
        // The focus is the window system's; the old and new focus draw themselves again.
        if (lastFocus_ != window) {
          // The window that had the focus may have no widget, in which case only the new one is
          // redrawn.
          if (Fl_Widget* old = Find(lastFocus_)) old->redraw();
          lastFocus_ = window;
        }
        widget->redraw();
        break;
      }
      default:
        if (Shown* shown = AsShown(widget)) shown->Sync();
        break;
    }
    // window() gives the window around a widget and is null for a top-level frame, which is why
    // the frame is redrawn separately.
    if (Fl_Window* top = widget->window()) top->redraw();
    if (frame) frame->redraw();
  }

  void WindowDestroyed(HWND window) override {
    const auto found = widgets_.find(static_cast<std::uint16_t>(window));
    if (found == widgets_.end()) return;
    Fl_Widget* widget = found->second;
    widgets_.erase(found);
    if (lastFocus_ == window) lastFocus_ = kNoWindow;
    if (Fl_Group* parent = widget->parent()) parent->remove(widget);
    widget->hide();
    // FLTK puts this deletion off until its event loop next runs, so a callback of the widget that
    // is still on the stack can finish. The map entry is already gone by then.
    Fl::delete_widget(widget);
  }

  // The operation itself is not painted here: the widget is only marked, and FLTK calls its draw()
  // at the next flush or pump.
  void Drawn(HWND window, const gdi::DrawOp& /*op*/) override {
    if (Fl_Widget* widget = Find(window)) {
      widget->redraw();
      if (Fl_Window* top = widget->window()) top->redraw();
    }
  }

  void Flush() override { Fl::flush(); }

  void CursorChanged(CursorKind shape) override {
    for (auto& [handle, widget] : widgets_) {
      if (auto* frame = dynamic_cast<DialogFrame*>(widget); frame && frame->shown()) {
        frame->cursor(shape == CursorKind::kWait ? FL_CURSOR_WAIT : FL_CURSOR_DEFAULT);
      }
    }
    // Sent at once, so that the wait cursor appears even if the program now works for a while
    // without polling.
    Fl::flush();
  }

  void Poll() override { Fl::check(); }

  // Returns after half a second even without input, which gives the caller's loop a chance to look
  // at its own state again.
  void WaitForInput(HWND /*modal*/) override { Fl::wait(0.5); }

 private:
  Fl_Widget* Find(HWND window) const {
    const auto found = widgets_.find(static_cast<std::uint16_t>(window));
    return found == widgets_.end() ? nullptr : found->second;
  }

  Fl_Window* WindowOf(HWND window) const {
    // The handle of a control yields null here, as does an unknown one, because only a window can
    // serve as owner.
    Fl_Widget* widget = Find(window);
    return widget ? widget->as_window() : nullptr;
  }

  static RECT ClientOnScreen(HWND window) {
    RECT client;
    GetClientRect(window, client);
    POINT origin{0, 0};
    ClientToScreen(window, origin);
    // The client rectangle starts at (0,0), so shifting it by the origin's screen position keeps
    // its size: 300 by 120 at (200,150) becomes (200,150)-(500,270).
    return gdi::OffsetRect(client, origin.x, origin.y);
  }

  FltkOptions options_;
  ToolkitFontMetrics metrics_;
  std::map<std::uint16_t, Fl_Widget*> widgets_;
  HWND lastFocus_ = kNoWindow;
};

}  // namespace

std::unique_ptr<DisplayBackend> MakeFltkDisplay(FltkOptions options) {
  // The libraries must be loaded before the constructor runs, since it opens the X display
  // straight away.
  if (!LoadXLibraries()) return nullptr;
  return std::make_unique<FltkDisplay>(options);
}

}  // namespace platform::display::fltk

// The toolkit's side of each window: a top-level frame per dialog and one widget per control, each
// showing the state that the window system keeps (window.h) and posting the person's input to the
// message queue.
//
// Keyboard input goes to the frame, never to a widget, and is posted as WM_KEYDOWN to the control
// that has the window system's focus: the dialog manager (or nobody, in a modeless window that is
// pumped by hand) decides what a key means. The frame draws the dialog's background, the controls,
// the 3-D bevels that the dialog draws around bordered controls, and last what the dialog itself
// painted (which is drawn over its controls, as dialogs do not clip their children).
#pragma once

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>

#include <memory>

#include "platform/user/window.h"

namespace platform::display::fltk {

// What every widget of ours can do: follow its window's state.
class Shown {
 public:
  explicit Shown(user::HWND window) : window_(window) {}
  virtual ~Shown() = default;
  user::HWND Hwnd() const { return window_; }
  // Reads the window's state again (text, font, enabled, style, items).
  virtual void Sync() = 0;

 private:
  user::HWND window_;
};

class DialogFrame final : public Fl_Double_Window, public Shown {
 public:
  DialogFrame(user::HWND window, int x, int y, int w, int h);
  void Sync() override;
  int handle(int event) override;
  void draw() override;

 private:
  std::string caption_;
};

class PushButton final : public Fl_Button, public Shown {
 public:
  PushButton(user::HWND window, int x, int y, int w, int h);
  void Sync() override;
  int handle(int event) override;
  void draw() override;

 private:
  std::string label_;
};

class StaticControl final : public Fl_Box, public Shown {
 public:
  StaticControl(user::HWND window, int x, int y, int w, int h);
  void Sync() override;
  void draw() override;

 private:
  std::string label_;
};

class EditControl final : public Fl_Text_Display, public Shown {
 public:
  EditControl(user::HWND window, int x, int y, int w, int h);
  ~EditControl() override;
  void Sync() override;
  int handle(int event) override;

 private:
  Fl_Text_Buffer* buffer_;
};

class ListControl final : public Fl_Group, public Shown {
 public:
  ListControl(user::HWND window, int x, int y, int w, int h);
  void Sync() override;
  int handle(int event) override;
  void draw() override;

 private:
  static void Scrolled(Fl_Widget* widget, void* data);
  Fl_Scrollbar* scrollBar_;
};

// Draws a push button face: grey, with the 3-D edge (sunken while pressed), the black frame of the
// default button, the label with its mnemonic underlined, and the focus rectangle.
struct ButtonLook {
  bool enabled = true;
  bool isDefault = false;
  bool pressed = false;
  bool focused = false;
};
void DrawButtonFace(int x, int y, int w, int h, const std::string& utf8Label, const user::Window& font,
                    const ButtonLook& look);
void DrawButtonFace(int x, int y, int w, int h, const std::string& utf8Label, Fl_Font face, Fl_Fontsize size,
                    const ButtonLook& look);

// The widget for a control window, or nullptr for a kind we do not show.
Fl_Widget* MakeControlWidget(user::HWND window);
Shown* AsShown(Fl_Widget* widget);

}  // namespace platform::display::fltk

// What the terminal display draws over the dialogs by itself and runs modally: message boxes and the
// open and save dialogs.
#pragma once

#include <string>
#include <vector>

#include "platform/display/tty/tty_canvas.h"
#include "platform/display/tty/tty_render.h"
#include "platform/display/tty/tty_terminal.h"
#include "platform/user/display_backend.h"

namespace platform::display::tty {

class Overlay {
 public:
  virtual ~Overlay() = default;
  // Draws itself over the grid; false (with the grid saying so) when it does not fit.
  virtual bool Draw(Canvas& canvas, const RenderOptions& options) = 0;
  // Takes one input; true when the overlay is done.
  virtual bool Handle(const TerminalInput& input) = 0;
  // Nobody can answer any more (the terminal went away): the answer that changes nothing.
  virtual void GiveUp() = 0;
};

// A row of push buttons, as message boxes and the file dialogs draw them.
struct ButtonRow {
  std::vector<std::string> labels;  // ANSI, with '&' mnemonics
  int focus = 0;
  int row = 0, col = 0;             // where it was drawn
  std::vector<int> starts, widths;  // of each button, as drawn
  int Width() const;
  void Draw(Canvas& canvas, int row, int col, const RenderOptions& options);
  // The button under a cell, -1 for none.
  int At(int row, int col) const;
  // The button whose mnemonic is `ch` (any case), -1 for none.
  int WithMnemonic(char32_t ch) const;
};

class MessageBoxOverlay final : public Overlay {
 public:
  explicit MessageBoxOverlay(const user::MessageBoxRequest& request);
  bool Draw(Canvas& canvas, const RenderOptions& options) override;
  bool Handle(const TerminalInput& input) override;
  void GiveUp() override;
  int Result() const { return result_; }

 private:
  std::string text_, caption_;
  unsigned style_;
  std::vector<int> ids_;
  ButtonRow buttons_;
  int result_ = 0;
};

class FileDialogOverlay final : public Overlay {
 public:
  explicit FileDialogOverlay(const user::FileDialogRequest& request);
  bool Draw(Canvas& canvas, const RenderOptions& options) override;
  bool Handle(const TerminalInput& input) override;
  void GiveUp() override { answer_ = {}; }
  const user::FileDialogAnswer& Answer() const { return answer_; }

 private:
  struct Entry {
    std::string name;  // UTF-8
    bool folder = false;
  };
  enum class Part { kName, kList, kType, kButtons };
  void List();
  bool Accept();
  void Enter(const std::string& folder);
  void Choose(int index);

  user::FileDialogRequest request_;
  std::string folder_;            // UTF-8 host path
  std::u32string name_;           // the path field
  bool nameProposed_ = false;     // the field holds the proposed name: typing replaces it
  std::vector<Entry> entries_;
  int selected_ = 0, top_ = 0, listRows_ = 1;
  int filter_ = 0;
  Part part_ = Part::kName;
  ButtonRow buttons_;
  int listRow_ = 0, listCol_ = 0, listCols_ = 0, nameRow_ = 0, typeRow_ = 0;
  std::string error_;
  user::FileDialogAnswer answer_;
};

}  // namespace platform::display::tty

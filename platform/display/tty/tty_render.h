// Drawing the window system's dialogs on the character grid.
//
// A dialog's client area becomes a block of cells (its pixels divided by the dialog's base units:
// a cell is 4 by 8 dialog units), centred on the screen inside a one-cell frame that carries the
// caption; the topmost dialog's frame is doubled. Controls are drawn from their state: push buttons
// as "[ Label ]" on their middle row ("< Label >" for the default one), statics as wrapped text,
// icons as a character, bordered edits and lists inside a frame with a scroll bar column. Owner-drawn
// list items are drawn from what the dialog painted, one row per item; the dialog's own painting
// (the progress bar, the splash picture) from its picture, fills in eighths of a cell.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/tty/tty_canvas.h"
#include "platform/display/tty/tty_text.h"
#include "platform/gdi/draw_op.h"
#include "platform/user/window_handle.h"

namespace platform::display::tty {

// Where a control was drawn, for the mouse.
struct HitArea {
  enum class Kind { kButton, kList, kEdit } kind = Kind::kButton;
  user::HWND window = user::kNoWindow;
  int row = 0, col = 0, rows = 0, cols = 0;  // the inside, without a frame
};

// The scroll position of a read-only edit, kept by the display (the window system keeps none).
struct EditView {
  int top = 0;
  int lines = 0;  // after wrapping, as last drawn
  int page = 1;   // rows shown
};

struct RenderOptions {
  Glyphs glyphs = Glyphs::Unicode();
  int colors = 256;  // 0: none, 8, 16, 256
};

class Renderer {
 public:
  explicit Renderer(RenderOptions options) : options_(std::move(options)) {}

  const RenderOptions& Options() const { return options_; }

  // Draws every visible top-level window on a fresh grid. Returns false, with the grid saying so,
  // when one of them does not fit.
  bool Draw(Canvas& canvas);
  const std::vector<HitArea>& Hits() const { return hits_; }
  // The dialogs with a picture that did not fit the screen, left out of the last Draw.
  const std::vector<user::HWND>& PassedOver() const { return passedOver_; }

  // Scrolls a read-only edit by `lines` (a page: its rows), within its text.
  void ScrollEdit(user::HWND edit, int lines);
  int EditPage(user::HWND edit) const;
  void Forget(user::HWND window) { edits_.erase(static_cast<std::uint16_t>(window)); }

  // The cell block a dialog's client area takes, centred: row, col, rows, cols.
  struct Block {
    int row = 0, col = 0, rows = 0, cols = 0;
  };
  static Block CentredBlock(int screenRows, int screenCols, int rows, int cols);

  // A window's face, frame and caption (ANSI) around the block; the topmost one's frame is doubled.
  static void DrawWindow(Canvas& canvas, const Block& block, std::string_view caption, const Glyphs& glyphs,
                         bool topmost);

  // The screen that says a window is too small for `what` (needing rows x cols with its frame).
  static void TooSmall(Canvas& canvas, const std::string& what, int rows, int cols, const Glyphs& glyphs);

  // The character for an icon image: the program's own icons by their look, others '*'.
  char32_t IconGlyph(const gdi::Image* image);

 private:
  void DrawDialog(Canvas& canvas, user::HWND dialog, const Block& block, bool topmost);
  void DrawControl(Canvas& canvas, user::HWND control, const Block& block, int bx, int by);
  // `imageArea`: where a device-independent picture may go (above the dialog's buttons).
  void DrawPicture(Canvas& canvas, const gdi::Picture& picture, const Block& area, const Block& imageArea, int bx,
                   int by);
  std::map<std::uint16_t, Block> ButtonSpans(user::HWND dialog, const Block& block, int bx, int by) const;
  // The rows of a dialog's own grid that are shown on a screen of `screenRows`: all of them when
  // they fit, else fewer of its empty rows.
  static std::vector<int> RowsToKeep(const Canvas& own, int screenRows);
  void DrawListItems(Canvas& canvas, user::HWND list, const Block& inside, int bx, int by);
  void DrawEdit(Canvas& canvas, user::HWND edit, const Block& inside, bool scrollBar);
  void DrawImage(Canvas& canvas, const gdi::Image& image, const Block& area);
  void DrawScrollBar(Canvas& canvas, int row, int col, int rows, int first, int shown, int total);

  RenderOptions options_;
  std::vector<HitArea> hits_;
  std::vector<user::HWND> passedOver_;
  std::map<std::uint16_t, Block> buttonSpans_;  // of the dialog being drawn
  std::map<std::uint16_t, EditView> edits_;
  std::vector<std::pair<std::vector<std::uint32_t>, char32_t>> knownIcons_;
  bool knownIconsLoaded_ = false;
};

// Styles of the scheme, from the window system's colours.
CellStyle FaceStyle();
CellStyle WindowStyle();
CellStyle HighlightStyle();

}  // namespace platform::display::tty

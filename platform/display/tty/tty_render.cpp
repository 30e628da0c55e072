// The dialogs of the window system on the character grid.
#include "platform/display/tty/tty_render.h"

#include <algorithm>
#include <cmath>

#include "platform/dosfs/ansi.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/module/module_registry.h"
#include "platform/user/controls.h"
#include "platform/user/icons.h"
#include "platform/user/window.h"
#include "platform/user/window_styles.h"

namespace platform::display::tty {
namespace {

using namespace platform::user;

// COLORREF (0x00BBGGRR) as the grid's 0xRRGGBB.
int Rgb(gdi::COLORREF color) { return gdi::GetRValue(color) << 16 | gdi::GetGValue(color) << 8 | gdi::GetBValue(color); }
// Takes a COLOR_ index and reads the system colour anew at each call.
int Sys(int index) { return Rgb(gdi::GetSysColor(index)); }

// Rounds to the nearest whole, halves away from zero: 9 / 6 gives 24 / 12 = 2 and -9 / 6 gives -2.
// A divisor of zero or less gives 0 instead of a division fault.
int RoundDiv(int value, int by) {
  if (by <= 0) return 0;
  return value >= 0 ? (2 * value + by) / (2 * by) : -((-2 * value + by) / (2 * by));
}

// Rounds down for negative values too, where plain division would round towards zero: -1 / 13
// gives -((1 + 12) / 13) = -1.
int FloorDiv(int value, int by) {
  if (by <= 0) return 0;
  return value >= 0 ? value / by : -((-value + by - 1) / by);
}

// The size of one character cell in dialog pixels, with the values used when a dialog has no base
// units of its own.
struct Units {
  int x = 6, y = 13;
};

// Each axis falls back by itself, so the results are always positive and can be divided by.
Units UnitsOf(const Window& dialog) {
  Units units;
  if (dialog.baseUnitX > 0) units.x = dialog.baseUnitX;
  if (dialog.baseUnitY > 0) units.y = dialog.baseUnitY;
  return units;
}

// A rectangle of client pixels as cells of the block: columns and rows rounded to the nearest edge,
// at least one row.
Renderer::Block CellsOf(const RECT& r, const Renderer::Block& block, int bx, int by) {
  Renderer::Block cells;
  cells.col = block.col + RoundDiv(r.left, bx);
  // The edges are rounded and then subtracted, not the width itself, so controls that share a
  // pixel edge also share a cell edge. With bx = 6, left 9 and right 45 become 2 and 8, which
  // makes 6 columns.
  cells.cols = std::max(1, RoundDiv(r.right, bx) - RoundDiv(r.left, bx));
  cells.row = block.row + RoundDiv(r.top, by);
  cells.rows = std::max(1, RoundDiv(r.bottom, by) - RoundDiv(r.top, by));
  return cells;
}


}  // namespace

// Foreground first, then background. RowsToKeep compares cells with this exact style to find empty
// rows, so whatever paints plain background must use it unchanged.
CellStyle FaceStyle() { return {Sys(gdi::COLOR_BTNTEXT), Sys(gdi::COLOR_BTNFACE)}; }
CellStyle WindowStyle() { return {Sys(gdi::COLOR_WINDOWTEXT), Sys(gdi::COLOR_WINDOW)}; }
CellStyle HighlightStyle() { return {Sys(gdi::COLOR_HIGHLIGHTTEXT), Sys(gdi::COLOR_HIGHLIGHT)}; }

// Gives the inside of a window; the frame lies one cell further out. The position is therefore at
// least 1, leaving row 0 and column 0 for the frame. On 24 by 80, a block of 5 by 30 starts at row
// 9, column 25.
Renderer::Block Renderer::CentredBlock(int screenRows, int screenCols, int rows, int cols) {
  return {std::max(1, (screenRows - rows) / 2), std::max(1, (screenCols - cols) / 2), rows, cols};
}

// Wipes the whole grid, including dialogs already drawn. Callers pass the size with the frame
// counted in, as the message compares it with the full size of the canvas.
void Renderer::TooSmall(Canvas& canvas, const std::string& what, int rows, int cols, const Glyphs& glyphs) {
  canvas.Fill(0, 0, canvas.Rows(), canvas.Cols(), U' ', {});
  const std::string text = "This terminal is too small for \"" + what + "\": it needs " + std::to_string(cols) +
                           " by " + std::to_string(rows) + " characters and has " + std::to_string(canvas.Cols()) +
                           " by " + std::to_string(canvas.Rows()) + ". Make it larger, or press Esc to close it.";
  // Wraps to two columns less than the screen and starts at column 1, which leaves a margin on
  // both sides. The width never falls below 10, however narrow the terminal is.
  const std::vector<std::u32string> lines = WrapText(ToCells(text, glyphs.unicode), std::max(10, canvas.Cols() - 2));
  const int top = std::max(0, (canvas.Rows() - static_cast<int>(lines.size())) / 2);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    canvas.Text(top + static_cast<int>(i), 1, lines[i], {kDefaultColor, kDefaultColor, true});
  }
}

// The block is the inside of the window: the frame and the caption go on the cells around it, so
// the caller must leave one free cell on each side.
void Renderer::DrawWindow(Canvas& canvas, const Block& block, std::string_view caption, const Glyphs& glyphs,
                          bool topmost) {
  const CellStyle face = FaceStyle();
  canvas.Fill(block.row, block.col, block.rows, block.cols, U' ', face);
  CellStyle frame = face;
  frame.bold = topmost;
  canvas.Frame(block.row, block.col, block.rows, block.cols, frame, glyphs, topmost);
  if (caption.empty()) return;
  std::u32string title = U" " + ToCells(caption, glyphs.unicode) + U" ";
  // The title, with its two spaces, may cover the top edge but not the corners, so it is cut to
  // the width of the block.
  if (static_cast<int>(title.size()) > block.cols) title.resize(static_cast<std::size_t>(std::max(0, block.cols)));
  CellStyle titleStyle = face;
  titleStyle.bold = true;
  canvas.Text(block.row - 1, block.col + (block.cols - static_cast<int>(title.size())) / 2, title, titleStyle);
}

// Paints the visible dialogs in the order of TopLevelWindows, later ones over earlier ones, and
// rebuilds hits_ to match. Returns false when a dialog does not fit and the grid holds the
// TooSmall message instead.
bool Renderer::Draw(Canvas& canvas) {
  hits_.clear();
  passedOver_.clear();
  std::vector<HWND> shown;
  for (HWND window : TopLevelWindows()) {
    const Window* w = FindWindow(window);
    if (w && w->visible && w->windowClass == WindowClass::kDialog) shown.push_back(window);
  }
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const Window* w = FindWindow(shown[i]);
    const Units units = UnitsOf(*w);
    RECT client;
    GetClientRect(shown[i], client);
    // Only whole cells of the client area count: 160 pixels at 13 a row give 12 rows. Even an
    // empty client area gets one cell.
    const int rows = std::max(1, client.bottom / units.y), cols = std::max(1, client.right / units.x);
    // Drawn on a grid of its own, whose empty rows can go when the screen is short.
    Canvas own(rows + 2, cols + 2);
    // Hits from this index on belong to the dialog being drawn. They are in the coordinates of its
    // own grid until they are moved below.
    const std::size_t firstHit = hits_.size();
    // The block starts at 1, 1 because the own grid has one extra cell on each side for the frame.
    DrawDialog(own, shown[i], {1, 1, rows, cols}, i + 1 == shown.size());
    const std::vector<int> kept = RowsToKeep(own, canvas.Rows());
    if (static_cast<int>(kept.size()) > canvas.Rows() || own.Cols() > canvas.Cols()) {
      // A dialog grown to its picture is passed over where it does not fit, as where colours
      // cannot show the picture.
      const auto& ops = w->picture.Ops();
      // The image may be recorded in the picture even if DrawPicture would not show it on this
      // terminal; the test looks only at the recorded operations.
      if (std::any_of(ops.begin(), ops.end(), [](const gdi::DrawOp& op) { return op.kind == gdi::DrawKind::kImage; })) {
        passedOver_.push_back(shown[i]);
        // Takes back the hits of the dialog that is not shown, or clicks would reach controls
        // nobody can see.
        hits_.resize(firstHit);
        continue;
      }
      TooSmall(canvas, dosfs::AnsiToUtf8(w->text), static_cast<int>(kept.size()), own.Cols(), options_.glyphs);
      // The message has replaced all dialogs, so the hits of those drawn before must go as well.
      hits_.clear();
      return false;
    }
    const int top = (canvas.Rows() - static_cast<int>(kept.size())) / 2, left = (canvas.Cols() - own.Cols()) / 2;
    // Maps rows of the own grid to screen rows, with -1 for dropped ones. If row 1 is dropped and
    // top is 0, own row 2 lands on screen row 1.
    std::vector<int> rowOf(static_cast<std::size_t>(own.Rows()), -1);
    for (std::size_t k = 0; k < kept.size(); ++k) {
      rowOf[static_cast<std::size_t>(kept[k])] = top + static_cast<int>(k);
      for (int c = 0; c < own.Cols(); ++c) {
        const Cell& cell = own.At(kept[k], c);
        canvas.Put(top + static_cast<int>(k), left + c, cell.ch, cell.style);
      }
    }
    // Hits of earlier dialogs are already in screen coordinates and are copied as they are; only
    // those from firstHit on are moved.
    std::vector<HitArea> moved(hits_.begin(), hits_.begin() + static_cast<std::ptrdiff_t>(firstHit));
    for (std::size_t h = firstHit; h < hits_.size(); ++h) {
      HitArea hit = hits_[h];
      const int row = hit.row >= 0 && hit.row < own.Rows() ? rowOf[static_cast<std::size_t>(hit.row)] : -1;
      // A hit area whose first row was dropped has no place on the screen.
      if (row < 0) continue;
      hit.row = row;
      hit.col += left;
      moved.push_back(hit);
    }
    hits_ = std::move(moved);
  }
  return true;
}

// Returns the rows of the dialog's own grid to show, in ascending order. It drops no more than
// needed, and only empty rows, so the result can still be longer than screenRows; Draw checks for
// that.
std::vector<int> Renderer::RowsToKeep(const Canvas& own, int screenRows) {
  std::vector<int> blank;
  const CellStyle face = FaceStyle();
  // The first and last rows are the frame and are never candidates. The side columns are left out
  // of the test because they hold the frame too.
  for (int r = 1; r + 1 < own.Rows(); ++r) {
    bool empty = true;
    // A space in another style, such as the inside of an edit field, counts as content.
    for (int c = 1; c + 1 < own.Cols() && empty; ++c) empty = own.At(r, c).ch == U' ' && own.At(r, c).style == face;
    if (empty) blank.push_back(r);
  }
  // The margins go first (the top one, then the bottom one), then empty rows from the bottom up.
  std::vector<int> order;
  const int last = own.Rows() - 2;
  if (std::find(blank.begin(), blank.end(), 1) != blank.end()) order.push_back(1);
  // With a single inner row, first and last are the same. Listing it twice would use up two drops
  // while freeing one row.
  if (last != 1 && std::find(blank.begin(), blank.end(), last) != blank.end()) order.push_back(last);
  for (auto it = blank.rbegin(); it != blank.rend(); ++it) {
    if (*it != 1 && *it != last) order.push_back(*it);
  }
  // Zero or negative when the dialog fits, and then nothing is dropped. A grid of 26 rows on a
  // screen of 24 loses two, rows 1 and 24 if both are blank.
  const int excess = own.Rows() - screenRows;
  std::vector<bool> dropped(static_cast<std::size_t>(own.Rows()), false);
  for (int k = 0; k < excess && k < static_cast<int>(order.size()); ++k) dropped[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])] = true;
  std::vector<int> kept;
  for (int r = 0; r < own.Rows(); ++r) {
    if (!dropped[static_cast<std::size_t>(r)]) kept.push_back(r);
  }
  return kept;
}

// The order matters: the window fill would wipe anything drawn earlier, the button spans must
// exist before DrawControl looks them up, and the picture goes on top of the controls.
void Renderer::DrawDialog(Canvas& canvas, HWND dialog, const Block& block, bool topmost) {
  const Window* d = FindWindow(dialog);
  const Units units = UnitsOf(*d);
  DrawWindow(canvas, block, d->text, options_.glyphs, topmost);
  // Replaced for each dialog, so it is valid only while this dialog is being drawn.
  buttonSpans_ = ButtonSpans(dialog, block, units.x, units.y);
  // The picture of the dialog may take the rows above its buttons.
  Block above = block;
  // Keeps one row free between image and buttons. With the block at row 1 and a button on row 18,
  // 16 rows remain, 1 to 16, and row 17 stays empty.
  for (const auto& [button, span] : buttonSpans_) above.rows = std::min(above.rows, span.row - block.row - 1);
  above.rows = std::max(1, above.rows);
  for (HWND child : d->children) DrawControl(canvas, child, block, units.x, units.y);
  DrawPicture(canvas, d->picture, block, above, units.x, units.y);
}

// Works in two passes: the first places every button, the second widens those that are too narrow.
// Growing needs all neighbours in place, and later buttons see the widths that earlier ones have
// already taken.
std::map<std::uint16_t, Renderer::Block> Renderer::ButtonSpans(HWND dialog, const Block& block, int bx, int by) const {
  // Each button on the middle row of its rectangle; one whose label does not fit grows into the
  // room beside it (up to a cell from its neighbours on that row, and to the dialog's edges).
  std::map<std::uint16_t, Block> spans;
  std::vector<std::pair<HWND, int>> wanted;
  for (HWND child : FindWindow(dialog)->children) {
    const Window* c = FindWindow(child);
    if (!c || !c->visible || c->windowClass != WindowClass::kButton) continue;
    Block span = CellsOf(c->rect, block, bx, by);
    // Takes the cell that contains the middle, so a button several rows high is drawn on one row
    // near its centre.
    span.row = block.row + FloorDiv((c->rect.top + c->rect.bottom) / 2, by);
    span.rows = 1;
    // Room for two brackets and two characters at the least.
    span.cols = std::max(4, span.cols);
    spans[static_cast<std::uint16_t>(child)] = span;
    // The 2 added cells are the brackets around the label.
    wanted.emplace_back(child, static_cast<int>(ParseLabel(c->text, options_.glyphs.unicode).text.size()) + 2);
  }
  for (const auto& [button, width] : wanted) {
    Block& span = spans[static_cast<std::uint16_t>(button)];
    if (width <= span.cols) continue;
    // The limits the span may grow to; high is one past the last usable column.
    int low = block.col, high = block.col + block.cols;
    for (const auto& [other, next] : spans) {
      if (other == static_cast<std::uint16_t>(button) || next.row != span.row) continue;
      // The extra 1 keeps an empty cell between two buttons, as does the 1 taken off for the right
      // neighbour.
      if (next.col + next.cols <= span.col) low = std::max(low, next.col + next.cols + 1);
      if (next.col >= span.col + span.cols) high = std::min(high, next.col - 1);
    }
    // To the right first, where the label goes on, then to the left.
    const int grow = width - span.cols;
    // A span at column 20 of 8 cells that wants 12, with a neighbour at 30, has high = 29 and gets
    // 1 cell on the right. The other 3 go to the left if there is room, giving columns 17 to 28.
    const int right = std::max(0, std::min(grow, high - (span.col + span.cols)));
    const int left = std::max(0, std::min(grow - right, span.col - low));
    span.col -= left;
    span.cols += left + right;
  }
  return spans;
}

// Draws one child and, for buttons, edits and lists, records the cells that react to the mouse.
// Hidden controls leave neither cells nor hits.
void Renderer::DrawControl(Canvas& canvas, HWND control, const Block& block, int bx, int by) {
  const Window* w = FindWindow(control);
  if (!w || !w->visible) return;
  const bool unicode = options_.glyphs.unicode;
  const Block cells = CellsOf(w->rect, block, bx, by);
  CellStyle face = FaceStyle();
  if (!w->enabled) face.fg = Sys(gdi::COLOR_GRAYTEXT);
  switch (w->windowClass) {
    case WindowClass::kButton: {
      const auto found = buttonSpans_.find(static_cast<std::uint16_t>(control));
      if (found == buttonSpans_.end()) return;
      const int row = found->second.row, col = found->second.col, width = found->second.cols;
      // Angle brackets and bold mark the default button here, while the focus shows as the
      // highlight colours. The two can be on different buttons.
      const bool isDefault = IsDefaultPushButton(control);
      const bool focused = GetFocus() == control;
      CellStyle style = focused ? HighlightStyle() : face;
      style.bold = isDefault;
      const Label label = ParseLabel(w->text, unicode);
      canvas.Fill(row, col, 1, width, U' ', style);
      canvas.Put(row, col, isDefault ? U'<' : U'[', style);
      canvas.Put(row, col + width - 1, isDefault ? U'>' : U']', style);
      const int room = width - 2;
      const int shown = std::min(room, static_cast<int>(label.text.size()));
      // An odd spare cell goes to the left: "Yes" in a button of 10 has 8 cells of room and 5
      // spare, so 3 are before it and 2 after it.
      const int at = col + 1 + (room - shown + 1) / 2;
      canvas.Text(row, at, label.text, style, shown);
      // The mnemonic is drawn again over the label, so it must lie in the part that was not cut
      // off.
      if (label.mnemonic >= 0 && label.mnemonic < shown) {
        CellStyle underlined = style;
        underlined.underline = true;
        canvas.Put(row, at + label.mnemonic, label.text[static_cast<std::size_t>(label.mnemonic)], underlined);
      }
      hits_.push_back({HitArea::Kind::kButton, control, row, col, 1, width});
      return;
    }
    case WindowClass::kStatic: {
      const std::uint32_t type = w->style & SS_TYPEMASK;
      switch (type) {
        case SS_ICON: {
          const auto image = gdi::IconImage(w->icon);
          CellStyle style = face;
          style.fg = 0x000080;
          style.bold = true;
          // An icon is reduced to one character in the top left cell of its rectangle.
          canvas.Put(cells.row, cells.col, IconGlyph(image.get()), style);
          return;
        }
        case SS_BLACKRECT:
        case SS_GRAYRECT:
        case SS_WHITERECT: {
          const int color = type == SS_BLACKRECT ? Sys(gdi::COLOR_WINDOWFRAME)
                            : type == SS_GRAYRECT ? Sys(gdi::COLOR_BTNSHADOW)
                                                  : Sys(gdi::COLOR_WINDOW);
          if (options_.colors == 0) {
            // Without colours a dark block would look like the bar drawn into it: shade it instead.
            canvas.Fill(cells.row, cells.col, cells.rows, cells.cols, options_.glyphs.lightShade, face);
          } else {
            canvas.Fill(cells.row, cells.col, cells.rows, cells.cols, options_.glyphs.lightShade, {0x404040, color});
          }
          return;
        }
        case SS_BLACKFRAME:
        case SS_GRAYFRAME:
        case SS_WHITEFRAME:
          if (cells.rows >= 2 && cells.cols >= 2) {
            // Canvas::Frame takes the inside and draws around it, so the outer rectangle is shrunk
            // by one cell on each side. That needs at least 2 by 2 cells; smaller frames are left
            // out.
            canvas.Frame(cells.row + 1, cells.col + 1, cells.rows - 2, cells.cols - 2, face, options_.glyphs);
          }
          return;
        default: break;
      }
      // With SS_NOPREFIX an '&' is ordinary text and marks no mnemonic.
      const Label label = ParseLabel(w->text, unicode, (w->style & SS_NOPREFIX) == 0);
      if (label.text.empty()) return;
      std::vector<std::u32string> lines;
      int width = cells.cols;
      // In a block at column 1 with 40 columns, a label at column 5 may use 36 cells, even if its
      // own rectangle is only 10 wide.
      if (cells.rows <= 1 || type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP) {
        // One line is not cut at the control's edge while the dialog has room.
        width = std::max(cells.cols, block.col + block.cols - cells.col);
        lines.push_back(label.text);
      } else {
        lines = WrapText(label.text, width);
      }
      // Wrapped lines below the control's last row are dropped, so they cannot run into the
      // controls beneath.
      for (int i = 0; i < static_cast<int>(lines.size()) && i < std::max(1, cells.rows); ++i) {
        const std::u32string& line = lines[static_cast<std::size_t>(i)];
        const int length = std::min(width, static_cast<int>(line.size()));
        int col = cells.col;
        // Centring and right alignment use the control's own width, not the extended one. Text
        // longer than the control starts at its left edge.
        if (type == SS_CENTER) col += std::max(0, (cells.cols - length) / 2);
        if (type == SS_RIGHT) col += std::max(0, cells.cols - length);
        canvas.Text(cells.row + i, col, line, face, width);
        // The mnemonic is an index into the whole label, so it fits a line only while the label is
        // not broken into several.
        if (i == 0 && lines.size() == 1 && label.mnemonic >= 0 && label.mnemonic < length) {
          CellStyle underlined = face;
          underlined.underline = true;
          canvas.Put(cells.row, col + label.mnemonic, line[static_cast<std::size_t>(label.mnemonic)], underlined);
        }
      }
      return;
    }
    case WindowClass::kEdit:
    case WindowClass::kListBox: {
      Block inside = cells;
      const bool focused = GetFocus() == control;
      if (w->style & WS_BORDER) {
        // The border takes its cells from the control's own rectangle. Sizes stop at 0 where the
        // control is too small to have an inside.
        inside = {cells.row + 1, cells.col + 1, std::max(0, cells.rows - 2), std::max(0, cells.cols - 2)};
        CellStyle frame = face;
        frame.bold = focused;
        canvas.Frame(inside.row, inside.col, inside.rows, inside.cols, frame, options_.glyphs, focused);
      }
      CellStyle window = WindowStyle();
      if (!w->enabled) window.fg = Sys(gdi::COLOR_GRAYTEXT);
      canvas.Fill(inside.row, inside.col, inside.rows, inside.cols, U' ', window);
      if (w->windowClass == WindowClass::kEdit) {
        DrawEdit(canvas, control, inside, (w->style & WS_VSCROLL) != 0);
        // The hit area is the inside only, so the frame and its border cells do not react.
        hits_.push_back({HitArea::Kind::kEdit, control, inside.row, inside.col, inside.rows, inside.cols});
      } else {
        DrawListItems(canvas, control, inside, bx, by);
        hits_.push_back({HitArea::Kind::kList, control, inside.row, inside.col, inside.rows, inside.cols});
      }
      return;
    }
    default: return;
  }
}

// Wraps the text anew on each draw and keeps the scroll position in edits_ between draws. The line
// count and page stored here are what ScrollEdit and EditPage work from.
void Renderer::DrawEdit(Canvas& canvas, HWND edit, const Block& inside, bool scrollBar) {
  const Window* w = FindWindow(edit);
  // The scroll bar takes the last column, so the text must wrap one cell earlier.
  const int width = std::max(1, inside.cols - (scrollBar ? 1 : 0));
  std::vector<std::u32string> lines = WrapText(FromUtf8(dosfs::AnsiToUtf8(w->text)), width);
  EditView& view = edits_[static_cast<std::uint16_t>(edit)];
  view.lines = static_cast<int>(lines.size());
  view.page = std::max(1, inside.rows);
  // The text or the size may have changed since the last draw. With 30 lines and a page of 10, top
  // is held between 0 and 20.
  view.top = std::clamp(view.top, 0, std::max(0, view.lines - view.page));
  CellStyle style = WindowStyle();
  if (!w->enabled) style.fg = Sys(gdi::COLOR_GRAYTEXT);
  for (int i = 0; i < inside.rows && view.top + i < view.lines; ++i) {
    std::u32string& line = lines[static_cast<std::size_t>(view.top + i)];
    MakeShowable(line, options_.glyphs.unicode);
    canvas.Text(inside.row + i, inside.col, line, style, width);
  }
  if (scrollBar) DrawScrollBar(canvas, inside.row, inside.col + inside.cols - 1, inside.rows, view.top, view.page, view.lines);
}

// Used for edits, in lines, and for lists, in items; first, shown and total only have to share one
// unit. When everything is shown, just the empty track is drawn.
void Renderer::DrawScrollBar(Canvas& canvas, int row, int col, int rows, int first, int shown, int total) {
  const CellStyle track{Sys(gdi::COLOR_BTNSHADOW), Sys(gdi::COLOR_BTNFACE)};
  canvas.Fill(row, col, rows, 1, options_.glyphs.lightShade, track);
  if (rows <= 0 || total <= shown) return;
  // With 10 rows and 10 of 40 lines shown, the thumb is 2 cells long. It never shrinks below one
  // cell, so it stays visible in long texts.
  const int thumb = std::max(1, rows * shown / total);
  // Spreads the scroll range over the free track: with that thumb, first = 15 of at most 30 puts
  // it at 8 * 15 / 30 = 4, and first = 30 at 8, the very end.
  const int at = std::min(rows - thumb, (rows - thumb) * first / std::max(1, total - shown));
  canvas.Fill(row + at, col, thumb, 1, options_.glyphs.fullBlock, track);
}

// A negative count scrolls up. The limits come from the last DrawEdit, and the new position shows
// at the next draw.
void Renderer::ScrollEdit(HWND edit, int lines) {
  EditView& view = edits_[static_cast<std::uint16_t>(edit)];
  view.top = std::clamp(view.top + lines, 0, std::max(0, view.lines - view.page));
}

// An edit that has not been drawn yet has no entry and counts as a page of one line.
int Renderer::EditPage(HWND edit) const {
  const auto found = edits_.find(static_cast<std::uint16_t>(edit));
  return found == edits_.end() ? 1 : found->second.page;
}

// Gives each item exactly one row, whatever its height in pixels. Plain lists are written from the
// item texts; owner-drawn ones are rebuilt from the operations recorded in the list's picture.
void Renderer::DrawListItems(Canvas& canvas, HWND list, const Block& inside, int bx, int by) {
  const Window* w = FindWindow(list);
  const int count = static_cast<int>(w->items.size());
  // Also true at the end of a list scrolled down, where the remaining items fit but those above
  // are hidden.
  const bool scrolls = count - w->topIndex > inside.rows || w->topIndex > 0;
  Block items = inside;
  if (scrolls && items.cols > 1) items.cols -= 1;
  // The pixel rows of the items shown, from the top index on.
  std::vector<int> tops;
  std::vector<int> heights;
  int y = 0;
  for (int i = w->topIndex; i < count && static_cast<int>(tops.size()) < inside.rows; ++i) {
    // The item's own height comes first, then the height set for the list, then one cell row. It
    // must match the layout the owner drew with, or operations land on the wrong item.
    const int h = w->items[static_cast<std::size_t>(i)].height > 0 ? w->items[static_cast<std::size_t>(i)].height
                  : w->itemHeight > 0                               ? w->itemHeight
                                                                    : by;
    tops.push_back(y);
    heights.push_back(h);
    y += h;
  }
  const bool ownerDrawn = (w->style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
  if (!ownerDrawn) {
    for (std::size_t k = 0; k < tops.size(); ++k) {
      const int index = w->topIndex + static_cast<int>(k);
      std::u32string text = ToCells(w->items[static_cast<std::size_t>(index)].text, options_.glyphs.unicode);
      const CellStyle style = index == w->selection ? HighlightStyle() : WindowStyle();
      // Fills the whole row first, so the highlight reaches past the end of the text.
      if (index == w->selection) canvas.Fill(items.row + static_cast<int>(k), items.col, 1, items.cols, U' ', style);
      canvas.Text(items.row + static_cast<int>(k), items.col, text, style, items.cols);
    }
  }
  // Finds the item by the middle of the rectangle instead of dividing by the cell height. With
  // items of 16 pixels and cells of 13, item 5 starts at pixel 80, which would round to row 6, but
  // it belongs on row 5.
  auto rowOf = [&](const RECT& r) {
    const int centre = (r.top + r.bottom) / 2;
    for (std::size_t k = 0; k < tops.size(); ++k) {
      if (centre >= tops[k] && centre < tops[k] + heights[k]) return items.row + static_cast<int>(k);
    }
    return -1;
  };
  if (ownerDrawn) {
    for (const gdi::DrawOp& op : w->picture.Ops()) {
      const int row = rowOf(op.rect);
      // Operations outside the items shown are skipped.
      if (row < 0) continue;
      const int left = items.col + RoundDiv(op.rect.left, bx);
      const int right = std::min(items.col + items.cols, items.col + RoundDiv(op.rect.right, bx));
      switch (op.kind) {
        case gdi::DrawKind::kFillRect:
          // The fill colour becomes the background of blank cells, which later text without a
          // background of its own then keeps.
          for (int c = std::max(left, items.col); c < right; ++c) canvas.Put(row, c, U' ', {WindowStyle().fg, Rgb(op.color)});
          break;
        case gdi::DrawKind::kText: {
          std::u32string text = ToCells(op.text, options_.glyphs.unicode);
          for (std::size_t i = 0; i < text.size() && left + static_cast<int>(i) < items.col + items.cols; ++i) {
            const int c = left + static_cast<int>(i);
            if (c < items.col) continue;
            // Transparent text keeps the background already in the cell, so the operations must be
            // replayed in the order they were recorded.
            const int bg = op.opaque ? Rgb(op.background) : canvas.At(row, c).style.bg;
            canvas.Put(row, c, text[i], {Rgb(op.color), bg});
          }
          break;
        }
        case gdi::DrawKind::kIcon:
          if (left >= items.col && left < items.col + items.cols) {
            canvas.Put(row, left, IconGlyph(op.image.get()), {0x000080, canvas.At(row, left).style.bg, true});
          }
          break;
        default: break;
      }
    }
  }
  if (scrolls) {
    // The page is the number of items laid out, which can be less than the rows of the list near
    // its end.
    DrawScrollBar(canvas, inside.row, inside.col + inside.cols - 1, inside.rows, w->topIndex,
                  static_cast<int>(tops.size()), count);
  }
}

// Replays the recorded drawing in order over the finished controls. Fills, texts and icons are
// placed relative to area; images are centred in imageArea, which ends above the buttons.
void Renderer::DrawPicture(Canvas& canvas, const gdi::Picture& picture, const Block& area, const Block& imageArea,
                           int bx, int by) {
  const bool unicode = options_.glyphs.unicode;
  for (const gdi::DrawOp& op : picture.Ops()) {
    switch (op.kind) {
      case gdi::DrawKind::kFillRect: {
        // Whole cells from the nearest edge on (half a cell goes to the left); the right end in
        // eighths of a cell, but never past the edge that the right side rounds to, so that a bar
        // stays inside the frame drawn around it.
        const int row = area.row + RoundDiv(op.rect.top, by);
        const int rows = std::max(1, RoundDiv(op.rect.bottom, by) - RoundDiv(op.rect.top, by));
        // Rounds to the nearest column with halves going down: with bx = 6, left 9 gives 23 / 12 =
        // 1 and left 10 gives 25 / 12 = 2. A negative left counts as 0.
        const int first = (2 * std::max(0, op.rect.left) + bx - 1) / (2 * bx);
        // With bx = 6, right 45 gives 60 eighths, under the limit of 64, so the bar ends in half a
        // cell. Right 44 gives 58 but rounds to column 7, so it is cut to 56.
        const int end = std::min(op.rect.right * 8 / bx, RoundDiv(op.rect.right, bx) * 8);
        const int eighths = std::max(0, end - first * 8);
        const int color = Rgb(op.color);
        for (int r = row; r < row + rows; ++r) {
          for (int c = 0; c < eighths / 8; ++c) {
            const int col = area.col + first + c;
            if (col >= area.col + area.cols) break;
            // Foreground and background are the same colour, which makes the cell solid whatever
            // the font does with the block. Without colours the glyph itself has to show the bar.
            canvas.Put(r, col, options_.glyphs.fullBlock, options_.colors == 0 ? FaceStyle() : CellStyle{color, color});
          }
          const int part = eighths % 8;
          const int col = area.col + first + eighths / 8;
          if (part > 0 && col < area.col + area.cols) {
            // The left partial blocks follow the full block in Unicode from wide to narrow, so 4
            // eighths are U+2588 + 4 = U+258C, the left half block.
            const char32_t partial = unicode ? static_cast<char32_t>(U'█' + (8 - part)) : (part >= 4 ? U'#' : U' ');
            // The rest of the cell keeps the background that was there, so it is read before the
            // cell is overwritten.
            const CellStyle under = canvas.At(r, col).style;
            canvas.Put(r, col, partial, options_.colors == 0 ? FaceStyle() : CellStyle{color, under.bg});
          }
        }
        break;
      }
      case gdi::DrawKind::kText: {
        const int row = area.row + RoundDiv(op.rect.top, by);
        const int col = area.col + RoundDiv(op.rect.left, bx);
        const std::u32string text = ToCells(op.text, unicode);
        for (std::size_t i = 0; i < text.size(); ++i) {
          const int c = col + static_cast<int>(i);
          // Checked before canvas.At reads the cell for its background. The text is cut at the
          // right edge of the area.
          if (c >= area.col + area.cols || !canvas.Inside(row, c)) break;
          canvas.Put(row, c, text[i], {Rgb(op.color), op.opaque ? Rgb(op.background) : canvas.At(row, c).style.bg});
        }
        break;
      }
      case gdi::DrawKind::kIcon: {
        const int row = area.row + RoundDiv(op.rect.top, by);
        const int col = area.col + RoundDiv(op.rect.left, bx);
        if (canvas.Inside(row, col)) canvas.Put(row, col, IconGlyph(op.image.get()), {0x000080, canvas.At(row, col).style.bg, true});
        break;
      }
      case gdi::DrawKind::kImage:
        // The image needs half blocks and two free colours in each cell, so it is left out without
        // Unicode or with fewer than 256 colours.
        if (op.image && options_.colors >= 256 && unicode) DrawImage(canvas, *op.image, imageArea);
        break;
      default: break;
    }
  }
}

// An image of 160 by 80 in an area of 40 columns and 20 rows gets the scale min(1, 0.25, 0.5) =
// 0.25. That makes 40 columns and 20 half rows, so 10 rows, placed 5 rows below the top of the
// area.
void Renderer::DrawImage(Canvas& canvas, const gdi::Image& image, const Block& area) {
  if (image.width <= 0 || image.height <= 0 || area.rows <= 0 || area.cols <= 0) return;
  // Two pixels a cell, one above the other: the upper half block in the top pixel's colour over
  // the bottom pixel's. A picture larger than the room is shrunk to fit, each cell's pixel the
  // average of the picture's pixels under it.
  const double scale = std::min({1.0, static_cast<double>(area.cols) / image.width,
                                 2.0 * area.rows / image.height});
  const int cols = std::max(1, static_cast<int>(image.width * scale));
  const int halves = std::max(1, static_cast<int>(image.height * scale));
  // Rounds up, so an odd number of half rows leaves the lower half of the last row without a
  // picture.
  const int rows = (halves + 1) / 2;
  const int top = area.row + (area.rows - rows) / 2, left = area.col + (area.cols - cols) / 2;
  auto sample = [&](int gx, int gy) {
    // That missing lower half takes the dialog's background and blends in.
    if (gy >= halves) return FaceStyle().bg;
    // The image columns under one cell: 160 pixels on 40 cells give cell 3 the pixels 12 to 15.
    // The range holds at least one pixel, even where rounding would leave it empty.
    const int x0 = gx * image.width / cols, x1 = std::max(x0 + 1, (gx + 1) * image.width / cols);
    const int y0 = gy * image.height / halves, y1 = std::max(y0 + 1, (gy + 1) * image.height / halves);
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = y0; y < y1 && y < image.height; ++y) {
      for (int x = x0; x < x1 && x < image.width; ++x) {
        // Pixels are stored row by row with red, green and blue in the low 24 bits; the top byte
        // is ignored.
        const std::uint32_t p = image.pixels[static_cast<std::size_t>(y * image.width + x)];
        r += p >> 16 & 0xFF;
        g += p >> 8 & 0xFF;
        b += p & 0xFF;
        ++n;
      }
    }
    if (n == 0) return 0;
    return static_cast<int>((r / n) << 16 | (g / n) << 8 | (b / n));
  };
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      // The foreground colours the upper half of the cell and the background the lower, so grid
      // row r shows half rows 2r and 2r + 1.
      canvas.Put(top + row, left + col, options_.glyphs.upperHalf, {sample(col, 2 * row), sample(col, 2 * row + 1)});
    }
  }
}

// Picks one character for an icon by comparing its pixels with those of the program's icons. A
// missing image or an icon not among them gets the general symbol.
char32_t Renderer::IconGlyph(const gdi::Image* image) {
  const bool unicode = options_.glyphs.unicode;
  const char32_t unknown = unicode ? U'■' : U'*';
  if (!image) return unknown;
  if (!knownIconsLoaded_) {
    // Set before loading, so icons that fail to load are not tried again at every draw.
    knownIconsLoaded_ = true;
    // The program's own icons: a program, a drive, another file, a folder, a folder's entry.
    const char32_t glyphs[5] = {unicode ? U'◆' : U'*', unicode ? U'▣' : U'#', unicode ? U'◇' : U'o',
                                unicode ? U'▾' : U'+', unicode ? U'▸' : U'>'};
    for (std::uint16_t id = 106; id <= 110; ++id) {
      const gdi::HICON icon = LoadIcon(module::ProgramInstance(), id);
      // The id selects the glyph, 106 the first and 110 the fifth, so the range of ids and the
      // table must change together. An icon without an image adds no entry.
      if (const auto loaded = gdi::IconImage(icon)) knownIcons_.emplace_back(loaded->pixels, glyphs[id - 106]);
      // The handle is needed only to read the pixels and is released here, as LoadIcon is called
      // just for this comparison.
      if (icon != gdi::HICON{}) gdi::DestroyIcon(icon);
    }
  }
  // The handles of the same icon can differ from one load to the next, so the pixels decide; the
  // first match wins.
  for (const auto& [pixels, known] : knownIcons_) {
    if (pixels == image->pixels) return known;
  }
  return unknown;
}

}  // namespace platform::display::tty

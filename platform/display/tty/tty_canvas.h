// A character grid that the terminal display draws on before the terminal shows it: every cell a
// character with its colours and attributes.
//
// Colours are RGB (0xRRGGBB) or kDefaultColor, the terminal's own; how they are shown (nearest of
// 256, of 8, or as reverse video on a terminal without colours) is the terminal's business. Drawing
// outside the grid is clipped, so a layout never writes where it should not.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::display::tty {

inline constexpr int kDefaultColor = -1;

struct CellStyle {
  int fg = kDefaultColor;
  int bg = kDefaultColor;
  bool bold = false;
  bool underline = false;
  bool operator==(const CellStyle&) const = default;
};

struct Cell {
  char32_t ch = U' ';
  CellStyle style;
};

// Which characters the terminal can show: Unicode (box drawing, blocks) or plain ASCII.
struct Glyphs {
  bool unicode = true;
  char32_t horizontal, vertical, topLeft, topRight, bottomLeft, bottomRight;
  char32_t dHorizontal, dVertical, dTopLeft, dTopRight, dBottomLeft, dBottomRight;
  char32_t fullBlock, lightShade, upperHalf;
  static Glyphs Unicode();
  static Glyphs Ascii();
};

class Canvas {
 public:
  Canvas(int rows, int cols, CellStyle background = {});

  int Rows() const { return rows_; }
  int Cols() const { return cols_; }
  bool Inside(int row, int col) const { return row >= 0 && col >= 0 && row < rows_ && col < cols_; }

  const Cell& At(int row, int col) const { return cells_[static_cast<std::size_t>(row * cols_ + col)]; }
  void Put(int row, int col, char32_t ch, const CellStyle& style);
  // Changes a cell's colours, keeping its character.
  void Paint(int row, int col, int fg, int bg);
  // Writes text from `col` on, at most `width` cells (past the grid's edge: to it); returns the cells used.
  int Text(int row, int col, std::u32string_view text, const CellStyle& style, int width = 1 << 20);
  void Fill(int row, int col, int rows, int cols, char32_t ch, const CellStyle& style);
  // A frame of one cell around rows x cols cells whose top left corner is row, col.
  void Frame(int row, int col, int rows, int cols, const CellStyle& style, const Glyphs& glyphs, bool doubled = false);

  // The characters, one line per row with trailing blanks removed, as UTF-8 (screenshots, tests).
  std::string ToText() const;

 private:
  int rows_, cols_;
  std::vector<Cell> cells_;
};

// ANSI text of the system as the characters the terminal shows; outside Unicode, the characters
// past ASCII become '?'.
std::u32string ToCells(std::string_view ansi, bool unicode);
std::string ToUtf8(std::u32string_view text);
// Control characters become spaces; outside Unicode, the characters past ASCII become '?'.
void MakeShowable(std::u32string& text, bool unicode);
std::u32string FromUtf8(std::string_view utf8);

}  // namespace platform::display::tty

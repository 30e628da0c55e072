// The character grid of the terminal display.
#include "platform/display/tty/tty_canvas.h"

#include <algorithm>

#include "platform/dosfs/ansi.h"

namespace platform::display::tty {

// Holds one picture of the screen as a flat, row-by-row array of cells, and converts text between
// UTF-8 and single characters. Drawing reaches the cells through Put, or through Paint with the
// same Inside check, so whatever falls beyond the edges is dropped. Later drawing replaces earlier
// drawing, so a background has to be filled before its text is written. ToCells chains the
// conversions: ANSI to UTF-8, then to characters, then to those the terminal can show.
Glyphs Glyphs::Unicode() {
  return {true,     U'─', U'│', U'┌', U'┐', U'└', U'┘', U'═', U'║',
          U'╔',     U'╗', U'╚', U'╝', U'█', U'░', U'▀'};
}

// A doubled frame differs here just in its '=' edges; '|' and '+' serve both kinds.
Glyphs Glyphs::Ascii() {
  return {false, '-', '|', '+', '+', '+', '+', '=', '|', '+', '+', '+', '+', '#', '.', '#'};
}

// Negative sizes become an empty grid, on which Inside is false everywhere. rows_ and cols_ are
// declared before cells_, so they are already set when its size is computed.
Canvas::Canvas(int rows, int cols, CellStyle background)
    : rows_(std::max(0, rows)), cols_(std::max(0, cols)),
      cells_(static_cast<std::size_t>(rows_ * cols_), Cell{U' ', background}) {}

void Canvas::Put(int row, int col, char32_t ch, const CellStyle& style) {
  if (!Inside(row, col)) return;
  cells_[static_cast<std::size_t>(row * cols_ + col)] = {ch, style};
}

void Canvas::Paint(int row, int col, int fg, int bg) {
  if (!Inside(row, col)) return;
  CellStyle& style = cells_[static_cast<std::size_t>(row * cols_ + col)].style;
  style.fg = fg;
  style.bg = bg;
}

// The count returned includes cells clipped at the grid's edge; a negative width writes nothing.
int Canvas::Text(int row, int col, std::u32string_view text, const CellStyle& style, int width) {
  const int count = std::min(static_cast<int>(text.size()), std::max(0, width));
  for (int i = 0; i < count; ++i) Put(row, col + i, text[static_cast<std::size_t>(i)], style);
  return count;
}

void Canvas::Fill(int row, int col, int rows, int cols, char32_t ch, const CellStyle& style) {
  for (int r = row; r < row + rows; ++r) {
    for (int c = col; c < col + cols; ++c) Put(r, c, ch, style);
  }
}

void Canvas::Frame(int row, int col, int rows, int cols, const CellStyle& style, const Glyphs& g, bool doubled) {
  // The frame lies outside the given area: for row 3 and 2 rows, top is 2 and bottom is 5, which
  // leaves rows 3 and 4 to the content.
  const int top = row - 1, bottom = row + rows, left = col - 1, right = col + cols;
  for (int c = col; c < right; ++c) {
    Put(top, c, doubled ? g.dHorizontal : g.horizontal, style);
    Put(bottom, c, doubled ? g.dHorizontal : g.horizontal, style);
  }
  for (int r = row; r < bottom; ++r) {
    Put(r, left, doubled ? g.dVertical : g.vertical, style);
    Put(r, right, doubled ? g.dVertical : g.vertical, style);
  }
  Put(top, left, doubled ? g.dTopLeft : g.topLeft, style);
  Put(top, right, doubled ? g.dTopRight : g.topRight, style);
  Put(bottom, left, doubled ? g.dBottomLeft : g.bottomLeft, style);
  Put(bottom, right, doubled ? g.dBottomRight : g.bottomRight, style);
}

std::string Canvas::ToText() const {
  std::string text;
  for (int r = 0; r < rows_; ++r) {
    std::u32string line;
    for (int c = 0; c < cols_; ++c) line += At(r, c).ch;
    while (!line.empty() && line.back() == U' ') line.pop_back();
    text += ToUtf8(line);
    text += '\n';
  }
  return text;
}

std::u32string FromUtf8(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    // The lead byte tells how many bytes follow, and the mask keeps its own bits: 0xC3 0xA9 gives
    // extra 1, 0xC3 & 0x1F = 3, then 3 << 6 | 0x29 = 0xE9.
    int extra = byte < 0x80 ? 0 : byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
    char32_t ch = extra == 0 ? byte : byte & (0x3F >> extra);
    ++i;
    for (; extra > 0 && i < utf8.size(); --extra, ++i) ch = ch << 6 | (static_cast<unsigned char>(utf8[i]) & 0x3F);
    out += ch;
  }
  return out;
}

std::string ToUtf8(std::u32string_view text) {
  std::string out;
  for (const char32_t ch : text) {
    if (ch < 0x80) {
      out += static_cast<char>(ch);
    } else if (ch < 0x800) {
      out += static_cast<char>(0xC0 | ch >> 6);
      out += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
      // Three groups of 4, 6 and 6 bits: U+2500 becomes 0xE2 0x94 0x80.
      out += static_cast<char>(0xE0 | ch >> 12);
      out += static_cast<char>(0x80 | (ch >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | ch >> 18);
      out += static_cast<char>(0x80 | (ch >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (ch >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (ch & 0x3F));
    }
  }
  return out;
}

void MakeShowable(std::u32string& text, bool unicode) {
  for (char32_t& ch : text) {
    if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) {
      ch = U' ';
    } else if (!unicode && ch >= 0x80) {
      ch = U'?';
    }
  }
}

std::u32string ToCells(std::string_view ansi, bool unicode) {
  std::u32string cells = FromUtf8(dosfs::AnsiToUtf8(ansi));
  MakeShowable(cells, unicode);
  return cells;
}

}  // namespace platform::display::tty

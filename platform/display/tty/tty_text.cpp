// Labels and wrapping for the terminal display.
#include "platform/display/tty/tty_text.h"

#include "platform/display/tty/tty_canvas.h"
#include "platform/dosfs/ansi.h"

namespace platform::display::tty {

// Turns byte strings into the cells the terminal shows and cuts longer text into lines. ParseLabel
// and MnemonicOf follow the same '&' rules, one giving the index to underline and the other the
// character itself, so the two must change together. WrapText stands apart and works on text that
// is already code points.
Label ParseLabel(std::string_view ansi, bool unicode, bool prefix) {
  Label label;
  const std::u32string cells = ToCells(ansi, unicode);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (prefix && cells[i] == U'&' && i + 1 < cells.size()) {
      ++i;
      if (cells[i] != U'&' && label.mnemonic < 0) label.mnemonic = static_cast<int>(label.text.size());
    }
    label.text += cells[i];
  }
  return label;
}

char32_t MnemonicOf(std::string_view ansi) {
  for (std::size_t i = 0; i + 1 < ansi.size(); ++i) {
    if (ansi[i] != '&') continue;
    if (ansi[i + 1] == '&') {
      ++i;
      continue;
    }
    // Upper case first, then bit 0x20: 'Y' and 'y' both give 0x59 and then 0x79, which is 'y'.
    return static_cast<char32_t>(static_cast<unsigned char>(dosfs::AnsiUpper(ansi[i + 1]))) | 0x20;
  }
  return 0;
}

std::vector<std::u32string> WrapText(std::u32string_view text, int width) {
  std::vector<std::u32string> lines;
  width = std::max(1, width);
  std::u32string line;
  auto flush = [&] {
    lines.push_back(line);
    line.clear();
  };
  std::size_t i = 0;
  while (i <= text.size()) {
    if (i == text.size()) {
      if (!line.empty() || lines.empty()) flush();
      break;
    }
    const char32_t ch = text[i];
    if (ch == U'\r' || ch == U'\n') {
      flush();
      i += (ch == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ? 2 : 1;
      // Without this a final line end would add an empty line; "b\r\n" gives just "b".
      if (i == text.size()) break;
      continue;
    }
    if (ch == U'\t') {
      do line += U' '; while (line.size() % 8 != 0);
    } else {
      line += ch;
    }
    ++i;
    if (static_cast<int>(line.size()) > width) {
      // Break at the last space; a word longer than the line is cut.
      std::size_t cut = line.find_last_of(U' ', static_cast<std::size_t>(width));
      std::u32string rest;
      // The search takes in index width itself, so a space right after a full line counts: "one
      // two " at width 7 is cut at 7 and keeps "one two".
      if (cut == std::u32string::npos || cut == 0) {
        rest = line.substr(static_cast<std::size_t>(width));
        line.resize(static_cast<std::size_t>(width));
      } else {
        rest = line.substr(cut + 1);
        line.resize(cut);
      }
      while (!line.empty() && line.back() == U' ') line.pop_back();
      flush();
      line = rest;
    }
  }
  return lines;
}

}  // namespace platform::display::tty

// The text rules of the terminal display: labels with their '&' mnemonic, and text wrapped into
// lines of cells.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::display::tty {

// A label with its '&' mnemonic: the text shown and the index of the underlined character (-1: none).
struct Label {
  std::u32string text;
  int mnemonic = -1;
};
Label ParseLabel(std::string_view ansi, bool unicode, bool prefix = true);
// The mnemonic character of a label, lower case, 0 for none.
char32_t MnemonicOf(std::string_view ansi);

// Text cut into lines of at most `width` cells at spaces (a longer word is cut where it must be);
// line ends (CR LF, CR, LF) break lines, tabs go to the next multiple of 8.
std::vector<std::u32string> WrapText(std::u32string_view text, int width);

}  // namespace platform::display::tty

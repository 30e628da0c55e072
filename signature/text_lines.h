// The lines of the small text files of this folder: "untrusted comment: ..." lines and base64.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace signature {

// The lines of `text` without their line ends ("\n" or "\r\n"); a last empty line is dropped.
std::vector<std::string_view> SplitLines(std::string_view text);
// The rest of `line` after `prefix`, or nothing when it does not start with it.
bool StripPrefix(std::string_view& line, std::string_view prefix);

}  // namespace signature

// The file version of a file, as the fixed record of its version resource gives it.
//
// A file that passes IsPeImage is asked of the companion library first where the 32-bit services
// run; otherwise, and when the library cannot say, the 16-bit version services read it on the
// file's short path. NE and PE files are both understood.
#pragma once

#include <cstdint>
#include <string_view>

namespace fs {

// Non-zero on success, with the most significant and the least significant halves of the file
// version; 0 when the file has no version resource or cannot be read.
int FileGetVersion(std::string_view path, std::uint32_t* high, std::uint32_t* low);

}  // namespace fs

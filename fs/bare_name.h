// The one rule for names that arrive from a file we did not write (a payload's entries and the four
// names of its header, an update file's `fileName` and `outputName`) and must stand inside one
// folder: joined to that folder, a bare name can only name an entry of it.
#pragma once

#include <string_view>

namespace fs {

// True for a name with no drive, no folder and no way out of its folder: not empty, no ':', '\' or
// '/', no "..", not ".", and no control character (bytes 0 to 31 and 127, which Windows refuses in
// file names too).
bool IsBareName(std::string_view name);

}  // namespace fs

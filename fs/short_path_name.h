// The short-name rule of the 16-bit path: a long path reduced by a fixed rule, without looking at
// the disk. "C:\Program Files\My Product\Read Me First.html" becomes "C:\ProgramF\MyProduc\ReadMeFi.htm".
#pragma once

#include <string>
#include <string_view>

namespace fs {

// Keeps the first three characters (drive and root); drops every space and ':', '+', ',', ';',
// '=', '[' and ']' after them; keeps at most 8 characters of each folder (a folder that already has
// a valid 8.3 name stays whole), 8 of the base name and 4 of the extension with its dot.
std::string ReduceToShortPath(std::string_view path);

}  // namespace fs

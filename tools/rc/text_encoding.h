// Windows-1252 (the 8-bit ANSI text of modules) to and from UTF-8 (the text of scripts and of
// terminals). Only the tool uses these: modules store 8-bit text as it is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tools::rc {

// Every byte maps to a character; the five bytes Windows-1252 leaves undefined map to U+0081 etc.
std::string Cp1252ToUtf8(std::string_view text);

// True when `text` is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

// nullopt when `text` holds a character that Windows-1252 cannot store; `bad` then receives it.
std::optional<std::string> Utf8ToCp1252(std::string_view text, char32_t* bad = nullptr);

}  // namespace tools::rc

// The system's 8-bit strings are ANSI (Windows-1252); host names, scripts and terminals are UTF-8.
// This is the one converter between them, for the runtime and the vendor's tool alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::dosfs {

// Every ANSI byte has a character, so this never fails. The five bytes that Windows-1252 leaves
// undefined map to the C1 controls of the same value, as Windows itself maps them.
std::string AnsiToUtf8(std::string_view ansi);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool IsValidUtf8(std::string_view text);

// Fails when the bytes are not well-formed UTF-8 or hold a character that ANSI cannot show; `bad`
// then receives that character, or U+FFFD for bytes that are not UTF-8.
std::optional<std::string> Utf8ToAnsi(std::string_view utf8, char32_t* bad = nullptr);

// Upper case as the ANSI code page defines it (ASCII, Latin-1 letters, and the 0x8A..0x9F pairs).
char AnsiUpper(char ch);
std::string AnsiUpper(std::string_view text);
bool AnsiEqualNoCase(std::string_view a, std::string_view b);

}  // namespace platform::dosfs

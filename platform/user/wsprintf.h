// wsprintf: the window system's own formatting of texts, as the program formats its messages.
//
// Conversions: %[-][#][0][width][.precision][l|h]type with the types s (a string), c (a character),
// d and i (signed), u (unsigned), x and X (hexadecimal); every other character after a % stands for
// itself, so "%%" shows one "%". The text is at most 1,023 characters, as Windows writes at most
// 1,024 bytes. Not a printf: there are no floating-point conversions and no positional arguments.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace platform::user {

using WsprintfArgument = std::variant<std::string_view, std::int32_t>;

// Where Windows reads past its arguments or takes a number for a string, this shows nothing for
// that conversion: a text from a language library may ask for more than its caller gives.
std::string wsprintf(std::string_view format, std::span<const WsprintfArgument> arguments);
std::string wsprintf(std::string_view format, std::initializer_list<WsprintfArgument> arguments);

}  // namespace platform::user

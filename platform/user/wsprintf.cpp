// wsprintf; see wsprintf.h.
#include "platform/user/wsprintf.h"

#include <algorithm>
#include <optional>

namespace platform::user {

namespace {

// Expands a format in one pass from left to right, copying plain characters and replacing each
// conversion with the text of the next argument. The main loop parses flags, width, precision and
// type into a Conversion, and the number or string helper turns that and the argument into text.
// Zero padding happens in the number helper, since it goes between sign and digits; padding with
// spaces is left to the loop. Output stops at the length limit, which also bounds the counts read
// from the format.
constexpr std::size_t kMaxText = 1023;

struct Conversion {
  bool left = false;     // '-': pad on the right
  bool prefix = false;   // '#': 0x or 0X before a hexadecimal number
  bool zeros = false;    // '0': pad numbers with zeros
  std::size_t width = 0;
  std::optional<std::size_t> precision;
  char type = 0;
};

// Reads a decimal field; bounded, since nothing wider than the whole text can show.
std::size_t ReadCount(std::string_view format, std::size_t& at) {
  std::size_t value = 0;
  while (at < format.size() && format[at] >= '0' && format[at] <= '9') {
    // Capping at 1,024 on each digit keeps the multiplication from overflowing, while the
    // remaining digits are still consumed.
    value = std::min<std::size_t>(value * 10 + static_cast<std::size_t>(format[at] - '0'), kMaxText + 1);
    ++at;
  }
  return value;
}

std::string Digits(std::uint32_t value, unsigned base, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string text;
  // The body runs once even for 0, which therefore gives "0" and not an empty text.
  do {
    text.insert(text.begin(), digits[value % base]);
    value /= base;
  } while (value != 0);
  return text;
}

// The text of a number conversion without its padding; nothing when the argument is not a number.
std::string NumberText(const Conversion& c, const WsprintfArgument* argument) {
  const auto* number = argument ? std::get_if<std::int32_t>(argument) : nullptr;
  if (!number) return {};
  if (c.type == 'c') return std::string(1, static_cast<char>(*number));
  std::string sign;
  std::uint32_t magnitude = static_cast<std::uint32_t>(*number);
  if ((c.type == 'd' || c.type == 'i') && *number < 0) {
    sign = "-";
    // Negating as unsigned also works for the lowest value, -2147483648, which has no positive
    // int32 counterpart.
    magnitude = 0u - magnitude;
  }
  const bool hex = c.type == 'x' || c.type == 'X';
  std::string digits = Digits(magnitude, hex ? 16 : 10, c.type == 'X');
  if (c.precision && digits.size() < *c.precision) digits.insert(0, *c.precision - digits.size(), '0');
  if (hex && c.prefix && magnitude != 0) sign = c.type == 'X' ? "0X" : "0x";
  // A precision or '-' switches zero padding off. With %05d and -42, the sign and digits take 3
  // places, so two zeros go in after the sign: -0042.
  if (c.zeros && !c.left && !c.precision && sign.size() + digits.size() < c.width) {
    digits.insert(0, c.width - sign.size() - digits.size(), '0');
  }
  return sign + digits;
}

std::string StringText(const Conversion& c, const WsprintfArgument* argument) {
  const auto* text = argument ? std::get_if<std::string_view>(argument) : nullptr;
  if (!text) return {};
  std::string_view shown = *text;
  // Text ends at an embedded NUL, as a C string would; without one, find gives npos and the
  // minimum keeps the whole view.
  shown = shown.substr(0, std::min(shown.find('\0'), shown.size()));
  if (c.precision) shown = shown.substr(0, std::min(*c.precision, shown.size()));
  return std::string(shown);
}

}  // namespace

std::string wsprintf(std::string_view format, std::span<const WsprintfArgument> arguments) {
  std::string out;
  std::size_t next = 0;
  std::size_t at = 0;
  while (at < format.size() && out.size() < kMaxText) {
    const char ch = format[at++];
    if (ch != '%') {
      out += ch;
      continue;
    }
    Conversion c;
    // Flags may come in any order or repeat. A leading 0 is taken here as a flag, so the width
    // starts at the first other digit.
    for (; at < format.size(); ++at) {
      if (format[at] == '-') c.left = true;
      else if (format[at] == '#') c.prefix = true;
      else if (format[at] == '0') c.zeros = true;
      else break;
    }
    c.width = ReadCount(format, at);
    if (at < format.size() && format[at] == '.') {
      ++at;
      // A point without digits gives precision 0, not an absent one, so "%.s" shows nothing.
      c.precision = ReadCount(format, at);
    }
    if (at < format.size() && (format[at] == 'l' || format[at] == 'h')) ++at;
    if (at == format.size()) break;  // a lone % at the end shows nothing
    c.type = format[at++];
    std::string text;
    switch (c.type) {
      case 's': case 'S':
        text = StringText(c, next < arguments.size() ? &arguments[next] : nullptr);
        // Advances even if the argument was absent or of the wrong kind, so later conversions keep
        // their own arguments.
        ++next;
        break;
      case 'c': case 'C': case 'd': case 'i': case 'u': case 'x': case 'X':
        c.type = c.type == 'C' ? 'c' : c.type;
        text = NumberText(c, next < arguments.size() ? &arguments[next] : nullptr);
        ++next;
        break;
      default:
        // Takes no argument and ignores any width; the continue goes on with the outer loop and
        // skips the padding.
        out += c.type;  // "%%" and any other character after a %
        continue;
    }
    if (text.size() < c.width) {
      const std::string pad(c.width - text.size(), ' ');
      text = c.left ? text + pad : pad + text;
    }
    out += text;
  }
  // The loop checks the length only between steps, so the last conversion can overshoot.
  if (out.size() > kMaxText) out.resize(kMaxText);
  return out;
}

std::string wsprintf(std::string_view format, std::initializer_list<WsprintfArgument> arguments) {
  return wsprintf(format, std::span<const WsprintfArgument>(arguments.begin(), arguments.size()));
}

}  // namespace platform::user

// Windows-1252 <-> UTF-8 and ANSI case folding.
#include "platform/dosfs/ansi.h"

#include <array>
#include <cstdint>

namespace platform::dosfs {

namespace {

// Code points of the bytes 0x80..0x9F; the rest of the high half is Latin-1 itself.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Converts between Windows-1252 bytes and UTF-8, and folds case directly on the bytes. CodePointOf
// and ByteOf map single characters in each direction through one table, while AppendUtf8 and
// DecodeUtf8 handle the encoding, and the public converters loop over these pairs. Going to UTF-8
// cannot fail, but going back can, either on malformed input or on a character the code page
// lacks.
char32_t CodePointOf(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return kHighControls[byte - 0x80];
  return byte;
}

// ASCII and 0xA0..0xFF keep their value. Others are looked up in the table, so U+20AC at index 0
// gives 0x80, and a code point not found there gives nullopt.
std::optional<char> ByteOf(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == cp) return static_cast<char>(0x80 + i);
  }
  return std::nullopt;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    // Every character of the code page lies in the Basic Multilingual Plane.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes the character at `at` and moves past it; false for a malformed sequence. Overlong forms
// are malformed: they would let two byte strings name one file.
bool DecodeUtf8(std::string_view text, std::size_t& at, char32_t& out) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  // The leading bits of the first byte give the length; 0 marks a byte that cannot start a
  // character, such as a continuation byte.
  const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
  if (length == 0 || at + length > text.size()) return false;
  // The shift leaves just the payload bits of the first byte: 0x1F for length 2, 0x0F for 3 and
  // 0x07 for 4.
  char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return false;
    cp = cp << 6 | (byte(at + i) & 0x3F);
  }
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // Indexed by length, the table gives the smallest code point that needs that many bytes. C0 AF
  // decodes to 0x2F, below 0x80, and is refused. `at` and `out` are still untouched at this point.
  if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  at += length;
  out = cp;
  return true;
}

}  // namespace

std::string AnsiToUtf8(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size());
  for (char ch : ansi) AppendUtf8(out, CodePointOf(static_cast<unsigned char>(ch)));
  return out;
}

bool IsValidUtf8(std::string_view text) {
  char32_t cp;
  for (std::size_t at = 0; at < text.size();) {
    if (!DecodeUtf8(text, at, cp)) return false;
  }
  return true;
}

std::optional<std::string> Utf8ToAnsi(std::string_view utf8, char32_t* bad) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    char32_t cp = 0;
    if (!DecodeUtf8(utf8, at, cp)) {
      // U+FFFD reports malformed input; below, `bad` gets the character that has no byte. On
      // success it is not written.
      if (bad) *bad = 0xFFFD;
      return std::nullopt;
    }
    const auto byte = ByteOf(cp);
    if (!byte) {
      if (bad) *bad = cp;
      return std::nullopt;
    }
    out += *byte;
  }
  return out;
}

char AnsiUpper(char ch) {
  const auto byte = static_cast<unsigned char>(ch);
  if (byte >= 'a' && byte <= 'z') return static_cast<char>(byte - 0x20);
  // 0xE0..0xFE lie 0x20 above their capitals, as 0xE9 does above 0xC9. 0xF7 is the division sign
  // and would turn into the multiplication sign 0xD7.
  if (byte >= 0xE0 && byte <= 0xFE && byte != 0xF7) return static_cast<char>(byte - 0x20);
  switch (byte) {
    case 0x9A: return static_cast<char>(0x8A);
    case 0x9C: return static_cast<char>(0x8C);
    case 0x9E: return static_cast<char>(0x8E);
    case 0xFF: return static_cast<char>(0x9F);
    default: return ch;
  }
}

std::string AnsiUpper(std::string_view text) {
  std::string out(text);
  for (char& ch : out) ch = AnsiUpper(ch);
  return out;
}

bool AnsiEqualNoCase(std::string_view a, std::string_view b) {
  // Folding replaces byte for byte, so texts of different length cannot be equal.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AnsiUpper(a[i]) != AnsiUpper(b[i])) return false;
  }
  return true;
}

}  // namespace platform::dosfs

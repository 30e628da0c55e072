// Windows-1252 <-> UTF-8.
#include "tools/rc/text_encoding.h"

#include <array>

namespace tools::rc {
namespace {

// Characters of the bytes 0x80..0x9F; the rest of Windows-1252 equals Latin-1. The undefined
// bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D map to the C1 controls of the same value.
constexpr std::array<char32_t, 32> kHigh = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Each branch puts the top bits in the lead byte and six bits in each following byte. U+20AC takes
// three bytes: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C, giving E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | c >> 6));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | c >> 12));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | c >> 18));
    out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Decodes one character at `at`; false for a malformed sequence.
bool DecodeUtf8(std::string_view text, std::size_t& at, char32_t& out) {
  // The caller must pass a position inside the text, since the lead byte is read unchecked. On
  // failure at and out stay unchanged.
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  // The lead byte's high bits give the length; 0 marks a stray continuation byte or a lead of 0xF8
  // and above.
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
  if (length == 0 || at + length > text.size()) return false;
  // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
  // for four.
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return false;
    c = c << 6 | (byte(at + i) & 0x3F);
  }
  // The smallest character for each length, indexed by length. It rejects overlong forms: C0 80
  // decodes to 0, below the 0x80 that two bytes require. Surrogates and values above U+10FFFF are
  // refused too.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kMin[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  at += length;
  out = c;
  return true;
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    unsigned char b = static_cast<unsigned char>(ch);
    // Only 0x80 to 0x9F need the table; byte 0x80 becomes U+20AC, and other bytes equal their
    // character number.
    AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char32_t{b});
  }
  return out;
}

// Empty text is valid. The loop ends because each successful decode moves the position on by at
// least one byte.
bool IsValidUtf8(std::string_view text) {
  char32_t c;
  for (std::size_t at = 0; at < text.size();) {
    if (!DecodeUtf8(text, at, c)) return false;
  }
  return true;
}

std::optional<std::string> Utf8ToCp1252(std::string_view text, char32_t* bad) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    char32_t c;
    if (!DecodeUtf8(text, at, c)) {
      // Malformed input has no character to report, so U+FFFD, the replacement character, stands
      // for it.
      if (bad) *bad = 0xFFFD;
      return std::nullopt;
    }
    if (c < 0x80 || (c >= 0xA0 && c < 0x100)) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    bool found = false;
    // The reverse of the table lookup: the index plus 0x80 is the byte. U+2122 is at index 25 and
    // becomes 0x99, and U+0081 finds its own entry, so undefined bytes survive a round trip.
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
      if (kHigh[i] == c) {
        out.push_back(static_cast<char>(0x80 + i));
        found = true;
        break;
      }
    }
    if (!found) {
      if (bad) *bad = c;
      return std::nullopt;
    }
  }
  return out;
}

}  // namespace tools::rc

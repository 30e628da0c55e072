// The one converter between the system's ANSI text and UTF-8: what it refuses and how it names the
// character that stopped it.
#include "platform/dosfs/ansi.h"

#include <gtest/gtest.h>

namespace platform::dosfs {
namespace {

TEST(AnsiConversion, NamesTheCharacterItCannotStore) {
  using namespace std::literals;
  struct Case {
    std::string_view utf8;
    char32_t bad;  // 0: converts
    std::string_view ansi;
  };
  const Case cases[] = {
      {"Datei ausw\xC3\xA4hlen \xE2\x82\xAC"sv, 0, "Datei ausw\xE4hlen \x80"sv},
      {"a\0b"sv, 0, "a\0b"sv},  // NUL is a character of the code page
      {"\xE2\x80\x9Cquoted\xE2\x80\x9D"sv, 0, "\x93quoted\x94"sv},
      {"\xD0\xB4"sv, 0x0434, {}},           // Cyrillic
      {"\xF0\x9F\x98\x80"sv, 0x1F600, {}},  // beyond the Basic Multilingual Plane
      {"\xC3"sv, 0xFFFD, {}},               // cut short
      {"\xC0\xAF"sv, 0xFFFD, {}},           // overlong '/'
      {"\xED\xA0\x80"sv, 0xFFFD, {}},       // a surrogate
      {"\xE4hnlich"sv, 0xFFFD, {}},         // Windows-1252 bytes, not UTF-8
  };
  for (const Case& c : cases) {
    char32_t bad = 0;
    const auto ansi = Utf8ToAnsi(c.utf8, &bad);
    EXPECT_EQ(IsValidUtf8(c.utf8), c.bad != 0xFFFD) << c.utf8;
    if (c.bad == 0) {
      ASSERT_TRUE(ansi) << c.utf8;
      EXPECT_EQ(*ansi, c.ansi);
      EXPECT_EQ(AnsiToUtf8(*ansi), c.utf8);
    } else {
      EXPECT_FALSE(ansi) << c.utf8;
      EXPECT_EQ(bad, c.bad) << c.utf8;
    }
  }
}

}  // namespace
}  // namespace platform::dosfs

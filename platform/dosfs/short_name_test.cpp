/*
 * Checks the 8.3 name functions, the DOS wildcard match and the ANSI conversion against literal
 * names and bytes. The alias tests pin the fixed characters, the validity and the repeatability of
 * an alias, but not its hash characters. Each test stands alone, and the table loops print the
 * name or pattern that failed.
 */
#include "platform/dosfs/short_name.h"

#include <gtest/gtest.h>

#include "platform/dosfs/ansi.h"

namespace platform::dosfs {
namespace {

TEST(ShortName, WhichNamesAreEightDotThree) {
  struct Case {
    const char* name;
    bool valid;
  };
  const Case cases[] = {
      {"EDIT.EXE", true},       {"readme.txt", true},   {"A", true},           {"12345678.123", true},
      {"~QAR1A2B.TMP", true},   {"123456789", false},   {"A.1234", false},     {"A.B.C", false},
      {"READ ME.TXT", false},   {".profile", false},    {"A.", false},         {"A+B", false},
      {"\xC4RGER.TXT", true},   {".", false},           {"..", false},         {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsShortName(c.name), c.valid) << c.name;
}

TEST(ShortName, AliasesDependOnlyOnTheName) {
  EXPECT_EQ(ShortNameOf("edit.exe"), "EDIT.EXE");  // a short name is its own, in upper case
  const std::string alias = ShortNameOf("README.html");
  EXPECT_TRUE(IsShortName(alias)) << alias;
  EXPECT_EQ(alias.substr(0, 3), "RE~");
  // Two characters, '~' and five hash characters fill positions 0 to 7, so the dot stands at 8.
  EXPECT_EQ(alias.substr(8), ".HTM");
  EXPECT_EQ(ShortNameOf("README.html"), alias);  // the same every time
  // Both names share "RE~" and ".HTM", so only the hash can tell them apart.
  EXPECT_NE(ShortNameOf("README.htm5"), alias);
  EXPECT_NE(ShortNameOf("readme.html"), alias);  // other bytes, another hash
  // Awkward shapes: spaces, a leading dot, a character outside ASCII, two dots, and '~' alone.
  for (const char* name : {"Program Files", ".bashrc", "a b c", "\xE2\x82\xAC-price.doc", "x.tar.gz", "~~~"}) {
    EXPECT_TRUE(IsShortName(ShortNameOf(name))) << name << " -> " << ShortNameOf(name);
  }
}

TEST(ShortName, LongNamesAreShownInAnsiOrByTheirAlias) {
  EXPECT_EQ(LongNameOf("Read Me.txt"), "Read Me.txt");
  EXPECT_EQ(LongNameOf("caf\xC3\xA9.txt"), "caf\xE9.txt");
  const std::string cyrillic = "\xD0\xB4\xD0\xB0.txt";  // no ANSI form
  EXPECT_EQ(LongNameOf(cyrillic), ShortNameOf(cyrillic));
}

TEST(ShortName, Wildcards) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.*", "ANY", true},        {"*.EXE", "edit.exe", true}, {"*.EXE", "EDIT.COM", false},
      {"E?IT.*", "EDIT.EXE", true}, {"EDIT.*", "EDIT", true},   {"*", "A.B", true},
      {"A*B", "AXXB", true},        {"A*B", "AXXC", false},    {"???", "ABCD", false},
  };
  for (const Case& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(Ansi, RoundTripsEveryByteAndRefusesWhatAnsiLacks) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  // Holds only if each byte from 1 to 255 has a UTF-8 form of its own.
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
  EXPECT_EQ(AnsiToUtf8("\x80"), "\xE2\x82\xAC");  // the euro sign
  EXPECT_FALSE(Utf8ToAnsi("\xD0\xB4"));            // Cyrillic
  EXPECT_FALSE(Utf8ToAnsi("\xC3"));                // cut short
  // Taken bit by bit, these two bytes would give 0x2F, a path separator.
  EXPECT_FALSE(Utf8ToAnsi("\xC0\xAF"));            // overlong '/'
  EXPECT_TRUE(AnsiEqualNoCase("caf\xE9", "CAF\xC9"));
}

}  // namespace
}  // namespace platform::dosfs

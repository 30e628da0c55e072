#include "platform/user/wsprintf.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform::user {
namespace {

TEST(Wsprintf, FormatsAsTheWindowSystemDoes) {
  struct Case {
    const char* format;
    std::vector<WsprintfArgument> arguments;
    const char* shown;
  };
  const Case cases[] = {
      {"The file '%s' was updated.", {"C:\\APP\\EDIT.EXE"}, "The file 'C:\\APP\\EDIT.EXE' was updated."},
      {"100%% done: %s", {"x"}, "100% done: x"},  // %% is one %
      {"%s%%%s", {"a", "b"}, "a%b"},
      {"%q%", {}, "q"},                           // another character stands for itself; a last % shows nothing
      {"[%5s|%-5s|%.2s]", {"ab", "ab", "abc"}, "[   ab|ab   |ab]"},
      {"%d %i %u", {-12, 7, -1}, "-12 7 4294967295"},
      {"%05d|%-4d|%.3d|%ld", {-42, 3, 5, 9}, "-0042|3   |005|9"},
      {"%x %X %#x %08lX", {255, 255, 255, 0xBEEF}, "ff FF 0xff 0000BEEF"},
      {"%c%c", {'O', 'K'}, "OK"},
      {"[%s|%s]", {"only"}, "[only|]"},           // a missing argument shows nothing
      {"[%d|%s]", {"text", 5}, "[|]"},            // and so does one of the other kind
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wsprintf(c.format, c.arguments), c.shown) << c.format;
  }
}

TEST(Wsprintf, TheTextStopsAt1023Characters) {
  const std::string longer(2000, 'a');
  EXPECT_EQ(wsprintf("%s", {longer}).size(), 1023u);
  EXPECT_EQ(wsprintf("%99999999999999999999d", {1}).size(), 1023u);
  EXPECT_EQ(wsprintf(longer, {}).size(), 1023u);
}

}  // namespace
}  // namespace platform::user

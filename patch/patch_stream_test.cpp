// Tests of the block header reader: the three header forms and headers cut short.
#include "patch/patch_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace patch {
namespace {

// The header read from `bytes` in one line: "<flags> <type>/<id> m<old mask> l<length> s<size>",
// the mask as "-" when the header has none; "cut at <offset>" when it is cut short.
std::string Read(const std::vector<std::uint8_t>& bytes) {
  base::ByteReader in(bytes);
  PatchBlockHeader h;
  if (!ReadPatchBlockHeader(in, h)) return "cut at " + std::to_string(in.offset());
  return std::to_string(h.flags) + " " + std::to_string(h.type) + "/" + std::to_string(h.id) + " m" +
         (h.oldMask ? std::to_string(*h.oldMask) : "-") + " l" + std::to_string(h.length) + " s" +
         std::to_string(h.size);
}

TEST(PatchBlockHeader, ThreeFormsAndCutHeaders) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::string expected;
  };
  const Case cases[] = {
      {"sequential compressed block: flags and length", {0x01, 5, 0, 0, 0, 0xEE}, "1 0/0 m- l5 s5"},
      {"difference block: an old mask before the length", {0x09, 3, 0, 0, 0, 7, 0, 0, 0}, "9 0/0 m3 l7 s9"},
      {"keyed block: type and id, no old mask, even with bit 3", {0x18, 1, 0, 0, 0, 2, 0, 9, 0, 0, 0},
       "24 1/2 m- l9 s11"},
      {"cut in the length: the cursor stays", {0x01, 5, 0, 0}, "cut at 0"},
      {"cut in the old mask", {0x09, 3, 0}, "cut at 0"},
      {"cut in the id", {0x10, 1, 0, 0, 0, 2}, "cut at 0"},
      {"nothing at all", {}, "cut at 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.bytes), c.expected) << c.what;
}

}  // namespace
}  // namespace patch

// Version resources of both layouts, from NE files built here and from real PE files, the latter
// checked against wrestool's extraction of the same resource.
#include "platform/module/version_info.h"

#include <gtest/gtest.h>

#include "platform/module/file_version.h"
#include "tests/support/ne_test_builder.h"
#include "platform/module/pe_image.h"
#include "tests/support/test_files.h"

namespace platform::module {
namespace {

// A 16-bit block: length, value length, key, value, children, each part 4-aligned.
// GCC 12 warns falsely that the inserts below reach past the vector (-Warray-bounds,
// -Wstringop-overread) in an optimised build: it takes the first four bytes for its whole storage.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
std::vector<std::uint8_t> Block16(const std::string& key, const std::vector<std::uint8_t>& value,
                                  const std::vector<std::vector<std::uint8_t>>& children = {}) {
  // Room for the two length words. The total length can only be filled in at the end, when the
  // children have been added.
  std::vector<std::uint8_t> out(4, 0);
  // Only the low byte of the value length is written, so a value must stay below 256 bytes; the
  // largest used here is the 52-byte fixed record.
  out[2] = static_cast<std::uint8_t>(value.size());
  out.insert(out.end(), key.begin(), key.end());
  out.push_back(0);
  while (out.size() % 4) out.push_back(0);
  out.insert(out.end(), value.begin(), value.end());
  for (const auto& child : children) {
    while (out.size() % 4) out.push_back(0);
    // A child was padded relative to its own start, which stays correct in the parent because it
    // is placed at a multiple of 4.
    out.insert(out.end(), child.begin(), child.end());
  }
  // Stored low byte first. The length includes the padding between children but none after the
  // last one, so a block's length need not be a multiple of 4.
  out[0] = static_cast<std::uint8_t>(out.size());
  out[1] = static_cast<std::uint8_t>(out.size() >> 8);
  return out;
}
#pragma GCC diagnostic pop

std::vector<std::uint8_t> Text(const std::string& s) {
  std::vector<std::uint8_t> out(s.begin(), s.end());
  out.push_back(0);
  return out;
}

// Thirteen little-endian words, 52 bytes in all. The same ms and ls serve as both file version and
// product version.
std::vector<std::uint8_t> Fixed(std::uint32_t ms, std::uint32_t ls) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t v : {FixedFileInfo::kSignature, 0x10000u, ms, ls, ms, ls, 0x3Fu, 0u, 1u, 2u, 0u, 0u, 0u})
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return out;
}

// The offsets that other tests patch follow from this layout: the root's header and key take 4 +
// 16 bytes, so the fixed record starts at 0x14, and its 52 bytes put StringFileInfo at 0x48. The
// whole block is 192 bytes long.
std::vector<std::uint8_t> Version16() {
  return Block16("VS_VERSION_INFO", Fixed(0x00010002, 0x00000005),
                 {Block16("StringFileInfo", {}, {Block16("040904E4", {}, {Block16("FileVersion", Text("1.2.0.5")),
                                                                          Block16("ProductName", Text("Demo"))})}),
                  Block16("VarFileInfo", {}, {Block16("Translation", {0x09, 0x04, 0xE4, 0x04})})});
}

std::string TextOf(std::optional<base::Bytes> value) {
  if (!value) return "<none>";
  return std::string(value->begin(), value->end());
}

TEST(VersionInfoTest, SixteenBitLayoutIsQueriedByPath) {
  auto bytes = Version16();
  bytes.resize(bytes.size() + 12, 0);  // padding of a module's resource
  auto info = ParseVersionInfo(bytes);
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->layout, VersionLayout::k16Bit);
  ASSERT_TRUE(info->fixed);
  EXPECT_EQ(FormatVersion(info->fixed->fileVersionMS, info->fixed->fileVersionLS), "1.2.0.5");

  auto fixed = VerQueryFixedFileInfo(bytes);
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed->fileVersionMS, 0x00010002u);
  EXPECT_EQ(fixed->fileVersionLS, 0x00000005u);
  // The explicit count keeps the NUL in the expected string; without it the constructor would stop
  // there.
  EXPECT_EQ(TextOf(VerQueryValue(bytes, "\\StringFileInfo\\040904E4\\FileVersion")), std::string("1.2.0.5\0", 8));
  // The path is in lower case while the stored keys are not, which checks that case is ignored at
  // each level.
  EXPECT_EQ(TextOf(VerQueryValue(bytes, "\\stringfileinfo\\040904e4\\productname")), std::string("Demo\0", 5));
  EXPECT_EQ(VerQueryValue(bytes, "\\VarFileInfo\\Translation")->size(), 4u);
  EXPECT_FALSE(VerQueryValue(bytes, "\\StringFileInfo\\040904E4\\Missing"));
}

TEST(VersionInfoTest, DamagedBlocksAreRefused) {
  auto good = Version16();
  // The root claims 192 bytes, so each of these cuts fails, either for an incomplete key or for a
  // length past the end of the data.
  for (std::size_t size = 0; size < 60; ++size) {
    EXPECT_FALSE(VerQueryFixedFileInfo(std::span(good).first(size))) << "cut to " << size;
  }
  auto childTooLong = good;
  // The length's high byte changes, turning 0x0051 into 0x1051, or 4177 bytes, in a root of 192.
  childTooLong[0x49] = 0x10;  // StringFileInfo (at 0x48) now claims 4 KB, past the root's end
  EXPECT_FALSE(ParseVersionInfo(childTooLong));
  auto badSignature = good;
  // The first byte of the fixed record. The tree still parses, but without a valid signature there
  // is no fixed record to return.
  badSignature[0x14] ^= 0xFF;
  EXPECT_FALSE(VerQueryFixedFileInfo(badSignature));
  // All zeros match the root key in neither layout.
  EXPECT_FALSE(ParseVersionInfo(std::vector<std::uint8_t>(64, 0)));
  // Blocks nested far deeper than any real resource are refused, not recursed into.
  std::vector<std::uint8_t> deep = Block16("x", {});
  // Twenty wrappers around the innermost block, plus the root added below, make 22 levels, well
  // past the limit of the parser.
  for (int i = 0; i < 20; ++i) deep = Block16("x", {}, {deep});
  deep = Block16("VS_VERSION_INFO", Fixed(1, 0), {deep});
  auto nested = ParseVersionInfo(deep);
  ASSERT_FALSE(nested);
  // Checks the reason too, since a mistake in building the nested blocks would also make the parse
  // fail.
  EXPECT_NE(nested.error().find("nests too deeply"), std::string::npos);
}

TEST(VersionInfoTest, NeFileVersionThroughTheFileServices) {
  auto folder = tests::TestFolder("ne-version");
  auto withVersion = folder / "with.dll", without = folder / "without.dll";
  tests::WriteBytes(withVersion, tests::NeTestBuilder().Add("#16", "#1", Version16()).Build());
  tests::WriteBytes(without, tests::NeTestBuilder().Add("#6", "#1", tests::TestStringBlock({"a"})).Build());

  std::uint32_t size = GetFileVersionInfoSize(withVersion);
  // The size is expected to be rounded up to a multiple of 16, as resources in a module are
  // padded.
  EXPECT_EQ(size, (Version16().size() + 15) / 16 * 16);
  std::vector<std::uint8_t> buffer(size);
  ASSERT_TRUE(GetFileVersionInfo(withVersion, buffer));
  EXPECT_EQ(VerQueryFixedFileInfo(buffer)->fileVersionLS, 5u);
  // A smaller buffer receives the start of the data.
  std::vector<std::uint8_t> small(8, 0xEE);
  ASSERT_TRUE(GetFileVersionInfo(withVersion, small));
  EXPECT_EQ(std::vector<std::uint8_t>(small.begin(), small.end()),
            std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 8));

  // A module without a version resource, a missing file and a folder all report size 0.
  EXPECT_EQ(GetFileVersionInfoSize(without), 0u);
  EXPECT_FALSE(GetFileVersionInfo(without, buffer));
  EXPECT_EQ(GetFileVersionInfoSize(folder / "missing.dll"), 0u);
  EXPECT_EQ(GetFileVersionInfoSize(folder), 0u);
  EXPECT_FALSE(ReadFileVersion(without));
  std::filesystem::remove_all(folder);
}

TEST(VersionInfoTest, RealPeFilesGiveTheirVersionAsWrestoolExtractsIt) {
  for (const char* dll : tests::kZlibDlls) {
    ASSERT_TRUE(std::filesystem::exists(dll)) << dll << " is missing: install libz-mingw-w64";
    auto fixed = ReadFileVersion(dll);
    // ReadFileVersion gives no reason for a failure, so the resource is read again for its
    // message; the streamed part is evaluated only when the assertion fails.
    ASSERT_TRUE(fixed) << dll << ": " << ReadVersionResource(std::filesystem::path(dll)).error();
    EXPECT_EQ(FormatVersion(fixed->fileVersionMS, fixed->fileVersionLS), "1.2.13.0") << dll;
    EXPECT_EQ(fixed->fileVersionMS, 0x00010002u);
    EXPECT_EQ(fixed->fileVersionLS, 0x000D0000u);

    std::vector<std::uint8_t> data(GetFileVersionInfoSize(dll));
    ASSERT_TRUE(GetFileVersionInfo(dll, data));
    auto wrestool = tests::RunProgram({"wrestool", "-x", "--raw", "--type=16", dll});
    ASSERT_EQ(wrestool.status, 0) << wrestool.err;
    // Compares every byte of the resource, not just the parsed fields.
    EXPECT_EQ(std::string(data.begin(), data.end()), wrestool.out) << dll;

    auto info = ParseVersionInfo(data);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->layout, VersionLayout::k32Bit);
    auto text = VerQueryValue(data, "\\StringFileInfo\\040904E4\\FileVersion");
    ASSERT_TRUE(text);
    // UTF-16 text "1.2.13" with its zero unit: 7 units, 14 bytes. The literal is split before "2"
    // and "3" because a digit right after \0 would be read as part of an octal escape.
    EXPECT_EQ(std::string(text->begin(), text->end()), std::string("1\0.\0" "2\0.\0" "1\0" "3\0\0\0", 14));
  }
}

TEST(VersionInfoTest, DamagedPeFilesAreRefusedWithoutCrashing) {
  auto bytes = tests::ReadBytes(tests::kZlibDlls[0]);
  ASSERT_FALSE(bytes.empty());
  // Makes sure the undamaged file is accepted first, so that the refusals below come from the
  // damage.
  ASSERT_TRUE(IsPeImage(SpanAccess(bytes)));
  // Every cut of the headers, and a sample of cuts further on, fails or still finds the resource
  // intact; none reads out of bounds.
  for (std::size_t size = 0; size < bytes.size(); size += size < 2048 ? 1 : 997) {
    auto data = ReadPeVersionResource(SpanAccess(std::span(bytes).first(size)));
    if (data) {
      // A cut that still succeeds must hold the whole resource, so its version has to be the right
      // one.
      EXPECT_EQ(VerQueryFixedFileInfo(*data)->fileVersionLS, 0x000D0000u);
    }
  }
  // Takes only the low 16 bits of the header offset, which is enough while the PE header starts
  // below 64 KB.
  const std::uint32_t pe = bytes[0x3C] | bytes[0x3D] << 8;
  auto damaged = bytes;
  // The section count follows the 4-byte signature and the 2-byte machine field.
  damaged[pe + 6] = 0xFF, damaged[pe + 7] = 0xFF;  // 65535 sections
  EXPECT_FALSE(ReadPeVersionResource(SpanAccess(damaged)));
  damaged = bytes;
  // 4 bytes of signature and 20 of file header lead to the optional header; only the low byte of
  // its magic changes, from 0x0B to 0x0C.
  damaged[pe + 24] = 0x0C;  // unknown optional-header magic
  auto result = ReadPeVersionResource(SpanAccess(damaged));
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("unknown magic"), std::string::npos);
}

}  // namespace
}  // namespace platform::module

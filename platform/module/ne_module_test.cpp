// The NE header and resource table: lookups by number and name, and refusal of damaged modules.
#include "platform/module/ne_module.h"

#include <gtest/gtest.h>

#include "tests/support/ne_test_builder.h"

namespace platform::module {
namespace {

using tests::kTestNeHeader;
using tests::kTestResourceTable;
using tests::NeTestBuilder;

// Builds NE modules in memory and checks that ParseNeModule reads back what was put in, that it
// refuses damaged copies, and that IdentifyExecutable tells file kinds apart. This sample has
// numbered and named types and numbered and named resources, so both forms of an id word are
// parsed. A call returns a fresh vector, so a test can damage its copy without touching another's.
// A test that uses the parsed module must keep the vector in a variable, since the module points
// into it.
std::vector<std::uint8_t> SampleModule() {
  return NeTestBuilder()
      .ModuleName("SAMPLE")
      .Add("#6", "#1", tests::TestStringBlock({"", "one"}))
      .Add("#5", "#105", {1, 2, 3})
      .Add("#5", "WELCOME", {4, 5})
      .Add("MYDATA", "#7", std::vector<std::uint8_t>(40, 0xAA))
      .Build();
}

TEST(NeModuleTest, ReadsHeaderNamesAndResources) {
  auto bytes = SampleModule();
  auto module = ParseNeModule(bytes);
  ASSERT_TRUE(module) << module.error();
  EXPECT_EQ(module->moduleName, "SAMPLE");
  EXPECT_TRUE(module->IsLibrary());
  EXPECT_EQ(module->targetOs, 2);
  EXPECT_EQ(module->windowsVersion, 0x030A);
  EXPECT_EQ(module->alignShift, 4);
  ASSERT_EQ(module->resources.size(), 4u);

  // Both arguments convert implicitly to a numeric ResourceId, one from the enum and one from the
  // integer.
  const ResourceEntry* dialog = module->Find(ResourceType::kDialog, 105);
  ASSERT_NE(dialog, nullptr);
  // Lengths are whole alignment units: three bytes read back as sixteen.
  EXPECT_EQ(dialog->length, 16u);
  EXPECT_EQ(module->Data(*dialog)[2], 3);
  EXPECT_EQ(dialog->offset % 16, 0u);

  // Names compare without regard to case; "#105" is the number 105.
  EXPECT_NE(module->Find(ResourceType::kDialog, ResourceId::Named("welcome")), nullptr);
  EXPECT_EQ(module->Find(ResourceType::kDialog, ResourceId::Named("#105")), dialog);
  EXPECT_NE(module->Find(ResourceId::Named("MyData"), 7), nullptr);
  EXPECT_EQ(module->Find(ResourceType::kDialog, 106), nullptr);
  // WELCOME exists, but as a dialog: a lookup must match the type as well as the name.
  EXPECT_EQ(module->Find(ResourceType::kString, ResourceId::Named("WELCOME")), nullptr);
}

TEST(NeModuleTest, ModuleWithoutResourcesParses) {
  auto bytes = NeTestBuilder().Build();
  // An empty type list; also the form where the resource table offset equals the resident names'.
  ASSERT_TRUE(ParseNeModule(bytes));
  // Copies the resident-name offset, joined from its low and high bytes, over the resource-table
  // offset. Equal offsets make the parser return before it reads a resource table.
  NeTestBuilder::Put16(bytes, kTestNeHeader + 0x24, bytes[kTestNeHeader + 0x26] | bytes[kTestNeHeader + 0x27] << 8);
  auto module = ParseNeModule(bytes);
  ASSERT_TRUE(module) << module.error();
  EXPECT_TRUE(module->resources.empty());
}

TEST(NeModuleTest, EveryTruncationIsRefused) {
  auto bytes = SampleModule();
  // Even the cut by one byte must fail, which works only while something the parser checks reaches
  // the sample's last byte. Unchecked bytes at the end would break this test.
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    auto module = ParseNeModule(std::span(bytes).first(size));
    EXPECT_FALSE(module) << "cut to " << size << " bytes";
  }
}

TEST(NeModuleTest, DamagedFieldsAreRefusedWithAReason) {
  struct Case {
    const char* what;
    std::size_t at;
    std::uint16_t value;
    const char* message;  // part of the error
  };
  // The 2 skips the alignment shift word that opens the table.
  const std::size_t firstType = kTestResourceTable + 2;
  // The 8 skips the type block's head: type word, count and four reserved bytes. Within an entry,
  // +2 is the length and +6 the id word.
  const std::size_t firstEntry = firstType + 8;
  // Each value is picked to trip one check. A shift of 16 is the first one refused. A count of
  // 0x2000 asks for 8192 * 12 = 98304 bytes. 0x0FFF units at a shift of 4 make 65520 bytes. 0x7FF0
  // lacks the high bit, so it is taken as a name offset and not as a number.
  const Case cases[] = {
      {"no MZ signature", 0, 0x0000, "no MZ signature"},
      {"NE header offset past the end", 0x3C, 0xF000, "NE header offset points past the end"},
      {"no NE signature", kTestNeHeader, 0x4C45, "no NE signature"},
      {"resource table past the end", kTestNeHeader + 0x24, 0x7000, "resource table lies past the end"},
      {"resident names past the end", kTestNeHeader + 0x26, 0x7000, "resident-name table lies past the end"},
      {"alignment shift too large", kTestResourceTable, 16, "alignment shift 16 is too large"},
      {"count too large", firstType + 2, 0x2000, "claims 8192 entries"},
      {"data offset past the end", firstEntry, 0x0FFF, "ends past the end of the file"},
      {"data length past the end", firstEntry + 2, 0x0FFF, "ends past the end of the file"},
      {"type name offset past the end", firstType, 0x7FF0, "name at resource-table offset"},
      {"resource name offset past the end", firstEntry + 6, 0x7FF0, "name at resource-table offset"},
  };
  for (const Case& c : cases) {
    auto bytes = SampleModule();
    NeTestBuilder::Put16(bytes, c.at, c.value);
    auto module = ParseNeModule(bytes);
    ASSERT_FALSE(module) << c.what;
    // Compares only a part of the message, since the full text may carry offsets and resource
    // names.
    EXPECT_NE(module.error().find(c.message), std::string::npos) << c.what << ": " << module.error();
  }
}

TEST(NeModuleTest, TypeListWithoutEndIsRefused) {
  // A table whose types run to the end of the file without the zero word.
  auto bytes = NeTestBuilder().Build();
  bytes.resize(kTestResourceTable + 2);  // the shift and nothing after it
  EXPECT_FALSE(ParseNeModule(bytes));
}

TEST(NeModuleTest, IdentifiesExecutableKinds) {
  // Zero filling supplies the two zero bytes that complete the PE signature, and the upper bytes
  // of the pointer at 0x3C.
  std::vector<std::uint8_t> pe(0x48, 0);
  pe[0] = 'M', pe[1] = 'Z', pe[0x3C] = 0x40;
  pe[0x40] = 'P', pe[0x41] = 'E';
  std::vector<std::uint8_t> dos = pe;
  dos[0x40] = 'L', dos[0x41] = 'E';
  std::vector<std::uint8_t> outside = pe;
  // 0xF0 is 240, well past the 72 bytes of the file, so there is no signature to read.
  outside[0x3C] = 0xF0;
  EXPECT_EQ(IdentifyExecutable(SampleModule()), ExecutableKind::kNe);
  EXPECT_EQ(IdentifyExecutable(pe), ExecutableKind::kPe);
  EXPECT_EQ(IdentifyExecutable(dos), ExecutableKind::kDos);
  EXPECT_EQ(IdentifyExecutable(outside), ExecutableKind::kDos);
  EXPECT_EQ(IdentifyExecutable(std::vector<std::uint8_t>{'Z', 'M'}), ExecutableKind::kNone);
  // Only 8 bytes follow the MZ header here, so this also holds the parser to testing the signature
  // before the header's length.
  auto error = ParseNeModule(pe);
  EXPECT_NE(error.error().find("PE"), std::string::npos);
}

}  // namespace
}  // namespace platform::module

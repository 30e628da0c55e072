// LoadLibrary, FreeLibrary and LoadString on the module registry, as the runtime uses them.
#include "platform/module/module_registry.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/ne_test_builder.h"
#include "tests/support/test_files.h"

namespace platform::module {
namespace {

using tests::NeTestBuilder;
using tests::TestStringBlock;

class ModuleRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Modules().Reset();
    folder_ = tests::TestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Strings 1 and 2 in block 1, string 17 in block 2 (which is cut short after it), 255 characters
    // in string 3.
    auto block2 = TestStringBlock({"", "seventeen"});
    block2.resize(1 + 1 + 9);
    library_ = folder_ / "library.ulg";
    tests::WriteBytes(library_, NeTestBuilder()
                                      .Add("#6", "#1", TestStringBlock({"", "one", "two", std::string(255, 'x')}))
                                      .Add("#6", "#2", block2)
                                      .Build());
  }
  void TearDown() override {
    Modules().Reset();
    std::filesystem::remove_all(folder_);
  }
  std::filesystem::path folder_, library_;
};

TEST_F(ModuleRegistryTest, LoadStringCopiesAsTheSixteenBitSystemDoes) {
  ModuleHandle module = LoadLibrary(library_);
  ASSERT_TRUE(module.IsModule()) << LastLoadError();
  struct Case {
    std::uint16_t id;
    int size;
    int result;
    const char* text;
  };
  const Case cases[] = {
      {1, 256, 3, "one"},          // whole string
      {1, 4, 3, "one"},            // exactly fits with its NUL
      {1, 3, 2, "on"},             // cut to size - 1 and terminated
      {1, 1, 0, ""},               // room for the NUL only
      {17, 256, 9, "seventeen"},   // block 2, served although the block ends after it
      {18, 256, 0, ""},            // past the end of a cut-short block: missing
      {0, 256, 0, ""},             // present but empty
      {5, 256, 0, ""},             // absent from its block
      {40, 256, 0, ""},            // its block is absent
      {3, 256, 255, nullptr},      // the longest string a block holds
  };
  for (const Case& c : cases) {
    char buffer[300];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(LoadString(module, c.id, buffer, c.size), c.result) << "id " << c.id << " size " << c.size;
    EXPECT_EQ(std::strlen(buffer), static_cast<std::size_t>(c.result));
    if (c.text) {
      EXPECT_STREQ(buffer, c.text) << "id " << c.id;
    }
    EXPECT_EQ(buffer[c.size], '#') << "wrote past the buffer for id " << c.id;
  }
  // No buffer: nothing is written.
  char untouched = '#';
  EXPECT_EQ(LoadString(module, 1, &untouched, 0), 0);
  EXPECT_EQ(untouched, '#');
  // An invalid handle loads as an empty text.
  char buffer[16] = "old";
  EXPECT_EQ(LoadString(ModuleHandle{0x4444}, 1, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
}

TEST_F(ModuleRegistryTest, SameFileSharesAHandleUntilItsLastFree) {
  ModuleHandle first = LoadLibrary(library_);
  ModuleHandle second = LoadLibrary(folder_ / "." / "library.ulg");
  ASSERT_TRUE(first.IsModule());
  EXPECT_EQ(first, second);
  FreeLibrary(first);
  char buffer[8];
  EXPECT_EQ(LoadString(first, 1, buffer, sizeof buffer), 3);
  FreeLibrary(first);
  EXPECT_EQ(Modules().Find(first), nullptr);
  EXPECT_FALSE(Modules().Free(first));
}

TEST_F(ModuleRegistryTest, FilesItCannotServeGiveCodesOfThirtyTwoOrLess) {
  auto garbage = folder_ / "garbage.ulg";
  tests::WriteBytes(garbage, std::vector<std::uint8_t>(200, 'x'));
  auto truncated = folder_ / "truncated.ulg";
  auto bytes = tests::ReadBytes(library_);
  bytes.resize(bytes.size() - 10);
  tests::WriteBytes(truncated, bytes);

  EXPECT_EQ(LoadLibrary(folder_ / "missing.ulg"), kLoadFileNotFound);
  EXPECT_EQ(LoadLibrary(folder_), kLoadFileNotFound);  // a folder
  EXPECT_EQ(LoadLibrary(garbage), kLoadInvalidModule);
  EXPECT_EQ(LoadLibrary(truncated), kLoadInvalidModule);
  EXPECT_NE(LastLoadError().find("truncated.ulg: resource 6/2 ends past the end of the file"), std::string::npos)
      << LastLoadError();
  EXPECT_EQ(LoadLibrary(tests::kZlibDlls[0]), kLoadWin32Image);
  EXPECT_FALSE(LoadDialogTemplate(kLoadInvalidModule, 1));
}

TEST_F(ModuleRegistryTest, ProgramInstanceIsReplacedAndNeverFreed) {
  static const std::vector<std::uint8_t> first =
      NeTestBuilder().Add("#6", "#1", TestStringBlock({"", "", "", "A"})).Build();
  static const std::vector<std::uint8_t> second =
      NeTestBuilder().Add("#6", "#1", TestStringBlock({"", "", "", "B"})).Build();
  EXPECT_EQ(ProgramInstance().value, 0);
  ModuleHandle a = Modules().RegisterProgramInstance(first);
  ASSERT_TRUE(a.IsModule());
  FreeLibrary(a);
  char title[4];
  EXPECT_EQ(LoadString(ProgramInstance(), 3, title, sizeof title), 1);
  EXPECT_STREQ(title, "A");
  ModuleHandle b = Modules().RegisterProgramInstance(second);
  EXPECT_EQ(ProgramInstance(), b);
  EXPECT_EQ(Modules().Find(a), nullptr);
  LoadString(ProgramInstance(), 3, title, sizeof title);
  EXPECT_STREQ(title, "B");
  // Bytes that are not a module leave the instance as it was.
  static const std::vector<std::uint8_t> junk(100, 0);
  EXPECT_FALSE(Modules().RegisterProgramInstance(junk).IsModule());
  EXPECT_EQ(ProgramInstance(), b);
}

}  // namespace
}  // namespace platform::module

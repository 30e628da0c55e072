// The module writer against an outside reader: wrestool (icoutils) must list and extract every
// resource where our reader finds it.
#include "tools/rc/ne_writer.h"

#include <gtest/gtest.h>

#include "tests/support/test_files.h"
#include "platform/module/version_info.h"
#include "tools/rc/compiler.h"
#include "tools/rc/ico_file.h"
#include "tests/support/wrestool_oracle.h"

namespace tools::rc {
namespace {

using namespace platform::module;
namespace t = tests;

class NeWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = t::TestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name()); }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(NeWriterTest, NumberedAndNamedResourcesAsWrestoolReadsThem) {
  NeModuleSpec spec;
  spec.moduleName = "MIXED";
  spec.description = "mixed resources";
  spec.resources.push_back({ResourceId(6), ResourceId(1), std::vector<std::uint8_t>(33, 1)});
  spec.resources.push_back({ResourceId::Named("custom"), ResourceId(4), {1, 2, 3}});
  spec.resources.push_back({ResourceId(5), ResourceId::Named("main"), std::vector<std::uint8_t>(16, 2)});
  spec.resources.push_back({ResourceId(6), ResourceId(2), {}});  // empty, grouped with its type
  spec.resources.push_back({ResourceId::Named("CUSTOM"), ResourceId::Named("CUSTOM"), {9}});  // one name stored once
  auto written = WriteNeModule(spec);
  ASSERT_TRUE(written) << written.error();
  auto file = folder_ / "mixed.dll";
  t::WriteBytes(file, *written);
  tests::ExpectWrestoolAgrees(file);

  auto module = ParseNeModule(*written);
  ASSERT_TRUE(module);
  EXPECT_EQ(module->moduleName, "MIXED");
  EXPECT_EQ(module->description, "mixed resources");
  ASSERT_EQ(module->resources.size(), 5u);
  EXPECT_EQ(module->resources[1].name.number(), 2);  // the second STRING follows the first
  EXPECT_EQ(module->resources[1].length, 0u);
  EXPECT_NE(module->Find(ResourceId::Named("Custom"), ResourceId::Named("custom")), nullptr);
}

TEST_F(NeWriterTest, LargeResourcesRaiseTheAlignment) {
  // 1.5 MB of data cannot be addressed in 16-byte units; the writer picks a larger unit.
  NeModuleSpec spec;
  spec.moduleName = "BIG";
  spec.resources.push_back({ResourceId(10), ResourceId(1), std::vector<std::uint8_t>(1500000, 7)});
  spec.resources.push_back({ResourceId(10), ResourceId(2), {1}});
  auto written = WriteNeModule(spec);
  ASSERT_TRUE(written) << written.error();
  auto module = ParseNeModule(*written);
  ASSERT_TRUE(module) << module.error();
  EXPECT_GT(module->alignShift, 4);
  EXPECT_EQ(module->Data(*module->Find(10, 2))[0], 1);
  auto file = folder_ / "big.dll";
  t::WriteBytes(file, *written);
  tests::ExpectWrestoolAgrees(file);
}

TEST_F(NeWriterTest, CompiledIconsAndVersionsExtractAsWrestoolDoesIt) {
  std::ofstream(folder_ / "v.rc") << "7 ICON \""
                                  << (std::filesystem::path(UQARN_SOURCE_DIR) / "lang/icons/search.ico").string()
                                  << "\"\n1 VERSIONINFO\nFILEVERSION 3, 1, 4, 1\nBEGIN\n"
                                     "BLOCK \"StringFileInfo\" BEGIN BLOCK \"040904E4\" BEGIN "
                                     "VALUE \"FileVersion\", \"3.1.4.1\" END END\nEND\n";
  auto compiled = CompileScriptFile(folder_ / "v.rc");
  ASSERT_TRUE(compiled) << compiled.error();
  auto file = folder_ / "v.dll";
  t::WriteBytes(file, *compiled);
  tests::ExpectWrestoolAgrees(file);

  // The icon as wrestool rebuilds it is the .ico our group and images make, with no complaint
  // about sizes (it does complain when a group's size for an image differs from the image's padded
  // length). wrestool writes as many zero bytes after the last image as the group resource is long.
  auto module = ParseNeModule(*compiled);
  ASSERT_TRUE(module);
  auto group = ParseIconGroup(module->Data(*module->Find(ResourceType::kGroupIcon, 7)));
  ASSERT_TRUE(group);
  std::vector<IcoImage> images;
  for (const IconDirEntry& e : group->entries) {
    base::Bytes data = module->Data(*module->Find(ResourceType::kIcon, e.id));
    images.push_back({e, std::vector<std::uint8_t>(data.begin(), data.end())});
  }
  auto ico = t::RunProgram({"wrestool", "-x", "--type=14", "--name=7", file.string()});
  EXPECT_EQ(ico.err, "");
  auto ours = WriteIcoFile(images);
  std::size_t groupLength = module->Find(ResourceType::kGroupIcon, 7)->length;
  EXPECT_EQ(ico.out, std::string(ours.begin(), ours.end()) + std::string(groupLength, '\0'));

  // wrestool extracts the version resource we read 3.1.4.1 from.
  auto raw = t::RunProgram({"wrestool", "-x", "--raw", "--type=16", file.string()});
  std::vector<std::uint8_t> version(raw.out.begin(), raw.out.end());
  auto fixed = VerQueryFixedFileInfo(version);
  ASSERT_TRUE(fixed);
  EXPECT_EQ(FormatVersion(fixed->fileVersionMS, fixed->fileVersionLS), "3.1.4.1");
}

}  // namespace
}  // namespace tools::rc

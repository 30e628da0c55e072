// The embedded resources, read through the program instance as the runtime reads them.
#include "res/program_resources.h"

#include <gtest/gtest.h>

#include "platform/module/icon.h"

namespace res {
namespace {

using namespace platform::module;

class ProgramResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override { Modules().Reset(); }
  void TearDown() override { Modules().Reset(); }
};

TEST_F(ProgramResourcesTest, TitleIsStringThreeOfTheProgramInstance) {
  ModuleHandle instance = RegisterProgramResources();
  ASSERT_TRUE(instance.IsModule()) << LastLoadError();
  EXPECT_EQ(instance, ProgramInstance());
  char title[256];
  EXPECT_EQ(LoadString(ProgramInstance(), 3, title, sizeof title), 12);
  EXPECT_STREQ(title, "Updater QARN");
  // The executable holds no other string: the language library supplies them.
  EXPECT_EQ(LoadString(ProgramInstance(), 1, title, sizeof title), 0);
  EXPECT_STREQ(title, "");
}

// They stand in front of list entries 17 pixels high, one pixel below the entry's top.
TEST_F(ProgramResourcesTest, IconsOneHundredSixToOneHundredTenAre16By16) {
  RegisterProgramResources();
  for (std::uint16_t id = 106; id <= 110; ++id) {
    auto icon = LoadIconImage(ProgramInstance(), id);
    ASSERT_TRUE(icon) << id << ": " << icon.error();
    EXPECT_EQ(icon->width, 16);
    EXPECT_EQ(icon->height, 16);
    // Each picture has both drawn and transparent pixels.
    auto opaque = std::count_if(icon->pixels.begin(), icon->pixels.end(), [](std::uint32_t p) { return p >> 24; });
    EXPECT_GT(opaque, 50) << id;
    EXPECT_LT(opaque, 16 * 16) << id;
  }
  EXPECT_FALSE(LoadIconImage(ProgramInstance(), 111));
}

TEST_F(ProgramResourcesTest, FreeLibraryLeavesTheProgramInstance) {
  ModuleHandle instance = RegisterProgramResources();
  FreeLibrary(instance);
  char title[256];
  EXPECT_EQ(LoadString(instance, 3, title, sizeof title), 12);
}

}  // namespace
}  // namespace res

#include "fs/file_version.h"

#include <gtest/gtest.h>

#include "fs/thirty_two_bit_services.h"
#include "tests/support/test_machine.h"

namespace fs {
namespace {

using platform::host::SystemKind;

// A real Windows library from Debian's mingw zlib: FileVersion 1.2.13.
constexpr const char* kZlibDll = "/usr/x86_64-w64-mingw32/lib/zlib1.dll";

TEST(FileGetVersion, ReadsAPeImageOnBothPaths) {
  struct Case {
    SystemKind kind;
    bool companion;
  };
  for (const Case c : {Case{SystemKind::kWinNt, true}, Case{SystemKind::kWinNt, false}, Case{SystemKind::kWin31, false}}) {
    tests::TestMachine machine(c.kind);
    std::filesystem::create_directories(machine.Host("Program Files/Zlib"));
    std::filesystem::create_directories(machine.Host("ZLIB"));
    std::filesystem::copy_file(kZlibDll, machine.Host("Program Files/Zlib/zlib1.dll"));
    std::filesystem::copy_file(kZlibDll, machine.Host("ZLIB/ZLIB1.DLL"));
    std::filesystem::create_directories(machine.Host("TEMP/STAGE"));
    if (c.companion) std::filesystem::copy_file(UQARN_COMPANION_PATH, machine.Host("TEMP/STAGE/UQARN32.DLL"));
    SetUp32BitServices("C:\\TEMP\\STAGE");

    std::uint32_t high = 0, low = 0;
    ASSERT_NE(FileGetVersion("C:\\ZLIB\\ZLIB1.DLL", &high, &low), 0);
    EXPECT_EQ(high, (1u << 16) | 2u);
    EXPECT_EQ(low >> 16, 13u);
    // A long folder: the 32-bit services reach it, with or without the library (through the
    // file's real 8.3 alias); the 16-bit rule's "C:\ProgramF\Zlib" does not exist.
    const int viaLongFolder = FileGetVersion("C:\\Program Files\\Zlib\\zlib1.dll", &high, &low);
    EXPECT_EQ(viaLongFolder != 0, c.kind == SystemKind::kWinNt);
    Release32BitServices();
  }
}

TEST(FileGetVersion, FilesWithoutAVersionResource) {
  tests::TestMachine machine;
  machine.Write("PLAIN.TXT", "no version here");
  std::uint32_t high = 7, low = 7;
  EXPECT_EQ(FileGetVersion("C:\\PLAIN.TXT", &high, &low), 0);
  EXPECT_EQ(FileGetVersion("C:\\MISSING.EXE", &high, &low), 0);
  EXPECT_EQ(high, 7u);  // untouched
}

}  // namespace
}  // namespace fs

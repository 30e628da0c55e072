/*
 * Checks the two halves of library loading apart: which host files are read at all, and what the
 * host's loader makes of the bytes. The second test reads its library with an ifstream, so it does
 * not depend on ReadLibraryFile.
 */
#include "platform/kernel32/library_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/test_machine.h"

namespace platform::kernel32 {
namespace {

using tests::TestMachine;

TEST(LibraryLoader, ReadsOnlyARegularFileWhole) {
  TestMachine machine;
  machine.Write("lib.so", "bytes");
  std::filesystem::create_symlink(machine.Host("lib.so"), machine.Host("link.so"));
  // With no writer on the FIFO, a plain blocking open for reading would hang the test here instead
  // of failing it.
  ASSERT_EQ(::mkfifo(machine.Host("fifo.so").c_str(), 0600), 0);
  std::filesystem::create_directory(machine.Host("folder.so"));
  struct Case {
    const char* name;
    bool read;
  };
  for (const Case c : {Case{"lib.so", true},
                       Case{"link.so", false},     // a link is not followed: it could be changed under us
                       Case{"fifo.so", false},     // nor is a FIFO waited on
                       Case{"folder.so", false},
                       Case{"missing.so", false}}) {
    const auto bytes = ReadLibraryFile(machine.Host(c.name));
    // The case's name is printed on failure, since all cases share this line.
    ASSERT_EQ(bytes.has_value(), c.read) << c.name;
    if (bytes) {
      EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "bytes");
    }
  }
}

TEST(LibraryLoader, LoadsFromBytesAndFindsItsExports) {
  std::ifstream file(UQARN_COMPANION_PATH, std::ios::binary);
  // The empty braces make a default iterator, which marks the end of the stream.
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  ASSERT_FALSE(bytes.empty());
  const HMODULE module = LoadLibraryFromBytes(bytes, "UQARN32.DLL");
  ASSERT_NE(module, nullptr);
  EXPECT_NE(GetProcAddress(module, "UqarnCompanionAttach"), nullptr);
  EXPECT_EQ(GetProcAddress(module, "NoSuchExport"), nullptr);
  FreeLibrary(module);

  // Bytes that are no shared object are refused by the host's loader, not crashed on.
  const std::vector<std::uint8_t> damaged(bytes.begin(), bytes.begin() + 64);
  // The first 64 bytes still carry the ELF signature, so the loader has to notice that the rest is
  // gone.
  EXPECT_EQ(LoadLibraryFromBytes(damaged, "UQARN32.DLL"), nullptr);
  // With no bytes the copy counts as complete, and the null comes from dlopen refusing an empty
  // file.
  EXPECT_EQ(LoadLibraryFromBytes({}, "UQARN32.DLL"), nullptr);
}

}  // namespace
}  // namespace platform::kernel32

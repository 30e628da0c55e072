// Files for tests: whole-file reads and writes, a fresh folder per test removed when the program
// ends, and the real PE files that version tests read. Header-only and used only by tests.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "tests/support/run_program.h"

namespace tests {

// Programs are run by the helper that every test shares.
using ::tests::ProgramRun;
using ::tests::RunProgram;

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The folders TestFolder made, removed when the test program ends: a whole test run made several
// gigabytes of them, and they stayed in the temporary folder. Only the process that made a folder
// removes it, so a death test's child that ends through exit() leaves its parent's folder alone.
class MadeTestFolders {
 public:
  static MadeTestFolders& Get() {
    static MadeTestFolders folders;
    return folders;
  }
  void Add(const std::filesystem::path& folder) { made_.push_back({folder, getpid()}); }
  ~MadeTestFolders() {
    for (const auto& [folder, maker] : made_) {
      std::error_code ignored;
      if (maker == getpid()) std::filesystem::remove_all(folder, ignored);
    }
  }

 private:
  MadeTestFolders() = default;
  std::vector<std::pair<std::filesystem::path, pid_t>> made_;
};

// A fresh folder under the system's temporary directory, named after the test; removed when the
// test program ends.
inline std::filesystem::path TestFolder(const std::string& name) {
  auto folder = std::filesystem::temp_directory_path() / ("uqarn-module-" + name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  MadeTestFolders::Get().Add(folder);
  return folder;
}

// The two real PE files of the libz-mingw-w64 package, FileVersion 1.2.13.0.
inline const char* const kZlibDlls[] = {"/usr/x86_64-w64-mingw32/lib/zlib1.dll", "/usr/i686-w64-mingw32/lib/zlib1.dll"};

}  // namespace tests

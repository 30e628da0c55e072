// bench_search: the disk search's walk against find(1) over the same generated tree in the same run.
//
// The tree: 10 x 10 x 10 nested folders of 100 files each (100,000 files and 1,110 folders) in a
// fresh folder under the temporary directory, or under the folder given as the only argument. Most
// files have extensions that no old version has; one in 1,000 is an ".EXE", and a tenth of those
// have the head of the old version the update knows, so they are candidates. The walk is timed on
// both of its listings (the 32-bit services of NT, the DOS find-first and find-next of Windows 3.1)
// with the tree as drive C:, the search window's pump between entries as in the runtime; find
// walks the same folder with the same name test (-iname '*.exe'). Each is run 7 times after one
// warm-up run and the medians are printed. For scale, two more figures on the same tree: the
// 32-bit listing alone (FindFirstFileA and FindNextFileA over every folder, no candidate test, no
// pump), and the floor of any listing that reports what a DOS or Win32 listing reports (readdir
// and one fstatat per entry: find(1) with a name test needs no stat at all). The last line,
// ratio_vs_find=X, is the slower of our two walks over find (lower is better).
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fs/check_sum.h"
#include "fs/thirty_two_bit_services.h"
#include "platform/host/host_profile.h"
#include "update/candidate_list.h"
#include "update/candidate_search.h"

extern char** environ;

namespace {

constexpr int kFanOut = 10;
constexpr int kFilesPerFolder = 100;
constexpr int kRuns = 7;

std::string Head(int seed) {
  std::string head(1500, '\0');
  for (std::size_t i = 0; i < head.size(); ++i) head[i] = static_cast<char>(i * 31 + seed);
  return head;
}

// Returns the number of candidates planted.
int MakeTree(const std::filesystem::path& root) {
  static const char* const kExtensions[] = {".txt", ".dll", ".htm", ".dat", ".ini", ".hlp", ".bmp", ".cfg"};
  const std::string candidate = Head(1), other = Head(2);
  int planted = 0, serial = 0;
  for (int a = 0; a < kFanOut; ++a) {
    for (int b = 0; b < kFanOut; ++b) {
      for (int c = 0; c < kFanOut; ++c) {
        const std::filesystem::path folder =
            root / ("DIR" + std::to_string(a)) / ("SUB" + std::to_string(b)) / ("LEAF" + std::to_string(c));
        std::filesystem::create_directories(folder);
        for (int f = 0; f < kFilesPerFolder; ++f, ++serial) {
          std::string name = "FILE" + std::to_string(f);
          std::string content;
          if (serial % 1000 == 999) {
            name += ".EXE";
            const bool match = (serial / 1000) % 10 == 0;
            content = match ? candidate : other;
            planted += match ? 1 : 0;
          } else {
            name += kExtensions[serial % 8];
          }
          std::ofstream(folder / name, std::ios::binary) << content;
        }
      }
    }
  }
  return planted;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Time(const std::function<void()>& run) {
  run();  // warm-up
  std::vector<double> ms;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return Median(ms);
}

void RunFind(const std::filesystem::path& root) {
  std::vector<std::string> args{"find", root.string(), "-iname", "*.exe"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "find", &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, nullptr, 0);
  posix_spawn_file_actions_destroy(&actions);
}

// FindFirstFileA and FindNextFileA over every folder, nothing else; returns the entries seen.
long ListOnly(const fs::Kernel32Functions& k, const std::string& folder) {
  platform::kernel32::WIN32_FIND_DATAA data;
  const auto search = k.findFirstFileA(folder + "*.*", &data);
  if (search == platform::kernel32::INVALID_HANDLE_VALUE) return 0;
  long seen = 0;
  do {
    const std::string_view name = data.cFileName;
    if (name == "." || name == "..") continue;
    ++seen;
    if (data.dwFileAttributes & 0x10) seen += ListOnly(k, folder + std::string(name) + "\\");
  } while (k.findNextFileA(search, &data));
  k.findClose(search);
  return seen;
}

// readdir and one fstatat per entry.
long StatFloor(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return 0;
  long seen = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    ++seen;
    struct stat info {};
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
      seen += StatFloor(path + "/" + std::string(name));
    }
  }
  ::closedir(dir);
  return seen;
}

void UseMachine(const std::filesystem::path& root, platform::host::SystemKind kind) {
  platform::host::HostProfile profile;
  profile.system = kind;
  profile.DriveOf('C') = platform::host::Drive{root, platform::host::DriveType::kFixed};
  platform::host::ApplyRootDrive(profile);
  platform::host::SetCurrentProfile(profile);
  fs::Release32BitServices();
  fs::SetUp32BitServices("C:\\");
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path base = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
  const std::filesystem::path root = base / ("uqarn-bench-search-" + std::to_string(::getpid()));
  std::printf("making %d files in %s\n", kFanOut * kFanOut * kFanOut * kFilesPerFolder, root.c_str());
  const int planted = MakeTree(root);

  update::UpdateFileRecord record;
  const std::string head = Head(1);
  fs::CheckSum crc;
  crc.CheckSumBlock(nullptr, 0);
  record.headChecksum = crc.CheckSumBlock(head.data(), 1024);
  std::copy_n(".exe", 4, record.extension.begin());

  std::size_t found32 = 0, found16 = 0;
  UseMachine(root, platform::host::SystemKind::kWinNt);
  const double ours32 = Time([&] {
    update::CandidateList list;
    update::WalkForCandidates("C:\\*.*", list, std::span(&record, 1));
    found32 = list.Count();
  });
  UseMachine(root, platform::host::SystemKind::kWin31);
  const double ours16 = Time([&] {
    update::CandidateList list;
    update::WalkForCandidates("C:\\*.*", list, std::span(&record, 1));
    found16 = list.Count();
  });
  UseMachine(root, platform::host::SystemKind::kWinNt);
  long listed = 0, statted = 0;
  const double listing = Time([&] { listed = ListOnly(fs::Services32().kernel32, "C:\\"); });
  const double floor = Time([&] { statted = StatFloor(root.string()); });
  const double find = Time([&] { RunFind(root); });

  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  if (found32 != static_cast<std::size_t>(planted) || found16 != static_cast<std::size_t>(planted)) {
    std::printf("the walk found %zu and %zu candidates, not %d\n", found32, found16, planted);
    return 1;
  }
  std::printf("candidates: %d of 100000 files\n", planted);
  std::printf("ours_32bit_listing_ms=%.1f\n", ours32);
  std::printf("ours_dos_listing_ms=%.1f\n", ours16);
  std::printf("listing_only_32bit_ms=%.1f (%ld entries)\n", listing, listed);
  std::printf("readdir_fstatat_floor_ms=%.1f (%ld entries)\n", floor, statted);
  std::printf("find_ms=%.1f\n", find);
  std::printf("ratio_32bit_vs_listing_only=%.2f\n", ours32 / listing);
  std::printf("ratio_32bit_vs_find=%.2f\n", ours32 / find);
  std::printf("ratio_dos_vs_find=%.2f\n", ours16 / find);
  std::printf("ratio_vs_find=%.2f\n", std::max(ours32, ours16) / find);
  return 0;
}

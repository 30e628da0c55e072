// bench_search: the disk search's walk against find(1) over the same generated tree in the same run.
//
// The tree: nested folders of 10 subfolders each, with 100 files in every folder of the last level:
// 10 x 10 x 10 folders (100,000 files and 1,110 folders) by default, one level more with
// --files 1000000, in a fresh folder under the temporary directory or under the folder given as
// the last argument. Most files have extensions that no old version has; one in 1,000 is an
// ".EXE", and a tenth of those have the head of the old version the update knows, so they are
// candidates. The walk is timed on both of its listings (the 32-bit services of NT, the DOS find
// first and next of Windows 3.1) with the tree as drive C:, the search window's pump between
// entries as in the runtime; find walks the same folder with the same name test (-iname '*.exe').
// For scale, two more figures on the same tree: the 32-bit listing with full find data alone
// (FindFirstFileA and FindNextFileA over every folder, no candidate test, no pump), and the floor
// of any listing that reports what a DOS or Win32 listing reports (readdir and one fstatat per
// entry). After one warm-up round, 7 rounds run every routine in turn, so that a machine busy
// with other work weighs on all of them alike; each figure is the median over the rounds, and
// each ratio the median of the rounds' ratios. The last line, ratio_vs_find=X, is the slower of
// our two walks over find (lower is better).
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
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
#include "update/candidate_search.h"
#include "update/file/candidate_list.h"

extern char** environ;

namespace {

constexpr int kFanOut = 10;
constexpr int kFilesPerFolder = 100;
constexpr int kRounds = 7;

std::string Head(int seed) {
  std::string head(1500, '\0');
  for (std::size_t i = 0; i < head.size(); ++i) head[i] = static_cast<char>(i * 31 + seed);
  return head;
}

struct Tree {
  int files = 0;
  int planted = 0;  // candidates
};

// Makes `levels` levels of kFanOut folders with kFilesPerFolder files in each folder of the last.
void MakeFolder(const std::filesystem::path& folder, int levels, Tree& tree) {
  static const char* const kLevelNames[] = {"DIR", "SUB", "LEAF", "LOW", "END"};
  static const char* const kExtensions[] = {".txt", ".dll", ".htm", ".dat", ".ini", ".hlp", ".bmp", ".cfg"};
  static const std::string candidate = Head(1), other = Head(2);
  if (levels > 0) {
    const char* name = kLevelNames[std::min<std::size_t>(static_cast<std::size_t>(levels), 5) - 1];
    for (int i = 0; i < kFanOut; ++i) MakeFolder(folder / (name + std::to_string(i)), levels - 1, tree);
    return;
  }
  std::filesystem::create_directories(folder);
  for (int f = 0; f < kFilesPerFolder; ++f, ++tree.files) {
    std::string name = "FILE" + std::to_string(f);
    std::string content;
    if (tree.files % 1000 == 999) {
      name += ".EXE";
      const bool match = (tree.files / 1000) % 10 == 0;
      content = match ? candidate : other;
      tree.planted += match ? 1 : 0;
    } else {
      name += kExtensions[tree.files % 8];
    }
    std::ofstream(folder / name, std::ios::binary) << content;
  }
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double TimeMs(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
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
  int files = kFanOut * kFanOut * kFanOut * kFilesPerFolder;
  std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--files" && i + 1 < argc) {
      files = std::atoi(argv[++i]);
    } else {
      base = arg;
    }
  }
  int levels = 0;
  for (int n = kFilesPerFolder; n < files; n *= kFanOut) ++levels;
  const std::filesystem::path root = base / ("uqarn-bench-search-" + std::to_string(::getpid()));
  Tree tree;
  MakeFolder(root, levels, tree);
  std::printf("made %d files in %s\n", tree.files, root.c_str());

  update::UpdateFileRecord record;
  const std::string head = Head(1);
  fs::CheckSum crc;
  crc.CheckSumBlock(nullptr, 0);
  record.headChecksum = crc.CheckSumBlock(head.data(), 1024);
  std::copy_n(".exe", 4, record.extension.begin());

  std::size_t found32 = 0, found16 = 0;
  long listed = 0, statted = 0;
  const auto walk32 = [&] {
    UseMachine(root, platform::host::SystemKind::kWinNt);
    return TimeMs([&] {
      update::CandidateList list;
      update::WalkForCandidates("C:\\*.*", list, std::span(&record, 1));
      found32 = list.Count();
    });
  };
  const auto walk16 = [&] {
    UseMachine(root, platform::host::SystemKind::kWin31);
    return TimeMs([&] {
      update::CandidateList list;
      update::WalkForCandidates("C:\\*.*", list, std::span(&record, 1));
      found16 = list.Count();
    });
  };
  const auto listing = [&] {
    UseMachine(root, platform::host::SystemKind::kWinNt);
    return TimeMs([&] { listed = ListOnly(fs::Services32().kernel32, "C:\\"); });
  };
  const auto floor = [&] { return TimeMs([&] { statted = StatFloor(root.string()); }); };
  const auto find = [&] { return TimeMs([&] { RunFind(root); }); };

  std::vector<double> ours32, ours16, listingOnly, floors, finds;
  std::vector<double> ratio32VsListing, ratio32, ratio16, ratioWorse;
  for (int round = 0; round <= kRounds; ++round) {
    const double a = walk32(), b = walk16(), c = listing(), d = floor(), e = find();
    if (round == 0) continue;  // the warm-up
    ours32.push_back(a);
    ours16.push_back(b);
    listingOnly.push_back(c);
    floors.push_back(d);
    finds.push_back(e);
    ratio32VsListing.push_back(a / c);
    ratio32.push_back(a / e);
    ratio16.push_back(b / e);
    ratioWorse.push_back(std::max(a, b) / e);
  }

  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  if (found32 != static_cast<std::size_t>(tree.planted) || found16 != static_cast<std::size_t>(tree.planted)) {
    std::printf("the walk found %zu and %zu candidates, not %d\n", found32, found16, tree.planted);
    return 1;
  }
  std::printf("candidates: %d of %d files\n", tree.planted, tree.files);
  std::printf("ours_32bit_listing_ms=%.1f\n", Median(ours32));
  std::printf("ours_dos_listing_ms=%.1f\n", Median(ours16));
  std::printf("listing_only_32bit_ms=%.1f (%ld entries, full find data)\n", Median(listingOnly), listed);
  std::printf("readdir_fstatat_floor_ms=%.1f (%ld entries)\n", Median(floors), statted);
  std::printf("find_ms=%.1f\n", Median(finds));
  std::printf("ratio_32bit_vs_listing_only=%.2f\n", Median(ratio32VsListing));
  std::printf("ratio_32bit_vs_find=%.2f\n", Median(ratio32));
  std::printf("ratio_dos_vs_find=%.2f\n", Median(ratio16));
  std::printf("ratio_vs_find=%.2f\n", Median(ratioWorse));
  return 0;
}

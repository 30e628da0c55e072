// bench_patch_drift: the update maker against `xdelta3 -9` on one long insertion or deletion into a
// large file, over sizes of 10 kB to 10 MB at the start, the middle and near the end.
//
// The old file is the first BASE_MB (default 48) MiB of the regular files under
// /usr/lib/x86_64-linux-gnu, end to end in path order; inserted bytes come from the files under
// /usr/bin, which the old file does not hold. For each case both tools make their patch, each patch
// is applied and its output compared byte for byte with the new file.
//
//   bench_patch_drift [WORK] [BASE_MB] [one|unrelated]
//
// With `one`, only the 1 MB insertion in the middle: the case that shows make's peak on a large
// pair (e.g. BASE_MB 1024) in a few minutes. With `unrelated`, only one pair with little in
// common: the old file as above and the new one the BASE_MB MiB that follow it in the folder, where
// the update is about a compression of the whole new file.
//
// Last line: the largest and the geometric mean of our size over xdelta3's, our make time over
// xdelta3's (geometric mean), and our make's largest peak resident memory.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/patch_run.h"

namespace {

namespace fsys = std::filesystem;
using Bytes = std::vector<char>;

// Regular files under `root` in path order, end to end, up to `limit` bytes.
Bytes Gather(const fsys::path& root, std::size_t limit) {
  std::vector<fsys::path> files;
  std::error_code ec;
  for (auto it = fsys::recursive_directory_iterator(root, fsys::directory_options::skip_permission_denied, ec);
       it != fsys::recursive_directory_iterator(); it.increment(ec)) {
    if (!ec && it->is_regular_file(ec) && !it->is_symlink(ec)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  Bytes all;
  for (const fsys::path& f : files) {
    if (all.size() >= limit) break;
    std::ifstream in(f, std::ios::binary);
    Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    all.insert(all.end(), b.begin(), b.begin() + static_cast<std::ptrdiff_t>(std::min(b.size(), limit - all.size())));
  }
  return all;
}

void Write(const fsys::path& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary).write(b.data(), static_cast<std::streamsize>(b.size()));
}

}  // namespace

int main(int argc, char** argv) {
  const fsys::path work = argc > 1 ? argv[1] : "build/bench-cache/patch-drift";
  const std::size_t baseMib = argc > 2 ? static_cast<std::size_t>(std::max(1, std::atoi(argv[2]))) : 48;
  const bool oneCase = argc > 3 && std::string(argv[3]) == "one";
  const bool unrelated = argc > 3 && std::string(argv[3]) == "unrelated";
  const std::string tool = UQARN_TOOL_PATH;
  fsys::create_directories(work);
  Bytes old = Gather("/usr/lib/x86_64-linux-gnu", (unrelated ? 2 : 1) * (baseMib << 20));
  Bytes following;
  if (unrelated && old.size() == 2 * (baseMib << 20)) {
    following.assign(old.begin() + static_cast<std::ptrdiff_t>(baseMib << 20), old.end());
    old.resize(baseMib << 20);
  }
  const Bytes extra = Gather("/usr/bin", 10'000'000);
  if (old.size() < (baseMib << 20) || extra.size() < 10'000'000 || (unrelated && following.empty())) {
    std::fprintf(stderr, "bench_patch_drift: not enough files to build the pair\n");
    return 1;
  }
  const fsys::path oldPath = work / "drift.old", newPath = work / "drift.new", ours = work / "drift.upd",
                   theirs = work / "drift.xd3", out = work / "drift.out";
  Write(oldPath, old);

  std::printf("%-9s %9s %5s | %10s %10s %6s | %7s %7s | %7s %7s\n", "change", "bytes", "at", "ours_B", "xdelta3_B",
              "ratio", "make_s", "xd3_s", "make_M", "xd3_M");
  double worst = 0, logSize = 0, logMake = 0;
  long peakKib = 0;
  int cases = 0;
  bool allOk = true;
  for (const bool insert : {true, false}) {
    for (const std::size_t bytes : {10'000u, 100'000u, 1'000'000u, 10'000'000u}) {
      for (const double where : {0.1, 0.5, 0.9}) {
        if (oneCase && !(insert && bytes == 1'000'000u && where == 0.5)) continue;
        if (unrelated && !(insert && bytes == 10'000u && where == 0.1)) continue;
        const auto at = static_cast<std::size_t>(static_cast<double>(old.size()) * where);
        Bytes next = old;
        if (unrelated) {
          next = following;
        } else if (insert) {
          next.insert(next.begin() + static_cast<std::ptrdiff_t>(at), extra.begin(),
                      extra.begin() + static_cast<std::ptrdiff_t>(bytes));
        } else {
          next.erase(next.begin() + static_cast<std::ptrdiff_t>(at),
                     next.begin() + static_cast<std::ptrdiff_t>(std::min(next.size(), at + bytes)));
        }
        Write(newPath, next);
        fsys::remove(ours);
        fsys::remove(theirs);
        const bench::Run made = bench::Spawn(
            {tool, "make", "-q", "--no-check", "--new", newPath.string(), oldPath.string(), "-o", ours.string()});
        const bench::Run x = bench::Spawn({"xdelta3", "-9", "-e", "-f", "-s", oldPath.string(), newPath.string(),
                                           theirs.string()});
        fsys::remove(out);
        const bench::Run applied = bench::Spawn({tool, "apply", ours.string(), oldPath.string(), "-o", out.string()});
        const bool oursOk = made.status == 0 && applied.status == 0 && bench::SameFiles(out, newPath);
        fsys::remove(out);
        const bench::Run xapplied =
            bench::Spawn({"xdelta3", "-d", "-f", "-s", oldPath.string(), theirs.string(), out.string()});
        const bool theirsOk = x.status == 0 && xapplied.status == 0 && bench::SameFiles(out, newPath);
        fsys::remove(out);
        const double a = fsys::exists(ours) ? static_cast<double>(fsys::file_size(ours)) : 0;
        const double b = fsys::exists(theirs) ? static_cast<double>(fsys::file_size(theirs)) : 1;
        std::printf("%-9s %9zu %4.0f%% | %10.0f %10.0f %6.3f | %7.2f %7.2f | %7ld %7ld%s\n",
                    unrelated ? "unrelated" : insert ? "insertion" : "deletion", unrelated ? next.size() : bytes,
                    unrelated ? 0.0 : where * 100, a, b, a / b, made.seconds, x.seconds,
                    made.peakKib / 1024, x.peakKib / 1024,
                    oursOk && theirsOk ? "" : oursOk ? "  (xdelta3's output differs!)" : "  (our output differs!)");
        std::fflush(stdout);
        allOk = allOk && oursOk;
        worst = std::max(worst, a / b);
        logSize += std::log(a / b);
        logMake += std::log(made.seconds / x.seconds);
        peakKib = std::max(peakKib, made.peakKib);
        ++cases;
      }
    }
  }
  fsys::remove(newPath);
  std::printf("size_ratio_vs_xdelta3=%.3f size_ratio_vs_xdelta3_geomean=%.3f make_ratio_vs_xdelta3=%.3f "
              "make_peak_rss_mib=%ld\n",
              worst, std::exp(logSize / cases), std::exp(logMake / cases), peakKib / 1024);
  return allOk ? 0 : 1;
}

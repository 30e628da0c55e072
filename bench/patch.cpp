// bench_patch: our update maker and headless apply against bsdiff/bspatch, `xdelta3 -9` and
// `zstd -19 --patch-from`, on pairs of real versions of large files, and against the I/O floor.
//
// The pairs are <name>.old and <name>.new in a cache folder that bench/patch_pairs.sh fills from
// Debian packages with two versions in the archive. For each pair and each tool the patch is made
// once (bsdiff's and zstd's patches are kept in the cache; ours and xdelta3's are made on every run,
// as their make times are compared), then applied a number of times into a fresh
// output file; the median wall time and the peak resident memory of the applying process are
// reported, and every output is compared with the new file. The floor is what any applying process
// costs at the least: starting a process the way every tool is started here (GNU time running
// `true`), plus the I/O, measured in this process: read the old file and write the new one (held
// in memory beforehand) in 64 KiB pieces.
//
//   bench_patch [CACHE] [RUNS]
//
// Last line: the ratios ours / theirs by name (lower is better): each the largest over the pairs,
// as every pair must reach its goal, with the geometric mean beside it; and our make's largest
// peak resident memory.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/patch_run.h"

namespace {

namespace fsys = std::filesystem;
using bench::Median;
using bench::Run;
using bench::SameFiles;
using bench::Spawn;

struct Applied {
  double seconds = 0;
  long peakKib = 0;
  bool ok = false;
};

// Applies `runs` times into a fresh `out`; each output is checked against `expected`.
Applied Apply(const std::vector<std::string>& args, const fsys::path& out, const fsys::path& expected, int runs) {
  Applied a;
  a.ok = true;
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    fsys::remove(out);
    const Run r = Spawn(args);
    times.push_back(r.seconds);
    a.peakKib = std::max(a.peakKib, r.peakKib);
    if (r.status != 0 || !SameFiles(out, expected)) a.ok = false;
  }
  fsys::remove(out);
  a.seconds = Median(times);
  return a;
}

// Read the old file and write the new one, 64 KiB at a time, the new bytes already in memory.
double Floor(const fsys::path& old, const fsys::path& next, const fsys::path& out, int runs) {
  std::ifstream in(next, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<char> buffer(1 << 16);
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    fsys::remove(out);
    const auto start = std::chrono::steady_clock::now();
    const int r = ::open(old.c_str(), O_RDONLY);
    while (::read(r, buffer.data(), buffer.size()) > 0) {
    }
    ::close(r);
    const int w = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (std::size_t at = 0; at < bytes.size(); at += buffer.size()) {
      const std::size_t n = std::min(buffer.size(), bytes.size() - at);
      if (::write(w, bytes.data() + at, n) != static_cast<ssize_t>(n)) break;
    }
    ::close(w);
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  fsys::remove(out);
  return Median(times);
}

// Starting a process the way every apply is started: GNU time running `true`.
double Launch(int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) times.push_back(Spawn({"true"}).seconds);
  return Median(times);
}

// Makes a patch unless the cache holds one; the time and peak are those of the run that made it.
Run MakeCached(const std::vector<std::string>& args, const fsys::path& patch, bool cache) {
  if (cache && fsys::exists(patch) && fsys::file_size(patch) > 0) return Run{0, 0, 0};
  const Run r = Spawn(args);
  if (r.status != 0) fsys::remove(patch);
  return r;
}

// A ratio over the pairs: its largest value and its geometric mean.
struct Ratio {
  double worst = 0, logSum = 0;
  int count = 0;
  void Add(double r) {
    worst = std::max(worst, r);
    logSum += std::log(r);
    ++count;
  }
  double Mean() const { return count ? std::exp(logSum / count) : 0; }
};

}  // namespace

int main(int argc, char** argv) {
  const fsys::path cache = argc > 1 ? argv[1] : "build/bench-cache/patch-pairs";
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::string tool = UQARN_TOOL_PATH;
  const fsys::path work = cache / "work";
  fsys::create_directories(work);

  std::vector<std::string> names;
  for (const auto& entry : fsys::directory_iterator(cache)) {
    if (entry.path().extension() == ".old" && fsys::exists(fsys::path(entry.path()).replace_extension(".new"))) {
      names.push_back(entry.path().stem().string());
    }
  }
  std::sort(names.begin(), names.end());
  if (names.empty()) {
    std::fprintf(stderr, "bench_patch: no pairs in %s; run bench/patch_pairs.sh %s first\n", cache.c_str(),
                 cache.c_str());
    return 1;
  }

  Ratio applyBspatch, applyXdelta, applyZstd, applyFloor, applyIo, sizeX, sizeZ, makeX;
  long ourPeak = 0, makePeak = 0;
  bool allOk = true;
  std::printf("%-20s %9s | %9s %9s %9s %9s | %8s %8s %8s %8s %8s | %7s %7s %7s %7s\n", "pair", "new_MB",
              "ours_B", "bsdiff_B", "xdelta_B", "zstd_B", "ours_s", "bspatch", "xdelta3", "zstd", "floor",
              "ours_K", "bsp_K", "xd3_K", "zstd_K");
  for (const std::string& name : names) {
    const fsys::path old = cache / (name + ".old"), next = cache / (name + ".new");
    const fsys::path out = work / (name + ".out");
    const fsys::path ours = work / (name + ".upd"), bsd = cache / (name + ".bsdiff"),
                     xd3 = work / (name + ".xd3"), zst = cache / (name + ".zst");

    const Run made =
        MakeCached({tool, "make", "-q", "-f", "--no-check", "--new", next.string(), old.string(), "-o", ours.string()},
                   ours, false);
    MakeCached({"bsdiff", old.string(), next.string(), bsd.string()}, bsd, true);
    const Run xmade = MakeCached({"xdelta3", "-9", "-e", "-f", "-s", old.string(), next.string(), xd3.string()}, xd3, false);
    MakeCached({"zstd", "-19", "-q", "-f", "--patch-from=" + old.string(), next.string(), "-o", zst.string()}, zst,
               true);

    const Applied a = Apply({tool, "apply", "-f", ours.string(), old.string(), "-o", out.string()}, out, next, runs);
    const Applied b = Apply({"bspatch", old.string(), out.string(), bsd.string()}, out, next, runs);
    const Applied x = Apply({"xdelta3", "-d", "-f", "-s", old.string(), xd3.string(), out.string()}, out, next, runs);
    const Applied z = Apply({"zstd", "-d", "-q", "-f", "--long=31", "--patch-from=" + old.string(), zst.string(), "-o",
                             out.string()},
                            out, next, runs);
    const double io = Floor(old, next, out, runs);
    const double launch = Launch(runs);
    const double floor = launch + io;
    const auto size = [](const fsys::path& p) {
      return fsys::exists(p) ? static_cast<double>(fsys::file_size(p)) : 0.0;
    };
    std::printf("%-20s %9.2f | %9.0f %9.0f %9.0f %9.0f | %8.4f %8.4f %8.4f %8.4f %8.4f | %7ld %7ld %7ld %7ld%s\n",
                name.c_str(), size(next) / 1e6, size(ours), size(bsd), size(xd3), size(zst), a.seconds, b.seconds,
                x.seconds, z.seconds, floor, a.peakKib, b.peakKib, x.peakKib, z.peakKib,
                a.ok && b.ok && x.ok && z.ok ? "" : "  (an output differs!)");
    std::printf(
        "%-20s make %.2f s %ld MiB (xdelta3 -9 %.2f s %ld MiB), apply %.0f MB/s (bspatch %.0f, xdelta3 %.0f, zstd %.0f, "
        "floor %.0f: launch %.4f s + I/O %.4f s)\n",
        "", made.seconds, made.peakKib / 1024, xmade.seconds, xmade.peakKib / 1024, size(next) / 1e6 / a.seconds, size(next) / 1e6 / b.seconds, size(next) / 1e6 / x.seconds,
        size(next) / 1e6 / z.seconds, size(next) / 1e6 / floor, launch, io);
    std::fflush(stdout);
    allOk = allOk && a.ok && made.status == 0;
    applyBspatch.Add(a.seconds / b.seconds);
    applyXdelta.Add(a.seconds / x.seconds);
    applyZstd.Add(a.seconds / z.seconds);
    applyFloor.Add(a.seconds / floor);
    applyIo.Add(a.seconds / io);
    sizeX.Add(size(ours) / size(xd3));
    sizeZ.Add(size(ours) / size(zst));
    makeX.Add(made.seconds / xmade.seconds);
    ourPeak = std::max(ourPeak, a.peakKib);
    makePeak = std::max(makePeak, made.peakKib);
  }
  std::printf("apply against the I/O alone, without the launch: %.3f (geometric mean)\n", applyIo.Mean());
  std::printf("geometric means: apply_vs_bspatch=%.3f apply_vs_xdelta3=%.3f apply_vs_zstd=%.3f apply_vs_floor=%.3f "
              "size_vs_zstd19=%.3f size_vs_xdelta3=%.3f make_vs_xdelta3=%.3f apply_peak_rss_kib=%ld\n",
              applyBspatch.Mean(), applyXdelta.Mean(), applyZstd.Mean(), applyFloor.Mean(), sizeZ.Mean(), sizeX.Mean(),
              makeX.Mean(), ourPeak);
  std::printf("size_ratio_vs_zstd19=%.3f size_ratio_vs_xdelta3=%.3f make_ratio_vs_xdelta3=%.3f apply_ratio_vs_floor=%.3f "
              "make_peak_rss_mib=%ld\n",
              sizeZ.worst, sizeX.worst, makeX.worst, applyFloor.worst, makePeak / 1024);
  return allOk ? 0 : 1;
}

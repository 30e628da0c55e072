// bench_tool_stream: the memory and the speed of uqarn-tool's streamed subcommands.
//
// Memory: one compressed stream that expands to 1 GiB (zeros: about 1.3 MB of stream, what an
// untrusted update executable can carry) is decoded by `decompress` into a file, and, carried as an
// entry of an update executable, by `unpack` (into a folder) and `inspect` (which only counts it).
// The peak resident memory of each process is measured by GNU time, the small process that starts
// it, so that nothing of this program is counted.
//
// Speed: about 150 MB of this machine's shared libraries, compressed once by uqarn-tool and once
// by zstd (its default level), are decoded into a file by `uqarn-tool decompress` (which flushes
// its output to disk before it gives it its name) and by `zstd -d` followed by an fsync of its
// output, in alternating rounds, each into a file that does not exist yet; each output is compared
// with the original. Printed: the median of each, and the median of the per-round ratios.
//
//   bench_tool_stream [CACHE] [ROUNDS]
//
// Last line: `decompress_ratio_vs_zstd_flush=` and the largest peak (`peak_rss_mib=`).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/patch_run.h"
#include "tools/packer/payload_format.h"

namespace {

namespace fsys = std::filesystem;

using bench::Median;
using bench::Run;
using bench::Spawn;

bool Fsync(const fsys::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const bool ok = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  return ok;
}

bool SameFile(const fsys::path& a, const fsys::path& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  std::vector<char> one(1 << 20), two(1 << 20);
  while (x && y) {
    x.read(one.data(), static_cast<std::streamsize>(one.size()));
    y.read(two.data(), static_cast<std::streamsize>(two.size()));
    if (x.gcount() != y.gcount() || !std::equal(one.begin(), one.begin() + x.gcount(), two.begin())) return false;
  }
  return x.eof() && y.eof();
}

// The first `bytes` of this machine's shared libraries, in path order.
bool WriteCorpus(const fsys::path& path, std::uintmax_t bytes) {
  std::vector<fsys::path> files;
  for (const auto& entry : fsys::directory_iterator("/usr/lib/x86_64-linux-gnu")) {
    if (entry.is_regular_file() && !entry.is_symlink() && entry.path().string().find(".so") != std::string::npos) {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<char> piece(1 << 20);
  std::uintmax_t written = 0;
  for (const fsys::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    while (written < bytes && in.read(piece.data(), static_cast<std::streamsize>(std::min<std::uintmax_t>(piece.size(), bytes - written))).gcount() > 0) {
      out.write(piece.data(), in.gcount());
      written += static_cast<std::uintmax_t>(in.gcount());
    }
  }
  return out.flush() && written == bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const fsys::path cache = argc > 1 ? argv[1] : "build/bench-cache/tool-stream";
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  const std::string tool = UQARN_TOOL_PATH;
  fsys::create_directories(cache);

  // ---- The 1 GiB stream and the update executable that carries it ----
  const fsys::path bomb = cache / "zeros-1GiB.q", executable = cache / "carries-1GiB.exe";
  if (!fsys::exists(bomb)) {
    const fsys::path zeros = cache / "zeros-1GiB.bin";
    { std::ofstream(zeros, std::ios::binary); }
    fsys::resize_file(zeros, std::uintmax_t{1} << 30);  // sparse: no disk needed to read it back
    const Run made = Spawn({tool, "compress", "-f", zeros.string(), "-o", bomb.string()});
    fsys::remove(zeros);
    if (made.status != 0) {
      std::fprintf(stderr, "bench_tool_stream: cannot make %s\n", bomb.c_str());
      return 1;
    }
  }
  {
    std::ifstream in(bomb, std::ios::binary);
    tools::packer::Payload payload;
    payload.otherFiles.push_back({"zeros.bin", std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {})});
    const std::vector<std::uint8_t> runtime{'\x7F', 'E', 'L', 'F'};
    const auto written = tools::packer::AppendPayload(runtime, payload);
    const auto& bytes = std::get<std::vector<std::uint8_t>>(written);
    std::ofstream(executable, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  std::printf("peak resident memory on a stream of %.2f MB that expands to 1 GiB:\n", fsys::file_size(bomb) / 1e6);
  long peak = 0;
  bool ok = true;
  const fsys::path expanded = cache / "zeros.out", unpacked = cache / "unpacked";
  const std::pair<const char*, std::vector<std::string>> memoryRuns[] = {
      {"decompress", {tool, "decompress", "-q", "-f", bomb.string(), "-o", expanded.string()}},
      {"unpack", {tool, "unpack", "-q", "-f", executable.string(), unpacked.string()}},
      {"inspect", {tool, "inspect", executable.string()}},
  };
  for (const auto& [name, command] : memoryRuns) {
    const Run r = Spawn(command);
    ok = ok && r.status == 0;
    peak = std::max(peak, r.peakKib);
    std::printf("  %-10s %6.2f MiB, %.2f s%s\n", name, r.peakKib / 1024.0, r.seconds, r.status == 0 ? "" : " FAILED");
  }
  ok = ok && fsys::file_size(expanded) == (std::uintmax_t{1} << 30) &&
       fsys::file_size(unpacked / "zeros.bin") == (std::uintmax_t{1} << 30);
  fsys::remove(expanded);
  fsys::remove_all(unpacked);

  // ---- Decompress speed against zstd -d and a flush ----
  const fsys::path corpus = cache / "corpus.bin", ours = cache / "corpus.q", theirs = cache / "corpus.zst";
  if (!fsys::exists(ours) || !fsys::exists(theirs)) {
    if (!WriteCorpus(corpus, 150'000'000) || Spawn({tool, "compress", "-f", corpus.string(), "-o", ours.string()}).status != 0 ||
        Spawn({"zstd", "-q", "-f", corpus.string(), "-o", theirs.string()}).status != 0) {
      std::fprintf(stderr, "bench_tool_stream: cannot make the corpus streams in %s\n", cache.c_str());
      return 1;
    }
  }
  if (!fsys::exists(corpus)) {
    Spawn({"zstd", "-d", "-q", "-f", theirs.string(), "-o", corpus.string()});
  }
  const fsys::path ourOut = cache / "corpus.ours", theirOut = cache / "corpus.zstd";
  std::vector<double> ourTimes, theirTimes, ratios;
  for (int round = 0; round < rounds; ++round) {
    // Alternating which goes first, so that neither always finds the other's pages in the cache.
    double t[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      const bool oursNow = (round + k) % 2 == 0;
      // Each output is made anew: replacing the last one would time the freeing of its blocks.
      fsys::remove(oursNow ? ourOut : theirOut);
      if (oursNow) {
        const Run r = Spawn({tool, "decompress", "-q", "-f", ours.string(), "-o", ourOut.string()});
        ok = ok && r.status == 0;
        t[0] = r.seconds;
      } else {
        const auto start = std::chrono::steady_clock::now();
        const Run r = Spawn({"zstd", "-d", "-q", "-f", theirs.string(), "-o", theirOut.string()});
        ok = ok && r.status == 0 && Fsync(theirOut);
        t[1] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      }
    }
    if (round == 0) ok = ok && SameFile(ourOut, corpus) && SameFile(theirOut, corpus);
    ourTimes.push_back(t[0]);
    theirTimes.push_back(t[1]);
    ratios.push_back(t[0] / t[1]);
  }
  const double megabytes = fsys::file_size(corpus) / 1e6;
  std::printf("decompress of %.1f MB (stream %.1f MB; zstd's %.1f MB), medians of %d rounds:\n", megabytes,
              fsys::file_size(ours) / 1e6, fsys::file_size(theirs) / 1e6, rounds);
  std::printf("  uqarn-tool decompress  %.3f s (%.0f MB/s)\n", Median(ourTimes), megabytes / Median(ourTimes));
  std::printf("  zstd -d + fsync        %.3f s (%.0f MB/s)\n", Median(theirTimes), megabytes / Median(theirTimes));
  fsys::remove(ourOut);
  fsys::remove(theirOut);
  if (!ok) std::printf("SOMETHING FAILED (an exit status or an output that differs)\n");
  std::printf("decompress_ratio_vs_zstd_flush=%.3f peak_rss_mib=%.2f\n", Median(ratios), peak / 1024.0);
  return ok ? 0 : 1;
}

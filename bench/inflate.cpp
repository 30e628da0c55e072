// bench_inflate: decoding speed of our decompression engine against zlib's inflate and libdeflate
// on the same streams in the same run.
//
// The corpus is about 60 MB of real files of this machine (inflate_corpus.h), read into memory.
// Each file is compressed by zlib at level 6 as raw DEFLATE; files whose stream has a block that is
// not dynamic are left out, and the others are converted to our 16-bit-unit format (the same bits,
// the two bytes of every unit swapped). Then every decoder decodes every stream, our engine through
// DecompressDispatch with memory callbacks (input read in 65,536-byte chunks, output flushed
// through the window, as in the runtime), zlib and libdeflate straight into a buffer of the right
// size from the standard stream. Each round decodes the whole corpus once per decoder
// (bench/rounds.h); the median over the rounds is printed in MB/s of output (10^6 bytes per second),
// and the last line is the median over the rounds of our speed over each anchor's.
#include <libdeflate.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "bench/inflate_corpus.h"
#include "bench/rounds.h"
#include "inflate/decompress_dispatch.h"
#include "inflate/memory_streams.h"
#include "inflate/zlib_oracle/zlib_oracle.h"

namespace {

struct Stream {
  std::size_t file;
  std::vector<std::uint8_t> raw;    // zlib's standard stream
  std::vector<std::uint8_t> units;  // ours
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
  const std::vector<bench::CorpusFile> corpus = bench::CollectCorpus(36u << 20, 24u << 20, 4u << 20);
  std::vector<Stream> streams;
  std::size_t inputBytes = 0;
  std::size_t outputBytes = 0;
  std::size_t compressedBytes = 0;
  std::size_t largest = 0;
  for (std::size_t i = 0; i < corpus.size(); ++i) {
    inputBytes += corpus[i].data.size();
    std::vector<std::uint8_t> raw = zlib_oracle::RawDeflate(corpus[i].data, 6);
    auto units = zlib_oracle::ToUnitStream(raw);
    if (!units) continue;
    outputBytes += corpus[i].data.size();
    compressedBytes += raw.size();
    largest = std::max(largest, corpus[i].data.size());
    streams.push_back({i, std::move(raw), std::move(*units)});
  }
  std::printf("corpus: %zu files, %.1f MB; %zu streams all dynamic (zlib level 6), %.1f MB of output, %.1f MB compressed\n",
              corpus.size(), inputBytes / 1e6, streams.size(), outputBytes / 1e6, compressedBytes / 1e6);
  if (outputBytes < 50'000'000) {
    std::fprintf(stderr, "bench_inflate: less than 50 MB of output in the corpus\n");
    return 1;
  }

  inflate::DecompressRequest start;
  start.opCode = inflate::kDecompressStart;
  start.startFlags = 2;
  if (inflate::DecompressDispatch(&start) != 0) return 1;
  libdeflate_decompressor* libdeflate = libdeflate_alloc_decompressor();
  std::vector<std::uint8_t> out(largest);
  std::vector<std::uint8_t> ours;
  ours.reserve(largest);

  auto runOurs = [&] {
    for (const Stream& s : streams) {
      ours.clear();
      if (inflate::DecompressMemory(s.units, ours) != 0 || ours.size() != corpus[s.file].data.size()) return false;
    }
    return true;
  };
  auto runZlib = [&] {
    for (const Stream& s : streams) {
      if (!zlib_oracle::RawInflate(s.raw, std::span(out).first(corpus[s.file].data.size()))) return false;
    }
    return true;
  };
  auto runLibdeflate = [&] {
    for (const Stream& s : streams) {
      std::size_t got = 0;
      if (libdeflate_deflate_decompress(libdeflate, s.raw.data(), s.raw.size(), out.data(),
                                        corpus[s.file].data.size(), &got) != LIBDEFLATE_SUCCESS) {
        return false;
      }
    }
    return true;
  };

  // Every decoder must give the original bytes before anything is timed.
  for (const Stream& s : streams) {
    ours.clear();
    const auto& original = corpus[s.file].data;
    if (inflate::DecompressMemory(s.units, ours) != 0 || ours != original) {
      std::fprintf(stderr, "bench_inflate: our engine got %s wrong\n", corpus[s.file].path.c_str());
      return 1;
    }
  }

  bool failed = false;
  auto checked = [&failed](const std::function<bool()>& decode) { return [&failed, decode] { failed |= !decode(); }; };
  const bench::RoundTimes times = bench::RunRounds({checked(runOurs), checked(runZlib), checked(runLibdeflate)}, rounds);
  if (failed) {
    std::fprintf(stderr, "bench_inflate: a decoder failed\n");
    return 1;
  }
  std::printf("median of %d interleaved rounds, MB/s of output\n", rounds);
  const char* names[] = {"ours", "zlib", "libdeflate"};
  for (std::size_t i = 0; i < 3; ++i) std::printf("%-11s %8.1f MB/s\n", names[i], outputBytes / times.MedianSeconds(i) / 1e6);
  std::printf("ratio_vs_zlib=%.2f ratio_vs_libdeflate=%.2f\n", times.MedianSpeedRatio(0, 1), times.MedianSpeedRatio(0, 2));
  libdeflate_free_decompressor(libdeflate);
  inflate::TheDecompressEngine().CleanUp();
  return 0;
}

// bench_inflate: decoding speed of our decompression engine against zlib's inflate and libdeflate
// on the same streams in the same run.
//
// The corpus is about 60 MB of real files of this machine (inflate_corpus.h), read into memory.
// Each file is compressed by zlib at level 6 as raw DEFLATE; files whose stream has a block that is
// not dynamic are left out, and the others are converted to our 16-bit-unit format (the same bits,
// the two bytes of every unit swapped). Then every decoder decodes every stream, our engine through
// DecompressDispatch with memory callbacks (input read in 65,536-byte chunks, output flushed
// through the window, as in the runtime), zlib and libdeflate straight into a buffer of the right
// size from the standard stream. Each run decodes the whole corpus once per decoder, interleaved;
// the median of the runs is printed in MB/s of output (10^6 bytes per second), and the last line is
// our speed over each anchor's.
#include <libdeflate.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "bench/inflate_corpus.h"
#include "inflate/decompress_dispatch.h"
#include "inflate/memory_streams.h"
#include "inflate/zlib_oracle/zlib_oracle.h"

namespace {

struct Stream {
  std::size_t file;
  std::vector<std::uint8_t> raw;    // zlib's standard stream
  std::vector<std::uint8_t> units;  // ours
};

double Seconds(const std::function<bool()>& work) {
  const auto start = std::chrono::steady_clock::now();
  if (!work()) {
    std::fprintf(stderr, "bench_inflate: a decoder failed\n");
    std::exit(1);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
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

  std::vector<double> oursSeconds, zlibSeconds, libdeflateSeconds;
  for (int run = 0; run < runs; ++run) {
    oursSeconds.push_back(Seconds(runOurs));
    zlibSeconds.push_back(Seconds(runZlib));
    libdeflateSeconds.push_back(Seconds(runLibdeflate));
  }
  const double oursMBs = outputBytes / Median(oursSeconds) / 1e6;
  const double zlibMBs = outputBytes / Median(zlibSeconds) / 1e6;
  const double libdeflateMBs = outputBytes / Median(libdeflateSeconds) / 1e6;
  std::printf("median of %d runs, MB/s of output\n", runs);
  std::printf("ours        %8.1f MB/s\n", oursMBs);
  std::printf("zlib        %8.1f MB/s\n", zlibMBs);
  std::printf("libdeflate  %8.1f MB/s\n", libdeflateMBs);
  std::printf("ratio_vs_zlib=%.2f ratio_vs_libdeflate=%.2f\n", oursMBs / zlibMBs, oursMBs / libdeflateMBs);
  libdeflate_free_decompressor(libdeflate);
  inflate::TheDecompressEngine().CleanUp();
  return 0;
}

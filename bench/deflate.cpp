// bench_deflate: the size of our encoder's streams against zlib's best level on the same files.
//
// The corpus is the one of bench_inflate (inflate_corpus.h). Every file is compressed whole by our
// encoder and by zlib at level 9 (raw DEFLATE, memLevel 8 as zlib's own default and memLevel 9);
// libdeflate's level 12 is printed as a further reference. Each of our streams is decoded by our
// engine and must give the file back. Sizes are summed over the corpus; the last line is our total
// over zlib's (memLevel 8) total, and the program exits 1 when it is above 1.02. The corpus is
// compressed once, in rounds of every ninth file (or one in N, N the only argument), each round
// by every compressor in turn (bench/rounds.h); our speed over zlib's is the median of the rounds'
// ratios.
#include <libdeflate.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <vector>

#include "bench/inflate_corpus.h"
#include "bench/rounds.h"
#include "inflate/decompress_dispatch.h"
#include "inflate/memory_streams.h"
#include "inflate/zlib_oracle/zlib_oracle.h"
#include "tools/encoder/compress.h"

namespace {

// A compressor under test: its name on the output and the size of its stream of one file.
struct Compressor {
  const char* name;
  std::function<std::size_t(const bench::CorpusFile&)> compress;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const std::vector<bench::CorpusFile> corpus = bench::CollectCorpus(36u << 20, 24u << 20, 4u << 20);
  inflate::DecompressRequest start;
  start.opCode = inflate::kDecompressStart;
  start.startFlags = 2;
  if (inflate::DecompressDispatch(&start) != 0) return 1;
  libdeflate_compressor* libdeflate = libdeflate_alloc_compressor(12);

  std::vector<std::vector<std::uint8_t>> ourStreams(corpus.size());
  std::vector<std::uint8_t> scratch;
  const std::vector<Compressor> compressors{
      {"ours", [&](const bench::CorpusFile& file) {
         std::vector<std::uint8_t>& stream = ourStreams[static_cast<std::size_t>(&file - corpus.data())];
         stream = tools::encoder::Compress(file.data);
         return stream.size();
       }},
      {"zlib -9 (memLevel 8)", [](const bench::CorpusFile& file) { return zlib_oracle::RawDeflate(file.data, 9, 8).size(); }},
      {"zlib -9 (memLevel 9)", [](const bench::CorpusFile& file) { return zlib_oracle::RawDeflate(file.data, 9, 9).size(); }},
      {"libdeflate -12", [&](const bench::CorpusFile& file) {
         scratch.resize(libdeflate_deflate_compress_bound(libdeflate, file.data.size()));
         return libdeflate_deflate_compress(libdeflate, file.data.data(), file.data.size(), scratch.data(), scratch.size());
       }},
  };
  constexpr std::size_t kOurs = 0, kZlib8 = 1, kZlib9 = 2;

  // Round r is every file whose index is r modulo the rounds, compressed by each compressor in turn.
  std::vector<std::vector<std::size_t>> sizes(compressors.size(), std::vector<std::size_t>(corpus.size()));
  std::vector<std::function<void()>> routines;
  int round = 0;
  for (std::size_t c = 0; c < compressors.size(); ++c) {
    routines.push_back([&, c] {
      for (std::size_t i = static_cast<std::size_t>(round); i < corpus.size(); i += static_cast<std::size_t>(rounds)) {
        sizes[c][i] = compressors[c].compress(corpus[i]);
      }
    });
  }
  const bench::RoundTimes times = bench::RunRounds(routines, rounds, [&round](int r) { round = r; });

  std::size_t input = 0;
  std::size_t worseFiles = 0;
  std::size_t largestWorse = 0;
  std::vector<std::uint8_t> decoded;
  for (std::size_t i = 0; i < corpus.size(); ++i) {
    input += corpus[i].data.size();
    decoded.clear();
    if (inflate::DecompressMemory(ourStreams[i], decoded) != 0 || decoded != corpus[i].data) {
      std::fprintf(stderr, "bench_deflate: our stream of %s does not decode to the file\n", corpus[i].path.c_str());
      return 1;
    }
    if (sizes[kOurs][i] > sizes[kZlib8][i] + sizes[kZlib8][i] / 50) {
      // Mostly tiny files, for which zlib writes a block of fixed codes that the format lacks.
      ++worseFiles;
      largestWorse = std::max(largestWorse, corpus[i].data.size());
    }
  }
  std::printf("corpus: %zu files, %.1f MB in %d rounds; every stream of ours decoded to its file\n", corpus.size(),
              input / 1e6, rounds);
  std::vector<std::size_t> totals;
  for (std::size_t c = 0; c < compressors.size(); ++c) {
    double seconds = 0;
    for (const double s : times.seconds[c]) seconds += s;
    totals.push_back(std::accumulate(sizes[c].begin(), sizes[c].end(), std::size_t{0}));
    std::printf("%-22s %12zu bytes  %6.2f%% of input  %7.1f MB/s\n", compressors[c].name, totals[c],
                100.0 * totals[c] / input, input / seconds / 1e6);
  }
  std::printf("files more than 2%% above zlib -9: %zu of %zu, the largest %zu bytes\n", worseFiles, corpus.size(),
              largestWorse);
  std::printf("speed_vs_zlib9=%.2f (median of the rounds' ratios)\n", times.MedianSpeedRatio(kOurs, kZlib8));
  const double ratio = static_cast<double>(totals[kOurs]) / static_cast<double>(totals[kZlib8]);
  std::printf("size_vs_zlib9=%.4f size_vs_zlib9_memlevel9=%.4f\n", ratio,
              static_cast<double>(totals[kOurs]) / static_cast<double>(totals[kZlib9]));
  libdeflate_free_compressor(libdeflate);
  inflate::TheDecompressEngine().CleanUp();
  return ratio <= 1.02 ? 0 : 1;
}

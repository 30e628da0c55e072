// bench_deflate: the size of our encoder's streams against zlib's best level on the same files.
//
// The corpus is the one of bench_inflate (inflate_corpus.h). Every file is compressed whole by our
// encoder and by zlib at level 9 (raw DEFLATE, memLevel 8 as zlib's own default and memLevel 9);
// libdeflate's level 12 is printed as a further reference. Each of our streams is decoded by our
// engine and must give the file back. Sizes are summed over the corpus; the last line is our total
// over zlib's (memLevel 8) total, and the program exits 1 when it is above 1.02. Times are one
// run each, for scale.
#include <libdeflate.h>

#include <chrono>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/inflate_corpus.h"
#include "inflate/decompress_dispatch.h"
#include "inflate/memory_streams.h"
#include "inflate/zlib_oracle/zlib_oracle.h"
#include "tools/encoder/compress.h"

namespace {

struct Total {
  std::size_t bytes = 0;
  double seconds = 0;
};

template <typename F>
std::size_t Timed(Total& total, F&& compress) {
  const auto start = std::chrono::steady_clock::now();
  const std::size_t size = compress();
  total.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  total.bytes += size;
  return size;
}

void Print(const char* name, const Total& total, std::size_t input) {
  std::printf("%-22s %12zu bytes  %6.2f%% of input  %7.1f MB/s\n", name, total.bytes, 100.0 * total.bytes / input,
              input / total.seconds / 1e6);
}

}  // namespace

int main() {
  const std::vector<bench::CorpusFile> corpus = bench::CollectCorpus(36u << 20, 24u << 20, 4u << 20);
  inflate::DecompressRequest start;
  start.opCode = inflate::kDecompressStart;
  start.startFlags = 2;
  if (inflate::DecompressDispatch(&start) != 0) return 1;
  libdeflate_compressor* libdeflate = libdeflate_alloc_compressor(12);

  Total ours, zlib8, zlib9, libdeflate12;
  std::size_t input = 0;
  std::size_t worseFiles = 0;
  std::size_t largestWorse = 0;
  std::vector<std::uint8_t> decoded;
  std::vector<std::uint8_t> scratch;
  for (const bench::CorpusFile& file : corpus) {
    input += file.data.size();
    std::vector<std::uint8_t> stream;
    const std::size_t oursSize = Timed(ours, [&] {
      stream = tools::encoder::Compress(file.data);
      return stream.size();
    });
    decoded.clear();
    if (inflate::DecompressMemory(stream, decoded) != 0 || decoded != file.data) {
      std::fprintf(stderr, "bench_deflate: our stream of %s does not decode to the file\n", file.path.c_str());
      return 1;
    }
    const std::size_t zlibSize = Timed(zlib8, [&] { return zlib_oracle::RawDeflate(file.data, 9, 8).size(); });
    Timed(zlib9, [&] { return zlib_oracle::RawDeflate(file.data, 9, 9).size(); });
    Timed(libdeflate12, [&] {
      scratch.resize(libdeflate_deflate_compress_bound(libdeflate, file.data.size()));
      return libdeflate_deflate_compress(libdeflate, file.data.data(), file.data.size(), scratch.data(),
                                         scratch.size());
    });
    if (oursSize > zlibSize + zlibSize / 50) {
      // Mostly tiny files, for which zlib writes a block of fixed codes that the format lacks.
      ++worseFiles;
      largestWorse = std::max(largestWorse, file.data.size());
    }
  }
  std::printf("corpus: %zu files, %.1f MB; every stream of ours decoded to its file\n", corpus.size(), input / 1e6);
  Print("ours", ours, input);
  Print("zlib -9 (memLevel 8)", zlib8, input);
  Print("zlib -9 (memLevel 9)", zlib9, input);
  Print("libdeflate -12", libdeflate12, input);
  std::printf("files more than 2%% above zlib -9: %zu of %zu, the largest %zu bytes\n", worseFiles, corpus.size(),
              largestWorse);
  const double ratio = static_cast<double>(ours.bytes) / static_cast<double>(zlib8.bytes);
  std::printf("size_vs_zlib9=%.4f size_vs_zlib9_memlevel9=%.4f\n", ratio,
              static_cast<double>(ours.bytes) / static_cast<double>(zlib9.bytes));
  libdeflate_free_compressor(libdeflate);
  inflate::TheDecompressEngine().CleanUp();
  return ratio <= 1.02 ? 0 : 1;
}

// bench_crc32: throughput of our CRC-32 against zlib's crc32 on the same buffer in the same run.
//
// The buffer is real data: the first 64 MiB of regular files found under /usr/lib (or the folder
// given as the first argument), read into memory before any timing. Each routine checksums the
// whole buffer several times; the median is reported in GB/s (10^9 bytes per second). The last
// line, ratio_vs_zlib=X, is our routine's throughput over zlib's. libdeflate's figure is printed
// as a second anchor, the aim for the carry-less path.
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "fs/check_sum.h"

namespace {

constexpr std::size_t kBufferSize = 64u << 20;

std::vector<std::uint8_t> ReadRealData(const std::filesystem::path& root) {
  std::vector<std::uint8_t> buffer;
  buffer.reserve(kBufferSize);
  std::error_code error;
  auto it = std::filesystem::recursive_directory_iterator(
      root, std::filesystem::directory_options::skip_permission_denied, error);
  for (; !error && it != std::filesystem::recursive_directory_iterator() &&
         buffer.size() < kBufferSize;
       it.increment(error)) {
    if (!it->is_regular_file(error) || it->is_symlink(error)) {
      continue;
    }
    std::ifstream in(it->path(), std::ios::binary);
    char chunk[1 << 16];
    while (buffer.size() < kBufferSize && in.read(chunk, sizeof chunk).gcount() > 0) {
      const auto got =
          std::min<std::size_t>(static_cast<std::size_t>(in.gcount()), kBufferSize - buffer.size());
      buffer.insert(buffer.end(), chunk, chunk + got);
    }
  }
  return buffer;
}

struct Result {
  double gbPerSecond;
  std::uint32_t crc;
};

Result Measure(std::span<const std::uint8_t> data, int runs,
               const std::function<std::uint32_t(std::span<const std::uint8_t>)>& routine) {
  std::vector<double> seconds;
  std::uint32_t crc = 0;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    crc = routine(data);
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  return {static_cast<double>(data.size()) / seconds[seconds.size() / 2] / 1e9, crc};
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path root = argc > 1 ? argv[1] : "/usr/lib";
  const std::vector<std::uint8_t> data = ReadRealData(root);
  if (data.empty()) {
    std::fprintf(stderr, "bench_crc32: no data read under %s\n", root.c_str());
    return 1;
  }
  constexpr int kRuns = 11;
  std::printf("buffer: %zu bytes of files under %s, median of %d runs\n", data.size(), root.c_str(),
              kRuns);

  const Result ours = Measure(data, kRuns, [](auto d) { return fs::Crc32(d); });
  const Result oursSliced = Measure(
      data, kRuns, [](auto d) { return fs::Crc32UpdateSliced(0xFFFFFFFF, d) ^ 0xFFFFFFFF; });
  // The update procedure feeds whole files in blocks of 2,048 bytes.
  const Result oursBlocks = Measure(data, kRuns, [](auto d) {
    fs::CheckSum sum;
    sum.CheckSumBlock(nullptr, 0);
    std::uint32_t crc = 0;
    for (std::size_t at = 0; at < d.size(); at += 2048) {
      crc = sum.CheckSumBlock(
          d.data() + at, static_cast<std::uint32_t>(std::min<std::size_t>(2048, d.size() - at)));
    }
    return crc;
  });
  const Result bytewise =
      Measure(data, 5, [](auto d) { return fs::Crc32UpdateBytewise(0xFFFFFFFF, d) ^ 0xFFFFFFFF; });
  const Result zlib = Measure(data, kRuns, [](auto d) {
    return static_cast<std::uint32_t>(crc32(0, d.data(), static_cast<uInt>(d.size())));
  });
  const Result libdeflate = Measure(data, kRuns, [](auto d) {
    return static_cast<std::uint32_t>(libdeflate_crc32(0, d.data(), d.size()));
  });

  const char* path =
      fs::Crc32HasCarrylessMultiply() ? "carry-less multiply" : "braided slicing by 8";
  std::printf("ours            %6.2f GB/s  (%s)\n", ours.gbPerSecond, path);
  std::printf("ours_2k_blocks  %6.2f GB/s  (CheckSumBlock, 2,048 bytes a call)\n",
              oursBlocks.gbPerSecond);
  std::printf("ours_sliced     %6.2f GB/s  (portable path)\n", oursSliced.gbPerSecond);
  std::printf("table_bytewise  %6.2f GB/s  (one byte at a time, standard table)\n",
              bytewise.gbPerSecond);
  std::printf("zlib            %6.2f GB/s\n", zlib.gbPerSecond);
  std::printf("libdeflate      %6.2f GB/s\n", libdeflate.gbPerSecond);
  const bool agree = ours.crc == zlib.crc && oursSliced.crc == zlib.crc &&
                     oursBlocks.crc == zlib.crc && bytewise.crc == zlib.crc &&
                     libdeflate.crc == zlib.crc;
  std::printf("crc %08x %s\n", zlib.crc, agree ? "(all agree)" : "(MISMATCH)");
  std::printf("ratio_vs_zlib=%.2f\n", ours.gbPerSecond / zlib.gbPerSecond);
  return agree ? 0 : 1;
}

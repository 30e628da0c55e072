// bench_crc32: throughput of our CRC-32 against zlib's crc32 on the same buffer in the same run.
//
// The buffer is real data: the first 64 MiB of regular files found under /usr/lib (or the folder
// given as the first argument), read into memory before any timing. Every round checksums the
// whole buffer once with each routine (bench/rounds.h); the median over the rounds is reported in
// GB/s (10^9 bytes per second). The last line, ratio_vs_zlib=X, is the median over the rounds of our
// routine's throughput over zlib's; libdeflate's ratio is printed as well, the aim for the
// carry-less path.
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "bench/rounds.h"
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

// A routine under test: its name on the output, what it computes, and the CRC it gave.
struct Routine {
  const char* name;
  std::function<std::uint32_t(std::span<const std::uint8_t>)> run;
  std::uint32_t crc = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path root = argc > 1 ? argv[1] : "/usr/lib";
  const std::vector<std::uint8_t> data = ReadRealData(root);
  if (data.empty()) {
    std::fprintf(stderr, "bench_crc32: no data read under %s\n", root.c_str());
    return 1;
  }
  constexpr int kRounds = 31;
  std::printf("buffer: %zu bytes of files under %s, median of %d interleaved rounds\n", data.size(), root.c_str(),
              kRounds);

  const char* path = fs::Crc32HasCarrylessMultiply() ? "(carry-less multiply)" : "(braided slicing by 8)";
  // The update procedure feeds whole files in blocks of 2,048 bytes.
  auto blocks = [](std::span<const std::uint8_t> d) {
    fs::CheckSum sum;
    sum.CheckSumBlock(nullptr, 0);
    std::uint32_t crc = 0;
    for (std::size_t at = 0; at < d.size(); at += 2048) {
      crc = sum.CheckSumBlock(d.data() + at, static_cast<std::uint32_t>(std::min<std::size_t>(2048, d.size() - at)));
    }
    return crc;
  };
  std::vector<Routine> routines{
      {"ours", [](auto d) { return fs::Crc32(d); }},
      {"ours_2k_blocks", blocks},
      {"ours_sliced", [](auto d) { return fs::Crc32UpdateSliced(0xFFFFFFFF, d) ^ 0xFFFFFFFF; }},
      {"table_bytewise", [](auto d) { return fs::Crc32UpdateBytewise(0xFFFFFFFF, d) ^ 0xFFFFFFFF; }},
      {"zlib", [](auto d) { return static_cast<std::uint32_t>(crc32(0, d.data(), static_cast<uInt>(d.size()))); }},
      {"libdeflate", [](auto d) { return static_cast<std::uint32_t>(libdeflate_crc32(0, d.data(), d.size())); }},
  };
  const char* notes[] = {path, "(CheckSumBlock, 2,048 bytes a call)", "(portable path)",
                         "(one byte at a time, standard table)", "", ""};
  constexpr std::size_t kOurs = 0, kZlib = 4, kLibdeflate = 5;
  std::vector<std::function<void()>> runs;
  for (Routine& routine : routines) runs.push_back([&routine, &data] { routine.crc = routine.run(data); });
  const bench::RoundTimes times = bench::RunRounds(runs, kRounds);

  bool agree = true;
  for (std::size_t i = 0; i < routines.size(); ++i) {
    std::printf("%-15s %6.2f GB/s  %s\n", routines[i].name, data.size() / times.MedianSeconds(i) / 1e9, notes[i]);
    agree = agree && routines[i].crc == routines[kZlib].crc;
  }
  std::printf("crc %08x %s\n", routines[kZlib].crc, agree ? "(all agree)" : "(MISMATCH)");
  std::printf("ratio_vs_libdeflate=%.2f (median of the rounds' ratios)\n", times.MedianSpeedRatio(kOurs, kLibdeflate));
  std::printf("ratio_vs_zlib=%.2f\n", times.MedianSpeedRatio(kOurs, kZlib));
  return agree ? 0 : 1;
}

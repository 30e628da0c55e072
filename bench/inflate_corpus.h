// The corpus of the decoder and encoder benchmarks: real files of this machine, read into memory
// at run time. Shared libraries (binaries) and the plain-text documentation of installed packages,
// in path order, so that two runs on one machine measure the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct CorpusFile {
  std::string path;
  std::vector<std::uint8_t> data;
};

// Regular files (not links) of /usr/lib/x86_64-linux-gnu/*.so* up to `binaryBytes`, then files of
// /usr/share/doc that are not already compressed up to `textBytes`; each file cut to `maxFileBytes`.
std::vector<CorpusFile> CollectCorpus(std::size_t binaryBytes, std::size_t textBytes, std::size_t maxFileBytes);

}  // namespace bench

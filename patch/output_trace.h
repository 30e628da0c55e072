// The CRC-32 of the rebuilt file as it is written, so that the rebuild's proof need not read the
// file back.
//
// The trace is fed by the file layer's watch of the output (platform/host/file_watch.h), not by
// the engine's own writes: whatever changes the file, by whichever call, is seen. It keeps one
// checksum per stretch of consecutive writes, and stands for the whole file only when the
// stretches tile it from offset 0 to its end without overlapping and the watch never lost track;
// anything else -- a cut into written bytes, a hole, an overlap, too many stretches -- leaves the
// proof to the read-back. Either way the bytes proven are exactly the bytes the file holds. Where
// the file is written behind, its writer's thread reports the writes, so that their checksum is
// taken beside the rebuild instead of on its thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/host/file_watch.h"

namespace patch {

class OutputTrace : public platform::host::FileWatcher {
 public:
  static constexpr std::size_t kMaxStretches = 4096;

  void Wrote(std::uint64_t offset, const void* data, std::size_t count) override;
  void Resized(std::uint64_t length) override;
  void Lost() override { valid_ = false; }
  // The checksum is the work of the thread that writes the file behind, where there is one.
  bool TakesWritesBehind() const override { return true; }

  // The CRC-32 of [0, length) of the file, when the stretches tile it.
  std::optional<std::uint32_t> Checksum(std::uint64_t length);

 private:
  struct Stretch {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint32_t reg = 0xFFFFFFFF;
  };
  bool valid_ = true;
  std::vector<Stretch> stretches_;
};

}  // namespace patch

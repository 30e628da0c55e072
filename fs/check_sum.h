// CRC-32 checksums of files and of stretches of files, fed in pieces.
//
// The checksum is the common CRC-32 (reflected polynomial 0xEDB88320, register starting at
// 0xFFFFFFFF, result inverted): "123456789" gives 0xCBF43926. A `CheckSum` holds one running
// register; the update procedure and the patch engine each own one program-wide instance so that a
// checksum in progress in one is never disturbed by the other. This file does no I/O: callers read
// the bytes and hand them over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace fs {

// One running CRC-32 register.
class CheckSum {
 public:
  // With a null buffer: reset (the register becomes 0xFFFFFFFF) and return 0, the checksum of no
  // bytes. Otherwise feed `count` bytes and return the CRC-32 of every byte fed since the last
  // reset; the register stays for the next call. A count of 0 returns the current checksum
  // unchanged.
  std::uint32_t CheckSumBlock(const void* buffer, std::uint32_t count);

  // The CRC-32 of every byte fed since the last reset.
  std::uint32_t Current() const { return register_ ^ 0xFFFFFFFF; }

 private:
  std::uint32_t register_ = 0xFFFFFFFF;
};

// The update procedure's instance and the patch engine's instance. Tests reset them with
// CheckSumBlock(nullptr, 0).
CheckSum& UpdateCheckSum();
CheckSum& PatchCheckSum();

// The CRC-32 of one whole buffer, for tools.
std::uint32_t Crc32(std::span<const std::uint8_t> data);

// Register-level routines. `reg` is the running register (0xFFFFFFFF at the start, not inverted);
// each returns the register after `data`. Crc32Update picks the fastest routine this processor
// runs; the others are exposed so that tests and benchmarks can hold them against each other.
std::uint32_t Crc32Update(std::uint32_t reg, std::span<const std::uint8_t> data);
// Portable: slicing by eight over tables derived from the standard one, four words braided.
std::uint32_t Crc32UpdateSliced(std::uint32_t reg, std::span<const std::uint8_t> data);
// The reference: one byte at a time through the standard 256-entry table.
std::uint32_t Crc32UpdateBytewise(std::uint32_t reg, std::span<const std::uint8_t> data);
// Carry-less multiplication where the processor has it (else the sliced routine).
bool Crc32HasCarrylessMultiply();
std::uint32_t Crc32UpdateCarryless(std::uint32_t reg, std::span<const std::uint8_t> data);

}  // namespace fs

// The decompression engine's one state object: its two 65,536-byte buffers, the input routine that
// feeds the bit buffer, and the output routine that flushes the window through the caller's
// write callback.
//
// The block decoder (stream_decoder.cpp) works on this state; this file holds what every block
// kind shares: reading chunks, taking bytes, the zero bits after the end, the three flushes and
// the progress calls. Nothing here knows the Huffman codes.
#pragma once

#include <cstdint>
#include <memory>

#include "inflate/decompress_request.h"
#include "inflate/huffman_table.h"
#include "platform/host/io_buffer.h"

namespace inflate {

inline constexpr std::uint32_t kBufferSize = 65536;     // input buffer and window
inline constexpr std::uint32_t kHistorySize = 32768;    // history kept by a keep-history flush
inline constexpr std::uint32_t kKeepHistoryAt = kBufferSize - 262;  // 65,274

// Once the input has ended the decoder is fed zero bits, but no more than three units of them.
// A sound stream asks for at most one unit beyond its end (the lookup of its last code looks up to
// 15 bits ahead); zero bits at a block boundary read as a stored block with LEN 0 and NLEN 0, whose
// header takes up to three units before it fails with -10 (as a stream of length 0 must). Past
// that, zero bits could only repeat one symbol without end, so asking for a fourth unit ends
// decoding with -1.
inline constexpr std::uint32_t kMaxZeroBytes = 6;

// Storage for the decoding tables of one block, kept from the first dynamic block to clean up.
struct DecodeTables {
  std::uint32_t litLen[kLitLenTableSize];
  std::uint32_t dist[kDistTableSize];
  std::uint32_t codeLength[kCodeLengthTableSize];
  std::uint8_t litLenCareful[kLitLenCarefulSize];
  std::uint8_t distCareful[kDistCarefulSize];
};

class DecompressEngine {
 public:
  // The three operations of DecompressDispatch.
  std::int16_t Start(const DecompressRequest& request);
  std::int16_t Decompress(DecompressRequest& request);
  std::int16_t CleanUp();

  bool Started() const { return input != nullptr && window != nullptr; }

  // ---- Shared with the block decoder ----

  // The input buffer holds the current chunk with the two bytes of every unit already swapped,
  // so that it reads as an ordinary least-significant-bit-first stream: inPos is the next byte,
  // inEnd the end of the whole units delivered.
  std::uint8_t* input = nullptr;
  std::uint32_t inPos = 0;
  std::uint32_t inEnd = 0;
  // Bits fetched and not yet used, least significant first. Bits above bitCount are either zero
  // or a copy of the stream's next bits, so refills may OR the same bits in again.
  std::uint64_t bitBuffer = 0;
  unsigned bitCount = 0;

  std::uint8_t* window = nullptr;
  std::uint32_t writePos = 0;  // 0 to 65,535 between symbols

  std::unique_ptr<DecodeTables> tables;

  // Takes the next byte of the stream into `byte`: from the buffer, else from a new chunk, else a
  // zero once the input has ended. False with the status recorded in error when a read fails or
  // the zero bytes run out.
  bool FetchByte(std::uint32_t& byte);
  // Makes at least `bits` (at most 56) bits available in the bit buffer.
  bool NeedBits(unsigned bits) {
    while (bitCount < bits) {
      std::uint32_t byte;
      if (!FetchByte(byte)) return false;
      bitBuffer |= static_cast<std::uint64_t>(byte) << bitCount;
      bitCount += 8;
    }
    return true;
  }
  // 1 when an odd number of bytes has been taken, that is when the next bit is in the second
  // byte of a unit.
  unsigned FetchedOddByte() const { return (inPos + zeroBytesFed_) & 1; }
  std::uint32_t PeekBits(unsigned bits) const {
    return static_cast<std::uint32_t>(bitBuffer & ((std::uint64_t{1} << bits) - 1));
  }
  void DropBits(unsigned bits) {
    bitBuffer >>= bits;
    bitCount -= bits;
  }

  // Keep-history flush, due when the write position reached kKeepHistoryAt: writes the window's
  // first writePos - 32,768 bytes and moves the last 32,768 to the front.
  bool KeepHistoryFlush();
  // Full flush of a stored block, due when the write position reached 65,536.
  bool FullFlush();
  // Final flush at the end of the stream: writes the first writePos bytes.
  bool FinalFlush();

  std::int16_t error = 0;

 private:
  std::int16_t ReadInput(std::int32_t count);
  bool Progress();
  bool Write(const std::uint8_t* data, std::uint32_t count);

  platform::host::IoBuffer inputStorage_;
  platform::host::IoBuffer windowStorage_;
  DecompressRequest* request_ = nullptr;
  std::int32_t bytesRemaining_ = 0;
  bool inputEnded_ = false;
  std::uint32_t zeroBytesFed_ = 0;
  std::uint32_t totalWritten_ = 0;
};

// Decodes the blocks of the stream, up to and including the final block; stream_decoder.cpp.
std::int16_t DecodeStream(DecompressEngine& engine);

}  // namespace inflate

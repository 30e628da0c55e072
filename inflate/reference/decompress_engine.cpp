// The reference decoder: the engine's decoder as it was before its decoding tables were laid out
// for speed, in a namespace of its own. Only decoder_differential_test.cpp uses it.
//
// Start, decompress and clean up; the input and output routines of the engine.
#include "inflate/reference/decompress_engine.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "inflate/status.h"
#include "platform/kernel/file_io.h"

namespace inflate::reference {

namespace {

// Swaps the two bytes of every 16-bit unit, so that a chunk of units (high byte first) reads as a
// plain byte stream whose bits are taken least significant first.
void SwapUnits(std::uint8_t* data, std::uint32_t size) {
  std::uint32_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t v;
    std::memcpy(&v, data + i, 8);
    v = ((v >> 8) & 0x00FF00FF00FF00FFull) | ((v & 0x00FF00FF00FF00FFull) << 8);
    std::memcpy(data + i, &v, 8);
  }
  for (; i + 2 <= size; i += 2) {
    std::swap(data[i], data[i + 1]);
  }
}

}  // namespace

std::int16_t DecompressEngine::Start(const DecompressRequest& request) {
  inputStorage_.reset();
  windowStorage_.reset();
  input = nullptr;
  window = nullptr;
  if ((request.startFlags & kStartAllocateMask) == 0) return kOk;
  inputStorage_ = platform::host::MakeIoBuffer(kBufferSize);
  windowStorage_ = platform::host::MakeIoBuffer(kBufferSize);
  if (!inputStorage_ || !windowStorage_) {
    inputStorage_.reset();
    windowStorage_.reset();
    return kNoMemory;
  }
  input = inputStorage_.get();
  window = windowStorage_.get();
  return kOk;
}

std::int16_t DecompressEngine::CleanUp() {
  inputStorage_.reset();
  windowStorage_.reset();
  tables.reset();
  input = nullptr;
  window = nullptr;
  return kOk;
}

std::int16_t DecompressEngine::Decompress(DecompressRequest& request) {
  if (!Started()) return kNotStarted;
  // A negative length would reach the read callback as a negative count; such a request is
  // refused before anything is read.
  if (request.packedSize < 0) return kReadWriteFailure;
  request_ = &request;
  writePos = 0;
  totalWritten_ = 0;
  bytesRemaining_ = request.packedSize;
  inputEnded_ = false;
  zeroBytesFed_ = 0;
  bitBuffer = 0;
  bitCount = 0;
  error = kOk;

  std::int16_t status = ReadInput(static_cast<std::int32_t>(kBufferSize));
  if (status == kOk) status = DecodeStream(*this);
  if (status == kOk && !FinalFlush()) status = error;
  if (status == kOk) {
    // The last call reports the complete total; there is nothing left that a cancel could stop.
    if (request.progressProc) request.progressProc(request, static_cast<std::int32_t>(totalWritten_));
    request.unpackedSize = static_cast<std::int32_t>(totalWritten_);
  }
  request_ = nullptr;
  return status;
}

// ---- Input ----

// One read request into the input buffer, from its start. The request is cut to the bytes not yet
// asked for, and the engine never asks for more than packedSize in all.
std::int16_t DecompressEngine::ReadInput(std::int32_t count) {
  if (count >= bytesRemaining_) {
    count = bytesRemaining_;
    inputEnded_ = true;
  }
  std::int32_t got = count;
  if (request_->readProc) {
    const std::int16_t status = request_->readProc(request_->srcFile, got, input);
    if (status != 0) return status;
  } else {
    got = platform::kernel::_hread(request_->srcFile, input, count);
    if (got == -1) return kReadWriteFailure;
  }
  // Only the whole length asked for is usable: a short (or long) delivery before the stream's
  // length is used up counts as a failed read.
  if (got != count) return kReadWriteFailure;
  bytesRemaining_ -= got;
  // An odd last byte is not part of any unit.
  inEnd = static_cast<std::uint32_t>(got) & ~1u;
  inPos = 0;
  SwapUnits(input, inEnd);
  return kOk;
}

bool DecompressEngine::FetchByte(std::uint32_t& byte) {
  if (inPos >= inEnd && !inputEnded_) {
    // Refill: ask for as many bytes as were used, normally the whole buffer.
    const std::int16_t status = ReadInput(static_cast<std::int32_t>(inPos));
    if (status != kOk) {
      error = status;
      return false;
    }
  }
  if (inPos < inEnd) {
    byte = input[inPos++];
    return true;
  }
  if (++zeroBytesFed_ > kMaxZeroBytes) {
    error = kReadWriteFailure;
    return false;
  }
  byte = 0;
  return true;
}

// ---- Output ----

bool DecompressEngine::Progress() {
  if (request_->progressProc &&
      request_->progressProc(*request_, static_cast<std::int32_t>(totalWritten_)) != 0) {
    error = kCancelled;
    return false;
  }
  return true;
}

bool DecompressEngine::Write(const std::uint8_t* data, std::uint32_t count) {
  // Nothing is handed over for an empty flush: the platform's huge write would take a count of 0
  // as "cut the file here".
  if (count == 0) return true;
  totalWritten_ += count;
  std::int32_t moved = static_cast<std::int32_t>(count);
  if (request_->writeProc) {
    const std::int16_t status = request_->writeProc(request_->dstFile, moved, data);
    if (status != 0) {
      error = status;
      return false;
    }
  } else if (platform::kernel::_hwrite(request_->dstFile, data, moved) == -1) {
    error = kReadWriteFailure;
    return false;
  }
  return true;
}

bool DecompressEngine::KeepHistoryFlush() {
  if (!Progress()) return false;
  const std::uint32_t count = writePos - kHistorySize;
  if (!Write(window, count)) return false;
  std::memmove(window, window + count, kHistorySize);
  writePos = kHistorySize;
  return true;
}

bool DecompressEngine::FullFlush() {
  if (!Progress()) return false;
  if (!Write(window, kBufferSize)) return false;
  writePos = 0;
  return true;
}

bool DecompressEngine::FinalFlush() {
  if (!Progress()) return false;
  if (!Write(window, writePos)) return false;
  writePos = 0;
  return true;
}

}  // namespace inflate::reference

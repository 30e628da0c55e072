// Streamed decoding through the engine's callbacks; see stream_decode.h.
//
// The engine hands its callbacks nothing but a 16-bit handle, so the decode in progress is found
// through the one slot below; the tool decodes one stream at a time.
#include "tools/cli/stream_decode.h"

#include "inflate/decompress_dispatch.h"
#include "inflate/status.h"

namespace tools::cli {

namespace {

constexpr std::int16_t kHandle = 1;

struct Decode {
  const platform::module::RandomAccess& file;
  std::uint64_t offset;
  std::uint64_t consumed = 0;
  const DecodedSink& sink;
  const DecodeProgress& progress;
  DecodeResult result;

  bool Hand(std::span<const std::uint8_t> piece) {
    result.size += piece.size();
    if (!sink(piece)) {
      result.sinkFailed = true;
      return false;
    }
    return true;
  }
};

Decode* current = nullptr;

std::int16_t ReadPiece(std::int16_t handle, std::int32_t& count, void* buffer) {
  if (handle != kHandle || !current || count < 0) return inflate::kReadWriteFailure;
  if (!current->file.ReadAt(current->offset + current->consumed,
                            {static_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(count)})) {
    current->result.readFailed = true;
    return inflate::kReadWriteFailure;
  }
  current->consumed += static_cast<std::uint64_t>(count);
  if (current->progress) current->progress(current->consumed, current->result.size);
  return inflate::kOk;
}

std::int16_t WritePiece(std::int16_t handle, std::int32_t& count, const void* buffer) {
  if (handle != kHandle || !current || count < 0) return inflate::kReadWriteFailure;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  return current->Hand({bytes, static_cast<std::size_t>(count)}) ? inflate::kOk : inflate::kReadWriteFailure;
}

}  // namespace

std::string EngineStatusText(std::int16_t status) {
  return std::string(inflate::StatusText(status)) + " (status " + std::to_string(status) + ")";
}

DecodeResult DecodeStream(const platform::module::RandomAccess& file, std::uint64_t offset, std::uint32_t length,
                          const DecodedSink& sink, const DecodeProgress& progress) {
  Decode decode{file, offset, 0, sink, progress, {}};
  if (length > 0x7FFFFFFFu || !base::FitsIn(offset, length, file.Size())) {
    decode.result.status = inflate::kReadWriteFailure;
    decode.result.readFailed = true;
    return decode.result;
  }
  // The engine is started for one stream and cleaned up after it, so the tool keeps no state.
  inflate::DecompressRequest request;
  request.opCode = inflate::kDecompressStart;
  request.startFlags = 2;
  decode.result.status = inflate::DecompressDispatch(&request);
  if (decode.result.status == 0) {
    current = &decode;
    request.opCode = inflate::kDecompressStream;
    request.readProc = ReadPiece;
    request.writeProc = WritePiece;
    request.packedSize = static_cast<std::int32_t>(length);
    request.srcFile = kHandle;
    request.dstFile = kHandle;
    decode.result.status = inflate::DecompressDispatch(&request);
    current = nullptr;
  }
  request.opCode = inflate::kDecompressCleanUp;
  inflate::DecompressDispatch(&request);
  return decode.result;
}

}  // namespace tools::cli

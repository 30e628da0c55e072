// Reading and unpacking the payload; see payload_container.h.
#include "shell/payload_container.h"

#include "fs/bare_name.h"
#include "fs/thirty_two_bit_services.h"
#include "inflate/decompress_dispatch.h"
#include "inflate/standard_callbacks.h"
#include "platform/user/message_box.h"
#include "shell/paths/staging_dir.h"

namespace shell {

namespace kernel = platform::kernel;

namespace {

constexpr std::size_t kPathLimit = 259;

// How one section reaches the executable and makes its files: plain 16-bit calls, or the file layer.
struct SectionAccess {
  const char* caption;  // of the message box for a stream that fails
  std::int32_t (*read)(std::int32_t file, void* buffer, std::uint16_t count);
  std::int32_t (*seek)(std::int32_t file, std::int32_t offset, int origin);
  std::int32_t (*create)(const std::string& path);  // -1 on failure
  void (*close)(std::int32_t file);
  void (*remove)(const std::string& path);
  inflate::ReadProc readProc;
  inflate::WriteProc writeProc;
};

const SectionAccess kSupportFiles = {
    "Updater QARN: UnpackSupportFiles()",
    [](std::int32_t file, void* buffer, std::uint16_t count) -> std::int32_t {
      const std::uint16_t got = kernel::_lread(static_cast<kernel::HFILE>(file), buffer, count);
      return got == static_cast<std::uint16_t>(kernel::HFILE_ERROR) ? -1 : got;
    },
    [](std::int32_t file, std::int32_t offset, int origin) {
      return kernel::_llseek(static_cast<kernel::HFILE>(file), offset, origin);
    },
    [](const std::string& path) -> std::int32_t { return kernel::_lcreat(path, kernel::kNormal); },
    [](std::int32_t file) { kernel::_lclose(static_cast<kernel::HFILE>(file)); },
    [](const std::string& path) { DeleteNamedFile(path); },
    inflate::HandleReadProc,
    inflate::HandleWriteProc,
};

const SectionAccess kOtherFiles = {
    "Updater QARN: UnpackOtherFiles()",
    [](std::int32_t file, void* buffer, std::uint16_t count) -> std::int32_t {
      const std::uint16_t got = fs::FileReadSmall(file, buffer, count);
      return got == static_cast<std::uint16_t>(kernel::HFILE_ERROR) ? -1 : got;
    },
    [](std::int32_t file, std::int32_t offset, int origin) { return fs::FileSeek(file, offset, origin); },
    [](const std::string& path) -> std::int32_t { return fs::FileCreate(path, 0); },
    [](std::int32_t file) { fs::FileClose(file); },
    [](const std::string& path) { fs::FileDelete(path); },
    inflate::FileRefReadProc,
    inflate::FileRefWriteProc,
};

void Report(const SectionAccess& access, const std::string& what) {
  platform::user::MessageBox(platform::user::kNoWindow, what, access.caption, platform::user::MB_OK);
}

// A section's bytes through its access, in order.
class SectionSource final : public PayloadSource {
 public:
  SectionSource(const SectionAccess& access, std::int32_t file) : access_(access), file_(file) {}
  bool Take(std::span<std::uint8_t> out) override {
    return out.empty() || access_.read(file_, out.data(), static_cast<std::uint16_t>(out.size())) ==
                              static_cast<std::int32_t>(out.size());
  }

 private:
  const SectionAccess& access_;
  std::int32_t file_;
};

// Where the payload's data ends: at the trailer. -1 when the size cannot be had.
std::int32_t DataEnd(const SectionAccess& access, std::int32_t file) {
  const std::int32_t here = access.seek(file, 0, 1);
  const std::int32_t size = access.seek(file, 0, 2);
  if (here < 0 || size < kTrailerSize || access.seek(file, here, 0) != here) return -1;
  return size - kTrailerSize;
}

bool UnpackSection(const SectionAccess& access, std::int32_t file) {
  const std::int32_t dataEnd = DataEnd(access, file);
  SectionSource in(access, file);
  std::uint8_t entries = 0;
  if (dataEnd < 0 || !ReadSectionCount(in, entries)) return false;
  for (int i = 0; i < entries; ++i) {
    PayloadEntryHead entry;
    if (!ReadEntryHead(in, entry)) {
      Report(access, "The update is damaged: its payload ends inside the entry of a file.");
      return false;
    }
    const std::uint32_t length = entry.length;
    const std::int32_t start = access.seek(file, 0, 1);
    const std::string path = StagingDir() + "\\" + entry.name;
    if (start < 0 || length > static_cast<std::uint32_t>(dataEnd - start)) {
      // A length that runs past the payload would decode the trailer or beyond; nothing after it
      // can be found either.
      Report(access, "Error decompressing file " + path);
      return false;
    }
    const std::int32_t next = start + static_cast<std::int32_t>(length);

    // Names from the payload must stay in the staging directory, and the companion library's file
    // may not be rewritten under the loaded library; either entry is skipped as one whose file
    // cannot be created.
    const bool mayCreate = fs::IsBareName(entry.name) && path.size() <= kPathLimit && !fs::IsCompanionSource(path);
    const std::int32_t output = mayCreate ? access.create(path) : -1;
    if (output == -1) {
      access.seek(file, next, 0);
      continue;
    }
    inflate::DecompressRequest request;
    request.opCode = inflate::kDecompressStream;
    request.readProc = access.readProc;
    request.writeProc = access.writeProc;
    request.packedSize = static_cast<std::int32_t>(length);
    request.srcFile = fs::LowHandle(file);
    request.dstFile = fs::LowHandle(output);
    request.reserved1 = 9;
    request.reserved2 = 0;
    request.startFlags = 0;
    request.workArea = nullptr;
    request.workAreaSize = 65536;
    request.reserved3 = 0;
    request.progressProc = nullptr;
    const std::int16_t status = inflate::DecompressDispatch(&request);
    if (status != 0) Report(access, "Error decompressing file " + path);
    access.close(output);
    // A partly written file is never used: a partial library would be loaded as if whole. (It
    // stayed until the staging directory went.)
    if (status != 0) access.remove(path);
    // The engine leaves the reader right after the stream when it succeeds; after a failure the
    // reader is put there.
    if (status != 0 || access.seek(file, 0, 1) != next) access.seek(file, next, 0);
  }
  return true;
}

}  // namespace

std::optional<std::uint32_t> ReadPayloadOffset(kernel::HFILE file) {
  std::uint8_t trailer[kTrailerSize];
  if (kernel::_llseek(file, -kTrailerSize, 2) < 0 ||
      kernel::_lread(file, trailer, kTrailerSize) != static_cast<std::uint16_t>(kTrailerSize)) {
    return std::nullopt;
  }
  return ReadPayloadTrailer(trailer);
}

std::optional<PayloadHeader> ReadPayloadHeader(kernel::HFILE file) {
  SectionSource in(kSupportFiles, file);
  PayloadHeader header;
  if (!ReadPayloadHeader(in, header)) return std::nullopt;
  return header;
}

bool UnpackSupportFiles(kernel::HFILE file) { return UnpackSection(kSupportFiles, file); }

bool UnpackOtherFiles(fs::FileRef file) { return UnpackSection(kOtherFiles, file); }

}  // namespace shell

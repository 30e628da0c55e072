// Making an update file.
#include "tools/maker/make_update.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>

#include "fs/check_sum.h"
#include "patch/fork_list.h"
#include "patch/patch_stream.h"
#include "platform/module/file_version.h"
#include "tools/encoder/compress.h"

namespace tools::maker {

namespace {

std::optional<Bytes> ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// 100-nanosecond intervals since 1601-01-01 UTC.
std::uint64_t FileTimeOf(const struct timespec& t) {
  return (static_cast<std::uint64_t>(t.tv_sec) + 11644473600ull) * 10000000ull +
         static_cast<std::uint64_t>(t.tv_nsec) / 100;
}

void DosDateTime(time_t when, std::uint16_t& date, std::uint16_t& time) {
  struct tm local {};
  localtime_r(&when, &local);
  const int year = std::max(local.tm_year + 1900, 1980);
  date = static_cast<std::uint16_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  time = static_cast<std::uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
}

template <std::size_t N>
void CopyText(std::array<char, N>& to, const std::string& text) {
  to.fill(0);
  std::copy_n(text.begin(), std::min(text.size(), N - 1), to.begin());
}

}  // namespace

Bytes CompressStream(const Bytes& data) { return encoder::Compress(data); }

update::SettingsBlock DefaultSettings() {
  update::SettingsBlock s;
  s.valid = 1;
  s.keepOldFile = 0;
  s.outputNaming = 1;
  s.creationTimeSource = 2;
  s.writeTimeSource = 2;
  s.searchDisks = 1;
  s.useOpenDialog = 0;
  s.writeLog = 0;
  s.openFolder = 0;
  return s;
}

std::optional<MakeResult> MakeUpdate(const MakeOptions& options, std::string& error) {
  const auto say = [&](const std::string& line) {
    if (options.progress) options.progress(line);
  };
  if (options.olds.empty() || options.olds.size() > 8) {
    error = "an update knows 1 to 8 old versions";
    return std::nullopt;
  }
  const std::string newName = options.next.filename().string();
  if (!update::IsBareFileName(newName) || newName.size() > 255) {
    error = options.next.string() + ": the new file needs a plain name of at most 255 bytes";
    return std::nullopt;
  }
  const auto next = ReadWhole(options.next);
  if (!next) {
    error = options.next.string() + ": cannot be read";
    return std::nullopt;
  }
  if (next->size() > 0x7FFFFFFF) {
    error = options.next.string() + ": too large (2 GiB at most)";
    return std::nullopt;
  }

  MakeResult result;
  UpdateFileContent content;
  content.settings = options.settings;
  content.settings.newVersionPath = options.next.string();
  content.settings.oldVersionPaths.clear();

  // ---- Records of the old versions, and their distinct contents ----
  struct Content {
    std::uint32_t mask = 0;     // the old versions with this content: one, since identical files share a record
    std::uint32_t checksum = 0;
    std::size_t first = 0;      // the record (and bytes) of that old version
  };
  std::vector<Content> contents;
  std::vector<Bytes> oldBytes;              // per record
  std::vector<std::filesystem::path> oldPaths;  // per record
  for (std::size_t i = 0; i < options.olds.size(); ++i) {
    const std::filesystem::path& path = options.olds[i];
    auto bytes = ReadWhole(path);
    if (!bytes || bytes->size() > 0x7FFFFFFF) {
      error = path.string() + ": cannot be read";
      return std::nullopt;
    }
    if (i > 0) content.settings.oldVersionPaths += "\r\n";
    content.settings.oldVersionPaths += path.string();
    update::UpdateFileRecord r;
    if (const auto version = platform::module::ReadFileVersion(path)) {
      r.versionMS = version->fileVersionMS;
      r.versionLS = version->fileVersionLS;
      result.notes.push_back(path.string() + ": version " + std::to_string(r.versionMS >> 16) + "." +
                             std::to_string(r.versionMS & 0xFFFF) + "." + std::to_string(r.versionLS >> 16) + "." +
                             std::to_string(r.versionLS & 0xFFFF) + " from its version resource");
    }
    r.headChecksum = fs::Crc32({bytes->data(), std::min<std::size_t>(bytes->size(), 1024)});
    r.fileChecksum = fs::Crc32(*bytes);
    CopyText(r.extension, path.has_extension() ? path.extension().string() : std::string());
    // A second copy of an old version gets no record of its own: two records of the same version
    // and checksum would make every target that matches them ambiguous.
    bool duplicate = false;
    for (const update::UpdateFileRecord& earlier : content.olds) {
      if (earlier.fileChecksum != r.fileChecksum || earlier.versionMS != r.versionMS ||
          earlier.versionLS != r.versionLS) {
        continue;
      }
      const std::size_t e = static_cast<std::size_t>(earlier.versionNumber);
      if (oldBytes[e] != *bytes) {
        error = path.string() + " and " + oldPaths[e].string() +
                " differ but have the same version and CRC-32: no update can tell them apart";
        return std::nullopt;
      }
      duplicate = true;
      result.notes.push_back(path.string() + ": the same as " + oldPaths[e].string() + ", served by its record");
    }
    if (duplicate) continue;
    r.versionNumber = static_cast<std::int16_t>(content.olds.size());
    contents.push_back({1u << content.olds.size(), r.fileChecksum, content.olds.size()});
    content.olds.push_back(r);
    oldBytes.push_back(std::move(*bytes));
    oldPaths.push_back(path);
  }

  // ---- The new file's record ----
  update::NewFileRecord n;
  CopyText(n.fileName, newName);
  struct stat info {};
  if (::stat(options.next.c_str(), &info) == 0) {
    n.lastWriteTime = FileTimeOf(info.st_mtim);
    n.creationTime = n.lastWriteTime;
    DosDateTime(info.st_mtim.tv_sec, n.dosDate, n.dosTime);
  }
  n.newIndex = 0;
  content.news.push_back(n);
  const std::uint32_t newChecksum = fs::Crc32(*next);
  content.dfLength = static_cast<std::uint32_t>(next->size());
  content.dfCheckSum = newChecksum;

  // ---- Fork tables: one data fork on each side ----
  Put16(content.oldForkTable, 1);
  Put32(content.oldForkTable, patch::kDataForkType);
  Put16(content.oldForkTable, static_cast<std::uint32_t>(contents.size()));
  for (const Content& c : contents) {
    Put16(content.oldForkTable, 0);
    Put32(content.oldForkTable, c.mask);
    Put32(content.oldForkTable, c.checksum);
  }
  Put16(content.newForkTable, 1);
  Put32(content.newForkTable, patch::kDataForkType);
  Put16(content.newForkTable, 1);
  Put16(content.newForkTable, 0);
  Put32(content.newForkTable, 1);  // new version 0
  Put32(content.newForkTable, newChecksum);
  Put32(content.newForkTable, 0);
  Put32(content.newForkTable, static_cast<std::uint32_t>(next->size()));

  // ---- The patch stream ----
  const bool anyEmpty = std::any_of(oldBytes.begin(), oldBytes.end(), [](const Bytes& b) { return b.empty(); });
  Bytes difference, compressed;
  if (options.method != PatchMethod::kCompressed && !anyEmpty) {
    for (const Content& c : contents) {
      say("difference from " + oldPaths[c.first].string());
      const Bytes body = EncodeDifference(oldBytes[c.first], *next, &result.stats,
                                          [&](std::uint64_t done, std::uint64_t total) {
                                            say("  " + std::to_string(done * 100 / std::max<std::uint64_t>(total, 1)) +
                                                "% of " + std::to_string(total) + " bytes");
                                          });
      difference.push_back(patch::kBlockDifference | 0x01);
      Put32(difference, c.mask);
      Put32(difference, static_cast<std::uint32_t>(body.size()));
      difference.insert(difference.end(), body.begin(), body.end());
    }
    result.differenceSize = difference.size();
  }
  if (options.method == PatchMethod::kCompressed || (options.method == PatchMethod::kSmaller) || anyEmpty) {
    if (options.method == PatchMethod::kDifference) {
      error = "an empty old version can only be served by a compressed block";
      return std::nullopt;
    }
    say("compressing " + options.next.string());
    const Bytes body = CompressStream(*next);
    compressed.push_back(0x01);
    Put32(compressed, static_cast<std::uint32_t>(body.size()));
    compressed.insert(compressed.end(), body.begin(), body.end());
    result.compressedSize = compressed.size();
  }
  const bool useDifference = !difference.empty() && (compressed.empty() || difference.size() <= compressed.size());
  content.patchStream = useDifference ? std::move(difference) : std::move(compressed);
  result.method = useDifference ? "difference" : "compressed";
  result.file = WriteUpdateFile(content);
  return result;
}

}  // namespace tools::maker

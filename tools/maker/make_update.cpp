// Making an update file.
#include "tools/maker/make_update.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <fstream>
#include <iterator>

#include "fs/bare_name.h"
#include "fs/check_sum.h"
#include "patch/fork_list.h"
#include "patch/patch_stream.h"
#include "platform/module/file_version.h"
#include "tools/encoder/compress.h"
#include "tools/encoder/run_in_parallel.h"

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


struct NewFork {
  std::uint16_t id;
  std::uint32_t flags, checksum, offset, size;
};

// A new fork table of one type group, "<df>".
Bytes NewForkTable(const std::vector<NewFork>& forks) {
  Bytes t;
  Put16(t, 1);
  Put32(t, patch::kDataForkType);
  Put16(t, static_cast<std::uint32_t>(forks.size()));
  for (const NewFork& f : forks) {
    Put16(t, f.id);
    Put32(t, f.flags);
    Put32(t, f.checksum);
    Put32(t, f.offset);
    Put32(t, f.size);
  }
  return t;
}

void AppendDifferenceBlock(Bytes& stream, std::uint32_t mask, const Bytes& body) {
  stream.push_back(patch::kBlockDifference | 0x01);
  Put32(stream, mask);
  Put32(stream, static_cast<std::uint32_t>(body.size()));
  stream.insert(stream.end(), body.begin(), body.end());
}

EncodeProgress Progress(const std::function<void(const std::string&)>& say) {
  return [say](std::uint64_t done, std::uint64_t total) {
    say("  " + std::to_string(done * 100 / std::max<std::uint64_t>(total, 1)) + "% of " + std::to_string(total) +
        " bytes");
  };
}

// The new file as difference and compressed blocks together: stretches where the difference
// stream spends more than our encoder needs for the same bytes are carried by compressed blocks
// into forks of their own (flags 3: new version 0, not for a difference block of kind 1), and the
// difference stream produces filler of the same length in their place, into forks that are not
// written (flags 9), so that the old window travels as it would have.
struct CarvedPlan {
  Bytes newForkTable;
  Bytes stream;
  DifferenceStats stats;
  std::size_t regions = 0;
  std::uint64_t carvedBytes = 0;
};

// Each stretch takes three entries of the new fork table, whose ids must stay below 32,768 to sort
// as numbers, and whose list the runtime builds by a linear search per entry.
constexpr std::size_t kMaxCarvedStretches = 2000;

// One distinct old content and the mask of the old versions that have it.
struct OldContent {
  const Bytes* bytes = nullptr;
  std::uint32_t mask = 0;
};

// `cost`: the bits per block that the difference blocks of all the old contents spend together.
std::optional<CarvedPlan> Carve(const std::vector<OldContent>& olds, const Bytes& next,
                                const std::vector<std::uint64_t>& cost,
                                const std::function<void(const std::string&)>& say) {
  // A block is carved out when our encoder needs fewer bytes for it than the difference streams:
  // judged on the block alone, and on its share of the compressed 64 KiB around it (where the
  // compressed stream has more context and relatively less overhead of its own). One compressed
  // block serves every old version, so it is weighed against the difference of all of them
  // together. Only blocks whose difference costs more than a fortieth of their size are tried.
  const auto compressedSize = [&](std::uint64_t begin, std::uint64_t end) {
    const Bytes piece(next.begin() + static_cast<std::ptrdiff_t>(begin), next.begin() + static_cast<std::ptrdiff_t>(end));
    return CompressStream(piece).size();
  };
  constexpr std::uint64_t kWide = 65536;
  constexpr std::uint64_t kPerWide = kWide / kCostBlock;
  // The windows are judged on several threads at once; each decides its own blocks only.
  std::vector<char> carve(cost.size(), 0);
  const std::size_t windows = (cost.size() + kPerWide - 1) / kPerWide;
  std::atomic<std::size_t> nextWindow{0};
  const auto judge = [&] {
    for (std::size_t w; (w = nextWindow++) < windows;) {
      const std::uint64_t wideBegin = w * kWide;
      if (wideBegin >= next.size()) break;
      const std::uint64_t wideEnd = std::min<std::uint64_t>(wideBegin + kWide, next.size());
      const std::size_t first = w * kPerWide, last = std::min<std::size_t>(cost.size(), first + kPerWide);
      std::uint64_t wideBits = 0;
      for (std::size_t b = first; b < last; ++b) wideBits += cost[b];
      if (wideBits / 8 * 40 < wideEnd - wideBegin) continue;
      const double share =
          static_cast<double>(compressedSize(wideBegin, wideEnd)) / static_cast<double>(wideEnd - wideBegin);
      for (std::size_t b = first; b < last; ++b) {
        const std::uint64_t begin = b * kCostBlock;
        if (begin >= next.size()) break;
        const std::uint64_t end = std::min<std::uint64_t>(begin + kCostBlock, next.size());
        const std::uint64_t differenceBytes = cost[b] / 8;
        if (differenceBytes * 40 < end - begin) continue;
        carve[b] = share * static_cast<double>(end - begin) + 8 < static_cast<double>(differenceBytes) ||
                   compressedSize(begin, end) + 32 < differenceBytes;
      }
    }
  };
  encoder::RunInParallel(judge);
  std::vector<Gap> gaps;
  for (std::size_t b = 0; b < carve.size(); ++b) {
    if (!carve[b]) continue;
    const std::uint64_t begin = b * kCostBlock;
    const std::uint64_t end = std::min<std::uint64_t>(begin + kCostBlock, next.size());
    if (!gaps.empty() && gaps.back().end == begin) {
      gaps.back().end = end;
    } else if (gaps.size() < kMaxCarvedStretches) {
      gaps.push_back({begin, end});
    }
  }
  if (gaps.empty()) return std::nullopt;
  say("  " + std::to_string(gaps.size()) + " stretches compress better than they difference");

  CarvedPlan plan;
  std::vector<NewFork> forks;
  std::uint16_t id = 0;
  std::uint64_t at = 0;
  const auto crc = [&](std::uint64_t from, std::uint64_t to) {
    return fs::Crc32({next.data() + from, static_cast<std::size_t>(to - from)});
  };
  for (const Gap& g : gaps) {
    if (g.begin > at) {
      forks.push_back({id++, 1, crc(at, g.begin), static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(g.begin - at)});
    }
    forks.push_back({id++, 0x09, 0, static_cast<std::uint32_t>(g.begin), static_cast<std::uint32_t>(g.end - g.begin)});
    at = g.end;
  }
  if (at < next.size()) {
    forks.push_back({id++, 1, crc(at, next.size()), static_cast<std::uint32_t>(at),
                     static_cast<std::uint32_t>(next.size() - at)});
  }
  for (const OldContent& o : olds) {
    DifferenceStats stats;
    const Bytes body = EncodeDifference(*o.bytes, next, &stats, Progress(say), gaps);
    AppendDifferenceBlock(plan.stream, o.mask, body);
    plan.stats += stats;
  }
  for (const Gap& g : gaps) {
    forks.push_back({id, 3, crc(g.begin, g.end), static_cast<std::uint32_t>(g.begin),
                     static_cast<std::uint32_t>(g.end - g.begin)});
    const Bytes piece(next.begin() + static_cast<std::ptrdiff_t>(g.begin), next.begin() + static_cast<std::ptrdiff_t>(g.end));
    const Bytes compressed = CompressStream(piece);
    plan.stream.push_back(patch::kBlockKeyed | 0x01);
    Put32(plan.stream, patch::kDataForkType);
    Put16(plan.stream, id);
    Put32(plan.stream, static_cast<std::uint32_t>(compressed.size()));
    plan.stream.insert(plan.stream.end(), compressed.begin(), compressed.end());
    plan.carvedBytes += g.end - g.begin;
    ++id;
  }
  plan.newForkTable = NewForkTable(forks);
  plan.regions = gaps.size();
  return plan;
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
  if (!fs::IsBareName(newName) || newName.size() > 255) {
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
  // The runtime reads past these two strings, but they go out to every user of the update: the
  // versions are named by their file names alone, not by the folders of the vendor's build.
  content.settings.newVersionPath = options.next.filename().string();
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
    content.settings.oldVersionPaths += path.filename().string();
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
  const Bytes singleFork = NewForkTable({{0, 1, newChecksum, 0, static_cast<std::uint32_t>(next->size())}});

  // ---- The patch stream ----
  const bool anyEmpty = std::any_of(oldBytes.begin(), oldBytes.end(), [](const Bytes& b) { return b.empty(); });
  Bytes difference, differenceTable = singleFork, compressed;
  if (options.method != PatchMethod::kCompressed && !anyEmpty) {
    std::vector<OldContent> sides;
    std::vector<std::uint64_t> cost;  // of all the difference blocks together
    for (const Content& c : contents) {
      say("difference from " + oldPaths[c.first].string());
      std::vector<std::uint64_t> own;
      DifferenceStats stats;
      const Bytes body = EncodeDifference(oldBytes[c.first], *next, &stats, Progress(say), {}, &own);
      AppendDifferenceBlock(difference, c.mask, body);
      result.stats += stats;
      sides.push_back({&oldBytes[c.first], c.mask});
      cost.resize(std::max(cost.size(), own.size()), 0);
      for (std::size_t b = 0; b < own.size(); ++b) cost[b] += own[b];
    }
    // Stretches that compress better than they difference are carved out.
    if (auto carved = Carve(sides, *next, cost, say);
        carved && carved->stream.size() + carved->newForkTable.size() < difference.size() + singleFork.size()) {
      difference = std::move(carved->stream);
      differenceTable = std::move(carved->newForkTable);
      result.stats = carved->stats;
      result.notes.push_back(std::to_string(carved->regions) + " stretches of the new file (" +
                             std::to_string(carved->carvedBytes) + " bytes) go as compressed blocks");
    }
    result.differenceSize = difference.size() + differenceTable.size() - singleFork.size();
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
  const bool useDifference = !difference.empty() && (compressed.empty() || result.differenceSize <= compressed.size());
  content.newForkTable = useDifference ? std::move(differenceTable) : singleFork;
  content.patchStream = useDifference ? std::move(difference) : std::move(compressed);
  result.method = useDifference ? "difference" : "compressed";
  result.file = WriteUpdateFile(content);
  return result;
}

}  // namespace tools::maker

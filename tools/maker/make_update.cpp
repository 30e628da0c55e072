// Making an update file.
#include "tools/maker/make_update.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>

#include "fs/bare_name.h"
#include "fs/check_sum.h"
#include "patch/fork_list.h"
#include "patch/patch_stream.h"
#include "platform/host/host_io.h"
#include "platform/kernel/dos_services.h"
#include "platform/kernel32/kernel32.h"
#include "platform/module/file_version.h"
#include "tools/encoder/compress.h"
#include "tools/encoder/run_in_parallel.h"
#include "tools/maker/difference_encoder_matches.h"
#include "tools/maker/make_update_input.h"
#include "tools/maker/spill_store.h"

namespace tools::maker {

namespace {

// The CRC-32 of `data`, read in pieces that the pace is told of.
std::uint32_t PacedCrc32(std::span<const std::uint8_t> data, const ReadPace& pace) {
  constexpr std::size_t kPiece = 4u << 20;
  std::uint32_t reg = 0xFFFFFFFFu;
  for (std::size_t at = 0; at < data.size(); at += kPiece) {
    const std::span<const std::uint8_t> piece = data.subspan(at, std::min(kPiece, data.size() - at));
    reg = fs::Crc32Update(reg, piece);
    if (pace) pace(piece.size());
  }
  return ~reg;
}

bool SameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b, const ReadPace& pace) {
  if (a.size() != b.size()) return false;
  constexpr std::size_t kPiece = 4u << 20;
  for (std::size_t at = 0; at < a.size(); at += kPiece) {
    const std::size_t n = std::min(kPiece, a.size() - at);
    if (!std::equal(a.begin() + static_cast<std::ptrdiff_t>(at), a.begin() + static_cast<std::ptrdiff_t>(at + n),
                    b.begin() + static_cast<std::ptrdiff_t>(at))) {
      return false;
    }
    if (pace) pace(2 * n);
  }
  return true;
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

// A patch stream as it is to be written: block headers held here, the blocks' bodies in stores.
class StreamParts {
 public:
  void Put(const Bytes& bytes) {
    if (parts_.empty() || parts_.back().store) parts_.push_back({});
    parts_.back().bytes.insert(parts_.back().bytes.end(), bytes.begin(), bytes.end());
    size_ += bytes.size();
  }
  void Put(std::shared_ptr<const SpillStore> store, std::uint64_t offset, std::uint64_t length) {
    parts_.push_back({{}, std::move(store), offset, length});
    size_ += length;
  }
  std::uint64_t size() const { return size_; }
  bool WriteTo(const UpdateSink& write, std::string& error) const {
    const std::function<bool(std::span<const std::uint8_t>)> put = [&](std::span<const std::uint8_t> bytes) {
      return write(bytes, error);
    };
    for (const Part& p : parts_) {
      if (!(p.store ? p.store->Read(p.offset, p.length, put, error) : put(p.bytes))) return false;
    }
    return true;
  }

 private:
  struct Part {
    Bytes bytes;
    std::shared_ptr<const SpillStore> store;  // or the bytes
    std::uint64_t offset = 0, length = 0;
  };
  std::vector<Part> parts_;
  std::uint64_t size_ = 0;
};

// Bytes of a compressed body in a store.
struct Stored {
  std::shared_ptr<const SpillStore> store;
  std::uint64_t offset = 0, length = 0;
};

EncodeProgress Progress(const std::function<void(const std::string&)>& say) {
  return [say](std::uint64_t done, std::uint64_t total) {
    say("  " + std::to_string(done * 100 / std::max<std::uint64_t>(total, 1)) + "% of " + std::to_string(total) +
        " bytes");
  };
}

// The new file as difference and compressed blocks together: stretches where the difference
// stream would spend more than our encoder needs for the same bytes, or that the new file has in
// place of nothing in the old one, are carried by compressed blocks into forks of their own
// (flags 3: new version 0, not selected by a difference block of kind 1). In their place a
// difference block produces filler, into forks that are not written (flags 9), as long as the old
// bytes they stand for (none for an insertion), and more where the new file leaves old data out,
// so that its old window, which slides with the bytes produced, stays over the old data it needs.
struct CarvedPlan {
  Bytes newForkTable;
  StreamParts stream;
  DifferenceStats stats;
  std::vector<std::uint64_t> cost;  // of all the difference blocks together
  std::size_t regions = 0;
  std::uint64_t carvedBytes = 0;
};

// Each stretch takes up to three entries of the new fork table, and each filler up to two, whose
// ids must stay below 32,768 to sort as numbers, and whose list the runtime builds by a linear
// search per entry.
constexpr std::size_t kMaxCarvedStretches = 2000;

// One distinct old content, the mask of the old versions that have it, and where the new file's
// stretches lie in it.
struct OldContent {
  std::span<const std::uint8_t> bytes;
  std::uint32_t mask = 0;
  std::vector<LongMatch> matches;  // all long matches
  std::vector<LongMatch> course;   // their Anchors
};

// Sorted, disjoint stretches of both lists, merged where they touch.
std::vector<Gap> Union(const std::vector<Gap>& a, const std::vector<Gap>& b) {
  std::vector<Gap> all(a);
  all.insert(all.end(), b.begin(), b.end());
  std::sort(all.begin(), all.end(), [](const Gap& x, const Gap& y) { return x.begin < y.begin; });
  std::vector<Gap> merged;
  for (const Gap& g : all) {
    if (!merged.empty() && g.begin <= merged.back().end) {
      // Overlapping stretches stand for about the old bytes of the longer one.
      const std::uint64_t joined = std::max(merged.back().end, g.end);
      if (g.end - g.begin > merged.back().end - merged.back().begin) merged.back().old = g.old;
      merged.back().old += (joined - merged.back().begin) - std::max(g.end - g.begin, merged.back().end - merged.back().begin);
      merged.back().end = joined;
    } else if (merged.size() < kMaxCarvedStretches) {
      merged.push_back(g);
    }
  }
  return merged;
}

// Stretches that the new file inserts between two matches of an old content. The difference
// stream would carry them as bytes produced, and every byte produced slides the window ahead of the
// old data that comes next; out of the stream they cost the window nothing. A long insertion is
// carried so at once; a shorter one once those let through would together put the window further
// ahead than the 98,304 bytes it spares behind the data it serves. (Short ones are left to the
// judgement of cost: carried alone, without the context around them, they compress poorly.)
std::vector<Gap> InsertedStretches(const std::vector<OldContent>& olds) {
  constexpr std::uint64_t kLong = 16384;
  constexpr std::uint64_t kShortest = 512;
  constexpr std::uint64_t kSpare = 98304;
  std::vector<Gap> gaps;
  for (const OldContent& o : olds) {
    std::vector<Gap> own;
    std::uint64_t ahead = 0;  // bytes the window runs ahead of the old data
    LongMatch previous{};      // before the first match: the files start together
    for (const LongMatch& m : o.course) {
      const std::uint64_t from = previous.next + previous.length;
      const std::int64_t net = (static_cast<std::int64_t>(previous.old) - static_cast<std::int64_t>(previous.next)) -
                               (static_cast<std::int64_t>(m.old) - static_cast<std::int64_t>(m.next));
      const std::uint64_t newGap = m.next - from;
      if (net > 0 && newGap > 0) {
        const auto inserted = static_cast<std::uint64_t>(net);
        if (inserted >= kLong || (newGap >= kShortest && ahead + inserted > kSpare)) {
          own.push_back({from, m.next, newGap > inserted ? newGap - inserted : 0});
        } else {
          ahead += inserted;
        }
      } else if (net < 0) {
        ahead -= std::min(ahead, static_cast<std::uint64_t>(-net));
      }
      previous = m;
    }
    gaps = Union(gaps, own);
  }
  return gaps;
}

// Compressed pieces of the new file, each made once however many plans want it: the bodies of
// the stretches carried apart, and the sizes that judge which stretches compress better.
class Pieces {
 public:
  Pieces(std::span<const std::uint8_t> next, const ReadPace& pace, ScratchSpace& space)
      : next_(next), pace_(pace), bodyStore_(std::make_shared<SpillStore>(space)) {}

  // The compressed bodies of `gaps`, in their order. Long stretches are parsed on every processor
  // in turn, the others one per processor at once (the stream does not depend on the threads).
  // Each body is kept as soon as it is made, so that few are in memory at once.
  std::vector<Stored> Bodies(const std::vector<Gap>& gaps) {
    std::vector<Stored> bodies(gaps.size());
    std::vector<std::size_t> small;
    std::mutex keeping;
    const auto keep = [&](std::size_t i, const Bytes& body) {
      const std::lock_guard<std::mutex> lock(keeping);
      bodies[i] = {bodyStore_, bodyStore_->size(), body.size()};
      bodyStore_->Append(body);
    };
    for (std::size_t i = 0; i < gaps.size(); ++i) {
      if (const auto found = bodies_.find({gaps[i].begin, gaps[i].end}); found != bodies_.end()) {
        bodies[i] = found->second;
      } else if (gaps[i].end - gaps[i].begin >= kLong) {
        const std::uint64_t offset = bodyStore_->size();
        encoder::CompressTo(Stretch(gaps[i].begin, gaps[i].end), UINT64_MAX, 0, pace_,
                            [this](std::span<const std::uint8_t> piece) { bodyStore_->Append(piece); });
        bodies[i] = {bodyStore_, offset, bodyStore_->size() - offset};
      } else {
        small.push_back(i);
      }
    }
    std::atomic<std::size_t> next{0};
    encoder::RunInParallel([&] {
      for (std::size_t k; (k = next++) < small.size();) {
        keep(small[k], encoder::Compress(Stretch(gaps[small[k]].begin, gaps[small[k]].end), 1, pace_));
      }
    });
    for (std::size_t i = 0; i < gaps.size(); ++i) bodies_[{gaps[i].begin, gaps[i].end}] = bodies[i];
    return bodies;
  }

  // The compressed size of new[begin, end); safe on several threads at once.
  std::size_t Size(std::uint64_t begin, std::uint64_t end) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (const auto found = sizes_.find({begin, end}); found != sizes_.end()) return found->second;
    }
    const std::size_t size = encoder::Compress(Stretch(begin, end), 1, pace_).size();
    const std::lock_guard<std::mutex> lock(mutex_);
    sizes_[{begin, end}] = size;
    return size;
  }

 private:
  static constexpr std::uint64_t kLong = 4 * 65536;  // four blocks of the compressed stream
  std::span<const std::uint8_t> Stretch(std::uint64_t begin, std::uint64_t end) const {
    return next_.subspan(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
  }

  std::span<const std::uint8_t> next_;
  const ReadPace& pace_;
  // Every body made, for every plan that wants it.
  std::shared_ptr<SpillStore> bodyStore_;
  std::map<std::pair<std::uint64_t, std::uint64_t>, Stored> bodies_;
  std::mutex mutex_;  // guards sizes_
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> sizes_;
};

// Every difference block and compressed block of the plan, and its new fork table. The first old
// content's block places the fillers; the others produce the same ones, since the forks are shared.
// Nothing when the difference blocks together grow past `limit` bytes. A `judging` plan, whose
// costs decide which stretches to carry apart, is made without copies from new data inside copies
// from old data: the stretches carried apart take new data out of the stream, and blocks that
// such copies made cheap in the plan without them would stay in the difference at a higher cost
// (mariadbd: 1.3% larger).
std::optional<CarvedPlan> BuildPlan(const std::vector<OldContent>& olds, std::span<const std::uint8_t> next, const std::vector<Gap>& gaps,
                                    Pieces& pieces, ScratchSpace& space, const std::function<void(const std::string&)>& say,
                                    const ReadPace& pace, std::uint64_t limit = UINT64_MAX, bool judging = false) {
  CarvedPlan plan;
  std::vector<Filler> fillers;
  const auto bodies = std::make_shared<SpillStore>(space);  // of the difference blocks
  for (std::size_t i = 0; i < olds.size(); ++i) {
    DifferencePlan dp;
    dp.gaps = gaps;
    dp.matches = &olds[i].matches;
    dp.course = &olds[i].course;
    dp.placeFillers = i == 0;
    dp.newDataWithinCopies = !judging;
    dp.fillers = fillers;
    if (limit != UINT64_MAX) dp.bitLimit = (limit - std::min<std::uint64_t>(limit, plan.stream.size())) * 8;
    dp.drain = [&bodies](std::span<const std::uint8_t> piece) { bodies->Append(piece); };
    const std::uint64_t offset = bodies->size();
    DifferenceBlock block = EncodeDifference(olds[i].bytes, next, dp, Progress(say), pace);
    if (block.abandoned) return std::nullopt;
    if (i == 0) fillers = block.fillers;
    const std::uint64_t length = bodies->size() - offset;
    Bytes header{static_cast<std::uint8_t>(patch::kBlockDifference | 0x01)};
    Put32(header, olds[i].mask);
    Put32(header, static_cast<std::uint32_t>(length));
    plan.stream.Put(header);
    plan.stream.Put(bodies, offset, length);
    plan.stats += block.stats;
    plan.cost.resize(std::max(plan.cost.size(), block.cost.size()), 0);
    for (std::size_t b = 0; b < block.cost.size(); ++b) plan.cost[b] += block.cost[b];
  }

  std::vector<NewFork> forks;
  std::uint16_t id = 0;
  const auto crc = [&](std::uint64_t from, std::uint64_t to) {
    return PacedCrc32(next.subspan(from, static_cast<std::size_t>(to - from)), pace);
  };
  std::size_t f = 0;
  const auto real = [&](std::uint64_t from, std::uint64_t to) {
    // A filler at `to` stands for the gap that begins there.
    for (; f < fillers.size() && fillers[f].at <= to; ++f) {
      if (fillers[f].at > from) {
        forks.push_back({id++, 1, crc(from, fillers[f].at), static_cast<std::uint32_t>(from),
                         static_cast<std::uint32_t>(fillers[f].at - from)});
        from = fillers[f].at;
      }
      forks.push_back({id++, 0x09, 0, static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(fillers[f].length)});
    }
    if (to > from) {
      forks.push_back({id++, 1, crc(from, to), static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to - from)});
    }
  };
  std::uint64_t at = 0;
  for (const Gap& g : gaps) {
    real(at, g.begin);
    at = g.end;
  }
  real(at, next.size());
  const std::vector<Stored> compressed = pieces.Bodies(gaps);
  for (std::size_t i = 0; i < gaps.size(); ++i) {
    const Gap& g = gaps[i];
    forks.push_back({id, 3, crc(g.begin, g.end), static_cast<std::uint32_t>(g.begin),
                     static_cast<std::uint32_t>(g.end - g.begin)});
    Bytes header{static_cast<std::uint8_t>(patch::kBlockKeyed | 0x01)};
    Put32(header, patch::kDataForkType);
    Put16(header, id);
    Put32(header, static_cast<std::uint32_t>(compressed[i].length));
    plan.stream.Put(header);
    plan.stream.Put(compressed[i].store, compressed[i].offset, compressed[i].length);
    plan.carvedBytes += g.end - g.begin;
    ++id;
  }
  plan.newForkTable = NewForkTable(forks);
  plan.regions = gaps.size();
  return plan;
}

// Blocks of kCostBlock new bytes whose difference costs more than our encoder needs for them:
// judged on the block alone, and on its share of the compressed 64 KiB around it (where the
// compressed stream has more context and relatively less overhead of its own). One compressed
// block serves every old version, so it is weighed against the difference of all of them
// together (`cost`, bits per block). Only blocks whose difference costs more than a fortieth of
// their size are tried.
std::vector<Gap> CompressBetter(std::span<const std::uint8_t> next, const std::vector<std::uint64_t>& cost, Pieces& pieces) {
  const auto compressedSize = [&](std::uint64_t begin, std::uint64_t end) { return pieces.Size(begin, end); };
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
      gaps.back().old = end - gaps.back().begin;
    } else if (gaps.size() < kMaxCarvedStretches) {
      gaps.push_back({begin, end, end - begin});
    }
  }
  return gaps;
}

// Of the stretches that CompressBetter chose, those whose compressed body, now made, is smaller
// than the difference it replaces. The blocks were judged by their shares of wider windows, and
// a stretch carried alone compresses worse than its share: without the history before it and with
// code tables of its own.
std::vector<Gap> PayingStretches(const std::vector<Gap>& gaps, const std::vector<std::uint64_t>& cost, Pieces& pieces) {
  // Its block header, its fork entries and the filler that stands for it.
  constexpr std::uint64_t kStretchBytes = 64;
  const std::vector<Stored> bodies = pieces.Bodies(gaps);
  std::vector<Gap> paying;
  for (std::size_t i = 0; i < gaps.size(); ++i) {
    std::uint64_t bits = 0;
    for (std::uint64_t b = gaps[i].begin / kCostBlock; b * kCostBlock < gaps[i].end && b < cost.size(); ++b) bits += cost[b];
    if (bodies[i].length + kStretchBytes < bits / 8) paying.push_back(gaps[i]);
  }
  return paying;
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

std::optional<MakeResult> MakeUpdate(const MakeOptions& options, const UpdateSink& write, std::string& error) {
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
  // Every file is measured before any is read: one past the format's limit is refused at once.
  std::vector<std::filesystem::path> files(options.olds);
  files.push_back(options.next);
  for (const std::filesystem::path& path : files) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec && size > 0x7FFFFFFF) {
      error = path.string() + ": " + std::to_string(size) + " bytes, too large (2 GiB at most)";
      return std::nullopt;
    }
  }
  const std::unique_ptr<MappedInput> nextFile = MappedInput::Open(options.next);
  if (!nextFile || nextFile->bytes().size() > 0x7FFFFFFF) {
    error = options.next.string() + ": cannot be read";
    return std::nullopt;
  }
  const std::span<const std::uint8_t> next = nextFile->bytes();
  // Every old version stays mapped until the end, those served by another's record too, for the
  // bound drops the pages of every file it was given.
  std::vector<std::unique_ptr<MappedInput>> oldFiles;
  // An input that another program changes while it is read (a build writing it again) may have
  // been read as parts of two versions, or as zeros where it was cut short: nothing made of it
  // can be trusted.
  const auto changed = [&] {
    for (std::size_t i = 0; i < oldFiles.size(); ++i) {
      if (oldFiles[i]->Changed()) return std::optional<std::filesystem::path>(options.olds[i]);
    }
    if (nextFile->Changed()) return std::optional<std::filesystem::path>(options.next);
    return std::optional<std::filesystem::path>();
  };
  const auto refuseChanged = [&] {
    const std::optional<std::filesystem::path> path = changed();
    if (path) error = path->string() + ": changed while the update was made";
    return path.has_value();
  };
  // The passes read the files through their mappings; what they leave resident stays below this.
  constexpr std::uint64_t kResidentInputs = 64ull << 20;
  ResidentBound bound(kResidentInputs);
  const ReadPace pace = bound.Pace();
  bound.Add(nextFile.get());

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
  std::vector<std::span<const std::uint8_t>> oldBytes;  // per record
  std::vector<std::filesystem::path> oldPaths;  // per record
  for (std::size_t i = 0; i < options.olds.size(); ++i) {
    const std::filesystem::path& path = options.olds[i];
    oldFiles.push_back(MappedInput::Open(path));
    if (!oldFiles.back() || oldFiles.back()->bytes().size() > 0x7FFFFFFF) {
      error = path.string() + ": cannot be read";
      return std::nullopt;
    }
    bound.Add(oldFiles.back().get());
    const std::span<const std::uint8_t> bytes = oldFiles.back()->bytes();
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
    r.headChecksum = fs::Crc32(bytes.first(std::min<std::size_t>(bytes.size(), 1024)));
    r.fileChecksum = PacedCrc32(bytes, pace);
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
      if (!SameBytes(oldBytes[e], bytes, pace)) {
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
    oldBytes.push_back(bytes);
    oldPaths.push_back(path);
  }

  // ---- The new file's record ----
  update::NewFileRecord n;
  CopyText(n.fileName, newName);
  if (const auto written = platform::host::LastWriteTime(options.next)) {
    const platform::kernel32::FILETIME time = platform::kernel32::FileTimeOfUnix(written->seconds, written->nanoseconds);
    n.lastWriteTime = std::uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime;
    n.creationTime = n.lastWriteTime;
    platform::kernel::DosDateTimeOf(written->seconds, &n.dosDate, &n.dosTime);
  }
  n.newIndex = 0;
  content.news.push_back(n);
  const std::uint32_t newChecksum = PacedCrc32(next, pace);
  content.dfLength = static_cast<std::uint32_t>(next.size());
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
  const Bytes singleFork = NewForkTable({{0, 1, newChecksum, 0, static_cast<std::uint32_t>(next.size())}});

  if (refuseChanged()) return std::nullopt;

  // ---- The patch stream ----
  const bool anyEmpty = std::any_of(oldBytes.begin(), oldBytes.end(), [](std::span<const std::uint8_t> b) { return b.empty(); });
  // A make of files with little in common holds several streams about the size of the new file
  // until the smallest is known: past options.streamMemory, they wait in scratch files.
  ScratchSpace space(options.scratchFolder.empty() ? std::filesystem::temp_directory_path() : options.scratchFolder,
                     options.streamMemory);
  std::optional<StreamParts> difference, compressed;
  Bytes differenceTable = singleFork;
  if (options.method != PatchMethod::kCompressed && !anyEmpty) {
    std::vector<OldContent> sides;
    for (const Content& c : contents) {
      say("matching " + oldPaths[c.first].string());
      bool ambiguous = false;
      std::vector<LongMatch> matches = FindLongMatches(oldBytes[c.first], next, nullptr, &ambiguous, pace);
      std::vector<LongMatch> course = Anchors(next, matches);
      if (ambiguous) {
        // Stretches the old file holds more than once, chosen again along the course they gave.
        matches = FindLongMatches(oldBytes[c.first], next, &course, nullptr, pace);
        course = Anchors(next, matches);
      }
      sides.push_back({oldBytes[c.first], c.mask, std::move(matches), std::move(course)});
    }
    const std::vector<Gap> inserted = InsertedStretches(sides);
    say("difference from " + oldPaths[contents.front().first].string() +
        (sides.size() > 1 ? " and " + std::to_string(sides.size() - 1) + " more" : std::string()));
    // Each start (with the long insertions out of the stream, and, where there are any, also
    // without: carried alone they may compress worse than their difference) is followed by the
    // stretches that compress better than they difference; the smallest plan wins.
    const auto size = [](const CarvedPlan& p) { return p.stream.size() + p.newForkTable.size(); };
    const auto same = [](const Gap& x, const Gap& y) { return x.begin == y.begin && x.end == y.end; };
    std::optional<CarvedPlan> best;
    Pieces pieces(next, pace, space);
    // A later start whose difference alone grows past twice the best plan so far is given up:
    // its stretches would have to compress to less than half their difference to win, and
    // judging them is most of make's time (the window that drifts without the insertions carried
    // makes the rest of the file cost as much as literals).
    constexpr std::uint64_t kGiveUpFactor = 2;
    for (const std::vector<Gap>& start : inserted.empty() ? std::vector<std::vector<Gap>>{inserted}
                                                          : std::vector<std::vector<Gap>>{inserted, {}}) {
      std::optional<CarvedPlan> first =
          BuildPlan(sides, next, start, pieces, space, say, pace, best ? kGiveUpFactor * size(*best) : UINT64_MAX, true);
      if (!first) {
        say("  without " + std::to_string(inserted.size()) + " long insertions carried apart: past twice the size, given up");
        continue;
      }
      CarvedPlan plan = std::move(*first);
      const std::vector<Gap> carved = Union(start, PayingStretches(CompressBetter(next, plan.cost, pieces), plan.cost, pieces));
      if (!std::equal(carved.begin(), carved.end(), start.begin(), start.end(), same)) {
        say("  " + std::to_string(carved.size()) + " stretches go as compressed blocks");
        CarvedPlan second = std::move(*BuildPlan(sides, next, carved, pieces, space, say, pace));
        if (size(second) < size(plan)) plan = std::move(second);
      }
      say("  with " + std::to_string(start.size()) + " long insertions carried apart: " + std::to_string(size(plan)) + " bytes");
      if (!best || size(plan) < size(*best)) best = std::move(plan);
    }
    CarvedPlan& plan = *best;
    difference = std::move(plan.stream);
    differenceTable = std::move(plan.newForkTable);
    result.stats = plan.stats;
    if (plan.regions > 0) {
      result.notes.push_back(std::to_string(plan.regions) + " stretches of the new file (" +
                             std::to_string(plan.carvedBytes) + " bytes) go as compressed blocks");
    }
    result.differenceSize = difference->size() + differenceTable.size() - singleFork.size();
  }
  if (options.method == PatchMethod::kCompressed || (options.method == PatchMethod::kSmaller) || anyEmpty) {
    if (options.method == PatchMethod::kDifference) {
      error = "an empty old version can only be served by a compressed block";
      return std::nullopt;
    }
    say("compressing " + options.next.string());
    // Beside a difference, the compressed stream is wanted only while it stays smaller: the
    // comparison ends as soon as it passes the difference's size.
    constexpr std::uint64_t kHeader = 5;  // flag byte and length
    const bool race = difference && options.method == PatchMethod::kSmaller;
    const auto body = std::make_shared<SpillStore>(space);
    if (encoder::CompressTo(next, race ? std::max<std::uint64_t>(result.differenceSize, kHeader) - kHeader : UINT64_MAX,
                            0, pace, [&body](std::span<const std::uint8_t> piece) { body->Append(piece); })) {
      Bytes header{0x01};
      Put32(header, static_cast<std::uint32_t>(body->size()));
      compressed.emplace();
      compressed->Put(header);
      compressed->Put(body, 0, body->size());
      result.compressedSize = compressed->size();
    } else {
      say("  the compressed stream grows past the difference's size: stopped");
    }
  }
  const bool useDifference = difference && (!compressed || result.differenceSize <= compressed->size());
  content.newForkTable = useDifference ? std::move(differenceTable) : singleFork;
  const StreamParts& stream = useDifference ? *difference : *compressed;
  result.method = useDifference ? "difference" : "compressed";
  if (refuseChanged()) return std::nullopt;
  if (const std::string failed = space.error(); !failed.empty()) {
    error = failed;
    return std::nullopt;
  }
  const UpdateFileFrame frame = FrameUpdateFile(content, static_cast<std::uint32_t>(stream.size()));
  if (frame.head.size() + stream.size() + frame.tail.size() > 0xFFFFFFFFu) {
    error = options.next.string() + ": its update would pass the 4 GiB that an update file's offsets reach";
    return std::nullopt;
  }
  if (!write(frame.head, error) || !stream.WriteTo(write, error) || !write(frame.tail, error)) return std::nullopt;
  result.fileSize = frame.head.size() + stream.size() + frame.tail.size();
  return result;
}

std::optional<MakeResult> MakeUpdate(const MakeOptions& options, std::string& error) {
  Bytes file;
  const auto keep = [&file](std::span<const std::uint8_t> bytes, std::string&) {
    file.insert(file.end(), bytes.begin(), bytes.end());
    return true;
  };
  std::optional<MakeResult> made = MakeUpdate(options, keep, error);
  if (made) made->file = std::move(file);
  return made;
}

}  // namespace tools::maker

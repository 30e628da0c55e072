// `uqarn-tool inspect` of update files: the settings, the old-version and new-file records, the two
// fork tables and the blocks of the patch stream, as JSON with the numbers the file stores, or in
// words (update_report.h).
//
// The file is read with the update file reader (so a file that the runtime would refuse is
// reported with its reason); the fork tables and the block headers are listed here as they are
// stored, each bounded by its table or stream.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/byte_reader.h"
#include "fs/file_ops.h"
#include "patch/fork_table.h"
#include "patch/patch_stream.h"
#include "platform/module/version_info.h"
#include "tools/cli/inspectors.h"
#include "tools/cli/update_report.h"
#include "tools/maker/file_layer_paths.h"
#include "update/file/file_rec.h"
#include "update/file/update_file.h"

namespace tools::cli {

namespace {

using nlohmann::json;

// Turns an update file into one JSON report, which is printed as it stands or handed to
// DescribeUpdateFile for the wording. UpdateFileReport opens and validates the file first, since
// the header it reads gives the offsets and lengths that ReadAt, ForkTable and PatchStream work
// from. Failures travel inside the JSON: an "error" at the top level replaces the rest of the
// report, while one inside a fork table or a block marks where that listing stopped.
std::string Hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", v);
  return text;
}

// Spells the type with its high byte first, so 0x49434F4E gives "ICON". Bytes outside printable
// ASCII become '?', because the JSON library's dump throws by default on text that is not valid
// UTF-8.
std::string TypeText(std::uint32_t type) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>(type >> shift);
    text += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return text;
}

// The result has exactly the asked length or is nullopt: a seek that lands elsewhere and a short
// read both count as failures. A length of 0 gives an empty vector without a read.
std::optional<std::vector<std::uint8_t>> ReadAt(fs::FileRef file, std::uint32_t offset, std::uint32_t length) {
  std::vector<std::uint8_t> bytes(length);
  if (fs::FileSeek(file, static_cast<std::int32_t>(offset), 0) != static_cast<std::int32_t>(offset)) return std::nullopt;
  if (length > 0 && fs::FileRead(file, bytes.data(), static_cast<std::int32_t>(length)) != static_cast<std::int32_t>(length)) {
    return std::nullopt;
  }
  return bytes;
}

// A fork table as the engine reads it (patch/fork_table.h), group by group.
json ForkTable(const std::vector<std::uint8_t>& bytes, patch::ForkTableKind kind) {
  json groups = json::array();
  if (bytes.empty()) return groups;
  patch::ForkTableBytes table(bytes);
  // Both callbacks work on groups: entry appends to groups.back(), so a group has to be announced
  // before its entries.
  const auto group = [&](std::uint32_t type, std::int16_t) {
    groups.push_back({{"type", TypeText(type)}, {"entries", json::array()}});
  };
  const auto entry = [&](const patch::ForkEntry& e, std::uint32_t) {
    json out = {{"id", e.id}};
    if (kind == patch::ForkTableKind::kNew) {
      out["flags"] = Hex(e.flags);
      out["checksum"] = Hex(e.checksum);
      out["offset"] = e.offset;
      out["size"] = e.size;
    } else {
      // For an old table the flags field is reported as the version mask, and offset and size are
      // left out.
      out["versionMask"] = Hex(e.flags);
      out["checksum"] = Hex(e.checksum);
    }
    groups.back()["entries"].push_back(out);
    return true;
  };
  const auto read = patch::ReadForkTable(table, kind, {group, entry});
  // Groups collected before the failure stay in the list, and the error follows them as its last
  // element.
  if (!read) groups.push_back({{"error", read.error()}});
  return groups;
}

// Steps from header to header; the bodies are neither read nor decoded, so a damaged body does not
// show here.
json PatchStream(fs::FileRef file, const update::UpdateFileHeader& h) {
  json blocks = json::array();
  // Positions are 64-bit so that the sum of two 32-bit header fields cannot wrap: offset
  // 0xFFFFFFF0 with length 0x20 ends at 0x100000010, not at 0x10.
  std::uint64_t at = h.patchOffset;
  const std::uint64_t end = std::uint64_t{h.patchOffset} + h.patchLength;
  while (at < end) {
    // Near the end, fewer bytes than the largest header may be left. Asking for no more than those
    // keeps data after the stream from being read as part of a header.
    const auto bytes = ReadAt(file, static_cast<std::uint32_t>(at),
                              static_cast<std::uint32_t>(std::min<std::uint64_t>(patch::kMaxBlockHeaderSize, end - at)));
    if (!bytes || bytes->empty()) break;
    base::ByteReader in(*bytes);
    patch::PatchBlockHeader header;
    const bool whole = patch::ReadPatchBlockHeader(in, header);
    const std::uint32_t flags = bytes->front();
    // Hex gives eight digits and flags holds one byte, so substr(6) keeps the last two: 0x0A is
    // shown as "0A". The low three bits are reported apart, as newVersions.
    json block = {{"offset", at}, {"flags", Hex(flags).substr(6)}, {"newVersions", flags & 7}};
    if (flags & patch::kBlockKeyed) {
      block["kind"] = flags & patch::kBlockDifference ? "difference (keyed)" : "compressed (keyed)";
    } else if (flags & patch::kBlockDifference) {
      block["kind"] = flags & patch::kBlockDataForkOnly ? "difference (data fork only)" : "difference";
    } else {
      block["kind"] = "compressed (sequential)";
    }
    // Without a whole header there is no length to step by, so the block is listed with what its
    // first byte tells and the walk ends.
    if (!whole) {
      block["error"] = "the block header runs past the end of the stream";
      blocks.push_back(block);
      break;
    }
    if (flags & patch::kBlockKeyed) {
      block["type"] = TypeText(header.type);
      block["id"] = header.id;
    } else if (header.oldMask) {
      block["oldMask"] = Hex(*header.oldMask);
    }
    block["length"] = header.length;
    // A block at 1000 with a 12-byte header and a 300-byte body puts next at 1312. If the stream
    // ended at 1200, the block would still be listed, with the error, and the loop would then stop
    // because at has passed end.
    const std::uint64_t next = at + header.size + header.length;
    if (next > end) block["error"] = "the body runs past the end of the stream";
    blocks.push_back(block);
    at = next;
  }
  return blocks;
}

}  // namespace

// A quick test on the first 12 bytes; the records are checked later, in UpdateFileReport. The size
// comes first because the comparisons index up to head[11]. Each format number is matched as a low
// byte followed by a zero byte.
bool LooksLikeUpdateFile(std::span<const std::uint8_t> head) {
  return head.size() >= 12 && std::equal(update::kSignature.begin(), update::kSignature.end(), head.begin()) &&
         head[8] == update::kFormatMajor && head[9] == 0 && head[10] == update::kFormatMinor && head[11] == 0;
}

json UpdateFileReport(const std::filesystem::path& path) {
  maker::UseFileLayer();
  const auto dos = maker::DosPathOf(path);
  const fs::FileRef file = dos ? fs::FileOpen(*dos, update::kOpenReadShared) : fs::kBadFileRef;
  json out = {{"file", path.string()}, {"kind", "update-file"}};
  if (file == fs::kBadFileRef) {
    out["error"] = "cannot be opened";
    return out;
  }
  base::Error error;
  update::UpdateFileHeader h;
  std::vector<update::UpdateFileRecord> olds;
  std::vector<update::NewFileRecord> news;
  // The order matters: the record readers take the header that ReadUpdateFileHeader fills in. The
  // chain stops at the first failure, so error keeps that step's reason for the message below.
  const bool valid = update::ReadUpdateSettings(file, &error) && update::ReadUpdateFileHeader(file, h, &error) &&
                     update::ReadOldRecords(file, h, olds, SIZE_MAX, &error) &&
                     update::ReadNewRecords(file, h, news, SIZE_MAX, &error);
  if (!valid) {
    fs::FileClose(file);
    out["error"] = std::string(update::kNotValidMessage) + " (" + error.message + ")";
    return out;
  }
  const auto settingsOffset = update::ReadSettingsOffset(file);
  // When the offset or the block cannot be read, the report simply has no "settings" key, so a
  // reader of the JSON has to test for it.
  if (const auto s = settingsOffset ? update::ReadSettingsBlock(file, *settingsOffset) : std::nullopt) {
    out["settings"] = {{"keepOldFile", s->keepOldFile}, {"outputNaming", s->outputNaming},
                       {"outputName", s->outputName}, {"creationTimeSource", s->creationTimeSource},
                       {"writeTimeSource", s->writeTimeSource}, {"promptText", s->promptText},
                       {"searchDisks", s->searchDisks}, {"useOpenDialog", s->useOpenDialog},
                       {"writeLog", s->writeLog}, {"openFolder", s->openFolder},
                       {"searchFolder", s->searchFolder}, {"builtFrom", s->newVersionPath},
                       {"oldVersionPaths", s->oldVersionPaths}};
  }
  // Each table and the stream are given as an [offset, length] pair, in the numbers that the reads
  // below use.
  out["header"] = {{"dfLength", h.dfLength}, {"dfCheckSum", Hex(h.dfCheckSum)},
                   {"oldForkTable", {h.oldForkTableOffset, h.oldForkTableLength}},
                   {"newForkTable", {h.newForkTableOffset, h.newForkTableLength}},
                   {"patchStream", {h.patchOffset, h.patchLength}}};
  out["oldVersions"] = json::array();
  for (const update::UpdateFileRecord& r : olds) {
    out["oldVersions"].push_back({{"versionNumber", r.versionNumber}, {"version", platform::module::FormatVersion(r.versionMS, r.versionLS)},
                                  {"headChecksum", Hex(r.headChecksum)}, {"fileChecksum", Hex(r.fileChecksum)},
                                  {"extension", std::string(r.Extension())}});
  }
  out["newFiles"] = json::array();
  for (const update::NewFileRecord& r : news) {
    out["newFiles"].push_back({{"newIndex", r.newIndex}, {"fileName", std::string(r.FileName())},
                               {"creationTime", r.creationTime}, {"lastWriteTime", r.lastWriteTime},
                               {"dosDate", r.dosDate}, {"dosTime", r.dosTime}});
  }
  const auto oldTable = ReadAt(file, h.oldForkTableOffset, h.oldForkTableLength);
  const auto newTable = ReadAt(file, h.newForkTableOffset, h.newForkTableLength);
  // The key is set even when the table could not be read; its value is then an empty array.
  out["oldForks"] = oldTable ? ForkTable(*oldTable, patch::ForkTableKind::kOld) : json::array();
  out["newForks"] = newTable ? ForkTable(*newTable, patch::ForkTableKind::kNew) : json::array();
  out["blocks"] = PatchStream(file, h);
  fs::FileClose(file);
  return out;
}

int InspectUpdateFile(const std::filesystem::path& path, bool asJson) {
  const json out = UpdateFileReport(path);
  if (asJson) std::cout << out.dump(2) << "\n";
  // The JSON form has already gone to standard output, error included, so a script gets a document
  // even on failure. Errors noted inside fork tables or blocks are not at the top level and leave
  // the status at 0.
  if (out.contains("error")) {
    std::cerr << "uqarn-tool inspect: " << path.string() << ": " << out["error"].get<std::string>() << "\n";
    return 1;
  }
  if (!asJson) std::cout << DescribeUpdateFile(out, path.filename().string());
  return 0;
}

}  // namespace tools::cli

// `uqarn-tool inspect` of update executables: the payload's four names and both sections' files,
// each with its compressed and its decoded size.
//
// The payload is read as an index and each stream is decoded as it is read into a sink that only
// counts, so an executable whose streams expand without bound is inspected in little memory. The
// update file it carries is decoded into a private folder of its own (removed at once, and by a
// signal) and reported as `inspect` reports any update file, so one look tells what the
// executable will do.
#include <cstdlib>
#include <iostream>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/host/exit_cleanup.h"
#include "tools/cli/input_file.h"
#include "tools/cli/inspectors.h"
#include "tools/cli/output_file.h"
#include "tools/cli/stream_decode.h"
#include "tools/cli/update_report.h"
#include "tools/packer/pack.h"

namespace tools::cli {

namespace {

// The report of the update file that the payload carries under `name`; nothing when it carries
// none or it cannot be decoded.
std::optional<nlohmann::json> CarriedUpdateReport(const InputFile& in, const packer::PayloadIndex& payload) {
  const packer::PayloadEntryPlace* entry = nullptr;
  for (const packer::PayloadEntryPlace& place : payload.otherFiles) {
    if (!payload.updateFile.empty() && place.name == payload.updateFile) entry = &place;
  }
  if (!entry) return std::nullopt;
  const char* base = std::getenv("TMPDIR");
  std::string folder = std::string(base && *base ? base : "/tmp") + "/uqarn-inspect-XXXXXX";
  if (!::mkdtemp(folder.data())) return std::nullopt;
  platform::host::GuardHostFolder(folder);
  std::optional<nlohmann::json> report;
  {
    OutputFile out;
    std::string error;
    const std::string file = folder + "/update";
    if (out.Prepare(file, {}, false, error)) {
      const DecodeResult decoded = DecodeStream(in, entry->offset, entry->length, [&](std::span<const std::uint8_t> piece) {
        return out.Write(piece, error);
      });
      if (decoded.status == 0 && out.Commit(0600, error)) report = UpdateFileReport(file);
    }
  }
  platform::host::RemoveHostTreeRaw(folder.c_str());
  platform::host::UnguardHostFolder();
  if (!report || report->contains("error")) return std::nullopt;
  (*report)["file"] = entry->name;  // not the private copy's path
  return report;
}

}  // namespace

bool LooksLikeUpdateExecutable(std::span<const std::uint8_t> tail) { return packer::HasTrailer(tail); }

int InspectUpdateExecutable(const std::filesystem::path& path, bool json) {
  std::string error;
  const auto in = InputFile::Open(path.string(), error);
  if (!in) {
    std::cerr << "uqarn-tool inspect: " << error << "\n";
    return 1;
  }
  const auto read = packer::ReadPayloadIndex(*in);
  if (const auto* problem = std::get_if<std::string>(&read)) {
    if (json) std::cout << nlohmann::json{{"file", path.string()}, {"kind", "update-executable"}, {"error", *problem}}.dump(2) << "\n";
    std::cerr << "uqarn-tool inspect: " << path.string() << ": " << *problem << "\n";
    return 1;
  }
  const packer::PayloadIndex& p = std::get<packer::PayloadIndex>(read);
  int status = 0;
  auto describe = [&status, &in](const std::vector<packer::PayloadEntryPlace>& entries) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& entry : entries) {
      nlohmann::json item = {{"name", entry.name}, {"compressedSize", entry.length}};
      const DecodeResult decoded =
          DecodeStream(*in, entry.offset, entry.length, [](std::span<const std::uint8_t>) { return true; });
      if (decoded.status == 0) {
        item["size"] = decoded.size;
      } else {
        item["error"] = decoded.readFailed ? std::string("cannot be read to its end") : EngineStatusText(decoded.status);
        status = 1;
      }
      list.push_back(item);
    }
    return list;
  };
  nlohmann::json out = {{"file", path.string()},
                        {"kind", "update-executable"},
                        {"runtimeSize", p.payloadOffset},
                        {"languageLibrary", p.languageLibrary},
                        {"splashPicture", p.splashPicture},
                        {"readmeText", p.readmeText},
                        {"updateFile", p.updateFile},
                        {"supportFiles", describe(p.supportFiles)},
                        {"otherFiles", describe(p.otherFiles)}};
  const std::optional<nlohmann::json> carried = CarriedUpdateReport(*in, p);
  if (json) {
    if (carried) out["update"] = *carried;
    std::cout << out.dump(2) << "\n";
    return status;
  }
  const auto piece = [](const std::string& name, const char* none) { return name.empty() ? std::string(none) : name; };
  const std::size_t files = out["supportFiles"].size() + out["otherFiles"].size();
  std::cout << path.filename().string() << ": update executable, a runtime of " << p.payloadOffset
            << " bytes with a payload of " << files << (files == 1 ? " file" : " files") << "\n\n"
            << "  It applies:       " << piece(p.updateFile, "none") << "\n"
            << "  Its language:     " << piece(p.languageLibrary, "none") << "\n"
            << "  Its splash:       " << piece(p.splashPicture, "none") << "\n"
            << "  Its readme:       " << piece(p.readmeText, "none") << "\n\n";
  for (const auto& [title, key] : {std::pair{"Support files, unpacked first", "supportFiles"},
                                   std::pair{"Other files", "otherFiles"}}) {
    std::cout << title << " (" << out[key].size() << "):\n";
    for (const auto& item : out[key]) {
      std::cout << "  " << item["name"].get<std::string>() << ": ";
      if (item.contains("size")) std::cout << item["size"].get<std::size_t>() << " bytes";
      else std::cout << "DAMAGED, " << item["error"].get<std::string>();
      std::cout << " (" << item["compressedSize"].get<std::size_t>() << " bytes compressed)\n";
    }
  }
  if (carried) std::cout << "\n" << DescribeUpdateFile(*carried, p.updateFile);
  return status;
}

}  // namespace tools::cli

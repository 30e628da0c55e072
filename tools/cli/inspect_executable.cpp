// `uqarn-tool inspect` of update executables: the payload's four names and both sections' files,
// each with its compressed and its decoded size.
//
// The payload is read as an index and each stream is decoded as it is read into a sink that only
// counts, so an executable whose streams expand without bound is inspected in little memory.
#include <iostream>

#include <nlohmann/json.hpp>

#include "tools/cli/input_file.h"
#include "tools/cli/inspectors.h"
#include "tools/cli/stream_decode.h"
#include "tools/packer/pack.h"

namespace tools::cli {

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
  if (json) {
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
  if (!p.updateFile.empty()) {
    std::cout << "\nuqarn-tool unpack writes these files; uqarn-tool inspect on " << p.updateFile
              << " then tells what the update does.\n";
  }
  return status;
}

}  // namespace tools::cli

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
  auto orNone = [](const std::string& name) { return name.empty() ? std::string("(none)") : name; };
  std::cout << "// " << path.filename().string() << ": update executable, runtime of " << p.payloadOffset
            << " bytes with a payload appended\n"
            << "Language library: " << orNone(p.languageLibrary) << "\n"
            << "Splash picture:   " << orNone(p.splashPicture) << "\n"
            << "Readme text:      " << orNone(p.readmeText) << "\n"
            << "Update file:      " << orNone(p.updateFile) << "\n";
  for (const auto& [title, key] : {std::pair{"Support files", "supportFiles"}, std::pair{"Other files", "otherFiles"}}) {
    std::cout << title << " (" << out[key].size() << "):\n";
    for (const auto& item : out[key]) {
      std::cout << "  " << item["name"].get<std::string>() << ": " << item["compressedSize"].get<std::size_t>()
                << " bytes compressed, ";
      if (item.contains("size")) std::cout << item["size"].get<std::size_t>() << " bytes\n";
      else std::cout << "DAMAGED: " << item["error"].get<std::string>() << "\n";
    }
  }
  return status;
}

}  // namespace tools::cli

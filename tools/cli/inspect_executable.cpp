// `uqarn-tool inspect` of update executables: the payload's four names and both sections' files,
// each with its compressed and its decoded size.
#include <iostream>

#include <nlohmann/json.hpp>

#include "inflate/status.h"
#include "tools/cli/host_file.h"
#include "tools/cli/inspectors.h"
#include "tools/packer/pack.h"

namespace tools::cli {

bool LooksLikeUpdateExecutable(std::span<const std::uint8_t> tail) { return packer::HasTrailer(tail); }

int InspectUpdateExecutable(const std::filesystem::path& path, bool json) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!ReadHostFile(path, bytes, error)) {
    std::cerr << path.string() << ": " << error << "\n";
    return 1;
  }
  const auto read = packer::ReadUpdateExecutable(bytes);
  if (const auto* problem = std::get_if<std::string>(&read)) {
    if (json) std::cout << nlohmann::json{{"file", path.string()}, {"kind", "update-executable"}, {"error", *problem}}.dump(2) << "\n";
    std::cerr << path.string() << ": " << *problem << "\n";
    return 1;
  }
  const auto& exe = std::get<packer::UpdateExecutable>(read);
  const packer::Payload& p = exe.payload;
  int status = 0;
  auto describe = [&status](const std::vector<packer::PayloadEntry>& entries) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& entry : entries) {
      nlohmann::json item = {{"name", entry.name}, {"compressedSize", entry.stream.size()}};
      const auto decoded = packer::DecodeEntry(entry);
      if (const auto* data = std::get_if<std::vector<std::uint8_t>>(&decoded)) {
        item["size"] = data->size();
      } else {
        const std::int16_t engine = std::get<std::int16_t>(decoded);
        item["error"] = std::string(inflate::StatusText(engine)) + " (status " + std::to_string(engine) + ")";
        status = 1;
      }
      list.push_back(item);
    }
    return list;
  };
  nlohmann::json out = {{"file", path.string()},
                        {"kind", "update-executable"},
                        {"runtimeSize", exe.payloadOffset},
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
  std::cout << "// " << path.filename().string() << ": update executable, runtime of " << exe.payloadOffset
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

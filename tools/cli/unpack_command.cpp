// `uqarn-tool unpack EXE DIR`: writes the files of an update executable's payload into DIR, so
// that a payload can be examined, or packed again onto a newer runtime.
#include <cstdio>
#include <memory>

#include "inflate/status.h"
#include "tools/cli/commands.h"
#include "tools/cli/host_file.h"
#include "tools/packer/pack.h"

namespace tools::cli {

namespace {

int RunUnpack(const std::string& executable, const std::string& folder, bool force) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!ReadHostFile(executable, bytes, error)) {
    std::fprintf(stderr, "uqarn-tool unpack: %s: %s\n", executable.c_str(), error.c_str());
    return 1;
  }
  const auto read = packer::ReadUpdateExecutable(bytes);
  if (const auto* problem = std::get_if<std::string>(&read)) {
    std::fprintf(stderr, "uqarn-tool unpack: %s: %s\n", executable.c_str(), problem->c_str());
    return 1;
  }
  const packer::Payload& payload = std::get<packer::UpdateExecutable>(read).payload;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "uqarn-tool unpack: %s: %s\n", folder.c_str(), ec.message().c_str());
    return 1;
  }
  int status = 0;
  for (const auto* section : {&payload.supportFiles, &payload.otherFiles}) {
    for (const packer::PayloadEntry& entry : *section) {
      const auto name = packer::PayloadNameOf(entry.name);
      if (!name || *name != entry.name) {
        std::fprintf(stderr, "uqarn-tool unpack: refused the entry \"%s\": not a plain file name\n", entry.name.c_str());
        status = 1;
        continue;
      }
      const std::filesystem::path target = std::filesystem::path(folder) / entry.name;
      if (!force && std::filesystem::exists(std::filesystem::symlink_status(target, ec))) {
        std::fprintf(stderr, "uqarn-tool unpack: %s exists (--force replaces it)\n", target.c_str());
        status = 1;
        continue;
      }
      const auto decoded = packer::DecodeEntry(entry);
      if (const auto* engine = std::get_if<std::int16_t>(&decoded)) {
        std::fprintf(stderr, "uqarn-tool unpack: %s: damaged stream: %s (status %d)\n", entry.name.c_str(),
                     std::string(inflate::StatusText(*engine)).c_str(), *engine);
        status = 1;
        continue;
      }
      if (!WriteHostFileAtomically(target, std::get<std::vector<std::uint8_t>>(decoded), 0644, error)) {
        std::fprintf(stderr, "uqarn-tool unpack: %s: %s\n", target.c_str(), error.c_str());
        status = 1;
        continue;
      }
      std::printf("%s\n", target.c_str());
    }
  }
  return status;
}

}  // namespace

void AddUnpackCommand(CLI::App& app, int& status) {
  auto* cmd = app.add_subcommand("unpack", "Write the files of an update executable's payload into a folder");
  struct Options {
    std::string executable, folder;
    bool force = false;
  };
  auto options = std::make_shared<Options>();
  cmd->add_option("EXE", options->executable, "The update executable")->required();
  cmd->add_option("DIR", options->folder, "The folder to write into (made if missing)")->required();
  cmd->add_flag("--force", options->force, "Replace files that already exist in DIR");
  cmd->callback([&status, options] { status = RunUnpack(options->executable, options->folder, options->force); });
}

}  // namespace tools::cli

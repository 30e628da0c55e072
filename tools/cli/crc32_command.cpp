// `uqarn-tool crc32 FILE...`: placeholder until the checksum library lands.
#include "tools/cli/commands.h"

namespace tools::cli {

void AddCrc32Command(CLI::App& app, int& status) {
  auto* cmd = app.add_subcommand("crc32", "Print the CRC-32 of each file, like the usual checksum tools");
  static std::vector<std::string> files;
  cmd->add_option("FILE", files, "Files to checksum")->required();
  cmd->callback([&status] { status = 1; });
}

}  // namespace tools::cli

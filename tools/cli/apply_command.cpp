// `uqarn-tool apply UPDATE TARGET [-o OUT]`: rebuilds the new file from TARGET and the update file
// with the patch engine, with no user interface. The work is tools/maker/apply_update.
#include <iostream>

#include "tools/cli/commands.h"
#include "tools/maker/apply_update.h"

namespace tools::cli {

void AddApplyCommand(CLI::App& app, int& status) {
  auto* cmd = app.add_subcommand(
      "apply", "Rebuild the new file from an old version and an update file, without a user interface");
  struct Options {
    std::string update;
    std::string target;
    std::string output;
  };
  auto options = std::make_shared<Options>();
  cmd->add_option("UPDATE", options->update, "The update file")->required();
  cmd->add_option("TARGET", options->target, "The old version to rebuild from")->required();
  cmd->add_option("-o,--output", options->output,
                  "Where the new file goes (default: beside TARGET, the new file's name with \".new\" added)");
  cmd->callback([&status, options] {
    std::optional<std::filesystem::path> output;
    if (!options->output.empty()) output = options->output;
    const maker::ApplyResult result = maker::ApplyUpdate(options->update, options->target, output);
    if (!result.ok) {
      std::cerr << "uqarn-tool apply: " << result.message << "\n";
      status = 1;
      return;
    }
    std::cout << result.message << "\n";
    status = 0;
  });
}

}  // namespace tools::cli

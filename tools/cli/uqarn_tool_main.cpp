// Entry of uqarn-tool: builds the command line, runs the chosen subcommand, returns its status.
#include <csignal>

#include "tools/cli/commands.h"

int main(int argc, char** argv) {
  // A file that outgrows the process's size limit makes its write fail, to be reported and
  // cleaned up, instead of ending the process on the spot with its temporaries left behind.
  std::signal(SIGXFSZ, SIG_IGN);
  CLI::App app{"uqarn-tool: makes, inspects and applies Updater QARN updates."};
  app.require_subcommand(1);
  app.set_help_all_flag("--help-all", "Print the help of every subcommand");

  int status = 0;
  tools::cli::AddCrc32Command(app, status);
  tools::cli::AddLangCommand(app, status);
  tools::cli::AddApplyCommand(app, status);
  tools::cli::AddMakeCommand(app, status);
  tools::cli::AddInspectCommand(app, status);
  tools::cli::AddCompressCommand(app, status);
  tools::cli::AddDecompressCommand(app, status);
  tools::cli::AddPackCommand(app, status);
  tools::cli::AddUnpackCommand(app, status);

  CLI11_PARSE(app, argc, argv);
  return status;
}

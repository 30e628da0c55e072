// Entry of uqarn-tool: builds the command line, runs the chosen subcommand, returns its status:
// 0 when the work succeeded, 1 when it failed (a file, a format, a check), 2 for a usage error.
// No input ends the process any other way: whatever a subcommand throws is reported as its failure.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <new>

#include "tools/cli/commands.h"
#include "tools/cli/nearest_command.h"

namespace {

// The subcommand that the command line chose, for the prefix of a message; "" before one is known.
std::string ChosenSubcommand(const CLI::App& app) {
  const std::vector<CLI::App*> chosen = app.get_subcommands();
  return chosen.empty() ? std::string() : chosen.front()->get_name();
}

std::string Prefix(const std::string& subcommand) {
  return subcommand.empty() ? std::string("uqarn-tool: ") : "uqarn-tool " + subcommand + ": ";
}

}  // namespace

int main(int argc, char** argv) {
  // A file that outgrows the process's size limit makes its write fail, to be reported and
  // cleaned up, instead of ending the process on the spot with its temporaries left behind.
  std::signal(SIGXFSZ, SIG_IGN);
  // A reader of our standard output that goes away (`| head`) makes the write fail instead.
  std::signal(SIGPIPE, SIG_IGN);
  CLI::App app{"uqarn-tool: makes, inspects and applies Updater QARN updates."};
  app.require_subcommand(1);
  app.set_help_all_flag("--help-all", "Print the help of every subcommand");
  app.set_version_flag("--version", "uqarn-tool " UQARN_VERSION, "Print the version of uqarn-tool and exit");
  app.footer("Run 'uqarn-tool SUBCOMMAND --help' for the options and an example of each subcommand.");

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
  tools::cli::AddKeygenCommand(app, status);
  tools::cli::AddSignCommand(app, status);
  tools::cli::AddVerifyCommand(app, status);

  // A first word that is no option and no subcommand is a mistyped subcommand, as git treats it.
  std::vector<std::string> names;
  const CLI::App& definition = app;
  for (const CLI::App* sub : definition.get_subcommands([](const CLI::App*) { return true; })) {
    names.push_back(sub->get_name());
  }
  if (argc > 1 && argv[1][0] != '-' && std::find(names.begin(), names.end(), argv[1]) == names.end()) {
    std::fprintf(stderr, "uqarn-tool: %s\n", tools::cli::UnknownCommandMessage(argv[1], names).c_str());
    return 2;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);  // --help, --help-all, --version
  } catch (const CLI::ParseError& e) {
    const std::string subcommand = ChosenSubcommand(app);
    std::fprintf(stderr, "%s%s\nRun 'uqarn-tool %s--help' for usage.\n", Prefix(subcommand).c_str(), e.what(),
                 subcommand.empty() ? "" : (subcommand + " ").c_str());
    return 2;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%snot enough memory for the work\n", Prefix(ChosenSubcommand(app)).c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s%s\n", Prefix(ChosenSubcommand(app)).c_str(), e.what());
    return 1;
  }
  return status;
}

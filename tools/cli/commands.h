// The subcommands of uqarn-tool. Each Add...Command registers one subcommand on the application;
// its callback leaves the process exit status in `status` (0 success, 1 failure, as the help says).
// The commands themselves live beside this file, one per file, and call into the libraries.
#pragma once

#include <CLI/CLI.hpp>

namespace tools::cli {

// Add a line here and a file <name>_command.cpp beside this one for each new subcommand.
void AddCrc32Command(CLI::App& app, int& status);
void AddLangCommand(CLI::App& app, int& status);
void AddApplyCommand(CLI::App& app, int& status);
void AddMakeCommand(CLI::App& app, int& status);
void AddInspectCommand(CLI::App& app, int& status);
void AddCompressCommand(CLI::App& app, int& status);
void AddDecompressCommand(CLI::App& app, int& status);
void AddPackCommand(CLI::App& app, int& status);
void AddUnpackCommand(CLI::App& app, int& status);
void AddKeygenCommand(CLI::App& app, int& status);
void AddSignCommand(CLI::App& app, int& status);
void AddVerifyCommand(CLI::App& app, int& status);

}  // namespace tools::cli

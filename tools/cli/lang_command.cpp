// `uqarn-tool lang SCRIPT -o FILE`: compiles a resource script into a language library (an NE
// resource-only module). The compiler itself is tools/rc; this file only wires the command line.
#include <fstream>
#include <iostream>

#include "tools/cli/commands.h"
#include "tools/rc/compiler.h"

namespace tools::cli {

void AddLangCommand(CLI::App& app, int& status) {
  auto* cmd = app.add_subcommand("lang", "Compile a resource script into a language library (NE resource module)");
  struct Options {
    std::string script;
    std::string output;
    std::string moduleName;
  };
  auto options = std::make_shared<Options>();
  cmd->add_option("SCRIPT", options->script, "Resource script (.rc), see docs/resource-script.md")->required();
  cmd->add_option("-o,--output", options->output, "Module to write (e.g. english.ulg)")->required();
  cmd->add_option("--module-name", options->moduleName, "Module name (default: the output's name in upper case)");
  cmd->callback([&status, options] {
    rc::CompileOptions compile;
    compile.moduleName = options->moduleName;
    if (compile.moduleName.empty()) {
      compile.moduleName = std::filesystem::path(options->output).stem().string();
      for (char& c : compile.moduleName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    auto module = rc::CompileScriptFile(options->script, compile);
    if (!module) {
      std::cerr << module.error() << "\n";
      status = 1;
      return;
    }
    std::ofstream out(options->output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(module->data()), static_cast<std::streamsize>(module->size()));
    out.close();
    if (!out) {
      std::cerr << options->output << ": cannot write\n";
      status = 1;
      return;
    }
    status = 0;
  });
}

}  // namespace tools::cli

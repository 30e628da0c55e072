// `uqarn-tool lang SCRIPT -o FILE`: compiles a resource script into a language library (an NE
// resource-only module). The compiler itself is tools/rc; this file only wires the command line.
#include <memory>

#include "tools/cli/command_options.h"
#include "tools/cli/commands.h"
#include "tools/cli/output_file.h"
#include "tools/rc/compiler.h"
#include "tools/rc/text_fit.h"

namespace tools::cli {

// Registers the lang subcommand and, when it is chosen, compiles the script and stores the exit
// status through the reference. The options sit in a shared pointer that the callback copies,
// because the callback runs after this function has returned. Inputs and output are checked before
// the compiler runs, and the module gets its final name only at the commit, after a complete
// write.
void AddLangCommand(CLI::App& app, int& status) {
  auto* cmd = app.add_subcommand("lang", "Compile a resource script into a language library (NE resource module)");
  struct Options {
    CommonOptions common;
    std::string script;
    std::string output;
    std::string moduleName;
  };
  auto options = std::make_shared<Options>();
  cmd->add_option("SCRIPT", options->script, "Resource script (.rc), see docs/resource-script.md")->required();
  cmd->add_option("-o,--output", options->output, "Module to write (e.g. english.ulg)")->required();
  cmd->add_option("--module-name", options->moduleName, "Module name (default: the output's name in upper case)");
  AddCommonOptions(*cmd, options->common, true, "  uqarn-tool lang french.rc -o french.ulg");
  cmd->callback([&status, options] {
    const CommonOptions& common = options->common;
    if (const auto problem = CheckInputs({options->script})) {
      status = Fail(common, *problem);
      return;
    }
    // The script is passed along as an input so that the output can be checked against it.
    const std::string inputs[] = {options->script};
    OutputFile out;
    std::string error;
    if (!out.Prepare(options->output, inputs, common.force, error)) {
      status = Fail(common, error);
      return;
    }
    rc::CompileOptions compile;
    compile.moduleName = options->moduleName;
    if (compile.moduleName.empty()) {
      // For out/german.ulg the stem is "german" and the name becomes "GERMAN". The cast to
      // unsigned char is needed because toupper is undefined for negative values.
      compile.moduleName = std::filesystem::path(options->output).stem().string();
      for (char& c : compile.moduleName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    auto module = rc::CompileScriptFile(options->script, compile);
    if (!module) {
      status = Fail(common, module.error());
      return;
    }
    if (common.verbosity() != Verbosity::kQuiet) {
      // Texts that do not fit are only warned about; the module is still written and the status
      // stays 0.
      for (const std::string& warning : rc::FindTextsThatDoNotFit(*module)) {
        Note(common, "warning: " + options->script + ": " + warning);
      }
    }
    status = out.Write(*module, error) && out.Commit(0644, error) ? 0 : Fail(common, error);
  });
}

}  // namespace tools::cli

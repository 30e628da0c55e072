// `uqarn-tool make --new NEW OLD... -o UPDATE`: writes an update file that turns any of the old
// versions into the new one, then proves it by applying it to every old version. The work is
// tools/maker; this file maps the command line onto the settings of the update file.
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <map>

#include "fs/bare_name.h"
#include "tools/cli/commands.h"
#include "tools/maker/apply_update.h"
#include "tools/maker/make_update.h"

namespace tools::cli {

namespace {

std::optional<std::vector<std::uint8_t>> Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct MakeCommandOptions {
  std::string next;
  std::vector<std::string> olds;
  std::string output;
  std::string keepOld = "keep";
  std::string naming = "target";
  std::string outputName;
  std::string creationTime = "recorded";
  std::string writeTime = "recorded";
  std::string prompt;
  bool searchDisks = true;
  bool openDialog = false;
  bool log = false;
  bool openFolder = false;
  std::string searchFolder;
  std::string method = "smaller";
  bool quiet = false;
  bool noCheck = false;
};

int RunMake(const MakeCommandOptions& o) {
  maker::MakeOptions options;
  options.next = o.next;
  for (const std::string& old : o.olds) options.olds.emplace_back(old);
  update::SettingsBlock& s = options.settings = maker::DefaultSettings();
  const std::map<std::string, std::uint8_t> keep{{"keep", 0}, {"delete", 1}, {"ask", 2}};
  const std::map<std::string, std::uint8_t> naming{{"ask", 0}, {"target", 1}, {"file-name", 2}, {"output-name", 3}};
  const std::map<std::string, std::uint8_t> times{{"written", 0}, {"update", 1}, {"recorded", 2}, {"target", 3}};
  s.keepOldFile = keep.at(o.keepOld);
  s.outputNaming = naming.at(o.naming);
  s.outputName = o.outputName;
  s.creationTimeSource = times.at(o.creationTime);
  s.writeTimeSource = times.at(o.writeTime);
  s.promptText = o.prompt;
  s.searchDisks = o.searchDisks ? 1 : 0;
  s.useOpenDialog = o.openDialog ? 1 : 0;
  s.writeLog = o.log ? 1 : 0;
  s.openFolder = o.openFolder ? 1 : 0;
  s.searchFolder = o.searchFolder;
  if (s.outputNaming == 3 && !fs::IsBareName(s.outputName)) {
    std::cerr << "uqarn-tool make: --naming output-name needs a bare --output-name\n";
    return 1;
  }
  for (const std::string* text : {&s.outputName, &s.promptText, &s.searchFolder}) {
    if (text->size() > 259) {
      std::cerr << "uqarn-tool make: \"" << *text << "\" is longer than 259 bytes\n";
      return 1;
    }
  }
  options.method = o.method == "difference"   ? maker::PatchMethod::kDifference
                   : o.method == "compressed" ? maker::PatchMethod::kCompressed
                                              : maker::PatchMethod::kSmaller;
  if (!o.quiet) options.progress = [](const std::string& line) { std::cerr << line << "\n"; };

  std::string error;
  const auto made = maker::MakeUpdate(options, error);
  if (!made) {
    std::cerr << "uqarn-tool make: " << error << "\n";
    return 1;
  }
  {
    std::ofstream out(o.output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(made->file.data()), static_cast<std::streamsize>(made->file.size()));
    if (!out.flush()) {
      std::cerr << "uqarn-tool make: " << o.output << ": cannot be written\n";
      return 1;
    }
  }

  // The proof: every old version rebuilds the new file exactly.
  if (!o.noCheck) {
    const auto expected = Slurp(o.next);
    for (const std::string& old : o.olds) {
      const std::filesystem::path rebuilt =
          std::filesystem::path(o.output).parent_path() / (".uqarn-check-" + std::to_string(::getpid()));
      const maker::ApplyResult applied = maker::ApplyUpdate(o.output, old, rebuilt);
      const auto got = applied.ok ? Slurp(rebuilt) : std::nullopt;
      std::error_code ignored;
      std::filesystem::remove(rebuilt, ignored);
      if (!applied.ok || !got || got != expected) {
        std::cerr << "uqarn-tool make: the update does not rebuild " << o.next << " from " << old << ": "
                  << (applied.ok ? std::string("the bytes differ") : applied.message) << "\n";
        std::filesystem::remove(o.output, ignored);
        return 1;
      }
    }
  }
  for (const std::string& note : made->notes) std::cerr << note << "\n";
  if (!o.quiet && made->differenceSize) {
    const maker::DifferenceStats& st = made->stats;
    std::cerr << "difference: " << st.literals << " literals, " << st.newCopies << " copies from new data ("
              << st.newCopyBytes << " bytes), " << st.oldCopies << " copies from old data (" << st.oldCopyBytes
              << " bytes), " << st.patches << " byte patches (" << st.fillers << " of them fillers, in "
              << st.patchedCopies << " copies)\n";
  }
  std::cout << o.output << ": " << made->file.size() << " bytes, " << made->method << " patch stream";
  if (made->differenceSize) std::cout << " (difference " << made->differenceSize << " bytes";
  if (made->compressedSize) std::cout << (made->differenceSize ? ", " : " (") << "compressed " << made->compressedSize << " bytes";
  if (made->differenceSize || made->compressedSize) std::cout << ")";
  std::cout << (o.noCheck ? "" : ", checked against every old version") << "\n";
  return 0;
}

}  // namespace

void AddMakeCommand(CLI::App& app, int& status) {
  auto* cmd = app.add_subcommand("make", "Make an update file from old versions of a file and its new version");
  auto o = std::make_shared<MakeCommandOptions>();
  cmd->add_option("--new", o->next, "The new version")->required();
  cmd->add_option("OLD", o->olds, "The old versions (1 to 8), numbered in this order")->required();
  cmd->add_option("-o,--output", o->output, "The update file to write")->required();
  cmd->add_option("--keep-old", o->keepOld, "The old file: keep it as a .old copy, delete it, or ask")
      ->check(CLI::IsMember({"keep", "delete", "ask"}))->capture_default_str();
  cmd->add_option("--naming", o->naming,
                  "The new file's path: ask with a save dialog, the target's own path, the target's folder with "
                  "the new file's name, or with --output-name")
      ->check(CLI::IsMember({"ask", "target", "file-name", "output-name"}))->capture_default_str();
  cmd->add_option("--output-name", o->outputName, "The name for --naming output-name");
  cmd->add_option("--creation-time", o->creationTime,
                  "The new file's creation time: as written, the update file's, the new version's as recorded, "
                  "or the target's")
      ->check(CLI::IsMember({"written", "update", "recorded", "target"}))->capture_default_str();
  cmd->add_option("--write-time", o->writeTime, "The new file's last-write time, from the same sources")
      ->check(CLI::IsMember({"written", "update", "recorded", "target"}))->capture_default_str();
  cmd->add_option("--prompt", o->prompt, "The text at the top of the select-file dialog");
  cmd->add_flag("--search-disks,!--no-search-disks", o->searchDisks,
                "Search the fixed disks for candidates before the user chooses (default: yes)");
  cmd->add_flag("--open-dialog", o->openDialog, "Let the user pick the target with the standard open dialog");
  cmd->add_flag("--log", o->log, "Write the update log beside the target");
  cmd->add_flag("--open-folder", o->openFolder, "Open the new file's folder after a successful update");
  cmd->add_option("--search-folder", o->searchFolder,
                  "Search this folder instead of all fixed disks (%WinDir%, %WinDrive% and %ProgramFilesDir% allowed)");
  cmd->add_option("--method", o->method, "The patch stream: the smaller of both, difference blocks, or one compressed block")
      ->check(CLI::IsMember({"smaller", "difference", "compressed"}))->capture_default_str();
  cmd->add_flag("-q,--quiet", o->quiet, "No progress lines");
  cmd->add_flag("--no-check", o->noCheck, "Skip applying the update to every old version afterwards");
  cmd->callback([&status, o] { status = RunMake(*o); });
}

}  // namespace tools::cli

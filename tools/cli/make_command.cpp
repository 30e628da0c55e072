// `uqarn-tool make --new NEW OLD... -o UPDATE`: writes an update file that turns any of the old
// versions into the new one, then proves it by applying it to every old version. The work is
// tools/maker; this file maps the command line onto the settings of the update file.
//
// The update is written under a temporary name beside UPDATE and proved there; only a proven
// update takes the name (see output_file.h), so a failed proof or write leaves whatever was there.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <map>

#include "fs/bare_name.h"
#include "tools/cli/command_options.h"
#include "tools/cli/commands.h"
#include "tools/cli/output_file.h"
#include "tools/cli/progress_line.h"
#include "tools/cli/silent_boxes.h"
#include "tools/apply/apply_update.h"
#include "tools/maker/make_update.h"

namespace tools::cli {

namespace {

// True when both files can be read and hold the same bytes; read in pieces, never whole.
bool SameContents(const std::string& a, const std::string& b) {
  // Both opens are tried whatever the first one gives, so either descriptor may be -1; the loop is
  // then skipped, the result is false, and only the descriptor that did open is closed below.
  const int x = ::open(a.c_str(), O_RDONLY | O_CLOEXEC), y = ::open(b.c_str(), O_RDONLY | O_CLOEXEC);
  bool same = x >= 0 && y >= 0;
  std::vector<char> one(1 << 18), two(1 << 18);
  while (same) {
    const ssize_t got = ::read(x, one.data(), one.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      same = false;
      break;
    }
    ssize_t other = 0;
    // A read may return fewer bytes than asked, so the second file is read until it has given as
    // many as the first did. If the first gives 1000 bytes and the second 600, another 400 are
    // asked for, which keeps both buffers at the same offset.
    while (other < got) {
      const ssize_t n = ::read(y, two.data() + other, static_cast<std::size_t>(got - other));
      if (n < 0 && errno == EINTR) continue;
      // The end of the second file or a read error leaves `other` short of `got`, which the
      // comparison below counts as a difference.
      if (n <= 0) break;
      other += n;
    }
    // The count is tested first, so memcmp looks only at bytes that both reads filled in this
    // round.
    if (other != got || std::memcmp(one.data(), two.data(), static_cast<std::size_t>(got)) != 0) same = false;
    if (got == 0) break;
  }
  // The loop stops at the end of the first file, so a longer second file would still look equal.
  // One more read has to return 0; a further byte or an error makes the files differ.
  if (same) {
    char extra;
    same = ::read(y, &extra, 1) == 0;
  }
  if (x >= 0) ::close(x);
  if (y >= 0) ::close(y);
  return same;
}

// The choices are held as the words typed on the command line, and RunMake turns them into
// numbers. Each default must therefore be one of the words RunMake knows, as a default does not
// depend on the user typing it.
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
  bool noCheck = false;
  CommonOptions common;
};

// Bad option values are thrown as UsageError before any file is touched; later failures return
// through Fail. On each such return the destructor of `out` removes the temporary, so the output's
// name changes only in Commit.
int RunMake(const MakeCommandOptions& o) {
  if (o.output == "-") throw UsageError("the update is proved from its file, so -o names a file, not standard output");
  maker::MakeOptions options;
  options.next = o.next;
  for (const std::string& old : o.olds) options.olds.emplace_back(old);
  // `s` refers to the settings inside `options`, so the assignments below reach MakeUpdate
  // directly, and a field not assigned here keeps its value from DefaultSettings.
  update::SettingsBlock& s = options.settings = maker::DefaultSettings();
  // The keys of these three maps must match the word lists in AddMakeCommand: a word accepted
  // there but absent here makes at() throw std::out_of_range.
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
  // The name is tested only when the naming choice uses it; with another choice it is stored with
  // no check but that of its length.
  if (s.outputNaming == update::kOutputOutputName && !fs::IsBareName(s.outputName)) {
    throw UsageError("--naming output-name needs a bare --output-name");
  }
  // The limit counts bytes, not characters: 259 bytes pass and 260 are refused, so text with
  // multi-byte characters reaches it sooner.
  for (const std::string* text : {&s.outputName, &s.promptText, &s.searchFolder}) {
    if (text->size() > 259) {
      throw UsageError("\"" + *text + "\" is longer than 259 bytes");
    }
  }
  options.method = o.method == "difference"   ? maker::PatchMethod::kDifference
                   : o.method == "compressed" ? maker::PatchMethod::kCompressed
                                              : maker::PatchMethod::kSmaller;
  // The new version joins the old ones here so that Prepare refuses an output that is any of them,
  // even with force.
  std::vector<std::string> inputs = o.olds;
  inputs.push_back(o.next);
  if (const auto problem = CheckInputs(inputs)) return Fail(o.common, *problem);
  OutputFile out;
  std::string error;
  if (!out.Prepare(o.output, inputs, o.common.force, error)) return Fail(o.common, error);
  SilenceMessageBoxes(o.common);

  ProgressLine progress(o.common);
  // The maker tells its steps, and the running percentage of each, in lines of text.
  options.progress = [&progress](const std::string& line) {
    progress.Step(line, line.find("% of ") != std::string::npos);
  };

  // Streams that the maker cannot hold wait beside the update, on the disk that is to take it.
  options.scratchFolder = std::filesystem::absolute(o.output).parent_path();
  // MakeUpdate hands over its bytes through this function, and they land in the temporary of
  // `out`; a write error comes back to it in `failure`.
  const auto write = [&out](std::span<const std::uint8_t> bytes, std::string& failure) { return out.Write(bytes, failure); };
  const auto made = maker::MakeUpdate(options, write, error);
  progress.Clear();
  if (!made) return Fail(o.common, error);
  // The proof opens the temporary by its path, while the writer thread may still hold bytes;
  // without this wait it could read a cut-off update.
  if (!out.Flush(error)) return Fail(o.common, error);

  // The proof: every old version rebuilds the new file exactly. Each rebuild goes to a temporary
  // of its own beside the update, removed with it.
  if (!o.noCheck) {
    for (const std::string& old : o.olds) {
      progress.Step("checking the update against " + old);
      OutputFile rebuilt;
      // For edit.upd this makes a hidden temporary named .edit.upd.check.XXXXXX. It is never
      // committed, so force replaces nothing here: it only lets an existing edit.upd.check pass
      // the check, and that file stays as it is. The destructor removes the temporary at the end
      // of each round.
      if (!rebuilt.Prepare(o.output + ".check", inputs, true, error)) return Fail(o.common, error);
      const apply::ApplyResult applied = apply::ApplyUpdate(out.temporaryPath(), old, rebuilt.temporaryPath());
      progress.Clear();
      // The rebuilt file is opened again by its path, so the comparison sees whatever now stands
      // under that name, and it runs only if applying succeeded.
      if (!applied.ok || !SameContents(rebuilt.temporaryPath(), o.next)) {
        return Fail(o.common, "the update does not rebuild " + o.next + " from " + old + ": " +
                                  (applied.ok ? std::string("the bytes differ") : applied.message));
      }
    }
  }
  // The temporary was created readable by its owner alone, hence the explicit mode. From here on
  // the update is in place, and what follows only reports.
  if (!out.Commit(0644, error)) return Fail(o.common, error);
  if (o.common.verbosity() == Verbosity::kQuiet) return 0;
  for (const std::string& note : made->notes) Note(o.common, note);
  if (o.common.verbosity() == Verbosity::kVerbose && made->differenceSize) {
    const maker::DifferenceStats& st = made->stats;
    std::cerr << "uqarn-tool make: difference: " << st.literals << " literals, " << st.newCopies << " copies from new data ("
              << st.newCopyBytes << " bytes), " << st.oldCopies << " copies from old data (" << st.oldCopyBytes
              << " bytes), " << st.patches << " byte patches (" << st.fillers << " of them fillers, in "
              << st.patchedCopies << " copies)\n";
  }
  std::cout << o.output << ": " << made->fileSize << " bytes, " << made->method << " patch stream";
  // Whichever size comes first opens the bracket: sizes 900 and 1200 give "(difference 900 bytes,
  // compressed 1200 bytes)", the second alone gives "(compressed 1200 bytes)", and neither gives
  // no bracket.
  if (made->differenceSize) std::cout << " (difference " << made->differenceSize << " bytes";
  if (made->compressedSize) std::cout << (made->differenceSize ? ", " : " (") << "compressed " << made->compressedSize << " bytes";
  if (made->differenceSize || made->compressedSize) std::cout << ")";
  std::cout << (o.noCheck ? "" : ", checked against every old version") << "\n";
  return 0;
}

}  // namespace

void AddMakeCommand(CLI::App& app, int& status) {
  auto* cmd = app.add_subcommand("make", "Make an update file from old versions of a file and its new version");
  // The parser writes into these fields after this function has returned; the callback's copy of
  // the pointer keeps them alive until then. `status` is held by reference, so it must outlive the
  // parse too.
  auto o = std::make_shared<MakeCommandOptions>();
  cmd->add_option("--new", o->next, "The new version")->required();
  // The order typed is kept through to MakeUpdate, and the proof goes through the versions in that
  // same order.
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
  // The exclamation mark makes the second spelling store false in the same field, so the default
  // of true can be switched off.
  cmd->add_flag("--search-disks,!--no-search-disks", o->searchDisks,
                "Search the fixed disks for candidates before the user chooses (default: yes)");
  cmd->add_flag("--open-dialog", o->openDialog, "Let the user pick the target with the standard open dialog");
  cmd->add_flag("--log", o->log, "Write the update log beside the target");
  cmd->add_flag("--open-folder", o->openFolder, "Open the new file's folder after a successful update");
  cmd->add_option("--search-folder", o->searchFolder,
                  "Search this folder instead of all fixed disks (%WinDir%, %WinDrive% and %ProgramFilesDir% allowed)");
  cmd->add_option("--method", o->method, "The patch stream: the smaller of both, difference blocks, or one compressed block")
      ->check(CLI::IsMember({"smaller", "difference", "compressed"}))->capture_default_str();
  cmd->add_flag("--no-check", o->noCheck, "Skip applying the update to every old version afterwards");
  AddCommonOptions(*cmd, o->common, true,
                   "  uqarn-tool make --new 2.0/EDIT.EXE 1.0/EDIT.EXE 1.1/EDIT.EXE -o edit.upd --keep-old ask");
  cmd->callback([&status, o] { status = RunMake(*o); });
}

}  // namespace tools::cli

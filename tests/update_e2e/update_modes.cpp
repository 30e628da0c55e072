// The modes, their scenarios and their checks; see update_modes.h.
#include "tests/update_e2e/update_modes.h"

#include <optional>

#include "tests/update_e2e/update_machine.h"

namespace tests::update_e2e {

namespace {

// Computes what a mode starts from, how its dialogs are answered and which files it may leave.
// ScenarioFor turns a Mode into contents and names, from which StartingFiles and ScriptFor prepare
// the run; the checks then compare APP's files with the same Scenario. CheckSuccess demands one
// exact end state, while CheckNothingLost accepts each state that an interrupted update may leave.
// Both gather every problem they find into one text.
constexpr const char* kTarget = "EDIT.EXE";

// Keeps a missing file apart from an empty one, which the checks must not confuse.
std::optional<std::string> Get(const std::map<std::string, std::string>& files, const std::string& name) {
  const auto found = files.find(name);
  if (found == files.end()) return std::nullopt;
  return found->second;
}

// Replaces the extension: EDIT2.EXE gives EDIT2.old.
std::string OldName(const std::string& name) { return name.substr(0, name.rfind('.')) + ".old"; }

std::string Show(const std::optional<std::string>& content, const Scenario& s) {
  if (!content) return "missing";
  if (*content == s.old) return "the old content";
  if (*content == s.next) return "the new content";
  // Without the test for an empty `previous`, an empty file would be reported as previous content
  // that the scenario never had.
  if (!s.previous.empty() && *content == s.previous) return "the output's previous content";
  return "other content of " + std::to_string(content->size()) + " bytes";
}

}  // namespace

std::string Mode::Name() const {
  std::string name = "naming" + std::to_string(naming) + "_keep" + std::to_string(keep);
  if (answer) name += answer == 'y' ? "_yes" : "_no";
  return name;
}

std::vector<Mode> AllModes() {
  std::vector<Mode> modes;
  for (int naming = 0; naming <= 3; ++naming) {
    modes.push_back({naming, 0, 0});
    modes.push_back({naming, 1, 0});
    modes.push_back({naming, 2, 'y'});
    modes.push_back({naming, 2, 'n'});
  }
  return modes;
}

Scenario ScenarioFor(const Mode& mode, std::size_t size) {
  Scenario s;
  s.old = OldContent(size);
  s.next = NewContent(s.old);
  switch (mode.naming) {
    case 0: s.output = "SAVED.EXE"; break;
    case 1: s.output = kTarget; break;
    case 2: s.output = "EDIT2.EXE"; break;
    default: s.output = "RENAMED.EXE"; break;
  }
  s.outputIsTarget = mode.naming == 1;
  s.outputExisted = mode.naming == 0 || mode.naming == 1 || mode.naming == 2;
  // For size 1000 this is 507 bytes from another seed, so it cannot be mistaken for the old or new
  // content. With naming 1 it stays empty, and the checks use `old` as the output's earlier
  // content.
  if (s.outputExisted && !s.outputIsTarget) s.previous = OldContent(size / 2 + 7, 9);
  return s;
}

std::map<std::string, std::string> StartingFiles(const Scenario& s) {
  std::map<std::string, std::string> files{{kTarget, s.old}};
  if (!s.previous.empty()) files[s.output] = s.previous;
  return files;
}

std::string ScriptFor(const Mode& mode, const Scenario& s) {
  std::string script = "open -> \"C:\\\\APP\\\\EDIT.EXE\"\ndialog 10303\n";
  // StartingFiles has already put SAVED.EXE in place, so the save dialog is followed by the
  // question about overwriting.
  if (mode.naming == 0) {
    script += "save name=\"SAVED.EXE\" -> \"C:\\\\APP\\\\" + s.output + "\"\n";
    script += "message text~=\"already exists\" -> yes\n";
  }
  if (mode.keep == 2) {
    script += "message caption=\"Updater QARN\" text=\"Would you like to keep a copy of the original file?\" "
              "icon=question buttons=yesno -> ";
    script += mode.answer == 'y' ? "yes\n" : "no\n";
  }
  return script;
}

std::string CheckSuccess(const Mode& mode, const Scenario& s, const std::map<std::string, std::string>& files) {
  // Reduces the question to its effect: Yes keeps the original like keep 0, No deletes it like
  // keep 1.
  const int keep = mode.keep == 2 ? (mode.answer == 'y' ? 0 : 1) : mode.keep;
  std::string problems;
  const auto expect = [&](const std::string& name, const std::optional<std::string>& wanted) {
    const auto have = Get(files, name);
    if (have != wanted) problems += name + " holds " + Show(have, s) + ", not " + Show(wanted, s) + "; ";
  };
  expect(s.output, s.next);
  // Naming 0 leaves no .old copy although its output existed, and naming 3 had nothing to copy. So
  // naming 2 with keep 0 ends with the new EDIT2.EXE, its previous content in EDIT2.old and the
  // old EDIT.EXE.
  const bool oldCopy = keep == 0 && mode.naming != 0 && s.outputExisted;
  // Expecting nullopt demands that the file is absent.
  expect(OldName(s.output), oldCopy ? std::optional(s.outputIsTarget ? s.old : s.previous) : std::nullopt);
  if (!s.outputIsTarget) expect(kTarget, keep == 1 ? std::nullopt : std::optional(s.old));
  for (const auto& [name, content] : files) {
    if (name != s.output && name != OldName(s.output) && name != kTarget && name != "uqarnlog.txt") {
      problems += "a stray file " + name + "; ";
    }
  }
  return problems;
}

std::string CheckNothingLost(const Mode& mode, int keep, const Scenario& s,
                             const std::map<std::string, std::string>& files, int* strays) {
  std::string problems;
  const auto output = Get(files, s.output);
  const auto target = Get(files, kTarget);
  const auto oldCopy = Get(files, OldName(s.output));
  // Nullopt for naming 3, where a missing output is the untouched state.
  const std::optional<std::string> previous =
      s.outputIsTarget ? std::optional(s.old) : s.outputExisted ? std::optional(s.previous) : std::nullopt;
  if (output != previous && output != s.next) problems += "the output holds " + Show(output, s) + "; ";
  if (output != s.next) {
    if (target != s.old) problems += "before the new file is in place the target holds " + Show(target, s) + "; ";
    // The previous output may already have been copied or moved to the .old name, but nothing else
    // may stand there.
    if (oldCopy && oldCopy != previous) problems += "the .old name holds " + Show(oldCopy, s) + "; ";
  } else {
    if (keep == 0 && mode.naming != 0 && s.outputExisted && oldCopy != previous) {
      problems += "the kept copy holds " + Show(oldCopy, s) + "; ";
    }
    // With keep 1 the target may be gone or still whole, since the run may have stopped before
    // deleting it.
    if (!s.outputIsTarget && target != s.old && !(keep == 1 && !target)) {
      problems += "the target holds " + Show(target, s) + "; ";
    }
  }
  int staged = 0;
  for (const auto& [name, content] : files) {
    // Matches names such as ~UPD0001.TMP: four characters between the prefix and the extension,
    // twelve in all.
    if (name.rfind("~UPD", 0) == 0 && name.size() == 12 && name.substr(8) == ".TMP") {
      ++staged;
    } else if (name != s.output && name != OldName(s.output) && name != kTarget && name != "uqarnlog.txt") {
      problems += "a stray file " + name + "; ";
    }
  }
  // Added to the caller's count, not assigned, so one counter can total many runs.
  if (strays) *strays += staged;
  return problems;
}

}  // namespace tests::update_e2e

// The naming and keep modes of an update as the proofs and the transaction tests run them, the
// files each one starts from, the UI script that answers its dialogs, and the two checks: the end
// state of a successful update, and the invariant that must hold whatever happened.
//
// Every scenario updates C:\APP\EDIT.EXE. The output is the target itself (naming 1), C:\APP\EDIT2.EXE
// (the new file's own name, naming 2, which exists before with other content), C:\APP\RENAMED.EXE
// (the update's output name, naming 3, new) or C:\APP\SAVED.EXE (picked in the save dialog, naming 0,
// which exists before).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tests::update_e2e {

struct Mode {
  int naming = 1;
  int keep = 0;
  char answer = 0;  // keep 2: 'y' or 'n', the answer to the question
  std::string Name() const;
};

// Naming 0 to 3 with keep 0, keep 1 and keep 2 answered Yes and No: 16 modes.
std::vector<Mode> AllModes();

struct Scenario {
  std::string old;       // the target's content
  std::string next;      // the new version
  std::string previous;  // what the output name held before, when it is not the target
  std::string output;    // the output's name in C:\APP
  bool outputExisted = false;
  bool outputIsTarget = false;
};

Scenario ScenarioFor(const Mode& mode, std::size_t size);

// The host files below APP that a scenario starts from, by name.
std::map<std::string, std::string> StartingFiles(const Scenario& scenario);

// The UI script of a run through the standard open dialog.
std::string ScriptFor(const Mode& mode, const Scenario& scenario);

// "" when `files` (APP's files by name) is what a successful update of the mode leaves.
std::string CheckSuccess(const Mode& mode, const Scenario& scenario, const std::map<std::string, std::string>& files);

// "" when nothing is lost: the output holds its previous content or the complete new file; while
// it does not hold the new file, the target holds its old content and a ".old" name, if any, holds
// the output's previous content; once it does, the ".old" copy exists where the mode keeps one, and
// the target is intact unless the mode deletes it. `keep` is the mode's effective keep value (0 or
// 1). Stray staged copies ("~UPD*.TMP") and the log are the only other files allowed; `strays`
// counts the staged copies.
std::string CheckNothingLost(const Mode& mode, int keep, const Scenario& scenario,
                             const std::map<std::string, std::string>& files, int* strays = nullptr);

}  // namespace tests::update_e2e

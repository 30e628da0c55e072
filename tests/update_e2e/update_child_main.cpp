// One update as a process of its own, for the kill test: the runtime set up as the driver sets it
// up on a machine whose drive C: is the folder given, the dialogs answered as the mode says. It
// writes one byte to standard output just before the update starts, so that the test can time its
// kill from there, and exits 0 when the update succeeded, 1 when it failed.
//
//   update_e2e_child ROOT KIND NAMING KEEP ANSWER
//     ROOT: the host folder of C:; KIND: winnt or win31; ANSWER: y or n (the keep question)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "fs/thirty_two_bit_services.h"
#include "platform/host/host_profile.h"
#include "platform/module/module_registry.h"
#include "platform/user/display_backend.h"
#include "res/program_resources.h"
#include "shell/language_texts.h"
#include "shell/paths/staging_dir.h"
#include "shell/paths/staging_guard.h"
#include "tests/update_e2e/answering_display.h"
#include "tests/update_e2e/update_machine.h"
#include "tests/update_e2e/update_modes.h"
#include "tools/apply/apply_update.h"
#include "update/perform_update.h"

int main(int argc, char** argv) {
  using namespace tests::update_e2e;
  if (argc != 6) {
    std::fprintf(stderr, "usage: update_e2e_child ROOT KIND NAMING KEEP ANSWER\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  platform::host::HostProfile profile;
  profile.system = std::string(argv[2]) == "win31" ? platform::host::SystemKind::kWin31 : platform::host::SystemKind::kWinNt;
  profile.DriveOf('C') = platform::host::Drive{root, platform::host::DriveType::kFixed};
  profile.tempDirectory = "C:\\TEMP";
  profile.clock = platform::host::VirtualClock{1000, 10};
  platform::host::ApplyRootDrive(profile);
  platform::host::SetCurrentProfile(profile);

  const Mode mode{std::atoi(argv[3]), std::atoi(argv[4]), argv[5][0] == 'y' ? 'y' : 'n'};
  const Scenario scenario = ScenarioFor(mode, 16);  // only the output's name is taken from it

  res::RegisterProgramResources();
  tools::apply::StartEngines();
  const auto language = platform::module::LoadLibrary(UQARN_BINARY_DIR "/lang/english.ulg");
  if (!language.IsModule()) return 2;
  shell::Language().module = language;
  if (!shell::CreateStagingDir()) return 2;
  shell::GuardStagingDir();  // as the driver does: a signal leaves nothing behind
  const std::string& staging = shell::StagingDir();
  std::filesystem::copy_file(UQARN_COMPANION_PATH, root / "TEMP" / staging.substr(staging.rfind('\\') + 1) / "UQARN32.DLL");
  fs::SetUp32BitServices(staging);
  platform::user::InstallDisplay(
      std::make_unique<AnsweringDisplay>("C:\\APP\\EDIT.EXE", "C:\\APP\\" + scenario.output, mode.answer == 'y'));

  if (::write(1, "R", 1) != 1) return 2;
  char target[260] = {}, output[260] = {};
  std::int16_t openFolder = 0;
  const bool ok = update::PerformUpdate(UpdateMachine::kUpdatePath, target, output, &openFolder);
  fs::Release32BitServices();
  shell::RemoveStagingDir();
  shell::UnguardStagingDir();
  return ok ? 0 : 1;
}

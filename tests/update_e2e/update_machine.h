// What the end-to-end tests of the update procedure share: a simulated machine with drive C: in a
// fresh folder, the runtime set up as the driver sets it up (engines, staging directory with the
// companion library, 32-bit services where the system has them, the English language library and
// the program's own resources), update files made by the update maker, and a UI script played by
// the script backend.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/display/script_display.h"
#include "platform/host/host_profile.h"
#include "platform/module/module_registry.h"
#include "tests/support/test_machine.h"
#include "update/file/update_file.h"

namespace tests::update_e2e {

// Old and new contents of the file that the scenarios update; the versions differ in a few places
// and in length, so that the update is a real difference.
std::string OldContent(std::size_t size, unsigned seed = 1);
std::string NewContent(const std::string& old);

// Settings as a vendor would pick them for these tests: the standard open dialog, no search, no
// log, the new file's own times.
update::SettingsBlock PlainSettings(int naming, int keep);

class UpdateMachine {
 public:
  explicit UpdateMachine(platform::host::SystemKind kind = platform::host::SystemKind::kWinNt);
  ~UpdateMachine();
  UpdateMachine(const UpdateMachine&) = delete;
  UpdateMachine& operator=(const UpdateMachine&) = delete;

  TestMachine& Machine() { return machine_; }
  const std::filesystem::path& Root() const { return machine_.Root(); }

  // Makes C:\UPD\APP.UPD (the host file UPD/APP.UPD) with the update maker, from old versions and
  // the new version given as (file name, content); the files are written outside drive C:.
  // `nextTime` (seconds since 1970), when given, is the new version's modification time, which
  // the maker records. `compressedOnly` spares the difference encoder's time on large files.
  void MakeUpdate(const std::vector<std::pair<std::string, std::string>>& olds,
                  const std::pair<std::string, std::string>& next, const update::SettingsBlock& settings,
                  std::optional<std::int64_t> nextTime = std::nullopt, bool compressedOnly = false);
  static constexpr const char* kUpdatePath = "C:\\UPD\\APP.UPD";

  // Installs the script backend playing `script`.
  platform::display::ScriptDisplay& Play(std::string_view script);

  struct Result {
    bool ok = false;
    std::string target;  // as PerformUpdate filled them ("" when it failed)
    std::string output;
    std::int16_t openFolder = -1;
  };
  Result Run();

  // Sets a host file's modification time (seconds since 1970).
  void SetModified(std::string_view relative, std::int64_t seconds) const;
  std::int64_t Modified(std::string_view relative) const;

  // Every file below the host folder `relative`, by name relative to it.
  std::map<std::string, std::string> Files(std::string_view relative) const;

 private:
  TestMachine machine_;
  std::filesystem::path build_;  // the maker's input files, off every drive
  platform::module::ModuleHandle language_;
};

}  // namespace tests::update_e2e

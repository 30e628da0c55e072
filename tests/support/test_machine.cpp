// The simulated machine of the tests; see test_machine.h.
#include "tests/support/test_machine.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "platform/host/host_io.h"

namespace tests {

// The profile in force is saved in previous_ before Apply() replaces it, so nested machines must
// end in reverse order of creation.
TestMachine::TestMachine(platform::host::SystemKind kind) : previous_(platform::host::CurrentProfile()) {
  std::string pattern = (std::filesystem::temp_directory_path() / "uqarn-test-XXXXXX").string();
  // mkdtemp writes the unique name over the X's in pattern itself, so root_ can be set only after
  // this call.
  if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "cannot make a test folder";
  root_ = pattern;
  std::filesystem::create_directories(root_ / "TEMP");
  std::filesystem::create_directories(root_ / "WINDOWS");
  profile_ = platform::host::HostProfile{};
  profile_.system = kind;
  profile_.DriveOf('C') = platform::host::Drive{root_, platform::host::DriveType::kFixed};
  profile_.tempDirectory = "C:\\TEMP";
  platform::host::ApplyRootDrive(profile_);
  Apply();
  platform::host::ClearFaults();
}

TestMachine::~TestMachine() {
  platform::host::ClearFaults();
  // The earlier profile returns before the folder behind drive C: is deleted.
  platform::host::SetCurrentProfile(previous_);
  std::error_code ec;
  // Read-only folders would stop the removal of what they hold.
  for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Rights are added before the iterator steps on, so it can enter a folder that was locked.
    // Links are skipped because permissions() would follow them and change their targets.
    if (!it->is_symlink()) std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                                        std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(root_, ec);
}

void TestMachine::Apply() { platform::host::SetCurrentProfile(profile_); }

// Replaces the content of an existing file.
void TestMachine::Write(std::string_view relative, std::string_view content) const {
  const std::filesystem::path path = Host(relative);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// A missing file reads as an empty string; Exists() tells the two apart.
std::string TestMachine::Read(std::string_view relative) const {
  std::ifstream in(Host(relative), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The link itself is examined, so a dangling one counts as existing; a failed lookup gives false.
bool TestMachine::Exists(std::string_view relative) const {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(Host(relative), ec));
}

}  // namespace tests

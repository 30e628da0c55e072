// A simulated machine for tests: a fresh host folder as drive C:, a profile of the chosen system
// kind, and helpers to make and read host files. The previous profile comes back afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/host/host_profile.h"

namespace tests {

class TestMachine {
 public:
  explicit TestMachine(platform::host::SystemKind kind = platform::host::SystemKind::kWinNt);
  ~TestMachine();
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  // The host folder of drive C:.
  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path Host(std::string_view relative) const { return root_ / relative; }

  // Makes a host file (and its folders) below C:.
  void Write(std::string_view relative, std::string_view content) const;
  std::string Read(std::string_view relative) const;
  bool Exists(std::string_view relative) const;

  // Changes the profile in force, e.g. to add drives; the change lasts until the machine goes.
  platform::host::HostProfile& Profile() { return profile_; }
  void Apply();

 private:
  std::filesystem::path root_;
  platform::host::HostProfile profile_;
  platform::host::HostProfile previous_;
};

}  // namespace tests

// For the fuzz targets: a private host folder reached through the file layer, and a display that
// answers every message box with its default button without printing anything.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "fs/thirty_two_bit_services.h"
#include "platform/dosfs/dos_path.h"
#include "platform/user/display_backend.h"
#include "platform/user/message_box.h"

namespace fuzzing {

class QuietDisplay : public platform::user::DisplayBackend {
 public:
  std::string_view Name() const override { return "quiet"; }
  int ShowMessageBox(const platform::user::MessageBoxRequest& request) override {
    return platform::user::DefaultButtonOf(request.style);
  }
};

// A folder of its own under the temporary directory, and the DOS paths of files in it.
class FuzzFolder {
 public:
  FuzzFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "uqfzXXXXXX").string();
    host_ = mkdtemp(pattern.data());
    fs::SetUp32BitServices("C:\\");
    platform::user::InstallDisplay(std::make_unique<QuietDisplay>());
  }
  ~FuzzFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(host_, ignored);
  }
  std::filesystem::path Host(const std::string& name) const { return host_ / name; }
  std::string Dos(const std::string& name) const {
    return platform::dosfs::ToDosPath(Host(name), platform::dosfs::NameView::kLong).value_or("");
  }
  void Write(const std::string& name, const void* data, std::size_t size) const {
    std::ofstream(Host(name), std::ios::binary | std::ios::trunc).write(static_cast<const char*>(data),
                                                                         static_cast<std::streamsize>(size));
  }

 private:
  std::filesystem::path host_;
};

}  // namespace fuzzing

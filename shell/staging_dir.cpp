// The staging directory; see staging_dir.h.
#include "shell/staging_dir.h"

#include <cerrno>
#include <cstring>

#include "platform/kernel/dos_services.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/system_info.h"

namespace shell {

namespace kernel = platform::kernel;

namespace {

constexpr std::uint16_t kEveryEntry = 0x37;  // read-only, hidden, system, directory, archive

std::string& StagingPath() {
  static std::string path;
  return path;
}

int& StagingError() {
  static int error = 0;
  return error;
}

std::string JoinName(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (path.empty() || path.back() != '\\') path += '\\';
  path += name;
  return path;
}

}  // namespace

const std::string& StagingDir() { return StagingPath(); }

bool CreateStagingDir() {
  // The directory is made under a random name in one step instead of deleting a fresh temporary
  // file and making a folder of its name, which another user could take in between.
  char buffer[260];
  errno = 0;
  if (kernel::MakePrivateTempDirectory("QAR", buffer) == 0) {
    // A temporary folder that is not there, or not a folder, fails in the lookup before anything
    // is made, where errno need not tell it.
    const int error = errno;
    if (IsPlainFile(kernel::TempDirectory())) {
      StagingError() = ENOTDIR;
    } else {
      StagingError() = error != 0 ? error : ENOENT;
    }
    StagingPath().clear();
    return false;
  }
  StagingPath() = buffer;
  return true;
}

std::string StagingDirError() { return std::strerror(StagingError()); }

void RemoveStagingDir() {
  if (!StagingPath().empty() && IsDirectory(StagingPath())) DeleteTree(StagingPath());
  StagingPath().clear();
}

bool DeleteTree(std::string_view directory) {
  kernel::find_t found;
  for (std::uint16_t status = kernel::_dos_findfirst(JoinName(directory, "*.*"), kEveryEntry, &found); status == 0;
       status = kernel::_dos_findnext(&found)) {
    const std::string_view name = found.name;
    if (name == "." || name == "..") continue;
    const std::string path = JoinName(directory, name);
    if (found.attrib & kernel::_A_SUBDIR) {
      DeleteTree(path);
      continue;
    }
    if (found.attrib & kernel::_A_RDONLY) {
      // DOS refuses to delete a read-only file, which would keep the whole staging directory in the
      // temporary folder after the run: the attribute goes first.
      kernel::_dos_setfileattr(path, kernel::_A_NORMAL);
    }
    DeleteNamedFile(path);
  }
  std::string self(directory);
  if (self.size() > 3 && self.back() == '\\') self.pop_back();
  return kernel::crt::_rmdir(self) == 0;
}

bool IsDirectory(std::string_view path) {
  kernel::find_t found;
  return kernel::_dos_findfirst(path, kEveryEntry, &found) == 0 && (found.attrib & kernel::_A_SUBDIR) != 0;
}

bool IsPlainFile(std::string_view path) {
  kernel::find_t found;
  return kernel::_dos_findfirst(path, kEveryEntry, &found) == 0 && (found.attrib & kernel::_A_SUBDIR) == 0;
}

bool DeleteNamedFile(std::string_view path) {
  kernel::OFSTRUCT info;
  return kernel::OpenFile(path, &info, kernel::OF_DELETE) != kernel::HFILE_ERROR;
}

}  // namespace shell

// The staging directory; see staging_dir.h.
#include "shell/paths/staging_dir.h"

#include <cerrno>
#include <cstring>

#include "fs/folder_listing.h"
#include "platform/kernel/dos_services.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/system_info.h"

namespace shell {

namespace kernel = platform::kernel;

namespace {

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
  fs::FolderListing listing(JoinName(directory, "*.*"), fs::ListingDetail::kFull, fs::ListingPath::kSixteenBit);
  for (bool more = listing.Started(); more; more = listing.Next()) {
    const std::string_view name = listing.Name();
    if (name == "." || name == "..") continue;
    const std::string path = JoinName(directory, name);
    if (listing.IsFolder()) {
      DeleteTree(path);
      continue;
    }
    if (listing.Attributes() & fs::kReadOnlyAttribute) {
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
  const fs::FolderListing found(path, fs::ListingDetail::kFull, fs::ListingPath::kSixteenBit);
  return found.Started() && found.IsFolder();
}

bool IsPlainFile(std::string_view path) {
  const fs::FolderListing found(path, fs::ListingDetail::kFull, fs::ListingPath::kSixteenBit);
  return found.Started() && !found.IsFolder();
}

bool DeleteNamedFile(std::string_view path) {
  kernel::OFSTRUCT info;
  return kernel::OpenFile(path, &info, kernel::OF_DELETE) != kernel::HFILE_ERROR;
}

}  // namespace shell

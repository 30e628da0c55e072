// Loading a 32-bit library from checked bytes; see library_loader.h.
#include "platform/kernel32/library_loader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/host/host_io.h"

namespace platform::kernel32 {

// Type and size are taken from the open descriptor, not from the path, so they describe the very
// file that is then read, even if the path is replaced meanwhile.
std::optional<std::vector<std::uint8_t>> ReadLibraryFile(const std::filesystem::path& host) {
  // O_NONBLOCK lets the open of a FIFO return at once; the S_ISREG test then turns it away.
  const int fd = host::Open(host, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> bytes;
  struct stat info;
  if (host::Status(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::uint64_t>(info.st_size) <= kLibraryFileLimit) {
    std::vector<std::uint8_t> read(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < read.size()) {
      // A read may return less than asked, hence the loop. An error, or an end of file reached
      // early because the file shrank, leaves `done` short and the result nullopt.
      const ssize_t got = host::Read(fd, read.data() + done, read.size() - done);
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    if (done == read.size()) bytes = std::move(read);
  }
  host::Close(fd);
  return bytes;
}

HMODULE LoadLibraryFromBytes(std::span<const std::uint8_t> bytes, const char* name) {
  const int fd = ::memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote <= 0) break;
    done += static_cast<std::size_t>(wrote);
  }
  HMODULE module = nullptr;
  if (done == bytes.size()) {
    // dlopen takes a path, not a descriptor, so the copy is named through /proc. The descriptor
    // can be closed afterwards because the loader's mappings keep the memory alive. RTLD_NOW makes
    // unresolved functions fail the load here, not at a later call.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  ::close(fd);
  return module;
}

void* GetProcAddress(HMODULE module, const char* name) { return module ? ::dlsym(module, name) : nullptr; }

void FreeLibrary(HMODULE module) {
  if (module) ::dlclose(module);
}

}  // namespace platform::kernel32

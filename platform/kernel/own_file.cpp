// The program's own file; see own_file.h.
#include "platform/kernel/own_file.h"

#include <fcntl.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

namespace platform::kernel {

namespace {

// The program's first loadable segment as it is mapped: the ELF header, the program headers and
// the tables that follow, which the loader never changes. A file that holds this program begins
// with exactly these bytes.
int FindMainImage(dl_phdr_info* info, std::size_t, void* data) {
  auto& image = *static_cast<std::span<const unsigned char>*>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type == PT_LOAD && header.p_offset == 0) {
      image = {reinterpret_cast<const unsigned char*>(info->dlpi_addr + header.p_vaddr), header.p_filesz};
      break;
    }
  }
  return 1;  // the main program is always reported first
}

bool HoldsThisProgram(const std::filesystem::path& path) {
  std::span<const unsigned char> image;
  ::dl_iterate_phdr(FindMainImage, &image);
  // Enough to tell one build from another: the headers, the build id and the symbol tables.
  image = image.first(std::min<std::size_t>(image.size(), 64 * 1024));
  if (image.empty()) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  std::vector<unsigned char> bytes(image.size());
  std::size_t done = 0;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    while (done < bytes.size()) {
      const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
  }
  ::close(fd);
  return done == bytes.size() && std::memcmp(bytes.data(), image.data(), image.size()) == 0;
}

std::optional<std::filesystem::path> FindOwnFile() {
  char self[4096];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length > 0) return std::filesystem::path(std::string(self, static_cast<std::size_t>(length)));
  const auto* started = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
  if (!started || !*started) return std::nullopt;
  std::error_code error;
  const std::filesystem::path path = std::filesystem::absolute(started, error).lexically_normal();
  if (error || !HoldsThisProgram(path)) return std::nullopt;
  return path;
}

}  // namespace

std::optional<std::filesystem::path> OwnHostFile() {
  static const std::optional<std::filesystem::path> own = FindOwnFile();
  return own;
}

}  // namespace platform::kernel

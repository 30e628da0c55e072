// Mapped inputs and the bound on their resident pages; see make_update_input.h.
#include "tools/maker/make_update_input.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace tools::maker {

std::unique_ptr<MappedInput> MappedInput::Open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
    ::close(fd);
    return nullptr;
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  if (size == 0) {
    ::close(fd);
    return std::unique_ptr<MappedInput>(new MappedInput(nullptr, 0));
  }
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);  // the mapping keeps the file
  if (data == MAP_FAILED) return nullptr;
  return std::unique_ptr<MappedInput>(new MappedInput(static_cast<const std::uint8_t*>(data), size));
}

MappedInput::~MappedInput() {
  if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

void MappedInput::Release() const {
  // The mapping is never written, so its pages are the file's own and a dropped page reads back
  // the same bytes.
  if (data_) ::madvise(const_cast<std::uint8_t*>(data_), size_, MADV_DONTNEED);
}

ResidentBound::ResidentBound(std::uint64_t limit)
    : limit_(limit), statm_(::open("/proc/self/statm", O_RDONLY | O_CLOEXEC)) {}

ResidentBound::~ResidentBound() {
  if (statm_ >= 0) ::close(statm_);
}

void ResidentBound::Add(const MappedInput* input) {
  const std::lock_guard<std::mutex> lock(mutex_);
  inputs_.push_back(input);
}

void ResidentBound::Read(std::uint64_t bytes) {
  // Looked at every few MiB read, so that the peak stays within a few times that of the limit.
  constexpr std::uint64_t kEvery = 8u << 20;
  if (unchecked_.fetch_add(bytes, std::memory_order_relaxed) + bytes < kEvery || statm_ < 0) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  if (unchecked_.load(std::memory_order_relaxed) < kEvery) return;  // another thread just looked
  unchecked_.store(0, std::memory_order_relaxed);
  // The third figure of statm: the resident pages that are backed by files.
  char text[128];
  const ssize_t got = ::pread(statm_, text, sizeof text - 1, 0);
  if (got <= 0) return;
  text[got] = 0;
  unsigned long long size = 0, resident = 0, shared = 0;
  if (std::sscanf(text, "%llu %llu %llu", &size, &resident, &shared) != 3) return;
  if (shared * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) <= limit_) return;
  for (const MappedInput* input : inputs_) input->Release();
  ++releases_;
}

}  // namespace tools::maker

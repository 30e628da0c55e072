// Read-only mappings whose missing pages read as zeros; see mapped_file.h.
//
// The fault handler is the process's for SIGBUS. It knows the mappings by a fixed table that it
// reads without locks; a fault inside one of them maps anonymous zero pages over the rest of that
// mapping (a file is cut short from some point to its end) and marks it cut, and the read that
// faulted is made again, on zeros. A fault anywhere else is given back to the action that was there
// before, which the fault then meets when it happens again (as does a SIGBUS that another process
// sends, sent again).
#include "platform/host/mapped_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace platform::host {

namespace {

struct Slot {
  std::atomic<bool> taken{false};
  std::atomic<std::uintptr_t> begin{0};  // 0: no mapping
  std::atomic<std::uintptr_t> end{0};
  std::atomic<bool> cut{false};
};
constexpr int kSlots = 64;
Slot slots[kSlots];
struct sigaction previous {};
std::uintptr_t pageSize = 4096;

void OnBusFault(int signal, siginfo_t* info, void* /*context*/) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (Slot& slot : slots) {
    const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
    const std::uintptr_t end = slot.end.load(std::memory_order_acquire);
    if (begin == 0 || at < begin || at >= end) continue;
    const std::uintptr_t page = at & ~(pageSize - 1);
    if (::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
               0) != MAP_FAILED) {
      slot.cut.store(true, std::memory_order_release);
      return;
    }
    break;
  }
  ::sigaction(SIGBUS, &previous, nullptr);
  // A fault happens again when the handler returns; a signal that another process sent must be
  // sent again.
  if (info->si_code <= 0) ::raise(signal);
}

bool InstallHandler() {
  static const bool installed = [] {
    pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = OnBusFault;
    action.sa_flags = SA_SIGINFO;
    ::sigemptyset(&action.sa_mask);
    return ::sigaction(SIGBUS, &action, &previous) == 0;
  }();
  return installed;
}

std::int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

int TakeSlot(const std::uint8_t* data, std::size_t size) {
  for (int i = 0; i < kSlots; ++i) {
    bool free = false;
    if (!slots[i].taken.compare_exchange_strong(free, true)) continue;
    slots[i].cut.store(false);
    slots[i].end.store(reinterpret_cast<std::uintptr_t>(data) + size, std::memory_order_release);
    slots[i].begin.store(reinterpret_cast<std::uintptr_t>(data), std::memory_order_release);
    return i;
  }
  return -1;
}

}  // namespace

MappedFile::MappedFile(int fd, const std::uint8_t* data, std::size_t size, int slot)
    : fd_(fd), data_(data), size_(size), slot_(slot) {
  struct stat info {};
  if (::fstat(fd_, &info) == 0) modified_ = Nanoseconds(info.st_mtim);
}

std::unique_ptr<MappedFile> MappedFile::Open(const std::filesystem::path& path) {
  if (!InstallHandler()) return nullptr;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
    ::close(fd);
    return nullptr;
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  if (size == 0) return std::unique_ptr<MappedFile>(new MappedFile(fd, nullptr, 0, -1));
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (data == MAP_FAILED) {
    ::close(fd);
    return nullptr;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const int slot = TakeSlot(bytes, size);
  if (slot < 0) {
    ::munmap(data, size);
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<MappedFile>(new MappedFile(fd, bytes, size, slot));
}

MappedFile::~MappedFile() {
  if (slot_ >= 0) {
    slots[slot_].begin.store(0, std::memory_order_release);
    slots[slot_].end.store(0, std::memory_order_release);
    slots[slot_].taken.store(false);
  }
  if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
  ::close(fd_);
}

void MappedFile::Release() const {
  // The mapping is never written, so its pages are the file's own (or zeros where it was cut) and
  // a dropped page reads back the same bytes.
  if (data_) ::madvise(const_cast<std::uint8_t*>(data_), size_, MADV_DONTNEED);
}

bool MappedFile::Changed() const {
  if (slot_ >= 0 && slots[slot_].cut.load(std::memory_order_acquire)) return true;
  struct stat info {};
  return ::fstat(fd_, &info) != 0 || static_cast<std::uint64_t>(info.st_size) != size_ ||
         Nanoseconds(info.st_mtim) != modified_;
}

std::optional<std::uint64_t> ResidentFileBytes() {
  static const int statm = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (statm < 0) return std::nullopt;
  // The third figure: the resident pages that are backed by files.
  char text[128];
  const ssize_t got = ::pread(statm, text, sizeof text - 1, 0);
  if (got <= 0) return std::nullopt;
  text[got] = 0;
  unsigned long long size = 0, resident = 0, shared = 0;
  if (std::sscanf(text, "%llu %llu %llu", &size, &resident, &shared) != 3) return std::nullopt;
  return shared * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace platform::host

// UQARN32.DLL: streams, file dialogs, long date texts, the Program Files folder, renaming and
// opening a folder in the desktop's file manager, for the runtime's 32-bit path.
//
// Paths arrive as DOS paths and are turned into host paths by the runtime's own services, so the
// library agrees with the runtime on every drive and name. It keeps its own table of streams.
#include <fcntl.h>
#include <langinfo.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

#include "companion/companion_abi.h"
#include "platform/host/start_program.h"
#include "platform/module/file_version.h"

namespace {

const UqarnCompanionServices* gServices = nullptr;

bool HostPath(const char* dosPath, bool mayBeNew, std::string& host) {
  if (!gServices || !dosPath) return false;
  char buffer[4096];
  if (!gServices->toHostPath(dosPath, mayBeNew ? 1 : 0, buffer, sizeof buffer)) return false;
  host = buffer;
  return true;
}

bool Fault(int32_t operation) { return gServices && gServices->injectedFault(operation) != 0; }

struct Stream {
  FILE* file = nullptr;
  bool text = true;
};

std::map<uint32_t, Stream>& Streams() {
  static std::map<uint32_t, Stream> streams;
  return streams;
}

void CopyText(const std::string& text, char* buffer, uint32_t size) {
  if (size == 0) return;
  const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace

#define UQARN_EXPORT extern "C" __attribute__((visibility("default")))

UQARN_EXPORT int32_t UqarnCompanionAttach(const UqarnCompanionServices* services) {
  if (!services || services->size < sizeof(UqarnCompanionServices) ||
      services->version != UQARN_COMPANION_ABI_VERSION) {
    return 0;
  }
  gServices = services;
  return 1;
}

// Text mode unless the mode holds 'b': a '\n' is written as "\r\n", as the Windows run-time writes it.
UQARN_EXPORT uint32_t fopen32(const char* path, const char* mode) {
  std::string host;
  if (!mode || !*mode || !HostPath(path, *mode != 'r', host)) return 0;
  const bool text = std::strchr(mode, 'b') == nullptr;
  if (*mode != 'r' && Fault(UQARN_OP_CREATE)) return 0;
  std::string hostMode;
  for (const char* m = mode; *m; ++m) {
    if (*m != 't' && *m != 'b') hostMode += *m;
  }
  // Never through a symbolic link, and only a plain file: a link or a device planted under the
  // name (the update log's, beside the user's file) is refused, and no open blocks. A file is
  // emptied only once it is known to be plain.
  const bool plus = std::strchr(mode, '+') != nullptr;
  int flags = (plus ? O_RDWR : *mode == 'r' ? O_RDONLY : O_WRONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  if (*mode != 'r') flags |= O_CREAT | (*mode == 'a' ? O_APPEND : 0);
  const int fd = ::open(host.c_str(), flags, 0666);
  if (fd < 0) return 0;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (*mode == 'w' && ::ftruncate(fd, 0) != 0)) {
    ::close(fd);
    return 0;
  }
  ::fcntl(fd, F_SETFL, flags & O_APPEND);
  FILE* file = ::fdopen(fd, hostMode.c_str());
  if (!file) {
    ::close(fd);
    return 0;
  }
  auto& streams = Streams();
  uint32_t id = 1;
  while (streams.count(id)) ++id;
  streams[id] = Stream{file, text};
  return id;
}

UQARN_EXPORT void fputs32(const char* text, uint32_t stream) {
  auto& streams = Streams();
  const auto found = streams.find(stream);
  if (found == streams.end() || !text || Fault(UQARN_OP_WRITE)) return;
  for (const char* at = text; *at; ++at) {
    if (*at == '\n' && found->second.text) std::fputc('\r', found->second.file);
    std::fputc(*at, found->second.file);
  }
}

UQARN_EXPORT void fclose32(uint32_t stream) {
  auto& streams = Streams();
  const auto found = streams.find(stream);
  if (found == streams.end()) return;
  std::fclose(found->second.file);
  streams.erase(found);
}

// The dialogs are the runtime's own, shown through the services table on its display.
UQARN_EXPORT int32_t GetOpenFileName32(uint32_t owner, const char* title, char* file, uint32_t size,
                                       const char* filter, const char* initialDir) {
  if (!gServices || !gServices->fileDialog) return 0;
  return gServices->fileDialog(0, owner, title, file, size, filter, initialDir);
}

UQARN_EXPORT int32_t GetSaveFileName32(uint32_t owner, const char* title, char* file, uint32_t size,
                                       const char* filter, const char* initialDir) {
  if (!gServices || !gServices->fileDialog) return 0;
  return gServices->fileDialog(1, owner, title, file, size, filter, initialDir);
}

// The locale's long date (weekday and date), one space, and its time, from LC_TIME of the host.
UQARN_EXPORT int32_t SystemTimeToLongDateTimeStr(const UqarnSystemTime* time, char* text) {
  if (!time || !text) return 1;
  std::tm broken{};
  broken.tm_year = time->wYear - 1900;
  broken.tm_mon = time->wMonth - 1;
  broken.tm_mday = time->wDay;
  broken.tm_wday = time->wDayOfWeek;
  broken.tm_hour = time->wHour;
  broken.tm_min = time->wMinute;
  broken.tm_sec = time->wSecond;
  locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) locale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  char utf8[UQARN_LONG_DATE_TIME_SIZE * 2];
  const std::string format = std::string("%A, ") + nl_langinfo_l(D_FMT, locale) + " " + nl_langinfo_l(T_FMT, locale);
  const std::size_t n = strftime_l(utf8, sizeof utf8, format.c_str(), &broken, locale);
  freelocale(locale);
  utf8[n] = '\0';
  if (gServices) {
    gServices->utf8ToAnsi(utf8, text, UQARN_LONG_DATE_TIME_SIZE);
  } else {
    CopyText(utf8, text, UQARN_LONG_DATE_TIME_SIZE);
  }
  return 1;
}

// Started with an argument vector, never through a shell; the runtime does not wait for it.
UQARN_EXPORT void OpenShellFolder(const char* folder) {
  std::string host;
  if (!HostPath(folder, false, host)) return;
  platform::host::StartProgram({"xdg-open", host}, false);
}

UQARN_EXPORT int32_t GetProgramFilesDir(char* buffer, uint32_t size) {
  if (!buffer || size == 0) return 0;
  buffer[0] = '\0';
  const char* folder = gServices ? gServices->programFilesDir() : "";
  if (!folder || !*folder || std::strlen(folder) + 1 > size) return 0;
  CopyText(folder, buffer, size);
  return 1;
}

// The version of a 32-bit image, from the fixed record of its version resource.
UQARN_EXPORT int32_t GetFileVersion(const char* path, uint32_t* high, uint32_t* low) {
  std::string host;
  if (!high || !low || !HostPath(path, false, host)) return 0;
  const auto fixed = platform::module::ReadFileVersion(host);
  if (!fixed) return 0;
  *high = fixed->fileVersionMS;
  *low = fixed->fileVersionLS;
  return 1;
}

// As the Windows run-time's rename: an existing new name is refused, never replaced.
UQARN_EXPORT int32_t rename32(const char* oldPath, const char* newPath) {
  std::string from, to;
  if (!HostPath(oldPath, false, from) || !HostPath(newPath, true, to)) return -1;
  if (Fault(UQARN_OP_RENAME)) return -1;
  if (syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return -1;
  if (link(from.c_str(), to.c_str()) != 0) return -1;
  return unlink(from.c_str()) == 0 ? 0 : -1;
}

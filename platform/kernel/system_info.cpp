// Machine information of the 16-bit KERNEL; see system_info.h.
#include "platform/kernel/system_info.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/dosfs/dos_path.h"
#include "platform/host/host_io.h"
#include "platform/host/host_profile.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/own_file.h"

namespace platform::kernel {

namespace {

using host::SystemKind;

// Gives the length without the NUL on success, and the size with it when the buffer is too small.
// "C:\WINDOWS" has 10 characters: a buffer of 11 is filled and 10 returned, a buffer of 10 is left
// alone and 11 returned.
std::uint16_t CopyOut(std::string_view text, std::span<char> buffer) {
  if (text.size() + 1 > buffer.size()) return static_cast<std::uint16_t>(text.size() + 1);
  std::memcpy(buffer.data(), text.data(), text.size());
  buffer[text.size()] = '\0';
  return static_cast<std::uint16_t>(text.size());
}

// Counts the readings of the virtual clock; its time is worked out from this number alone.
struct VirtualClockState {
  std::uint64_t calls = 0;
};

VirtualClockState& ClockState() {
  static VirtualClockState state;
  return state;
}

}  // namespace

std::uint32_t GetVersion() {
  // In 0x06160A03 the low bytes 03 and 0A are Windows 3 and 10; the high word holds the DOS
  // version the other way round, major 06 above minor 0x16, which is 22.
  switch (host::CurrentProfile().system) {
    case SystemKind::kWin31: return 0x06160A03;  // Windows 3.10 on DOS 6.22
    case SystemKind::kWin95: return 0x07005F03;  // 3.95, as Windows 95 tells 16-bit programs; DOS 7.0
    case SystemKind::kWinNt: return 0x05000A03;  // 3.10, as NT tells them; DOS 5.0
  }
  return 0;
}

std::uint32_t GetWinFlags() {
  const std::uint32_t base = WF_PMODE | WF_CPU486 | WF_ENHANCED | WF_80x87;
  return host::CurrentProfile().system == SystemKind::kWinNt ? base | WF_WINNT : base;
}

std::uint16_t GetWindowsDirectory(std::span<char> buffer) {
  return CopyOut(host::CurrentProfile().windowsDirectory, buffer);
}

std::uint16_t GetDriveType(int drive) {
  // The range is checked before the number is used as an index; a drive outside it answers like
  // one that is not mapped.
  if (drive < 0 || drive >= 26) return 0;
  const auto& mapped = host::CurrentProfile().drives[static_cast<std::size_t>(drive)];
  if (!mapped) return 0;
  if (mapped->type == host::DriveType::kCdrom) return static_cast<std::uint16_t>(host::DriveType::kRemote);
  return static_cast<std::uint16_t>(mapped->type);
}

// A long path is cut to leave room for the NUL, not refused as in GetWindowsDirectory. Without a
// DOS path the buffer gets an empty string.
int GetModuleFileName(std::span<char> buffer) {
  if (buffer.empty()) return 0;
  std::string dos;
  if (const auto self = OwnHostFile()) dos = dosfs::ToDosPath(*self, SixteenBitView()).value_or("");
  const std::size_t copied = std::min(dos.size(), buffer.size() - 1);
  std::memcpy(buffer.data(), dos.data(), copied);
  buffer[copied] = '\0';
  return static_cast<int>(copied);
}

std::uint32_t GetTickCount() {
  const auto& clock = host::CurrentProfile().clock;
  if (clock) {
    // The first reading gives the start itself: with start 1000 and step 55 the answers are 1000,
    // 1055, 1110. The result wraps at 32 bits.
    const std::uint64_t n = ClockState().calls++;
    return static_cast<std::uint32_t>(clock->start + n * clock->step);
  }
  // The steady clock does not jump when the system time is set. Cut to 32 bits, it wraps after
  // about 49.7 days.
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void Sleep(std::uint32_t milliseconds) {
  if (host::CurrentProfile().clock) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::string TempDirectory() {
  const auto& profile = host::CurrentProfile();
  if (profile.tempDirectory) {
    std::string dir = *profile.tempDirectory;
    // "C:\TEMP\" loses its last backslash, but "C:\" keeps it because it names the root. Callers
    // that append a name therefore have to look at the last character.
    if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
    return dir;
  }
  const char* tmp = std::getenv("TMPDIR");
  const std::string hostTemp = tmp && *tmp ? tmp : "/tmp";
  // The fallback is used when the host folder lies on no drive, and it need not exist.
  return dosfs::ToDosPath(hostTemp, SixteenBitView()).value_or("C:\\TEMP");
}

std::uint16_t GetTempFileName(char drive, std::string_view prefix, std::uint16_t unique, std::span<char> buffer) {
  // The temporary directory, unless the caller forces a drive (TF_FORCEDRIVE, 0x80): then its root.
  // A drive given without that bit is only a suggestion, which the temporary directory wins.
  std::string dir;
  const char letter = static_cast<char>(drive & 0x7F);
  if ((drive & 0x80) == 0 || letter == 0) {
    dir = TempDirectory();
  } else {
    // Clearing bit 0x20 makes the letter a capital: 'c' with the force bit is 0xE3, which becomes
    // 0x63 and then 0x43, 'C'.
    dir = std::string{static_cast<char>(letter & ~0x20), ':'};
  }
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  // The tilde, at most three prefix characters and four hex digits fit the eight of an 8.3 name:
  // "QAR" with 0x1A2B gives ~QAR1A2B.TMP.
  const std::string stem = dir + "~" + std::string(prefix.substr(0, 3));

  auto form = [&](std::uint16_t number) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", number);
    return stem + hex + ".TMP";
  };
  auto give = [&](std::uint16_t number) -> std::uint16_t {
    const std::string name = form(number);
    if (name.size() + 1 > buffer.size()) return 0;
    std::memcpy(buffer.data(), name.c_str(), name.size() + 1);
    return number;
  };
  if (unique != 0) return give(unique);

  // Start from the clock, as Windows does, and take the first name that is still free.
  std::uint16_t number = static_cast<std::uint16_t>(GetTickCount());
  // The 16-bit number wraps from 0xFFFF to 0, so 0x10000 tries meet every value once. Zero is
  // passed over because it means failure to the caller.
  for (int tries = 0; tries < 0x10000; ++tries, ++number) {
    if (number == 0) continue;
    const auto resolved = dosfs::Resolve(form(number), SixteenBitView(), dosfs::Leaf::kMayBeNew);
    if (!resolved) return 0;
    if (resolved->exists) continue;
    // O_EXCL settles the race between the look above and the creation: if another program took the
    // name meanwhile, EEXIST moves on to the next number.
    const int fd = host::Create(resolved->host, O_WRONLY | O_EXCL, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return 0;
    }
    ::close(fd);
    return give(number);
  }
  return 0;
}

std::uint16_t MakePrivateTempDirectory(std::string_view prefix, std::span<char> buffer) {
  static constexpr std::string_view kAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const std::string dir = TempDirectory();
  const std::string_view stem = prefix.substr(0, 3);
  for (int tries = 0; tries < 100; ++tries) {
    unsigned char random[5];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return 0;
    std::string name(stem);
    // Three prefix characters and five random ones make at most eight. With 36 characters to
    // choose from there are 36^5, about 60 million, endings.
    for (unsigned char r : random) name += kAlphabet[r % kAlphabet.size()];
    const std::string dosPath = dir + (dir.back() == '\\' ? "" : "\\") + name;
    const auto resolved = dosfs::Resolve(dosPath, SixteenBitView(), dosfs::Leaf::kMayBeNew);
    if (!resolved) return 0;
    if (resolved->exists) continue;
    // Checked before the folder is made, so a buffer that is too small leaves no folder behind.
    if (dosPath.size() + 1 > buffer.size()) return 0;
    // The mode goes with the creation, so the folder is never open to others in between. A name
    // taken since the look above costs one of the 100 tries.
    if (host::MakeDir(resolved->host, 0700) != 0) {
      if (errno == EEXIST) continue;
      return 0;
    }
    std::memcpy(buffer.data(), dosPath.c_str(), dosPath.size() + 1);
    return static_cast<std::uint16_t>(dosPath.size());
  }
  return 0;
}

}  // namespace platform::kernel

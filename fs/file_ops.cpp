// The file operations layer; see file_ops.h.
#include "fs/file_ops.h"

#include <cstring>
#include <memory>
#include <string>

#include "base/byte_reader.h"
#include "fs/folder_listing.h"
#include "fs/short_path_name.h"
#include "fs/thirty_two_bit_services.h"
#include "platform/dosfs/dos_path.h"
#include "platform/host/host_io.h"
#include "platform/kernel/dos_services.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/system_info.h"

namespace fs {

namespace kernel = platform::kernel;
namespace crt = platform::kernel::crt;

namespace {

// The KERNEL32 function of one slot when this call takes the 32-bit path, else null.
template <typename Proc>
Proc Path32(Proc Kernel32Functions::*slot) {
  // The choice is made afresh here for every operation. Null covers three cases: the system does
  // not use the services, they were not set up, or this one function was not found.
  if (!Use32BitServices()) return nullptr;
  const ThirtyTwoBitServices& services = Services32();
  if (!services.setUp) return nullptr;
  return services.kernel32.*slot;
}

// Two slots that one operation needs together.
template <typename ProcA, typename ProcB>
bool Path32(ProcA Kernel32Functions::*a, ProcB Kernel32Functions::*b) {
  // An operation that opens with one function and closes with another must not change sides
  // midway, so one missing slot sends the whole of it down the 16-bit path.
  return Path32(a) != nullptr && Path32(b) != nullptr;
}

// Weaker than Path32: it says nothing about single functions, so callers still test the companion
// pointer they want.
bool ThirtyTwoBitPath() { return Use32BitServices() && Services32().setUp; }

std::string Short(std::string_view path) { return ReduceToShortPath(path); }

// Drops the upper 16 bits, so callers check InRange first.
kernel::HFILE Narrow(FileRef file) { return static_cast<kernel::HFILE>(file); }

// Both sides keep their handles in one table of 16-bit values, so a reference outside the 16-bit
// range cannot be open.
bool InRange(FileRef file) { return file >= -32768 && file <= 32767; }

// The 16-bit copy on paths already short; non-zero when the bytes were copied.
int CopySixteen(const std::string& source, const std::string& destination) {
  int copied = 0;
  // The source is opened before the destination is created, so a missing source does not touch an
  // existing destination.
  const kernel::HFILE in = kernel::_lopen(source, kernel::OF_READ);
  if (in != kernel::HFILE_ERROR) {
    const kernel::HFILE out = kernel::_lcreat(destination, kernel::kNormal);
    if (out == kernel::HFILE_ERROR) {
      kernel::_lclose(in);
    } else {
      // Fits the 16-bit count and stays clear of 65535, the value by which _lread reports failure.
      constexpr std::uint16_t kBlock = 32767;
      // Without memory this is null rather than an exception; the result then stays 0 and both
      // files are still closed below.
      std::unique_ptr<char[]> buffer(new (std::nothrow) char[kBlock]);
      if (buffer) {
        for (;;) {
          const std::uint16_t got = kernel::_lread(in, buffer.get(), kBlock);
          if (got == 0 || got == static_cast<std::uint16_t>(kernel::HFILE_ERROR)) break;
          kernel::_lwrite(out, buffer.get(), got);  // a failed write is not noticed here
        }
        copied = 1;
      }
      kernel::_lclose(in);
      kernel::_lclose(out);
    }
  }
  // Attributes first, so that a read-only source leaves the copy's own date and time.
  std::uint16_t attributes = 0;
  if (kernel::_dos_getfileattr(source, &attributes) == 0) kernel::_dos_setfileattr(destination, attributes);
  int from = 0;
  // Mode 2 asks for reading and writing. A read-only source refuses that, and this is how its date
  // step comes to be skipped.
  if (kernel::_dos_open(source, 2, &from) == 0) {
    std::uint16_t date = 0, time = 0;
    if (kernel::_dos_getftime(from, &date, &time) == 0) {
      int to = 0;
      if (kernel::_dos_open(destination, 2, &to) == 0) {
        kernel::_dos_setftime(to, date, time);
        kernel::_dos_close(to);
      }
    }
    kernel::_dos_close(from);
  }
  return copied;
}

}  // namespace

bool Use32BitServices() {
  // The NT flag settles it alone; the version is looked at only without it.
  if (kernel::GetWinFlags() & kernel::WF_WINNT) return true;
  const std::uint32_t version = kernel::GetVersion();
  // The low byte is the major version and the next one the minor. 0x5F03 reads as 3.95 and passes;
  // 0x0A03 reads as 3.10 and does not.
  return (version & 0xFF) >= 3 && ((version >> 8) & 0xFF) >= 95;
}

FileRef FileOpen(std::string_view path, int mode) {
  // The 32-bit function gets the path as it stands, while the 16-bit one gets its short form, so
  // the same long path can name different files on the two sides.
  if (auto lopen = Path32(&Kernel32Functions::lopen)) return lopen(path, mode);
  return kernel::_lopen(Short(path), mode);
}

FileRef FileCreate(std::string_view path, int attribute) {
  if (auto lcreat = Path32(&Kernel32Functions::lcreat)) return lcreat(path, attribute);
  return kernel::_lcreat(Short(path), attribute);
}

std::int32_t FileClose(FileRef file) {
  // Checked before narrowing: 65541 would be cut to 5 and could close some other open file.
  if (!InRange(file)) return -1;
  auto lclose = Path32(&Kernel32Functions::lclose);
  const kernel::HFILE result = lclose ? lclose(Narrow(file)) : kernel::_lclose(Narrow(file));
  // Both sides report through the same 16-bit type, so one comparison turns either result into the
  // layer's 0 or -1.
  return result == kernel::HFILE_ERROR ? -1 : 0;
}

std::int32_t FileSeek(FileRef file, std::int32_t offset, int origin) {
  if (!InRange(file)) return -1;
  // The side is chosen again for each call on an open file. That works for a handle opened on the
  // other side because both share one table.
  if (auto llseek = Path32(&Kernel32Functions::llseek)) return llseek(Narrow(file), offset, origin);
  return kernel::_llseek(Narrow(file), offset, origin);
}

std::int32_t FileRead(FileRef file, void* buffer, std::int32_t count) {
  if (!InRange(file)) return -1;
  if (auto hread = Path32(&Kernel32Functions::hread)) return hread(Narrow(file), buffer, count);
  return kernel::_hread(Narrow(file), buffer, count);
}

std::int32_t FileWrite(FileRef file, const void* buffer, std::int32_t count) {
  if (!InRange(file)) return -1;
  if (auto hwrite = Path32(&Kernel32Functions::hwrite)) return hwrite(Narrow(file), buffer, count);
  return kernel::_hwrite(Narrow(file), buffer, count);
}

std::uint16_t FileReadSmall(FileRef file, void* buffer, std::uint16_t count) {
  // The failure value of the two small calls is 65535, the unsigned form of HFILE_ERROR, and not
  // the -1 of FileRead and FileWrite.
  if (!InRange(file)) return static_cast<std::uint16_t>(kernel::HFILE_ERROR);
  if (auto lread = Path32(&Kernel32Functions::lread)) return static_cast<std::uint16_t>(lread(Narrow(file), buffer, count));
  return kernel::_lread(Narrow(file), buffer, count);
}

std::uint16_t FileWriteSmall(FileRef file, const void* buffer, std::uint16_t count) {
  if (!InRange(file)) return static_cast<std::uint16_t>(kernel::HFILE_ERROR);
  if (auto lwrite = Path32(&Kernel32Functions::lwrite)) return static_cast<std::uint16_t>(lwrite(Narrow(file), buffer, count));
  return kernel::_lwrite(Narrow(file), buffer, count);
}

int FileCopy(std::string_view source, std::string_view destination) {
  // The last argument, 0, tells CopyFileA not to fail when the destination exists.
  if (auto copy = Path32(&Kernel32Functions::copyFileA)) return copy(source, destination, 0) != 0 ? 1 : 0;
  return CopySixteen(Short(source), Short(destination));
}

int FileMove(std::string_view source, std::string_view destination) {
  // Both functions are checked before anything is copied, so that the copy is not made on this
  // side with no way to delete the source here.
  if (Path32(&Kernel32Functions::copyFileA, &Kernel32Functions::deleteFileA)) {
    const auto& k = Services32().kernel32;
    // Returning here keeps the source when the copy failed; the deletion must stay after it.
    if (!k.copyFileA(source, destination, 0)) return 0;
    return k.deleteFileA(source) != 0 ? 1 : 0;
  }
  // The short form is kept for the deletion too. FileDelete chooses its side anew, and with the
  // long name it could reach a different file from the one just copied.
  const std::string from = Short(source);
  if (!CopySixteen(from, Short(destination))) return 0;
  return FileDelete(from);
}

int FileDelete(std::string_view path) {
  if (auto remove = Path32(&Kernel32Functions::deleteFileA)) return remove(path) != 0 ? 1 : 0;
  kernel::OFSTRUCT info;
  // OF_DELETE makes OpenFile remove the file instead of opening it, so there is no handle to
  // close. The call needs the info block, but nothing reads it.
  return kernel::OpenFile(Short(path), &info, kernel::OF_DELETE) != kernel::HFILE_ERROR ? 1 : 0;
}

int FileRename(std::string_view oldPath, std::string_view newPath) {
  if (ThirtyTwoBitPath()) {
    const auto rename32 = Services32().companion.rename32;
    // Unlike the streams below, a rename has no fallback on this path: without the library
    // function it fails.
    if (!rename32) return 0;
    // The copies supply the NULs that a string_view does not promise. The library's 0 for success
    // becomes the layer's 1.
    return rename32(std::string(oldPath).c_str(), std::string(newPath).c_str()) == 0 ? 1 : 0;
  }
  return crt::rename(oldPath, newPath) == 0 ? 1 : 0;
}

int FileExists(std::string_view path) {
  const auto attributes = FindEntryAttributes(path);
  // The conditional applies to the whole test, so a path that is not found gives 0 just as a
  // folder does.
  return attributes && (*attributes & kFolderAttribute) == 0 ? 1 : 0;
}

int DirExists(std::string_view path) {
  const auto attributes = FindEntryAttributes(path);
  // A missing path gives 0 here and in FileExists, so neither answer is the opposite of the other.
  return attributes && (*attributes & kFolderAttribute) != 0 ? 1 : 0;
}

std::optional<std::filesystem::path> HostFileOf(std::string_view path) {
  // The 16-bit services take long names only where the system has them; a reduced path has none
  // left to take.
  namespace dosfs = platform::dosfs;
  const auto resolved = ThirtyTwoBitPath()
                            ? dosfs::Resolve(path, dosfs::NameView::kLong, dosfs::Leaf::kExisting)
                            : dosfs::Resolve(Short(path), dosfs::NameView::kShortOrLong, dosfs::Leaf::kExisting);
  // A path can resolve without anything being there, so existence is tested separately.
  if (!resolved || !resolved->exists) return std::nullopt;
  return resolved->host;
}

bool IsSameFile(std::string_view a, std::string_view b) {
  const auto first = HostFileOf(a);
  const auto second = HostFileOf(b);
  // Both must exist: two equal spellings of a missing file are not the same file.
  return first && second && platform::host::IsSameHostFile(*first, *second);
}

std::int32_t FileGetAttributes(std::string_view path) {
  // GetFileAttributesA reports failure with all 32 bits set, which the cast turns into the same -1
  // that the 16-bit side returns.
  if (auto get = Path32(&Kernel32Functions::getFileAttributesA)) return static_cast<std::int32_t>(get(path));
  std::uint16_t attributes = 0;
  if (kernel::_dos_getfileattr(Short(path), &attributes) != 0) return -1;
  return attributes;
}

int FileGetTimes(std::string_view path, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite,
                 std::uint16_t* dosDate, std::uint16_t* dosTime) {
  // All four functions are required before the file is opened, so that it can be read and closed
  // on the side that opened it.
  if (Path32(&Kernel32Functions::lopen, &Kernel32Functions::getFileTime) &&
      Path32(&Kernel32Functions::lclose, &Kernel32Functions::getLastError)) {
    const auto& k = Services32().kernel32;
    const kernel::HFILE file = k.lopen(path, kernel::OF_READ);
    if (file == kernel::HFILE_ERROR) return 0;
    const k32::BOOL done = k.getFileTime(file, creation, lastAccess, lastWrite);
    if (!done) k.getLastError();
    // The outcome is already held in `done`, so the file is closed whether or not the times could
    // be read.
    k.lclose(file);
    return done ? 1 : 0;
  }
  int handle = 0;
  if (kernel::_dos_open(Short(path), 2, &handle) == 0) {
    std::uint16_t date = 0, time = 0;
    if (kernel::_dos_getftime(handle, &date, &time) == 0) {
      // Only the DOS values are filled on this side; the three FILETIMEs stay as the caller left
      // them.
      if (dosDate) *dosDate = date;
      if (dosTime) *dosTime = time;
    }
    kernel::_dos_close(handle);
  }
  return 0;
}

int FileSetTimes(std::string_view path, const FILETIME* creation, const FILETIME* lastAccess,
                 const FILETIME* lastWrite, std::uint16_t dosDate, std::uint16_t dosTime) {
  // On this side the DOS date and time are not looked at, so a caller who cannot know the path in
  // use passes both forms.
  if (Path32(&Kernel32Functions::lopen, &Kernel32Functions::setFileTime) &&
      Path32(&Kernel32Functions::lclose, &Kernel32Functions::getLastError)) {
    const auto& k = Services32().kernel32;
    // Opened for writing, because SetFileTime needs write access to the file.
    const kernel::HFILE file = k.lopen(path, kernel::OF_WRITE);
    if (file == kernel::HFILE_ERROR) return 0;
    const k32::BOOL done = k.setFileTime(file, creation, lastAccess, lastWrite);
    if (!done) k.getLastError();
    k.lclose(file);
    return done ? 1 : 0;
  }
  if (dosDate == 0 || dosTime == 0) return 0;
  int handle = 0;
  if (kernel::_dos_open(Short(path), 2, &handle) == 0) {
    kernel::_dos_setftime(handle, dosDate, dosTime);
    kernel::_dos_close(handle);
  }
  return 0;
}

std::uint32_t ShortPathName(std::string_view path, std::span<char> buffer) {
  if (auto get = Path32(&Kernel32Functions::getShortPathNameA)) {
    return get(path, buffer.data(), static_cast<std::uint32_t>(buffer.size()));
  }
  const std::string reduced = Short(path);
  // The strict comparison leaves room for the NUL: a path of 33 characters needs a buffer of 34.
  // Otherwise the buffer is untouched, and the caller tells this from a returned length not below
  // its size.
  if (reduced.size() < buffer.size()) std::memcpy(buffer.data(), reduced.c_str(), reduced.size() + 1);
  return static_cast<std::uint32_t>(reduced.size());
}

std::uint32_t WindowsDirectory(std::span<char> buffer) {
  if (auto get = Path32(&Kernel32Functions::getWindowsDirectoryA)) {
    return get(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
  }
  return kernel::GetWindowsDirectory(buffer);
}

std::uint32_t StreamOpen(std::string_view path, std::string_view mode) {
  if (ThirtyTwoBitPath()) {
    // Without the library function the open falls through to the run-time library, so a log can be
    // written either way.
    if (const auto open = Services32().companion.fopen32) return open(std::string(path).c_str(), std::string(mode).c_str());
  }
  return crt::fopen(path, mode);
}

void StreamPuts(std::string_view text, std::uint32_t stream) {
  if (ThirtyTwoBitPath()) {
    // Nothing records which side opened a stream; the choice is simply repeated. The services must
    // therefore not be set up or released between StreamOpen and StreamClose.
    if (const auto puts = Services32().companion.fputs32) return puts(std::string(text).c_str(), stream);
  }
  crt::fputs(text, stream);
}

void StreamClose(std::uint32_t stream) {
  if (ThirtyTwoBitPath()) {
    // Makes the same choice as StreamOpen did, so that the reference goes back to the side it came
    // from.
    if (const auto close = Services32().companion.fclose32) return close(stream);
  }
  crt::fclose(stream);
}

bool IsPeImage(std::string_view path) {
  const FileRef file = FileOpen(path, kernel::OF_READ);
  if (file == kBadFileRef) return false;
  std::uint8_t offset[4] = {};
  char signature[2] = {};
  bool pe = false;
  // Offset 60 holds the position of the newer header: the bytes 80 00 00 00 there send the second
  // seek to 128. Comparing each seek with its target and each read with its length rejects files
  // that are too short.
  if (FileSeek(file, 60, 0) == 60 && FileRead(file, offset, 4) == 4) {
    std::uint32_t stored = 0;
    base::ByteReader(offset).ReadU32(stored);
    // A stored value of 2^31 or more turns negative here and is refused before it is used as a
    // position.
    const auto at = static_cast<std::int32_t>(stored);
    pe = at >= 0 && FileSeek(file, at, 0) == at && FileRead(file, signature, 2) == 2 && signature[0] == 'P' &&
         signature[1] == 'E';
  }
  // The tests above only set `pe` and do not return, so every opened file is closed here.
  FileClose(file);
  return pe;
}

}  // namespace fs

// Host folders as the DOS services see them.
//
// A listing is read fresh every time (no cache can go stale when a file appears on the host), is
// sorted by host name so that every walk sees the same order, and never leads a walk of a whole
// drive into a loop: a symbolic link to a folder is shown as a plain entry (a walk does not descend
// into it, a tree removal deletes the link alone), folders that are an ancestor of the listed one (a
// bind mount looping back, found by device and inode) are left out, and so are the host's virtual
// file systems /proc, /sys, /dev and /run. Only regular files and folders are shown (and links as
// above): a FIFO, a socket or a device has no DOS form, and opening one could wait for ever.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dosfs {

// Which names a caller sees and may use.
enum class NameView {
  kShort,        // 16-bit services on Windows 3.1: 8.3 names and aliases only
  kShortOrLong,  // 16-bit services on Windows 95 and NT: listings show 8.3 names, long names are accepted
  kLong,         // 32-bit services: long names, and 8.3 names accepted too
};

// How much a listing tells of each entry.
enum class Detail {
  kFull,           // what a DOS or Win32 listing reports: attributes, size and times, a stat apiece
  kNamesAndKinds,  // names, and which are folders, from the folder's own records (see `detailed`)
};

struct HostEntry {
  std::string hostName;   // the bytes on disk
  std::string shortName;  // as the 16-bit services show it
  std::string longName;   // as the 32-bit services show it
  struct stat info {};    // of what the entry names, links followed (in listings, not to folders)
  bool isLink = false;    // a symbolic link: deleting the entry deletes the link, never its target
  // False for a regular file of a Detail::kNamesAndKinds listing: `info` then holds its type alone
  // (no size, times or permission bits), as the folder's records give it without a stat.
  bool detailed = true;

  bool IsFolder() const { return S_ISDIR(info.st_mode); }
  // What DOS can show: a regular file, a folder, or a link shown as itself (to a folder, or dangling).
  // FIFOs, sockets and devices have no DOS form; listings leave them out.
  bool IsListable() const { return S_ISREG(info.st_mode) || S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode); }
  const std::string& NameIn(NameView view) const { return view == NameView::kLong ? longName : shortName; }
};

HostEntry MakeEntry(std::string hostName, const struct stat& info, bool isLink);

// nullopt when the folder cannot be read. FIFOs, sockets and devices are left out by the type the
// folder records for them, without a stat; kNamesAndKinds stats only folders and links (and the
// entries of a file system that records no types).
std::optional<std::vector<HostEntry>> ListFolder(const std::filesystem::path& hostFolder,
                                                 Detail detail = Detail::kFull);

// The entry of `folder` that `name` means in this view: the exact host name first, then a name equal
// without regard to case, then an alias. Unlike listings, this follows symbolic links to folders, so
// an explicit path through one still opens, and it reports what a link finally names.
std::optional<HostEntry> FindEntry(const std::filesystem::path& hostFolder, std::string_view ansiName, NameView view);

// True for /proc, /sys, /dev, /run and everything under them.
bool IsVirtualHostPath(const std::filesystem::path& hostPath);

// DOS attribute bits of an entry: directory from the host type, read-only from the write bits (not
// reported for an entry that is not `detailed`), hidden for names that begin with a dot, archive for
// every file.
std::uint8_t DosAttributes(const HostEntry& entry);

// The host permission bits that give a file the read-only attribute or take it away: setting it
// clears every write bit; clearing it gives back the write bits where read bits are, as the umask
// allows, and always the owner's.
mode_t ModeWithReadOnly(mode_t mode, bool readOnly);

}  // namespace platform::dosfs

// Reading host folders for the DOS services; see listing.h.
#include "platform/dosfs/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "platform/dosfs/ansi.h"
#include "platform/dosfs/short_name.h"

namespace platform::dosfs {

namespace {

using DeviceInode = std::pair<dev_t, ino_t>;

// The folder itself and each of its ancestors, by (device, inode).
std::set<DeviceInode> AncestorsOf(const std::filesystem::path& folder) {
  std::set<DeviceInode> seen;
  std::filesystem::path at = folder;
  for (;;) {
    struct stat info {};
    if (::stat(at.c_str(), &info) == 0) seen.insert({info.st_dev, info.st_ino});
    if (at == at.root_path() || at.empty()) break;
    at = at.parent_path();
  }
  return seen;
}

bool AcceptedIn(const HostEntry& entry, std::string_view ansiName, NameView view) {
  if (AnsiEqualNoCase(entry.shortName, ansiName)) return true;
  if (view == NameView::kShort) return false;
  return AnsiEqualNoCase(entry.longName, ansiName);
}

// What a path names, links followed; a dangling link is described by itself.
bool StatEntry(const std::filesystem::path& path, struct stat& info, bool& isLink) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0) return false;
  isLink = S_ISLNK(link.st_mode);
  if (!isLink || ::stat(path.c_str(), &info) != 0) info = link;
  return true;
}

}  // namespace

HostEntry MakeEntry(std::string hostName, const struct stat& info, bool isLink) {
  HostEntry entry;
  entry.isLink = isLink;
  NamesOf(hostName, entry.shortName, entry.longName);
  entry.hostName = std::move(hostName);
  entry.info = info;
  return entry;
}

bool IsVirtualHostPath(const std::filesystem::path& hostPath) {
  static const std::filesystem::path kHidden[] = {"/proc", "/sys", "/dev", "/run"};
  // Most paths asked about are absolute and already normal (a drive's folder and names from
  // listings): compare their text at once, and normalise only the others.
  const std::string& text = hostPath.native();
  const bool plain = !text.empty() && text[0] == '/' && text.find("//") == std::string::npos &&
                     text.find("/.") == std::string::npos;
  if (plain) {
    for (std::string_view hidden : {"/proc", "/sys", "/dev", "/run"}) {
      if (text.starts_with(hidden) && (text.size() == hidden.size() || text[hidden.size()] == '/')) return true;
    }
    return false;
  }
  const std::filesystem::path normal = hostPath.lexically_normal();
  for (const auto& hidden : kHidden) {
    auto [h, n] = std::mismatch(hidden.begin(), hidden.end(), normal.begin(), normal.end());
    if (h == hidden.end()) return true;
  }
  return false;
}

std::optional<std::vector<HostEntry>> ListFolder(const std::filesystem::path& hostFolder, Detail detail) {
  if (IsVirtualHostPath(hostFolder)) return std::nullopt;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(hostFolder.c_str()), ::closedir);
  if (!dir) return std::nullopt;
  const int dirFd = ::dirfd(dir.get());

  // Names and their types first, sorted; the entries are made afterwards in that order, so that
  // sorting moves two small fields rather than whole entries.
  std::vector<std::pair<std::string, unsigned char>> names;
  while (const dirent* item = ::readdir(dir.get())) {
    const std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    // The folder's own record of the type spares a stat: a FIFO, a socket or a device is never
    // shown, and a walk that wants names alone needs none for a plain file.
    const unsigned char type = item->d_type;
    if (type == DT_FIFO || type == DT_SOCK || type == DT_CHR || type == DT_BLK) continue;
    names.emplace_back(name, type);
  }
  std::sort(names.begin(), names.end());

  std::optional<std::set<DeviceInode>> ancestors;  // read when the first folder is met
  std::vector<HostEntry> entries;
  entries.reserve(names.size());
  for (auto& [name, type] : names) {
    if (type == DT_REG && detail == Detail::kNamesAndKinds) {
      struct stat kind {};
      kind.st_mode = S_IFREG;
      HostEntry entry = MakeEntry(std::move(name), kind, false);
      entry.detailed = false;
      entries.push_back(std::move(entry));
      continue;
    }
    struct stat link {};
    if (::fstatat(dirFd, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) continue;
    struct stat info = link;
    if (S_ISLNK(link.st_mode)) {
      // A link to a file is the file; a link to a folder or a dangling link is shown as the link.
      if (::fstatat(dirFd, name.c_str(), &info, 0) != 0 || S_ISDIR(info.st_mode)) info = link;
    }
    if (S_ISDIR(info.st_mode)) {
      if (!ancestors) ancestors = AncestorsOf(hostFolder);
      if (ancestors->count({info.st_dev, info.st_ino}) != 0) continue;
      if (IsVirtualHostPath(hostFolder / name)) continue;
    }
    HostEntry entry = MakeEntry(std::move(name), info, S_ISLNK(link.st_mode));
    if (entry.IsListable()) entries.push_back(std::move(entry));
  }
  return entries;
}

std::optional<HostEntry> FindEntry(const std::filesystem::path& hostFolder, std::string_view ansiName, NameView view) {
  if (ansiName.empty() || ansiName == "." || ansiName == "..") return std::nullopt;
  // Fast path: the name as it stands is a host name that this view may use.
  const std::string exact = AnsiToUtf8(ansiName);
  bool isLink = false;
  if (exact.find('/') == std::string::npos) {
    struct stat info {};
    const std::filesystem::path candidate = hostFolder / exact;
    if (StatEntry(candidate, info, isLink)) {
      HostEntry entry = MakeEntry(exact, info, isLink);
      if (AcceptedIn(entry, ansiName, view) && !IsVirtualHostPath(candidate)) return entry;
    }
  }
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(hostFolder.c_str()), ::closedir);
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* item = ::readdir(dir.get())) {
    const std::string name = item->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  // Names equal without regard to case come before aliases, so a real file named like an alias wins.
  std::optional<HostEntry> byAlias;
  for (const std::string& name : names) {
    struct stat info {};
    const std::filesystem::path candidate = hostFolder / name;
    if (!StatEntry(candidate, info, isLink)) continue;
    if (IsVirtualHostPath(candidate)) continue;
    HostEntry entry = MakeEntry(name, info, isLink);
    const bool plain = Utf8ToAnsi(name).has_value() && IsShortName(*Utf8ToAnsi(name));
    if (view != NameView::kShort || plain) {
      if (AnsiEqualNoCase(entry.longName, ansiName)) return entry;
    }
    if (!byAlias && AnsiEqualNoCase(entry.shortName, ansiName)) byAlias = std::move(entry);
  }
  return byAlias;
}

mode_t ModeWithReadOnly(mode_t mode, bool readOnly) {
  mode &= 07777;
  if (readOnly) return mode & ~mode_t{0222};
  const mode_t umask = ::umask(022);
  ::umask(umask);
  return mode | (((mode & 0444) >> 1) & ~umask) | 0200;
}

std::uint8_t DosAttributes(const HostEntry& entry) {
  std::uint8_t attributes = 0;
  if (entry.IsFolder()) attributes |= 0x10;
  else attributes |= 0x20;
  if (entry.detailed && (entry.info.st_mode & 0222) == 0) attributes |= 0x01;
  if (!entry.hostName.empty() && entry.hostName[0] == '.') attributes |= 0x02;
  return attributes;
}

}  // namespace platform::dosfs

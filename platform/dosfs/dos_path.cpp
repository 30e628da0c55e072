// DOS path parsing and resolution; see dos_path.h.
#include "platform/dosfs/dos_path.h"

#include <unistd.h>

#include "platform/dosfs/ansi.h"
#include "platform/dosfs/short_name.h"
#include "platform/host/host_profile.h"

namespace platform::dosfs {

namespace {

// Splits at either separator and applies each part to `components`, which may already hold the
// current directory, so ".." can climb out of it. At the root ".." does nothing, and empty parts
// from doubled or trailing separators vanish.
void AppendComponents(std::string_view text, std::vector<std::string>& components) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(start, end - start);
    if (part == "..") {
      if (!components.empty()) components.pop_back();
    } else if (!part.empty() && part != ".") {
      components.emplace_back(part);
    }
    start = end + 1;
  }
}

// Setting bit 0x20 folds upper case onto lower: 'C' (0x43) becomes 'c' (0x63), while '1' stays
// 0x31 and falls below 'a'.
bool IsLetter(char ch) { return (ch | 0x20) >= 'a' && (ch | 0x20) <= 'z'; }

// A new name made through the 16-bit services on Windows 3.1 is cut to 8.3, as DOS cuts it.
std::optional<std::string> NewNameIn(std::string_view name, NameView view) {
  if (view != NameView::kShort || IsShortName(name)) return std::string(name);
  const auto dot = name.find('.');
  // With no dot, `dot` is npos and the minimum is 8. "LONGFILENAME.TEXT" gives "LONGFILE", then
  // ".TEX".
  std::string cut(name.substr(0, std::min<std::size_t>(dot, 8)));
  // Appended piece by piece: GCC 12 warns falsely of overlapping copies (-Wrestrict) in an optimised
  // build of `"." + std::string(...)`.
  if (dot != std::string_view::npos) cut.append(".").append(name.substr(dot + 1, 3));
  // Cutting mends length alone. A space, a second dot within the kept extension or an empty base
  // (".profile") still fails here.
  if (!IsShortName(cut)) return std::nullopt;
  return cut;
}

}  // namespace

// Recurses at most once: a relative path parses CurrentDirectory(), whose result begins with a
// drive and so takes the other branch. "D:" alone yields the root of D.
std::optional<DosPath> ParseDosPath(std::string_view path) {
  if (path.empty()) return std::nullopt;
  DosPath result;
  std::string_view rest = path;
  const bool hasDrive = path.size() >= 2 && path[1] == ':';
  if (hasDrive) {
    if (!IsLetter(path[0])) return std::nullopt;
    result.drive = static_cast<char>(path[0] & ~0x20);
    rest = path.substr(2);
  }
  const bool rooted = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
  if (!hasDrive && !rooted) {
    // Relative to the current directory.
    auto current = ParseDosPath(CurrentDirectory());
    if (!current) return std::nullopt;
    result = *current;
  } else if (!hasDrive) {
    result.drive = CurrentDirectory()[0];
  }
  AppendComponents(rest, result.components);
  return result;
}

// The prefix already ends in a separator, so a root prints as "C:\" and deeper paths get no
// trailing one.
std::string FormatDosPath(const DosPath& path) {
  std::string text{path.drive, ':', '\\'};
  for (std::size_t i = 0; i < path.components.size(); ++i) {
    if (i > 0) text += '\\';
    text += path.components[i];
  }
  return text;
}

// Walks down from the drive's host folder, one FindEntry per component. A path without components
// gives the root: it exists, but `entry` stays empty.
std::optional<Resolved> Resolve(std::string_view dosPath, NameView view, Leaf leaf) {
  const auto parsed = ParseDosPath(dosPath);
  if (!parsed) return std::nullopt;
  const auto& drive = host::CurrentProfile().DriveOf(parsed->drive);
  if (!drive) return std::nullopt;

  Resolved resolved;
  resolved.host = drive->hostRoot;
  resolved.exists = true;
  const auto& parts = parsed->components;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    std::optional<HostEntry> entry = FindEntry(resolved.host, parts[i], view);
    if (!entry) {
      // FindEntry gives no reason for a miss, so a missing name is accepted only as the last
      // component and only under kMayBeNew.
      if (!last || leaf != Leaf::kMayBeNew) return std::nullopt;
      const auto name = NewNameIn(parts[i], view);
      if (!name) return std::nullopt;
      resolved.host /= AnsiToUtf8(*name);
      resolved.exists = false;
      // `entry` still describes the parent folder from the previous round and must not pass for
      // the new name.
      resolved.entry.reset();
      break;
    }
    if (!last && !entry->IsFolder()) return std::nullopt;
    // The spelling on disk is appended, not the caller's: an alias or another letter case may name
    // nothing on the host.
    resolved.host /= entry->hostName;
    resolved.entry = std::move(entry);
  }
  // FindEntry treats virtual folders as missing, so under kMayBeNew "proc" in the host root would
  // otherwise pass as a name to create.
  if (IsVirtualHostPath(resolved.host)) return std::nullopt;
  return resolved;
}

std::optional<std::vector<HostEntry>> FindMatches(std::string_view pattern, NameView view, Detail detail) {
  const auto parsed = ParseDosPath(pattern);
  if (!parsed || parsed->components.empty()) return std::nullopt;
  // A pattern that ends in a separator names nothing, and Windows finds nothing for it. Parsing
  // drops the empty last part, so "C:\APP\" would otherwise list the folder APP itself.
  if (pattern.back() == '\\' || pattern.back() == '/') return std::vector<HostEntry>{};
  DosPath folder = *parsed;
  const std::string name = folder.components.back();
  folder.components.pop_back();
  const auto resolvedFolder = Resolve(FormatDosPath(folder), view);
  // Resolve checks for a folder only before the last component, so the last is checked here. A
  // drive's root has no entry and passes.
  if (!resolvedFolder || (resolvedFolder->entry && !resolvedFolder->entry->IsFolder())) return std::nullopt;

  if (!HasWildcards(name)) {
    std::vector<HostEntry> matches;
    auto entry = FindEntry(resolvedFolder->host, name, view);
    // FindEntry also returns devices, sockets and FIFOs, which a listing would leave out. A
    // missing name gives an empty result, not nullopt.
    if (entry && entry->IsListable()) matches.push_back(std::move(*entry));
    return matches;
  }
  auto listing = ListFolder(resolvedFolder->host, detail);
  if (!listing) return std::nullopt;
  std::erase_if(*listing, [&](const HostEntry& entry) {
    return !WildcardMatch(name, entry.shortName) && !(view == NameView::kLong && WildcardMatch(name, entry.longName));
  });
  return listing;
}

// Works on the path's text, without resolving links or requiring that the path exists.
std::optional<std::string> ToDosPath(const std::filesystem::path& hostPath, NameView view) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(hostPath, ec).lexically_normal();
  if (ec) return std::nullopt;
  const auto& profile = host::CurrentProfile();
  std::optional<char> bestDrive;
  std::size_t bestDepth = 0;
  std::filesystem::path bestRest;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const auto& drive = profile.DriveOf(letter);
    if (!drive) continue;
    const std::filesystem::path rel = absolute.lexically_relative(drive->hostRoot);
    // A leading ".." means the path lies outside this drive's folder.
    if (rel.empty() || *rel.begin() == "..") continue;
    const auto depth = static_cast<std::size_t>(std::distance(drive->hostRoot.begin(), drive->hostRoot.end()));
    // Depth counts path elements: "/" is 1 and "/a/b" is 3, so the deeper folder wins. On a tie
    // the earlier letter stays.
    if (!bestDrive || depth > bestDepth) {
      bestDrive = letter;
      bestDepth = depth;
      bestRest = rel;
    }
  }
  if (!bestDrive) return std::nullopt;
  DosPath dos;
  dos.drive = *bestDrive;
  for (const auto& part : bestRest) {
    // The relative path is "." when the host path is the drive's folder itself; skipping it gives
    // the bare root.
    if (part == ".") continue;
    const std::string name = part.string();
    dos.components.push_back(view == NameView::kLong ? LongNameOf(name) : ShortNameOf(name));
  }
  return FormatDosPath(dos);
}

// ParseDosPath relies on the result starting with a drive letter and a colon; the fallback keeps
// that true when getcwd fails or no drive reaches the folder.
std::string CurrentDirectory() {
  // Read every time: the host's working folder and the profile may both change under a test.
  char buffer[4096];
  if (::getcwd(buffer, sizeof buffer)) {
    if (auto dos = ToDosPath(buffer, NameView::kLong)) return *dos;
  }
  return "C:\\";
}

}  // namespace platform::dosfs

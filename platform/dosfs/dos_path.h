// DOS paths and host paths: drive letters through the host profile, component by component.
//
// A DOS path "C:\APP\EDIT.EXE" is resolved against the host folder of its drive, each component
// matched as FindEntry matches it, so that a file made on the host a moment ago is found at once.
// A path outside every drive, or into the host's virtual file systems, resolves to nothing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dosfs/listing.h"

namespace platform::dosfs {

struct DosPath {
  char drive = 'C';                     // upper case
  std::vector<std::string> components;  // ANSI, without "." and ".."
};

// Accepts "X:\A\B", "X:A" (taken from the root), "\A\B" (current drive) and paths relative to the
// current directory; '/' counts as '\'. Fails on an empty path or a bad drive.
std::optional<DosPath> ParseDosPath(std::string_view path);
std::string FormatDosPath(const DosPath& path);

enum class Leaf {
  kExisting,  // every component must exist
  kMayBeNew,  // the last one may be a name to create
};

struct Resolved {
  std::filesystem::path host;
  bool exists = false;
  std::optional<HostEntry> entry;  // when it exists and is not a drive's root
};

std::optional<Resolved> Resolve(std::string_view dosPath, NameView view, Leaf leaf = Leaf::kExisting);

// The entries that a find-first pattern names ("C:\\DIR\\*.*", or one exact name). Wildcards are
// matched against the names of the view (in the long view against either name); an exact name is
// looked up as Resolve looks it up. nullopt when the folder itself does not exist; no entries for
// a pattern that ends in a separator. `detail` applies to the entries of a wildcard listing.
std::optional<std::vector<HostEntry>> FindMatches(std::string_view pattern, NameView view,
                                                  Detail detail = Detail::kFull);

// The DOS path that shows a host path, through the drive whose folder holds it most closely.
std::optional<std::string> ToDosPath(const std::filesystem::path& hostPath, NameView view);

// The DOS current directory, first the host's working folder where a drive reaches it, else "C:\".
std::string CurrentDirectory();

}  // namespace platform::dosfs

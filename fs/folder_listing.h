// Folder listings of the file layer: the one place that decides, at every listing, between the
// 32-bit services (FindFirstFileA, FindNextFileA and FindClose, long names) and the DOS find-first
// and find-next services (8.3 names, the attribute mask 0x37: read-only, hidden, system, folder,
// archive). Entries come in the order the listing gives them; "." and ".." are among them where
// the listing has them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "fs/thirty_two_bit_services.h"
#include "platform/kernel/dos_services.h"

namespace fs {

// Which services list.
enum class ListingPath {
  kThisCallDecides,  // the 32-bit ones when Use32BitServices holds and they were set up with the
                     // three find functions, else the 16-bit ones
  kSixteenBit,       // always the 16-bit ones (the staging directory is made and removed with them)
};

// How much each entry tells.
enum class ListingDetail {
  kFull,           // attributes, size and times
  kNamesAndKinds,  // names and which are folders; where the listing can say so it reads no more
                   // (sizes, dates and attributes would cost the host a stat of every file)
};

inline constexpr std::uint32_t kFolderAttribute = 0x10;    // on both paths
inline constexpr std::uint32_t kReadOnlyAttribute = 0x01;  // on both paths

// One listing of a pattern ("C:\APP\*.*"), given as it stands to either path.
class FolderListing {
 public:
  explicit FolderListing(std::string_view pattern, ListingDetail detail = ListingDetail::kFull,
                         ListingPath path = ListingPath::kThisCallDecides);
  ~FolderListing();
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;

  // False when the listing could not start (nothing matches, or no such folder).
  bool Started() const { return valid_; }
  // The current entry: its name (long on the 32-bit path, 8.3 on the 16-bit one) and attributes.
  const char* Name() const { return k32_ ? data_.cFileName : found_.name; }
  std::uint32_t Attributes() const { return k32_ ? data_.dwFileAttributes : found_.attrib; }
  bool IsFolder() const { return (Attributes() & kFolderAttribute) != 0; }
  // Moves to the next entry; false when there is none.
  bool Next();

 private:
  const Kernel32Functions* k32_ = nullptr;  // the 32-bit path's functions, null on the 16-bit path
  platform::kernel32::HANDLE search_ = platform::kernel32::INVALID_HANDLE_VALUE;
  platform::kernel32::WIN32_FIND_DATAA data_;
  platform::kernel::find_t found_;
  bool valid_ = false;
};

// The attributes of what a path names, by a find-first on whichever path this call takes:
// FindFirstFileA and FindClose (the only two it needs) on the path as given, else DOS find-first on
// the path reduced by the short-name rule. nullopt when nothing is found.
std::optional<std::uint32_t> FindEntryAttributes(std::string_view path);

}  // namespace fs

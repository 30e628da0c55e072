// Folder listings on either path; see folder_listing.h.
#include "fs/folder_listing.h"

#include "fs/file_ops.h"
#include "fs/short_path_name.h"

namespace fs {

namespace {

namespace kernel = platform::kernel;
namespace k32 = platform::kernel32;

constexpr std::uint16_t kEveryEntry = 0x37;  // read-only, hidden, system, folder, archive

// The KERNEL32 functions when this call takes the 32-bit path and they hold what it needs: the
// find-first and the close always, the find-next for a listing that goes past its first entry.
const Kernel32Functions* ThirtyTwoBitFinds(bool withNext) {
  if (!Use32BitServices() || !Services32().setUp) return nullptr;
  const Kernel32Functions& k = Services32().kernel32;
  if (!k.findFirstFileA || !k.findClose || (withNext && !k.findNextFileA)) return nullptr;
  return &k;
}

}  // namespace

FolderListing::FolderListing(std::string_view pattern, ListingDetail detail, ListingPath path) {
  const bool names = detail == ListingDetail::kNamesAndKinds;
  k32_ = path == ListingPath::kThisCallDecides ? ThirtyTwoBitFinds(true) : nullptr;
  if (k32_) {
    search_ = names && k32_->findFirstFileExA ? k32_->findFirstFileExA(pattern, k32::FindExInfoBasic, &data_)
                                              : k32_->findFirstFileA(pattern, &data_);
    valid_ = search_ != k32::INVALID_HANDLE_VALUE;
  } else {
    const auto level = names ? platform::dosfs::Detail::kNamesAndKinds : platform::dosfs::Detail::kFull;
    valid_ = kernel::_dos_findfirst(pattern, kEveryEntry, &found_, level) == 0;
  }
}

FolderListing::~FolderListing() {
  if (k32_ && valid_) k32_->findClose(search_);
}

bool FolderListing::Next() {
  if (k32_) return k32_->findNextFileA(search_, &data_) != 0;
  return kernel::_dos_findnext(&found_) == 0;
}

std::optional<std::uint32_t> FindEntryAttributes(std::string_view path) {
  if (const Kernel32Functions* k = ThirtyTwoBitFinds(false)) {
    k32::WIN32_FIND_DATAA data;
    const k32::HANDLE search = k->findFirstFileA(path, &data);
    if (search == k32::INVALID_HANDLE_VALUE) return std::nullopt;
    k->findClose(search);
    return data.dwFileAttributes;
  }
  kernel::find_t data;
  if (kernel::_dos_findfirst(ReduceToShortPath(path), kEveryEntry, &data) != 0) return std::nullopt;
  return data.attrib;
}

}  // namespace fs

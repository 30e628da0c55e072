// The disk search and its walk; see candidate_search.h.
#include "update/candidate_search.h"

#include <string>
#include <vector>

#include "fs/file_ops.h"
#include "fs/path_parts.h"
#include "fs/thirty_two_bit_services.h"
#include "platform/kernel/dos_services.h"
#include "platform/kernel/system_info.h"
#include "ui/search_window.h"
#include "update/file/file_rec.h"
#include "update/target_identification.h"

namespace update {

namespace {

namespace kernel = platform::kernel;
namespace k32 = platform::kernel32;

constexpr std::uint16_t kEveryEntry = 0x37;  // read-only, hidden, system, folder, archive
constexpr std::uint32_t kFolderBit = 0x10;
constexpr std::uint16_t kFixedDrive = 3;

// One folder listing on whichever path this call takes: FindFirstFileA and its kin where the 32-bit
// services run, else DOS find first and next. Entries come in the order the listing gives them.
class Listing {
 public:
  // The walk looks at names and folders alone, so it asks for no more where the listing can say so:
  // sizes, dates and attributes would cost the host a stat of every file, and the quick test opens
  // only the files whose extension an old version has.
  explicit Listing(std::string_view pattern) {
    const fs::Kernel32Functions& k = fs::Services32().kernel32;
    if (fs::Use32BitServices() && fs::Services32().setUp && k.findFirstFileA && k.findNextFileA && k.findClose) {
      k32_ = &k;
      search_ = k.findFirstFileExA ? k.findFirstFileExA(pattern, k32::FindExInfoBasic, &data_)
                                   : k.findFirstFileA(pattern, &data_);
      valid_ = search_ != k32::INVALID_HANDLE_VALUE;
    } else {
      valid_ = kernel::_dos_findfirst(pattern, kEveryEntry, &found_, platform::dosfs::Detail::kNamesAndKinds) == 0;
    }
  }
  ~Listing() {
    if (k32_ && valid_) k32_->findClose(search_);
  }
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;

  bool Started() const { return valid_; }
  const char* Name() const { return k32_ ? data_.cFileName : found_.name; }
  std::uint32_t Attributes() const { return k32_ ? data_.dwFileAttributes : found_.attrib; }
  bool Next() {
    if (k32_) return k32_->findNextFileA(search_, &data_) != 0;
    return kernel::_dos_findnext(&found_) == 0;
  }

 private:
  const fs::Kernel32Functions* k32_ = nullptr;
  k32::HANDLE search_ = k32::INVALID_HANDLE_VALUE;
  k32::WIN32_FIND_DATAA data_;
  kernel::find_t found_;
  bool valid_ = false;
};

}  // namespace

bool WalkForCandidates(std::string_view pattern, CandidateList& list, std::span<const UpdateFileRecord> records) {
  Listing listing(pattern);
  if (!listing.Started()) return true;
  const std::string folder = fs::FolderOf(pattern);
  do {
    if (!ui::PumpSearchWindow()) return false;
    const std::string_view name = listing.Name();
    if (name == "." || name == "..") continue;
    // Paths live in buffers of 260 bytes: an entry whose path would not fit is passed over, and
    // so is a folder whose pattern would not.
    if (folder.size() + name.size() > kPathRoom - 1) continue;
    const std::string path = folder + std::string(name);
    if (listing.Attributes() & kFolderBit) {
      if (path.size() + 4 <= kPathRoom - 1) WalkForCandidates(path + "\\*.*", list, records);
    } else if (IsCandidate(path, records)) {
      list.Append(path);
    }
  } while (listing.Next());
  return true;
}

void SearchForCandidates(std::string_view updatePath, CandidateList& list, platform::user::HWND owner) {
  ui::CreateSearchWindow(owner, true);
  FileRec update[1];
  if (OpenFileRecFile(updatePath, update, 0, kOpenReadShared) == 0) {
    std::vector<UpdateFileRecord> records;
    const bool valid = ReadOldVersionTable(update[0].file, records, kChoosingRecordLimit);
    CloseFileRecs(update);
    if (valid) {
      const std::string folder = CurrentUpdateSettings().searchFolder.data();
      if (!folder.empty() && fs::DirExists(folder)) {
        WalkForCandidates(folder, list, records);
      } else {
        for (int drive = 0; drive < 26; ++drive) {
          if (kernel::GetDriveType(drive) != kFixedDrive) continue;
          const std::string pattern = std::string(1, static_cast<char>('A' + drive)) + ":\\*.*";
          if (!WalkForCandidates(pattern, list, records)) break;
        }
      }
    }
  }
  if (ui::CurrentSearchWindow().cancel != 0) list.Clear();
  ui::DestroySearchWindow();
}

}  // namespace update

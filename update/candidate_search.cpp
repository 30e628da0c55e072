// The disk search and its walk; see candidate_search.h.
#include "update/candidate_search.h"

#include <string>
#include <vector>

#include "fs/file_ops.h"
#include "fs/folder_listing.h"
#include "fs/path_parts.h"
#include "platform/kernel/system_info.h"
#include "ui/search_window.h"
#include "update/file/file_rec.h"
#include "update/target_identification.h"

namespace update {

namespace {

namespace kernel = platform::kernel;

constexpr std::uint16_t kFixedDrive = 3;

}  // namespace

bool WalkForCandidates(std::string_view pattern, CandidateList& list, std::span<const UpdateFileRecord> records) {
  // The walk looks at names and folders alone, so it asks for no more where the listing can say so;
  // the quick test opens only the files whose extension an old version has.
  fs::FolderListing listing(pattern, fs::ListingDetail::kNamesAndKinds);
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
    if (listing.IsFolder()) {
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

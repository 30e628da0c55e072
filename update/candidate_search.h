// The disk search for candidate files: every fixed drive (or the update's search folder) walked
// depth first, each file that passes the quick test appended to the candidate list, while the
// search window offers Cancel.
//
// The walk lists folders with the 32-bit services where they run (long names) and with the DOS
// find-first and find-next services otherwise. It never opens a file whose extension no old version
// has, so it costs little more than listing the folders; the platform's listings never lead it into
// a linked folder or a virtual file system, so it ends on any host tree.
#pragma once

#include <span>
#include <string_view>

#include "platform/user/window_handle.h"
#include "update/file/candidate_list.h"
#include "update/file/update_file.h"

namespace update {

// Walks the entries that a find-first pattern names ("C:\*.*", or one folder's own path), descending
// into folders. False when the user cancelled in the search window (the listing then ends at once).
bool WalkForCandidates(std::string_view pattern, CandidateList& list, std::span<const UpdateFileRecord> records);

// Shows the search window owned by `owner`, reads the old-version records of the update file and
// walks the search folder when it exists, else every fixed drive from A: to Z:. A cancelled search
// leaves the list empty, whatever it had found.
void SearchForCandidates(std::string_view updatePath, CandidateList& list, platform::user::HWND owner);

}  // namespace update

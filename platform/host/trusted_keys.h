// Where a user keeps the public keys of the vendors whose signed updates they trust: one key a
// file, in $XDG_CONFIG_HOME/uqarn/trusted/ (else ~/.config/uqarn/trusted/) and, for every user
// of the machine, in /etc/uqarn/trusted/.
#pragma once

#include <filesystem>
#include <vector>

namespace platform::host {

// The two folders, the user's first; the user's is left out when neither variable names an
// absolute folder.
std::vector<std::filesystem::path> TrustedKeyFolders();

// The files in them, each folder's sorted by name; names starting with "." (an editor's backup, a
// note put aside) are skipped, and so is anything that is not a regular file.
std::vector<std::filesystem::path> TrustedKeyFiles();

}  // namespace platform::host

// Linux keeps permission bits that Windows never had: above all the execute bits that a program
// needs to run. The DOS services make every new file with the usual 0666 less the umask, so a file
// that replaces another would lose them; this lets the update give the new version of a file the
// permissions of the old one.
#pragma once

#include <string_view>

namespace platform::kernel {

// Gives `to` the permission bits (not the owner) of `from`; both are DOS paths of the 16-bit
// services. True on success.
bool CopyHostPermissions(std::string_view from, std::string_view to);

}  // namespace platform::kernel

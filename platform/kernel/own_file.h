// Where the program's own file is on the host, so that the runtime can read the payload appended
// to it.
#pragma once

#include <filesystem>
#include <optional>

namespace platform::kernel {

// The host path of the running program's file. /proc/self/exe names it; where /proc is not mounted
// (a chroot, a container, a rescue system) the path the program was started by is used instead
// (as the kernel passed it to the program, made absolute against the folder it started in), but
// only when it is a regular file whose first bytes are those of the program as it runs. Nothing
// when neither way finds it. The answer of the first call holds for the whole run.
std::optional<std::filesystem::path> OwnHostFile();

}  // namespace platform::kernel

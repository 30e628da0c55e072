// A private copy of a host file, made by reading the file exactly once, so that what a caller
// checks while the copy is made (a signature over its bytes) is what every later read returns:
// the file may be rewritten in place, replaced or removed afterwards without reaching the copy.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "platform/kernel/file_io.h"

namespace platform::kernel {

using CopiedBytes = std::function<void(std::span<const std::uint8_t>)>;

// Copies the regular file `file` (a host path; a FIFO or a device is refused, never waited on)
// into a file without a name that only this program can reach: in the
// host folder of the temporary directory where the file system allows it, else in memory. `each`
// sees every byte in order as it is copied. Returns a handle of the 16-bit table open for reading
// at offset 0; HFILE_ERROR with the reason in `error` when the file cannot be read whole or the
// copy cannot be made. The copy vanishes when its last handle is closed.
HFILE OpenPrivateCopy(const std::filesystem::path& file, const CopiedBytes& each, std::string& error);

// A second handle on the copy behind `copy`, as a second opening of a file would give; closing
// either leaves the other open. The two share one position. HFILE_ERROR when `copy` is not open.
HFILE ReopenPrivateCopy(HFILE copy);

}  // namespace platform::kernel

// The payload appended to the runtime's executable: the trailer that finds it, the header with the
// names of the four pieces, and the two sections of compressed files, unpacked into the staging
// directory.
//
// The support files (the companion library) are unpacked first with plain 16-bit calls and 8.3
// names, since the 32-bit services need that library; the other files follow through the file
// layer once those services run, so their names may be long.
//
// The layout and its reader are in payload_reader.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "fs/file_ops.h"
#include "platform/kernel/file_io.h"
#include "shell/payload_reader.h"

namespace shell {

// The payload's offset, from the trailer at the end of the file; nothing when the file has no
// trailer (or it cannot be read).
std::optional<std::uint32_t> ReadPayloadOffset(platform::kernel::HFILE file);

// Reads the header at the file's position, leaving the file at the support-files section; nullopt
// when the file ends inside the header.
std::optional<PayloadHeader> ReadPayloadHeader(platform::kernel::HFILE file);

// Unpack each entry of a section into a file of its name in the staging directory. A file that
// cannot be created is skipped (and so is the file of the companion library in use), a stream that
// fails to decompress is reported by name and its partial file deleted, and either way the next
// entry follows. They return false when the section itself is damaged (its data runs
// past the end of the payload, or the file ends inside an entry): the user has been told, and the
// position after it means nothing.
bool UnpackSupportFiles(platform::kernel::HFILE file);
bool UnpackOtherFiles(fs::FileRef file);

}  // namespace shell

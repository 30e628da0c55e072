// Putting a file in place so that no moment leaves it missing: committing an open file's data to
// the disk, giving a file a second name, replacing a name in one step, and telling whether two
// paths name one file.
//
// None of these is a Windows 3.1 call. DOS 3.3 has the commit (function 68h, which run-time
// libraries offer as _dos_commit); later Windows has hard links (CreateHardLink), replacing renames
// (MoveFileEx with MOVEFILE_REPLACE_EXISTING) and file identities (volume and file index). The update
// procedure uses them to put a rebuilt file in place without risking the user's file. Names are
// those of the 16-bit services (8.3 names, and long names too off Windows 3.1).
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::kernel {

// Writes everything written through the handle (one of file_io.h) to the disk. 0 on success, else
// a DOS error code (6 for a handle that is not open).
std::uint16_t _dos_commit(int handle);

// Gives the existing file `existingPath` the second name `newPath` in the same folder tree of one
// drive; a name that exists already is refused. True on success.
bool CreateHardLink(std::string_view newPath, std::string_view existingPath);

inline constexpr std::uint32_t MOVEFILE_REPLACE_EXISTING = 0x1;

// Renames a file. With MOVEFILE_REPLACE_EXISTING an existing file of the new name is replaced in the
// same step, so that the name always holds one of the two files; a folder or a read-only file is
// never replaced.
bool MoveFileEx(std::string_view existingPath, std::string_view newPath, std::uint32_t flags);

// True when both paths name the same existing file (through any name, link or alias).
bool IsSameFile(std::string_view a, std::string_view b);

}  // namespace platform::kernel

// The 32-bit services: the KERNEL32 functions and the companion library UQARN32.DLL, set up once
// after the support files are unpacked and released at exit.
//
// Set-up happens only where the system reports Windows 95 (3.95) or NT (the NT flag); there the
// KERNEL32 functions are looked up by name, in a fixed order, and the companion library is loaded
// from the staging directory, else from beside the program's own file (or from the installation
// alone, see CompanionFrom). A file of that name whose
// bytes are not those of the library built with this runtime counts as absent (with a note on
// standard error), and so does one that lacks the attach export.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "companion/companion_abi.h"
#include "platform/kernel32/kernel32.h"
#include "platform/kernel32/library_loader.h"

namespace fs {

namespace k32 = platform::kernel32;

// The KERNEL32 functions as the system looked them up; a null entry is one the system lacks.
struct Kernel32Functions {
  decltype(&k32::DeleteFileA) deleteFileA = nullptr;
  decltype(&k32::FindFirstFileA) findFirstFileA = nullptr;
  decltype(&k32::FindClose) findClose = nullptr;
  decltype(&k32::FindNextFileA) findNextFileA = nullptr;
  decltype(&k32::GetLastError) getLastError = nullptr;
  decltype(&k32::CopyFileA) copyFileA = nullptr;
  decltype(&k32::GetWindowsDirectoryA) getWindowsDirectoryA = nullptr;
  decltype(&k32::_lcreat) lcreat = nullptr;
  decltype(&k32::_lopen) lopen = nullptr;
  decltype(&k32::_lclose) lclose = nullptr;
  decltype(&k32::_llseek) llseek = nullptr;
  decltype(&k32::_hread) hread = nullptr;
  decltype(&k32::_hwrite) hwrite = nullptr;
  decltype(&k32::_lread) lread = nullptr;
  decltype(&k32::_lwrite) lwrite = nullptr;
  decltype(&k32::SetFileAttributesA) setFileAttributesA = nullptr;
  decltype(&k32::GetFileAttributesA) getFileAttributesA = nullptr;
  decltype(&k32::SetFileTime) setFileTime = nullptr;
  decltype(&k32::GetFileTime) getFileTime = nullptr;
  decltype(&k32::FileTimeToLocalFileTime) fileTimeToLocalFileTime = nullptr;
  decltype(&k32::FileTimeToSystemTime) fileTimeToSystemTime = nullptr;
  decltype(&k32::GetShortPathNameA) getShortPathNameA = nullptr;
  decltype(&k32::GetVersionExA) getVersionExA = nullptr;
  // Not one of the 23: the disk search's listing of names and folders alone, where it exists.
  decltype(&k32::FindFirstFileExA) findFirstFileExA = nullptr;
};

// The companion library's exports; every one is null when the library is absent.
struct CompanionLibrary {
  k32::HMODULE module = nullptr;   // loaded by the platform (library_loader.h)
  std::filesystem::path source;    // the host file it was loaded from
  Fopen32Proc fopen32 = nullptr;
  Fputs32Proc fputs32 = nullptr;
  Fclose32Proc fclose32 = nullptr;
  FileDialog32Proc getOpenFileName32 = nullptr;
  FileDialog32Proc getSaveFileName32 = nullptr;
  GetFileVersionProc getFileVersion = nullptr;
  SystemTimeToLongDateTimeStrProc systemTimeToLongDateTimeStr = nullptr;
  OpenShellFolderProc openShellFolder = nullptr;
  GetProgramFilesDirProc getProgramFilesDir = nullptr;
  Rename32Proc rename32 = nullptr;

  bool Present() const { return module != nullptr; }
};

struct ThirtyTwoBitServices {
  bool setUp = false;  // KERNEL32 was reached
  Kernel32Functions kernel32;
  CompanionLibrary companion;
};

// Where the companion library is looked for: the staging directory, else beside the program's own
// file (an update executable runs with the library of its payload), or only in the installation
// beside the program and in its ../lib/uqarn (an update applied by the installed runtime, whose
// payload's library is never loaded).
enum class CompanionFrom { kStagingDir, kInstallation };

// The dialogs that the companion library's GetOpenFileName32 and GetSaveFileName32 show (the
// services' fileDialog, companion_abi.h). The file dialogs (fs/dialogs) point it at the 32-bit
// common dialogs before they call the library; until then the library's dialogs choose nothing.
// A hook, so that the file layer needs no window.
using CompanionDialogs = std::int32_t (*)(std::int32_t save, std::uint32_t owner, const char* title, char* file,
                                          std::uint32_t size, const char* filter, const char* initialDir);
CompanionDialogs& TheCompanionDialogs();

// stagingDir: the staging directory's DOS path, without a trailing backslash.
void SetUp32BitServices(std::string_view stagingDir, CompanionFrom from = CompanionFrom::kStagingDir);
// The same services without the companion library, for the tools: they need only the long names,
// and loading the library (its bytes read and proven, the loader and the system's C library mapped
// in) would cost the headless apply a sixth of its memory.
void SetUp32BitServicesWithoutCompanion();
void Release32BitServices();

// The services in force; empty before the set-up and after the release.
const ThirtyTwoBitServices& Services32();

// True when the DOS path names the file that the companion library in use was loaded from: nothing
// may write that file while the library is loaded.
bool IsCompanionSource(std::string_view dosPath);

}  // namespace fs

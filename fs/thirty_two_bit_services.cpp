// Setting up and releasing the 32-bit services; see thirty_two_bit_services.h.
#include "fs/thirty_two_bit_services.h"

#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "companion/companion_digest.h"
#include "fs/sha256.h"
#include "platform/dosfs/ansi.h"
#include "platform/dosfs/dos_path.h"
#include "platform/host/host_io.h"
#include "platform/host/host_profile.h"
#include "platform/kernel/debug_output.h"
#include "platform/kernel/system_info.h"
#include "platform/kernel32/library_loader.h"

namespace fs {

namespace {

static_assert(UQARN_OP_CREATE == static_cast<int>(platform::host::FileOp::kCreate));
static_assert(UQARN_OP_WRITE == static_cast<int>(platform::host::FileOp::kWrite));
static_assert(UQARN_OP_RENAME == static_cast<int>(platform::host::FileOp::kRename));

ThirtyTwoBitServices& State() {
  static ThirtyTwoBitServices services;
  return services;
}

// Version 3.95, or 3.10 with the NT flag: the systems whose 16-bit kernel offers the thunk services.
bool SystemOffersThunks() {
  const std::uint32_t version = platform::kernel::GetVersion();
  const unsigned major = version & 0xFF;
  const unsigned minor = (version >> 8) & 0xFF;
  if (major == 3 && minor == 95) return true;
  return major == 3 && minor == 10 && (platform::kernel::GetWinFlags() & platform::kernel::WF_WINNT) != 0;
}

template <typename Proc>
void LookUp(Proc& slot, const char* name) {
  slot = reinterpret_cast<Proc>(platform::kernel32::GetProcAddress32(name));
}

void LookUpKernel32(Kernel32Functions& f) {
  // In the order the system has always asked for them.
  LookUp(f.deleteFileA, "DeleteFileA");
  LookUp(f.findFirstFileA, "FindFirstFileA");
  LookUp(f.findClose, "FindClose");
  LookUp(f.findNextFileA, "FindNextFileA");
  LookUp(f.getLastError, "GetLastError");
  LookUp(f.copyFileA, "CopyFileA");
  LookUp(f.getWindowsDirectoryA, "GetWindowsDirectoryA");
  LookUp(f.lcreat, "_lcreat");
  LookUp(f.lopen, "_lopen");
  LookUp(f.lclose, "_lclose");
  LookUp(f.llseek, "_llseek");
  LookUp(f.hread, "_hread");
  LookUp(f.hwrite, "_hwrite");
  LookUp(f.lread, "_lread");
  LookUp(f.lwrite, "_lwrite");
  LookUp(f.setFileAttributesA, "SetFileAttributesA");
  LookUp(f.getFileAttributesA, "GetFileAttributesA");
  LookUp(f.setFileTime, "SetFileTime");
  LookUp(f.getFileTime, "GetFileTime");
  LookUp(f.fileTimeToLocalFileTime, "FileTimeToLocalFileTime");
  LookUp(f.fileTimeToSystemTime, "FileTimeToSystemTime");
  LookUp(f.getShortPathNameA, "GetShortPathNameA");
  LookUp(f.getVersionExA, "GetVersionExA");
  // After them, so that a system without it finds the 23 as before.
  LookUp(f.findFirstFileExA, "FindFirstFileExA");
}

// The platform services handed to the companion library.
int32_t ToHostPath(const char* dosPath, int32_t mayBeNew, char* hostPath, uint32_t size) {
  const auto leaf = mayBeNew ? platform::dosfs::Leaf::kMayBeNew : platform::dosfs::Leaf::kExisting;
  const auto resolved = platform::dosfs::Resolve(dosPath, platform::dosfs::NameView::kLong, leaf);
  if (!resolved) return 0;
  const std::string text = resolved->host.string();
  if (text.size() + 1 > size) return 0;
  std::memcpy(hostPath, text.c_str(), text.size() + 1);
  return 1;
}

void Utf8ToAnsiReplacing(const char* utf8, char* ansi, uint32_t size) {
  if (size == 0) return;
  std::string out;
  std::string_view rest = utf8;
  while (!rest.empty()) {
    // One character at a time, so that a character ANSI lacks becomes one '?'.
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(rest[0]);
    if (lead >= 0xF0) length = 4;
    else if (lead >= 0xE0) length = 3;
    else if (lead >= 0xC0) length = 2;
    length = std::min(length, rest.size());
    const auto converted = platform::dosfs::Utf8ToAnsi(rest.substr(0, length));
    out += converted ? *converted : "?";
    rest.remove_prefix(length);
  }
  const std::size_t n = std::min<std::size_t>(out.size(), size - 1);
  std::memcpy(ansi, out.data(), n);
  ansi[n] = '\0';
}

const char* ProgramFilesDir() { return platform::host::CurrentProfile().programFilesDir.c_str(); }

int32_t InjectedFault(int32_t operation) {
  return platform::host::InjectedFault(static_cast<platform::host::FileOp>(operation)) ? 1 : 0;
}

int32_t FileDialog(int32_t save, uint32_t owner, const char* title, char* file, uint32_t size, const char* filter,
                   const char* initialDir) {
  return TheCompanionDialogs() ? TheCompanionDialogs()(save, owner, title, file, size, filter, initialDir) : 0;
}

const UqarnCompanionServices kCompanionServices = {
    sizeof(UqarnCompanionServices), UQARN_COMPANION_ABI_VERSION, ToHostPath, Utf8ToAnsiReplacing,
    ProgramFilesDir, InjectedFault, FileDialog};

// Where a companion library may be found: the staging directory (unless it comes from the
// installation), then beside the program's own file (where the build and an installation put it),
// which stands in for the system's search for libraries: that search cannot be checked before the
// loader acts on what it finds. An installed runtime keeps it in ../lib/uqarn.
std::vector<std::string> CompanionCandidates(std::string_view stagingDir, CompanionFrom from) {
  std::vector<std::string> candidates;
  if (from == CompanionFrom::kStagingDir) candidates.push_back(std::string(stagingDir) + "\\UQARN32.DLL");
  char self[260] = {};
  platform::kernel::GetModuleFileName(self);
  const std::string_view program = self;
  const auto slash = program.rfind('\\');
  if (slash == std::string_view::npos) return candidates;
  const std::string_view folder = program.substr(0, slash);
  candidates.push_back(std::string(folder) + "\\UQARN32.DLL");
  if (const auto up = folder.rfind('\\'); from == CompanionFrom::kInstallation && up != std::string_view::npos) {
    candidates.push_back(std::string(folder.substr(0, up)) + "\\LIB\\UQARN\\UQARN32.DLL");
  }
  return candidates;
}

// The first candidate that exists, loaded only when it is byte for byte the library built with this
// runtime; any other counts as absent, with a note, since no loader opens a damaged shared object
// safely. `source` receives the host file the library came from.
k32::HMODULE OpenCompanion(std::string_view stagingDir, CompanionFrom from, std::filesystem::path& source) {
  for (const std::string& dosPath : CompanionCandidates(stagingDir, from)) {
    const auto resolved = platform::dosfs::Resolve(dosPath, platform::dosfs::NameView::kShortOrLong);
    if (!resolved || !resolved->exists) continue;
    const auto bytes = k32::ReadLibraryFile(resolved->host);
    Sha256 sha;
    if (bytes) sha.Update(*bytes);
    if (!bytes || sha.Finish() != companion::kBuiltDigest) {
      platform::kernel::OutputDebugString(dosPath +
                                          " is not the companion library this runtime was built with; going on without it");
      return nullptr;
    }
    k32::HMODULE module = k32::LoadLibraryFromBytes(*bytes, "UQARN32.DLL");
    if (module) source = resolved->host;
    return module;
  }
  return nullptr;
}

template <typename Proc>
void Export(k32::HMODULE module, Proc& slot, const char* name) {
  slot = reinterpret_cast<Proc>(k32::GetProcAddress(module, name));
}

CompanionLibrary LoadCompanion(std::string_view stagingDir, CompanionFrom from) {
  CompanionLibrary library;
  std::filesystem::path source;
  k32::HMODULE module = OpenCompanion(stagingDir, from, source);
  if (!module) return library;
  auto attach = reinterpret_cast<UqarnCompanionAttachProc>(k32::GetProcAddress(module, "UqarnCompanionAttach"));
  if (!attach || attach(&kCompanionServices) == 0) {
    // A shared object that does not speak our interface is not the companion library.
    k32::FreeLibrary(module);
    return library;
  }
  library.module = module;
  library.source = source;
  Export(module, library.fopen32, "fopen32");
  Export(module, library.fputs32, "fputs32");
  Export(module, library.fclose32, "fclose32");
  Export(module, library.getOpenFileName32, "GetOpenFileName32");
  Export(module, library.getSaveFileName32, "GetSaveFileName32");
  Export(module, library.getFileVersion, "GetFileVersion");
  Export(module, library.systemTimeToLongDateTimeStr, "SystemTimeToLongDateTimeStr");
  Export(module, library.openShellFolder, "OpenShellFolder");
  Export(module, library.getProgramFilesDir, "GetProgramFilesDir");
  Export(module, library.rename32, "rename32");
  return library;
}

}  // namespace

CompanionDialogs& TheCompanionDialogs() {
  static CompanionDialogs dialogs = nullptr;
  return dialogs;
}

void SetUp32BitServicesWithoutCompanion() {
  Release32BitServices();
  if (!SystemOffersThunks() || !platform::kernel32::ThunkServicesExist()) return;
  ThirtyTwoBitServices& services = State();
  services.setUp = true;
  LookUpKernel32(services.kernel32);
}

void SetUp32BitServices(std::string_view stagingDir, CompanionFrom from) {
  SetUp32BitServicesWithoutCompanion();
  if (State().setUp) State().companion = LoadCompanion(stagingDir, from);
}

void Release32BitServices() {
  ThirtyTwoBitServices& services = State();
  k32::FreeLibrary(services.companion.module);
  services = ThirtyTwoBitServices{};
}

const ThirtyTwoBitServices& Services32() { return State(); }

bool IsCompanionSource(std::string_view dosPath) {
  const CompanionLibrary& library = State().companion;
  if (!library.Present()) return false;
  const auto resolved = platform::dosfs::Resolve(dosPath, platform::dosfs::NameView::kLong);
  return resolved && resolved->exists && platform::host::IsSameHostFile(resolved->host, library.source);
}

}  // namespace fs

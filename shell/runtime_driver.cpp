// The runtime driver; see runtime_driver.h.
#include "shell/runtime_driver.h"

#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "fs/bare_name.h"
#include "fs/dialogs/file_dialogs.h"
#include "fs/file_ops.h"
#include "fs/path_parts.h"
#include "fs/thirty_two_bit_services.h"
#include "inflate/decompress_dispatch.h"
#include "patch/engine_calls.h"
#include "platform/host/trusted_keys.h"
#include "platform/kernel/debug_output.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/load_library.h"
#include "platform/kernel/private_copy.h"
#include "platform/kernel/system_info.h"
#include "platform/user/ctl3d.h"
#include "platform/user/cursor.h"
#include "platform/user/message_box.h"
#include "shell/language_resources.h"
#include "shell/language_texts.h"
#include "shell/paths/path_variables.h"
#include "shell/payload_container.h"
#include "shell/paths/staging_dir.h"
#include "shell/paths/staging_guard.h"
#include "signature/trust_check.h"
#include "ui/readme_viewer.h"
#include "ui/splash_screen.h"
#include "update/perform_update.h"

namespace shell {

namespace {

namespace kernel = platform::kernel;
namespace user = platform::user;
using Path = std::array<char, 260>;

// The engines' fixed messages: no owner, the caption written into the program, an OK button.
void EngineMessage(const char* text) { user::MessageBox(user::kNoWindow, text, "Updater QARN", user::MB_OK); }

void SetPath(Path& path, std::string_view text) {
  path.fill('\0');
  if (text.size() < path.size()) std::memcpy(path.data(), text.data(), text.size());
}

std::string_view TextOf(const Path& path) { return path.data(); }

struct PayloadPaths {
  Path language{}, splash{}, readme{}, update{};
};

// The name joined to the staging directory. An empty name leaves the path empty, and so does one that
// is not a bare name: joined as it stands, "..\\x" would name a file outside the staging directory.
// (The unpackers skip entries with such names alike.)
void JoinStaged(Path& path, const std::string& name) {
  if (fs::IsBareName(name)) SetPath(path, StagingDir() + "\\" + name);
}

// Where the payload is read from: the program's own file, opened by its name for each of the two
// passes, or the private copy of an update named on the command line, reopened for each.
struct PayloadFile {
  kernel::HFILE copy = kernel::HFILE_ERROR;  // the named update's copy
  bool Named() const { return copy != kernel::HFILE_ERROR; }
};

struct PayloadStart {
  bool unreadable = false;      // the program's own file could not be found or opened
  bool present = false;         // the trailer test passed
  std::int32_t otherFiles = -1;  // where the other files begin; -1 when they cannot be found
};

// The program's own file through a plain 16-bit handle. One that cannot be found or opened is not
// taken for one without a payload: the person would be asked for the four pieces of an update that
// is right there. It is said, and the run ends.
kernel::HFILE OpenOwnFile() {
  char self[260] = {};
  const kernel::HFILE file =
      kernel::GetModuleFileName(self) > 0 ? kernel::_lopen(self, kernel::OF_READ) : kernel::HFILE_ERROR;
  if (file == kernel::HFILE_ERROR) {
    const std::string which = self[0] != '\0' ? std::string(" ") + self : std::string();
    user::MessageBox(user::kNoWindow, "This update cannot read its own file" + which + ", so it cannot be unpacked.",
                     "Updater QARN", user::MB_OK | user::MB_ICONSTOP);
  }
  return file;
}

// Reads the trailer and the header and unpacks the support files through a plain 16-bit handle.
PayloadStart UnpackPayloadStart(PayloadPaths& paths, const PayloadFile& source) {
  PayloadStart start;
  const kernel::HFILE file = source.Named() ? kernel::ReopenPrivateCopy(source.copy) : OpenOwnFile();
  if (file == kernel::HFILE_ERROR) {
    start.unreadable = true;
    return start;
  }
  if (const auto offset = ReadPayloadOffset(file)) {
    start.present = true;
    const std::uint32_t at = *offset;
    const std::int32_t end = kernel::_llseek(file, 0, 2);
    if (at > static_cast<std::uint32_t>(end - kTrailerSize)) {
      // A payload that would begin past its own trailer: the update executable is damaged.
      user::MessageBox(user::kNoWindow, "This update is damaged: its payload cannot be found.", "Updater QARN",
                       user::MB_OK | user::MB_ICONSTOP);
    } else if (kernel::_llseek(file, static_cast<std::int32_t>(at), 0) >= 0) {
      if (const auto header = ReadPayloadHeader(file)) {
        JoinStaged(paths.language, header->languageLibrary);
        JoinStaged(paths.splash, header->splashPicture);
        JoinStaged(paths.readme, header->readmeText);
        JoinStaged(paths.update, header->updateFile);
        // A damaged support section leaves no place where the other files could begin.
        if (UnpackSupportFiles(file)) start.otherFiles = kernel::_llseek(file, 0, 1);
      } else {
        user::MessageBox(user::kNoWindow, "This update is damaged: its payload ends inside its header.",
                         "Updater QARN", user::MB_OK | user::MB_ICONSTOP);
      }
    }
  }
  kernel::_lclose(file);
  return start;
}

void UnpackPayloadRest(std::int32_t otherFiles, const PayloadFile& source) {
  fs::FileRef file = fs::kBadFileRef;
  if (source.Named()) {
    // A handle of the one table behind both kinds of file calls.
    file = fs::WidenHandle(kernel::ReopenPrivateCopy(source.copy));
  } else {
    char self[260] = {};
    kernel::GetModuleFileName(self);
    file = fs::FileOpen(self, kernel::OF_READ);
  }
  if (file == fs::kBadFileRef) return;
  if (fs::FileSeek(file, otherFiles, 0) == otherFiles) {
    const user::HCURSOR previous = user::SetCursor(user::LoadCursor({}, user::IDC_WAIT));
    UnpackOtherFiles(file);
    user::SetCursor(previous);
  }
  fs::FileClose(file);
}

// Without a payload the person names the four pieces, always all four, in this order.
void AskForPieces(PayloadPaths& paths) {
  struct Ask {
    Path* path;
    const char* title;
    std::string_view filter;  // description, NUL, pattern, NUL ..., ended by an empty string
  };
  using namespace std::string_view_literals;
  const Ask asks[] = {
      {&paths.language, "Please select a language file with localized resources",
       "Language Files (*.ulg)\0*.ulg\0All Files (*.*)\0*.*\0\0"sv},
      {&paths.splash, "Please select a bitmap file to use for the splash screen",
       "Bitmap Files (*.bmp)\0*.bmp\0All Files (*.*)\0*.*\0\0"sv},
      {&paths.readme, "Please select a text file to use for the readme screen",
       "Text Files (*.txt)\0*.txt\0All Files (*.*)\0*.*\0\0"sv},
      {&paths.update, "Please select an update file to use for the update",
       "Update Files (*.upd)\0*.upd\0All Files (*.*)\0*.*\0\0"sv},
  };
  for (const Ask& ask : asks) {
    ask.path->fill('\0');
    if (!fs::AskOpenFileName(user::kNoWindow, ask.title, *ask.path, ask.filter, "")) ask.path->fill('\0');
  }
}

// True when the file was updated.
bool ShowPiecesAndUpdate(const PayloadPaths& paths) {
  if (fs::FileExists(TextOf(paths.splash))) ui::ShowSplash(user::kNoWindow, TextOf(paths.splash));
  if (fs::FileExists(TextOf(paths.readme))) ui::ShowReadme(user::kNoWindow, TextOf(paths.readme));
  if (!fs::FileExists(TextOf(paths.update))) {
    // The person is told nothing, as there is no update to speak of; whoever started the run learns why.
    kernel::OutputDebugString(paths.update[0] == '\0' ? "no update file was chosen: nothing was updated"
                                                       : "there is no update file " + std::string(TextOf(paths.update)) +
                                                             ": nothing was updated");
    return false;
  }

  Path targetName{}, finalPath{};
  std::int16_t openFolder = 0;
  if (update::PerformUpdate(TextOf(paths.update), targetName, finalPath, &openFolder)) {
    user::MessageBox(user::kNoWindow, FormatLanguageString(kUpdatedText, TextOf(targetName)), GetAppTitle(),
                     user::MB_OK | user::MB_ICONINFORMATION);
    if (openFolder != 0 && fs::Use32BitServices()) {
      if (const auto open = fs::Services32().companion.openShellFolder) open(fs::FolderOf(TextOf(finalPath)).c_str());
    }
    return true;
  }
  user::MessageBox(user::kNoWindow, FormatLanguageString(kNotUpdatedText, ""), GetAppTitle(),
                   user::MB_OK | user::MB_ICONSTOP);
  return false;
}

// Steps that need the staging directory: the payload or the four pieces, the companion library, the
// language library as the gate, the pieces shown and the update; undone again in the fixed order.
// Returns true when the file was updated.
bool RunInStagingDir(const PayloadFile& source) {
  PayloadPaths paths;
  const PayloadStart payload = UnpackPayloadStart(paths, source);
  if (payload.unreadable) return false;
  bool updated = false;
  // Nothing of a named update is ever run: its companion library is unpacked like any support file
  // and left there.
  fs::SetUp32BitServices(StagingDir(), source.Named() ? fs::CompanionFrom::kInstallation : fs::CompanionFrom::kStagingDir);
  InitPathVariables();
  if (payload.otherFiles >= 0) {
    UnpackPayloadRest(payload.otherFiles, source);
  } else if (!payload.present) {
    AskForPieces(paths);
  }

  // The language library is the gate: without it there is nothing to say anything with.
  platform::module::ModuleHandle library{};
  if (fs::FileExists(TextOf(paths.language))) library = kernel::LoadLibrary(TextOf(paths.language));
  if (library.IsModule()) {
    Language().module = library;
    updated = ShowPiecesAndUpdate(paths);
  } else {
    // Without the library there is nothing to tell the person with; whoever started the run learns why.
    const std::string language(TextOf(paths.language));
    kernel::OutputDebugString(language.empty()                ? "no language library was chosen: nothing was updated"
                              : !fs::FileExists(language) ? "there is no language library " + language + ": nothing was updated"
                                                          : language + " is not a language library: nothing was updated");
  }

  ClearPathVariables();
  if (library.IsModule()) {
    Language().module = {};
    platform::module::FreeLibrary(library);
  }
  fs::Release32BitServices();
  return updated;
}

// The run on the payload of `source`, from the engines' start to their clean-up.
int Run(platform::module::ModuleHandle instance, const PayloadFile& source) {
  inflate::DecompressRequest decompress;
  decompress.opCode = inflate::kDecompressStart;
  decompress.startFlags = 2;
  if (inflate::DecompressDispatch(&decompress) != 0) EngineMessage("QARN4 failed to initialize!");
  if (patch::StartPatchEngine() != 0) EngineMessage("QARN5 failed to initialize!");
  user::Ctl3dRegister(instance);

  int result = 1;
  if (CreateStagingDir()) {
    GuardStagingDir();
    if (RunInStagingDir(source)) result = 0;
    RemoveStagingDir();
    UnguardStagingDir();
  } else {
    // Going on with an empty directory name would join every file to the root of the current drive
    // and load the companion library from there: nothing is unpacked or loaded at all, and the
    // person learns why.
    user::MessageBox(user::kNoWindow,
                     "The update cannot be unpacked: no private folder could be made in the temporary folder " +
                         kernel::TempDirectory() + " (" + StagingDirError() + ").",
                     "Updater QARN", user::MB_OK | user::MB_ICONSTOP);
  }

  user::Ctl3dUnregister(instance);
  if (patch::ShutDownPatchEngine() != 0) EngineMessage("Couldn't clean up QARN5!");
  decompress.opCode = inflate::kDecompressCleanUp;
  if (inflate::DecompressDispatch(&decompress) != 0) EngineMessage("Couldn't clean up QARN4!");
  return result;
}

void Refuse(const std::string& text) {
  user::MessageBox(user::kNoWindow, text, "Updater QARN", user::MB_OK | user::MB_ICONSTOP);
}

// The private copy of `update`, its signature checked over the very bytes copied when a key is
// trusted; HFILE_ERROR once the person has been told why not.
kernel::HFILE CopyCheckedUpdate(const NamedUpdate& update) {
  const std::string name = update.file.string();
  std::vector<std::filesystem::path> keyFiles = update.trustedKeys.empty() ? platform::host::TrustedKeyFiles() : update.trustedKeys;
  if (update.noVerify) {
    kernel::OutputDebugString(name + ": signature not checked (--no-verify)");
    keyFiles.clear();
  }
  kernel::HFILE copy = kernel::HFILE_ERROR;
  std::string error;
  if (keyFiles.empty()) {
    copy = kernel::OpenPrivateCopy(update.file, [](std::span<const std::uint8_t>) {}, error);
  } else {
    // A trusted key that cannot be read leaves it unknown whom the person trusts: nothing is applied.
    const signature::Result<std::vector<signature::PublicKey>> keys = signature::LoadTrustedKeys(keyFiles);
    if (!keys) {
      Refuse("The update " + name + " is not applied: " + keys.error() + ".");
      return kernel::HFILE_ERROR;
    }
    const signature::Check check = signature::CheckSignedFile(
        *keys, signature::SignatureFileOf(update.file), [&](signature::FileDigest& digest, std::string& why) {
          copy = kernel::OpenPrivateCopy(update.file, [&](std::span<const std::uint8_t> bytes) { digest.Update(bytes); }, why);
          return copy != kernel::HFILE_ERROR;
        });
    if (check.verdict == signature::Verdict::kUnreadable) {
      error = check.message;
    } else if (check.verdict != signature::Verdict::kGood) {
      if (copy != kernel::HFILE_ERROR) kernel::_lclose(copy);
      Refuse("The update " + name + " was refused: " + check.message + ". Nothing was unpacked (--no-verify applies it anyway).");
      return kernel::HFILE_ERROR;
    }
  }
  if (copy == kernel::HFILE_ERROR) Refuse("The update " + name + " cannot be read (" + error + ").");
  return copy;
}

}  // namespace

int RunUpdater(platform::module::ModuleHandle instance) { return Run(instance, PayloadFile{}); }

int RunUpdaterOn(platform::module::ModuleHandle instance, const NamedUpdate& update) {
  const kernel::HFILE copy = CopyCheckedUpdate(update);
  if (copy == kernel::HFILE_ERROR) return 1;
  // The four file-open dialogs are for the runtime started bare: a file named to be applied that
  // carries no payload is a mistake to say, not an update to piece together.
  if (!ReadPayloadOffset(copy)) {
    kernel::_lclose(copy);
    Refuse(update.file.string() + " is not an update executable: it carries no payload.");
    return 1;
  }
  const int result = Run(instance, PayloadFile{copy});
  kernel::_lclose(copy);
  return result;
}

}  // namespace shell

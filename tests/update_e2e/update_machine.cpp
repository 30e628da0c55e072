// The simulated machine of the end-to-end tests; see update_machine.h.
#include "tests/update_e2e/update_machine.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>

#include "base/byte_reader.h"
#include "fs/thirty_two_bit_services.h"
#include "platform/host/host_io.h"
#include "platform/user/display_backend.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "res/program_resources.h"
#include "shell/language_texts.h"
#include "shell/paths/staging_dir.h"
#include "tools/apply/apply_update.h"
#include "tools/maker/make_update.h"
#include "tools/maker/update_writer.h"
#include "ui/patch_progress.h"
#include "ui/progress_window.h"
#include "ui/search_window.h"
#include "update/perform_update.h"

namespace tests::update_e2e {

// Runs a complete update on a simulated machine and reads back what it left on disk. The
// constructor prepares process-wide state in a fixed order (clock, resources, engines, language
// library, staging folder, 32-bit services) and the destructor takes most of it down, so one
// machine should live at a time. A test then calls MakeUpdate to place APP.UPD, Play to install
// the answers to the dialogs and Run to perform the update, and looks at the outcome through Files
// and Modified. Update files once made stay cached for the process and outlive the machine.
std::string OldContent(std::size_t size, unsigned seed) {
  static constexpr const char* kWords[] = {"update ", "file ", "version ", "QARN ", "\r\n", "data ", "0123 ",
                                           "fork ", "patch ", "old ", "new ", "\x01\x02\x03\x04"};
  std::string text;
  // Size and seed alone decide the text, so a scenario gets the same bytes on each run; the
  // unsigned arithmetic may wrap.
  unsigned state = seed * 2654435761u + 1;
  while (text.size() < size) {
    state = state * 1103515245u + 12345u;
    text += kWords[(state >> 16) % 12];
  }
  text.resize(size);
  return text;
}

// Three edits: an insertion, a flipped run and a longer end. For 300 old bytes, 33 are inserted at
// 100, the bytes 166 to 229 of the 333 are flipped, and 40 more at the end make 373.
std::string NewContent(const std::string& old) {
  std::string next = old;
  next.insert(next.size() / 3, "-- inserted by the new version --");
  for (std::size_t i = next.size() / 2; i < next.size() / 2 + 64 && i < next.size(); ++i) next[i] ^= 0x5A;
  next += "\r\nThe new version ends with this line.\r\n";
  return next;
}

update::SettingsBlock PlainSettings(int naming, int keep) {
  update::SettingsBlock settings = tools::maker::DefaultSettings();
  settings.outputNaming = static_cast<std::uint8_t>(naming);
  settings.keepOldFile = static_cast<std::uint8_t>(keep);
  // These names must agree with ScenarioFor, which expects SAVED.EXE for naming 0 and RENAMED.EXE
  // for naming 3.
  settings.outputName = naming == 0 ? "SAVED.EXE" : "RENAMED.EXE";
  settings.useOpenDialog = 1;
  settings.searchDisks = 0;
  settings.writeLog = 0;
  settings.creationTimeSource = 2;
  settings.writeTimeSource = 2;
  return settings;
}

UpdateMachine::UpdateMachine(platform::host::SystemKind kind) : machine_(kind) {
  // A virtual clock, so that the second of the full bar passes at once.
  machine_.Profile().clock = platform::host::VirtualClock{1000, 10};
  machine_.Apply();
  // mkdtemp writes the unique name over the X's in place, so the pattern has to be a modifiable
  // string.
  std::string pattern = (std::filesystem::temp_directory_path() / "uqarn-build-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "cannot make the build folder";
  build_ = pattern;

  // The static makes registration happen once per process, however many machines the tests build.
  static const bool registered = [] {
    res::RegisterProgramResources();
    return true;
  }();
  (void)registered;
  tools::apply::StartEngines();
  language_ = platform::module::LoadLibrary(UQARN_BINARY_DIR "/lang/english.ulg");
  EXPECT_TRUE(language_.IsModule()) << platform::module::LastLoadError();
  shell::Language().module = language_;

  EXPECT_TRUE(shell::CreateStagingDir());
  const std::string& staging = shell::StagingDir();
  // The staging path is a DOS path; its last component is also the folder's name below the host
  // folder TEMP. The companion library has to be copied there before the 32-bit services are set
  // up from that directory.
  const std::string name = staging.substr(staging.rfind('\\') + 1);
  std::filesystem::copy_file(UQARN_COMPANION_PATH, machine_.Host("TEMP/" + name + "/UQARN32.DLL"));
  fs::SetUp32BitServices(staging);
  platform::host::ClearFaults();
}

// The order matters: faults are cleared first so that none hits the clean-up, the 32-bit services
// go before the staging directory they were set up from, and the shell's language handle is
// emptied before its library is freed.
UpdateMachine::~UpdateMachine() {
  platform::host::ClearFaults();
  ui::DestroyProgressWindow();
  ui::DestroySearchWindow();
  platform::user::ResetWindows();
  platform::user::ClearMessageQueue();
  platform::user::InstallDisplay(nullptr);
  ui::ResetProgressPump();
  fs::Release32BitServices();
  shell::RemoveStagingDir();
  shell::Language().module = {};
  platform::module::FreeLibrary(language_);
  std::error_code ignored;
  std::filesystem::remove_all(build_, ignored);
}

namespace {

std::uint32_t Word(const tools::maker::Bytes& bytes, std::size_t at) {
  std::uint32_t word = 0;
  base::ByteReader(bytes, at).ReadU32(word);
  return word;
}

// The same update file with another settings block: the block stands last, so only it changes.
tools::maker::Bytes WithSettings(tools::maker::Bytes file, const update::SettingsBlock& settings) {
  tools::maker::UpdateFileContent empty;
  empty.settings = settings;
  const tools::maker::Bytes alone = tools::maker::WriteUpdateFile(empty);
  // The word at 12 is the offset of the settings block in both files. If it is 5000 here and 100
  // in the file without versions, the first 5000 bytes stay and that file's bytes from 100 on
  // follow. The block starts where it did, so the offset stays right.
  file.resize(Word(file, 12));
  file.insert(file.end(), alone.begin() + Word(alone, 12), alone.end());
  return file;
}

// Update files already made in this process, by their inputs: making one is the slow part of the
// proofs, and the modes differ only in their settings.
std::map<std::string, tools::maker::Bytes>& MadeUpdates() {
  static std::map<std::string, tools::maker::Bytes> made;
  return made;
}

}  // namespace

void UpdateMachine::MakeUpdate(const std::vector<std::pair<std::string, std::string>>& olds,
                               const std::pair<std::string, std::string>& next,
                               const update::SettingsBlock& settings, std::optional<std::int64_t> nextTime,
                               bool compressedOnly) {
  // The settings are left out of the key because a hit replaces them. Anything else that changes
  // the made file has to be part of it; contents enter as hashes to keep it short.
  std::string key = next.first + '\0' + std::to_string(std::hash<std::string>{}(next.second)) + '\0' +
                    std::to_string(nextTime.value_or(-1)) + (compressedOnly ? "c" : "s");
  for (const auto& [name, content] : olds) key += '\0' + name + '\0' + std::to_string(std::hash<std::string>{}(content));
  if (const auto found = MadeUpdates().find(key); found != MadeUpdates().end()) {
    const tools::maker::Bytes file = WithSettings(found->second, settings);
    machine_.Write("UPD/APP.UPD", std::string(file.begin(), file.end()));
    return;
  }
  tools::maker::MakeOptions options;
  // Each old version gets a folder of its own, since several may have the same file name.
  for (std::size_t i = 0; i < olds.size(); ++i) {
    const std::filesystem::path folder = build_ / ("old" + std::to_string(i));
    std::filesystem::create_directories(folder);
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the maker reads it.
    std::ofstream(folder / olds[i].first, std::ios::binary) << olds[i].second;
    options.olds.push_back(folder / olds[i].first);
  }
  std::filesystem::create_directories(build_ / "new");
  std::ofstream(build_ / "new" / next.first, std::ios::binary) << next.second;
  options.next = build_ / "new" / next.first;
  // Set after the content is written, because writing would change the modification time again.
  if (nextTime) {
    const struct timespec times[2] = {{static_cast<time_t>(*nextTime), 0}, {static_cast<time_t>(*nextTime), 0}};
    ::utimensat(AT_FDCWD, options.next.c_str(), times, 0);
  }
  options.settings = settings;
  if (compressedOnly) options.method = tools::maker::PatchMethod::kCompressed;
  std::string error;
  const auto made = tools::maker::MakeUpdate(options, error);
  // A failed assertion only returns from this function: nothing is cached, APP.UPD is not written,
  // and the calling test goes on unless it checks for the failure.
  ASSERT_TRUE(made) << error;
  MadeUpdates()[key] = made->file;
  machine_.Write("UPD/APP.UPD", std::string(made->file.begin(), made->file.end()));
}

platform::display::ScriptDisplay& UpdateMachine::Play(std::string_view script) {
  auto parsed = platform::display::ParseUiScript(script, "test");
  // A script that does not parse fails the test but still installs a display, with an empty
  // script, so the returned reference is valid.
  EXPECT_TRUE(parsed.script) << parsed.error;
  auto display = std::make_unique<platform::display::ScriptDisplay>(
      parsed.script ? std::move(*parsed.script) : platform::display::UiScript{});
  // Taken before ownership passes to InstallDisplay; moving the unique_ptr does not move the
  // object.
  platform::display::ScriptDisplay& ref = *display;
  platform::user::InstallDisplay(std::move(display));
  return ref;
}

UpdateMachine::Result UpdateMachine::Run() {
  // Zeroed, so that both names read as "" when PerformUpdate leaves them untouched.
  char target[260] = {};
  char output[260] = {};
  Result result;
  result.ok = update::PerformUpdate(kUpdatePath, target, output, &result.openFolder);
  result.target = target;
  result.output = output;
  return result;
}

void UpdateMachine::SetModified(std::string_view relative, std::int64_t seconds) const {
  const struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  ::utimensat(AT_FDCWD, machine_.Host(relative).c_str(), times, 0);
}

std::int64_t UpdateMachine::Modified(std::string_view relative) const {
  struct stat info {};
  // -1 means that the file cannot be examined, for instance because it does not exist.
  if (::stat(machine_.Host(relative).c_str(), &info) != 0) return -1;
  return info.st_mtim.tv_sec;
}

std::map<std::string, std::string> UpdateMachine::Files(std::string_view relative) const {
  std::map<std::string, std::string> files;
  std::error_code ec;
  const std::filesystem::path folder = machine_.Host(relative);
  // With the error code, a folder that does not exist gives an empty map instead of an exception.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string content(static_cast<std::size_t>(entry.file_size(ec)), '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    // Cut to the bytes really read, so a short read does not leave zero padding that looks like
    // content.
    content.resize(static_cast<std::size_t>(in.gcount()));
    files[std::filesystem::relative(entry.path(), folder).string()] = std::move(content);
  }
  return files;
}

}  // namespace tests::update_e2e

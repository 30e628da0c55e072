// Parsing of the host profile (INI syntax through inih) and the profile in force.
#include "platform/host/host_profile.h"

#include <ini.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/host/settings_file.h"

namespace platform::host {

// Setting bit 0x20 turns an ASCII capital into its small letter, so 'C' and 'c' both give index 2.
// The index is not checked here: the caller must pass a letter, as TakeDriveKey makes sure before
// it calls.
std::optional<Drive>& HostProfile::DriveOf(char letter) {
  return drives[static_cast<std::size_t>((letter | 0x20) - 'a')];
}
const std::optional<Drive>& HostProfile::DriveOf(char letter) const {
  return drives[static_cast<std::size_t>((letter | 0x20) - 'a')];
}

HostProfile DefaultProfile() {
  HostProfile profile;
  profile.DriveOf('C') = Drive{"/", DriveType::kFixed};
  return profile;
}

void ApplyRootDrive(HostProfile& profile) {
  const auto& c = profile.DriveOf('C');
  // The built-in machine stops here, since its C: is the root. C: can also be absent, when a
  // [drives] section names other letters only; Z: is then still added.
  if (c && c->hostRoot == "/") return;
  if (profile.DriveOf('Z')) return;
  profile.DriveOf('Z') = Drive{"/", DriveType::kRemote};
}

namespace {

std::string Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  // Blanks alone give an empty string; going on with npos would make substr throw.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

std::string Lower(std::string text) {
  for (char& ch : text) {
    // Folds ASCII letters only, whatever the locale, and leaves other bytes as they are.
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch | 0x20);
  }
  return text;
}

bool IsDosAbsolute(std::string_view path) {
  const bool letter = !path.empty() && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z');
  // The size is tested first, so path[1] and path[2] exist when they are read. "C:\" passes;
  // "C:WINDOWS" and "C:/WINDOWS" do not.
  return path.size() >= 3 && letter && path[1] == ':' && path[2] == '\\';
}

std::optional<std::uint32_t> ParseNumber(std::string_view text) {
  std::string s(text);
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  // Base 0 takes the C prefixes: "0x10" is 16 and "010" is 8. A number too large for strtoull
  // comes back as its maximum and fails the range test below. The sign needs its own test because
  // strtoull accepts "-" and wraps the value round.
  const unsigned long long value = std::strtoull(s.c_str(), &end, 0);
  if (*end != '\0' || value > 0xFFFFFFFFull || s[0] == '-') return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// Carried from pair to pair through inih's user pointer. The profile starts from the defaults and
// each pair overwrites one part of it.
struct ParseState {
  HostProfile profile = DefaultProfile();
  std::filesystem::path baseDir;  // relative host folders are taken from the profile's own folder
  bool drivesGiven = false;
  std::string error;
};

// Returns an empty string when the pair was taken, else the problem.
std::string TakeSystemKey(ParseState& state, const std::string& key, const std::string& value) {
  HostProfile& p = state.profile;
  if (key == "kind") {
    const std::string kind = Lower(value);
    if (kind == "winnt") p.system = SystemKind::kWinNt;
    else if (kind == "win95") p.system = SystemKind::kWin95;
    else if (kind == "win31") p.system = SystemKind::kWin31;
    else return "kind must be winnt, win95 or win31, not \"" + value + "\"";
  } else if (key == "program_files" && value.empty()) {
    // Taken before the folder branch below, which would refuse an empty value as no DOS path.
    p.programFilesDir.clear();  // a machine that reports no Program Files folder
  } else if (key == "windows" || key == "temp" || key == "program_files") {
    if (!IsDosAbsolute(value)) return key + " must be a DOS path such as C:\\WINDOWS, not \"" + value + "\"";
    if (value.size() > 259) return key + " is longer than 259 characters";
    if (key == "windows") p.windowsDirectory = value;
    else if (key == "temp") p.tempDirectory = value;
    else p.programFilesDir = value;
  } else if (key == "display") {
    const auto setting = ParseDisplaySetting(value, state.baseDir);
    if (!setting) return "display must be auto, fltk, tty, unattended or script:FILE, not \"" + value + "\"";
    p.display = setting->kind;
    p.displayScript = setting->script;
  } else {
    return "unknown key \"" + key + "\" in [system]";
  }
  return {};
}

std::string TakeDriveKey(ParseState& state, const std::string& key, const std::string& value) {
  // OnPair has already lowered the key, so "CD = /x" is reported as "cd". This test is also what
  // keeps the index in DriveOf within the 26 drives.
  if (key.size() != 1 || (key[0] | 0x20) < 'a' || (key[0] | 0x20) > 'z') {
    return "a drive is named by one letter, not \"" + key + "\"";
  }
  // Done at the first pair and not at the heading, so a [drives] section without pairs keeps the
  // default C:. The flag lets later pairs add to the list instead of emptying it again.
  if (!state.drivesGiven) {
    // A [drives] section describes every drive: the default C: goes.
    state.profile.drives = {};
    state.drivesGiven = true;
  }
  std::string folder = value;
  DriveType type = DriveType::kFixed;
  // Only the last word can be a type, and a word that is none stays in the folder. "/media/cd rom
  // cdrom" gives the folder "/media/cd rom" as a CD-ROM; "/media/cd rom" stays whole and is fixed.
  const auto space = value.find_last_of(" \t");
  if (space != std::string::npos) {
    const std::string word = Lower(value.substr(space + 1));
    static constexpr std::pair<std::string_view, DriveType> kTypes[] = {
        {"fixed", DriveType::kFixed}, {"removable", DriveType::kRemovable},
        {"cdrom", DriveType::kCdrom}, {"network", DriveType::kRemote}};
    for (const auto& [name, kind] : kTypes) {
      if (word == name) {
        type = kind;
        folder = Trim(value.substr(0, space));
      }
    }
  }
  // The value comes trimmed, so something stands before any type word and only an empty value ends
  // here. A lone "cdrom" holds no blank and therefore names a folder.
  if (folder.empty()) return "drive " + key + " needs a host folder";
  // An absolute folder replaces baseDir in this join; a relative one is added to it.
  std::filesystem::path root = state.baseDir / folder;
  root = root.lexically_normal();
  // Normalising keeps a trailing slash: "/srv/c/" has no file name, and its parent path is
  // "/srv/c", the form that Drive::hostRoot promises.
  if (root != "/" && !root.has_filename()) root = root.parent_path();
  state.profile.DriveOf(key[0]) = Drive{root, type};
  return {};
}

std::string TakeClockKey(ParseState& state, const std::string& key, const std::string& value) {
  const auto number = ParseNumber(value);
  if (!number) return key + " must be a number of milliseconds, not \"" + value + "\"";
  // The first number given switches the virtual clock on, and the key left out keeps its default:
  // "step = 5" alone starts at 0.
  if (!state.profile.clock) state.profile.clock = VirtualClock{};
  if (key == "start") state.profile.clock->start = *number;
  else if (key == "step") state.profile.clock->step = *number;
  else return "unknown key \"" + key + "\" in [clock]";
  return {};
}

int OnPair(void* user, const char* section, const char* name, const char* value) {
  auto& state = *static_cast<ParseState*>(user);
  const std::string sect = Lower(section);
  const std::string key = Lower(Trim(name));
  const std::string text = Trim(value);
  std::string problem;
  if (sect == "system") problem = TakeSystemKey(state, key, text);
  else if (sect == "drives") problem = TakeDriveKey(state, key, text);
  else if (sect == "clock") problem = TakeClockKey(state, key, text);
  else problem = "unknown section [" + std::string(section) + "]";
  if (problem.empty()) return 1;
  // Only the first problem is kept, because inih can go on to later pairs after a refused one,
  // while the number it returns is that of the first bad line.
  if (state.error.empty()) state.error = problem;
  return 0;
}

ProfileResult Finish(ParseState& state, int line, std::string_view fileName) {
  if (line != 0) {
    std::string message = std::string(fileName) + ":" + std::to_string(line) + ": ";
    // No message from OnPair means that inih refused the line itself and never passed it on as a
    // pair.
    message += state.error.empty() ? "not a line of the form key = value or [section]" : state.error;
    return {std::nullopt, message};
  }
  // Must come after the last pair, when C: and Z: are final.
  ApplyRootDrive(state.profile);
  return {std::move(state.profile), {}};
}

ProfileResult Parse(std::string_view text, std::string_view fileName, std::filesystem::path baseDir) {
  ParseState state;
  state.baseDir = std::move(baseDir);
  // inih needs a terminating zero, which a string_view does not promise.
  const std::string copy(text);
  const int line = ini_parse_string(copy.c_str(), OnPair, &state);
  // A negative result is no line number but a failure of inih itself, such as a lack of memory.
  if (line < 0) return {std::nullopt, std::string(fileName) + ": cannot be read"};
  return Finish(state, line, fileName);
}

}  // namespace

std::optional<DisplaySetting> ParseDisplaySetting(std::string_view value, const std::filesystem::path& baseDir) {
  const std::string lower = Lower(std::string(value));
  static constexpr std::pair<std::string_view, DisplayKind> kKinds[] = {
      {"auto", DisplayKind::kAuto}, {"fltk", DisplayKind::kFltk}, {"tty", DisplayKind::kTty},
      {"unattended", DisplayKind::kUnattended}};
  for (const auto& [name, kind] : kKinds) {
    if (lower == name) return DisplaySetting{kind, {}};
  }
  // The prefix is matched in the lowered copy, but the file name is cut from the value as given,
  // so its case survives. The prefix is 7 characters long, hence "script:" alone is refused.
  if (lower.rfind("script:", 0) == 0 && value.size() > 7) return DisplaySetting{DisplayKind::kScript, baseDir / value.substr(7)};
  return std::nullopt;
}

ProfileResult ParseProfileText(std::string_view text, std::string_view fileName) {
  std::filesystem::path baseDir = std::filesystem::path(fileName).parent_path();
  // A bare name such as "host.ini" has no parent, and relative drive folders would then stay
  // relative.
  if (baseDir.empty()) baseDir = std::filesystem::current_path();
  return Parse(text, fileName, baseDir);
}

ProfileResult ParseProfileFile(const std::filesystem::path& file) {
  const SettingsText read = ReadSettingsFile(file, kMaxProfileBytes);
  if (!read.text) return {std::nullopt, read.error};
  // Messages show the path as the caller gave it, while the base folder is made absolute so that
  // drive roots are too.
  return Parse(*read.text, file.string(), std::filesystem::absolute(file).parent_path());
}

namespace {

std::filesystem::path& ProfileFileSlot() {
  static std::filesystem::path file;
  return file;
}

std::optional<HostProfile>& ProfileInForce() {
  static std::optional<HostProfile> profile;
  return profile;
}

HostProfile LoadProfile() {
  // A file named by UseProfileFile or UQARN_HOST is not tested for existence, so a missing one
  // ends the program. The user's own file is optional: when it is absent, or cannot be looked up,
  // the defaults apply. An empty variable counts as unset.
  std::filesystem::path file = ProfileFileSlot();
  if (!file.empty()) {
    // named on the command line
  } else if (const char* named = std::getenv("UQARN_HOST"); named && *named) {
    file = named;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    const std::filesystem::path candidate = std::filesystem::path(home) / ".config/uqarn/host.ini";
    std::error_code ec;
    if (std::filesystem::exists(candidate, ec)) file = candidate;
  }
  if (file.empty()) {
    HostProfile profile = DefaultProfile();
    ApplyRootDrive(profile);
    return profile;
  }
  ProfileResult result = ParseProfileFile(file);
  if (!result.profile) {
    std::fprintf(stderr, "uqarn: bad host profile: %s\n", result.error.c_str());
    std::exit(2);
  }
  return std::move(*result.profile);
}

}  // namespace

const HostProfile& CurrentProfile() {
  auto& profile = ProfileInForce();
  // The result refers to the stored profile itself, so a reference must not be kept across
  // UseProfileFile, SetCurrentProfile or ForgetProfile.
  if (!profile) profile = LoadProfile();
  return *profile;
}

void UseProfileFile(std::filesystem::path file) {
  ProfileFileSlot() = std::move(file);
  // Without this a profile already loaded or installed would stay in force and the new file would
  // not be read.
  ProfileInForce().reset();
}

// The named file is left alone, so ForgetProfile afterwards goes back to it.
void SetCurrentProfile(HostProfile profile) { ProfileInForce() = std::move(profile); }

void ForgetProfile() { ProfileInForce().reset(); }

}  // namespace platform::host

/*
 * Checks how profile text becomes a simulated machine, how a bad profile is reported, and how the
 * host I/O layer counts calls and injects faults. Many cases pass INI text straight to
 * ParseProfileText with an invented path, which serves only for messages and as the base of
 * relative folders, so no such file need exist. Others go through ParseProfileFile with real files
 * and devices. The death tests set UQARN_HOST, forget the cached profile and load again, expecting
 * exit status 2. The final test parses the example in the documentation, so the two must change
 * together.
 */
#include "platform/host/host_profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/host/host_io.h"
#include "tests/support/pipe_guard.h"

namespace platform::host {
namespace {

// The values differ from the defaults, so a key that was dropped would show. Drive letters come in
// both cases.
TEST(HostProfile, ReadsEveryKey) {
  const auto result = ParseProfileText(R"([system]
kind = win31
windows = D:\WIN31
temp = D:\TMP
program_files = D:\APPS
display = script:ui.txt

[drives]
c = /srv/c removable
D = relative/d
E = /media/cd rom cdrom

[clock]
start = 1000
step = 0x10
)", "/etc/uqarn/host.ini");
  // Stops the test here on failure, before the empty optional is dereferenced; the parser's
  // message is then printed.
  ASSERT_TRUE(result.profile) << result.error;
  const HostProfile& p = *result.profile;
  EXPECT_EQ(p.system, SystemKind::kWin31);
  EXPECT_EQ(p.windowsDirectory, "D:\\WIN31");
  EXPECT_EQ(p.tempDirectory, "D:\\TMP");
  EXPECT_EQ(p.programFilesDir, "D:\\APPS");
  EXPECT_EQ(p.display, DisplayKind::kScript);
  EXPECT_EQ(p.displayScript, "/etc/uqarn/ui.txt");
  EXPECT_EQ(p.DriveOf('C')->hostRoot, "/srv/c");
  EXPECT_EQ(p.DriveOf('C')->type, DriveType::kRemovable);
  EXPECT_EQ(p.DriveOf('D')->hostRoot, "/etc/uqarn/relative/d");  // relative to the profile's folder
  EXPECT_EQ(p.DriveOf('E')->hostRoot, "/media/cd rom");           // spaces stay in the folder
  EXPECT_EQ(p.DriveOf('E')->type, DriveType::kCdrom);
  ASSERT_TRUE(p.clock);
  EXPECT_EQ(p.clock->start, 1000u);
  // The file says 0x10: numbers may be written in hexadecimal.
  EXPECT_EQ(p.clock->step, 16u);
  // C: is not the host root, so Z: reaches it, as a network drive that searches skip.
  ASSERT_TRUE(p.DriveOf('Z'));
  EXPECT_EQ(p.DriveOf('Z')->hostRoot, "/");
  EXPECT_EQ(p.DriveOf('Z')->type, DriveType::kRemote);
}

TEST(HostProfile, DefaultsAreNtWithTheHostRootAsC) {
  // Empty text is a valid profile, as it holds no bad line.
  const auto result = ParseProfileText("", "/x/host.ini");
  ASSERT_TRUE(result.profile);
  EXPECT_EQ(result.profile->system, SystemKind::kWinNt);
  EXPECT_EQ(result.profile->DriveOf('C')->hostRoot, "/");
  // C: is the root already, so no Z: is added.
  EXPECT_FALSE(result.profile->DriveOf('Z'));
  EXPECT_EQ(result.profile->windowsDirectory, "C:\\WINDOWS");
  EXPECT_FALSE(result.profile->clock);
}

TEST(HostProfile, AMappedZKeepsItsOwnFolder) {
  // C: is not the root here, so Z: would be mapped to "/" if the profile had not taken the letter.
  const auto result = ParseProfileText("[drives]\nC = /a\nZ = /b\n", "/x/host.ini");
  ASSERT_TRUE(result.profile);
  EXPECT_EQ(result.profile->DriveOf('Z')->hostRoot, "/b");
}

TEST(HostProfile, ABadLineNamesFileLineAndProblem) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"[system]\nkind = win98\n", "/p/host.ini:2: kind must be winnt, win95 or win31, not \"win98\""},
      {"[system]\n\nwindows = WINDOWS\n", "/p/host.ini:3: windows must be a DOS path such as C:\\WINDOWS, not \"WINDOWS\""},
      {"[drives]\nCD = /x\n", "/p/host.ini:2: a drive is named by one letter, not \"cd\""},
      {"[drives]\nC =\n", "/p/host.ini:2: drive c needs a host folder"},
      {"[clock]\nstart = soon\n", "/p/host.ini:2: start must be a number of milliseconds, not \"soon\""},
      {"[colours]\nx = 1\n", "/p/host.ini:2: unknown section [colours]"},
      {"[system]\ncolour = red\n", "/p/host.ini:2: unknown key \"colour\" in [system]"},
      {"[system]\nthis is not a pair\n", "/p/host.ini:2: not a line of the form key = value or [section]"},
      {"[system]\ndisplay = x11\n", "/p/host.ini:2: display must be auto, fltk, tty, unattended or script:FILE, not \"x11\""},
  };
  for (const Case& c : cases) {
    const auto result = ParseProfileText(c.text, "/p/host.ini");
    EXPECT_FALSE(result.profile) << c.text;
    EXPECT_EQ(result.error, c.message) << c.text;
  }
}

TEST(HostProfile, DisplayValuesAsTheProfileAndTheCommandLineWriteThem) {
  struct Case {
    const char* value;
    // Nothing here means that the value must be refused.
    std::optional<DisplayKind> kind;
    const char* script;
  };
  const Case cases[] = {
      {"auto", DisplayKind::kAuto, ""},          {"FLTK", DisplayKind::kFltk, ""},
      {"tty", DisplayKind::kTty, ""},            {"Unattended", DisplayKind::kUnattended, ""},
      {"script:a.uis", DisplayKind::kScript, "/base/a.uis"}, {"script:/x/a.uis", DisplayKind::kScript, "/x/a.uis"},
      {"script:", std::nullopt, ""},             {"silent", std::nullopt, ""},
      {"", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const auto setting = ParseDisplaySetting(c.value, "/base");
    // Both sides must agree before either is dereferenced; refused values then leave the loop body
    // at the next line.
    ASSERT_EQ(setting.has_value(), c.kind.has_value()) << c.value;
    if (!setting) continue;
    EXPECT_EQ(setting->kind, *c.kind) << c.value;
    EXPECT_EQ(setting->script, c.script) << c.value;
  }
}

TEST(HostProfile, AMissingFileIsNamed) {
  const auto result = ParseProfileFile("/nonexistent/host.ini");
  EXPECT_FALSE(result.profile);
  // A missing file gets the plain message, without the reason in brackets that the next test
  // expects for files of the wrong kind or size.
  EXPECT_EQ(result.error, "/nonexistent/host.ini: cannot be read");
}

// Only a regular file of bounded size is a profile: anything else is named as one that cannot be
// read, at once (a device that never ends, a FIFO without a writer, a folder, a file whose reads fail).
TEST(HostProfile, OnlyARegularFileOfBoundedSizeIsRead) {
  const std::filesystem::path folder = ::testing::TempDir() + "/profile-kinds";
  std::filesystem::create_directories(folder);
  const tests::PipeGuard pipe(folder / "pipe.ini");
  const std::filesystem::path large = folder / "large.ini";
  // 2 + 1048576 + 1 = 1048579 bytes, three over the limit.
  std::ofstream(large) << "; " << std::string(kMaxProfileBytes, 'x') << "\n";
  struct Case {
    std::filesystem::path file;
    const char* reason;
  };
  const Case cases[] = {
      {"/dev/zero", "not a regular file"},
      {folder / "pipe.ini", "not a regular file"},
      {folder, "not a regular file"},
      {"/proc/self/mem", "Input/output error"},  // regular, but no byte of it reads
      {large, "larger than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    const auto result = ParseProfileFile(c.file);
    EXPECT_FALSE(result.profile) << c.file;
    EXPECT_EQ(result.error, c.file.string() + ": cannot be read (" + c.reason + ")");
  }
  EXPECT_FALSE(pipe.Released());
  std::filesystem::remove_all(folder);
}

TEST(HostProfile, AnEmptyProgramFilesValueIsAMachineThatReportsNone) {
  // An empty value is not the same as a missing key, which would keep C:\Program Files.
  const auto result = ParseProfileText("[system]\nprogram_files =\n", "/etc/uqarn/host.ini");
  ASSERT_TRUE(result.profile) << result.error;
  EXPECT_EQ(result.profile->programFilesDir, "");
}

TEST(HostProfileDeath, AProfileThatIsNoFileStopsTheProgram) {
  // The block runs in a child process, so neither the changed variable nor the exit reaches the
  // other tests. ForgetProfile is needed because a profile loaded earlier would be returned
  // without a look at UQARN_HOST.
  EXPECT_EXIT(
      {
        ::setenv("UQARN_HOST", "/dev/zero", 1);
        ForgetProfile();
        CurrentProfile();
      },
      ::testing::ExitedWithCode(2), "bad host profile: /dev/zero: cannot be read");
}

TEST(HostProfileDeath, ABadProfileInForceStopsTheProgram) {
  const std::string file = ::testing::TempDir() + "/bad-host.ini";
  FILE* out = std::fopen(file.c_str(), "w");
  std::fputs("[system]\nkind = dos\n", out);
  std::fclose(out);
  // The expected text is a regular expression searched for in standard error; ".*" stands for the
  // temporary folder, which varies.
  EXPECT_EXIT(
      {
        ::setenv("UQARN_HOST", file.c_str(), 1);
        ForgetProfile();
        CurrentProfile();
      },
      ::testing::ExitedWithCode(2), "bad host profile: .*bad-host.ini:2: kind must be winnt, win95 or win31");
}

TEST(HostIo, TheNthCallFailsWithTheChosenError) {
  // Counters and faults are shared by the whole process, so earlier calls must be cleared for the
  // count to start at 0.
  ClearFaults();
  FailNthCall(FileOp::kRename, 2, ENOSPC);
  // With n = 2 the first call passes, the second fails and the third passes again.
  EXPECT_FALSE(InjectedFault(FileOp::kRename));
  EXPECT_TRUE(InjectedFault(FileOp::kRename));
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_FALSE(InjectedFault(FileOp::kRename));  // one fault, one failure
  // The failed call is counted too.
  EXPECT_EQ(CallCount(FileOp::kRename), 3);
  // Also leaves no armed fault behind for a later test.
  ClearFaults();
  EXPECT_EQ(CallCount(FileOp::kRename), 0);
}

}  // namespace
}  // namespace platform::host

namespace platform::host {
namespace {

// The example in docs/host-profile.md is a working profile.
TEST(HostProfile, TheDocumentedExampleParses) {
  // The macro must be a string literal supplied by the build, as it is joined to the path at
  // compile time.
  std::ifstream in(UQARN_SOURCE_DIR "/docs/host-profile.md");
  std::stringstream text;
  text << in.rdbuf();
  const std::string doc = text.str();
  const auto start = doc.find("```ini\n");
  // The opening fence is 7 characters long. Searching from start + 7 skips it, so the next fence
  // found is the closing one; with start 100 and end 300 the profile is the 193 characters between
  // them.
  const auto end = doc.find("```", start + 7);
  ASSERT_NE(start, std::string::npos);
  const auto result = ParseProfileText(doc.substr(start + 7, end - start - 7), "/home/ann/host.ini");
  ASSERT_TRUE(result.profile) << result.error;
  // The documented example must keep a CD-ROM as D: and a clock step of 10.
  EXPECT_EQ(result.profile->DriveOf('D')->type, DriveType::kCdrom);
  EXPECT_EQ(result.profile->programFilesDir, "C:\\Program Files");
  EXPECT_EQ(result.profile->clock->step, 10u);
}

}  // namespace
}  // namespace platform::host

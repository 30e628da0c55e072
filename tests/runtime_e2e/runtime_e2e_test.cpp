// The runtime end to end, as real processes: an update executable packed by uqarn-tool runs on a
// temporary drive C: under a host profile whose display plays a UI script; the script says what
// the person sees and answers, and the test looks at the disk afterwards.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <span>
#include <variant>

#include "tests/support/test_files.h"
#include "tests/runtime_e2e/runtime_test.h"
#include "tests/support/test_update_file.h"
#include "tools/encoder/compress.h"
#include "tools/packer/payload_format.h"

namespace {

using namespace tests::runtime;
using tests::ProgramRun;
using tests::ReadBytes;
using tests::WriteBytes;

constexpr const char* kFourPiecesCancelled =
    "open title=\"Please select a language file with localized resources\" filter=\"Language Files (*.ulg)|*.ulg|All Files (*.*)|*.*\" -> cancel\n"
    "open title=\"Please select a bitmap file to use for the splash screen\" filter=\"Bitmap Files (*.bmp)|*.bmp|All Files (*.*)|*.*\" -> cancel\n"
    "open title=\"Please select a text file to use for the readme screen\" filter=\"Text Files (*.txt)|*.txt|All Files (*.*)|*.*\" -> cancel\n"
    "open title=\"Please select an update file to use for the update\" filter=\"Update Files (*.upd)|*.upd|All Files (*.*)|*.*\" -> cancel\n";

TEST_F(RuntimeTest, WithoutAPayloadTheFourPiecesAreAskedForInOrder) {
  Profile(kFourPiecesCancelled);
  const ProgramRun run = Run(kBin + "uqarn");
  // Every dialog came as expected, and no message after them; nothing was updated.
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("no language library was chosen: nothing was updated"), std::string::npos) << run.err;
  ExpectNothingLeftInTemp();
}

TEST_F(RuntimeTest, ATrailerWithAnotherSecondCodeIsNoPayload) {
  const auto exe = Pack();
  auto bytes = ReadBytes(exe);
  bytes[bytes.size() - 5] = 'X';  // "TDPU" then "NRAX"
  WriteBytes(dir_ / "work/not-an-update", bytes);
  std::filesystem::permissions(dir_ / "work/not-an-update", std::filesystem::perms::owner_all);
  Profile(kFourPiecesCancelled);
  const ProgramRun run = Run(dir_ / "work/not-an-update");
  EXPECT_EQ(run.status, 1) << run.err;
  ExpectNothingLeftInTemp();
}

// An update that cannot read its own file says so and stops, rather than asking for the four pieces
// of an update it carries: here its file lies on no drive of the profile.
TEST_F(RuntimeTest, AnOwnFileThatCannotBeReadIsSaidAndEndsTheRun) {
  const auto exe = Pack();
  Profile("message caption=\"Updater QARN\" text=\"This update cannot read its own file, so it cannot be unpacked.\" "
          "icon=stop -> ok\n");
  std::ofstream(dir_ / "host.ini") << "[system]\ntemp = C:\\TEMP\ndisplay = script:run.uis\n[drives]\nC = "
                                   << (dir_ / "C").string() << "\nZ = " << (dir_ / "work/new").string() << "\n";
  const ProgramRun run = Run(exe);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(ReadBytes(dir_ / "C/APP/EDIT.EXE"), oldVersion_);
  ExpectNothingLeftInTemp();
}

TEST_F(RuntimeTest, APackedUpdateUpdatesTheTargetAndKeepsTheOldCopy) {
  for (const char* kind : {"winnt", "win31"}) {
    WriteBytes(dir_ / "C/APP/EDIT.EXE", oldVersion_);
    std::filesystem::permissions(dir_ / "C/APP/EDIT.EXE", std::filesystem::perms(0750));
    std::filesystem::remove(dir_ / "C/APP/EDIT.old");
    Profile("open title=\"Select the file you want to update\" -> \"C:\\\\APP\\\\EDIT.EXE\"\n"
            "dialog 10303\n"
            "message text=\"The file 'C:\\\\APP\\\\EDIT.EXE' was successfully updated.\" icon=information -> ok\n",
            kind);
    const ProgramRun run = Run(Pack());
    EXPECT_EQ(run.status, 0) << kind << ": " << run.err;
    EXPECT_EQ(ReadBytes(dir_ / "C/APP/EDIT.EXE"), newVersion_) << kind;
    EXPECT_EQ(ReadBytes(dir_ / "C/APP/EDIT.old"), oldVersion_) << kind;
    // The new version keeps the permissions of the old one: a program stays executable.
    EXPECT_EQ(std::filesystem::status(dir_ / "C/APP/EDIT.EXE").permissions(), std::filesystem::perms(0750)) << kind;
    ExpectNothingLeftInTemp();
  }
}

TEST_F(RuntimeTest, AWrongTargetFailsWithStringTwoAndChangesNothing) {
  WriteBytes(dir_ / "C/APP/OTHER.EXE", newVersion_);
  Profile("open -> \"C:\\\\APP\\\\OTHER.EXE\"\n"
          "message caption=\"DebugStr\" text=\"No matching files found!\" -> ok\n"
          "message caption=\"Updater QARN\" text=\"The update was unsuccessful.\" icon=stop -> ok\n");
  const ProgramRun run = Run(Pack());
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("uqarn: the update failed: C:\\APP\\OTHER.EXE: No matching files found!\n"), std::string::npos)
      << run.err;
  EXPECT_EQ(ReadBytes(dir_ / "C/APP/OTHER.EXE"), newVersion_);
  ExpectNothingLeftInTemp();
}

TEST_F(RuntimeTest, ADamagedStreamIsReportedOnceWithItsSectionsCaption) {
  const auto exe = Pack();
  auto bytes = ReadBytes(exe);
  // The language library's entry, the last place its name stands; its stream follows its length.
  const std::string name = "english.ulg";
  const auto at = std::find_end(bytes.begin(), bytes.end(), name.begin(), name.end());
  ASSERT_NE(at, bytes.end());
  const std::size_t stream = static_cast<std::size_t>(at - bytes.begin()) + name.size() + 4;
  for (std::size_t i = 0; i < 16; ++i) bytes[stream + i] = 0xFF;
  WriteBytes(exe, bytes);
  // Without its language library the run then ends quietly.
  Profile("message caption=\"Updater QARN: UnpackOtherFiles()\" text~=\"Error decompressing file C:\\\\TEMP\\\\QAR\" -> ok\n");
  const ProgramRun run = Run(exe);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(ReadBytes(dir_ / "C/APP/EDIT.EXE"), oldVersion_);
  ExpectNothingLeftInTemp();
}

TEST_F(RuntimeTest, APayloadOffsetPastTheEndIsDamageNotAReadPastIt) {
  const auto exe = Pack();
  auto bytes = ReadBytes(exe);
  bytes[bytes.size() - 1] = 0x7F;  // the payload would begin about 2 GB in
  WriteBytes(exe, bytes);
  Profile("message caption=\"Updater QARN\" text=\"This update is damaged: its payload cannot be found.\" icon=stop -> ok\n");
  const ProgramRun run = Run(exe);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(ReadBytes(dir_ / "C/APP/EDIT.EXE"), oldVersion_);
  ExpectNothingLeftInTemp();
}

TEST_F(RuntimeTest, APayloadWithoutTheCompanionLibraryStillUpdates) {
  Profile("open title=\"Select the file you want to update\" -> \"C:\\\\APP\\\\EDIT.EXE\"\n"
          "dialog 10303\n"
          "message text~=\"was successfully updated\" -> ok\n");
  const ProgramRun run = Run(Pack({"--no-companion"}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadBytes(dir_ / "C/APP/EDIT.EXE"), newVersion_);
  ExpectNothingLeftInTemp();
}

// Names of the entries one run may not leave anywhere but in its staging directory.
std::set<std::string> NamesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST_F(RuntimeTest, WithoutAStagingDirectoryNothingIsUnpackedOrLoadedAnywhere) {
  const auto exe = Pack();
  std::filesystem::create_directories(dir_ / "cwd");
  const auto hostRoot = NamesIn("/");
  struct Case {
    const char* what;
    std::function<void()> spoil;  // makes C:\TEMP unusable
    const char* reason;
  };
  const Case cases[] = {
      {"missing", [&] { std::filesystem::remove_all(dir_ / "C/TEMP"); }, "No such file or directory"},
      {"a file", [&] { WriteBytes(dir_ / "C/TEMP", {'x'}); }, "Not a directory"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir_ / "C/TEMP");
    c.spoil();
    const auto driveRoot = NamesIn(dir_ / "C");
    Profile(std::string("message caption=\"Updater QARN\" text~=\"") + c.reason + "\" icon=stop -> ok\n");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir_ / "cwd");
    const ProgramRun run = Run(exe);
    std::filesystem::current_path(previous);
    EXPECT_EQ(run.status, 1) << c.what << ": " << run.err;  // the script saw its message, and the run failed
    EXPECT_EQ(NamesIn(dir_ / "C"), driveRoot) << c.what << ": something was written at the root of C:";
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "cwd")) << c.what;
    EXPECT_EQ(NamesIn("/"), hostRoot) << c.what;
    EXPECT_EQ(ReadBytes(dir_ / "C/APP/EDIT.EXE"), oldVersion_) << c.what;
  }
}

TEST_F(RuntimeTest, AForkOfSizeZeroBetweenTwoForksWritesNothingInTheRuntimeAndTheTool) {
  // An update file the maker never writes: its difference block's fork of size 0 lies where a
  // compressed block wrote the middle of the new file before.
  const tests::ZeroSizeForkUpdate u = tests::MakeZeroSizeForkUpdate();
  WriteBytes(dir_ / "work/zero.upd", u.builder.Build());
  WriteBytes(dir_ / "C/APP/EDIT.EXE", u.old);
  const ProgramRun packed = Tool({"pack", (dir_ / "work/zero.upd").string(), "-o", (dir_ / "work/update").string(), "-q"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  Profile("open title=\"Select the file you want to update\" -> \"C:\\\\APP\\\\EDIT.EXE\"\n"
          "dialog 10303\n"
          "message text~=\"was successfully updated\" -> ok\n");
  const ProgramRun run = Run(dir_ / "work/update");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadBytes(dir_ / "C/APP/EDIT.EXE"), u.next);
  EXPECT_EQ(ReadBytes(dir_ / "C/APP/EDIT.old"), u.old);
  ExpectNothingLeftInTemp();

  WriteBytes(dir_ / "work/OLD.EXE", u.old);
  const ProgramRun applied = Tool({"apply", (dir_ / "work/zero.upd").string(), (dir_ / "work/OLD.EXE").string(), "-o",
                                   (dir_ / "work/NEW.EXE").string()});
  EXPECT_EQ(applied.status, 0) << applied.err;
  EXPECT_EQ(ReadBytes(dir_ / "work/NEW.EXE"), u.next);
}

TEST_F(RuntimeTest, HeaderNamesThatAreNotBareNameNothing) {
  // Each piece stands outside the staging directory, at the root of C:, where "..\\..\\" from it
  // would lead; a bare name in its place would be unpacked and shown or applied.
  WriteBytes(dir_ / "C/english.ulg", ReadBytes(kBin + "english.ulg"));
  WriteBytes(dir_ / "C/readme.txt", {'h', 'i'});
  struct Case {
    const char* what;
    std::string tools::packer::Payload::*name;
    const char* script;  // what the person then sees
  };
  const Case cases[] = {
      {"language library", &tools::packer::Payload::languageLibrary, ""},  // none: the run ends quietly
      {"readme", &tools::packer::Payload::readmeText,
       "open title=\"Select the file you want to update\" -> \"C:\\\\APP\\\\EDIT.EXE\"\n"
       "dialog 10303\n"
       "message text~=\"was successfully updated\" -> ok\n"},  // no readme, the update as usual
      {"update file", &tools::packer::Payload::updateFile, ""},  // none: nothing to apply
  };
  for (const Case& c : cases) {
    WriteBytes(dir_ / "C/APP/EDIT.EXE", oldVersion_);
    std::filesystem::remove(dir_ / "C/APP/EDIT.old");
    const auto exe = Repack([&](tools::packer::Payload& payload) {
      const std::string outside[] = {"..\\..\\english.ulg", "", "..\\..\\readme.txt", "..\\..\\edit.upd"};
      std::string* names[] = {&payload.languageLibrary, &payload.splashPicture, &payload.readmeText, &payload.updateFile};
      for (int i = 0; i < 4; ++i) {
        if (names[i] == &(payload.*c.name)) *names[i] = outside[i];
      }
    });
    WriteBytes(dir_ / "C/edit.upd", ReadBytes(dir_ / "work/edit.upd"));
    Profile(c.script);
    const ProgramRun run = Run(exe);
    EXPECT_EQ(run.status, c.script[0] ? 0 : 1) << c.what << ": " << run.err;
    EXPECT_EQ(ReadBytes(dir_ / "C/APP/EDIT.EXE"), c.script[0] ? newVersion_ : oldVersion_) << c.what;
    ExpectNothingLeftInTemp();
  }
}

TEST_F(RuntimeTest, VersionIsOneLineAndNothingElseRuns) {
  Profile("");  // any dialog or message would be a mismatch
  const ProgramRun version = Run(kBin + "uqarn", {"--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_TRUE(std::regex_match(version.out, std::regex("uqarn [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << version.out;
  EXPECT_EQ(version.err, "");
  ExpectNothingLeftInTemp();
}

// Options the runtime does not take, --help, and a profile that cannot be had end the program before
// anything is read, unpacked or shown: the script of the profile expects nothing.
TEST_F(RuntimeTest, TheCommandLineIsReadBeforeAnythingHappens) {
  const auto exe = Pack();
  Profile("");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out;  // the beginning of standard output
    const char* err;  // found in standard error
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: uqarn [OPTION]...", ""},
      {{"--frobnicate"}, 2, "", "uqarn: unknown option --frobnicate\nUsage: uqarn [OPTION]..."},
      {{"Update", "/S"}, 2, "", "uqarn: unexpected argument \"/S\": one update at a time\nUsage:"},
      {{"--no-verify"}, 2, "", "uqarn: --no-verify is for an update named on the command line"},
      {{"--display=x11"}, 2, "", "--display must be fltk, tty, unattended or script:FILE"},
      {{"--profile", (dir_ / "missing.ini").string()}, 2, "", "missing.ini: cannot be read"},
      {{"--display=script:" + (dir_ / "missing.uis").string()}, 2, "", "missing.uis"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Run(exe, c.args);
    EXPECT_EQ(run.status, c.status) << c.args[0] << ": " << run.err;
    EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << c.args[0] << ": " << run.out;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << c.args[0] << ": " << run.err;
    if (c.err[0] == '\0') {
      EXPECT_EQ(run.err, "") << c.args[0];
    }
    EXPECT_EQ(ReadBytes(dir_ / "C/APP/EDIT.EXE"), oldVersion_) << c.args[0];
    ExpectNothingLeftInTemp();
  }
}

// --profile names the profile in place of UQARN_HOST, and --display and --unattended replace the
// profile's display.
TEST_F(RuntimeTest, TheCommandLineNamesTheProfileAndTheDisplay) {
  const auto exe = Pack();
  Profile("open title=\"Select the file you want to update\" -> \"C:\\\\APP\\\\EDIT.EXE\"\n"
          "dialog 10303\n"
          "message text~=\"was successfully updated\" -> ok\n");
  std::filesystem::rename(dir_ / "host.ini", dir_ / "other.ini");
  std::ofstream(dir_ / "host.ini") << "[system]\nkind = win42\n";  // what UQARN_HOST names is not read
  const ProgramRun run = Run(exe, {"--profile", (dir_ / "other.ini").string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadBytes(dir_ / "C/APP/EDIT.EXE"), newVersion_);

  WriteBytes(dir_ / "C/APP/EDIT.EXE", oldVersion_);
  const ProgramRun unattended = Run(exe, {"--profile=" + (dir_ / "other.ini").string(), "--unattended"});
  EXPECT_EQ(unattended.status, 1) << unattended.err;  // no script: nobody names the file to update
  EXPECT_NE(unattended.err.find("running unattended"), std::string::npos) << unattended.err;
  EXPECT_NE(unattended.err.find("open dialog \"Select the file you want to update\""), std::string::npos) << unattended.err;
  EXPECT_EQ(ReadBytes(dir_ / "C/APP/EDIT.EXE"), oldVersion_);
  ExpectNothingLeftInTemp();
}

// Nobody is there to ask, and unattended was not asked for: the run stops before it begins, says
// why and how to run unattended, and changes nothing. A display that is named and cannot be had is
// the same, never replaced by another.
TEST_F(RuntimeTest, WithoutADisplayToAskOnNothingRunsUnlessUnattendedIsAsked) {
  const auto exe = Pack();
  struct Case {
    const char* display;  // in the profile
    std::vector<std::string> args;
    const char* why;
  };
  const Case cases[] = {
      {"auto", {}, "no X display is named (DISPLAY is not set), and standard input and output are not a terminal"},
      {"fltk", {}, "display = fltk, but no X display is named (DISPLAY is not set)"},
      {"auto", {"--display=fltk"}, "display = fltk, but no X display is named"},
      {"tty", {}, "display = tty, but standard input and output are not a terminal"},
      {"unattended", {"--display=tty"}, "display = tty, but standard input and output are not a terminal"},
  };
  for (const Case& c : cases) {
    std::ofstream(dir_ / "host.ini") << "[system]\ntemp = C:\\TEMP\ndisplay = " << c.display << "\n[drives]\nC = "
                                     << (dir_ / "C").string() << "\n";
    const ProgramRun run = Run(exe, c.args);
    EXPECT_EQ(run.status, 2) << c.display << ": " << run.err;
    EXPECT_NE(run.err.find(c.why), std::string::npos) << c.display << ": " << run.err;
    EXPECT_NE(run.err.find("start it with --unattended or set display = unattended in the host"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("message box"), std::string::npos) << c.display << ": " << run.err;
    EXPECT_EQ(ReadBytes(dir_ / "C/APP/EDIT.EXE"), oldVersion_) << c.display;
    ExpectNothingLeftInTemp();
  }
}

// Unattended, a question gets the answer that stands for what the person wants where there is one,
// each said on standard error; a choice only a person can make stops the update, saying why.
TEST_F(RuntimeTest, UnattendedAnswersWhatItCanAndStopsWhereOnlyAPersonCanChoose) {
  std::filesystem::create_directories(dir_ / "C/OLD");
  WriteBytes(dir_ / "C/OLD/EDIT.EXE", oldVersion_);
  makeExtra_ = {"--keep-old", "ask"};
  struct Case {
    const char* what;
    std::vector<std::string> choice;  // how the update has the target chosen
    int status;
    std::vector<const char*> said;  // on standard error, in this order
  };
  const Case cases[] = {
      {"one candidate", {"--search-folder", "C:\\APP"}, 0,
       {"running unattended", "dialog 12036: Update with \"C:\\APP\\EDIT.EXE\", the only entry of its list",
        "Would you like to keep a copy of the original file? -> Yes", "was successfully updated"}},
      {"two candidates", {"--search-folder", "C:\\"}, 1,
       {"dialog 12036: 2 entries to choose from (C:\\APP\\EDIT.EXE, C:\\OLD\\EDIT.EXE); unattended, none is chosen",
        "the update failed: no file to update was chosen", "The update was unsuccessful."}},
      {"no candidate", {"--search-folder", "C:\\WINDOWS"}, 1,
       {"dialog 12036: Update cannot be pressed (nothing to take); closed", "The update was unsuccessful."}},
      {"the open dialog", {"--open-dialog", "--no-search-disks"}, 1,
       {"open dialog \"Select the file you want to update\"", "-> cancelled: unattended, nobody can name the file",
        "The update was unsuccessful."}},
  };
  for (const Case& c : cases) {
    WriteBytes(dir_ / "C/APP/EDIT.EXE", oldVersion_);
    std::filesystem::remove(dir_ / "C/APP/EDIT.old");
    makeChoice_ = c.choice;
    const auto exe = Pack();
    std::ofstream(dir_ / "host.ini") << "[system]\ntemp = C:\\TEMP\ndisplay = unattended\n[drives]\nC = "
                                     << (dir_ / "C").string() << "\n[clock]\nstart = 0\nstep = 50\n";
    const ProgramRun run = Run(exe);
    EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
    std::size_t at = 0;
    for (const char* line : c.said) {
      at = run.err.find(line, at);
      EXPECT_NE(at, std::string::npos) << c.what << ": \"" << line << "\" not in:\n" << run.err;
      if (at == std::string::npos) break;
    }
    EXPECT_EQ(ReadBytes(dir_ / "C/APP/EDIT.EXE"), c.status == 0 ? newVersion_ : oldVersion_) << c.what;
    EXPECT_EQ(ReadBytes(dir_ / "C/OLD/EDIT.EXE"), oldVersion_) << c.what;
    EXPECT_EQ(std::filesystem::exists(dir_ / "C/APP/EDIT.old"), c.status == 0) << c.what;
    ExpectNothingLeftInTemp();
  }
}

TEST_F(RuntimeTest, OnWindows31TheProgramFindsItsOwnFileInAnyFolder) {
  // Folder names that are no 8.3 names reach the 16-bit view only through their aliases.
  const auto exe = Pack();
  for (const char* folder : {"dir.abcd", "tmp.Xq3ZaB", "x.abc", "Mixed Case Folder"}) {
    const auto placed = dir_ / "work" / folder / "update";
    std::filesystem::create_directories(placed.parent_path());
    std::filesystem::copy_file(exe, placed, std::filesystem::copy_options::overwrite_existing);
    WriteBytes(dir_ / "C/APP/EDIT.EXE", oldVersion_);
    std::filesystem::remove(dir_ / "C/APP/EDIT.old");
    Profile("open title=\"Select the file you want to update\" -> \"C:\\\\APP\\\\EDIT.EXE\"\n"
            "dialog 10303\n"
            "message text~=\"was successfully updated\" -> ok\n",
            "win31");
    const ProgramRun run = Run(placed);
    EXPECT_EQ(run.status, 0) << folder << ": " << run.err;
    EXPECT_EQ(ReadBytes(dir_ / "C/APP/EDIT.EXE"), newVersion_) << folder;
    ExpectNothingLeftInTemp();
  }
}

TEST_F(RuntimeTest, OnlyTheCompanionLibraryBuiltWithTheRuntimeIsLoaded) {
  // With the companion library the update log carries the files' long dates; without it the
  // fallbacks leave them out, and the update itself goes on either way.
  makeExtra_ = {"--log"};
  auto changed = ReadBytes(kBin + "UQARN32.DLL");
  changed[changed.size() / 2] ^= 0x01;
  WriteBytes(dir_ / "work/changed.dll", changed);
  const auto damageStream = [](tools::packer::Payload& payload) {
    // The companion library's stream, its first block made of type 3: whatever the library's
    // bytes, decoding fails at once.
    auto& stream = payload.supportFiles.at(0).stream;
    stream.at(1) |= 0x06;
  };
  const auto addEntry = [](tools::packer::Payload& payload) {
    const std::string text(5000, 'x');
    payload.otherFiles.push_back({"UQARN32.DLL", tools::encoder::Compress(std::vector<std::uint8_t>(text.begin(), text.end()))});
  };
  const std::string update =
      "open title=\"Select the file you want to update\" -> \"C:\\\\APP\\\\EDIT.EXE\"\n"
      "dialog 10303\n"
      "message text~=\"was successfully updated\" -> ok\n";
  struct Case {
    const char* what;
    std::function<std::filesystem::path()> pack;
    std::string script;
    bool loaded;      // the companion library was in use
    bool noted;       // a note on standard error says why it was not
  };
  const Case cases[] = {
      {"the built one", [&] { return Pack(); }, update, true, false},
      {"one byte changed", [&] { return Pack({"--companion", (dir_ / "work/changed.dll").string()}); }, update, false, true},
      {"a damaged stream", [&] { return Repack(damageStream); },
       "message caption=\"Updater QARN: UnpackSupportFiles()\" text~=\"UQARN32.DLL\" -> ok\n" + update, false, false},
      {"an other file of its name", [&] { return Repack(addEntry); }, update, true, false},  // skipped
  };
  for (const Case& c : cases) {
    WriteBytes(dir_ / "C/APP/EDIT.EXE", oldVersion_);
    std::filesystem::remove(dir_ / "C/APP/EDIT.old");
    std::filesystem::remove(dir_ / "C/APP/uqarnlog.txt");
    const auto exe = c.pack();
    Profile(c.script);
    const ProgramRun run = Run(exe);
    EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
    EXPECT_EQ(ReadBytes(dir_ / "C/APP/EDIT.EXE"), newVersion_) << c.what;
    const auto log = ReadBytes(dir_ / "C/APP/uqarnlog.txt");
    const std::string text(log.begin(), log.end());
    EXPECT_EQ(text.find("Modification Date: ") != std::string::npos, c.loaded) << c.what << ":\n" << text;
    EXPECT_EQ(run.err.find("not the companion library") != std::string::npos, c.noted) << c.what << ": " << run.err;
    ExpectNothingLeftInTemp();
  }
}

}  // namespace

// Standard error is a pipe whose reader has gone (a log viewer closed, `2>&1 | head` done): every
// line the unattended run writes fails, and the run still ends by itself and leaves nothing behind.
TEST_F(RuntimeTest, AClosedPipeOnStandardErrorFailsTheWritesNotTheRun) {
  const auto exe = Pack();
  std::ofstream(dir_ / "host.ini") << "[system]\ntemp = C:\\TEMP\ndisplay = unattended\n[drives]\nC = "
                                   << (dir_ / "C").string() << "\n";
  int gone[2];
  ASSERT_EQ(::pipe(gone), 0);
  ::close(gone[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, gone[1], 2);
  // Unattended, so that every answer is written to standard error.
  const std::string host = "UQARN_HOST=" + (dir_ / "host.ini").string(), home = "HOME=" + dir_.string();
  char* env[] = {const_cast<char*>(host.c_str()), const_cast<char*>(home.c_str()), nullptr};
  char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, env), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(gone[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(ReadBytes(dir_ / "C/APP/EDIT.EXE"), oldVersion_);
  ExpectNothingLeftInTemp();
}

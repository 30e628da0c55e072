// Tests of `uqarn-tool pack`, `unpack` and `inspect` of update executables, run as a vendor runs
// them: the built tool as a process on files made here.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/test_files.h"
#include "tests/support/tool_test.h"

namespace tools::cli {
namespace {

using tests::ProgramRun;
using tests::ReadBytes;
using tests::RunProgram;
using tests::TestFolder;
using tests::WriteBytes;

// Runs the built tool on a small update made afresh for each test, and judges it by exit status,
// output text and the files it leaves. The fixture makes two versions of a program and an update
// between them; Pack then turns that update into update.exe. One test follows a good executable
// through to its unpacked pieces, one gives pack inputs it must refuse, and one spoils a finished
// executable.
const std::string kCompanion = UQARN_BINARY_DIR "/bin/UQARN32.DLL";
const std::string kEnglish = UQARN_BINARY_DIR "/lang/english.ulg";
const std::string kRuntime = UQARN_BINARY_DIR "/bin/uqarn";

class PackTest : public testing::Test {
 protected:
  void SetUp() override {
    // The folder carries the running test's name, so the tests do not write over each other's
    // files.
    dir_ = TestFolder(std::string("pack_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    std::vector<std::uint8_t> oldVersion(50000);
    // The values repeat every 251 bytes, as 7 and 251 share no factor. The new version differs in
    // one byte: at 1000 the pattern gives 7000 % 251 = 223 (0xDF), which the XOR turns into 0x20.
    for (std::size_t i = 0; i < oldVersion.size(); ++i) oldVersion[i] = static_cast<std::uint8_t>(i * 7 % 251);
    auto newVersion = oldVersion;
    newVersion[1000] ^= 0xFF;
    WriteBytes(dir_ / "EDIT.EXE", oldVersion);
    // Both versions are called EDIT.EXE, so the new one needs a folder of its own.
    std::filesystem::create_directories(dir_ / "new");
    WriteBytes(dir_ / "new" / "EDIT.EXE", newVersion);
    const ProgramRun make = Run({"make", Path("EDIT.EXE"), "--new", Path("new/EDIT.EXE"), "-o", Path("Editor Update.upd"), "-q"});
    // A fatal failure in SetUp keeps the test body from running, so no test works on an update
    // that was not made.
    ASSERT_EQ(make.status, 0) << make.err;
    std::filesystem::copy_file(kRuntime, dir_ / "runtime");
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  ProgramRun Run(const std::vector<std::string>& args) const { return ::tests::RunTool(args); }
  // Names the runtime, companion and language outright, so the tool's own search for them plays no
  // part. The language is a parameter because the command line already holds a --language; other
  // options go in `extra`.
  ProgramRun Pack(std::vector<std::string> extra, const std::string& language = kEnglish) const {
    std::vector<std::string> args = {"pack", Path("Editor Update.upd"), "-o", Path("update.exe"), "--runtime",
                                     Path("runtime"), "--companion", kCompanion, "--language", language, "-q"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args);
  }
  std::filesystem::path dir_;
};

TEST_F(PackTest, PackInspectAndUnpackAgree) {
  WriteBytes(dir_ / "read me.txt", std::vector<std::uint8_t>{'h', 'i'});
  ASSERT_EQ(Pack({"--readme", Path("read me.txt")}).status, 0);
  const auto exe = ReadBytes(dir_ / "update.exe");
  const auto runtime = ReadBytes(kRuntime);
  // The runtime must be the executable's unchanged beginning, with the payload after it.
  EXPECT_EQ(std::vector<std::uint8_t>(exe.begin(), exe.begin() + static_cast<std::ptrdiff_t>(runtime.size())), runtime);
  EXPECT_NE(std::filesystem::status(dir_ / "update.exe").permissions() & std::filesystem::perms::owner_exec,
            std::filesystem::perms::none);

  const ProgramRun told = Run({"inspect", Path("update.exe")});
  ASSERT_EQ(told.status, 0) << told.err;
  // The four files are the companion, the language library, the update and the readme; the runtime
  // is not counted.
  for (const char* text : {"update.exe: update executable, a runtime of ", " bytes with a payload of 4 files\n",
                           "  It applies:       Editor Update.upd\n", "  Its readme:       read me.txt\n",
                           "  read me.txt: 2 bytes (",
                           // What the update it carries does, as inspect of the update file says it.
                           "\nEditor Update.upd: update file that makes EDIT.EXE (50,000 bytes, CRC-32 ",
                           "  The old file:    it is kept as its name with .old"}) {
    EXPECT_NE(told.out.find(text), std::string::npos) << text << "\n" << told.out;
  }
  const ProgramRun inspect = Run({"inspect", "--json", Path("update.exe")});
  ASSERT_EQ(inspect.status, 0) << inspect.err;
  const auto report = nlohmann::json::parse(inspect.out);
  EXPECT_EQ(report["kind"], "update-executable");
  EXPECT_EQ(report["runtimeSize"], runtime.size());
  EXPECT_EQ(report["languageLibrary"], "english.ulg");
  EXPECT_EQ(report["updateFile"], "Editor Update.upd");
  EXPECT_EQ(report["readmeText"], "read me.txt");
  // No --splash was given, and the report says so with an empty name rather than by leaving the
  // field out.
  EXPECT_EQ(report["splashPicture"], "");
  EXPECT_EQ(report["update"]["file"], "Editor Update.upd");
  EXPECT_EQ(report["update"]["settings"]["keepOldFile"], 0);
  // The companion is the one support file and the other three pieces are the other files, four in
  // all as above. This is an ASSERT because the next lines index the first entry.
  ASSERT_EQ(report["supportFiles"].size(), 1u);
  EXPECT_EQ(report["supportFiles"][0]["name"], "UQARN32.DLL");
  EXPECT_EQ(report["supportFiles"][0]["size"], std::filesystem::file_size(kCompanion));
  ASSERT_EQ(report["otherFiles"].size(), 3u);

  const ProgramRun unpack = Run({"unpack", Path("update.exe"), Path("out")});
  ASSERT_EQ(unpack.status, 0) << unpack.err;
  // Each piece must come back byte for byte under its own name.
  EXPECT_EQ(ReadBytes(dir_ / "out" / "UQARN32.DLL"), ReadBytes(kCompanion));
  EXPECT_EQ(ReadBytes(dir_ / "out" / "english.ulg"), ReadBytes(kEnglish));
  EXPECT_EQ(ReadBytes(dir_ / "out" / "Editor Update.upd"), ReadBytes(dir_ / "Editor Update.upd"));
  EXPECT_EQ(ReadBytes(dir_ / "out" / "read me.txt"), (std::vector<std::uint8_t>{'h', 'i'}));
  // A second unpack replaces nothing unless asked.
  EXPECT_EQ(Run({"unpack", Path("update.exe"), Path("out")}).status, 1);
  EXPECT_EQ(Run({"unpack", Path("update.exe"), Path("out"), "--force"}).status, 0);
}

TEST_F(PackTest, RefusesWhatTheRuntimeWouldRefuse) {
  WriteBytes(dir_ / "not a picture.bmp", std::vector<std::uint8_t>{'G', 'I', 'F'});
  // A backslash is an ordinary character in a Linux file name, so the file can be made here
  // although pack must refuse it.
  WriteBytes(dir_ / "back\\slash.txt", std::vector<std::uint8_t>{'x'});
  // This has the name of the companion that Pack also passes, so the two would clash in the
  // payload.
  WriteBytes(dir_ / "UQARN32.DLL", std::vector<std::uint8_t>{'x'});
  struct Case {
    std::vector<std::string> extra;
    const char* message;
    std::string language = kEnglish;
  };
  // Each row spoils one input of a command line that otherwise works. missing.txt is never
  // written; the last row passes the update file as the language library, which can be read but is
  // of the wrong kind.
  const Case cases[] = {
      {{"--splash", Path("not a picture.bmp")}, "not a BMP picture"},
      {{"--readme", Path("back\\slash.txt")}, "the runtime cannot take this name"},
      {{"--readme", Path("UQARN32.DLL")}, "kept for the companion library"},
      {{"--readme", Path("missing.txt")}, "cannot be read"},
      {{}, "not a language library", Path("Editor Update.upd")},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Pack(c.extra, c.language);
    // EXPECT rather than ASSERT, so that one failing row does not hide the rest.
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "update.exe"));  // nothing half-made
  }
}

TEST_F(PackTest, InspectNamesDamage) {
  // Pack still passes --companion here, but RunPack does not look at it once --no-companion is
  // set.
  ASSERT_EQ(Pack({"--no-companion"}).status, 0);
  auto exe = ReadBytes(dir_ / "update.exe");
  exe[exe.size() - 1] = 0x7F;  // the payload's offset now points far past the end
  WriteBytes(dir_ / "damaged.exe", exe);
  const ProgramRun run = Run({"inspect", Path("damaged.exe")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("damaged payload"), std::string::npos) << run.err;
  EXPECT_EQ(Run({"unpack", Path("damaged.exe"), Path("out")}).status, 1);
}

}  // namespace
}  // namespace tools::cli

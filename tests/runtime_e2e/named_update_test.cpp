// `uqarn UPDATE`: the installed runtime applies the payload of an update executable without running
// it, and, when the person trusts a vendor's key, only an update whose signature holds for it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <variant>

#include "tests/runtime_e2e/runtime_test.h"

namespace {

using namespace tests::runtime;
using tests::ProgramRun;
using tests::ReadBytes;
using tests::WriteBytes;

void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t value) {
  out[at] = static_cast<std::uint8_t>(value);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// A small program for 16-bit Windows, the kind of front part the first update executables had: an
// MZ header and a DOS stub that prints one line, then an NE header (a Windows application with one
// code segment that exits at once), its tables and the segment.
std::vector<std::uint8_t> SixteenBitProgram() {
  std::vector<std::uint8_t> out(0x100, 0);
  out[0] = 'M', out[1] = 'Z';
  Put16(out, 0x02, 0x80);    // bytes in the last page
  Put16(out, 0x04, 1);       // pages
  Put16(out, 0x08, 4);       // header paragraphs
  Put16(out, 0x0C, 0xFFFF);  // most memory
  Put16(out, 0x10, 0xB8);    // stack pointer
  Put16(out, 0x18, 0x40);    // relocations at 0x40: the new-header marker
  Put16(out, 0x3C, 0x80);    // the NE header
  const std::uint8_t stub[] = {0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09, 0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21};
  std::copy(std::begin(stub), std::end(stub), out.begin() + 0x40);
  const std::string line = "Needs a 16-bit system.\r\n$";
  std::copy(line.begin(), line.end(), out.begin() + 0x4E);

  constexpr std::size_t ne = 0x80;
  out[ne] = 'N', out[ne + 1] = 'E';
  out[ne + 2] = 5, out[ne + 3] = 10;  // linker version
  Put16(out, ne + 0x0C, 0x0302);      // one data segment per instance, a Windows application
  Put16(out, ne + 0x10, 0x0400);      // heap
  Put16(out, ne + 0x12, 0x2000);      // stack
  Put16(out, ne + 0x16, 1);           // CS:IP = segment 1, offset 0
  Put16(out, ne + 0x1A, 1);           // SS:SP = segment 1
  Put16(out, ne + 0x1C, 1);           // one segment
  Put16(out, ne + 0x22, 0x40);        // segment table
  Put16(out, ne + 0x24, 0x48);        // resource table: alignment shift, no types
  Put16(out, ne + 0x26, 0x4C);        // resident names
  Put16(out, ne + 0x28, 0x56);        // module references (none)
  Put16(out, ne + 0x2A, 0x56);        // imported names
  Put16(out, ne + 0x04, 0x57);        // entry table (empty)
  Put16(out, ne + 0x06, 2);
  Put16(out, ne + 0x2C, ne + 0x59);   // non-resident names, from the start of the file
  Put16(out, ne + 0x20, 8);
  Put16(out, ne + 0x32, 4);           // 16-byte sectors
  out[ne + 0x36] = 2;                 // Windows
  Put16(out, ne + 0x3E, 0x030A);      // 3.10
  Put16(out, ne + 0x40, 0xF0 >> 4);   // the segment at 0xF0, 5 bytes of code
  Put16(out, ne + 0x42, 5);
  Put16(out, ne + 0x46, 5);
  Put16(out, ne + 0x48, 4);
  const std::string resident = "\x06UPDATE";
  std::copy(resident.begin(), resident.end(), out.begin() + ne + 0x4C);
  const std::string description = "\x05Patch";
  std::copy(description.begin(), description.end(), out.begin() + ne + 0x59);
  const std::uint8_t code[] = {0xB8, 0x00, 0x4C, 0xCD, 0x21};  // exit
  std::copy(std::begin(code), std::end(code), out.begin() + 0xF0);
  return out;
}

tools::packer::UpdateExecutable Parts(const std::vector<std::uint8_t>& bytes) {
  return std::get<tools::packer::UpdateExecutable>(tools::packer::ReadUpdateExecutable(bytes));
}

class NamedUpdateTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    std::filesystem::create_directories(dir_ / "config/uqarn/trusted");
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  }
  void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }

  // The packed update, its front part replaced by `front`, written without the execute bit.
  std::filesystem::path WithFront(const std::vector<std::uint8_t>& front, const std::string& name) {
    const tools::packer::UpdateExecutable exe = Parts(ReadBytes(Pack()));
    const auto path = dir_ / "work" / name;
    WriteBytes(path, std::get<std::vector<std::uint8_t>>(tools::packer::AppendPayload(front, exe.payload)));
    std::filesystem::permissions(path, std::filesystem::perms(0644));
    return path;
  }
  void FreshTarget() {
    WriteBytes(dir_ / "C/APP/EDIT.EXE", oldVersion_);
    std::filesystem::remove(dir_ / "C/APP/EDIT.old");
    std::filesystem::remove(dir_ / "C/APP/uqarnlog.txt");
  }
  ProgramRun Apply(const std::filesystem::path& update, std::vector<std::string> options = {}) {
    options.push_back(update.string());
    return Run(kBin + "uqarn", options);
  }

  static constexpr const char* kUpdated =
      "open title=\"Select the file you want to update\" -> \"C:\\\\APP\\\\EDIT.EXE\"\n"
      "dialog 10303\n"
      "message text=\"The file 'C:\\\\APP\\\\EDIT.EXE' was successfully updated.\" icon=information -> ok\n";
};

// The installed runtime reads the named file's payload as an update executable reads its own and
// shows the same dialogs in the same order; the file is only read: it has no execute bit, and a
// 16-bit Windows program in front of the payload does not matter.
TEST_F(NamedUpdateTest, AppliesTheUpdateOfAnotherFileAsIfItHadBeenStarted) {
  const auto ours = Pack();
  std::vector<std::uint8_t> runtimeFront = ReadBytes(ours);
  runtimeFront.resize(Parts(runtimeFront).payloadOffset);
  const struct {
    const char* what;
    std::filesystem::path file;
  } cases[] = {
      {"our update executable", WithFront(runtimeFront, "ours-not-executable")},
      {"a 16-bit one", WithFront(SixteenBitProgram(), "EDIT20.EXE")},
  };
  for (const auto& c : cases) {
    for (const char* kind : {"winnt", "win31"}) {
      FreshTarget();
      const auto before = ReadBytes(c.file);
      Profile(kUpdated, kind);
      const ProgramRun run = Apply(c.file);
      EXPECT_EQ(run.status, 0) << c.what << " on " << kind << ": " << run.err;
      EXPECT_EQ(ReadBytes(dir_ / "C/APP/EDIT.EXE"), newVersion_) << c.what << " on " << kind;
      EXPECT_EQ(ReadBytes(dir_ / "C/APP/EDIT.old"), oldVersion_) << c.what << " on " << kind;
      EXPECT_EQ(ReadBytes(c.file), before) << c.what;
      ExpectNothingLeftInTemp();
    }
  }
}

TEST_F(NamedUpdateTest, AFileWithoutAPayloadIsRefusedNotPiecedTogether) {
  std::filesystem::create_directories(dir_ / "work/folder");
  WriteBytes(dir_ / "work/notes.txt", {'h', 'i', '\n'});
  const struct {
    std::filesystem::path file;
    const char* says;
  } cases[] = {
      {kBin + "uqarn", "is not an update executable: it carries no payload."},  // the bare runtime
      {dir_ / "work/notes.txt", "is not an update executable: it carries no payload."},
      {dir_ / "work/missing", "cannot be read (No such file or directory)"},
      {dir_ / "work/folder", "cannot be read (not a regular file that can be read)"},
  };
  for (const auto& c : cases) {
    // One stop box saying why, instead of the four file-open dialogs of the runtime started bare.
    Profile(std::string("message caption=\"Updater QARN\" text~=\"") + c.says + "\" icon=stop -> ok\n");
    const ProgramRun run = Apply(c.file);
    EXPECT_EQ(run.status, 1) << c.file << ": " << run.err;
    ExpectNothingLeftInTemp();
  }
}

// The companion library is code: for a named update it comes from the installation beside the
// runtime (the build tree, bin/ of a prefix, or its lib/uqarn), never from the payload, which here
// carries the very library the runtime was built with. The update log's long dates show whether
// it was loaded.
TEST_F(NamedUpdateTest, TheCompanionLibraryComesFromTheInstallationNeverFromThePayload) {
  makeExtra_ = {"--log"};
  const auto update = Pack();
  std::filesystem::create_directories(dir_ / "prefix/bin");
  std::filesystem::create_directories(dir_ / "prefix/lib/uqarn");
  std::filesystem::create_directories(dir_ / "alone/bin");
  std::filesystem::copy_file(kBin + "uqarn", dir_ / "prefix/bin/uqarn");
  std::filesystem::copy_file(kBin + "UQARN32.DLL", dir_ / "prefix/lib/uqarn/UQARN32.DLL");
  std::filesystem::copy_file(kBin + "uqarn", dir_ / "alone/bin/uqarn");
  const struct {
    std::filesystem::path runtime;
    bool loaded;
  } cases[] = {
      {kBin + "uqarn", true},  // UQARN32.DLL beside it
      {dir_ / "prefix/bin/uqarn", true},
      {dir_ / "alone/bin/uqarn", false},
      {update, true},  // the update executable started runs with its payload's library
  };
  for (const auto& c : cases) {
    FreshTarget();
    Profile(kUpdated);
    const ProgramRun run = c.runtime == update ? Run(update) : Run(c.runtime, {update.string()});
    EXPECT_EQ(run.status, 0) << c.runtime << ": " << run.err;
    EXPECT_EQ(ReadBytes(dir_ / "C/APP/EDIT.EXE"), newVersion_) << c.runtime;
    const auto log = ReadBytes(dir_ / "C/APP/uqarnlog.txt");
    EXPECT_EQ(std::string(log.begin(), log.end()).find("Modification Date: ") != std::string::npos, c.loaded) << c.runtime;
    ExpectNothingLeftInTemp();
  }
}

// With a trusted key, only an update whose signature holds for it is unpacked; each refusal says
// which it is, and nothing of the update reaches the disk.
TEST_F(NamedUpdateTest, ATrustedKeyRefusesEveryUpdateItDidNotSignBeforeAnythingIsUnpacked) {
  ASSERT_EQ(Tool({"keygen", "-W", "-q", "-p", (dir_ / "vendor.pub").string(), "-k", (dir_ / "vendor.key").string()}).status, 0);
  ASSERT_EQ(Tool({"keygen", "-W", "-q", "-p", (dir_ / "other.pub").string(), "-k", (dir_ / "other.key").string()}).status, 0);
  std::filesystem::copy_file(dir_ / "vendor.pub", dir_ / "config/uqarn/trusted/vendor.pub");
  const auto update = Pack();
  const auto packed = ReadBytes(update);
  const auto sign = [&](const char* key) {
    ASSERT_EQ(Tool({"sign", "-f", "-q", "-k", (dir_ / key).string(), update.string()}).status, 0);
  };
  const auto signature = dir_ / "work/update.minisig";
  const std::string refused = "message caption=\"Updater QARN\" text~=\"was refused: ";
  const struct {
    const char* what;
    std::function<void()> prepare;
    std::string script;
  } cases[] = {
      {"unsigned", [&] { std::filesystem::remove(signature); }, refused + "unsigned: there is no signature \" icon=stop -> ok\n"},
      {"another key", [&] { sign("other.key"); }, refused + "signed by key \" -> ok\n"},
      {"one byte changed",
       [&] {
         sign("vendor.key");
         auto changed = packed;
         changed[changed.size() / 3] ^= 0x01;
         WriteBytes(update, changed);
       },
       refused + "the signature does not match the file\" -> ok\n"},
      {"signature cut short",
       [&] {
         sign("vendor.key");
         const auto text = ReadBytes(signature);
         WriteBytes(signature, std::vector<std::uint8_t>(text.begin(), text.begin() + 100));
       },
       refused + "malformed signature: \" -> ok\n"},
      {"a trusted key that is no key",
       [&] {
         sign("vendor.key");
         WriteBytes(dir_ / "config/uqarn/trusted/notes.txt", {'h', 'i', '\n'});
       },
       "message text~=\"notes.txt: not a public key\" icon=stop -> ok\n"},
  };
  for (const auto& c : cases) {
    WriteBytes(update, packed);
    std::filesystem::remove(dir_ / "config/uqarn/trusted/notes.txt");
    c.prepare();
    FreshTarget();
    Profile(c.script);
    const ProgramRun run = Apply(update);
    EXPECT_EQ(run.status, 1) << c.what << ": " << run.err;
    EXPECT_EQ(ReadBytes(dir_ / "C/APP/EDIT.EXE"), oldVersion_) << c.what;
    ExpectNothingLeftInTemp();
  }

  // Signed by the trusted key: applied as usual, and quietly.
  std::filesystem::remove(dir_ / "config/uqarn/trusted/notes.txt");
  WriteBytes(update, packed);
  sign("vendor.key");
  FreshTarget();
  Profile(kUpdated);
  ProgramRun run = Apply(update);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadBytes(dir_ / "C/APP/EDIT.EXE"), newVersion_);

  // --trusted-key names the keys in place of the folders: the vendor's signature is then not enough.
  FreshTarget();
  Profile(refused + "signed by key\" -> ok\n");
  EXPECT_EQ(Apply(update, {"--trusted-key", (dir_ / "other.pub").string()}).status, 1);
  EXPECT_EQ(ReadBytes(dir_ / "C/APP/EDIT.EXE"), oldVersion_);

  // --no-verify applies an unsigned update and says that it did not check.
  std::filesystem::remove(signature);
  Profile(kUpdated);
  run = Apply(update, {"--no-verify"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadBytes(dir_ / "C/APP/EDIT.EXE"), newVersion_);
  EXPECT_NE(run.err.find("update: signature not checked (--no-verify)"), std::string::npos) << run.err;
  ExpectNothingLeftInTemp();
}

}  // namespace

// `uqarn-tool apply` with trusted keys: an update whose signature does not hold for a trusted key
// is refused before anything is written, with the words that say which refusal it is.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/test_files.h"
#include "tests/support/tool_test.h"

namespace tools::cli {
namespace {

using tests::ProgramRun;
using tests::ReadBytes;
using tests::RunProgram;
using tests::TestFolder;
using tests::WriteBytes;

class ApplyTrustTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = TestFolder(std::string("trust_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    std::vector<std::uint8_t> oldVersion(60000);
    for (std::size_t i = 0; i < oldVersion.size(); ++i) oldVersion[i] = static_cast<std::uint8_t>(i * 7 % 251);
    newVersion_ = oldVersion;
    newVersion_[2000] ^= 0xFF;
    WriteBytes(dir_ / "EDIT.EXE", oldVersion);
    std::filesystem::create_directories(dir_ / "new");
    WriteBytes(dir_ / "new/EDIT.EXE", newVersion_);
    ASSERT_EQ(Tool({"make", Path("EDIT.EXE"), "--new", Path("new/EDIT.EXE"), "-o", Path("edit.upd"), "-q"}).status, 0);
    ASSERT_EQ(Tool({"keygen", "-W", "-q", "-p", Path("vendor.pub"), "-k", Path("vendor.key")}).status, 0);
    ASSERT_EQ(Tool({"keygen", "-W", "-q", "-p", Path("other.pub"), "-k", Path("other.key")}).status, 0);
    std::filesystem::create_directories(dir_ / "config/uqarn/trusted");
    ::setenv("XDG_CONFIG_HOME", Path("config").c_str(), 1);
  }
  void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  ProgramRun Tool(const std::vector<std::string>& args) const { return ::tests::RunTool(args); }
  void Trust(const std::string& key) const {
    std::filesystem::copy_file(dir_ / key, dir_ / "config/uqarn/trusted" / key);
  }
  ProgramRun Apply(std::vector<std::string> extra = {}) const {
    std::filesystem::remove(dir_ / "out.exe");
    std::vector<std::string> args = {"apply", Path("edit.upd"), Path("EDIT.EXE"), "-o", Path("out.exe")};
    args.insert(args.end(), extra.begin(), extra.end());
    return Tool(args);
  }
  std::filesystem::path dir_;
  std::vector<std::uint8_t> newVersion_;
};

TEST_F(ApplyTrustTest, RefusalsComeBeforeAnyOutputAndSayWhich) {
  Trust("vendor.pub");
  const std::vector<std::uint8_t> update = ReadBytes(dir_ / "edit.upd");
  struct Case {
    const char* name;
    const char* signer;  // who signs edit.upd; nullptr for nobody
    bool changeUpdate;   // one byte of the update changed after signing
    bool cutSignature;   // the signature file loses its last two lines
    const char* says;
  };
  const Case cases[] = {
      {"unsigned", nullptr, false, false, "refused: unsigned"},
      {"signed by a key not trusted", "other.key", false, false, "not trusted"},
      {"update changed after signing", "vendor.key", true, false, "does not match the file"},
      {"signature cut short", "vendor.key", false, true, "cut short"},
  };
  for (const Case& c : cases) {
    WriteBytes(dir_ / "edit.upd", update);
    std::filesystem::remove(dir_ / "edit.upd.minisig");
    if (c.signer) {
      ASSERT_EQ(Tool({"sign", "-k", Path(c.signer), Path("edit.upd")}).status, 0);
    }
    if (c.changeUpdate) {
      std::vector<std::uint8_t> changed = update;
      changed[changed.size() / 2] ^= 0x01;
      WriteBytes(dir_ / "edit.upd", changed);
    }
    if (c.cutSignature) {
      const std::vector<std::uint8_t> sig = ReadBytes(dir_ / "edit.upd.minisig");
      std::string text(sig.begin(), sig.end());
      text.resize(text.find("trusted comment: ", text.find('\n')));
      WriteBytes(dir_ / "edit.upd.minisig", std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    const ProgramRun run = Apply();
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << ": " << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.exe")) << c.name;
  }
  // Signed by the trusted key: applied.
  WriteBytes(dir_ / "edit.upd", update);
  ASSERT_EQ(Tool({"sign", "-f", "-k", Path("vendor.key"), Path("edit.upd")}).status, 0);
  const ProgramRun good = Apply({"-q"});
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(ReadBytes(dir_ / "out.exe"), newVersion_);
}

TEST_F(ApplyTrustTest, OverridesAndTheKeysInUse) {
  // No trusted key anywhere: an unsigned update applies as it always did.
  EXPECT_EQ(Apply({"-q"}).status, 0);
  Trust("vendor.pub");
  // --no-verify applies an unsigned update and says that it did not check.
  const ProgramRun unchecked = Apply();
  EXPECT_EQ(unchecked.status, 1);
  const ProgramRun forced = Apply({"--no-verify"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_NE(forced.err.find("signature not checked (--no-verify)"), std::string::npos) << forced.err;
  // --trusted-key names the keys in place of the folders: the vendor's signature is then not enough.
  ASSERT_EQ(Tool({"sign", "-k", Path("vendor.key"), Path("edit.upd")}).status, 0);
  EXPECT_EQ(Apply({"-q"}).status, 0);
  const ProgramRun other = Apply({"--trusted-key", Path("other.pub")});
  EXPECT_EQ(other.status, 1);
  EXPECT_NE(other.err.find("not trusted"), std::string::npos) << other.err;
  // A trusted-key file that is no key: nothing is applied, and the file is named.
  WriteBytes(dir_ / "config/uqarn/trusted/notes.txt", std::vector<std::uint8_t>{'h', 'i', '\n'});
  const ProgramRun broken = Apply();
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.err.find("notes.txt: not a public key"), std::string::npos) << broken.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.exe"));
}

}  // namespace
}  // namespace tools::cli

// Tests of `uqarn-tool keygen`, `sign` and `verify` with minisign as the oracle in both
// directions: we check its signatures and use its keys, it checks ours and uses our keys. Then
// the refusals, one row each, with the words that say which refusal it is.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/support/test_files.h"
#include "tests/support/tool_test.h"

namespace tools::cli {
namespace {

using tests::ProgramRun;
using tests::ReadBytes;
using tests::RunProgram;
using tests::TestFolder;
using tests::WriteBytes;

class SignVerifyTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = TestFolder(std::string("sign_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    std::vector<std::uint8_t> update(300000);
    for (std::size_t i = 0; i < update.size(); ++i) update[i] = static_cast<std::uint8_t>(i * 13 % 253);
    WriteBytes(dir_ / "update.exe", update);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  ProgramRun Tool(const std::vector<std::string>& args, const std::string& input = "/dev/null") const {
    return ::tests::RunTool(args, input);
  }
  void WriteText(const std::string& name, const std::string& text) const {
    WriteBytes(dir_ / name, std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  std::string ReadText(const std::string& name) const {
    const std::vector<std::uint8_t> bytes = ReadBytes(dir_ / name);
    return std::string(bytes.begin(), bytes.end());
  }
  std::filesystem::path dir_;
};

TEST_F(SignVerifyTest, MinisignSignaturesAndKeysWorkWithUs) {
  ASSERT_EQ(RunProgram({"minisign", "-G", "-W", "-p", Path("m.pub"), "-s", Path("m.key")}).status, 0);
  // The form signed over the file's hash (its default) and the older form over the file itself.
  for (const bool legacy : {false, true}) {
    std::vector<std::string> sign = {"minisign", "-S", "-s", Path("m.key"), "-m", Path("update.exe"), "-t", "release 2.0"};
    if (legacy) sign.insert(sign.begin() + 2, "-l");
    ASSERT_EQ(RunProgram(sign).status, 0);
    const ProgramRun verify = Tool({"verify", "-p", Path("m.pub"), Path("update.exe")});
    EXPECT_EQ(verify.status, 0) << (legacy ? "legacy: " : "") << verify.err;
    EXPECT_NE(verify.out.find("trusted comment: release 2.0"), std::string::npos) << verify.out;
  }
  // Its secret key (without a password) signs with us, and it accepts the result.
  ASSERT_EQ(Tool({"sign", "-f", "-k", Path("m.key"), Path("update.exe")}).status, 0);
  const ProgramRun check = RunProgram({"minisign", "-V", "-p", Path("m.pub"), "-m", Path("update.exe")});
  EXPECT_EQ(check.status, 0) << check.err;
}

TEST_F(SignVerifyTest, OurSignaturesAndKeysWorkWithMinisign) {
  const ProgramRun keygen = Tool({"keygen", "-W", "-p", Path("our.pub"), "-k", Path("our.key")});
  ASSERT_EQ(keygen.status, 0) << keygen.err;
  struct stat info {};
  ASSERT_EQ(::stat(Path("our.key").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The secret key's line appears in no output.
  const std::string secretLine = ReadText("our.key").substr(ReadText("our.key").find('\n') + 1, 40);
  EXPECT_EQ((keygen.out + keygen.err).find(secretLine), std::string::npos);

  ASSERT_EQ(Tool({"sign", "-k", Path("our.key"), "-t", "vendor build 7", Path("update.exe")}).status, 0);
  const ProgramRun check = RunProgram({"minisign", "-V", "-p", Path("our.pub"), "-m", Path("update.exe")});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_NE(check.out.find("vendor build 7"), std::string::npos) << check.out;
  // minisign signs with our secret key, and we accept that too.
  ASSERT_EQ(RunProgram({"minisign", "-S", "-s", Path("our.key"), "-m", Path("update.exe")}).status, 0);
  EXPECT_EQ(Tool({"verify", "-p", Path("our.pub"), Path("update.exe")}).status, 0);
}

// A password-protected key: ours is opened by minisign with the password, and a wrong password
// is refused. (Each opening derives the key with scrypt at minisign's cost: about 1 GiB.)
TEST_F(SignVerifyTest, PasswordProtectedKeysOpenOnlyWithTheirPassword) {
  WriteText("passwords", "correct horse\ncorrect horse\n");
  ASSERT_EQ(Tool({"keygen", "-p", Path("our.pub"), "-k", Path("our.key")}, Path("passwords")).status, 0);
  EXPECT_NE(ReadText("our.key").find("\nRWRTY0Iy"), std::string::npos) << "scrypt-protected key expected";
  WriteText("password", "correct horse\n");
  const ProgramRun sign = RunProgram({"minisign", "-S", "-s", Path("our.key"), "-m", Path("update.exe")}, Path("password"));
  ASSERT_EQ(sign.status, 0) << sign.err;
  EXPECT_EQ(Tool({"verify", "-p", Path("our.pub"), Path("update.exe")}).status, 0);

  WriteText("wrong", "battery staple\n");
  const ProgramRun wrong = Tool({"sign", "-f", "-k", Path("our.key"), Path("update.exe")}, Path("wrong"));
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.err.find("wrong password"), std::string::npos) << wrong.err;
  // The refused run left the good signature as it was.
  EXPECT_EQ(Tool({"verify", "-p", Path("our.pub"), Path("update.exe")}).status, 0);

  WriteText("differ", "one\ntwo\n");
  const ProgramRun differ = Tool({"keygen", "-f", "-p", Path("our.pub"), "-k", Path("our.key")}, Path("differ"));
  EXPECT_EQ(differ.status, 1);
  EXPECT_NE(differ.err.find("differ"), std::string::npos) << differ.err;
}

TEST_F(SignVerifyTest, SecretKeyNeverGoesToStandardOutputNorUnderThePublicKeysName) {
  const ProgramRun run = Tool({"keygen", "-W", "-p", Path("our.pub"), "-k", "-"});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.out.empty());
  const ProgramRun same = Tool({"keygen", "-W", "-p", Path("one.key"), "-k", Path("./one.key")});
  EXPECT_EQ(same.status, 2) << same.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "one.key"));
}

// A name with a line break would split the signed comment's line and so break the signature file.
TEST_F(SignVerifyTest, AFileNameWithALineBreakStillMakesAValidSignature) {
  ASSERT_EQ(Tool({"keygen", "-W", "-p", Path("our.pub"), "-k", Path("our.key")}).status, 0);
  std::filesystem::copy_file(dir_ / "update.exe", dir_ / "odd\nname");
  ASSERT_EQ(Tool({"sign", "-k", Path("our.key"), Path("odd\nname")}).status, 0);
  const ProgramRun check = RunProgram({"minisign", "-V", "-p", Path("our.pub"), "-m", Path("odd\nname")});
  EXPECT_EQ(check.status, 0) << check.err;
}

TEST_F(SignVerifyTest, RefusalsSayWhich) {
  ASSERT_EQ(Tool({"keygen", "-W", "-p", Path("our.pub"), "-k", Path("our.key")}).status, 0);
  ASSERT_EQ(Tool({"keygen", "-W", "-p", Path("other.pub"), "-k", Path("other.key")}).status, 0);
  ASSERT_EQ(Tool({"sign", "-k", Path("our.key"), Path("update.exe")}).status, 0);
  const std::string good = ReadText("update.exe.minisig");
  const std::vector<std::uint8_t> original = ReadBytes(dir_ / "update.exe");
  WriteText("not-a-key.pub", "untrusted comment: hello\nthis is no key\n");

  struct Case {
    const char* name;
    std::string signature;  // what update.exe.minisig holds; "" for none
    bool changeFile;        // one byte of update.exe changed
    const char* key;
    const char* says;
  };
  const std::string lines2 = good.substr(0, good.find('\n', good.find('\n') + 1) + 1);
  std::string forged = good;
  forged.replace(forged.find("\ntrusted comment: ") + 18, 9, "timestamp:0");
  const Case cases[] = {
      {"unsigned", "", false, "our.pub", "unsigned"},
      {"signed by another key", good, false, "other.pub", "not trusted"},
      {"one byte of the file changed", good, true, "our.pub", "does not match the file"},
      {"signature file cut to two lines", lines2, false, "our.pub", "cut short"},
      {"signature file cut mid-line", good.substr(0, good.size() - 20), false, "our.pub", "malformed"},
      {"trusted comment changed", forged, false, "our.pub", "trusted comment does not match"},
      {"trusted key file is not a key", good, false, "not-a-key.pub", "not a public key"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir_ / "update.exe.minisig");
    if (!c.signature.empty()) WriteText("update.exe.minisig", c.signature);
    std::vector<std::uint8_t> file = original;
    if (c.changeFile) file[123456] ^= 0x01;
    WriteBytes(dir_ / "update.exe", file);
    const ProgramRun run = Tool({"verify", "-p", Path(c.key), Path("update.exe")});
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(run.err.find("uqarn-tool verify: "), 0u) << c.name;
    // minisign refuses each of them too (for the key that is no key, it cannot even start).
    const ProgramRun oracle = RunProgram({"minisign", "-V", "-p", Path(c.key), "-m", Path("update.exe")});
    EXPECT_NE(oracle.status, 0) << c.name;
  }
}

}  // namespace
}  // namespace tools::cli

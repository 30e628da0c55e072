// The check of a file against trusted keys, with the file's bytes handed in by the caller: which
// refusal comes first, and that the file is read only once it is known to be signed.
#include "signature/trust_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "signature/signature_file.h"

namespace signature {
namespace {

// Runs CheckSignedFile and LoadTrustedKeys on real files in a folder of each test's own. The
// fixture makes two key pairs; Sign writes a signature over the bytes it is given, and Reading
// stands in for the caller that feeds the signed file. Since the two take their bytes separately,
// a test can sign one content and present another. reads_ counts the calls of the reader, which
// shows whether a check got as far as the file.
class TrustCheckTest : public testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests that run at the same time out of each other's folder.
    dir_ = std::filesystem::temp_directory_path() /
           ("uqarn-trust-" + std::to_string(::getpid()) + testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    GenerateKeyPair(vendor_, vendorSecret_);
    GenerateKeyPair(other_, otherSecret_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void Sign(const SecretKey& key, const std::string& bytes) {
    FileDigest digest;
    digest.Update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    std::ofstream(dir_ / "update.minisig") << WriteSignatureFile(SignDigest(key, digest.Finish(), "c", "t"));
  }
  // What the caller reads: `bytes`, or a failure.
  ReadSignedFile Reading(const std::string& bytes, bool fails = false) {
    // `bytes` is captured by copy, since the string made from a literal such as "payload" is gone
    // before a stored reader runs; `this` is for the counter.
    return [this, bytes, fails](FileDigest& digest, std::string& error) {
      ++reads_;
      if (fails) error = "update: cannot be read";
      else digest.Update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
      return !fails;
    };
  }

  std::filesystem::path dir_;
  PublicKey vendor_, other_;
  SecretKey vendorSecret_, otherSecret_;
  int reads_ = 0;
};

TEST_F(TrustCheckTest, EachVerdictAndWhetherTheFileWasRead) {
  // The signing key stands second, so the lookup has to go past a key that does not match.
  const std::vector<PublicKey> keys = {other_, vendor_};
  const auto signature = dir_ / "update.minisig";
  struct Case {
    const char* name;
    std::function<void()> prepare;
    bool readFails;
    Verdict verdict;
    const char* says;
    int reads;
  };
  // The order matters, as each case starts from what the one before left: the folder put in the
  // signature's place is cleared by the next case. That folder fails while the signature is being
  // loaded, so 0 reads; the cut signature loads as text and fails only when parsed, after 1 read.
  const Case cases[] = {
      {"good", [&] { Sign(vendorSecret_, "payload"); }, false, Verdict::kGood, "", 1},
      {"unsigned", [&] { std::filesystem::remove(signature); }, false, Verdict::kUnsigned, "unsigned: there is no signature", 0},
      {"signature is a folder", [&] { std::filesystem::remove(signature), std::filesystem::create_directory(signature); },
       false, Verdict::kMalformed, "not a regular file", 0},
      {"signature cut", [&] { std::filesystem::remove_all(signature), std::ofstream(signature) << "untrusted comment: x\n"; },
       false, Verdict::kMalformed, "update.minisig", 1},
      {"file changed", [&] { Sign(vendorSecret_, "payloaD"); }, false, Verdict::kMismatch, "does not match", 1},
      {"file unreadable", [&] { Sign(vendorSecret_, "payload"); }, true, Verdict::kUnreadable, "update: cannot be read", 1},
  };
  for (const Case& c : cases) {
    reads_ = 0;
    c.prepare();
    const Check check = CheckSignedFile(keys, signature, Reading("payload", c.readFails));
    EXPECT_EQ(check.verdict, c.verdict) << c.name << ": " << check.message;
    EXPECT_NE(check.message.find(c.says), std::string::npos) << c.name << ": " << check.message;
    EXPECT_EQ(reads_, c.reads) << c.name;
  }
  std::filesystem::remove_all(signature);
  Sign(otherSecret_, "payload");
  // last(1) leaves vendor_ alone trusted, while the signature is by other_.
  EXPECT_EQ(CheckSignedFile(std::span(keys).last(1), signature, Reading("payload")).verdict, Verdict::kOtherKey);
}

TEST_F(TrustCheckTest, TrustedKeysAreAllReadOrNoneIsTrusted) {
  std::ofstream(dir_ / "a.pub") << WritePublicKey(vendor_);
  std::ofstream(dir_ / "b.pub") << "untrusted comment: notes\nnot a key\n";
  const std::vector<std::filesystem::path> good = {dir_ / "a.pub"};
  const Result<std::vector<PublicKey>> keys = LoadTrustedKeys(good);
  ASSERT_TRUE(keys) << keys.error();
  EXPECT_EQ(keys->at(0).id, vendor_.id);
  for (const char* bad : {"b.pub", "missing.pub"}) {
    const std::vector<std::filesystem::path> files = {dir_ / "a.pub", dir_ / bad};
    const Result<std::vector<PublicKey>> refused = LoadTrustedKeys(files);
    ASSERT_FALSE(refused) << bad;
    // rfind with position 0 can match only at the start, so this tests that the error begins with
    // the prefix and the file's path.
    EXPECT_EQ(refused.error().rfind("trusted key " + (dir_ / bad).string() + ": ", 0), 0u) << refused.error();
  }
}

}  // namespace
}  // namespace signature

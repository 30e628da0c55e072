// The readers of key and signature files on hostile text: each row is refused with a reason, and
// what we write reads back the same. (The files of minisign itself are tried in tools/cli.)
#include <gtest/gtest.h>

#include "signature/base64.h"
#include "signature/key_files.h"
#include "signature/signature_file.h"

namespace signature {
namespace {

// A minisign public key and a signature by it, as minisign wrote them.
const std::string kPublic = "untrusted comment: minisign public key 651C08905EE283ED\n"
                            "RWTtg+JekAgcZYVkC0mBqgsprD5zeIpZvk8KhzLEEy9FFkZEWzs59Uqa\n";
const std::string kSignature =
    "untrusted comment: signature from minisign secret key\n"
    "RUTtg+JekAgcZdrIVScIXRgcZLfOZ3MQ4qCdUKlbkKlJnXft24j2F5NxgHC6z/3kOEbZEDtwl+9kLoCU8OQMXTAQpPv5bKdvugU=\n"
    "trusted comment: timestamp:1798123453\tfile:f\thashed\n"
    "NXcUzmxxLLVxFJzYyfWxiSDyXCBmaY6HHV7SAIvP6Xej2Bu81EwfvY4j5dGOCzjxFPTU/v9IG+W28Z98BronAg==\n";

TEST(SignatureReaders, ReadWhatMinisignWrites) {
  const Result<PublicKey> key = ReadPublicKey(kPublic);
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(KeyIdText(key->id), "651C08905EE283ED");
  EXPECT_EQ(WritePublicKey(*key), kPublic);
  const Result<SignatureFile> sig = ReadSignatureFile(kSignature);
  ASSERT_TRUE(sig) << sig.error();
  EXPECT_TRUE(sig->prehashed);
  EXPECT_EQ(sig->keyId, key->id);
  EXPECT_EQ(sig->trustedComment, "timestamp:1798123453\tfile:f\thashed");
  EXPECT_EQ(WriteSignatureFile(*sig), kSignature);
}

TEST(SignatureReaders, RefuseWhatIsNoKeyOrSignature) {
  const std::string secretAsPublic = "untrusted comment: x\n" + EncodeBase64(std::vector<std::uint8_t>(158, 'E')) + "\n";
  const char* publicKeys[] = {
      "",                                                      // empty
      "untrusted comment: x\n",                                // no key line
      "untrusted comment: x\nRWTtg+JekAgcZYVkC0mBqg\n",        // too short
      "untrusted comment: x\nRWTtg+JekAgcZYVkC0mBqg sprD5zeIpZvk8KhzLEEy9FFkZEWzs59Uqa\n",  // not base64
      "untrusted comment: x\nQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFB\n",  // not "Ed"
      "untrusted comment: x\nRWTtg+JekAgcZYVkC0mBqgsprD5zeIpZvk8KhzLEEy9FFkZEWzs59Uqa\nmore\n",  // three lines
  };
  for (const char* text : publicKeys) EXPECT_FALSE(ReadPublicKey(text)) << text;
  EXPECT_FALSE(ReadPublicKey(secretAsPublic));

  std::string cut = kSignature.substr(0, kSignature.rfind("NXc"));
  std::string badAlgorithm = kSignature;
  badAlgorithm.replace(badAlgorithm.find("RUTt"), 4, "QUFB");
  const std::string signatures[] = {
      "",                        // empty
      cut,                       // no global signature
      kSignature + "extra\n",    // a fifth line
      badAlgorithm,              // neither "ED" nor "Ed"
      kSignature.substr(0, kSignature.size() - 10) + "\n",  // global signature cut
      "trusted comment: a\n" + kSignature.substr(kSignature.find('\n') + 1),  // first line wrong
  };
  for (const std::string& text : signatures) EXPECT_FALSE(ReadSignatureFile(text)) << text;
}

TEST(SignatureReaders, SecretKeyWithoutPasswordRoundTripsAndDetectsDamage) {
  PublicKey pub;
  SecretKey secret;
  GenerateKeyPair(pub, secret);
  const std::string text = WriteSecretKey(secret, std::nullopt);
  Result<SecretKeyFile> file = ReadSecretKeyFile(text);
  ASSERT_TRUE(file) << file.error();
  EXPECT_FALSE(file->encrypted);
  const Result<SecretKey> opened = OpenSecretKey(*file, "");
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->key, secret.key);
  EXPECT_EQ(PublicKeyOf(*opened).key, pub.key);
  file->sealed[20] ^= 1;  // one bit of the key
  EXPECT_FALSE(OpenSecretKey(*file, ""));
}

}  // namespace
}  // namespace signature

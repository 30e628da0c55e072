// Reading, opening and writing secret key files, and new key pairs; the layout is drawn in
// key_files.h. (Public keys are in public_key_file.cpp, so that a program that only checks
// signatures carries none of this.)
#include "signature/key_files.h"

#include <sodium.h>

#include <cstdio>
#include <new>
#include <stdexcept>
#include <cstring>

#include "signature/base64.h"
#include "signature/key_file_bytes.h"

namespace signature {

namespace {

constexpr std::uint8_t kScrypt[2] = {'S', 'c'};
constexpr std::uint8_t kNoKdf[2] = {0, 0};
constexpr std::uint8_t kBlake2[2] = {'B', '2'};
constexpr std::size_t kSecretSize = 158;
// The cost that minisign gives a new key's scrypt: about a second and 1 GiB.
constexpr std::uint64_t kOpsLimit = 33554432;
constexpr std::uint64_t kMemLimit = 1073741824;
// A file may ask for more, but not for so much memory that reading it takes the machine down.
constexpr std::uint64_t kMaxMemLimit = std::uint64_t{4} << 30;

void StoreLe64(std::uint8_t* p, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The 104 bytes at the end of a secret key: id, key, check.
void Seal(const SecretKey& key, std::uint8_t* out) {
  std::memcpy(out, key.id.data(), 8);
  std::memcpy(out + 8, key.key.data(), 64);
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, 32);
  crypto_generichash_update(&state, kEd, 2);
  crypto_generichash_update(&state, out, 72);
  crypto_generichash_final(&state, out + 72, 32);
}

// XORs `bytes` with the stream that scrypt derives from the password.
bool ApplyPassword(std::span<std::uint8_t> bytes, std::string_view password, const std::uint8_t* salt,
                   std::uint64_t opsLimit, std::uint64_t memLimit) {
  std::array<std::uint8_t, 104> stream{};
  if (crypto_pwhash_scryptsalsa208sha256(stream.data(), bytes.size(), password.data(), password.size(), salt,
                                         opsLimit, static_cast<std::size_t>(memLimit)) != 0) {
    return false;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= stream[i];
  sodium_memzero(stream.data(), stream.size());
  return true;
}

}  // namespace

SecretKey::~SecretKey() { sodium_memzero(key.data(), key.size()); }
SecretKeyFile::~SecretKeyFile() { sodium_memzero(sealed.data(), sealed.size()); }

Result<SecretKeyFile> ReadSecretKeyFile(std::string_view text) {
  Result<std::vector<std::uint8_t>> bytes = KeyFileBytes(text, kSecretSize, "secret key");
  if (!bytes) return Error{bytes.error()};
  const std::uint8_t* b = bytes->data();
  SecretKeyFile file;
  if (std::memcmp(b + 2, kScrypt, 2) == 0) {
    file.encrypted = true;
  } else if (std::memcmp(b + 2, kNoKdf, 2) != 0) {
    return Error{"not a secret key file: unknown password protection"};
  }
  if (std::memcmp(b + 4, kBlake2, 2) != 0) return Error{"not a secret key file: unknown check"};
  std::memcpy(file.salt.data(), b + 6, 32);
  file.opsLimit = LoadLe64(b + 38);
  file.memLimit = LoadLe64(b + 46);
  std::memcpy(file.sealed.data(), b + 54, 104);
  sodium_memzero(bytes->data(), bytes->size());
  if (file.encrypted && file.memLimit > kMaxMemLimit) {
    return Error{"the secret key asks for more than 4 GiB of memory to open"};
  }
  return file;
}

Result<SecretKey> OpenSecretKey(const SecretKeyFile& file, std::string_view password) {
  if (sodium_init() < 0) return Error{"the cryptographic library cannot start"};
  std::array<std::uint8_t, 104> sealed = file.sealed;
  if (file.encrypted && !ApplyPassword(sealed, password, file.salt.data(), file.opsLimit, file.memLimit)) {
    return Error{"not enough memory to derive the key from the password"};
  }
  SecretKey key;
  std::memcpy(key.id.data(), sealed.data(), 8);
  std::memcpy(key.key.data(), sealed.data() + 8, 64);
  std::array<std::uint8_t, 104> expected{};
  Seal(key, expected.data());
  const bool checked = sodium_memcmp(expected.data() + 72, sealed.data() + 72, 32) == 0;
  // minisign leaves the check zero in a key without a password: nothing to compare then.
  const bool zeroCheck = !file.encrypted && sodium_is_zero(sealed.data() + 72, 32);
  sodium_memzero(sealed.data(), sealed.size());
  sodium_memzero(expected.data(), expected.size());
  if (!checked && !zeroCheck) {
    return Error{file.encrypted ? "wrong password for the secret key" : "the secret key is damaged"};
  }
  return key;
}

std::string WriteSecretKey(const SecretKey& key, const std::optional<std::string>& password) {
  std::array<std::uint8_t, kSecretSize> bytes{};
  std::memcpy(bytes.data(), kEd, 2);
  std::memcpy(bytes.data() + 2, password ? kScrypt : kNoKdf, 2);
  std::memcpy(bytes.data() + 4, kBlake2, 2);
  Seal(key, bytes.data() + 54);
  if (password) {
    randombytes_buf(bytes.data() + 6, 32);
    StoreLe64(bytes.data() + 38, kOpsLimit);
    StoreLe64(bytes.data() + 46, kMemLimit);
    if (!ApplyPassword(std::span(bytes).subspan(54), *password, bytes.data() + 6, kOpsLimit, kMemLimit)) {
      throw std::bad_alloc();
    }
  }
  std::string text = "untrusted comment: minisign encrypted secret key\n" + EncodeBase64(bytes) + "\n";
  sodium_memzero(bytes.data(), bytes.size());
  return text;
}

void GenerateKeyPair(PublicKey& publicKey, SecretKey& secretKey) {
  if (sodium_init() < 0) throw std::runtime_error("the cryptographic library cannot start");
  randombytes_buf(secretKey.id.data(), secretKey.id.size());
  crypto_sign_keypair(publicKey.key.data(), secretKey.key.data());
  publicKey.id = secretKey.id;
}

PublicKey PublicKeyOf(const SecretKey& key) {
  PublicKey pub;
  pub.id = key.id;
  crypto_sign_ed25519_sk_to_pk(pub.key.data(), key.key.data());
  return pub;
}

}  // namespace signature

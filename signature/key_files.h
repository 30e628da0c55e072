// The public and secret key files, in the minisign formats.
//
// Both are two text lines: "untrusted comment: ..." and one line of base64. The bytes:
//
//   public key   "Ed" | key id (8) | Ed25519 public key (32)                              42 bytes
//   secret key   "Ed" | kdf "Sc" or 00 00 | "B2" | salt (32) | opslimit (8, LE) |
//                memlimit (8, LE) | key id (8) | Ed25519 secret key (64) | check (32)   158 bytes
//
// The check is BLAKE2b-256 of "Ed" | key id | secret key. With kdf "Sc" the last 104 bytes (id,
// key, check) are XORed with a stream derived from the password by scrypt (salsa20/8, SHA-256)
// with the salt and limits given; with kdf 00 00 they are stored as they are. The key id is
// printed as the hex of its 8 bytes read as a little-endian number.
//
// This file reads and writes those bytes; it asks for no password and touches no file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace signature {

using base::Error;
using base::Result;

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId id{};
  std::array<std::uint8_t, 32> key{};
};

struct SecretKey {
  KeyId id{};
  std::array<std::uint8_t, 64> key{};  // the Ed25519 seed and public key, as libsodium keeps them
  ~SecretKey();                        // wipes the key
};

// A secret key file as read, before any password.
struct SecretKeyFile {
  bool encrypted = false;
  std::array<std::uint8_t, 32> salt{};
  std::uint64_t opsLimit = 0;
  std::uint64_t memLimit = 0;
  std::array<std::uint8_t, 104> sealed{};  // key id, secret key, check; encrypted or not
  ~SecretKeyFile();
};

// "651C08905EE283ED": how messages and comments name a key.
std::string KeyIdText(const KeyId& id);

// The file's text, or why it is no public key. Accepts a bare base64 line too (`-P` style).
Result<PublicKey> ReadPublicKey(std::string_view text);
std::string WritePublicKey(const PublicKey& key);

Result<SecretKeyFile> ReadSecretKeyFile(std::string_view text);
// The key, decrypted with `password` when the file is encrypted (ignored when it is not); an error
// when the password is wrong or the file was damaged (the check does not match).
Result<SecretKey> OpenSecretKey(const SecretKeyFile& file, std::string_view password);
// The file's text; encrypted with `password` unless it is nothing.
std::string WriteSecretKey(const SecretKey& key, const std::optional<std::string>& password);

// A fresh key pair with a random id.
void GenerateKeyPair(PublicKey& publicKey, SecretKey& secretKey);
// The public half of a secret key.
PublicKey PublicKeyOf(const SecretKey& key);

}  // namespace signature

// Ed25519 checks of hot-fix packages: a key pair made here with OpenSSL, a
// zip-like byte string and its command, signed as the publisher signs them.
#include "core/Signature.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

#include "core/CoreTypes.h"
#include "core/SettingAsset.h"
#include "core/SettingReader.h"
#include "engine/core/Files.h"
#include "engine/testing/WorldTest.h"

using TAMSEL::Signature;

namespace {

// Copies of a KeyPair share one EVP_PKEY, freed when the last copy goes. publicHex is the raw
// public half in small hex digits, the form in which the verifier takes its key.
struct KeyPair {
  std::shared_ptr<EVP_PKEY> key;
  std::string publicHex;
};

KeyPair MakeKey() {
  KeyPair k;
  // EVP_PKEY is an opaque OpenSSL type that plain delete cannot release, so the shared_ptr gets
  // EVP_PKEY_free as its deleter.
  k.key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free);
  EXPECT_TRUE(k.key);
  unsigned char raw[32];
  // In and out: the room in raw on entry, the length written on return. A raw Ed25519 public key
  // is 32 bytes.
  std::size_t n = sizeof raw;
  EXPECT_EQ(EVP_PKEY_get_raw_public_key(k.key.get(), raw, &n), 1);
  static const char* digits = "0123456789abcdef";
  for (unsigned char b : raw) {
    // High half first, so the byte 0x3f becomes "3f". The 32 bytes make the 64 digits that the key
    // check asks for.
    k.publicHex += digits[b >> 4];
    k.publicHex += digits[b & 0xF];
  }
  return k;
}

// Returns the raw 64 signature bytes, not hex. They may include NUL, so the result is built from a
// pointer and a length.
std::string Sign(const KeyPair& k, const std::string& message) {
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char sig[64];
  std::size_t n = sizeof sig;
  // Ed25519 does its own hashing: the digest argument has to stay null, and the message goes to
  // EVP_DigestSign whole, in one call.
  EXPECT_EQ(EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, k.key.get()), 1);
  EXPECT_EQ(EVP_DigestSign(ctx.get(), sig, &n, reinterpret_cast<const unsigned char*>(message.data()),
                           message.size()),
            1);
  return std::string(reinterpret_cast<const char*>(sig), n);
}

std::string Upper(std::string s) {
  // toupper is undefined for negative values, which a plain char may hold, so the character passes
  // through unsigned char first.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Starts like a zip and holds every byte value, NUL included.
std::string ZipLikeBytes() {
  std::string s = std::string("PK\x03\x04", 4);
  // 37 is odd, so i * 37 modulo 256 takes all 256 values before it repeats. 2048 steps go round
  // eight times.
  for (int i = 0; i < 2048; ++i) s += static_cast<char>((i * 37) & 0xFF);
  // The 4 marker bytes and 18 zeros make a 22-byte zip end record, the shortest there is. Its last
  // two bytes are the comment length, here 0, so the record ends exactly where the package ends.
  return s + std::string("PK\x05\x06", 4) + std::string(18, '\0');
}

class SignatureTest : public engine::testing::WorldTest {};

TEST_F(SignatureTest, VerifiesThePackageAndItsCommandTogether) {
  const KeyPair publisher = MakeKey(), other = MakeKey();
  const std::string package = ZipLikeBytes();
  const std::string command = "GameMain.Reload('mainapp')";
  const std::string signature = Sign(publisher, package + command);
  // Takes the string by value, so the caller's copy stays whole. One bit changes and the length
  // does not, which leaves the signature comparison as the check that must fail.
  auto flipped = [](std::string s, std::size_t at) {
    s[at] = static_cast<char>(s[at] ^ 0x01);
    return s;
  };
  struct Case {
    const char* what;
    std::string key, package, command, signature;
    bool valid;
    // A part of the expected message, looked up with find. The same part must turn up from both
    // verify calls.
    std::string error;
  };
  // The edits at byte 700 fall in the body and leave the end record alone, so the file check also
  // gets as far as comparing the signature. "g" plus substr(1) keeps 64 characters, so that row
  // fails on the digit and not on the length, while substr(1) alone leaves 63.
  std::vector<Case> cases = {
      {"as published", publisher.publicHex, package, command, signature, true, ""},
      {"key in capitals", Upper(publisher.publicHex), package, command, signature, true, ""},
      {"another command", publisher.publicHex, package, "os.exit()", signature, false, "does not match"},
      {"command dropped", publisher.publicHex, package, "", signature, false, "does not match"},
      {"package byte flipped", publisher.publicHex, flipped(package, 700), command, signature, false,
       "does not match"},
      {"package byte dropped", publisher.publicHex, package.substr(0, 700) + package.substr(701), command, signature, false,
       "does not match"},
      {"signature byte flipped", publisher.publicHex, package, command, flipped(signature, 10), false,
       "does not match"},
      {"another publisher's key", other.publicHex, package, command, signature, false, "does not match"},
      {"signed by another publisher", publisher.publicHex, package, command, Sign(other, package + command), false,
       "does not match"},
      {"no key set", "", package, command, signature, false, "no public key is set"},
      {"key one digit short", publisher.publicHex.substr(1), package, command, signature, false, "64 hex digits"},
      {"key not hex", "g" + publisher.publicHex.substr(1), package, command, signature, false, "64 hex digits"},
      {"signature too short", publisher.publicHex, package, command, signature.substr(0, 63), false,
       "a signature is 64 bytes, not 63"},
      {"empty signature", publisher.publicHex, package, command, "", false, "a signature is 64 bytes, not 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_EQ(Signature::VerifyEd25519(c.key, c.package + c.command, c.signature, &error), c.valid) << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;

    // The two files are overwritten for each case. A failed write stops the test, as the check
    // would otherwise judge the files of the case before.
    ASSERT_TRUE(engine::WriteFileAtomic(temp / "fix.zip", c.package));
    ASSERT_TRUE(engine::WriteFileAtomic(temp / "fix.zip.sig", c.signature));
    // Without this, the message of the first call could satisfy the search after the second.
    error.clear();
    EXPECT_EQ(Signature::VerifyPackageFile(c.key, temp / "fix.zip", c.command, temp / "fix.zip.sig", &error), c.valid)
        << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }

  std::string error;
  // fix.zip.sig still holds the empty signature of the last case, yet the missing package is what
  // gets reported.
  EXPECT_FALSE(Signature::VerifyPackageFile(publisher.publicHex, temp / "none.zip", command, temp / "fix.zip.sig",
                                            &error));
  EXPECT_NE(error.find("cannot read the package"), std::string::npos) << error;
  EXPECT_FALSE(
      Signature::VerifyPackageFile(publisher.publicHex, temp / "fix.zip", command, temp / "none.zip.sig", &error));
  EXPECT_NE(error.find("cannot read the signature"), std::string::npos) << error;
  // No error text is asked for.
  EXPECT_FALSE(Signature::VerifyEd25519("", package, signature));
}

// The signed bytes are the package followed by the command, with nothing
// between: a package that does not end at its zip end record is refused, so
// bytes cannot be moved across the boundary to change the command.
TEST_F(SignatureTest, BytesMovedBetweenPackageAndCommandAreRefused) {
  const KeyPair publisher = MakeKey();
  const std::string package = ZipLikeBytes();
  const std::string command = "GameMain.Reload('mainapp') os.remove('x')";
  const std::string signature = Sign(publisher, package + command);
  // The zero comment length is replaced by 3, low byte first, and three characters follow, so the
  // longer record again reaches exactly to the end. The explicit 2 keeps the NUL in the string.
  const std::string withComment = package.substr(0, package.size() - 2) + std::string("\x03\x00", 2) + "abc";
  struct Case {
    const char* what;
    std::string package, command, signature;
    bool valid;
  };
  // Both moved rows join to the very bytes that were signed, so the signature still fits and the
  // end record check alone refuses them. The first 26 characters of the command are the whole
  // Reload call, which leaves " os.remove('x')" to run. The last row is properly signed too and is
  // refused for its missing record.
  const std::vector<Case> cases = {
      {"as published", package, command, signature, true},
      {"command's start moved into the package", package + command.substr(0, 26), command.substr(26), signature,
       false},
      {"package's end moved into the command", package.substr(0, package.size() - 4),
       package.substr(package.size() - 4) + command, signature, false},
      {"an end record with its comment", withComment, command, Sign(publisher, withComment + command), true},
      {"no end record", std::string(100, 'x'), command, Sign(publisher, std::string(100, 'x') + command), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(engine::WriteFileAtomic(temp / "fix.zip", c.package));
    ASSERT_TRUE(engine::WriteFileAtomic(temp / "fix.zip.sig", c.signature));
    std::string error;
    EXPECT_EQ(Signature::VerifyPackageFile(publisher.publicHex, temp / "fix.zip", c.command, temp / "fix.zip.sig",
                                           &error),
              c.valid)
        << error;
    // A refusal for another reason, such as a signature mismatch, would not do here.
    if (!c.valid) {
      EXPECT_NE(error.find("does not end with its zip end record"), std::string::npos) << error;
    }
  }
}

TEST_F(SignatureTest, TheSettingsRecordCarriesThePublicKeyEmptyByDefault) {
  RegisterCoreTypes();
  EXPECT_EQ(SettingAsset().HotfixPublicKey, "");
  const std::string key(64, 'a');
  // The first raw string ends just after the opening quote of the value and the second begins with
  // the closing one, so the key lands between them as a JSON string.
  WriteResource("SettingAsset.asset", R"({"type": "SettingAsset", "HotfixPublicKey": ")" + key + R"("})");
  SettingAsset* s = SettingReader::ScriptableObject();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->HotfixPublicKey, key);
}

}  // namespace

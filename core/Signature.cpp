/*
 * Checks Ed25519 signatures with OpenSSL, over bytes in memory or over a package file followed by
 * its command text. VerifyPackageFile reads both files, checks how the package ends, appends the
 * command and calls the text overload, which forwards to the byte overload. Each failed check
 * returns through Fail, so a caller that gave an error string learns the reason.
 */
#include "core/Signature.h"

#include <openssl/evp.h>

#include <array>
#include <memory>

#include "engine/core/Files.h"

namespace TAMSEL {
namespace {

// Lets a check set its reason and return false in one statement; with a null error the reason is
// dropped.
bool Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool Signature::VerifyEd25519(std::string_view publicKeyHex, std::span<const std::uint8_t> message,
                              std::span<const std::uint8_t> signature, std::string* error) {
  if (publicKeyHex.empty()) return Fail(error, "no public key is set");
  if (publicKeyHex.size() != kPublicKeyHexLength)
    return Fail(error, "the public key must be 64 hex digits, not " + std::to_string(publicKeyHex.size()) +
                           " characters");
  std::array<unsigned char, kPublicKeyHexLength / 2> raw{};
  for (std::size_t i = 0; i < raw.size(); ++i) {
    int hi = HexDigit(publicKeyHex[2 * i]), lo = HexDigit(publicKeyHex[2 * i + 1]);
    if (hi < 0 || lo < 0) return Fail(error, "the public key must be 64 hex digits");
    // Two digits make one byte, high digit first: "a7" gives 10 * 16 + 7 = 167.
    raw[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  if (signature.size() != kSignatureLength)
    return Fail(error, "a signature is 64 bytes, not " + std::to_string(signature.size()));

  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw.data(), raw.size()), EVP_PKEY_free);
  if (!key) return Fail(error, "the public key is not a valid Ed25519 key");
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // The digest argument stays null because Ed25519 does its own hashing, and OpenSSL refuses a
  // digest here.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return Fail(error, "cannot start Ed25519 verification");
  // Only 1 is a match. Zero and negative results are failures, so a plain non-zero test would
  // accept errors.
  if (EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) != 1)
    return Fail(error, "the signature does not match");
  return true;
}

bool Signature::VerifyEd25519(std::string_view publicKeyHex, std::string_view message, std::string_view signature,
                              std::string* error) {
  auto bytes = [](std::string_view s) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  return VerifyEd25519(publicKeyHex, bytes(message), bytes(signature), error);
}

namespace {

// The signed message has no separator between package and command, so the
// package must end exactly where its zip end record (and that record's
// comment) ends: bytes moved across the boundary in either direction then
// break the package instead of shortening or lengthening the command.
bool EndsWithZipEndRecord(std::string_view bytes) {
  constexpr std::size_t kRecord = 22;
  constexpr std::size_t kMaxComment = 0xFFFF;
  if (bytes.size() < kRecord) return false;
  // The comment length is a 16-bit field, so the record cannot start earlier than this; the
  // condition keeps the unsigned subtraction from wrapping on short packages.
  const std::size_t lowest = bytes.size() > kRecord + kMaxComment ? bytes.size() - kRecord - kMaxComment : 0;
  // The test runs before the decrement, so the body sees size - 22 down to lowest, and the
  // unsigned index can stop at 0.
  for (std::size_t at = bytes.size() - kRecord + 1; at-- > lowest;) {
    if (bytes.compare(at, 4, std::string_view("PK\x05\x06", 4)) != 0) continue;
    const auto lo = static_cast<unsigned char>(bytes[at + 20]), hi = static_cast<unsigned char>(bytes[at + 21]);
    // The comment length is little-endian. In 105 bytes, a record at 78 with a 5-byte comment
    // gives 78 + 22 + 5 = 105. A marker whose sum differs, such as one inside a comment, is passed
    // over.
    if (at + kRecord + (lo | (hi << 8)) == bytes.size()) return true;
  }
  return false;
}

}  // namespace

bool Signature::VerifyPackageFile(std::string_view publicKeyHex, const std::filesystem::path& packageFile,
                                  std::string_view command, const std::filesystem::path& signatureFile,
                                  std::string* error) {
  auto signature = engine::ReadFileText(signatureFile);
  if (!signature) return Fail(error, "cannot read the signature " + signatureFile.string());
  auto message = engine::ReadFileText(packageFile);
  if (!message) return Fail(error, "cannot read the package " + packageFile.string());
  if (!EndsWithZipEndRecord(*message))
    return Fail(error, "the package " + packageFile.string() + " does not end with its zip end record");
  // Appended only after the end-record check, which would otherwise look at the command's last
  // bytes instead of the package's.
  message->append(command);
  return VerifyEd25519(publicKeyHex, *message, *signature, error);
}

}  // namespace TAMSEL

#pragma once
// Ed25519 signature checks for content the app runs or deploys (hot-fix
// packages). The publisher's public key is 64 hex digits (the 32 raw key
// bytes); a signature is its 64 raw bytes. There is no built-in key: without
// one nothing verifies.
//
// A hot-fix package "<package>" is published with "<package>.sig": the
// signature over the package file's bytes followed by the bytes of the
// package's command text (the catalogue's luaCmd), so neither can be swapped.
// The package must end with its zip end record, so that no bytes can move
// between it and the command.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace TAMSEL {

class Signature {
 public:
  Signature() = delete;

  static constexpr std::size_t kPublicKeyHexLength = 64;
  static constexpr std::size_t kSignatureLength = 64;

  // True only when signature is a valid Ed25519 signature of message by the
  // key. False with the reason in error (when given): no key, a key that is
  // not 64 hex digits, a signature of the wrong length, or a mismatch.
  static bool VerifyEd25519(std::string_view publicKeyHex, std::span<const std::uint8_t> message,
                            std::span<const std::uint8_t> signature, std::string* error = nullptr);
  static bool VerifyEd25519(std::string_view publicKeyHex, std::string_view message, std::string_view signature,
                            std::string* error = nullptr);

  // The hot-fix rule above, from the two files; a missing or unreadable file fails.
  static bool VerifyPackageFile(std::string_view publicKeyHex, const std::filesystem::path& packageFile,
                                std::string_view command, const std::filesystem::path& signatureFile,
                                std::string* error = nullptr);
};

}  // namespace TAMSEL

#pragma once
// What the promotion and tracking clients must never write to the log in
// full: the device's advertising id and address (shortened to their first
// characters) and the developer keys (left out altogether). The clients
// register each value as they learn it; Mask rewrites a log text before it
// is written. The world reset forgets the values.
//
//   TAMSEL::LogPrivacy::Protect(deviceId, TAMSEL::LogPrivacy::Kind::Identifier);
//   engine::Log::Info(TAMSEL::LogPrivacy::Mask("uid=" + deviceId));   // "uid=ad-i…"
#include <string>
#include <string_view>

namespace TAMSEL {

class LogPrivacy {
 public:
  enum class Kind { Identifier, Key };
  // Values shorter than this are not registered (they would match everywhere).
  static constexpr std::size_t kMinLength = 3;

  static void Protect(std::string_view value, Kind kind);
  // The text with every registered value replaced: an identifier by its first
  // four characters (none when it is short) and "…", a key by "<key>".
  static std::string Mask(std::string text);
  // The shortened form of one identifier.
  static std::string Shortened(std::string_view value);
};

}  // namespace TAMSEL

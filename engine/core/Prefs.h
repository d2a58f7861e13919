#pragma once
// Player preferences: typed values under UTF-8 keys, kept in prefs.json in the
// persistent data folder. Loaded on first access, written whole on Save.
// Main thread only.
#include <string>
#include <string_view>

namespace engine {

class Prefs {
 public:
  // Each key holds one type; reading it as another type gives the default.
  // Keys and strings must be valid UTF-8 (anything else is refused and logged).
  static void SetInt(std::string_view key, int value);
  static int GetInt(std::string_view key, int defaultValue = 0);
  static void SetFloat(std::string_view key, float value);
  static float GetFloat(std::string_view key, float defaultValue = 0.f);
  static void SetString(std::string_view key, std::string_view value);
  static std::string GetString(std::string_view key, std::string_view defaultValue = {});

  static bool HasKey(std::string_view key);
  static void DeleteKey(std::string_view key);
  static void DeleteAll();

  // Writes the file the store was read from, when something changed since the
  // last save. False when the write failed (logged; the changes stay pending).
  static bool Save();

  // Drops unsaved changes and reads the file again now.
  static void Reload();
  // Forgets the store; the next access reads the file in the current
  // persistent folder (for tests and for switching folders).
  static void Reset();
};

}  // namespace engine

#pragma once
// The host's texts in English and Chinese: one table, "words" in the built-in
// resources, read once on first use. The language follows the channel's
// answer, asked again on every call. Also the text fonts and a random
// promoted game for the channel.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/SettingAsset.h"
#include "engine/core/Application.h"

namespace engine {
class Font;
}

struct WordPair {
  std::string key;
  std::string en;
  std::string zh;
};

class I18N {
 public:
  // The key's text in the current language; a missing key logs
  // "No text for :" + key and gives "".
  static std::string Get(const std::string& key);
  // "Font/SourceHanSansSC-Bold" when bold, else "Font/simhei"; null when the
  // resource is missing (callers then use the default font).
  static std::shared_ptr<engine::Font> Font(bool isBold);
  static bool isChinese();
  // A row of the settings record's PromoteGames whose lower-case key holds the
  // lower-case channel name, chosen uniformly; none when no key matches.
  static std::optional<keyValuePair> GetRandomPromoteGame();

  // The table as read (for scripts and tests).
  static const std::map<std::string, WordPair>& mWordDic();
  static engine::SystemLanguage mCurrentLang();

  // Parses a "words" text into `into` (later lines with a known key are
  // skipped and logged: every key appears once).
  static void Parse(const std::string& text, std::map<std::string, WordPair>& into);

 private:
  static void EnsureLoaded();
  static void AskLanguage();
};

// The smaller language helper of scripts.
class LocalizeUtil {
 public:
  static inline std::string currentLanguage;
  // Takes the device's (iOS) or the channel's (Android) language into the
  // settings record, then its lower-case name into currentLanguage.
  static void SetLanuage();
  static std::string GetLanguage();
  static bool IsChinese();
};

/*
 * Loads a table of English and Chinese texts once and looks texts up by key in the current
 * language. The table, the language and the promoted games share one state behind S(), which a
 * world reset empties. Get and Font ask the channel for its language first; isChinese and
 * mCurrentLang only make sure the table is loaded, so they report the language of the last ask.
 * LocalizeUtil does not read this state: it keeps its own language name, taken from the settings
 * record.
 */
#include "core/I18N.h"

#include <vector>

#include "core/NativeFacts.h"
#include "core/SettingReader.h"
#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Text.h"
#include "engine/core/World.h"
#include "engine/text/Font.h"

namespace {

struct State {
  bool loaded = false;
  std::map<std::string, WordPair> words;
  engine::SystemLanguage lang = engine::SystemLanguage::English;
  bool promoteLoaded = false;
  std::map<std::string, keyValuePair> promoteGames;  // by lower-case key
};

// The reset hook is registered once, on the first call. It assigns a fresh State into the same
// object, so a State reference stays valid, but pointers to entries of its maps do not.
State& S() {
  static State s;
  static bool hooked = [] {
    engine::World::hooks().reset.Add([] {
      S() = State();
      LocalizeUtil::currentLanguage.clear();
    });
    return true;
  }();
  (void)hooked;
  return s;
}

bool IsChineseLanguage(engine::SystemLanguage l) {
  return l == engine::SystemLanguage::Chinese || l == engine::SystemLanguage::ChineseSimplified ||
         l == engine::SystemLanguage::ChineseTraditional;
}

// The search resumes behind the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty, or the loop would never end.
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

}  // namespace

// Splits each line at its first "=" and the value at "|||". Example: "a=b=c|||d|||e" gives key
// "a", English "b=c" and Chinese "d"; the rest is ignored. Lines without "=" or starting with "#"
// are skipped, and spaces are kept.
void I18N::Parse(const std::string& text, std::map<std::string, WordPair>& into) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos && !line.starts_with("#")) {
      WordPair w;
      w.key = line.substr(0, eq);
      // Done after the line split, so a text can hold a line break, written as backslash and n,
      // without ending its entry.
      const std::string value = ReplaceAll(line.substr(eq + 1), "\\n", "\n");
      const std::size_t sep = value.find("|||");
      w.en = value.substr(0, sep);
      if (sep != std::string::npos) {
        const std::size_t next = value.find("|||", sep + 3);
        w.zh = value.substr(sep + 3, next == std::string::npos ? std::string::npos : next - sep - 3);
      }
      if (sep == std::string::npos) engine::Log::Warning("I18N: \"" + w.key + "\" has no Chinese text (no \"|||\")");
      if (into.count(w.key)) {
        engine::Log::Warning("I18N: \"" + w.key + "\" is given twice; the first line is kept");
      } else {
        into.emplace(w.key, std::move(w));
      }
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

void I18N::EnsureLoaded() {
  State& s = S();
  if (s.loaded) return;
  // Set before loading, so a missing resource is reported once and not tried again until the
  // reset.
  s.loaded = true;
  s.lang = NativeFacts::ChannelLanguage();
  if (auto words = engine::Resources::Load<engine::TextAsset>("words")) {
    Parse(words->text(), s.words);
    // The table holds every text now; the resource is not needed again.
    engine::Resources::UnloadAsset(words);
  } else {
    engine::Log::Error("I18N: the built-in text \"words\" is missing; every text is empty");
  }
}

void I18N::AskLanguage() {
  if (!S().loaded) {
    EnsureLoaded();  // asks once on the way
    return;
  }
  const engine::SystemLanguage now = NativeFacts::ChannelLanguage();
  if (now != S().lang) S().lang = now;
}

std::string I18N::Get(const std::string& key) {
  AskLanguage();
  auto& words = S().words;
  auto it = words.find(key);
  if (it == words.end()) {
    engine::Log::Error("No text for :" + key);
    return "";
  }
  return IsChineseLanguage(S().lang) ? it->second.zh : it->second.en;
}

std::shared_ptr<engine::Font> I18N::Font(bool isBold) {
  AskLanguage();
  return engine::Resources::Load<engine::Font>(isBold ? "Font/SourceHanSansSC-Bold" : "Font/simhei");
}

bool I18N::isChinese() {
  EnsureLoaded();
  return IsChineseLanguage(S().lang);
}

const std::map<std::string, WordPair>& I18N::mWordDic() {
  EnsureLoaded();
  return S().words;
}

engine::SystemLanguage I18N::mCurrentLang() {
  EnsureLoaded();
  return S().lang;
}

// Rows are stored by lower-case key, so of two keys that differ only in case the later row wins.
// The loaded flag is set even without a settings record, which then gives no game until the reset.
// The channel may stand anywhere in the key: "google" matches "puzzle_google".
std::optional<keyValuePair> I18N::GetRandomPromoteGame() {
  State& s = S();
  if (!s.promoteLoaded) {
    s.promoteLoaded = true;
    if (SettingAsset* settings = SettingReader::ScriptableObject())
      for (const auto& row : settings->PromoteGames) s.promoteGames[engine::Lower(row.key)] = row;
  }
  const std::string channel = engine::Lower(NativeFacts::ChannelName());
  std::vector<const keyValuePair*> matches;
  for (const auto& [key, row] : s.promoteGames)
    if (key.find(channel) != std::string::npos) matches.push_back(&row);
  if (matches.empty()) return std::nullopt;
  // Relies on Range leaving out its upper bound; the index must stay below the size.
  return *matches[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(matches.size())))];
}

// In the editor, and on other platforms, the record's own language is used unchanged; without a
// record it is English. On iOS the Chinese variants are folded into one, because IsChinese
// compares with a single name.
void LocalizeUtil::SetLanuage() {
  SettingAsset* settings = SettingReader::ScriptableObject();
  if (!engine::Application::isEditor() && settings) {
    if (engine::Application::platform() == engine::RuntimePlatform::IPhonePlayer) {
      const engine::SystemLanguage sys = engine::Application::systemLanguage();
      settings->Language = IsChineseLanguage(sys) ? engine::SystemLanguage::Chinese : sys;
    } else if (engine::Application::platform() == engine::RuntimePlatform::Android) {
      settings->Language = NativeFacts::ChannelLanguage();
    }
  }
  const engine::SystemLanguage lang = settings ? settings->Language : engine::SystemLanguage::English;
  currentLanguage = engine::Lower(engine::ToString(lang));
}

// The name is kept once found, so a later language change shows only after SetLanuage runs again
// or a reset clears it.
std::string LocalizeUtil::GetLanguage() {
  if (currentLanguage.empty()) SetLanuage();
  return currentLanguage;
}

bool LocalizeUtil::IsChinese() { return GetLanguage() == "chinese"; }

/*
 * Derives what the daily bonus shows from two stored preferences: the index of the last claimed
 * day and the date of the last claim. SetItemGot moves both on, while SaveClaimedDate moves only
 * the date. Tile states and name colours are worked out from the stored values on each call, so
 * callers must store a claim before they ask again. Texts, font and sound folder follow the
 * current language.
 */
#include "panels/dailybonus/DailyBonusCalendar.h"

#include <ctime>

#include "core/Extensions.h"
#include "core/I18N.h"
#include "engine/assets/Resources.h"
#include "engine/core/Prefs.h"
#include "engine/text/Font.h"

namespace TAMSEL::MODULE::DailyBonus {

engine::WaitForSeconds C::QuarterSecond() { return engine::WaitForSeconds(0.25f); }

const engine::Color C::BlueText{0.015686275f, 0.44313726f, 0.76862746f, 1.f};
const engine::Color C::PinkText{0.47058824f, 0.14117648f, 0.28627452f, 1.f};
const engine::Color C::YellowText{0.5529412f, 0.31764707f, 0.06666667f, 1.f};
const std::vector<std::string> C::NameOfDay_ZH{"第一天", "第二天", "第三天", "第四天", "第五天"};
const std::vector<std::string> C::NameOfDay_EN{"Day 1", "Day 2", "Day 3", "Day 4", "Day 5"};
const engine::Vector2 C::ITEM_BOUND{450.f, 300.f};
const engine::Vector2 C::ITEM_BOUND_PORTRAIT{460.f, 454.f};
const std::map<std::string, std::vector<std::string>> C::AUDIO_NAMES{
    {"AUDIO_COME_TOMORROW", {"Tamby_001"}},
    {"AUDIO_CHEERS_GIFT", {"Tamby_004", "Tamby_005"}},
    {"AUDIO_CHEERS_BOX", {"Tamby_010", "Tamby_011", "Tamby_012"}},
};
const std::map<std::string, std::string> C::TextFields{
    {"DAILY_BONUS", "Daily Bonus"},
    {"NO_THANKS", "No, thanks."},
    {"ONE_MORE", "One More"},
    {"LOG_IN_EVERYDAY", "Please log in every day to get bonus! "},
    {"ONLY_GET_IN_DAILY", "You can only get this in daily bonus!"},
};
const std::map<std::string, std::string> C::TextFields_ZH{
    {"DAILY_BONUS", "每日登录奖励"},
    {"NO_THANKS", "不，谢谢"},
    {"ONE_MORE", "免费再领一次"},
    {"LOG_IN_EVERYDAY", "每天登录游戏，可以获得更丰富的奖励哦！"},
    {"ONLY_GET_IN_DAILY", "选只有领取每日登录奖励才能获得它哦！"},
};

bool C::IsChinese() { return I18N::isChinese(); }

// A failed load leaves the pointer empty, so the next call tries again even when the language is
// unchanged.
std::shared_ptr<engine::Font> C::GetFont() {
  static std::shared_ptr<engine::Font> font;
  static int loadedFor = -1;  // -1: never, 0: English, 1: Chinese
  const int lang = IsChinese() ? 1 : 0;
  if (lang != loadedFor || !font) {
    font = engine::Resources::Load<engine::Font>(lang ? "Font/simhei" : "Font/Berlin X-Bold");
    loadedFor = lang;
  }
  return font;
}

// -1 stands for no day claimed yet, so the next tile to claim is this value plus one.
int C::GotDayInx() { return engine::Prefs::GetInt(BONUS_KEY, -1); }

std::string C::GetDateString() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return std::to_string(local.tm_year + 1900) + "-" + std::to_string(local.tm_mon + 1) + "-" +
         std::to_string(local.tm_mday);
}

std::string C::GetClaimedDateString() { return engine::Prefs::GetString(BONUS_CLAIM_DATE, ""); }

bool C::IsShouldClaimed() { return GetClaimedDateString() != GetDateString(); }

void C::SaveClaimedDate() { engine::Prefs::SetString(BONUS_CLAIM_DATE, GetDateString()); }

void C::SetItemGot() {
  SaveClaimedDate();
  engine::Prefs::SetInt(BONUS_KEY, GotDayInx() + 1);
}

// With index 1 stored, tiles 0 and 1 are Got and tiles 3 and 4 are Normal. Tile 2 is PreGot on a
// new date, but Normal while today's claim is already used.
ItemState C::GetItemState(int i) {
  const int got = GotDayInx();
  if (got >= i) return ItemState::Got;
  if (i != got + 1) return ItemState::Normal;
  return IsShouldClaimed() ? ItemState::PreGot : ItemState::Normal;
}

std::string C::GetNameOfDay(int i) {
  const auto& names = IsChinese() ? NameOfDay_ZH : NameOfDay_EN;
  return i >= 0 && i < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(i)] : std::string();
}

// Ignores the claim date, so the next tile's name is yellow even while it waits for tomorrow; the
// fifth tile, index 4, stays pink.
engine::Color C::GetNameOfDayColor(int i) { return i < 4 && i == GotDayInx() + 1 ? YellowText : PinkText; }

std::string C::GetText(const std::string& key) {
  const auto& table = IsChinese() ? TextFields_ZH : TextFields;
  auto it = table.find(key);
  return it == table.end() ? std::string() : it->second;
}

// An unknown key gives just the language folder without a clip name.
std::string C::GetSoundName(const std::string& key) {
  auto it = AUDIO_NAMES.find(key);
  const std::string clip = it == AUDIO_NAMES.end() ? std::string() : TollbrookMain::Extensions::GetRandom(it->second);
  return (IsChinese() ? "Chinese/" : "English/") + clip;
}

}  // namespace TAMSEL::MODULE::DailyBonus

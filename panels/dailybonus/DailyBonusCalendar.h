#pragma once
// The daily bonus's shared constants and its calendar in the preferences
// store: five day tiles claimed on five separate days, then a gift box every
// day. A claim of any kind writes today's date, so the panel is offered again
// only on another calendar day (dates compare as texts).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Routine.h"
#include "engine/math/Math.h"

namespace engine {
class Font;
}

namespace TAMSEL::MODULE::DailyBonus {

enum class ItemState { Got = 0, PreGot = 1, Normal = 2 };
enum class ClaimFrom { Day = 0, DayMore = 1, Box = 2, BoxMore = 3 };

class C {
 public:
  C() = delete;

  static engine::WaitForSeconds QuarterSecond();
  static const engine::Color BlueText, PinkText, YellowText;
  static const std::vector<std::string> NameOfDay_ZH, NameOfDay_EN;
  static const engine::Vector2 ITEM_BOUND, ITEM_BOUND_PORTRAIT;
  static constexpr const char* BONUS_KEY = "bonus_key";
  static constexpr const char* BONUS_CLAIM_DATE = "bonus_claim_date";
  static const std::map<std::string, std::vector<std::string>> AUDIO_NAMES;
  static const std::map<std::string, std::string> TextFields, TextFields_ZH;

  static bool IsChinese();
  // "Font/simhei" in Chinese, else "Font/Berlin X-Bold", from the built-in
  // resources; kept until the language changes.
  static std::shared_ptr<engine::Font> GetFont();
  static int GotDayInx();
  // Today's local date as year-month-day without leading zeros (2024-3-7).
  static std::string GetDateString();
  static std::string GetClaimedDateString();
  static bool IsShouldClaimed();
  static void SaveClaimedDate();
  static void SetItemGot();
  static ItemState GetItemState(int i);
  static std::string GetNameOfDay(int i);
  static engine::Color GetNameOfDayColor(int i);
  static std::string GetText(const std::string& key);
  static std::string PanelTitle() { return GetText("DAILY_BONUS"); }
  static std::string BtnThanksText() { return GetText("NO_THANKS"); }
  // "Chinese/" or "English/" and one of the key's clips, drawn at random.
  static std::string GetSoundName(const std::string& key);
};

}  // namespace TAMSEL::MODULE::DailyBonus

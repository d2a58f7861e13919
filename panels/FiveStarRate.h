#pragma once
// The rate-for-reward banner: a tap records the time and opens the store
// page; coming back to the app more than five seconds later counts as a
// review, raises OnFinishRate once per install, and the banner never shows
// again. Whether it shows, and when its close button appears, the native
// part answers each time.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/ui/Image.h"
#include "panels/AppReturnWatch.h"

namespace TAMSEL::MODULE::FiveStarsRate {

// The native part's answer to the banner question.
struct RewardModel {
  bool ifButtShow = false;
  int buttCloseCountdown = 0;  // seconds before the close button shows

  static void Describe(engine::Fields<RewardModel>& f) {
    f.Field("ifButtShow", &RewardModel::ifButtShow).Field("buttCloseCountdown", &RewardModel::buttCloseCountdown);
  }
  // Null for anything but a JSON object whose members have the right types.
  static std::optional<RewardModel> Parse(const std::string& text);
};

class FiveStarRateScript : public engine::Component {
 public:
  static constexpr const char* RATE_KEY = "Is_Reviewed_Store";
  static constexpr const char* RATE_TIME_KEY = "FiveStartRewardTime";
  static constexpr int REWARD_TIME = 5;
  static constexpr int kActionGetPraiseRewardParams = 148;

  engine::Ref<engine::ui::RawImage> closeBtn;
  std::function<void()> OnFinishRate;
  std::string url;
  std::optional<RewardModel> data;

  // The wall clock the tap and the return are timed by; the system clock
  // when unset (tests set their own).
  static inline std::function<std::chrono::system_clock::time_point()> clock;

  // False once rewarded; else the native part's ifButtShow (false when its
  // answer does not parse).
  bool IsShowRate();

  void Start() override;
  void OnDestroy() override;

  static void Describe(engine::Fields<FiveStarRateScript>& f) {
    f.Field("closeBtn", &FiveStarRateScript::closeBtn).Field("url", &FiveStarRateScript::url);
  }

  // The local-time text stored for a tap: "12/27/2026 08:05:34".
  static std::string FormatLocalTime(std::chrono::system_clock::time_point t);
  static std::optional<std::chrono::system_clock::time_point> ParseLocalTime(const std::string& text);

 private:
  engine::Routine StartUp();
  void OnRate();
  void OnClose();
  void OnForeground();

  AppReturnWatch watch_;
};

}  // namespace TAMSEL::MODULE::FiveStarsRate

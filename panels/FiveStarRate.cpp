/*
 * Shows the banner only if IsShowRate agrees, then waits for a tap and for the return to the app.
 * OnRate stores the tap's time in Prefs as text, and OnForeground reads it back, compares it with
 * the clock and grants the reward. Prefs is the only link between the two steps, so the formatting
 * and parsing functions must agree. RATE_KEY set to 1 ends the whole flow, since IsShowRate is
 * asked at start, at the tap and at the return.
 */
#include "panels/FiveStarRate.h"

#include <cstdio>
#include <ctime>
#include <iomanip>
#include <memory>
#include <sstream>

#include "core/EventTriggerListener.h"
#include "core/I18N.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Prefs.h"
#include "engine/core/Transform.h"
#include "engine/tween/TweenExtensions.h"
#include "shell/ZNUtils.h"

namespace TAMSEL::MODULE::FiveStarsRate {

namespace {

using Clock = std::chrono::system_clock;
// Must stay in step with the pattern in ParseLocalTime, or stored taps can no longer be read.
constexpr const char* kTimeFormat = "%m/%d/%Y %H:%M:%S";

Clock::time_point Now() { return FiveStarRateScript::clock ? FiveStarRateScript::clock() : Clock::now(); }

// Replaces every handler of the object's click with one.
void SetClick(engine::GameObject* go, std::function<void()> handler) {
  auto* listener = EventTriggerListener::Get(go);
  if (!listener->OnOrvaneClick) listener->OnOrvaneClick = std::make_shared<engine::Event<>>();
  listener->OnOrvaneClick->Clear();
  listener->OnOrvaneClick->Add(std::move(handler));
}

}  // namespace

std::optional<RewardModel> RewardModel::Parse(const std::string& text) {
  engine::Json j = engine::ParseJsonOrDiscarded(text);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  RewardModel model;
  try {
    engine::ReadStrict(j, model);
  } catch (const engine::ReadError& e) {
    // Only an object with members that do not fit is logged; text that is not a JSON object gives
    // null quietly.
    engine::Log::Warning(std::string("FiveStarRate: the native answer is not a reward model: ") + e.what());
    return std::nullopt;
  }
  return model;
}

std::string FiveStarRateScript::FormatLocalTime(Clock::time_point t) {
  std::time_t seconds = Clock::to_time_t(t);
  std::tm local{};
  localtime_r(&seconds, &local);
  std::ostringstream out;
  out << std::put_time(&local, kTimeFormat);
  return out.str();
}

std::optional<Clock::time_point> FiveStarRateScript::ParseLocalTime(const std::string& text) {
  std::tm local{};
  int used = 0;
  // %n stores how many characters were read and is not counted among the six fields. "12/27/2026
  // 08:05:34" uses all 19, while one extra character at the end makes the lengths differ and gives
  // null, as does an empty text.
  if (std::sscanf(text.c_str(), "%2d/%2d/%4d %2d:%2d:%2d%n", &local.tm_mon, &local.tm_mday, &local.tm_year,
                  &local.tm_hour, &local.tm_min, &local.tm_sec, &used) != 6 ||
      static_cast<std::size_t>(used) != text.size())
    return std::nullopt;
  // Checked by hand because mktime would carry an out-of-range value over into the next unit
  // instead of refusing it.
  if (local.tm_mon < 1 || local.tm_mon > 12 || local.tm_mday < 1 || local.tm_mday > 31 || local.tm_hour > 23 ||
      local.tm_min > 59 || local.tm_sec > 60 || local.tm_hour < 0 || local.tm_min < 0 || local.tm_sec < 0)
    return std::nullopt;
  // std::tm counts months from 0 and years from 1900, so 12 and 2026 become 11 and 126.
  local.tm_mon -= 1;
  local.tm_year -= 1900;
  // Lets mktime work out whether daylight saving applied at that local time.
  local.tm_isdst = -1;
  std::time_t seconds = std::mktime(&local);
  if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
  return Clock::from_time_t(seconds);
}

bool FiveStarRateScript::IsShowRate() {
  if (engine::Prefs::GetInt(RATE_KEY) == 1) return false;
  // Also refreshes data, from which StartUp takes the close button's delay.
  data = RewardModel::Parse(ZNUtils::CallAction_Retstr(kActionGetPraiseRewardParams, ""));
  return data && data->ifButtShow;
}

void FiveStarRateScript::Start() { StartRoutine(StartUp()); }

void FiveStarRateScript::OnDestroy() { watch_.Unsubscribe(); }

engine::Routine FiveStarRateScript::StartUp() {
  // Invisible while the question is asked, so a banner that may not show never flashes up.
  transform()->set_localScale(engine::Vector3::zero);
  if (engine::ui::RawImage* button = closeBtn.get()) button->transform()->set_localScale(engine::Vector3::zero);
  if (!IsShowRate()) {
    engine::Destroy(gameObject());
    co_return;
  }
  engine::Ref<FiveStarRateScript> self(this);
  // Subscribed before the first wait, so a return during the opening animation is heard too.
  watch_.Subscribe([self] {
    if (FiveStarRateScript* banner = self.get()) banner->OnForeground();
  });
  co_await engine::DOScale(transform(), 1.f, 0.3f).WaitForCompletion();
  SetClick(gameObject(), [self] {
    if (FiveStarRateScript* banner = self.get()) banner->OnRate();
  });
  co_await engine::WaitForSeconds(static_cast<float>(data ? data->buttCloseCountdown : REWARD_TIME));
  if (engine::ui::RawImage* button = closeBtn.get()) {
    SetClick(button->gameObject(), [self] {
      if (FiveStarRateScript* banner = self.get()) banner->OnClose();
    });
    engine::DOScale(button->transform(), 1.f, 0.5f);
  }
}

void FiveStarRateScript::OnRate() {
  if (!ZNUtils::IsNetworkAvailable()) {
    ZNUtils::ShowMessageBox(I18N::Get("CHECK_NETWORK"));
    return;
  }
  if (!IsShowRate()) return;
  // Stored and saved before the page opens, because opening it can send the app to the background.
  engine::Prefs::SetString(RATE_TIME_KEY, FormatLocalTime(Now()));
  engine::Prefs::Save();
  ZNUtils::OpenURL(url, false);
}

void FiveStarRateScript::OnClose() {
  engine::Ref<FiveStarRateScript> self(this);
  engine::DOKill(transform());
  engine::DOScale(transform(), 0.f, 0.3f).OnComplete([self] {
    if (FiveStarRateScript* banner = self.get()) engine::Destroy(banner->gameObject());
  });
}

void FiveStarRateScript::OnForeground() {
  if (!IsShowRate()) return;
  auto tapped = ParseLocalTime(engine::Prefs::GetString(RATE_TIME_KEY));
  if (!tapped) return;
  // Exactly five seconds is not enough: after a tap stored as 08:05:34, a return at 08:05:39.0 is
  // ignored and one at 08:05:39.5 counts.
  if (Now() - *tapped <= std::chrono::seconds(REWARD_TIME)) return;
  // Saved before the callback runs, so another return during it finds the reward already given.
  engine::Prefs::SetInt(RATE_KEY, 1);
  engine::Prefs::Save();
  if (OnFinishRate) {
    // Called through a copy, so the callback may replace OnFinishRate while it runs.
    auto finished = OnFinishRate;
    finished();
  }
  engine::Log::Info("===> Reward 5 star rate");
}

}  // namespace TAMSEL::MODULE::FiveStarsRate

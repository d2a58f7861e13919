// The rate-for-reward banner on the manual clock, its wall clock moving with
// the frames: whether it shows, its growth and late close button, the tap
// that records the time and opens the store, the reward on a late enough
// return (once per install), and the no-network message.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/assets/Document.h"
#include "engine/assets/Resources.h"
#include "engine/core/Prefs.h"
#include "engine/lua/Lua.h"
#include "engine/native/Bridge.h"
#include "panel_support.h"
#include "panels/FiveStarRate.h"
#include "panels/lua/PanelPagesBindings.h"
#include "shell/ZNApplication.h"

namespace {

using TAMSEL::MODULE::FiveStarsRate::FiveStarRateScript;
using TAMSEL::MODULE::FiveStarsRate::RewardModel;
using engine::native::Bridge;
using engine::testing::LogCapture;

// Scripted native answers are keyed by this class name plus an action number. Here 148 returns the
// banner's settings as JSON and 64 the network state, "Y" or "N".
constexpr const char* kNative = "zn.utils.KPLibraryAndroidOrvane";

// A 200 x 100 banner in the middle of the screen (tapped at (150, 150)), its
// close button at screen pixel (280, 180).
constexpr const char* kBanner = R"({"objects": [{"name": "RateBanner",
  "components": [{"type": "RectTransform", "sizeDelta": [200, 100]}, {"type": "Image"},
    {"type": "FiveStarRateScript", "url": "https://store.example/app", "closeBtn": {"$ref": "RateBanner/Close:RawImage"}}],
  "children": [{"name": "Close", "components": [
    {"type": "RectTransform", "anchoredPosition": [80, 30], "sizeDelta": [30, 30]}, {"type": "RawImage"}]}]}]})";

class FiveStarRateTest : public panel_support::PanelTest {
 protected:
  // The base SetUp comes first because it makes the canvas that Place() puts the banner under. The
  // application object exists before any banner, so a banner can subscribe to its foreground and
  // background events.
  void SetUp() override {
    PanelTest::SetUp();
    RegisterRootAndSoundTypes();
    app = engine::GameObject::Create("Boot")->AddComponent<ZNApplication>();
    WriteResource("words.txt", "CHECK_NETWORK=Please check the network|||请检查网络\n");
    WriteResource("RateBanner.prefab", kBanner);
    // The real time is read once and captured by value. After that the banner's wall clock moves
    // just with the frames: 60 steps of 1/60 s put it one second past start, however long the test
    // really takes.
    const auto start = std::chrono::system_clock::now();
    FiveStarRateScript::clock = [this, start] {
      return start + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                         std::chrono::duration<double>(clock.now));
    };
    // The defaults let the banner show and its tap go through. A test that needs another answer
    // sets it before the code that asks for it runs.
    Answer(R"({"ifButtShow": true, "buttCloseCountdown": 2})");
    Bridge::SetAnswer(kNative, 64, "Y");
  }
  // The clock is static and its lambda captures this fixture, so it is cleared before the fixture
  // goes away. Otherwise the next call would read a destroyed object.
  void TearDown() override {
    FiveStarRateScript::clock = nullptr;
    PanelTest::TearDown();
  }
  static void Answer(const std::string& json) { Bridge::SetAnswer(kNative, 148, json); }
  // The prefab is loaded again on each call, so one test can place several banners. The component
  // is looked up on the root object, where kBanner puts it.
  FiveStarRateScript* Place() {
    auto prefab = engine::Resources::Load<engine::ObjectTemplate>("RateBanner");
    return engine::Instantiate(*prefab, canvas->transform())->GetComponent<FiveStarRateScript>();
  }
  // Filters by action number alone and keeps the call order. Calls pile up until
  // Bridge::ClearCalls(), so a test that wants just the later ones clears first.
  static std::vector<std::string> CallsOf(int action) {
    std::vector<std::string> params;
    for (const auto& call : Bridge::Calls())
      if (call.action == action) params.push_back(call.param);
    return params;
  }
  static float Scale(engine::Component* c) { return c->transform()->localScale().x; }

  ZNApplication* app = nullptr;
};

TEST_F(FiveStarRateTest, ATapThenALateReturnRewardsOnceAndLaterBannersNeverShow) {
  // The bindings are registered before the Lua state is made, since the script reaches the banner
  // type and its fields through them.
  RegisterPanelPagesBindings();
  FiveStarRateScript* banner = Place();
  engine::Ref<FiveStarRateScript> bannerAlive = banner;  // outlives the object, unlike the pointer
  // The script below finds the object by this exact name.
  banner->gameObject()->set_name("Banner");
  engine::lua::State lua;
  // The script replaces the prefab's url, so the address checked after the tap proves that the tap
  // reads the field at that moment and not a copy from the prefab.
  ASSERT_TRUE(lua.DoString(R"(
    local banner = host.engine.GameObject.Find("Banner"):GetComponent("FiveStarRateScript")
    rewards = 0
    banner.OnFinishRate = function() rewards = rewards + 1 end
    banner.url = "https://store.example/rate-me"
    closeName = banner.closeBtn.gameObject.name
  )", "banner").ok());
  EXPECT_EQ(lua.Get<std::string>("closeName").value_or(""), "Close");

  // One frame is 1/60 s of a 0.3 s growth, so the scale is still far below one half.
  Step();
  EXPECT_LT(Scale(banner), 0.5f) << "growing from scale 0";
  EXPECT_FLOAT_EQ(Scale(banner->closeBtn.get()), 0.f);
  EXPECT_EQ(app->onApplicationWillEnterForeground.Count(), 1u);
  Seconds(0.35f);
  EXPECT_FLOAT_EQ(Scale(banner), 1.f) << "grown in 0.3 s";
  ASSERT_TRUE(banner->data);
  EXPECT_EQ(banner->data->buttCloseCountdown, 2);
  // 1 + 21 + 90 frames make 112, about 1.87 s, just short of the 2 s countdown. The 60 frames that
  // follow reach about 2.87 s, enough for the button to finish growing.
  Seconds(1.5f);
  EXPECT_FLOAT_EQ(Scale(banner->closeBtn.get()), 0.f) << "the close button waits for the countdown";
  Seconds(1.f);
  EXPECT_FLOAT_EQ(Scale(banner->closeBtn.get()), 1.f);

  Tap(150, 150);
  EXPECT_EQ(CallsOf(1), std::vector<std::string>{"https://store.example/rate-me"}) << "the store opens outside the app";
  const std::string stored = engine::Prefs::GetString(FiveStarRateScript::RATE_TIME_KEY);
  // No frame runs between the tap's last one and this line, so clock() still gives the time that
  // was stored.
  EXPECT_EQ(stored, FiveStarRateScript::FormatLocalTime(FiveStarRateScript::clock()));

  // The time is stored to the second: back under five seconds later is too soon.
  Seconds(3.9f);
  // Storing drops the fraction of the second, so the measured wait can exceed the real one by
  // almost a second. With 3.9 s it stays below 4.9 s and under the limit; a real 4.2 s could
  // already read as more than five.
  app->ApplicationWillEnterForeground();
  EXPECT_EQ(lua.Get<int>("rewards").value_or(-1), 0);
  EXPECT_EQ(engine::Prefs::GetInt(FiveStarRateScript::RATE_KEY), 0);

  // A later return still rewards: the tap's time stays.
  Seconds(2.f);
  LogCapture log;
  // About 5.9 s have now passed since the tap. Dropping the fraction can only lengthen that, so
  // the limit is met wherever in the second the tap fell.
  app->ApplicationWillEnterForeground();
  EXPECT_EQ(lua.Get<int>("rewards").value_or(-1), 1);
  EXPECT_EQ(engine::Prefs::GetInt(FiveStarRateScript::RATE_KEY), 1);
  EXPECT_TRUE(log.Contains("===> Reward 5 star rate"));
  app->ApplicationWillEnterForeground();
  EXPECT_EQ(lua.Get<int>("rewards").value_or(-1), 1) << "once per install";
  EXPECT_TRUE(static_cast<bool>(bannerAlive)) << "stays until closed";

  // A new banner after the reward never grows, and never asks the native part.
  Bridge::ClearCalls();
  FiveStarRateScript* later = Place();
  engine::Ref<FiveStarRateScript> laterAlive = later;  // outlives the object, unlike the pointer
  // A single frame is enough: the banner finds the stored reward flag and removes itself instead
  // of growing.
  Step();
  EXPECT_FALSE(static_cast<bool>(laterAlive));
  EXPECT_TRUE(CallsOf(148).empty());
  EXPECT_EQ(app->onApplicationWillEnterForeground.Count(), 1u) << "only the first banner listens";
}

TEST_F(FiveStarRateTest, NoRewardWithoutATapOrWithAnUnreadableTime) {
  FiveStarRateScript* banner = Place();
  int rewards = 0;
  banner->OnFinishRate = [&] { ++rewards; };
  Seconds(3.f);
  app->ApplicationWillEnterForeground();
  EXPECT_EQ(rewards, 0) << "no tap since install";
  // The key now exists but its text cannot be parsed. The ten seconds that follow rule out a wait
  // that is merely too short, so the unreadable text is what holds the reward back.
  engine::Prefs::SetString(FiveStarRateScript::RATE_TIME_KEY, "yesterday at noon");
  Seconds(10.f);
  app->ApplicationWillEnterForeground();
  EXPECT_EQ(rewards, 0);
  EXPECT_EQ(engine::Prefs::GetInt(FiveStarRateScript::RATE_KEY), 0);
  // The same banner rewards once the stored time is readable and old enough.
  engine::Prefs::SetString(FiveStarRateScript::RATE_TIME_KEY,
                           FiveStarRateScript::FormatLocalTime(FiveStarRateScript::clock() - std::chrono::minutes(1)));
  app->ApplicationWillEnterForeground();
  EXPECT_EQ(rewards, 1);
}

TEST_F(FiveStarRateTest, WithoutNetworkATapShowsTheMessageAndRecordsNothing) {
  // Replaces the "Y" from SetUp before the tap.
  Bridge::SetAnswer(kNative, 64, "N");
  FiveStarRateScript* banner = Place();
  engine::Ref<FiveStarRateScript> bannerAlive = banner;  // outlives the object, unlike the pointer
  // Longer than the 0.3 s growth, so the banner has its full size when (150, 150) is tapped.
  Seconds(0.5f);
  Tap(150, 150);
  EXPECT_EQ(CallsOf(7), std::vector<std::string>{"Please check the network"});
  EXPECT_TRUE(CallsOf(1).empty());
  EXPECT_FALSE(engine::Prefs::HasKey(FiveStarRateScript::RATE_TIME_KEY));
  EXPECT_TRUE(static_cast<bool>(bannerAlive));
}

TEST_F(FiveStarRateTest, TheCloseButtonShrinksAndRemovesTheBanner) {
  FiveStarRateScript* banner = Place();
  engine::Ref<FiveStarRateScript> bannerAlive = banner;  // outlives the object, unlike the pointer
  // Past the 2 s countdown and the button's growth. Before that its scale is 0 and there is
  // nothing to hit.
  Seconds(2.5f);
  Tap(280, 180);
  Seconds(0.1f);
  EXPECT_TRUE(static_cast<bool>(bannerAlive)) << "still shrinking";
  // (280, 180) also lies inside the banner, which spans x 100 to 300 and y 100 to 200. An opened
  // store would mean the click had reached the banner as well.
  EXPECT_TRUE(CallsOf(1).empty()) << "the close button is not the banner's tap";
  Seconds(0.3f);
  EXPECT_FALSE(static_cast<bool>(bannerAlive));
  EXPECT_EQ(app->onApplicationWillEnterForeground.Count(), 0u) << "unsubscribed when destroyed";
  EXPECT_EQ(app->onApplicationDidEnterBackground.Count(), 0u);
}

TEST_F(FiveStarRateTest, ANativeAnswerThatSaysNoOrDoesNotParseHidesTheBanner) {
  // In turn: no answer, text that is not JSON, JSON that is not an object, a plain refusal, and a
  // flag of the wrong type.
  for (const char* answer : {"", "not json", "[1, 2]", R"({"ifButtShow": false, "buttCloseCountdown": 5})",
                             R"({"ifButtShow": "yes"})"}) {
    SCOPED_TRACE(answer);
    Answer(answer);
    FiveStarRateScript* banner = Place();
    engine::Ref<FiveStarRateScript> bannerAlive = banner;  // outlives the object, unlike the pointer
    Step();
    EXPECT_FALSE(static_cast<bool>(bannerAlive));
  }
  // A hidden banner must leave no subscription behind, and five have come and gone by now.
  EXPECT_EQ(app->onApplicationWillEnterForeground.Count(), 0u);
  // The unknown field is ignored and does not make the parse fail.
  auto model = RewardModel::Parse(R"({"ifButtShow": true, "extra": 1})");
  ASSERT_TRUE(model);
  EXPECT_TRUE(model->ifButtShow);
  EXPECT_EQ(model->buttCloseCountdown, 0) << "a missing field keeps its default";
}

TEST_F(FiveStarRateTest, StoredTimesReadBackAndJunkDoesNot) {
  // A whole second, so the stored text loses nothing and the comparison can be exact. A time with
  // a fraction would come back smaller.
  const auto t = std::chrono::system_clock::from_time_t(1767000000);
  const std::string text = FiveStarRateScript::FormatLocalTime(t);
  EXPECT_EQ(FiveStarRateScript::ParseLocalTime(text), t);
  // Nothing, a date without a time, a valid time with text after it, and the wrong separators. The
  // third shows that the whole string must match, not just its start.
  for (const char* junk : {"", "12/27/2026", "12/27/2026 08:05:34 extra", "27.12.2026 08:05:34"})
    EXPECT_FALSE(FiveStarRateScript::ParseLocalTime(junk)) << junk;
}

}  // namespace

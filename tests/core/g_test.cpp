// G's shared values: cache freshness, the date marker, the store fallback
// link, the endpoints from the settings, the shared waits; NetWorkUtils.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <string>
#include <vector>

#include "core/G.h"
#include "core/NetWorkUtils.h"
#include "engine/core/Application.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/testing/WorldTest.h"

namespace {

namespace fixture {
// The suite shares the class's name, so the tests spell the class ::G.
class G : public engine::testing::WorldTest {
 protected:
  // The hooks and settings are static and outlive a test, so they are cleared here; otherwise a
  // channel set by one test would decide the links of the next.
  void TearDown() override {
    NativeFacts::channelName = nullptr;
    NativeFacts::bundleId = nullptr;
    ::G::SetSettings({});
    WorldTest::TearDown();
  }
};
}  // namespace fixture
using fixture::G;

// Ages are made by moving the file's write time back, so nothing waits. The rows place the limit
// between 23 and 25 hours without fixing it more closely.
TEST_F(G, IsCacheValidByAge) {
  using namespace std::chrono_literals;
  struct Case {
    const char* name;
    std::chrono::hours age;
    bool valid;
  };
  const std::vector<Case> cases = {{"fresh", 0h, true}, {"23h", 23h, true}, {"25h", 25h, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto path = temp / c.name;
    // The temporary stream closes at the end of this statement, so no late write can renew the
    // time set on the next line. The file must also exist for that call to succeed.
    std::ofstream(path) << "{}";
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - c.age);
    EXPECT_EQ(::G::IsCacheValid(path.string()), c.valid);
  }
  EXPECT_FALSE(::G::IsCacheValid((temp / "missing").string()));
  EXPECT_FALSE(::G::IsCacheValid(temp.string()));  // a folder is no cache file
  EXPECT_FALSE(::G::IsCacheValid(""));
}

// Here the file keeps its real write time and the caller's clock moves instead. A negative age
// counts as fresh.
TEST_F(G, IsCacheValidAgainstAGivenNow) {
  using namespace std::chrono_literals;
  auto path = temp / "data.json";
  std::ofstream(path) << "{}";
  auto now = std::chrono::system_clock::now();
  EXPECT_TRUE(::G::IsCacheValid(path.string(), now + 23h));
  EXPECT_TRUE(::G::IsCacheValid(path.string(), now - 1h));  // written "in the future": still fresh
  EXPECT_FALSE(::G::IsCacheValid(path.string(), now + 25h));
}

TEST_F(G, GetDateStringHasNoLeadingZeros) {
  struct Case {
    int year, month, day;
    const char* text;
  };
  const std::vector<Case> cases = {{2024, 3, 7, "2024-3-7"}, {1999, 12, 31, "1999-12-31"}, {2025, 10, 1, "2025-10-1"}};
  for (const auto& c : cases) {
    std::tm date{};
    // std::tm counts years from 1900 and months from 0, so 2024-3-7 is stored as 124, 2, 7.
    date.tm_year = c.year - 1900;
    date.tm_mon = c.month - 1;
    date.tm_mday = c.day;
    EXPECT_EQ(::G::GetDateString(date), c.text);
  }
  // Today: three plain numbers, none with a leading zero.
  std::string today = ::G::GetDateString();
  int year = 0, month = 0, day = 0;
  ASSERT_EQ(std::sscanf(today.c_str(), "%d-%d-%d", &year, &month, &day), 3) << today;
  // Reading with %d drops leading zeros, so "2024-03-07" would be rebuilt as "2024-3-7" and fail
  // the comparison.
  EXPECT_EQ(today, std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day));
  EXPECT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= 31) << today;
}

// The store page is chosen when the whole channel name equals "google" in any letter case.
// "googleplay" merely begins with it and gets the market link, as does an empty name.
TEST_F(G, DefaultUrlAndroidByChannel) {
  ::G::Settings settings;
  settings.storePageOfMakersApps = "https://store.example.invalid/maker";
  ::G::SetSettings(settings);
  NativeFacts::bundleId = [] { return std::string("com.example.paint"); };
  struct Case {
    const char* channel;
    const char* url;
  };
  const std::vector<Case> cases = {
      {"google", "https://store.example.invalid/maker"},
      {"Google", "https://store.example.invalid/maker"},
      {"GOOGLE", "https://store.example.invalid/maker"},
      {"huawei", "market://details?id=com.example.paint"},
      {"googleplay", "market://details?id=com.example.paint"},
      {"", "market://details?id=com.example.paint"},
  };
  for (const auto& c : cases) {
    std::string channel = c.channel;
    // The hook captures its own copy of the string, so it stays valid however long it is
    // installed.
    NativeFacts::channelName = [channel] { return channel; };
    EXPECT_EQ(::G::DEFAULT_URL_ANDROID(), c.url) << c.channel;
  }
}

TEST_F(G, DefaultUrlAndroidWithoutNativePart) {
  // With no bundleId hook set, the application's identifier fills the link.
  engine::Application::set_identifier("com.example.desktop");
  EXPECT_EQ(::G::DEFAULT_URL_ANDROID(), "market://details?id=com.example.desktop");

  // A failing hook is logged and treated as missing.
  engine::testing::LogCapture log;
  NativeFacts::channelName = []() -> std::string { throw std::runtime_error("bridge down"); };
  EXPECT_EQ(::G::DEFAULT_URL_ANDROID(), "market://details?id=com.example.desktop");
  EXPECT_TRUE(log.Contains("bridge down"));
}

// The three servers end in one slash, none and two; the expected addresses show that trailing
// slashes are dropped before the path is added.
TEST_F(G, EndpointsAreServerPlusPath) {
  ::G::SetSettings({"https://p.example.invalid/", "https://m.example.invalid", "https://r.example.invalid//", "x"});
  struct Case {
    std::string actual;
    const char* expected;
  };
  // The endpoint calls run while this table is built, so SetSettings has to come first.
  const std::vector<Case> cases = {
      {::G::BASE_PROMOTE_URL(), "https://p.example.invalid/promote_app"},
      {::G::AD_URL_INTERSITIAL(), "https://p.example.invalid/promote_app/cross/ad_info/v1"},
      {::G::AD_ICON_ENTRY_URL(), "https://p.example.invalid/promote_app/more/icon_info/v1"},
      {::G::BASE_URL(), "https://m.example.invalid"},
      {::G::AD_URL_MANAGE_INFO(), "https://m.example.invalid/moregame_manage/app/an/ad_manage_info/v0827"},
      {::G::REPORT_BASE_URL(), "https://r.example.invalid/v2"},
      {::G::REPORT_URL_AD(), "https://r.example.invalid/v2/promo"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);

  // The defaults are placeholders that never resolve.
  ::G::SetSettings({});
  for (const auto& url : {::G::BASE_URL(), ::G::settings().promoteServer, ::G::settings().reportServer,
                          ::G::settings().storePageOfMakersApps})
    EXPECT_TRUE(url.ends_with(".invalid")) << url;
}

// Marks each shared wait as it passes.
class Waiter : public engine::Component {
 public:
  // Game time at which each wait ended, in the order of the waits.
  std::vector<float> passedAt;
  // The coroutine keeps the bare pointer across its suspensions, so the component must live until
  // the last wait has passed.
  static engine::Routine Run(Waiter* self) {
    // Pointers rather than copies, so that both routines await the very same objects. The order
    // must match "lengths" in the test below.
    const engine::WaitForSeconds* waits[] = {&::G::QuarterSeconds, &::G::HalfSeconds, &::G::OneSecond, &::G::TwoSeconds,
                                             &::G::ThreeSeconds,  &::G::FiveSeconds, &::G::TenSeconds};
    for (const auto* wait : waits) {
      co_await *wait;
      self->passedAt.push_back(engine::Time::time());
    }
  }
};

TEST_F(G, SharedWaitsWorkInRoutines) {
  auto* waiter = engine::GameObject::Create("waiter")->AddComponent<Waiter>();
  // Two routines share the same wait objects.
  auto* other = engine::GameObject::Create("other")->AddComponent<Waiter>();
  waiter->StartRoutine(Waiter::Run(waiter));
  other->StartRoutine(Waiter::Run(other));
  // The waits add up to 21.75 s, so 22 s leaves a quarter second for frames that overshoot.
  Step(2200, 0.01f);  // 22 s of game time
  const std::vector<float> lengths = {0.25f, 0.5f, 1.f, 2.f, 3.f, 5.f, 10.f};
  for (auto* w : {waiter, other}) {
    // Stops here if a routine did not finish, since the loop below indexes passedAt by the length
    // of the list.
    ASSERT_EQ(w->passedAt.size(), lengths.size());
    float from = 0.f;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
      // A wait ends on a frame boundary, hence a tolerance of one and a half frames of 0.01 s.
      EXPECT_NEAR(w->passedAt[i] - from, lengths[i], 0.015f) << i;
      // Measuring from the actual end of the previous wait keeps the overshoots from adding up.
      from = w->passedAt[i];
    }
  }
}

bool IsAddress(int family, std::string text) {
  // "fe80::1%eth0" becomes "fe80::1", because inet_pton takes no scope. Without a "%" find returns
  // npos and the whole text stays.
  text = text.substr(0, text.find('%'));  // IPv6 scope
  // 16 bytes hold an IPv6 address; IPv4 fills the first 4.
  unsigned char buffer[16];
  // inet_pton returns 1 for a valid address, 0 for malformed text and -1 for an unknown family.
  return inet_pton(family, text.c_str(), buffer) == 1;
}

TEST_F(G, GetIPGivesAnAddressOfTheAskedFamily) {
  auto v4 = NetWorkUtils::GetIP(NetWorkUtils::ADDRESSFAM::IPv4);
  ASSERT_TRUE(v4.has_value());
  // A machine without a suitable address may give an empty text, which differs from no value at
  // all.
  EXPECT_TRUE(v4->empty() || IsAddress(AF_INET, *v4)) << *v4;
  // Without IPv6 support there is no answer at all.
  auto v6 = NetWorkUtils::GetIP(NetWorkUtils::ADDRESSFAM::IPv6);
  if (v6) {
    EXPECT_TRUE(v6->empty() || IsAddress(AF_INET6, *v6)) << *v6;
  }
}

}  // namespace

// The device facts' readers: the native part's answer when a hook is
// installed, a fixed fallback without one, and a logged fallback when it fails.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/NativeFacts.h"
#include "engine/testing/WorldTest.h"

namespace {

// Checks each reader of NativeFacts in three states: no hook, a working hook and, for the app
// version, a hook that throws. The hooks are static members shared by the whole test program, so a
// test installs them by assignment and TearDown clears them again.
class NativeFactsTest : public engine::testing::WorldTest {
 protected:
  // A hook left installed would answer in later tests and break the one that expects fallbacks, so
  // all six are set back to null.
  void TearDown() override {
    NativeFacts::channelName = NativeFacts::appVersionName = NativeFacts::deviceId = NativeFacts::osFullName = nullptr;
    NativeFacts::channelLanguage = nullptr;
    NativeFacts::packagedText = nullptr;
    WorldTest::TearDown();
  }
};

TEST_F(NativeFactsTest, WithoutTheNativePartTheReadersGiveTheirFallbacks) {
  engine::testing::LogCapture log;
  EXPECT_EQ(NativeFacts::ChannelName(), "unknown");
  EXPECT_EQ(NativeFacts::AppVersionName(), "");
  EXPECT_EQ(NativeFacts::DeviceId(), "");
  EXPECT_EQ(NativeFacts::OsFullName(), "");
  EXPECT_EQ(NativeFacts::ChannelLanguage(), engine::SystemLanguage::English);
  EXPECT_EQ(NativeFacts::PackagedText("summary.json"), "");
  // Here a missing hook for packaged text is logged with the file's name as well as giving an
  // empty text.
  EXPECT_TRUE(log.Contains("no reader for the packaged file summary.json"));
}

TEST_F(NativeFactsTest, InstalledHooksAnswerAndAFailingOneIsLoggedAsMissing) {
  NativeFacts::channelName = [] { return std::string("google"); };
  NativeFacts::appVersionName = [] { return std::string("2.5.0"); };
  NativeFacts::deviceId = [] { return std::string("ad-id"); };
  NativeFacts::osFullName = [] { return std::string("Android 13"); };
  NativeFacts::channelLanguage = [] { return engine::SystemLanguage::Chinese; };
  // Echoes its argument, which proves that the reader passes the path through unchanged.
  NativeFacts::packagedText = [](const std::string& path) { return "text of " + path; };
  EXPECT_EQ(NativeFacts::ChannelName(), "google");
  EXPECT_EQ(NativeFacts::AppVersionName(), "2.5.0");
  EXPECT_EQ(NativeFacts::DeviceId(), "ad-id");
  EXPECT_EQ(NativeFacts::OsFullName(), "Android 13");
  EXPECT_EQ(NativeFacts::ChannelLanguage(), engine::SystemLanguage::Chinese);
  EXPECT_EQ(NativeFacts::PackagedText("a.json"), "text of a.json");

  engine::testing::LogCapture log;
  // The explicit return type is needed: a lambda that only throws would be deduced as returning
  // void and would not fit a hook that returns a string.
  NativeFacts::appVersionName = []() -> std::string { throw std::runtime_error("bridge down"); };
  // The exception stops inside the reader, so the caller sees the same empty text as with no hook,
  // and the log carries the exception's message.
  EXPECT_EQ(NativeFacts::AppVersionName(), "");
  EXPECT_TRUE(log.Contains("NativeFacts: asking the native part for the app version failed: bridge down"));
}

}  // namespace

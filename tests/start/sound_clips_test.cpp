// Sound clips through the asset front door: a sub-game pack's own clips play
// (also on the packs-only pattern of a device), built-in clips still do, and
// a clip that is nowhere is logged.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "content/AssetBundleSubGameManager.h"
#include "content/LoadPattern.h"
#include "content/ResourcesManager.h"
#include "engine/core/GameObject.h"
#include "engine/testing/Sounds.h"
#include "shell/ZNApplication.h"
#include "shell/ZNSound2D.h"
#include "shell/lua/QualaManager.h"
#include "start/GameManager.h"
#include "tests/start/start_test_support.h"

namespace {

using engine::testing::LogCapture;
using engine::testing::SilentWav;

// The bool parameter is packsOnly. False keeps the load pattern the base fixture leaves in place,
// true swaps in AssetBundleLoadPattern.
class SoundClipsTest : public start_test::StartTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SoundClipsTest, ASubGamePacksClipsPlayAndBuiltInOnesStillDo) {
  const bool packsOnly = GetParam();
  auto sources = start_test::GameSources("paint");
  sources.emplace_back("Assets/Game/paint/Audio/pop.wav", SilentWav(0.5f));
  sources.emplace_back("Assets/Game/paint/Audio/theme.wav", SilentWav(2.f));
  BuildPack(R"({"pack": "paint", "version": 1, "bundles": [
      {"name": "paint/scripts.bundle", "assets": ["Assets/Game/paint/LuaScripts/"]},
      {"name": "paint/audio.bundle", "assets": ["Assets/Game/paint/Audio/"]}]})",
            sources, packaged / "AssetBundle");
  // The pack's two bundles cover only Assets/Game/paint/, so "popup" can be found only as a
  // built-in resource. In the packs-only run this shows that the sound lookup still falls back to
  // built-in clips.
  WriteResource("Audio/popup.wav", SilentWav(0.5f));  // a panel sound, built in
  // Set before ZNApplication is added, so start-up and the game start already run under this
  // pattern.
  if (packsOnly) ResourcesManager::LoadPattern = std::make_shared<AssetBundleLoadPattern>();
  engine::GameObject::Create("Root")->AddComponent<ZNApplication>();

  bool started = false;
  // The start completes over later steps, so the flag is polled. The handler goes in before
  // StartGame so that the call cannot be missed.
  GameManager::Instance()->onStartGameCallback.Add([&] { started = true; });
  GameManager::Instance()->StartGame("paint");
  ASSERT_TRUE(StepUntil([&] { return started; }));
  ASSERT_TRUE(AssetBundleSubGameManager::Instance()->IsReady());

  // Created after start-up, so the error count at the end covers just the calls made by the script
  // below.
  LogCapture log;
  auto& state = QualaManager::Instance()->GetLuaEnv()->state();
  auto result = state.DoString(R"(
    Own = host.ZNSound2D.PlayEffect("pop.wav")
    Panel = host.ZNSound2D.PlayEffect("popup")
    Missing = host.ZNSound2D.PlayEffect("none.wav")
    host.ZNSound2D.PlayBackgroundMusic("theme.wav")
  )");
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(state.Get<int>("Own").value_or(0), 1025) << "the game's own clip";
  // Ids are handed out in play order, 1025 then 1026, so reordering the script's calls changes
  // both numbers. A clip that is not found gives -1.
  EXPECT_EQ(state.Get<int>("Panel").value_or(0), 1026) << "a built-in clip";
  EXPECT_EQ(state.Get<int>("Missing").value_or(0), -1);
  EXPECT_TRUE(log.Contains("ZNSound2D: not found audio clip none.wav"));
  // The script takes no result from PlayBackgroundMusic, so the absent log line is what shows that
  // theme.wav was found.
  EXPECT_FALSE(log.Contains("not found audio clip theme.wav"));
  EXPECT_TRUE(ZNSound2D::IsPlaying(1025));
  EXPECT_EQ(log.Count(engine::LogType::Error), 0);
}

INSTANTIATE_TEST_SUITE_P(Patterns, SoundClipsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "PacksOnly" : "Default");
                         });

}  // namespace

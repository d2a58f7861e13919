// The app's root object (one instance, survives scene loads, native messages,
// app events) and its sound player (music, pooled effects, the free-source
// sweep and the three mute switches in the preferences store).
#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Prefs.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/World.h"
#include "engine/native/Bridge.h"
#include "engine/testing/Sounds.h"
#include "engine/testing/WorldTest.h"
#include "shell/ZNApplication.h"
#include "shell/ZNSound2D.h"

namespace root_sound_test {

using engine::AudioEventType;
using engine::AudioListener;
using engine::AudioSource;
using engine::GameObject;
using engine::LogType;
using engine::testing::LogCapture;
using Sound = ::ZNSound2D;
using App = ::ZNApplication;

using engine::testing::SilentWav;

// Gives each test a fresh world with four silent clips and short ways to the root object, its
// audio sources and the recorded audio events. The two suites below derive from it only to group
// the tests under the names of the classes they cover. Those suite names hide the global classes
// inside this namespace, so test bodies use the aliases App and Sound. Playback is checked through
// the recorder and the sources' state, and time moves only when a test calls Step.
class RootSoundTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    RegisterRootAndSoundTypes();
    // The lengths matter to the timing tests: tick (0.05 s) ends within a few frames, while long
    // (5 s) is still playing at the end of the longest timeline, about 3 s.
    WriteResource("Audio/theme.wav", SilentWav(1.f));
    WriteResource("Audio/menu.wav", SilentWav(1.f));
    WriteResource("Audio/tick.wav", SilentWav(0.05f));
    WriteResource("Audio/long.wav", SilentWav(5.f));
  }

  // The root object as the first scene would make it.
  App* MakeRoot() { return GameObject::Create("Boot")->AddComponent<App>(); }
  // Finds the object under the root's fixed name, although MakeRoot creates it as "Boot": adding
  // the component renames it.
  GameObject* Root() { return GameObject::Find(App::kObjectName); }
  // Goes through Root() without a null check, so a test must call MakeRoot first. The count
  // includes the music source, so it is one more than the number of effect sources.
  std::vector<AudioSource*> Sources() { return Root()->GetComponents<AudioSource>(); }
  // The music source is the first one the player adds.
  AudioSource* Music() { return Sources().at(0); }

  engine::RecordingAudioBackend& Rec() { return *engine::Audio::Recorder(); }

  // Ends this world and its preferences as a restart of the app does.
  void Restart() {
    // With the world and the loaded preferences both dropped, a value read afterwards has to come
    // from what was saved.
    engine::World::Reset();
    engine::Prefs::Reset();
  }

  // Picks the setter by the key's text, not its address. A key that matches neither of the first
  // two is taken as the background switch, so pass only the three key constants.
  static void SetMuteSwitch(const char* key, bool on) {
    if (std::string(key) == Sound::kMuteKey) Sound::set_Mute(on);
    else if (std::string(key) == Sound::kMuteSoundEffectKey) Sound::set_MuteSoundEffect(on);
    else Sound::set_MuteBackground(on);
  }
  static bool MuteSwitch(const char* key) {
    if (std::string(key) == Sound::kMuteKey) return Sound::Mute();
    if (std::string(key) == Sound::kMuteSoundEffectKey) return Sound::MuteSoundEffect();
    return Sound::MuteBackground();
  }
};

// ================================================================ the root object

class ZNApplication : public RootSoundTest {};

TEST_F(ZNApplication, CreationNamesTheObjectFixesTheFrameRateAndAddsThePlayer) {
  EXPECT_EQ(App::AppInstance(), nullptr);
  // Starts from a different rate, so the 60 expected below can only have been set by the new
  // component.
  engine::Application::set_targetFrameRate(30);
  App* app = MakeRoot();
  EXPECT_EQ(App::AppInstance(), app);
  EXPECT_EQ(app->gameObject()->name(), "_KPLibraryOrvane_");
  EXPECT_EQ(engine::Application::targetFrameRate(), 60);
  EXPECT_NE(app->GetComponent<Sound>(), nullptr);
  EXPECT_NE(app->GetComponent<AudioListener>(), nullptr);
  // Only the music source exists at creation; sources for effects are added as effects are played.
  ASSERT_EQ(Sources().size(), 1u);
  EXPECT_TRUE(Music()->loop());
  EXPECT_FALSE(Music()->playOnAwake());
  EXPECT_FALSE(Music()->isPlaying());
  EXPECT_TRUE(app->gameObject()->scene()->isPersistent());
}

TEST_F(ZNApplication, SurvivesSceneLoadsAndOnlyTheFirstInstanceLives) {
  WriteResource("Scenes/Boot.scene",
                R"({"objects": [{"name": "Root", "components": [{"type": "ZNApplication"}]}]})");
  // This scene has no root of its own, so a root found after loading it must be the one carried
  // over from the first scene.
  WriteResource("Scenes/Menu.scene", R"({"objects": [{"name": "Panel"}]})");
  ASSERT_NE(engine::SceneManager::LoadScene("Boot"), nullptr);
  App* first = App::AppInstance();
  ASSERT_NE(first, nullptr);
  // The reference turns false once its object is destroyed, which a plain pointer could not show.
  engine::Ref<App> firstRef = first;

  ASSERT_NE(engine::SceneManager::LoadScene("Menu"), nullptr);
  Step();
  EXPECT_TRUE(firstRef);
  EXPECT_NE(GameObject::Find("Panel"), nullptr);
  EXPECT_EQ(Root(), first->gameObject());

  // The first scene again: its new root sees the old one and goes.
  LogCapture log;
  ASSERT_NE(engine::SceneManager::LoadScene("Boot"), nullptr);
  // Runs a frame before counting, so a destruction put off until the frame's end would be finished
  // too.
  Step();
  EXPECT_EQ(log.Count(
                "KPLibrary: There can be only one instance for ZNApplication. This gameObject would be destroyed"),
            1);
  EXPECT_EQ(log.Count(LogType::Error), 1);
  EXPECT_TRUE(firstRef);
  EXPECT_EQ(App::AppInstance(), first);
  EXPECT_EQ(engine::FindObjectsOfType<App>().size(), 1u);
  // The rejected root must not leave a second sound player behind either.
  EXPECT_EQ(engine::FindObjectsOfType<Sound>().size(), 1u);
}

TEST_F(ZNApplication, RaisesItsEventsForSubscribers) {
  App* app = MakeRoot();
  // Without subscribers nothing happens.
  app->ApplicationDidEnterBackground();
  app->ApplicationWillEnterForeground();
  app->OnMoreGameEvent(MoreGameEvent::Show);

  std::vector<std::string> heard;
  app->onApplicationDidEnterBackground.Add([&] { heard.push_back("background"); });
  app->onApplicationWillEnterForeground.Add([&] { heard.push_back("foreground"); });
  app->onMoreGameEventCallback.Add([&](MoreGameEvent e) { heard.push_back("more " + std::to_string(int(e))); });
  app->ApplicationDidEnterBackground();
  app->ApplicationWillEnterForeground();
  app->OnMoreGameEvent(MoreGameEvent::Selected);
  // Besides the order, this fixes the number behind MoreGameEvent::Selected at 2.
  EXPECT_EQ(heard, (std::vector<std::string>{"background", "foreground", "more 2"}));
}

TEST_F(ZNApplication, NativeMessagesReachTheBridge) {
  MakeRoot();
  std::vector<MoreGameEvent> heard;
  App::AppInstance()->onMoreGameEventCallback.Add([&](MoreGameEvent e) { heard.push_back(e); });
  // The bridge turns actions 68, 69 and 70 into the more-games events.
  for (const char* text : {"0#$#x#$#68", "0#$#x#$#69", "0#$#x#$#70"})
    Root()->SendMessage("Native_Callback", std::any(std::string(text)));
  // The action is the last of the fields separated by "#$#": 68 arrives as Show, 69 as Close and
  // 70 as Selected, in sending order.
  EXPECT_EQ(heard, (std::vector<MoreGameEvent>{MoreGameEvent::Show, MoreGameEvent::Close, MoreGameEvent::Selected}));

  LogCapture log;
  // The argument travels as std::any, so the receiver has to cope with a wrong type. An int must
  // give a log line and no event, leaving the three heard so far.
  Root()->SendMessage("Native_Callback", std::any(42));
  EXPECT_TRUE(log.Contains("ZNApplication: Native_Callback needs a text argument; message ignored"));
  EXPECT_EQ(heard.size(), 3u);
}

TEST_F(ZNApplication, BackgroundAndForegroundNoticesByNameReachSubscribers) {
  struct Custom : App {
    std::vector<std::string> seen;
    void ApplicationDidEnterBackground() override {
      seen.push_back("own background");
      // The base method is what raises the event. An override that leaves out this call would keep
      // "background" from the subscribers.
      App::ApplicationDidEnterBackground();
    }
  };
  Custom* app = GameObject::Create("Boot")->AddComponent<Custom>();
  std::vector<std::string> heard;
  app->onApplicationDidEnterBackground.Add([&] { heard.push_back("background"); });
  app->onApplicationWillEnterForeground.Add([&] { heard.push_back("foreground"); });

  // As the native part sends them: to the root object by name, on the next frame.
  engine::native::Bridge::SendMessage(App::kObjectName, "ApplicationDidEnterBackground", "");
  engine::native::Bridge::SendMessage(App::kObjectName, "ApplicationWillEnterForeground", "");
  // Sending only queues the messages: nothing may run inside the sender's call, and both arrive in
  // order during the next Step.
  EXPECT_TRUE(heard.empty());
  Step();
  EXPECT_EQ(heard, (std::vector<std::string>{"background", "foreground"}));
  EXPECT_EQ(app->seen, (std::vector<std::string>{"own background"})) << "a subclass's override is the one that runs";
}

TEST_F(ZNApplication, StartRunsTheStartHookOfSubclasses) {
  struct Custom : App {
    int started = 0;
    void OnApplicationStart() override { ++started; }
  };
  auto* app = GameObject::Create("Boot")->AddComponent<Custom>();
  // The hook belongs to the first frame, not to AddComponent, so a caller can still set the object
  // up after adding it. The three frames that follow show that it runs once, not per frame.
  EXPECT_EQ(app->started, 0);
  Step(3);
  EXPECT_EQ(app->started, 1);
}

// ================================================================ the player

class ZNSound2D : public RootSoundTest {};

TEST_F(ZNSound2D, SwitchesPersistUnderTheirKeysAcrossARestart) {
  for (const char* key : {Sound::kMuteKey, Sound::kMuteSoundEffectKey, Sound::kMuteBackgroundKey}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(MuteSwitch(key));  // absent is off
    // Checked after the read above, to show that reading an absent switch does not write a default
    // into the store.
    EXPECT_FALSE(engine::Prefs::HasKey(key));
    SetMuteSwitch(key, true);  // saves the store itself
    Restart();
    // The fallback of -1 tells a missing key from a stored value. Switching off is likewise stored
    // as 0 and does not remove the key.
    EXPECT_EQ(engine::Prefs::GetInt(key, -1), 1);
    EXPECT_TRUE(MuteSwitch(key));
    SetMuteSwitch(key, false);
    Restart();
    EXPECT_EQ(engine::Prefs::GetInt(key, -1), 0);
    EXPECT_FALSE(MuteSwitch(key));
  }
}

TEST_F(ZNSound2D, MuteSetsTheGlobalVolumeAndTellsSubscribers) {
  MakeRoot();
  std::vector<bool> heard;
  Sound::OnMuteCallback.Add([&](bool isMute) { heard.push_back(isMute); });
  for (bool on : {true, false, true}) {
    SCOPED_TRACE(on);
    Sound::set_Mute(on);
    EXPECT_EQ(AudioListener::volume(), on ? 0.f : 1.f);
    EXPECT_EQ(Sound::Mute(), on);
  }
  EXPECT_EQ(heard, (std::vector<bool>{true, false, true}));
  // Mute is read from the store on every read; the other two are read once.
  EXPECT_FALSE(Sound::MuteSoundEffect());
  // Both keys are changed past the setters. Mute was left on by the loop and now reads off at
  // once; the effect switch was read as off just above and stays off despite the stored 1.
  engine::Prefs::SetInt(Sound::kMuteKey, 0);
  engine::Prefs::SetInt(Sound::kMuteSoundEffectKey, 1);
  EXPECT_FALSE(Sound::Mute());
  EXPECT_FALSE(Sound::MuteSoundEffect());
}

TEST_F(ZNSound2D, MuteAtStartUpSilencesBeforeAnySound) {
  engine::Prefs::SetInt(Sound::kMuteKey, 1);
  engine::Prefs::SetInt(Sound::kMuteBackgroundKey, 1);
  // Writing the keys directly skips the setters, which save by themselves, so without this call
  // the values would not outlive the restart.
  engine::Prefs::Save();
  Restart();
  MakeRoot();
  EXPECT_EQ(AudioListener::volume(), 0.f);
  EXPECT_TRUE(Music()->mute());
  EXPECT_TRUE(Rec().events().empty());
  Sound::PlayBackgroundMusic("theme");
  ASSERT_NE(Rec().Last(AudioEventType::Play), nullptr);
  // Mute does not refuse the music: the play is still recorded, only with an effective volume of
  // 0.
  EXPECT_EQ(Rec().Last(AudioEventType::Play)->effectiveVolume, 0.f);
}

TEST_F(ZNSound2D, SameMusicTwiceKeepsPlayingAndStopLetsItStartAgain) {
  MakeRoot();
  LogCapture log;
  Sound::PlayBackgroundMusic("theme", 0.7f);
  EXPECT_TRUE(log.Contains("PlayBackgroundMusic Audio/theme"));
  EXPECT_TRUE(Music()->isPlaying());
  EXPECT_EQ(Music()->clip()->name(), "theme");
  EXPECT_FLOAT_EQ(Music()->volume(), 0.7f);
  Step(10);
  Sound::PlayBackgroundMusic("theme");
  // Still one play event, because a request for the name already set is taken as a repeat.
  EXPECT_EQ(Rec().Count(AudioEventType::Play, "theme"), 1);
  EXPECT_GT(Music()->time(), 0.1f);  // not restarted

  // Also while paused the same name changes nothing.
  Sound::PauseBackgroundMusic();
  Sound::PlayBackgroundMusic("theme");
  EXPECT_FALSE(Music()->isPlaying());
  Sound::ResumeBackgroundMusic();
  EXPECT_TRUE(Music()->isPlaying());

  // Stopping must also forget the remembered name, or the next request for "theme" would count as
  // a repeat and stay silent.
  Sound::StopBackgroundMusic();
  EXPECT_FALSE(Music()->isPlaying());
  Sound::PlayBackgroundMusic("theme");
  EXPECT_TRUE(Music()->isPlaying());
  // The two plays are the first request and the one after the stop. Resuming from the pause adds
  // none.
  EXPECT_EQ(Rec().Count(AudioEventType::Play, "theme"), 2);

  // Another name switches the music, after its delay.
  Sound::PlayBackgroundMusic("menu", 1.f, 0.5f);
  EXPECT_EQ(Music()->clip()->name(), "menu");
  EXPECT_FLOAT_EQ(Rec().Last(AudioEventType::Play)->delay, 0.5f);
  EXPECT_TRUE(Rec().Last(AudioEventType::Play)->loop);
}

TEST_F(ZNSound2D, MissingClipsAreLoggedAndChangeNothing) {
  MakeRoot();
  Sound::PlayBackgroundMusic("theme");
  std::size_t before = Rec().events().size();
  LogCapture log;
  Sound::PlayBackgroundMusic("nope");
  EXPECT_EQ(Sound::PlayEffect("nope"), -1);
  Sound::PlayEffectOneShot("nope");
  // The music request logs two lines, the request itself and the miss; the two effect requests log
  // one each.
  ASSERT_EQ(log.lines().size(), 4u);
  EXPECT_EQ(log.lines()[0].message, "PlayBackgroundMusic Audio/nope");
  EXPECT_EQ(log.lines()[1].message, "ZNSound2D: not found audio clip nope");
  EXPECT_EQ(log.lines()[1].type, LogType::Log);  // music: info
  for (int i : {2, 3}) {
    EXPECT_EQ(log.lines()[static_cast<std::size_t>(i)].message, "ZNSound2D: not found audio clip nope");
    EXPECT_EQ(log.lines()[static_cast<std::size_t>(i)].type, LogType::Warning);  // effects: warning
  }
  // No new audio event means that the failed request did not stop the running music, and the next
  // check shows that the failed effect added no source.
  EXPECT_EQ(Rec().events().size(), before);
  EXPECT_EQ(Sources().size(), 1u);
  EXPECT_EQ(Music()->clip()->name(), "theme");
  // The remembered name is still the playing music.
  Sound::PlayBackgroundMusic("theme");
  // Had the failed request been remembered as "nope", this call would have started "theme" again
  // and the count would be 2.
  EXPECT_EQ(Rec().Count(AudioEventType::Play, "theme"), 1);
}

TEST_F(ZNSound2D, MuteBackgroundMutesTheMusicAtOnce) {
  MakeRoot();
  Sound::PlayBackgroundMusic("theme");
  Sound::set_MuteBackground(true);
  EXPECT_TRUE(Music()->mute());
  // The switch mutes the source and leaves it playing, so the music is simply audible again once
  // the switch is off.
  EXPECT_TRUE(Music()->isPlaying());
  Sound::set_MuteBackground(false);
  EXPECT_FALSE(Music()->mute());
}

TEST_F(ZNSound2D, MuteSoundEffectRefusesNewEffectsOnly) {
  MakeRoot();
  int playing = Sound::PlayEffect("long");
  // Effect ids start at 1025 and go up by one with each effect played; -1 means nothing was
  // played.
  ASSERT_EQ(playing, 1025);
  Sound::set_MuteSoundEffect(true);
  EXPECT_EQ(Sound::PlayEffect("tick"), -1);
  EXPECT_EQ(Sound::PlayEffect(engine::AudioClip::Create("made", 1.f)), -1);
  Sound::PlayEffectOneShot("tick");
  EXPECT_EQ(Sources().size(), 2u);  // music and the effect from before
  EXPECT_EQ(Rec().Count(AudioEventType::OneShot), 0);
  EXPECT_TRUE(Sound::IsPlaying(playing));
  Sound::set_MuteSoundEffect(false);
  // The refused requests used up no id, so the next effect follows 1025 directly.
  EXPECT_EQ(Sound::PlayEffect("tick"), 1026);
}

TEST_F(ZNSound2D, ThreeEffectsInOneFrameGetIdsAndTheFirstTwoArePooled) {
  MakeRoot();
  std::vector<int> ids;
  for (int i = 0; i < 3; ++i) ids.push_back(Sound::PlayEffect("tick", i == 2, 0.5f));
  EXPECT_EQ(ids, (std::vector<int>{1025, 1026, 1027}));
  // The pool holds the first two effect sources. Later ones are extra and are destroyed when
  // stopped or swept.
  const std::vector<bool> pooled = {true, true, false};
  for (std::size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(ids[i]);
    auto info = Sound::FindEffect(ids[i]);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->KeyEffectId, ids[i]);
    EXPECT_EQ(info->IsInPool, pooled[i]);
    EXPECT_FALSE(info->IsPause);
    ASSERT_TRUE(info->Source);
    EXPECT_FALSE(info->Source->playOnAwake());
    EXPECT_FLOAT_EQ(info->Source->volume(), 0.5f);
    EXPECT_EQ(info->Source->loop(), i == 2);
    EXPECT_TRUE(Sound::IsPlaying(ids[i]));
  }
  EXPECT_EQ(Sources().size(), 4u);
  EXPECT_FALSE(Sound::FindEffect(1028).has_value());
  EXPECT_FALSE(Sound::IsPlaying(1028));
}

TEST_F(ZNSound2D, AFinishedEffectIsReusedOnlyAfterItsMinimumPlayTime) {
  MakeRoot();
  int first = Sound::PlayEffect("tick");  // 0.05 s
  auto firstSource = Sound::FindEffect(first)->Source;
  Step(4, 0.02f);  // 0.08 s: done playing, but started less than 0.1 s ago
  EXPECT_FALSE(Sound::IsPlaying(first));
  int second = Sound::PlayEffect("tick");
  EXPECT_EQ(second, 1026);
  EXPECT_FALSE(Sound::FindEffect(second)->Source == firstSource);
  // The music source and one for each effect: the first had finished but could not be taken yet.
  EXPECT_EQ(Sources().size(), 3u);

  Step(2, 0.02f);  // 0.12 s after the first started
  // The second effect started at 0.08 s and is only 0.04 s into its 0.05 s, so the first source is
  // the only free one.
  int third = Sound::PlayEffect("long", true, 0.3f, 0.2f);
  EXPECT_EQ(third, 1027);
  EXPECT_EQ(Sources().size(), 3u);
  EXPECT_FALSE(Sound::FindEffect(first).has_value());  // its entry left the map
  auto reused = Sound::FindEffect(third);
  ASSERT_TRUE(reused.has_value());
  // The same component now serves a new id with a new clip, loop flag and delay. A caller holding
  // the old id finds nothing instead of controlling the new effect.
  EXPECT_TRUE(reused->Source == firstSource);
  EXPECT_TRUE(reused->IsInPool);
  EXPECT_TRUE(reused->Source->loop());
  EXPECT_EQ(reused->Source->clip()->name(), "long");
  EXPECT_FLOAT_EQ(Rec().Last(AudioEventType::Play)->delay, 0.2f);
}

TEST_F(ZNSound2D, APausedEffectIsNotReusedUntilResumed) {
  MakeRoot();
  int first = Sound::PlayEffect("long");
  // 0.15 s is past the 0.1 s minimum play time, so from here only the pause protects the source
  // from reuse.
  Step(3, 0.05f);
  Sound::PauseEffect(first);
  EXPECT_FALSE(Sound::IsPlaying(first));
  EXPECT_TRUE(Sound::FindEffect(first)->IsPause);
  int second = Sound::PlayEffect("tick");
  EXPECT_EQ(Sources().size(), 3u);  // a new source, not the paused one
  // The second effect is now finished and also past its minimum play time, which makes its source
  // the one to reuse below.
  Step(3, 0.05f);
  Sound::ResumeEffect(first);
  EXPECT_TRUE(Sound::IsPlaying(first));
  EXPECT_FALSE(Sound::FindEffect(first)->IsPause);
  // The finished second one is free now; the resumed first is playing.
  int third = Sound::PlayEffect("tick");
  EXPECT_EQ(Sources().size(), 3u);
  EXPECT_FALSE(Sound::FindEffect(second).has_value());
  EXPECT_TRUE(Sound::FindEffect(first).has_value());
  EXPECT_TRUE(Sound::IsPlaying(third));
}

TEST_F(ZNSound2D, SweepDropsFinishedSourcesOutsideThePoolEverySecond) {
  MakeRoot();
  // The player starts at 0.035 s, so sweeps fall due at 1.035, 2.035 and 3.035 s and run on the
  // first frames past that: 30, 59 and 87. The beat does not drift; a timer counted from the last
  // sweep's frame would reach the third only at 3.08 s.
  const float dt = 0.035f;
  Step(1, dt);  // the player starts: sweeps at about 1.05 s, 2.065 s and 3.045 s
  // Started at 0.035 s, this clip ends at 2.535 s. The pool is therefore still busy when the later
  // tick is played at 1.995 s, yet finished by the third sweep.
  auto mid = engine::AudioClip::Create("mid", 2.5f);
  // The order of these calls matters: the first two take the pool places, which leaves the
  // finished, the playing and the paused effect outside, where the sweep looks.
  int poolA = Sound::PlayEffect(mid);
  int poolB = Sound::PlayEffect(mid);
  int done = Sound::PlayEffect("tick");
  int playing = Sound::PlayEffect("long");
  int paused = Sound::PlayEffect("long");
  Sound::PauseEffect(paused);
  auto doneSource = Sound::FindEffect(done)->Source;
  Step(28, dt);  // 1.015 s: finished, but no sweep yet
  EXPECT_TRUE(Sound::FindEffect(done).has_value());
  Step(1, dt);  // 1.05 s
  EXPECT_FALSE(Sound::FindEffect(done).has_value());
  EXPECT_FALSE(doneSource);
  // Left are the music, two pool sources, the playing and the paused effect.
  EXPECT_EQ(Sources().size(), 5u);

  Step(27, dt);  // 1.995 s: every other effect plays or is paused, so a new source
  int recent = Sound::PlayEffect("tick");
  EXPECT_EQ(Sources().size(), 6u);
  Step(2, dt);  // 2.065 s: finished 0.02 s ago, started only 0.07 s ago
  EXPECT_FALSE(Sound::IsPlaying(recent));
  // The minimum play time of 0.1 s holds for the sweep as well as for reuse, so this source waits
  // for the next beat.
  EXPECT_TRUE(Sound::FindEffect(recent).has_value());

  Step(28, dt);  // 3.045 s
  EXPECT_FALSE(Sound::FindEffect(recent).has_value());
  EXPECT_EQ(Sources().size(), 5u);
  for (int id : {poolA, poolB}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(Sound::FindEffect(id).has_value());
    EXPECT_FALSE(Sound::IsPlaying(id));  // finished, but pool sources stay
  }
  EXPECT_TRUE(Sound::IsPlaying(playing));
  ASSERT_TRUE(Sound::FindEffect(paused).has_value());
  EXPECT_TRUE(Sound::FindEffect(paused)->IsPause);
}

TEST_F(ZNSound2D, StoppingKeepsPoolSourcesAndDestroysTheOthers) {
  MakeRoot();
  int a = Sound::PlayEffect("long");
  int b = Sound::PlayEffect("long");
  int c = Sound::PlayEffect("long");
  int d = Sound::PlayEffect("long");
  // Paused first, so that the stop is also seen to clear the pause mark; a source still marked as
  // paused would not be reused.
  Sound::PauseEffect(a);
  Sound::StopEffect(-1);  // ignored
  Sound::StopEffect(a);
  auto info = Sound::FindEffect(a);
  ASSERT_TRUE(info.has_value());
  EXPECT_FALSE(info->IsPause);
  EXPECT_FALSE(info->Source->isPlaying());
  // A stopped pool source keeps its entry and id but lets go of its clip.
  EXPECT_EQ(info->Source->clip(), nullptr);
  auto cSource = Sound::FindEffect(c)->Source;
  Sound::StopEffect(c);
  EXPECT_FALSE(Sound::FindEffect(c).has_value());
  // The source is gone without a Step in between, so a reference kept to an extra source is dead
  // as soon as its effect is stopped.
  EXPECT_FALSE(cSource);
  EXPECT_EQ(Sources().size(), 4u);

  Sound::StopAllEffect();
  EXPECT_TRUE(Sound::FindEffect(b).has_value());
  EXPECT_FALSE(Sound::IsPlaying(b));
  EXPECT_FALSE(Sound::FindEffect(d).has_value());
  // The music and the two pool sources remain. The frame below checks that nothing more is removed
  // later.
  EXPECT_EQ(Sources().size(), 3u);
  Step();
  EXPECT_EQ(Sources().size(), 3u);
}

TEST_F(ZNSound2D, OneShotEffectsPlayOnTheMusicSource) {
  MakeRoot();
  Sound::PlayEffectOneShot("tick", 0.5f);
  const auto* shot = Rec().Last(AudioEventType::OneShot);
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->clip, "tick");
  // One-shots borrow the music source, so they add no source and get no id. They cannot be paused
  // or stopped through the effect calls.
  EXPECT_EQ(shot->source, Music()->GetInstanceID());
  EXPECT_FLOAT_EQ(shot->volume, 0.5f);
  EXPECT_EQ(Sources().size(), 1u);
  EXPECT_FALSE(Sound::FindEffect(1025).has_value());
  Sound::PlayEffectOneShot(engine::AudioClip::Create("made", 1.f));
  EXPECT_EQ(Rec().Count(AudioEventType::OneShot), 2);
}

TEST_F(ZNSound2D, ListenerCanBeRemovedAndCreatedOnce) {
  App* app = MakeRoot();
  // The player's creation already added a listener. It is removed first, so the two calls below
  // cover both the missing and the existing case.
  Sound::RemoveAudioListener();
  EXPECT_EQ(app->GetComponent<AudioListener>(), nullptr);
  Sound::CreateAudioListener();
  Sound::CreateAudioListener();
  EXPECT_EQ(app->gameObject()->GetComponents<AudioListener>().size(), 1u);
}

TEST_F(ZNSound2D, WithoutAPlayerEveryOperationDoesNothing) {
  // No root is made here on purpose: callers may use these static calls before the player exists,
  // and get -1, false or an empty result.
  Sound::PlayBackgroundMusic("theme");
  Sound::PlayBackgroundMusic(engine::AudioClip::Create("made", 1.f));
  Sound::SetBackgroundMusicVolume(0.5f);
  Sound::PauseBackgroundMusic();
  Sound::ResumeBackgroundMusic();
  Sound::StopBackgroundMusic();
  EXPECT_EQ(Sound::PlayEffect("tick"), -1);
  EXPECT_EQ(Sound::PlayEffect(engine::AudioClip::Create("made", 1.f)), -1);
  Sound::PlayEffectOneShot("tick");
  Sound::StopEffect(1025);
  Sound::StopAllEffect();
  Sound::PauseEffect(1025);
  Sound::ResumeEffect(1025);
  EXPECT_FALSE(Sound::IsPlaying(1025));
  EXPECT_FALSE(Sound::FindEffect(1025).has_value());
  Sound::CreateAudioListener();
  Sound::RemoveAudioListener();
  EXPECT_TRUE(Rec().events().empty());
  // The calls must not create a player or a helper object on demand.
  EXPECT_EQ(engine::World::ObjectCount(), 0);
}

TEST_F(ZNSound2D, ASecondPlayerStaysInert) {
  MakeRoot();
  GameObject* other = GameObject::Create("Other");
  other->AddComponent<Sound>();
  EXPECT_EQ(other->GetComponent<AudioListener>(), nullptr);
  EXPECT_EQ(other->GetComponent<AudioSource>(), nullptr);
  // The first id and the bare second object show that the static calls still go to the first
  // player, which owns the effect's source.
  EXPECT_EQ(Sound::PlayEffect("tick"), 1025);
  EXPECT_EQ(other->GetComponent<AudioSource>(), nullptr);
}

}  // namespace root_sound_test

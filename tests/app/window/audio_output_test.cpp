// The player's speaker on SDL's file-writing ("disk") and silent ("dummy")
// drivers: a played clip reaches the output at its volume, a muted one is
// silence, and a device that goes away leaves the game playing without sound.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/window/SdlAudioOutput.h"
#include "engine/assets/Resources.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioTypes.h"
#include "engine/core/GameObject.h"
#include "engine/testing/Sounds.h"
#include "engine/testing/WorldTest.h"

namespace app_test {

using engine::testing::LogCapture;
using player::SdlAudioOutput;

class Speaker : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    engine::RegisterAudioTypes();
    // A quarter second of a steady level at 44.1 kHz.
    WriteResource("Audio/level.wav", engine::testing::LevelWav(0.8f, 11025));
  }
  void TearDown() override {
    output.Close();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    WorldTest::TearDown();
  }

  engine::AudioSource* Source() {
    auto* s = engine::GameObject::Create("Speaker")->AddComponent<engine::AudioSource>();
    s->set_playOnAwake(false);
    s->set_clip(engine::Resources::Load<engine::AudioClip>("Audio/level"));
    return s;
  }

  // Plays the clip into the disk driver's file and answers the left channel written.
  std::vector<float> Record(float volume, bool mute, float global = 1.f) {
    std::filesystem::path file = temp / ("out" + std::to_string(runs++) + ".raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    EXPECT_TRUE(output.Open());
    EXPECT_EQ(output.rate(), 44100);
    engine::AudioListener::set_volume(global);
    auto* s = Source();
    s->set_volume(volume);
    s->set_mute(mute);
    s->Play();
    // The driver writes a buffer at a time, in real time: wait for the clip and a little more.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until &&
           (!std::filesystem::exists(file) || std::filesystem::file_size(file) < 44100 * 8 / 2))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    output.Close();
    std::ifstream in(file, std::ios::binary);
    std::vector<float> all;
    float frame[2];
    while (in.read(reinterpret_cast<char*>(frame), sizeof frame)) all.push_back(frame[0]);
    return all;
  }

  static int Count(const std::vector<float>& samples, float level) {
    int n = 0;
    for (float s : samples) n += std::fabs(s - level) < 1e-3f;
    return n;
  }

  SdlAudioOutput output;
  int runs = 0;
};

TEST_F(Speaker, APlayedClipReachesTheOutputAtItsVolume) {
  struct Case {
    const char* what;
    float volume;
    bool mute;
    float global;
    float heard;
  };
  const std::vector<Case> cases = {
      {"full volume", 1.f, false, 1.f, 0.8f},
      {"half volume", 0.5f, false, 1.f, 0.4f},
      {"half the global volume", 1.f, false, 0.5f, 0.4f},
      {"muted", 1.f, true, 1.f, 0.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto samples = Record(c.volume, c.mute, c.global);
    ASSERT_GE(samples.size(), 11025u);
    if (c.heard == 0.f) {
      EXPECT_EQ(Count(samples, 0.f), static_cast<int>(samples.size()));
    } else {
      // Every sample of the clip, once, then silence.
      EXPECT_NEAR(Count(samples, c.heard), 11025, 2);
      EXPECT_EQ(Count(samples, c.heard) + Count(samples, 0.f), static_cast<int>(samples.size()));
    }
  }
  // Closed, the silent recording backend is back.
  EXPECT_NE(engine::Audio::Recorder(), nullptr);
}

TEST_F(Speaker, ADisconnectedDeviceLeavesTheGameSilentUntilOneReturns) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_TRUE(output.Open());
  EXPECT_EQ(&engine::Audio::Backend(), output.mixer().get());
  auto* s = Source();
  s->set_loop(true);
  s->Play();
  EXPECT_EQ(output.mixer()->voiceCount(), 1u);

  LogCapture log;
  SDL_Event removed{};
  removed.type = SDL_AUDIODEVICEREMOVED;
  removed.adevice.which = output.device();
  output.Handle(removed);
  EXPECT_FALSE(output.isOpen());
  EXPECT_TRUE(log.Contains("Sound is off: the audio device was disconnected"));
  EXPECT_EQ(output.mixer()->voiceCount(), 0u);
  // The game goes on: what it plays now is only recorded.
  ASSERT_NE(engine::Audio::Recorder(), nullptr);
  s->PlayOneShot(s->clip());
  Step(3);
  EXPECT_EQ(engine::Audio::Recorder()->Count(engine::AudioEventType::OneShot), 1);
  // Another device's removal, or a capture device's, changes nothing.
  output.Handle(removed);

  SDL_Event added{};
  added.type = SDL_AUDIODEVICEADDED;
  output.Handle(added);
  EXPECT_TRUE(output.isOpen());
  EXPECT_TRUE(log.Contains("Sound is on again"));
  EXPECT_EQ(&engine::Audio::Backend(), output.mixer().get());
  s->Play();
  EXPECT_EQ(output.mixer()->voiceCount(), 1u);
}

TEST_F(Speaker, NoAudioDriverMeansNoSoundAndAWarning) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  LogCapture log;
  EXPECT_FALSE(output.Open());
  EXPECT_FALSE(output.isOpen());
  EXPECT_EQ(log.Count(engine::LogType::Warning), 1);
  EXPECT_TRUE(log.Contains("Sound is off"));
  ASSERT_NE(engine::Audio::Recorder(), nullptr);
  Source()->Play();
  EXPECT_EQ(engine::Audio::Recorder()->Count(engine::AudioEventType::Play), 1);
}

}  // namespace app_test

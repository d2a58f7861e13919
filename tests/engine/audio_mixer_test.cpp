// The mixing backend: clips read from real WAVE files, played by real
// sources, heard in the mixed frames at their volume, pitch and the global
// volume, silent while muted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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

namespace audio_mixer_test {

using engine::AudioClip;
using engine::AudioMixer;
using engine::AudioSource;

// Sound advances here only when a test mixes, through Pull or by calling Mix itself. No test steps
// the world, so each expectation can be counted in exact output frames.
class Mixer : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    engine::RegisterAudioTypes();
    // The output rate equals the default rate of Clip, so at pitch 1 one clip frame fills one
    // output frame. Other rates or pitches change that ratio.
    mixer = std::make_shared<AudioMixer>(44100);
    engine::Audio::SetBackend(mixer);
  }

  // Writes a constant-level wave file and loads it back by its path without the extension, so the
  // tests go through the real file reader rather than a clip built in memory.
  std::shared_ptr<AudioClip> Clip(const std::string& name, float level, int frames, int rate = 44100,
                                  int channels = 1) {
    WriteResource("Audio/" + name + ".wav", engine::testing::LevelWav(level, frames, rate, channels));
    auto clip = engine::Resources::Load<AudioClip>("Audio/" + name);
    EXPECT_NE(clip, nullptr);
    return clip;
  }

  AudioSource* Source(const std::shared_ptr<AudioClip>& clip) {
    auto* s = engine::GameObject::Create("Speaker")->AddComponent<AudioSource>();
    // Leaves the start to the test, so the voices mixed are those it asked for by an explicit play
    // call.
    s->set_playOnAwake(false);
    s->set_clip(clip);
    return s;
  }

  // Mixes frames and answers the left channel.
  std::vector<float> Pull(std::size_t frames) {
    // The 7 is a marker: Mix has to overwrite the whole buffer. A sample it skipped or merely
    // added to would come out far from the expected level and count as heard.
    std::vector<float> out(frames * AudioMixer::kChannels, 7.f);
    mixer->Mix(out.data(), frames);
    std::vector<float> left;
    // Samples are interleaved, so the left one of frame i sits at i * kChannels.
    for (std::size_t i = 0; i < frames; ++i) left.push_back(out[i * AudioMixer::kChannels]);
    return left;
  }

  // Frames of a mixed stretch that are heard (not silent).
  static int Heard(const std::vector<float>& samples) {
    int n = 0;
    // The comparison adds 0 or 1. The small threshold keeps tiny rounding residue from counting as
    // sound, and fabs lets negative samples count too.
    for (float s : samples) n += std::fabs(s) > 1e-4f;
    return n;
  }

  std::shared_ptr<AudioMixer> mixer;
};

TEST_F(Mixer, WaveSamplesAreDecodedInEveryStoredSize) {
  // 8-bit unsigned, 16-bit, 24-bit and 32-bit float samples of about half level.
  auto le = [](std::uint32_t v, int bytes) {
    std::string s;
    // Lowest byte first, as WAVE stores numbers: le(0x4000, 2) gives the bytes 00 40.
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
  };
  auto wav = [&](int format, int bits, const std::string& data) {
    int block = (bits + 7) / 8;
    std::string fmt = le(static_cast<std::uint32_t>(format), 2) + le(1, 2) + le(8000, 4) +
                      le(static_cast<std::uint32_t>(8000 * block), 4) + le(static_cast<std::uint32_t>(block), 2) +
                      le(static_cast<std::uint32_t>(bits), 2);
    std::string chunks = "fmt " + le(16, 4) + fmt + "data" + le(static_cast<std::uint32_t>(data.size()), 4) + data;
    // Chunks are padded to an even length, while the size field keeps the true count. The 8-bit
    // case has 3 data bytes, so it is the one that gets a pad byte.
    if (data.size() % 2) chunks.push_back('\0');
    return "RIFF" + le(static_cast<std::uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks;
  };
  float half = 0.5f;
  std::uint32_t floatBits;
  // Copies the bit pattern of the float so that le can write it out byte by byte; a cast would
  // convert the value to 0.
  std::memcpy(&floatBits, &half, 4);
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<float> expected;
  };
  // 8-bit samples are unsigned around 128: 0xC0 is 192, and (192 - 128) / 128 = 0.5. The wider
  // integers are signed: 0x4000 is 16384 of 32768, and 0xC000 is -16384.
  const std::vector<Case> cases = {
      {"8 bit", wav(1, 8, std::string("\xC0\x40\x80", 3)), {0.5f, -0.5f, 0.f}},
      {"16 bit", wav(1, 16, le(0x4000, 2) + le(0xC000, 2)), {0.5f, -0.5f}},
      {"24 bit", wav(1, 24, le(0x400000, 3) + le(0xC00000, 3)), {0.5f, -0.5f}},
      {"float", wav(3, 32, le(floatBits, 4)), {0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    auto clip = AudioClip::FromWav(c.bytes, &error);
    ASSERT_NE(clip, nullptr) << error;
    ASSERT_NE(clip->data(), nullptr);
    // Guards the indexing below and also shows that the pad byte of the 8-bit case is not taken
    // for a fourth sample.
    ASSERT_EQ(clip->data()->size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_NEAR((*clip->data())[i], c.expected[i], 1e-3);
  }
}

TEST_F(Mixer, APlayedClipIsHeardAtItsVolumeTimesTheGlobalVolume) {
  auto* s = Source(Clip("level", 0.8f, 1000));
  s->set_volume(0.5f);
  s->Play();
  auto first = Pull(400);
  // 0.8 from the clip times 0.5 from the source.
  EXPECT_NEAR(first[0], 0.4f, 1e-3);
  EXPECT_NEAR(first[399], 0.4f, 1e-3);
  // Changes reach the voice while it plays: the source's volume, then the global volume.
  s->set_volume(1.f);
  EXPECT_NEAR(Pull(100)[0], 0.8f, 1e-3);
  engine::AudioListener::set_volume(0.25f);
  EXPECT_NEAR(Pull(100)[0], 0.2f, 1e-3);
  // The clip ends after its 1000 frames; the voice goes.
  auto rest = Pull(600);
  // The pulls of 400, 100 and 100 frames used up 600 of the 1000, so only 400 of these 600 frames
  // carry sound.
  EXPECT_EQ(Heard(rest), 400);
  EXPECT_EQ(mixer->voiceCount(), 0u);
}

TEST_F(Mixer, MutedSourcesAndAZeroGlobalVolumePlaySilence) {
  auto clip = Clip("level", 0.8f, 2000);
  auto* s = Source(clip);
  s->set_mute(true);
  s->Play();
  // A muted voice still moves through its clip: these 500 silent frames are spent, which leaves
  // 1500 of 2000 for the next pull.
  EXPECT_EQ(Heard(Pull(500)), 0);
  // Unmuted halfway, the rest is heard from where the clip has got to.
  s->set_mute(false);
  EXPECT_EQ(Heard(Pull(2000)), 1500);

  auto* shot = Source(clip);
  engine::AudioListener::set_volume(0.f);
  // The one-shot starts while the global volume is zero. It must still get a voice that advances,
  // or the later count would be 2000 instead of 1500.
  shot->PlayOneShot(clip, 1.f);
  EXPECT_EQ(Heard(Pull(500)), 0);
  engine::AudioListener::set_volume(1.f);
  EXPECT_EQ(Heard(Pull(2000)), 1500);
}

TEST_F(Mixer, PitchAndTheClipRateSetHowLongItSounds) {
  struct Case {
    const char* what;
    int clipRate;
    float pitch;
    // The clip's 1000 frames times 44100 / clipRate, divided by the size of the pitch. At 22050 Hz
    // and pitch 1 that is 1000 * 2 = 2000.
    int heard;  // output frames at 44.1 kHz
  };
  const std::vector<Case> cases = {
      {"same rate", 44100, 1.f, 1000},
      {"double pitch", 44100, 2.f, 500},
      {"half pitch", 44100, 0.5f, 2000},
      {"clip at half the rate", 22050, 1.f, 2000},
      {"negative pitch counts by its size", 44100, -2.f, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rate is part of the name, so clips of different rates get different files; cases with
    // equal rates write the same content again.
    auto* s = Source(Clip(std::string("p") + std::to_string(c.clipRate), 0.5f, 1000, c.clipRate));
    s->set_pitch(c.pitch);
    s->Play();
    // Two frames of slack allow for rounding where a resampled clip ends.
    EXPECT_NEAR(Heard(Pull(4000)), c.heard, 2);
    // The voice must be gone before the next case, or its sound would be counted there too.
    EXPECT_EQ(mixer->voiceCount(), 0u);
  }
  // A pitch change while playing takes effect at once.
  auto* s = Source(Clip("change", 0.5f, 1000));
  s->Play();
  EXPECT_EQ(Heard(Pull(500)), 500);
  s->set_pitch(0.f);
  // Pitch 0 freezes the position without ending the voice, so the remaining 500 frames are still
  // there once the pitch is back at 1.
  EXPECT_EQ(Heard(Pull(500)), 0);
  s->set_pitch(1.f);
  EXPECT_EQ(Heard(Pull(1000)), 500);
}

TEST_F(Mixer, PauseHoldsStopEndsLoopsGoOnAndDelaysWait) {
  auto clip = Clip("level", 0.5f, 1000);
  auto* s = Source(clip);
  s->Play();
  Pull(600);
  s->Pause();
  EXPECT_EQ(Heard(Pull(1000)), 0);
  s->UnPause();
  // 600 frames were mixed before the pause and none during it, which leaves 400.
  EXPECT_EQ(Heard(Pull(1000)), 400);

  s->set_loop(true);
  s->Play();
  // Three rounds of a 1000-frame clip with no silent frame at the seams.
  EXPECT_EQ(Heard(Pull(3000)), 3000);
  s->Stop();
  EXPECT_EQ(Heard(Pull(100)), 0);
  // A looping voice has no end of its own, so it is Stop that has to remove it.
  EXPECT_EQ(mixer->voiceCount(), 0u);

  s->set_loop(false);
  s->PlayDelayed(0.01f);  // 441 frames
  auto delayed = Pull(2000);
  // The pull of 2000 covers the 441 frames of delay and the whole clip. Index 440 is the last
  // silent frame and 441 the first with sound.
  EXPECT_EQ(Heard(delayed), 1000);
  EXPECT_EQ(delayed[440], 0.f);
  EXPECT_NEAR(delayed[441], 0.5f, 1e-3);
}

TEST_F(Mixer, VoicesAddUpAndStereoClipsKeepTheirSides) {
  auto* a = Source(Clip("a", 0.3f, 1000));
  auto* b = Source(Clip("b", 0.4f, 1000));
  a->Play();
  b->Play();
  EXPECT_NEAR(Pull(10)[0], 0.7f, 1e-3);
  // Loud voices together are clipped, never wrapped.
  auto* c = Source(Clip("c", 0.9f, 1000));
  c->Play();
  // The first two voices are still playing, so the sum is 0.3 + 0.4 + 0.9 = 1.6, which is limited
  // to 1.
  EXPECT_FLOAT_EQ(Pull(10)[0], 1.f);
  // Clears the three voices so that the stereo clip is heard alone.
  mixer->StopAll();

  auto stereo = AudioClip::Create("stereo", 1000.f / 44100.f, 2);
  std::vector<float> samples;
  // One left and one right value per frame, interleaved.
  for (int i = 0; i < 1000; ++i) samples.insert(samples.end(), {0.25f, -0.5f});
  ASSERT_TRUE(stereo->SetData(samples, 0));
  Source(stereo)->Play();
  // Room for 10 stereo frames. Mix is called directly because Pull would drop the right channel.
  std::vector<float> out(20);
  mixer->Mix(out.data(), 10);
  EXPECT_NEAR(out[0], 0.25f, 1e-6);
  EXPECT_NEAR(out[1], -0.5f, 1e-6);
}

TEST_F(Mixer, ClipsWithoutSamplesAreSilentAndSetDataChecksItsRange) {
  auto bare = AudioClip::Create("bare", 1.f);
  EXPECT_EQ(bare->data(), nullptr);
  Source(bare)->Play();
  // A clip with no sample buffer does not even take up a voice.
  EXPECT_EQ(mixer->voiceCount(), 0u);
  EXPECT_EQ(Heard(Pull(100)), 0);

  auto clip = AudioClip::Create("made", 4.f / 44100.f);
  // The clip holds 4 frames, so offset 5 lies beyond its end. A bad offset is refused as a whole,
  // unlike surplus values, which are cut off.
  EXPECT_FALSE(clip->SetData(std::vector<float>{1.f}, 5));
  EXPECT_FALSE(clip->SetData(std::vector<float>{1.f}, -1));
  // Values past the end are dropped, out-of-range ones clamped, NaN silenced.
  ASSERT_TRUE(clip->SetData(std::vector<float>{2.f, NAN, 0.5f, 0.5f, 0.5f}, 1));
  // Writing starts at frame 1, so frame 0 keeps its silence, 2 becomes 1, NaN becomes 0, the first
  // 0.5 fills frame 3 and the other two are dropped.
  ASSERT_EQ(clip->data()->size(), 4u);
  EXPECT_EQ((*clip->data())[0], 0.f);
  EXPECT_EQ((*clip->data())[1], 1.f);
  EXPECT_EQ((*clip->data())[2], 0.f);
  EXPECT_EQ((*clip->data())[3], 0.5f);
  // A mixer that kept the old buffer is not changed under it.
  auto before = clip->data();
  clip->SetData(std::vector<float>{-1.f}, 0);
  // SetData must put its result in a new buffer: the held one still shows 0 at frame 0, not -1.
  EXPECT_EQ((*before)[0], 0.f);
}

}  // namespace audio_mixer_test

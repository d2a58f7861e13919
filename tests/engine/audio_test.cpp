// Audio: clips read from real files, sources that follow their clip's length
// on unscaled time, the global volume, and what the silent backend records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/ComponentFactory.h"
#include "engine/assets/Resources.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioTypes.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/testing/WorldTest.h"

namespace audio_test {

using engine::AudioClip;
using engine::AudioEventType;
using engine::AudioListener;
using engine::AudioSource;
using engine::GameObject;
using engine::testing::LogCapture;

// ---------------------------------------------------------------- WAVE files

std::string Le(std::uint32_t v, int bytes) {
  std::string s;
  // Lowest byte first, the order in which RIFF stores its numbers.
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

std::string Chunk(const std::string& id, const std::string& body) {
  // The size counts the body alone, without the id, the size field or the pad byte. "abc" is
  // stored with size 3 but takes up 4 bytes, and a reader has to step over all 4 to find the next
  // chunk.
  std::string c = id + Le(static_cast<std::uint32_t>(body.size()), 4) + body;
  if (body.size() % 2) c.push_back('\0');
  return c;
}

std::string FormatBody(int format, int channels, int rate, int bits) {
  // The bytes of one frame across all channels, with bits rounded up to whole bytes: 24-bit stereo
  // gives 2 * 3 = 6. The byte rate below is this times the sample rate.
  int block = channels * ((bits + 7) / 8);
  return Le(static_cast<std::uint32_t>(format), 2) + Le(static_cast<std::uint32_t>(channels), 2) +
         Le(static_cast<std::uint32_t>(rate), 4) + Le(static_cast<std::uint32_t>(rate * block), 4) +
         Le(static_cast<std::uint32_t>(block), 2) + Le(static_cast<std::uint32_t>(bits), 2);
}

std::string Riff(const std::string& chunks) {
  // The size covers the four letters of WAVE and the chunks, but not the eight bytes before them.
  return "RIFF" + Le(static_cast<std::uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks;
}

// A whole file of silence.
std::string Wav(int channels, int rate, int bits, int frames, int format = 1, const std::string& before = {}) {
  // Only the number of bytes matters to the tests that use this, since a clip's length follows
  // from the data size and the format.
  std::string data(static_cast<std::size_t>(frames * channels * ((bits + 7) / 8)), '\0');
  // The extra chunks go between format and data, where a reader must skip them to reach the
  // samples.
  return Riff(Chunk("fmt ", FormatBody(format, channels, rate, bits)) + before + Chunk("data", data));
}

// Leaves the backend alone, so requests land in the recording one and can be looked up through
// Rec. Playback moves on only as Step advances the world, which lets the tests state positions as
// a number of steps times their length.
class Audio : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    engine::RegisterAudioTypes();
  }

  // Call this only while the recording backend is in place. EXPECT_NE reports a null recorder but
  // does not stop the test, and the dereference follows anyway.
  engine::RecordingAudioBackend& Rec() {
    auto* r = engine::Audio::Recorder();
    EXPECT_NE(r, nullptr);
    return *r;
  }

  // A source on a fresh object, with a clip of the given length.
  AudioSource* Source(float length, const std::string& name = "clip") {
    auto* s = GameObject::Create("Speaker")->AddComponent<AudioSource>();
    // The clip has a length but no samples, which is enough here: the source keeps its time from
    // the length.
    s->set_clip(AudioClip::Create(name, length));
    return s;
  }
};

// ---------------------------------------------------------------- clips

TEST_F(Audio, WaveFilesGiveTheirRealLengthAndFormat) {
  struct Case {
    const char* what;
    std::string bytes;
    float length;
    int channels, frequency;
  };
  // Length is frames divided by rate, whatever the channels or sample size: 11025 / 22050 = 0.5 s,
  // and 16000 stereo frames at 8000 Hz give 2 s.
  const std::vector<Case> cases = {
      {"mono 16 bit", Wav(1, 22050, 16, 11025), 0.5f, 1, 22050},
      {"stereo 8 bit", Wav(2, 8000, 8, 16000), 2.f, 2, 8000},
      {"float 32 bit", Wav(1, 48000, 32, 12000, 3), 0.25f, 1, 48000},
      {"extensible header", Wav(2, 44100, 24, 44100, 0xFFFE), 1.f, 2, 44100},
      // Chunks before the data are skipped, an odd one with its pad byte.
      {"list chunk first", Wav(1, 1000, 16, 100, 1, Chunk("LIST", "abc")), 0.1f, 1, 1000},
      {"empty data", Wav(1, 44100, 16, 0), 0.f, 1, 44100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases use the same path, so what an earlier case loaded has to be forgotten before the
    // new file is read.
    engine::Resources::Reset();
    WriteResource("Audio/tone.wav", c.bytes);
    auto clip = engine::Resources::Load<AudioClip>("Audio/tone");
    ASSERT_NE(clip, nullptr);
    // The name is the last part of the path, without folder or extension.
    EXPECT_EQ(clip->name(), "tone");
    EXPECT_NEAR(clip->length(), c.length, 1e-6);
    EXPECT_EQ(clip->channels(), c.channels);
    EXPECT_EQ(clip->frequency(), c.frequency);
  }
}

TEST_F(Audio, DamagedWaveFilesFailWithTheReason) {
  // 80 frames of 2 bytes make 160 data bytes at the end of the file, behind 44 bytes of headers.
  // The cuts and offsets below rely on this layout.
  std::string good = Wav(1, 8000, 16, 80);
  std::string longData = good;
  // Index 43 is the last and therefore highest byte of the little-endian size, which turns 160
  // into 0x7F0000A0.
  longData[good.size() - 160 - 1] = '\x7F';  // the data chunk's size, far past the end
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  // The cuts are chosen by position. 12 + 5 bytes keep the RIFF header and 5 of the 8 bytes of a
  // chunk header; dropping 10 bytes leaves 150 of the 160 claimed. For the block size case, 2
  // channels of 16 bits need 4 bytes, but 3 is written.
  const std::vector<Case> cases = {
      {"empty", "", "shorter than a RIFF header"},
      {"not RIFF", "RIFX" + good.substr(4), "not a RIFF/WAVE file"},
      {"not WAVE", good.substr(0, 8) + "AVI " + good.substr(12), "not a RIFF/WAVE file"},
      {"cut in a chunk header", good.substr(0, 12 + 5), "truncated chunk header"},
      {"chunk longer than the file", good.substr(0, good.size() - 10), "chunk \"data\" claims 160 bytes"},
      {"data size past the end", longData, "chunk \"data\" claims"},
      {"no format chunk", Riff(Chunk("data", std::string(4, '\0'))), "no format chunk"},
      {"no data chunk", Riff(Chunk("fmt ", FormatBody(1, 1, 8000, 16))), "no data chunk"},
      {"short format", Riff(Chunk("fmt ", std::string(12, '\0')) + Chunk("data", "")), "format chunk too short"},
      {"compressed", Wav(1, 8000, 4, 80, 2), "unsupported encoding 2"},
      {"no channels", Wav(0, 8000, 16, 0), "zero channels"},
      {"no sample rate", Wav(1, 0, 16, 10), "bad sample rate 0"},
      {"wrong block size",
       Riff(Chunk("fmt ", FormatBody(1, 2, 8000, 16).substr(0, 12) + Le(3, 2) + Le(16, 2)) + Chunk("data", "")),
       "inconsistent block size 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::Resources::Reset();
    WriteResource("Audio/bad.wav", c.bytes);
    // A new capture for each case, so the count of one error below belongs to this file alone.
    LogCapture log;
    EXPECT_EQ(engine::Resources::Load<AudioClip>("Audio/bad"), nullptr);
    // The reason only has to start the text after the prefix; the message may go on, as it does
    // for the chunk sizes.
    EXPECT_TRUE(log.Contains(std::string("Audio clip resources:Audio/bad.wav is damaged: ") + c.reason))
        << (log.lines().empty() ? "nothing logged" : log.lines().back().message);
    EXPECT_EQ(log.Count(engine::LogType::Error), 1);
  }
}

TEST_F(Audio, CompressedFilesAreClipsOfUnknownLength) {
  for (const char* ext : {".ogg", ".mp3"}) {
    SCOPED_TRACE(ext);
    engine::Resources::Reset();
    WriteResource(std::string("Audio/song") + ext, "OggS or ID3, not decoded");
    auto clip = engine::Resources::Load<AudioClip>("Audio/song");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->name(), "song");
    // Length 0 stands for unknown here. The same value comes from a wave file with empty data.
    EXPECT_EQ(clip->length(), 0.f);
    // Takes the file away before the next extension is tried; otherwise two files would match the
    // path "Audio/song".
    std::filesystem::remove(resources / (std::string("Audio/song") + ext));
  }
}

// ---------------------------------------------------------------- playback

TEST_F(Audio, SourceStopsWhenItsClipHasPlayedOnUnscaledTime) {
  AudioSource* s = Source(0.25f);
  engine::Time::set_timeScale(0.f);  // the game is paused; sound is not
  s->Play();
  EXPECT_TRUE(s->isPlaying());
  Step(12, 0.02f);  // 0.24 s
  EXPECT_TRUE(s->isPlaying());
  EXPECT_NEAR(s->time(), 0.24f, 1e-4);
  // The 13th step reaches 0.26 s, past the clip's 0.25 s, so the source stops and its time goes
  // back to 0.
  Step(1, 0.02f);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(s->time(), 0.f);
  // Playing out sends nothing more: the backend ends its voice by itself.
  EXPECT_EQ(Rec().Count(AudioEventType::Play), 1);
  EXPECT_EQ(Rec().Count(AudioEventType::Stop), 0);
}

TEST_F(Audio, LoopingSourceKeepsPlayingAndWrapsItsTime) {
  AudioSource* s = Source(0.1f);
  s->set_loop(true);
  s->Play();
  Step(13, 0.02f);  // 0.26 s: third time round
  EXPECT_TRUE(s->isPlaying());
  // 0.26 s less two full rounds of 0.1 s.
  EXPECT_NEAR(s->time(), 0.06f, 1e-4);
  s->set_loop(false);  // the current round still plays out
  Step(1, 0.02f);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_NEAR(s->time(), 0.08f, 1e-4);
  // Two steps go clearly past the end of the round. A single one would land right on 0.1 s and
  // leave the result to float rounding.
  Step(2, 0.02f);
  EXPECT_FALSE(s->isPlaying());
}

// Notes in every Update whether a source plays.
struct Watcher : engine::Component {
  // Must be set before the first frame, since Update uses it without a check.
  AudioSource* target = nullptr;
  bool playFirst = false;  // starts the source in its first Update
  std::vector<bool> seen;
  void Update() override {
    // Play comes before the note, so the frame that starts the source is also the first one
    // recorded as playing.
    if (playFirst) {
      target->Play();
      playFirst = false;
    }
    seen.push_back(target->isPlaying());
  }
};

TEST_F(Audio, ZeroLengthClipPlaysForOneFrame) {
  AudioSource* s = Source(0.f);
  auto* w = GameObject::Create("Watcher")->AddComponent<Watcher>();
  w->target = s;
  // Gives the first entry, false, before anything has been played.
  Step();  // the watcher starts watching
  s->Play();  // between frames: the coming frame is its frame
  EXPECT_TRUE(s->isPlaying());
  Step(2);
  // The idle frame, then the one frame granted to the clip, then silence. A clip of length 0 has
  // no time to run out, so without that frame a watcher would not see it play at all.
  EXPECT_EQ(w->seen, (std::vector<bool>{false, true, false}));
  EXPECT_FALSE(s->isPlaying());

  // Started inside a frame, it plays in that frame only.
  w->seen.clear();
  w->playFirst = true;
  Step(2);
  // Here the starting frame itself is the granted one, so the next frame already reads false.
  EXPECT_EQ(w->seen, (std::vector<bool>{true, false}));
}

TEST_F(Audio, DelayedPlayCountsAsPlayingFromTheCall) {
  AudioSource* s = Source(0.1f);
  s->PlayDelayed(0.2f);
  const auto* play = Rec().Last(AudioEventType::Play);
  ASSERT_NE(play, nullptr);
  // The request goes out at the call and carries the delay, so the waiting is left to the backend
  // while the source keeps count on its own side.
  EXPECT_FLOAT_EQ(play->delay, 0.2f);
  Step(9, 0.02f);  // 0.18 s: still waiting
  EXPECT_TRUE(s->isPlaying());
  // The time stays at 0 through the delay and does not go negative.
  EXPECT_EQ(s->time(), 0.f);
  Step(5, 0.02f);  // 0.28 s: 0.08 s into the clip
  EXPECT_TRUE(s->isPlaying());
  EXPECT_NEAR(s->time(), 0.08f, 1e-4);
  // 16 steps make 0.32 s, past the 0.2 s of delay plus 0.1 s of clip.
  Step(2, 0.02f);
  EXPECT_FALSE(s->isPlaying());

  // A zero-length clip after a delay gets the frame the delay ends in.
  AudioSource* blip = Source(0.f, "blip");
  auto* w = GameObject::Create("Watcher")->AddComponent<Watcher>();
  w->target = blip;
  blip->Play(0.05f);
  Step(4, 0.02f);  // 0.06 s is the third frame
  // The delay of 0.05 s is not over at 0.04 s but is at 0.06 s. The two waiting frames count as
  // playing, the third is the clip's own frame, and the fourth is silent.
  EXPECT_EQ(w->seen, (std::vector<bool>{true, true, true, false}));
}

TEST_F(Audio, PauseHoldsThePositionUntilUnPause) {
  AudioSource* s = Source(0.2f);
  s->Play();
  Step(5, 0.02f);
  s->Pause();
  EXPECT_FALSE(s->isPlaying());
  Step(50, 0.02f);
  // A whole second goes by while paused, yet the position stays at the 5 * 0.02 = 0.1 s reached
  // before.
  EXPECT_NEAR(s->time(), 0.1f, 1e-4);
  s->UnPause();
  EXPECT_TRUE(s->isPlaying());
  // Four steps bring it to 0.18 s of 0.2 s; the two after that go past the end.
  Step(4, 0.02f);
  EXPECT_TRUE(s->isPlaying());
  Step(2, 0.02f);
  EXPECT_FALSE(s->isPlaying());
  // Pause and UnPause of a source that is not playing do nothing.
  s->Pause();
  s->UnPause();
  // Still one of each from the real pause above: the calls on the finished source sent no request.
  EXPECT_EQ(Rec().Count(AudioEventType::Pause), 1);
  EXPECT_EQ(Rec().Count(AudioEventType::Resume), 1);
}

TEST_F(Audio, PitchChangesHowFastTheClipPlays) {
  AudioSource* s = Source(0.2f);
  s->set_pitch(2.f);
  s->Play();
  Step(4, 0.02f);
  // Pitch scales each step: 4 * 0.02 * 2 = 0.16 s of the clip.
  EXPECT_NEAR(s->time(), 0.16f, 1e-4);
  s->set_pitch(0.5f);
  Step(3, 0.02f);
  // The new pitch applies from here on and does not rescale what has been played: 0.16 + 3 * 0.02
  // * 0.5 = 0.19 s. Two more steps reach 0.21 s, past the end.
  EXPECT_NEAR(s->time(), 0.19f, 1e-4);
  EXPECT_TRUE(s->isPlaying());
  Step(2, 0.02f);
  EXPECT_FALSE(s->isPlaying());
}

TEST_F(Audio, OneShotsPlayOverTheSourceAndKeepItsClip) {
  AudioSource* s = Source(1.f, "music");
  s->set_volume(0.5f);
  s->PlayOneShot(AudioClip::Create("ding", 0.1f), 0.8f);
  EXPECT_EQ(s->clip()->name(), "music");
  // Nothing has started the source's own clip, so a running one-shot is enough to count as
  // playing.
  EXPECT_TRUE(s->isPlaying());
  const auto* shot = Rec().Last(AudioEventType::OneShot);
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->clip, "ding");
  // The source's volume times the scale given to the call: 0.5 * 0.8. It equals the effective
  // volume because nothing is muted and the global volume is 1.
  EXPECT_FLOAT_EQ(shot->volume, 0.4f);
  EXPECT_FLOAT_EQ(shot->effectiveVolume, 0.4f);
  Step(5, 0.02f);
  EXPECT_TRUE(s->isPlaying());
  Step(1, 0.02f);
  EXPECT_FALSE(s->isPlaying());

  // Stop silences one-shots and the clip together.
  s->Play();
  s->PlayOneShot(AudioClip::Create("ding", 5.f));
  s->Stop();
  EXPECT_FALSE(s->isPlaying());
  // One request covers the clip and the one-shot; the backend is expected to end all voices of
  // that source.
  EXPECT_EQ(Rec().Count(AudioEventType::Stop), 1);
}

TEST_F(Audio, EffectiveVolumeIncludesMuteAndTheGlobalVolume) {
  AudioSource* s = Source(1.f);
  struct Case {
    const char* what;
    float volume, global;
    bool mute;
    // The volume limited to 1, times the global volume, or 0 when muted.
    float effective;
  };
  const std::vector<Case> cases = {
      {"plain", 0.5f, 1.f, false, 0.5f},
      {"global half", 0.5f, 0.5f, false, 0.25f},
      {"muted", 0.5f, 1.f, true, 0.f},
      {"global off", 1.f, 0.f, false, 0.f},
      {"volume clamped", 3.f, 1.f, false, 1.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s->set_volume(c.volume);
    s->set_mute(c.mute);
    AudioListener::set_volume(c.global);
    // Playing again in each case yields a new request with the settings just made, which Last then
    // returns.
    s->Play();
    const auto* play = Rec().Last(AudioEventType::Play);
    ASSERT_NE(play, nullptr);
    // The source's own volume is reported apart from mute and the global volume, so muting leaves
    // it at 0.5.
    EXPECT_FLOAT_EQ(play->volume, std::min(c.volume, 1.f));
    EXPECT_FLOAT_EQ(play->effectiveVolume, c.effective);
    EXPECT_FLOAT_EQ(s->effectiveVolume(), c.effective);
  }
}

TEST_F(Audio, GlobalVolumeIsClampedAndReachesTheBackend) {
  EXPECT_EQ(AudioListener::volume(), 1.f);
  // Pairs of the value set and the value kept. NaN cannot be limited by comparison, so it has its
  // own outcome, 0, and is the one input that logs this message.
  const std::vector<std::pair<float, float>> cases = {{0.3f, 0.3f}, {2.f, 1.f}, {-1.f, 0.f}, {NAN, 0.f}};
  for (auto [in, out] : cases) {
    SCOPED_TRACE(in);
    LogCapture log;
    AudioListener::set_volume(in);
    EXPECT_EQ(AudioListener::volume(), out);
    // The backend is given the limited value, not the raw one.
    EXPECT_EQ(Rec().globalVolume(), out);
    EXPECT_EQ(log.Contains("AudioListener.volume: not a number"), std::isnan(in));
  }
}

TEST_F(Audio, DisabledSourcesDoNotPlayAndDisablingStops) {
  AudioSource* s = Source(1.f);
  s->Play();
  s->set_enabled(false);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(Rec().Count(AudioEventType::Stop), 1);
  {
    // The inner scope ends this capture before the next one is made further down.
    LogCapture log;
    s->Play();
    s->PlayOneShot(AudioClip::Create("ding", 1.f));
    // One warning from Play and one from PlayOneShot.
    EXPECT_EQ(log.Count("is disabled or its object is inactive; nothing plays"), 2);
  }
  EXPECT_FALSE(s->isPlaying());
  // Only the Play from before the source was disabled; the refused call left no request.
  EXPECT_EQ(Rec().Count(AudioEventType::Play), 1);

  // Without a clip there is nothing to play: a warning, no request.
  auto* empty = GameObject::Create("Empty")->AddComponent<AudioSource>();
  LogCapture log;
  empty->Play();
  empty->PlayOneShot(nullptr);
  EXPECT_TRUE(log.Contains("AudioSource.Play: no clip on \"Empty\""));
  EXPECT_TRUE(log.Contains("AudioSource.PlayOneShot: called without a clip"));
  EXPECT_EQ(Rec().Count(AudioEventType::Play), 1);
  EXPECT_EQ(Rec().Count(AudioEventType::OneShot), 0);
}

TEST_F(Audio, ANewClipStopsWhatTheSourcePlays) {
  AudioSource* s = Source(1.f, "first");
  s->Play();
  s->set_clip(AudioClip::Create("second", 1.f));
  // The new clip is not started in place of the old one; it needs a Play of its own.
  EXPECT_FALSE(s->isPlaying());
  const auto* stop = Rec().Last(AudioEventType::Stop);
  ASSERT_NE(stop, nullptr);
  // Requests name their source by instance id, which is how a backend can tell whose voice to end.
  EXPECT_EQ(stop->source, s->GetInstanceID());
}

TEST_F(Audio, SceneSourcesLoadTheirClipAndPlayOnAwake) {
  // 500 frames at 1000 Hz, hence the 0.5 s checked below.
  WriteResource("Audio/theme.wav", Wav(1, 1000, 16, 500));
  WriteResource("Scenes/Room.scene", R"({"objects": [
      {"name": "Radio", "components": [
        {"type": "AudioListener"},
        {"type": "AudioSource", "clip": {"$asset": "Audio/theme"}, "volume": 0.5, "loop": true, "playOnAwake": true},
        {"type": "AudioSource", "clip": {"$asset": "Audio/theme"}, "playOnAwake": false}]}]})");
  LogCapture log;
  ASSERT_NE(engine::SceneManager::LoadScene("Room"), nullptr);
  GameObject* radio = GameObject::Find("Radio");
  ASSERT_NE(radio, nullptr);
  EXPECT_NE(radio->GetComponent<AudioListener>(), nullptr);
  auto sources = radio->GetComponents<AudioSource>();
  // The checks below index the sources in the order in which the scene lists them, so the count
  // has to be right first.
  ASSERT_EQ(sources.size(), 2u);
  ASSERT_NE(sources[0]->clip(), nullptr);
  EXPECT_NEAR(sources[0]->clip()->length(), 0.5f, 1e-6);
  EXPECT_TRUE(sources[0]->isPlaying());
  EXPECT_TRUE(sources[0]->loop());
  EXPECT_FALSE(sources[1]->isPlaying());
  // Both sources share the clip, so a count of one shows that the second, with playOnAwake off,
  // sent nothing.
  ASSERT_EQ(Rec().Count(AudioEventType::Play, "theme"), 1);
  EXPECT_FLOAT_EQ(Rec().Last(AudioEventType::Play)->volume, 0.5f);
  EXPECT_EQ(log.Count(engine::LogType::Error), 0);
}

TEST_F(Audio, OwnBackendGetsEveryRequestAndResetRestoresTheSilentOne) {
  // Writes all three kinds of callback into one list, so that their order relative to each other
  // can be checked as well.
  struct Counting : engine::AudioBackend {
    std::vector<std::string> heard;
    void Submit(const engine::AudioEvent& e) override {
      heard.push_back(std::string(engine::AudioEventTypeName(e.type)) + " " + e.clip);
    }
    void VolumeChanged(engine::InstanceId, float v) override { heard.push_back("volume " + std::to_string(v)); }
    void GlobalVolumeChanged(float v) override { heard.push_back("global " + std::to_string(v)); }
  };
  auto backend = std::make_shared<Counting>();
  engine::Audio::SetBackend(backend);
  // The recorder exists only while the recording backend is the current one.
  EXPECT_EQ(engine::Audio::Recorder(), nullptr);
  AudioSource* s = Source(1.f, "song");
  s->Play();
  s->set_volume(0.5f);
  s->Pause();
  s->UnPause();
  s->PlayOneShot(AudioClip::Create("ding", 1.f));
  s->Stop();
  AudioListener::set_volume(0.5f);
  // The first entry comes from SetBackend, which tells a new backend the current global volume at
  // once. The one-shot carries its own clip's name, while stop carries the source's. The six
  // decimals are how to_string prints a float.
  EXPECT_EQ(backend->heard, (std::vector<std::string>{"global 1.000000", "play song", "volume 0.500000",
                                                      "pause song", "resume song", "one-shot ding", "stop song",
                                                      "global 0.500000"}));

  // Resetting the world drops the test's backend for a recording one with no events and puts the
  // global volume back to 1, so nothing set here leaks into a later test.
  engine::World::Reset();
  ASSERT_NE(engine::Audio::Recorder(), nullptr);
  EXPECT_TRUE(engine::Audio::Recorder()->events().empty());
  EXPECT_EQ(AudioListener::volume(), 1.f);
}

TEST_F(Audio, RecorderKeepsOnlyTheLatestRequests) {
  AudioSource* s = Source(1.f);
  // Ten requests more than fit; the list must stay at its limit instead of growing with a long
  // session.
  for (std::size_t i = 0; i < engine::RecordingAudioBackend::kMaxEvents + 10; ++i) s->PlayOneShot(s->clip());
  EXPECT_EQ(Rec().events().size(), engine::RecordingAudioBackend::kMaxEvents);
}

TEST_F(Audio, FactoryKnowsTheAudioComponents) {
  for (const char* name : {"AudioSource", "AudioListener"}) {
    SCOPED_TRACE(name);
    // Scene files name components by these same strings, so a name the factory did not know could
    // not be used there.
    auto c = engine::ComponentFactory::CreateComponent(name);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->TypeName(), name);
  }
}

}  // namespace audio_test

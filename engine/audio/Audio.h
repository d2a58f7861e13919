#pragma once
// Audio output: the engine's sources tell a backend what to play. The default
// backend is silent and records every request, so tests and headless runs can
// see what would have been heard; a player with a sound card installs its own.
#include <cstddef>
#include <deque>
#include <memory>
#include <string>

#include "engine/core/Object.h"

namespace engine {

class AudioClip;

enum class AudioEventType { Play, Stop, Pause, Resume, OneShot };

const char* AudioEventTypeName(AudioEventType type);

struct AudioEvent {
  AudioEventType type = AudioEventType::Play;
  InstanceId source = 0;  // the AudioSource
  std::string clip;       // clip name; empty for stop, pause and resume of a source without clip
  std::shared_ptr<const AudioClip> asset;  // the clip played (play and one-shot), for a backend that sounds it
  bool mute = false;      // the source's mute switch
  float volume = 1.f;     // the source's volume (times the scale for a one-shot)
  float effectiveVolume = 1.f;  // what is heard: 0 when muted, times the global volume
  float pitch = 1.f;
  bool loop = false;
  float delay = 0.f;  // seconds before a play starts
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual void Submit(const AudioEvent& event) = 0;
  // A sounding source's volume or mute changed; the effective volume includes the global volume.
  virtual void VolumeChanged(InstanceId /*source*/, float /*effectiveVolume*/) {}
  // The same with the source's own volume and mute switch (a mixer applies the
  // global volume itself); by default it reports the effective volume only.
  virtual void SourceVolumeChanged(InstanceId source, float /*volume*/, bool /*mute*/, float effectiveVolume) {
    VolumeChanged(source, effectiveVolume);
  }
  // A sounding source's pitch changed.
  virtual void PitchChanged(InstanceId /*source*/, float /*pitch*/) {}
  // The global volume (AudioListener::volume) changed.
  virtual void GlobalVolumeChanged(float /*volume*/) {}
};

// The silent backend: keeps the most recent requests (a long headless run
// must not grow without bound).
class RecordingAudioBackend : public AudioBackend {
 public:
  static constexpr std::size_t kMaxEvents = 4096;

  void Submit(const AudioEvent& event) override;
  void GlobalVolumeChanged(float volume) override { globalVolume_ = volume; }

  const std::deque<AudioEvent>& events() const { return events_; }
  // Requests of one type, optionally only for one clip name.
  int Count(AudioEventType type, const std::string& clip = {}) const;
  // The latest request of that type, or null.
  const AudioEvent* Last(AudioEventType type) const;
  float globalVolume() const { return globalVolume_; }
  void Clear() { events_.clear(); }

 private:
  std::deque<AudioEvent> events_;
  float globalVolume_ = 1.f;
};

class Audio {
 public:
  // Null restores the silent recording backend.
  static void SetBackend(std::shared_ptr<AudioBackend> backend);
  static AudioBackend& Backend();
  // The silent backend while it is the one in use, else null.
  static RecordingAudioBackend* Recorder();

  // Registers the frame and reset hooks once (the audio types call it).
  static void EnsureHooks();
};

class AudioSource;
namespace detail {
// Engine internal: the global volume behind AudioListener::volume, and the
// live sources the frame hook brings up to date.
float& AudioGlobalVolume();
void AddAudioSource(AudioSource* source);
void RemoveAudioSource(AudioSource* source);
void ForEachAudioSource(void (*fn)(AudioSource&));
}  // namespace detail

}  // namespace engine

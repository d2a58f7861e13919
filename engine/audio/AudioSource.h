#pragma once
// A component that plays clips. Playback is modelled on unscaled time: a
// non-looping source stops by itself once its clip has played (a clip of
// length 0 plays for one frame), and what it plays goes to the audio backend.
#include <memory>
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"

namespace engine {

class AudioSource : public Component {
 public:
  AudioSource();
  ~AudioSource() override;

  const std::shared_ptr<AudioClip>& clip() const { return clip_; }
  // A different clip stops what the source plays.
  void set_clip(std::shared_ptr<AudioClip> clip);
  float volume() const { return volume_; }
  void set_volume(float volume);  // clamped to [0, 1]
  float pitch() const { return pitch_; }
  void set_pitch(float pitch);  // playback speed; its size counts, 0 holds the position
  bool loop() const { return loop_; }
  void set_loop(bool loop);  // turned off while playing, the current round plays out
  bool mute() const { return mute_; }
  void set_mute(bool mute);
  bool playOnAwake() const { return playOnAwake_; }
  void set_playOnAwake(bool value) { playOnAwake_ = value; }

  // True from Play (including its delay) until the clip has played, it is
  // stopped or paused; one-shots count too.
  bool isPlaying();
  // Playback position of the clip in seconds (0 when stopped).
  float time();
  void set_time(float seconds);

  void Play();
  void PlayDelayed(float seconds);
  void Play(float delaySeconds) { PlayDelayed(delaySeconds); }
  // Plays a clip over whatever the source plays, at volume times volumeScale.
  void PlayOneShot(const std::shared_ptr<AudioClip>& clip, float volumeScale = 1.f);
  void Stop();
  void Pause();
  void UnPause();

  // What the backend is told is heard: 0 when muted, else volume times the global volume.
  float effectiveVolume() const;

  static void Describe(Fields<AudioSource>& f);

  void OnEnable() override;
  void OnDisable() override;

 public:  // engine internal: the audio frame hook and the global volume
  // Brings the playing state up to the current time and frame.
  void Refresh();

 private:
  struct Voice {
    std::shared_ptr<AudioClip> clip;
    float startAt = 0.f;   // unscaled time playback begins (after the delay)
    float position = 0.f;  // clip seconds at `since`
    float since = 0.f;
    int startFrame = -1;   // frame playback began; -1 while waiting for the delay
    float pausedDelay = 0.f;  // delay left when paused before the start
  };
  enum class State { Stopped, Playing, Paused };

  float Position(const Voice& v, float now) const;
  bool Finished(Voice& v, float now, bool loop) const;
  bool CanPlay(const char* what) const;
  void Notify(AudioEventType type, const std::shared_ptr<AudioClip>& clip, float volume, float effective, float delay);

  std::shared_ptr<AudioClip> clip_;
  float volume_ = 1.f;
  float pitch_ = 1.f;
  bool loop_ = false;
  bool mute_ = false;
  bool playOnAwake_ = true;

  // The whole source: the main clip and the one-shots play, pause and stop together.
  State state_ = State::Stopped;
  bool mainActive_ = false;  // the main clip is one of the voices
  Voice main_;
  std::vector<Voice> oneShots_;
};

}  // namespace engine

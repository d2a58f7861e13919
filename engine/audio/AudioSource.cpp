/*
 * Works out what a source is playing from the clock instead of asking the backend. A voice stores
 * a position, the time that position was taken and the time it starts; the current place follows
 * from these and the pitch. Playback calls change this state first and then send the backend an
 * event through Notify. Refresh removes voices that have played out and stops the source when none
 * is left; the frame hook runs it, and most playback calls run it first so as not to act on
 * outdated state. The main clip and the one-shots share one state, so they pause, resume and stop
 * together.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

namespace engine {
namespace {

// Unscaled time, so slowing or freezing game time does not shift playback positions.
float Now() { return Time::unscaledTime(); }

// Between frames (tests, posted work) a start counts for the coming frame.
int CurrentFrame() { return World::InFrame() ? Time::frameCount() : Time::frameCount() + 1; }

float Length(const std::shared_ptr<AudioClip>& clip) { return clip ? clip->length() : 0.f; }

const std::string& ClipName(const std::shared_ptr<AudioClip>& clip) {
  // A static empty string, so that a reference can be returned when there is no clip.
  static const std::string none;
  return clip ? clip->name() : none;
}

}  // namespace

// The list holds plain pointers, so the destructor must take this one out again.
AudioSource::AudioSource() { detail::AddAudioSource(this); }
AudioSource::~AudioSource() { detail::RemoveAudioSource(this); }

void AudioSource::Describe(Fields<AudioSource>& f) {
  f.Field("clip", &AudioSource::clip_)
      .Field("volume", &AudioSource::volume_)
      .Field("pitch", &AudioSource::pitch_)
      .Field("loop", &AudioSource::loop_)
      .Field("mute", &AudioSource::mute_)
      .Field("playOnAwake", &AudioSource::playOnAwake_);
}

void AudioSource::set_clip(std::shared_ptr<AudioClip> clip) {
  if (clip == clip_) return;
  // Stops before clip_ changes, so the stop event still names the old clip. One-shots end with it.
  if (mainActive_) Stop();
  clip_ = std::move(clip);
}

void AudioSource::set_loop(bool loop) {
  // A 3 s clip that has looped to position 7.5 is set back to 1.5. Left at 7.5, it would count as
  // finished as soon as looping is off.
  if (loop_ && !loop && mainActive_ && state_ != State::Stopped) {
    // Positions of a looping clip count every round; keep only the current one.
    float length = Length(main_.clip);
    float now = Now();
    if (length > 0.f && now >= main_.startAt) {
      float p = state_ == State::Paused ? main_.position : Position(main_, now);
      main_.position = std::fmod(p, length);
      // A paused voice needs no new time here, since UnPause sets it.
      if (state_ == State::Playing) main_.since = now;
    }
  }
  loop_ = loop;
}

float AudioSource::effectiveVolume() const { return mute_ ? 0.f : volume_ * detail::AudioGlobalVolume(); }

void AudioSource::set_volume(float volume) {
  if (std::isnan(volume)) {
    Log::Warning("AudioSource.volume: not a number, ignored");
    return;
  }
  volume_ = std::clamp(volume, 0.f, 1.f);
  if (state_ == State::Playing) Audio::Backend().SourceVolumeChanged(GetInstanceID(), volume_, mute_, effectiveVolume());
}

void AudioSource::set_mute(bool mute) {
  if (mute_ == mute) return;
  mute_ = mute;
  if (state_ == State::Playing) Audio::Backend().SourceVolumeChanged(GetInstanceID(), volume_, mute_, effectiveVolume());
}

void AudioSource::set_pitch(float pitch) {
  if (!std::isfinite(pitch)) {
    Log::Warning("AudioSource.pitch: not a finite number, ignored");
    return;
  }
  // Positions so far were made at the old speed.
  if (state_ == State::Playing) {
    float now = Now();
    auto rebase = [&](Voice& v) {
      // A voice still waiting for its start has covered no distance at the old pitch.
      if (now < v.startAt) return;
      v.position = Position(v, now);
      v.since = now;
    };
    if (mainActive_) rebase(main_);
    for (Voice& v : oneShots_) rebase(v);
  }
  pitch_ = pitch;
  if (state_ == State::Playing) Audio::Backend().PitchChanged(GetInstanceID(), pitch_);
}

// With position 0, since 10 and pitch 2, time 11.5 gives 3. If the pitch then becomes 0.5,
// set_pitch stores position 3 and since 11.5, so time 13.5 gives 4 with no jump.
float AudioSource::Position(const Voice& v, float now) const {
  if (now <= v.startAt) return v.position;
  return v.position + (now - v.since) * std::fabs(pitch_);
}

// A voice still in its delay is not finished, so the source counts as playing while it waits.
bool AudioSource::Finished(Voice& v, float now, bool loop) const {
  if (now < v.startAt) return false;
  // A negative startFrame marks a delayed start; the first check after the delay fills in the
  // frame.
  if (v.startFrame < 0) v.startFrame = CurrentFrame();
  if (loop) return false;
  float length = Length(v.clip);
  // A clip of length 0 lasts for its starting frame: begun in frame 7, it is finished from frame 8
  // on.
  if (length <= 0.f) return CurrentFrame() > v.startFrame;
  return Position(v, now) >= length;
}

void AudioSource::Refresh() {
  // Paused positions are frozen while the clock runs on, so checking them here would end voices
  // too early.
  if (state_ != State::Playing) return;
  float now = Now();
  if (mainActive_ && Finished(main_, now, loop_)) mainActive_ = false;
  // One-shots are checked with loop false, so they end even on a looping source.
  oneShots_.erase(std::remove_if(oneShots_.begin(), oneShots_.end(),
                                 [&](Voice& v) { return Finished(v, now, false); }),
                  oneShots_.end());
  // Played out: the backend ends its voices by itself, so nothing is sent.
  if (!mainActive_ && oneShots_.empty()) state_ = State::Stopped;
}

bool AudioSource::isPlaying() {
  Refresh();
  return state_ == State::Playing;
}

float AudioSource::time() {
  Refresh();
  if (state_ == State::Stopped || !mainActive_) return 0.f;
  float p = state_ == State::Paused ? main_.position : Position(main_, Now());
  float length = Length(main_.clip);
  if (length <= 0.f) return 0.f;
  // A looping position keeps growing over the rounds, so 7.5 in a 3 s clip reads as 1.5.
  return loop_ ? std::fmod(p, length) : std::min(p, length);
}

void AudioSource::set_time(float seconds) {
  Refresh();
  if (state_ == State::Stopped || !mainActive_ || std::isnan(seconds)) return;
  // Seeking to the full length makes a started clip that does not loop finish at the next Refresh.
  main_.position = std::clamp(seconds, 0.f, Length(main_.clip));
  float now = Now();
  // During a delay, since stays at the start time, so the clip begins from the new position when
  // the delay is over.
  if (state_ == State::Playing && now >= main_.startAt) main_.since = now;
}

bool AudioSource::CanPlay(const char* what) const {
  if (isActiveAndEnabled()) return true;
  Log::Warning(std::string("AudioSource.") + what + ": the audio source on \"" + name() +
               "\" is disabled or its object is inactive; nothing plays");
  return false;
}

void AudioSource::Notify(AudioEventType type, const std::shared_ptr<AudioClip>& clip, float volume,
                         float effective, float delay) {
  AudioEvent e;
  e.type = type;
  e.source = GetInstanceID();
  e.clip = ClipName(clip);
  if (type == AudioEventType::Play || type == AudioEventType::OneShot) e.asset = clip;
  e.mute = mute_;
  e.volume = volume;
  e.effectiveVolume = effective;
  e.pitch = pitch_;
  e.loop = type == AudioEventType::OneShot ? false : loop_;
  e.delay = delay;
  Audio::Backend().Submit(e);
}

void AudioSource::Play() { PlayDelayed(0.f); }

void AudioSource::PlayDelayed(float seconds) {
  if (!clip_) {
    Log::Warning("AudioSource.Play: no clip on \"" + name() + "\"");
    return;
  }
  if (!CanPlay("Play")) return;
  Refresh();
  // Playing again restarts the clip; paused one-shots are dropped with the pause.
  if (state_ == State::Paused) oneShots_.clear();
  // A negative, infinite or NaN delay means starting at once.
  float delay = std::isfinite(seconds) ? std::max(0.f, seconds) : 0.f;
  float now = Now();
  // Resets the whole voice, so no position or remaining delay from an earlier play carries over.
  // One-shots of a playing source are left alone.
  main_ = Voice{};
  main_.clip = clip_;
  main_.startAt = now + delay;
  main_.since = main_.startAt;
  // A delayed start does not know its frame yet; Finished fills it in.
  main_.startFrame = delay > 0.f ? -1 : CurrentFrame();
  mainActive_ = true;
  state_ = State::Playing;
  Notify(AudioEventType::Play, clip_, volume_, effectiveVolume(), delay);
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& clip, float volumeScale) {
  if (!clip) {
    Log::Warning("AudioSource.PlayOneShot: called without a clip on \"" + name() + "\"");
    return;
  }
  if (!CanPlay("PlayOneShot")) return;
  Refresh();
  if (state_ == State::Paused) {
    // A paused source stays paused; the one-shot waits with it.
    Voice v;
    // The start times are left open, as UnPause sets them for each waiting voice.
    v.clip = clip;
    oneShots_.push_back(v);
  } else {
    float now = Now();
    Voice v;
    v.clip = clip;
    v.startAt = now;
    v.since = now;
    v.startFrame = CurrentFrame();
    oneShots_.push_back(v);
    state_ = State::Playing;
  }
  // A scale that is not finite counts as 1 and a negative one as 0. There is no upper limit:
  // volume 0.5 with scale 3 gives 1.5.
  float scale = std::isfinite(volumeScale) ? std::max(0.f, volumeScale) : 1.f;
  float volume = volume_ * scale;
  Notify(AudioEventType::OneShot, clip, volume, mute_ ? 0.f : volume * detail::AudioGlobalVolume(), 0.f);
}

void AudioSource::Stop() {
  Refresh();
  // Taken after Refresh, so a source whose clips have already run out sends no stop event.
  bool sounding = state_ != State::Stopped;
  state_ = State::Stopped;
  mainActive_ = false;
  oneShots_.clear();
  if (sounding) Notify(AudioEventType::Stop, clip_, volume_, effectiveVolume(), 0.f);
}

void AudioSource::Pause() {
  Refresh();
  if (state_ != State::Playing) return;
  float now = Now();
  auto freeze = [&](Voice& v) {
    // Saves the rest of a delay: a start due at 12, paused at 10.5, keeps 1.5 s, and resuming at
    // 20 moves the start to 21.5. For a voice already started this is 0.
    v.pausedDelay = std::max(0.f, v.startAt - now);
    v.position = Position(v, now);
  };
  if (mainActive_) freeze(main_);
  for (Voice& v : oneShots_) freeze(v);
  state_ = State::Paused;
  Notify(AudioEventType::Pause, clip_, volume_, effectiveVolume(), 0.f);
}

void AudioSource::UnPause() {
  if (state_ != State::Paused) return;
  float now = Now();
  auto thaw = [&](Voice& v) {
    v.startAt = now + v.pausedDelay;
    // Counting from the new start leaves the paused time out of the position.
    v.since = v.startAt;
    v.pausedDelay = 0.f;
    // A zero-length clip paused in its frame gets its frame again.
    if (v.startFrame >= 0) v.startFrame = CurrentFrame();
  };
  if (mainActive_) thaw(main_);
  for (Voice& v : oneShots_) thaw(v);
  state_ = State::Playing;
  Notify(AudioEventType::Resume, clip_, volume_, effectiveVolume(), 0.f);
}

void AudioSource::OnEnable() {
  // Like the engines content is written for: a source with playOnAwake plays each time it is enabled.
  if (playOnAwake_ && clip_) Play();
}

// Stopping drops the position too, so a source enabled again does not carry on where it was.
void AudioSource::OnDisable() { Stop(); }

}  // namespace engine

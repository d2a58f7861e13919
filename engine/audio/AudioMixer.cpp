/*
 * Turns source events into voices and adds the voices up whenever frames are asked for. Submit and
 * the volume and pitch calls edit the voice list; Mix moves the unpaused voices on and drops those
 * that have ended. Voices are matched by source id, so one event can act on a source's main voice
 * and its one-shots together.
 */
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioClip.h"

namespace engine {

AudioMixer::AudioMixer(int outputRate) : rate_(outputRate > 0 ? outputRate : 44100) {}

void AudioMixer::Submit(const AudioEvent& e) {
  std::lock_guard lock(mutex_);
  auto ofSource = [&](auto&& pred) {
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(),
                                 [&](const Voice& v) { return v.source == e.source && pred(v); }),
                  voices_.end());
  };
  switch (e.type) {
    case AudioEventType::Play:
    case AudioEventType::OneShot: {
      bool sourcePaused = std::any_of(voices_.begin(), voices_.end(),
                                      [&](const Voice& v) { return v.source == e.source && v.paused; });
      // Playing again restarts the clip; what waited with a pause is dropped with it.
      if (e.type == AudioEventType::Play) {
        // One-shots that are sounding play on; with the paused voices gone, the new voice must not
        // start paused.
        ofSource([](const Voice& v) { return v.main || v.paused; });
        sourcePaused = false;
      }
      const AudioClip* clip = e.asset.get();
      // This comes after the removal above, so playing a clip without samples still silences the
      // source's previous clip.
      if (!clip || !clip->data() || clip->samples() <= 0 || clip->channels() <= 0 || clip->frequency() <= 0) return;
      Voice v;
      v.source = e.source;
      v.main = e.type == AudioEventType::Play;
      v.data = clip->data();
      v.channels = clip->channels();
      v.frames = std::min<int>(clip->samples(), static_cast<int>(v.data->size() / static_cast<std::size_t>(v.channels)));
      v.rate = clip->frequency();
      // Seconds become output frames: 0.5 s at 48000 gives 24000.
      v.delay = std::isfinite(e.delay) && e.delay > 0 ? e.delay * rate_ : 0.0;
      v.volume = e.volume;
      v.mute = e.mute;
      v.pitch = e.pitch;
      v.loop = v.main && e.loop;
      // A one-shot on a paused source waits for it.
      v.paused = sourcePaused;
      // New voices go to the back, so the front one is the oldest.
      if (voices_.size() >= kMaxVoices) voices_.erase(voices_.begin());
      voices_.push_back(std::move(v));
      break;
    }
    case AudioEventType::Stop: ofSource([](const Voice&) { return true; }); break;
    case AudioEventType::Pause:
    case AudioEventType::Resume:
      for (Voice& v : voices_)
        if (v.source == e.source) v.paused = e.type == AudioEventType::Pause;
      break;
  }
}

void AudioMixer::SourceVolumeChanged(InstanceId source, float volume, bool mute, float) {
  std::lock_guard lock(mutex_);
  for (Voice& v : voices_) {
    if (v.source != source) continue;
    v.mute = mute;
    // A one-shot keeps the volume it was started at.
    if (v.main) v.volume = volume;
  }
}

void AudioMixer::PitchChanged(InstanceId source, float pitch) {
  std::lock_guard lock(mutex_);
  for (Voice& v : voices_)
    if (v.source == source) v.pitch = pitch;
}

void AudioMixer::GlobalVolumeChanged(float volume) {
  std::lock_guard lock(mutex_);
  global_ = std::clamp(volume, 0.f, 1.f);
}

int AudioMixer::outputRate() const {
  std::lock_guard lock(mutex_);
  return rate_;
}

void AudioMixer::set_outputRate(int rate) {
  if (rate <= 0) return;
  std::lock_guard lock(mutex_);
  // Delays count output frames and must be rescaled while rate_ still holds the old rate: 22050
  // frames at 44100 become 24000 at 48000, both half a second.
  for (Voice& v : voices_) v.delay = v.delay * rate / rate_;
  rate_ = rate;
}

std::size_t AudioMixer::voiceCount() const {
  std::lock_guard lock(mutex_);
  return voices_.size();
}

void AudioMixer::StopAll() {
  std::lock_guard lock(mutex_);
  voices_.clear();
}

bool AudioMixer::MixVoice(Voice& v, float* out, std::size_t frames, float global) const {
  // A muted voice is mixed at gain 0 rather than skipped, so it keeps its place for when it is
  // unmuted.
  const float gain = v.mute ? 0.f : v.volume * global;
  // Clip frames per output frame: a 22050 Hz clip on a 44100 Hz output at pitch 1 moves by 0.5. A
  // negative pitch plays forward at the same speed.
  const double step = v.rate / rate_ * std::fabs(static_cast<double>(v.pitch));
  const float* d = v.data->data();
  const int last = v.frames - 1;
  for (std::size_t i = 0; i < frames; ++i) {
    if (v.delay >= 1.0) {
      v.delay -= 1.0;
      continue;
    }
    v.delay = 0;
    // Pitch 0 holds the position: nothing is heard and nothing moves on.
    if (step <= 0.0) return true;
    if (v.position >= v.frames) {
      if (!v.loop) return false;
      // Keeps the fraction, so a loop stays in time: position 100.5 in a 100-frame clip becomes
      // 0.5.
      v.position = std::fmod(v.position, static_cast<double>(v.frames));
    }
    int at = static_cast<int>(v.position);
    float t = static_cast<float>(v.position - at);
    // The sample after the last is the first again for a loop, silence otherwise.
    int next = at < last ? at + 1 : (v.loop ? 0 : -1);
    auto sample = [&](int frame, int channel) {
      if (frame < 0) return 0.f;
      // A mono clip feeds both outputs from its one channel; of a clip with more than two, only
      // the first two are heard.
      return d[static_cast<std::size_t>(frame) * v.channels + std::min(channel, v.channels - 1)];
    };
    for (int c = 0; c < kChannels; ++c) {
      float a = sample(at, c), b = sample(next, c);
      out[i * kChannels + c] += (a + (b - a) * t) * gain;
    }
    v.position += step;
  }
  // A clip that ends exactly with this buffer is reported as done now, not on the next call.
  return v.loop || v.position < v.frames;
}

void AudioMixer::Mix(float* out, std::size_t frames) {
  std::fill(out, out + frames * kChannels, 0.f);
  std::lock_guard lock(mutex_);
  // The predicate does the mixing itself, relying on remove_if calling it exactly once per voice.
  // Paused voices are kept without being moved on.
  voices_.erase(std::remove_if(voices_.begin(), voices_.end(),
                               [&](Voice& v) { return !v.paused && !MixVoice(v, out, frames, global_); }),
                voices_.end());
  // Limits the sum, not each voice: two voices at 0.8 add up to 1.6 and come out as 1.
  for (std::size_t i = 0; i < frames * kChannels; ++i) out[i] = std::clamp(out[i], -1.f, 1.f);
}

}  // namespace engine

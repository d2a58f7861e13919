#pragma once
// A backend that sounds what the sources play: it keeps a voice per playing
// clip and mixes them into interleaved stereo float frames at the output's
// rate, each at its source's volume (times the global volume, silent while
// muted) and pitch (the playback speed; resampled linearly). A device thread
// pulls frames with Mix while the main thread submits, so every call locks.
// Clips without samples (compressed ones, clips made by length only) play as
// silence: nothing is mixed for them.
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/audio/Audio.h"

namespace engine {

class AudioMixer : public AudioBackend {
 public:
  static constexpr int kChannels = 2;
  // Voices at once; a new one beyond this drops the oldest.
  static constexpr std::size_t kMaxVoices = 256;

  explicit AudioMixer(int outputRate = 44100);

  void Submit(const AudioEvent& event) override;
  void SourceVolumeChanged(InstanceId source, float volume, bool mute, float effectiveVolume) override;
  void PitchChanged(InstanceId source, float pitch) override;
  void GlobalVolumeChanged(float volume) override;

  // Writes frames * kChannels samples (overwriting out) and advances every voice.
  void Mix(float* out, std::size_t frames);

  int outputRate() const;
  // A device opened at another rate: voices keep their place in their clips.
  void set_outputRate(int rate);
  // Voices still to play or playing (paused ones included).
  std::size_t voiceCount() const;
  void StopAll();

 private:
  struct Voice {
    InstanceId source = 0;
    bool main = false;  // the source's own clip (not a one-shot)
    std::shared_ptr<const std::vector<float>> data;
    int channels = 1;
    int frames = 0;
    double rate = 44100;  // the clip's
    double position = 0;  // in clip frames
    double delay = 0;     // output frames before it starts
    float volume = 1.f;
    bool mute = false;
    float pitch = 1.f;
    bool loop = false;
    bool paused = false;
  };
  // Adds one voice into out; false once it has played to its end.
  bool MixVoice(Voice& v, float* out, std::size_t frames, float global) const;

  mutable std::mutex mutex_;
  std::vector<Voice> voices_;
  int rate_;
  float global_ = 1.f;
};

}  // namespace engine

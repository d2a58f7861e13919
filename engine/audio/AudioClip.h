#pragma once
// A sound asset: its name, length, format and samples. Clips come from the
// built-in resources or bundles (".wav" is read whole, its samples decoded;
// ".ogg" and ".mp3" are taken as clips of unknown length 0 without samples)
// or are made in code. A clip without samples plays as silence.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Asset.h"

namespace engine {

class AudioClip : public Asset {
 public:
  AudioClip() = default;
  // samples: sample frames per channel.
  AudioClip(std::string name, int samples, int channels, int frequency);
  // A clip of a given length in seconds (at 44.1 kHz, for code and tests).
  static std::shared_ptr<AudioClip> Create(std::string name, float lengthSeconds, int channels = 1,
                                           int frequency = 44100);

  float length() const { return length_; }
  int samples() const { return samples_; }
  int channels() const { return channels_; }
  int frequency() const { return frequency_; }

  // The samples, interleaved by channel, in [-1, 1]: samples() * channels()
  // values, or none when the clip has no sample data. The buffer is shared and
  // never changed in place, so a mixer may keep it while the clip changes.
  std::shared_ptr<const std::vector<float>> data() const { return data_; }
  // Writes interleaved samples from sample frame offsetSamples on (the clip
  // keeps its length; values past the end are dropped). False when the clip
  // has no channels or the offset is outside it.
  bool SetData(std::span<const float> samples, int offsetSamples);

  // Reads a RIFF/WAVE file with its samples (8, 16, 24 or 32-bit PCM, 32-bit
  // float); null with the reason in error when the file is not a whole,
  // well-formed WAVE file.
  static std::shared_ptr<AudioClip> FromWav(std::string_view bytes, std::string* error);

 private:
  float length_ = 0.f;
  int samples_ = 0;
  int channels_ = 0;
  int frequency_ = 0;
  std::shared_ptr<const std::vector<float>> data_;
};

}  // namespace engine

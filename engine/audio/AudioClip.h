#pragma once
// A sound asset: its name, length and format. Clips come from the built-in
// resources or bundles (".wav" is read for its real length; ".ogg" and ".mp3"
// are taken as clips of unknown length 0) or are made in code.
#include <memory>
#include <string>
#include <string_view>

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

  // Reads a RIFF/WAVE file's header; null with the reason in error when the
  // file is not a whole, well-formed WAVE file.
  static std::shared_ptr<AudioClip> FromWav(std::string_view bytes, std::string* error);

 private:
  float length_ = 0.f;
  int samples_ = 0;
  int channels_ = 0;
  int frequency_ = 0;
};

}  // namespace engine

/*
 * Keeps the global volume in the shared audio state and passes each accepted change to the current
 * backend.
 */
#include "engine/audio/AudioListener.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/Audio.h"
#include "engine/core/Log.h"

namespace engine {

float AudioListener::volume() { return detail::AudioGlobalVolume(); }

void AudioListener::set_volume(float volume) {
  // std::clamp would let NaN through.
  if (std::isnan(volume)) {
    Log::Warning("AudioListener.volume: not a number, ignored");
    return;
  }
  float v = std::clamp(volume, 0.f, 1.f);
  detail::AudioGlobalVolume() = v;
  Audio::Backend().GlobalVolumeChanged(v);
}

}  // namespace engine

/*
 * Runs an SDL playback device whose callback pulls float samples from a shared mixer on SDL's own
 * audio thread. Open records that sound is wanted and starts the audio subsystem, then OpenDevice
 * matches the mixer to the device's rate and installs it as the backend. Handle drops a lost
 * device but keeps the wish, so a later device goes through OpenDevice again. The device must be
 * closed before the mixer goes, for the callback holds a bare pointer to it.
 */
#include "app/window/SdlAudioOutput.h"

#include <SDL.h>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Log.h"

namespace player {
namespace {

void Pull(void* user, Uint8* stream, int bytes) {
  auto* mixer = static_cast<engine::AudioMixer*>(user);
  auto frames = static_cast<std::size_t>(bytes) / (sizeof(float) * engine::AudioMixer::kChannels);
  mixer->Mix(reinterpret_cast<float*>(stream), frames);
}

}  // namespace

SdlAudioOutput::SdlAudioOutput() : mixer_(std::make_shared<engine::AudioMixer>()) {}

SdlAudioOutput::~SdlAudioOutput() { Close(); }

bool SdlAudioOutput::Open() {
  // Set before anything can fail, so Handle can still open a device that is added later.
  wanted_ = true;
  if (!subsystem_) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      engine::Log::Warning(std::string("Sound is off: no audio output (") + SDL_GetError() + ")");
      return false;
    }
    subsystem_ = true;
  }
  return OpenDevice();
}

bool SdlAudioOutput::OpenDevice() {
  if (device_) return true;
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_F32SYS;
  want.channels = engine::AudioMixer::kChannels;
  want.samples = 1024;
  want.callback = &Pull;
  want.userdata = mixer_.get();
  SDL_AudioSpec have{};
  // SDL converts the format and channels; the mixer follows the device's rate.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (!device_) {
    engine::Log::Warning(std::string("Sound is off: the audio device could not be opened (") + SDL_GetError() + ")");
    return false;
  }
  rate_ = have.freq;
  // A new SDL device starts paused, so Pull cannot run before the rate is set; a device that gives
  // 48000 when asked for 44100 makes the mixer work at 48000.
  mixer_->set_outputRate(have.freq);
  engine::Audio::SetBackend(mixer_);
  // paused_ outlives the device, so one opened while the app is paused stays quiet.
  SDL_PauseAudioDevice(device_, paused_ ? 1 : 0);
  return true;
}

void SdlAudioOutput::CloseDevice() {
  if (!device_) return;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
}

void SdlAudioOutput::Close() {
  wanted_ = false;
  CloseDevice();
  // Another backend installed meanwhile is left in place.
  if (&engine::Audio::Backend() == mixer_.get()) engine::Audio::SetBackend(nullptr);
  mixer_->StopAll();
  if (subsystem_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
  }
}

void SdlAudioOutput::SetPaused(bool paused) {
  paused_ = paused;
  if (device_) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void SdlAudioOutput::Handle(const SDL_Event& e) {
  if (e.type == SDL_AUDIODEVICEREMOVED && !e.adevice.iscapture && device_ && e.adevice.which == device_) {
    engine::Log::Warning("Sound is off: the audio device was disconnected");
    CloseDevice();
    // Silent until a device returns; what was sounding is not resumed mid-way there.
    engine::Audio::SetBackend(nullptr);
    mixer_->StopAll();
  } else if (e.type == SDL_AUDIODEVICEADDED && !e.adevice.iscapture && wanted_ && !device_) {
    if (OpenDevice()) engine::Log::Info("Sound is on again: an audio device was connected");
  }
}

}  // namespace player

#pragma once
// The desktop stand-in for the phone's speaker: an SDL audio device fed by
// the engine's mixing backend. Opening installs the mixer as the audio
// backend; closing puts the silent recording one back. A device that goes
// away (unplugged headphones, a stopped sound server) is closed with a log
// line and the game plays on without sound; a device that comes back is
// opened again. The driver is SDL's choice, or SDL_AUDIODRIVER's ("dummy",
// "disk" for tests).
#include <cstdint>
#include <memory>
#include <string>

union SDL_Event;

namespace engine {
class AudioMixer;
}

namespace player {

class SdlAudioOutput {
 public:
  SdlAudioOutput();
  ~SdlAudioOutput();
  SdlAudioOutput(const SdlAudioOutput&) = delete;
  SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

  // False (logged as a warning, sound stays off) when no device opens.
  bool Open();
  void Close();
  bool isOpen() const { return device_ != 0; }
  std::uint32_t device() const { return device_; }
  int rate() const { return rate_; }
  const std::shared_ptr<engine::AudioMixer>& mixer() const { return mixer_; }

  // The device stops while the app is paused (minimised) and goes on after.
  void SetPaused(bool paused);
  // Device added and removed events; other events are ignored.
  void Handle(const SDL_Event& event);

 private:
  bool OpenDevice();
  void CloseDevice();

  std::shared_ptr<engine::AudioMixer> mixer_;
  std::uint32_t device_ = 0;
  int rate_ = 0;
  bool paused_ = false;
  bool wanted_ = false;  // opened by the player (and to be opened again when a device returns)
  bool subsystem_ = false;
};

}  // namespace player

/*
 * Makes the audio components creatable by name and turns loaded file bytes into clips.
 * RegisterAudioTypes hands DecodeClip to the resources, which can then call it for a clip's file.
 */
#include "engine/audio/AudioTypes.h"

#include <filesystem>

#include "engine/assets/ComponentFactory.h"
#include "engine/assets/Resources.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"

namespace engine {
namespace {

std::shared_ptr<Asset> DecodeClip(const std::string& bytes, const std::string& source) {
  std::filesystem::path path(source);
  std::string ext = path.extension().string();
  std::shared_ptr<AudioClip> clip;
  // Only this branch reads the bytes, so only here can decoding fail and give a null asset.
  if (ext == ".wav") {
    std::string error;
    clip = AudioClip::FromWav(bytes, &error);
    if (!clip) {
      Log::Error("Audio clip " + source + " is damaged: " + error);
      return nullptr;
    }
  } else {
    // Compressed clips are not decoded here: their length is unknown (0).
    clip = std::make_shared<AudioClip>(std::string(), 0, 0, 0);
  }
  // For "music/theme.ogg" the name is "theme", while the source path stays whole.
  clip->set_name(path.stem().string());
  clip->set_sourcePath(source);
  return clip;
}

}  // namespace

void RegisterAudioTypes() {
  static bool done = false;
  if (done) return;
  // Set before the calls below, so a nested call returns at once.
  done = true;
  Audio::EnsureHooks();
  ComponentFactory::Register<AudioSource>("AudioSource");
  ComponentFactory::Register<AudioListener>("AudioListener");
  Resources::RegisterDecoder(typeid(AudioClip), {".wav", ".ogg", ".mp3"}, DecodeClip);
}

}  // namespace engine

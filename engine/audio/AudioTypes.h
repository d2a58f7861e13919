#pragma once
// Registers the audio components with the factory and the clip decoder with
// the resources (".wav", ".ogg", ".mp3"). Idempotent.
namespace engine {
void RegisterAudioTypes();
}

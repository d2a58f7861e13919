#pragma once
// The video player's stand-in. The desktop build decodes no video: a player
// given a file (relative to the persistent data folder, or absolute) reads
// the file's length from its MP4 header and then "plays" for that long on
// unscaled time, raising the events a real player raises. A missing file or
// one that is no MP4 raises an error event instead. Nothing is drawn on the
// display surface and nothing is heard; `mute` is kept for callers.
//
//   player->url = "promote_videos/intro.mp4";
//   player->onEvent.Add([](VideoPlayer::EventInfo e) { if (e.error != VideoError::None) ...; });
//   player->Play();   // or playOnAwake: at the player's first frame
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"

namespace engine {

enum class VideoEventType { Prepared = 0, Started = 1, LoopPointReached = 2, ErrorReceived = 3 };
enum class VideoError { None = 0, FileNotFound = 1, UnsupportedFormat = 2 };
// "None", "FileNotFound", "UnsupportedFormat".
const char* VideoErrorName(VideoError error);

class VideoPlayer : public Component {
 public:
  struct EventInfo {
    VideoEventType type = VideoEventType::Prepared;
    VideoError error = VideoError::None;
  };

  std::string url;
  bool playOnAwake = true;
  bool mute = false;
  Event<EventInfo> onEvent;

  void Play();
  void Stop();
  bool isPlaying() const { return playing_; }
  // Milliseconds; 0 until a file has been prepared.
  double mediaDurationMs() const { return durationMs_; }
  // Seconds played.
  double time() const { return time_; }

  void Start() override;
  void Update() override;

  // The length of an MP4 file from its movie header, in milliseconds; none
  // when the file cannot be read or holds no such header.
  static std::optional<double> ReadMp4DurationMs(const std::filesystem::path& file);

  static void Describe(Fields<VideoPlayer>& f) {
    f.Field("url", &VideoPlayer::url).Field("playOnAwake", &VideoPlayer::playOnAwake).Field("mute", &VideoPlayer::mute);
  }

 private:
  void Raise(VideoEventType type, VideoError error = VideoError::None);
  bool playing_ = false;
  double durationMs_ = 0;
  double time_ = 0;
};

}  // namespace engine

namespace engine {
// Registers "VideoPlayer" for scenes and templates (idempotent).
void RegisterVideoTypes();
}  // namespace engine

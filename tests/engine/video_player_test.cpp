// The video player's stand-in: the length from an MP4 movie header, the
// events of a play on unscaled time, and the errors of missing and foreign files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/testing/Videos.h"
#include "engine/testing/WorldTest.h"
#include "engine/video/VideoPlayer.h"

namespace video_player_test {

using namespace engine;

// Adds nothing of its own: the tests need only the world's frame stepping and its persistent
// folder, where they write their files.
class VideoPlayerTest : public engine::testing::WorldTest {};

TEST_F(VideoPlayerTest, TheLengthComesFromTheMovieHeaderAndOtherFilesAreRefused) {
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // it is read. The length is given in seconds and read back in milliseconds: 12.5 becomes 12500.
  std::ofstream(persistent / "ok.mp4", std::ios::binary) << engine::testing::MinimalMp4(12.5);
  std::ofstream(persistent / "junk.mp4", std::ios::binary) << std::string(64, 'x');
  std::string cut = engine::testing::MinimalMp4(3);
  // Drops the last 40 bytes, so the file begins like a movie but ends early. The reader must then
  // give no value rather than a wrong length.
  std::ofstream(persistent / "cut.mp4", std::ios::binary) << cut.substr(0, cut.size() - 40);
  EXPECT_DOUBLE_EQ(VideoPlayer::ReadMp4DurationMs(persistent / "ok.mp4").value_or(0), 12500.0);
  EXPECT_FALSE(VideoPlayer::ReadMp4DurationMs(persistent / "junk.mp4"));
  EXPECT_FALSE(VideoPlayer::ReadMp4DurationMs(persistent / "cut.mp4"));
  EXPECT_FALSE(VideoPlayer::ReadMp4DurationMs(persistent / "none.mp4"));
}

TEST_F(VideoPlayerTest, APlayRaisesItsEventsAndEndsAfterTheLength) {
  std::ofstream(persistent / "clip.mp4", std::ios::binary) << engine::testing::MinimalMp4(1.0);
  std::ofstream(persistent / "junk.mp4", std::ios::binary) << std::string(64, 'x');
  struct Case {
    const char* url;
    std::vector<VideoEventType> events;
    VideoError error;
  } cases[] = {{"clip.mp4", {VideoEventType::Prepared, VideoEventType::Started, VideoEventType::LoopPointReached}, VideoError::None},
               {"missing.mp4", {VideoEventType::ErrorReceived}, VideoError::FileNotFound},
               {"junk.mp4", {VideoEventType::ErrorReceived}, VideoError::UnsupportedFormat}};
  for (const Case& c : cases) {
    auto* player = GameObject::Create(c.url)->AddComponent<VideoPlayer>();
    // A bare file name, found in the persistent folder. Nothing calls for playback: stepping the
    // world is enough to start it.
    player->url = c.url;
    std::vector<VideoEventType> seen;
    VideoError error = VideoError::None;
    // Added before the first step so that no event is missed. The lambda refers to locals of this
    // pass, so all events must arrive within the steps below.
    player->onEvent.Add([&](VideoPlayer::EventInfo e) {
      seen.push_back(e.type);
      if (e.error != VideoError::None) error = e.error;
    });
    // After 30 frames the one-second clip must still be playing, and after 70 it must have ended,
    // so the test needs a frame time between roughly 1/70 and 1/30 of a second.
    Step(30);
    if (c.error == VideoError::None) {
      EXPECT_TRUE(player->isPlaying());
      EXPECT_DOUBLE_EQ(player->mediaDurationMs(), 1000.0);
    }
    Step(40);
    EXPECT_FALSE(player->isPlaying()) << c.url;
    EXPECT_EQ(seen, c.events) << c.url;
    EXPECT_EQ(error, c.error) << c.url;
    EXPECT_STREQ(VideoErrorName(error), c.error == VideoError::None ? "None" : c.error == VideoError::FileNotFound ? "FileNotFound" : "UnsupportedFormat");
  }
}

}  // namespace video_player_test

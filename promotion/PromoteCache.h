#pragma once
// Where the promotion worker keeps pictures and videos: below the persistent
// data folder, named from a hash of the whole address (so two addresses never
// share a file and no address can name a path outside the folder), with the
// extension taken only from a short list.
//
//   "more_game/<md5 of the address>.png"
//   "more_game/video/<md5 of the address>.mp4"
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace MoreGame {

class PromoteCache {
 public:
  static constexpr const char* kPictureFolder = "more_game";
  static constexpr const char* kVideoFolder = "more_game/video/";
  // Files this small are broken, not videos.
  static constexpr std::uintmax_t kBrokenVideoBytes = 9;
  // Bodies up to this size are not saved.
  static constexpr std::int64_t kMinVideoBytes = 10;
  // Larger videos are not downloaded.
  static inline std::int64_t maxVideoBytes = 64ll << 20;

  // 32 lower-case hexadecimal digits of the address's MD5.
  static std::string AddressHash(std::string_view address);
  // The address's extension (dot included, lower case) when it is one of
  // the allowed ones; empty otherwise. The query and fragment do not count.
  static std::string VideoExtension(std::string_view address);
  // The file name of a cached picture (always written as PNG).
  static std::string PictureFileName(std::string_view address);
  // Relative to the persistent data folder.
  static std::string VideoShortPath(std::string_view address);
  static std::filesystem::path PictureFolder();
};

}  // namespace MoreGame

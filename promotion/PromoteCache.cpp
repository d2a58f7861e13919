/*
 * Maps the address of a picture or video to the place of its cached copy. The hash of the whole
 * address gives the base name, and only a video takes its extension from the address, after a
 * check against a fixed list.
 */
#include "promotion/PromoteCache.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "core/CryptUtils.h"
#include "engine/core/Paths.h"

namespace MoreGame {

std::string PromoteCache::AddressHash(std::string_view address) {
  std::string hash = TAMSEL::CryptUtils::Md5(address);
  std::transform(hash.begin(), hash.end(), hash.begin(), [](unsigned char c) { return std::tolower(c); });
  return hash;
}

std::string PromoteCache::VideoExtension(std::string_view address) {
  static constexpr std::array<std::string_view, 5> kAllowed = {".mp4", ".m4v", ".webm", ".mov", ".3gp"};
  std::string_view path = address.substr(0, address.find_first_of("?#"));
  const std::size_t slash = path.rfind('/');
  if (slash != std::string_view::npos) path = path.substr(slash + 1);
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return "";
  std::string ext(path.substr(dot));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return std::find(kAllowed.begin(), kAllowed.end(), ext) != kAllowed.end() ? ext : "";
}

std::string PromoteCache::PictureFileName(std::string_view address) { return AddressHash(address) + ".png"; }

std::string PromoteCache::VideoShortPath(std::string_view address) {
  return std::string(kVideoFolder) + AddressHash(address) + VideoExtension(address);
}

std::filesystem::path PromoteCache::PictureFolder() {
  return std::filesystem::path(engine::Paths::persistentDataPath()) / kPictureFolder;
}

}  // namespace MoreGame

/*
 * Turns an error code into text through one switch, keeping no state, so any value gets a
 * non-empty result.
 */
#include "content/ErrorCode.h"

std::string ToString(emErrorCode code) {
  // No default label: a value outside the enum, such as 7, matches no case and drops to the return
  // below the switch.
  switch (code) {
    case emErrorCode::None: return "None";
    case emErrorCode::ParameterError: return "ParameterError";
    case emErrorCode::TimeOut: return "TimeOut";
    case emErrorCode::PreprocessError: return "PreprocessError";
    case emErrorCode::LoadMainManifestFailed: return "LoadMainManifestFailed";
    // The text repeats the enumerator's own spelling, capital F included.
    case emErrorCode::LoadResourcesManiFestFailed: return "LoadResourcesManiFestFailed";
    case emErrorCode::LoadResourcesPackagesFailed: return "LoadResourcesPackagesFailed";
    case emErrorCode::LoadNewMainManifestFailed: return "LoadNewMainManifestFailed";
    case emErrorCode::LoadNewResourcesManiFestFailed: return "LoadNewResourcesManiFestFailed";
    case emErrorCode::NotFindAssetBundle: return "NotFindAssetBundle";
    case emErrorCode::InvalidURL: return "InvalidURL";
    case emErrorCode::ServerNoResponse: return "ServerNoResponse";
    case emErrorCode::DownloadFailed: return "DownloadFailed";
    case emErrorCode::DownloadMainConfigFileFailed: return "DownloadMainConfigFileFailed";
    case emErrorCode::DownloadAssetBundleFailed: return "DownloadAssetBundleFailed";
    case emErrorCode::SpaceNotEnough: return "SpaceNotEnough";
    case emErrorCode::InvalidPackageName: return "InvalidPackageName";
  }
  // A scoped enum does not convert to a number implicitly, hence the cast; its signed type keeps
  // -1 as "-1".
  return std::to_string(static_cast<std::int32_t>(code));
}

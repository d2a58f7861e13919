#pragma once
// The error codes of the pack managers and of the pack update. Several codes
// are kept only because the stored and script-facing values are fixed.
#include <cstdint>
#include <string>

enum class emErrorCode : std::int32_t {
  None = 0,
  ParameterError = 1,
  TimeOut = 2,
  PreprocessError = 3,
  LoadMainManifestFailed = 101,
  LoadResourcesManiFestFailed = 102,
  LoadResourcesPackagesFailed = 103,
  LoadNewMainManifestFailed = 104,
  LoadNewResourcesManiFestFailed = 105,
  NotFindAssetBundle = 201,
  InvalidURL = 1001,
  ServerNoResponse = 1002,
  DownloadFailed = 1003,
  DownloadMainConfigFileFailed = 1004,
  DownloadAssetBundleFailed = 1005,
  SpaceNotEnough = 1006,  // a download ran out of room on the device
  InvalidPackageName = 2001,
};

// The code's name ("LoadMainManifestFailed"); the number as text for a value
// that names no code.
std::string ToString(emErrorCode code);

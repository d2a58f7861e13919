#pragma once
// One queued request of the pack-update queue (GameDownloaderManager).
#include <string>
#include <vector>

#include "engine/core/Object.h"

class GameDownloader;

struct TaskInfo {
  std::vector<std::string> url_group;  // base addresses
  std::string gamePackName;
  bool isCheckDownloadSize = false;  // size only
  engine::Ref<GameDownloader> downloader;
};

#pragma once
// A synchronous downloader: fetches each queued remote file in order,
// blocking the calling thread for at most HttpHelper::TimeOutCount per file,
// and writes it whole to its local path. The first failure stops the queue.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "painting/coloring_server/DownloadManager.h"

class HttpHelper {
 public:
  static constexpr int TimeOutCount = 10000;  // ms
  // The body of a 200 answer; anything else throws std::runtime_error with
  // the reason ("Http Request :" + status for another status).
  std::vector<std::uint8_t> Dowload(const std::string& url);
};

class DownLoadQueue {
 public:
  DownLoadQueue() = default;
  explicit DownLoadQueue(std::deque<PathPair> paths) : _quePaths(std::move(paths)) {}

  std::function<void(const std::string& localPath)> SucceedHandle;
  // The failure's message (the exception the queue stopped on).
  std::function<void(const std::string& error)> ExceptionHandle;

  void Enqueue(PathPair pair) { _quePaths.push_back(std::move(pair)); }
  std::size_t Count() const { return _quePaths.size(); }
  // Runs the queue to its end or its first failure; the files not fetched
  // stay queued.
  void StartDownLoad();

 private:
  std::deque<PathPair> _quePaths;
  HttpHelper _helper;
};

#pragma once
// Extra files by id: each record names a file's base address (`url`) and
// where it goes (`localPath`, relative to the persistent data folder). The
// app has no source for the records; scripts fill ExtendResInfoDic.
//
//   ExtendResManager::Instance()->ExtendResInfoDic["hint"] = {base, "extra/hint.png"};
//   co_await ExtendResManager::Instance()->DownloadOne("hint", onProgress);
//
// The file is fetched as url + file name into the record's folder. The
// folder is localPath with every occurrence of the file name taken out, so
// a file name that also appears in a folder name moves the file: a result
// that is not a safe relative path (".." left behind, an empty segment, an
// absolute path) is refused with a log line and nothing is fetched.
#include <map>
#include <string>
#include <vector>

#include "content/SummaryModel.h"
#include "content/WebRequestDownload.h"
#include "core/MonoSingleton.h"
#include "engine/core/Routine.h"

class ExtendResManager : public MonoSingleton<ExtendResManager> {
 public:
  // Empty at creation.
  std::map<std::string, ExtendResInfo> ExtendResInfoDic;

  // Fetches the record's file (no error callback, no speed limit); notify
  // runs on the transfer's threads. An unknown id or a refused path ends it
  // at once with a log line.
  engine::Routine DownloadOne(std::string id, WebRequestDownload::UpdateCallback notify);

  // Where DownloadOne puts a record's file: the folder below the persistent
  // data folder and the file name. False (nothing filled) when the path is
  // refused.
  static bool LocalTarget(const std::string& localPath, std::string& folder, std::string& fileName);

  // Pairs the two lists' entries by localPath; changes nothing.
  void MergeInfo(const std::vector<ExtendResInfo>& localInfos, const std::vector<ExtendResInfo>& webInfos) const;
};

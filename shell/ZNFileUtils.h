#pragma once
// ZNUtils' files: folders below the data folders, text files read from disk
// or an address (with their encoding), the packaged read-only folder and its
// plists, folder listings, numbered file names and free space. All members
// are static; callers and scripts use them as ZNUtils::X.
#include <functional>
#include <string>
#include <vector>

#include "core/BetterList.h"
#include "core/CryptUtils.h"
#include "engine/assets/Serialization.h"
#include "engine/core/Routine.h"

class ZNFileUtils {
 public:
  using Encoding = TAMSEL::Encoding;
  // Receives the text a routine read.
  using OnFinished = std::function<void(const std::string& text)>;

  // The persistent data folder + "/" + folder, created when missing. The
  // folder must be a relative path inside it ("" and "a/b" are fine; an
  // absolute path or ".." is refused with "" and an error).
  static std::string GetWritableFolderPath(const std::string& folder);
  static std::string GetCachesFolderPath(const std::string& folder);
  // A path with "://" is fetched with a web request, waiting on this thread
  // at most 10 s (real time; "" after that); any other path is read from the
  // disk, or "File not exist at: " + path is logged and "" returned. A byte
  // order mark picks UTF-8 or UTF-16 over the given encoding.
  static std::string ReadFileAllText(const std::string& fullPath);
  static std::string ReadFileAllText(const std::string& fullPath, Encoding encoding);
  // The same read as a routine (the web fetch waits as long as it takes);
  // onFinished gets the text. A missing file is logged and not called back.
  static engine::Routine ReadFileAllText(std::string fullPath, OnFinished onFinished);
  static engine::Routine ReadFileAllText(std::string fullPath, Encoding encoding, OnFinished onFinished);
  // A file of the packaged read-only data folder by its relative path.
  static std::string ReadStreamingAssetsFileAllText(const std::string& path);
  static engine::Routine ReadStreamingAssetsFileAllText(std::string path, OnFinished onFinished);
  // A packaged XML or binary plist as JSON: dictionaries become objects,
  // arrays arrays, integers and reals numbers, dates ISO 8601 texts ("Z"),
  // data binary values. An empty object (array) when the file is missing,
  // does not parse or has another root.
  static engine::Json ReadStreamingAssetsPlist(const std::string& path);
  static engine::Json ReadStreamingAssetsPlistArray(const std::string& path);
  // Every file below rootDir, the folder's own files first, then its
  // sub-folders in name order. ".meta" files only with needMeta, and then
  // not those that describe a folder. Folders whose path ends with one of
  // excludeDir are skipped with their tree; linked folders are not entered.
  // Each call returns a new list.
  static std::vector<std::string> QueryAllFilePaths(const std::string& rootDir, bool needMeta = false,
                                                    const std::vector<std::string>& excludeDir = {});
  // path + no written with at least minDigits digits + suffix. The parts are
  // joined into the composite format pattern path + "{0:D<minDigits>}" +
  // suffix, so "{{" and "}}" in them stand for single braces and "{0}" for
  // the number; any other brace use is logged and gives "".
  static std::string CreateFileName(const std::string& path, int no, const std::string& suffix, int minDigits);
  // CreateFileName for every number from startNo up to and including count.
  static KPFramework::BetterList<std::string> CreateFileList(const std::string& path, int count,
                                                             const std::string& suffix, int startNo, int minDigits);
  // Free space of the persistent data folder's disk in MiB; -1 (logged) when unknown.
  static int CheckAvailableSpace();
};

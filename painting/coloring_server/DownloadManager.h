#pragma once
// Extra content of the coloring games (bundles of pictures to colour), fetched
// from the coloring content server outside the pack update.
//
//   auto* dm = DownloadModule::DownloadManager::Instance();
//   dm->StartDownloadLoop({"pictures/animals.ab"},
//                         [](float p) { ShowProgress(p); },
//                         [](bool ok) { if (ok) Open(); });
//
// The server first names the current version's folder ("/client/server/ab"),
// whose "ResConfig.cfg" lists every file with a version text. That list is
// merged with the local copy (download folder + "/ResConfig.cfg"): changed or
// new files are marked to download, files the server dropped are deleted.
// Scripts then ask for files by their local name ("orvanePath"); each file
// fetched is written whole and marked done in the local copy at once, so an
// interrupted batch keeps what it already has.
//
// Every name from the server is checked before it touches the disk or an
// address: a local name must be a safe relative path, a remote one a safe
// relative path after its leading "/", the version folder an http(s) address.
// Bad entries are logged and left out.
//
// The download loop runs one batch at a time and at most one loop at a time;
// a failed batch goes to the back of the queue and waits before it runs
// again (real time), longer after each failure up to a cap, and is dropped
// after kLoopMaxAttempts runs. A name given twice in a batch is fetched once.
// Every request has a time-out (RequestTimeoutSeconds), so a server that
// never answers fails the batch. All work runs on the main thread as
// routines of this component.
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/MonoSingleton.h"
#include "core/ServerAddresses.h"
#include "engine/assets/Serialization.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/Routine.h"

enum class AssetBundleUpdateType { None = 0, Delete = 1, Update = 2 };

// One manifest entry; the keys (spelling included) are the stored format.
struct ResConfigNode {
  std::string path;        // remote, appended to the version folder unchanged
  std::string orvanePath;  // local, relative to the download folder; the name scripts use
  std::string vesrion;
  AssetBundleUpdateType updateType = AssetBundleUpdateType::None;

  template <typename F>
  static void Describe(F& f) {
    f.Field("path", &ResConfigNode::path)
        .Field("orvanePath", &ResConfigNode::orvanePath)
        .Field("vesrion", &ResConfigNode::vesrion)
        .Field("updateType", &ResConfigNode::updateType);
  }
};

// The server's manifest as a record; the server serves the bare list.
struct ResConfig {
  int code = 0;
  std::vector<ResConfigNode> data;

  template <typename F>
  static void Describe(F& f) {
    f.Field("code", &ResConfig::code).Field("data", &ResConfig::data);
  }
};

struct VersionPathData {
  int id = 0;
  std::string platform;
  std::string version;
  std::string path;  // the version folder's address
  std::string createTime;

  template <typename F>
  static void Describe(F& f) {
    f.Field("id", &VersionPathData::id)
        .Field("platform", &VersionPathData::platform)
        .Field("version", &VersionPathData::version)
        .Field("path", &VersionPathData::path)
        .Field("createTime", &VersionPathData::createTime);
  }
};

// The answer of the version request; code 200 is success.
struct VersionPathRequest {
  int code = 0;
  std::string message;
  std::vector<VersionPathData> data;

  template <typename F>
  static void Describe(F& f) {
    f.Field("code", &VersionPathRequest::code)
        .Field("message", &VersionPathRequest::message)
        .Field("data", &VersionPathRequest::data);
  }
};

// A remote file and where it goes locally.
class PathPair {
 public:
  PathPair() = default;
  PathPair(std::string originPath, std::string targetPath)
      : originPath(std::move(originPath)), targetPath(std::move(targetPath)) {}
  const std::string& OriginPath() const { return originPath; }
  const std::string& TargetPath() const { return targetPath; }

  std::string originPath;  // remote
  std::string targetPath;  // local
};

namespace DownloadModule {

class DownloadManager : public MonoSingleton<DownloadManager> {
 public:
  using UpdateCall = std::function<void(float)>;
  using EndCall = std::function<void(bool)>;

  struct DownloadChacheNode {
    std::vector<std::string> assetNames;
    UpdateCall updateCall;
    EndCall endCall;
    // Real time before which the loop does not run it (set when it failed).
    double notBefore = 0.0;
    int failures = 0;  // failed runs so far
  };

  static constexpr const char* _baseUrl = "https://coloring.tamsel.invalid/glimmer";
  static constexpr const char* _baseTestUrl = "http://192.168.1.10:8080/glimmer";
  static constexpr const char* _configPath = "/ResConfig.cfg";
  static constexpr const char* _versionPathRequestPath = "/client/server/ab";
  static constexpr const char* kConfigFileName = "ResConfig.cfg";
  // A failed batch waits kLoopRetryWaitSeconds before its first retry, twice
  // as long after each further failure up to kLoopRetryWaitCapSeconds, and
  // leaves the loop after kLoopMaxAttempts runs.
  static constexpr float kLoopRetryWaitSeconds = 10.f;
  static constexpr float kLoopRetryWaitCapSeconds = 300.f;
  static constexpr int kLoopMaxAttempts = 8;
  // The wait before the retry that follows the given number of failures.
  static float LoopRetryWait(int failures);

  // Every request ends after this many seconds without an answer or without
  // a byte moving (file bodies may take longer as long as they move).
  // Deployment setting; a world reset restores it.
  static constexpr int kDefaultRequestTimeoutSeconds = 10;
  static inline int RequestTimeoutSeconds = kDefaultRequestTimeoutSeconds;

  // The content server's base addresses (path "/glimmer" included) and
  // whether the debug one is used. Deployment settings; tests point them at
  // a loopback server. A world reset restores the defaults.
  using Servers = ServerAddresses;
  static Servers DefaultServers() { return {_baseUrl, _baseTestUrl}; }
  static const Servers& servers();
  static void SetServers(Servers servers);

  // Kept for the app's life (a world reset clears them).
  static std::string _versionPath;
  static std::vector<ResConfigNode> _resConfig;
  static std::deque<DownloadChacheNode> _downloadChache;

  bool IsLoading = false;
  bool IsError = false;
  bool IsInited = false;

  // Clears the flags and reads the local manifest; a damaged one is moved
  // aside (".corrupt") and the manifest starts empty.
  void Init() override;

  // Each starts a routine on this component and returns its handle; the
  // callbacks run on the main thread and may be empty.
  engine::RoutineHandle InitDownload(EndCall endCall);
  engine::RoutineHandle StartDownload(std::vector<std::string> assetBoudleNames, UpdateCall updateCall,
                                      EndCall endCall);
  engine::RoutineHandle StartDownLoadQueue(std::deque<PathPair> queue, UpdateCall updateCall, EndCall endCall);
  engine::RoutineHandle DownLoadResConfig(EndCall endCall);
  // Queues a batch for the download loop and starts the loop unless it runs.
  void StartDownloadLoop(std::vector<std::string> assetBoudleNames, UpdateCall updateCall, EndCall endCall);
  bool IsLoopRunning() const { return loopStarting_ || loop_.IsRunning(); }

  // The routines themselves, for callers that await them.
  engine::Routine InitDownloadRoutine(EndCall endCall);
  engine::Routine StartDownloadRoutine(std::vector<std::string> assetBoudleNames, UpdateCall updateCall,
                                       EndCall endCall);
  engine::Routine DownLoadQueueRoutine(std::deque<PathPair> queue, UpdateCall updateCall, EndCall endCall);
  engine::Routine DownLoadResConfigRoutine(EndCall endCall);
  engine::Routine GetCurrentVersionPath(EndCall callback);

  // Whether the entry whose path (isRemote) or orvanePath equals path is
  // marked Update; an unknown one is logged and gives false.
  bool CheckAsset(const std::string& path, bool isRemote) const;
  // The server base address, followed by _versionPath when asked.
  std::string GetNetPath(bool addVersionPath) const;

  // Merges the server's list into the local one (by orvanePath), marks what
  // changed and what was dropped, and saves the local manifest.
  void UpdateResConfig(std::vector<ResConfigNode> list);
  // Takes the Delete entries out of the manifest and their files off the disk.
  void RemoveRedundancy();
  // Releases engine assets nothing references.
  void Unload();

  // Download folder + "/ResConfig.cfg".
  static std::string LocalConfigFile();
  static bool SaveLocalConfig();
  // Directory of path created when missing; false when it cannot be.
  static bool CheckAndCreatePath(const std::string& path);

  // JSON of any described record or list of them. Failures are logged with
  // the "DownloadManager:" prefix and give nothing / false.
  template <typename T>
  static std::optional<std::string> JsonToString(const T& value);
  template <typename T>
  static std::optional<T> StringToJson(const std::string& text);
  // nullopt when the file is missing or does not parse (logged).
  template <typename T>
  static std::optional<T> ReadJson(const std::string& file);
  // Written whole: a temporary file beside it, then renamed over it.
  template <typename T>
  static bool SaveJson(const std::string& file, const T& value);

  // The shared checks on server names.
  static bool IsSafeLocalPath(const std::string& orvanePath);
  static bool IsSafeRemotePath(const std::string& path);
  static bool IsServerAddress(const std::string& address);

 private:
  engine::Routine DownloadLoop();
  static ResConfigNode* FindByLocal(const std::string& orvanePath);
  static ResConfigNode* FindByRemote(const std::string& path);
  static bool ParseJsonText(const std::string& text, engine::Json& out, std::string& error);
  static bool WriteText(const std::string& file, const std::string& text);
  static void LogJsonFailure(const std::string& message);

  engine::RoutineHandle loop_;
  bool loopStarting_ = false;
};

template <typename T>
std::optional<std::string> DownloadManager::JsonToString(const T& value) {
  try {
    engine::Json json;
    engine::WriteContext ctx;
    engine::Serial<T>::Write(json, value, ctx);
    return json.dump(2);
  } catch (const std::exception& e) {
    LogJsonFailure(e.what());
    return std::nullopt;
  }
}

template <typename T>
std::optional<T> DownloadManager::StringToJson(const std::string& text) {
  engine::Log::Info(text);
  engine::Json json;
  std::string error;
  if (!ParseJsonText(text, json, error)) {
    LogJsonFailure(error);
    return std::nullopt;
  }
  try {
    T value{};
    engine::ReadContext ctx;
    ctx.source = "DownloadManager";
    engine::Serial<T>::Read(json, value, ctx);
    if (ctx.errors > 0) {
      LogJsonFailure(std::to_string(ctx.errors) + " value(s) of the wrong shape");
      return std::nullopt;
    }
    return value;
  } catch (const std::exception& e) {
    LogJsonFailure(e.what());
    return std::nullopt;
  }
}

template <typename T>
std::optional<T> DownloadManager::ReadJson(const std::string& file) {
  std::optional<std::string> text = engine::ReadFileText(file);
  if (!text) return std::nullopt;
  return StringToJson<T>(*text);
}

template <typename T>
bool DownloadManager::SaveJson(const std::string& file, const T& value) {
  std::optional<std::string> text = JsonToString(value);
  return text && WriteText(file, *text + "\n");
}

}  // namespace DownloadModule

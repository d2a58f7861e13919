/*
 * Keeps a local list of content files in step with a server's manifest and downloads the files
 * that are out of date. Initialising asks a server for the version folder, fetches the manifest
 * from it, merges that into the static list and deletes files the manifest no longer names. A
 * download turns local names into path pairs and fetches them one at a time, marking the entry and
 * saving the list after each file. The looped form queues whole batches and retries failed ones
 * after growing waits. Routines hand their results on through end callbacks, and the version
 * folder must be known before anything below it is requested.
 */
#include "painting/coloring_server/DownloadManager.h"

#include "content/SimpleJsonReader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <system_error>
#include <utility>

#include "engine/assets/Resources.h"
#include "engine/core/Application.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/net/WebRequest.h"
#include "painting/coloring_server/DownLoadResources.h"

namespace fs = std::filesystem;
using engine::Log;

namespace DownloadModule {

std::string DownloadManager::_versionPath;
std::vector<ResConfigNode> DownloadManager::_resConfig;
std::deque<DownloadManager::DownloadChacheNode> DownloadManager::_downloadChache;

namespace {

// The function-local static is built on first use, so the servers are ready even when asked for
// during static initialisation.
DownloadManager::Servers& ServerState() {
  static DownloadManager::Servers servers = DownloadManager::DefaultServers();
  return servers;
}

// The lists outlive the component on a device; a world reset (tests) starts over.
[[maybe_unused]] const bool kResetHooked = [] {
  // The bool exists only so that this registration runs during static initialisation. Any new
  // static state of the class has to be reset here too, or it carries over into the next world.
  engine::World::hooks().reset.Add([] {
    DownloadManager::_versionPath.clear();
    DownloadManager::_resConfig.clear();
    DownloadManager::_downloadChache.clear();
    DownloadManager::RequestTimeoutSeconds = DownloadManager::kDefaultRequestTimeoutSeconds;
    ServerState() = DownloadManager::DefaultServers();
  });
  return true;
}();

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// A whole 200 answer. A body shorter than its announced length is a failure
// even when the transfer itself reported none.
bool Succeeded(const engine::WebRequest& request, std::string& reason) {
  // The order matters for the reason text: a transport error is reported before the status is
  // looked at, and the length is compared only for a 200 answer.
  if (request.isNetworkError()) {
    reason = request.error();
    return false;
  }
  if (request.responseCode() != 200) {
    reason = request.error().empty() ? "HTTP status " + std::to_string(request.responseCode()) : request.error();
    return false;
  }
  // The announced length counts the bytes as sent. With a compressed encoding the decoded body has
  // another size, so the comparison is made only for plain bodies.
  const std::string length = request.GetResponseHeader("Content-Length");
  const std::string encoding = request.GetResponseHeader("Content-Encoding");
  if (!length.empty() && (encoding.empty() || encoding == "identity")) {
    std::uint64_t announced = 0;
    // The header counts only when all of it is a number; otherwise the length check is skipped.
    // With 1000 announced and 400 received the answer fails, while a body longer than announced
    // passes.
    auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), announced);
    if (ec == std::errc() && end == length.data() + length.size() && request.data().size() < announced) {
      reason = "the body has " + std::to_string(request.data().size()) + " of the " + length + " bytes announced";
      return false;
    }
  }
  return true;
}

// A small answer (the version folder, the manifest): the whole request is limited.
std::shared_ptr<engine::WebRequest> Ask(const std::string& url) {
  auto request = engine::WebRequest::Get(url);
  request->set_timeout(DownloadManager::RequestTimeoutSeconds);
  request->set_stallTimeout(DownloadManager::RequestTimeoutSeconds);
  request->Send();
  return request;
}

// A content file: as long as it takes while bytes keep coming.
std::shared_ptr<engine::WebRequest> Fetch(const std::string& url) {
  auto request = engine::WebRequest::Get(url);
  // Only silence ends this request: a large file on a slow line may take longer than the limit in
  // total, so no overall time-out is set.
  request->set_stallTimeout(DownloadManager::RequestTimeoutSeconds);
  request->Send();
  return request;
}

}  // namespace

// The wait doubles with each failure after the first: one failure gives the base wait, two give
// twice and three four times the base, up to the cap. Zero failures also give the base wait.
float DownloadManager::LoopRetryWait(int failures) {
  float wait = kLoopRetryWaitSeconds;
  for (int i = 1; i < failures && wait < kLoopRetryWaitCapSeconds; ++i) wait *= 2.f;
  // The last doubling can overshoot the cap, because the loop tests the wait before multiplying
  // it.
  return std::min(wait, kLoopRetryWaitCapSeconds);
}

const DownloadManager::Servers& DownloadManager::servers() { return ServerState(); }
void DownloadManager::SetServers(Servers servers) { ServerState() = servers.Trimmed(); }

// ------------------------------------------------------------------ checks

bool DownloadManager::IsSafeLocalPath(const std::string& orvanePath) {
  return engine::Resources::IsSafeRelativePath(orvanePath);
}

bool DownloadManager::IsSafeRemotePath(const std::string& path) {
  // The path is appended to the version folder and may start with one slash, so "/a/b" is checked
  // as "a/b". Only one slash is dropped: "//a/b" reaches the check as "/a/b".
  const std::string rest = !path.empty() && path.front() == '/' ? path.substr(1) : path;
  return engine::Resources::IsSafeRelativePath(rest);
}

bool DownloadManager::IsServerAddress(const std::string& address) {
  return StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://");
}

// ------------------------------------------------------------------ JSON and files

bool DownloadManager::ParseJsonText(const std::string& text, engine::Json& out, std::string& error) {
  return simple_json_detail::Parse(text, out, error);
}

void DownloadManager::LogJsonFailure(const std::string& message) { Log::Error("DownloadManager:" + message); }

bool DownloadManager::WriteText(const std::string& file, const std::string& text) {
  std::string error;
  if (engine::WriteFileAtomic(file, text, &error)) return true;
  Log::Error("DownloadManager: could not write " + file + ": " + error);
  return false;
}

std::string DownloadManager::LocalConfigFile() {
  return DownLoadResources::GetResourceRootPath() + "/" + kConfigFileName;
}

bool DownloadManager::SaveLocalConfig() { return SaveJson(LocalConfigFile(), _resConfig); }

// Creates the folder that holds the path, not the path itself: for "root/x/list.json" that is
// "root/x". A bare file name has no folder and counts as success.
bool DownloadManager::CheckAndCreatePath(const std::string& path) {
  const fs::path folder = fs::path(path).parent_path();
  if (folder.empty()) return true;
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  fs::create_directories(folder, ec);
  if (ec) {
    Log::Error("DownloadManager: could not create " + folder.string() + ": " + ec.message());
    return false;
  }
  return true;
}

// ------------------------------------------------------------------ lifecycle

void DownloadManager::Init() {
  // Clearing IsInited makes the next download fetch the manifest again, even if an earlier one had
  // succeeded.
  IsLoading = false;
  IsError = false;
  IsInited = false;
  const std::string file = LocalConfigFile();
  std::error_code ec;
  // With no saved file the static list is left as it is, since it may still hold entries from an
  // earlier component.
  if (!fs::exists(file, ec)) return;
  std::optional<std::vector<ResConfigNode>> list = ReadJson<std::vector<ResConfigNode>>(file);
  if (list) {
    _resConfig = std::move(*list);
    return;
  }
  // Kept aside so that the next save cannot lose it; every file is fetched again.
  _resConfig.clear();
  Log::Warning("DownloadManager: the local " + file + " does not parse; starting from an empty list");
  engine::MoveAside(file);
}

void DownloadManager::Unload() { engine::Resources::UnloadUnusedAssets(); }

std::string DownloadManager::GetNetPath(bool addVersionPath) const {
  const std::string& base = servers().Pick();
  return addVersionPath ? base + _versionPath : base;
}

// ------------------------------------------------------------------ lookups

ResConfigNode* DownloadManager::FindByLocal(const std::string& orvanePath) {
  // The pointer leads into the static list and is valid only until that list is replaced or an
  // entry is erased. Don't keep it across a co_await, where another routine may merge a manifest.
  // The first match wins, and no match gives null.
  for (ResConfigNode& node : _resConfig)
    if (node.orvanePath == orvanePath) return &node;
  return nullptr;
}

ResConfigNode* DownloadManager::FindByRemote(const std::string& path) {
  for (ResConfigNode& node : _resConfig)
    if (node.path == path) return &node;
  return nullptr;
}

// True means the file still has to be downloaded. An unknown path gives false with a warning, and
// so do entries marked None or Delete, though silently.
bool DownloadManager::CheckAsset(const std::string& path, bool isRemote) const {
  const ResConfigNode* node = isRemote ? FindByRemote(path) : FindByLocal(path);
  if (!node) {
    Log::Warning("DownloadManager: " + path + "  can not found!");
    return false;
  }
  return node->updateType == AssetBundleUpdateType::Update;
}

// ------------------------------------------------------------------ manifest

void DownloadManager::UpdateResConfig(std::vector<ResConfigNode> list) {
  // Entries with an unsafe path are dropped here, before the merge, so they never enter the list
  // or its saved file.
  std::vector<ResConfigNode> incoming;
  incoming.reserve(list.size());
  for (ResConfigNode& node : list) {
    if (IsSafeLocalPath(node.orvanePath) && IsSafeRemotePath(node.path)) {
      incoming.push_back(std::move(node));
    } else {
      Log::Error("DownloadManager: refused the manifest entry \"" + node.path + "\" -> \"" + node.orvanePath +
                 "\" (not a safe relative path)");
    }
  }

  // With no earlier list there is nothing to compare with, so all accepted entries are marked for
  // download.
  if (_resConfig.empty()) {
    Log::Info("_resConfig.Count: New");
    for (ResConfigNode& node : incoming) node.updateType = AssetBundleUpdateType::Update;
  } else {
    Log::Info("_resConfig.Count: Update");
    // A working copy from which matched entries are struck; what remains is unknown to the new
    // manifest. With a and b at version 1 locally and a at version 2 and c in the manifest, a and
    // c become Update and b becomes Delete.
    std::vector<ResConfigNode> unmatched = _resConfig;
    for (ResConfigNode& node : incoming) {
      const ResConfigNode* local = FindByLocal(node.orvanePath);
      // An equal version keeps the local state, so a finished file isn't fetched again and one
      // still waiting goes on waiting.
      node.updateType =
          local && local->vesrion == node.vesrion ? local->updateType : AssetBundleUpdateType::Update;
      if (local)
        std::erase_if(unmatched, [&](const ResConfigNode& n) { return n.orvanePath == node.orvanePath; });
    }
    Log::Info("_resConfig.Count: Delete");
    for (ResConfigNode& node : unmatched) {
      node.updateType = AssetBundleUpdateType::Delete;
      // Entries to delete stay in the list, and are saved with it, until RemoveRedundancy has
      // handled them.
      incoming.push_back(std::move(node));
    }
  }

  _resConfig = std::move(incoming);
  for (const ResConfigNode& node : _resConfig)
    Log::Info(node.path + "      " + std::to_string(static_cast<int>(node.updateType)));
  SaveLocalConfig();
}

void DownloadManager::RemoveRedundancy() {
  const std::string root = DownLoadResources::GetResourceRootPath();
  // Walks backwards so that erasing an entry doesn't shift the ones still to be visited.
  for (std::size_t i = _resConfig.size(); i-- > 0;) {
    if (_resConfig[i].updateType != AssetBundleUpdateType::Delete) continue;
    // Copied because the erase on the next line ends the life of the entry it comes from.
    const std::string local = _resConfig[i].orvanePath;
    _resConfig.erase(_resConfig.begin() + static_cast<std::ptrdiff_t>(i));
    if (!IsSafeLocalPath(local)) {
      Log::Error("DownloadManager: refused to delete \"" + local + "\" (not a safe relative path)");
      continue;
    }
    const fs::path file = root + "/" + local;
    std::error_code ec;
    // symlink_status looks at the path itself, so a link is removed rather than the file it points
    // to, and a directory of that name is left alone.
    if (fs::is_regular_file(fs::symlink_status(file, ec)) || fs::is_symlink(fs::symlink_status(file, ec))) {
      fs::remove(file, ec);
      if (ec) Log::Warning("DownloadManager: could not delete " + file.string() + ": " + ec.message());
    }
  }
  SaveLocalConfig();
}

// ------------------------------------------------------------------ routines

engine::RoutineHandle DownloadManager::InitDownload(EndCall endCall) {
  return StartRoutine(InitDownloadRoutine(std::move(endCall)));
}

engine::RoutineHandle DownloadManager::StartDownload(std::vector<std::string> assetBoudleNames, UpdateCall updateCall,
                                                     EndCall endCall) {
  return StartRoutine(StartDownloadRoutine(std::move(assetBoudleNames), std::move(updateCall), std::move(endCall)));
}

engine::RoutineHandle DownloadManager::StartDownLoadQueue(std::deque<PathPair> queue, UpdateCall updateCall,
                                                          EndCall endCall) {
  return StartRoutine(DownLoadQueueRoutine(std::move(queue), std::move(updateCall), std::move(endCall)));
}

engine::RoutineHandle DownloadManager::DownLoadResConfig(EndCall endCall) {
  return StartRoutine(DownLoadResConfigRoutine(std::move(endCall)));
}

engine::Routine DownloadManager::GetCurrentVersionPath(EndCall callback) {
  // A version folder found earlier is reused without a request. The callback then runs at once and
  // the loading flags stay untouched.
  if (!_versionPath.empty()) {
    if (callback) callback(true);
    co_return;
  }
  IsLoading = true;
  IsError = false;
  std::shared_ptr<engine::WebRequest> request = Ask(GetNetPath(false) + _versionPathRequestPath);
  co_await engine::WaitForAsync(request);

  bool found = false;
  std::string path;
  std::string reason;
  std::optional<VersionPathRequest> reply;
  if (Succeeded(*request, reason)) reply = StringToJson<VersionPathRequest>(request->text());
  if (reply && reply->code == 200) {
    // The reply lists one folder per platform: entry 1 is for Android and entry 0 for all others.
    // A missing or empty entry reports false to the callback but doesn't set IsError.
    const std::size_t index = engine::Application::platform() == engine::RuntimePlatform::Android ? 1 : 0;
    IsLoading = false;
    IsError = false;
    if (index < reply->data.size() && !reply->data[index].path.empty()) {
      const std::string& address = reply->data[index].path;
      if (IsServerAddress(address)) {
        Log::Info("DownloadManager: Get Successed!  " + address);
        found = true;
        path = address;
      } else {
        IsError = true;
        Log::Error("DownloadManager: refused the version folder \"" + address + "\" (not an http or https address)");
      }
    } else {
      Log::Info("DownloadManager: Get Successed!  Data is Null!");
    }
  } else {
    IsLoading = false;
    IsError = true;
    if (!reason.empty()) Log::Warning("DownloadManager: the version request failed: " + reason);
    Log::Error("DownloadManager: Get Fail!");
  }
  // The path is empty unless an address was accepted, so after a failure the next call asks the
  // server again.
  _versionPath = path;
  Log::Info("_versionPath = " + _versionPath);
  if (callback) callback(found);
}

engine::Routine DownloadManager::DownLoadResConfigRoutine(EndCall endCall) {
  IsLoading = true;
  IsError = false;
  // Needs _versionPath to be set, which InitDownloadRoutine ensures by awaiting
  // GetCurrentVersionPath first.
  std::shared_ptr<engine::WebRequest> request = Ask(_versionPath + _configPath);
  co_await engine::WaitForAsync(request);
  IsLoading = false;

  bool ok = false;
  std::string reason;
  if (Succeeded(*request, reason)) {
    CheckAndCreatePath(LocalConfigFile());
    std::optional<std::vector<ResConfigNode>> list = StringToJson<std::vector<ResConfigNode>>(request->text());
    if (list) {
      UpdateResConfig(std::move(*list));
      // UpdateResConfig saves as well but returns nothing; this save supplies the result, so a
      // list that can't be written makes the step fail.
      ok = SaveLocalConfig();
    } else {
      IsError = true;
      Log::Error("DownloadManager: the server's " + std::string(kConfigFileName) + " does not parse");
    }
  } else {
    IsError = true;
    Log::Warning("DownloadManager: " + request->url() + ": " + reason);
    Log::Error("DownloadManager: DownLoad ResConfig Fail!");
  }
  if (endCall) endCall(ok);
}

engine::Routine DownloadManager::InitDownloadRoutine(EndCall endCall) {
  if (IsInited) {
    Log::Info("DownloadManager: Already Inited!");
    if (endCall) endCall(true);
    co_return;
  }
  bool found = false;
  // Capturing the local by reference works because it lives in this routine's frame, which stays
  // alive while the awaited routine runs. The other awaits with an end callback use the same
  // pattern.
  EndCall onPath = [&found](bool ok) { found = ok; };
  co_await GetCurrentVersionPath(onPath);
  if (!found) {
    if (endCall) endCall(false);
    co_return;
  }
  bool fetched = false;
  EndCall onConfig = [&fetched](bool ok) { fetched = ok; };
  co_await DownLoadResConfigRoutine(onConfig);
  if (fetched) {
    // Must follow the merge, which is what marks entries as Delete. IsInited is set only on this
    // path, so a failed initialisation is tried again by the next call.
    RemoveRedundancy();
    IsInited = true;
  }
  if (endCall) endCall(fetched);
}

engine::Routine DownloadManager::StartDownloadRoutine(std::vector<std::string> assetBoudleNames, UpdateCall updateCall,
                                                      EndCall endCall) {
  if (assetBoudleNames.empty()) {
    Log::Warning("DownloadManager: Download Null!");
    if (endCall) endCall(false);
    co_return;
  }
  IsLoading = true;
  // The list is brought up to date first, because the choice of files below depends on the update
  // marks the merge sets.
  if (!IsInited) {
    bool inited = false;
    EndCall onInit = [&inited](bool ok) { inited = ok; };
    co_await InitDownloadRoutine(onInit);
    if (!inited) {
      IsLoading = false;
      if (endCall) endCall(false);
      co_return;
    }
  }

  std::deque<PathPair> queue;
  for (std::size_t i = 0; i < assetBoudleNames.size(); ++i) {
    // Names are local paths. One that isn't in the list is logged and skipped like one that is up
    // to date, so it doesn't fail the batch.
    const std::string& name = assetBoudleNames[i];
    Log::Info("DownloadManager:" + name + " 加入队列");
    const ResConfigNode* node = FindByLocal(name);
    // A name given twice is fetched once, so the batch's progress still reaches 1.
    const bool repeated =
        std::find(assetBoudleNames.begin(), assetBoudleNames.begin() + static_cast<std::ptrdiff_t>(i), name) !=
        assetBoudleNames.begin() + static_cast<std::ptrdiff_t>(i);
    if (!repeated && node && node->updateType == AssetBundleUpdateType::Update)
      queue.emplace_back(node->path, node->orvanePath);
    else
      Log::Info("DownloadManager:" + name + "不需要下载");
  }
  // Nothing left to fetch counts as success, and updateCall isn't called in that case.
  if (queue.empty()) {
    IsLoading = false;
    if (endCall) endCall(true);
    co_return;
  }
  co_await DownLoadQueueRoutine(std::move(queue), std::move(updateCall), std::move(endCall));
}

engine::Routine DownloadManager::DownLoadQueueRoutine(std::deque<PathPair> queue, UpdateCall updateCall,
                                                      EndCall endCall) {
  IsLoading = true;
  IsError = false;
  int done = 0;  // fetched or found to need nothing
  // Fixed at the start, because the queue shrinks as it is worked through. An empty queue never
  // reaches the division by this value.
  const float count = static_cast<float>(queue.size());
  // A negative value means that no progress was reported yet, so a batch in which all entries are
  // skipped sends none at the end either.
  float reported = -1.f;
  // Calls updateCall without a test, so each use has to check first that it is set.
  auto report = [&](float progress) {
    reported = progress;
    Log::Infof("DownloadManager: Progress  = {}", progress);
    updateCall(progress);
  };
  const std::string root = DownLoadResources::GetResourceRootPath();

  while (!queue.empty()) {
    const PathPair pair = std::move(queue.front());
    queue.pop_front();
    Log::Info("DownloadManager: Request " + _versionPath + pair.OriginPath());
    // The pairs may come straight from a caller through StartDownLoadQueue, so they are checked
    // here even though manifest entries were checked on merging.
    if (!IsSafeRemotePath(pair.OriginPath()) || !IsSafeLocalPath(pair.TargetPath())) {
      Log::Error("DownloadManager: refused \"" + pair.OriginPath() + "\" -> \"" + pair.TargetPath() +
                 "\" (not a safe relative path)");
      // Skipped entries count as done, so the progress of the remaining files can still reach 1.
      ++done;
      continue;
    }
    // Used only before the first wait below; after it the list may have been replaced and the
    // pointer would dangle.
    const ResConfigNode* entry = FindByRemote(pair.OriginPath());
    if (!entry || entry->updateType != AssetBundleUpdateType::Update) {
      Log::Info("DownloadManager: " + (entry ? entry->path : pair.OriginPath()) + " don not need downloading.");
      ++done;
      continue;
    }

    std::shared_ptr<engine::WebRequest> request = Fetch(_versionPath + pair.OriginPath());
    std::string reason;
    for (;;) {
      co_await engine::WaitForEndOfFrame{};
      // Read once per frame, so the report and the break below act on the same answer even if the
      // request ends in between.
      const bool finished = request->isDone();
      // A failed file reports no progress: its request's progress reads 1.
      if (updateCall && (!finished || Succeeded(*request, reason))) {
        // Each file is an equal share whatever its size: with 4 files, 1 done and the current one
        // half loaded, this reports (1 + 0.5) / 4 = 0.375.
        report(std::clamp((static_cast<float>(done) + request->progress()) / count, 0.f, 1.f));
      }
      if (finished) break;
    }

    // Evaluated again because the test in the loop is skipped when there is no updateCall; this
    // one also fills in the reason for the log.
    bool ok = Succeeded(*request, reason);
    if (ok) {
      std::string error;
      ok = engine::WriteFileAtomic(root + "/" + pair.TargetPath(), std::span<const std::uint8_t>(request->data()),
                                   &error);
      if (!ok) reason = "could not write " + pair.TargetPath() + ": " + error;
    }
    // The first failed file ends the batch. Files finished before it are already marked None and
    // saved, so a repeat of the batch fetches only the rest.
    if (!ok) {
      Log::Error("DownloadManager: " + request->url() + " failed: " + reason);
      IsLoading = false;
      IsError = true;
      if (endCall) endCall(false);
      co_return;
    }
    ++done;
    // Looked up again: the manifest may have been merged while the file came.
    for (ResConfigNode& node : _resConfig)
      if (node.path == pair.OriginPath() && node.orvanePath == pair.TargetPath())
        node.updateType = AssetBundleUpdateType::None;
    // Saved after each file rather than at the end, so a batch cut short doesn't fetch its
    // finished files again after a restart.
    SaveLocalConfig();
    Log::Info("DownloadManager: Save To " + pair.TargetPath());
  }
  // Entries skipped after the last file fetched still complete the batch.
  if (updateCall && reported >= 0.f && reported < 1.f) report(1.f);
  IsLoading = false;
  IsError = false;
  if (endCall) endCall(true);
}

// ------------------------------------------------------------------ the loop

void DownloadManager::StartDownloadLoop(std::vector<std::string> assetBoudleNames, UpdateCall updateCall,
                                        EndCall endCall) {
  if (assetBoudleNames.empty()) {
    Log::Warning("DownloadManager: Download Null!");
    if (endCall) endCall(false);
    return;
  }
  // Queued before the check for a running loop, so that loop finds the batch when it next tests
  // the queue.
  _downloadChache.push_back({std::move(assetBoudleNames), std::move(updateCall), std::move(endCall)});
  // A running loop takes the new batch in its turn. The first step of a loop
  // runs inside StartRoutine, where its callbacks may queue more batches.
  if (loopStarting_ || loop_.IsRunning()) return;
  // While StartRoutine runs the first step, loop_ doesn't hold the new handle yet. The flag keeps
  // a nested call from starting a second loop on the same queue.
  loopStarting_ = true;
  loop_ = StartRoutine(DownloadLoop());
  loopStarting_ = false;
}

engine::Routine DownloadManager::DownloadLoop() {
  while (!_downloadChache.empty()) {
    // Moved out and popped before any wait, so the batch belongs to this frame and callbacks may
    // add to the queue freely.
    DownloadChacheNode node = std::move(_downloadChache.front());
    _downloadChache.pop_front();
    const double now = engine::Time::realtimeSinceStartup();
    // The whole loop waits here, so batches queued behind one that is waiting for its retry wait
    // as well.
    if (node.notBefore > now) co_await engine::WaitForSecondsRealtime(static_cast<float>(node.notBefore - now));

    bool ok = false;
    EndCall onEnd = [&ok](bool result) { ok = result; };
    // The names and updateCall are passed as copies, because a failed batch needs them again for
    // its next attempt.
    co_await StartDownloadRoutine(node.assetNames, node.updateCall, onEnd);
    // Runs after each attempt, not only the last: a batch that fails once and then succeeds gets
    // false and then true.
    if (node.endCall) node.endCall(ok);
    if (ok) continue;
    // The count travels with the batch, so each batch has its own number of attempts and its own
    // growing wait.
    if (++node.failures >= kLoopMaxAttempts) {
      Log::Errorf("DownloadManager: gave up on a batch of {} file(s) after {} attempts", node.assetNames.size(),
                  node.failures);
      continue;
    }
    const float wait = LoopRetryWait(node.failures);
    Log::Warningf("DownloadManager: the batch failed; retrying in {} s", wait);
    node.notBefore = engine::Time::realtimeSinceStartup() + wait;
    // A failed batch goes to the back, so the others in the queue get their turn before its retry.
    _downloadChache.push_back(std::move(node));
  }
}

}  // namespace DownloadModule

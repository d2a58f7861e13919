#include "content/ExtendResManager.h"

#include "content/Platform.h"
#include "engine/assets/Resources.h"
#include "engine/core/Log.h"

using engine::Log;

bool ExtendResManager::LocalTarget(const std::string& localPath, std::string& folder, std::string& fileName) {
  const std::size_t slash = localPath.rfind('/');
  const std::string name = slash == std::string::npos ? localPath : localPath.substr(slash + 1);
  if (name.empty()) return false;
  std::string rest = localPath;
  for (std::size_t at = rest.find(name); at != std::string::npos; at = rest.find(name, at)) rest.erase(at, name.size());
  // Only the separator before the file name goes; anything else must pass as it is.
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  const std::string joined = rest.empty() ? name : rest + "/" + name;
  if (!engine::Resources::IsSafeRelativePath(joined)) return false;
  // A name that also occurs in a folder name would move the file elsewhere.
  const std::string own = slash == std::string::npos ? std::string() : localPath.substr(0, slash);
  if (rest != own) return false;
  folder = rest;
  fileName = name;
  return true;
}

engine::Routine ExtendResManager::DownloadOne(std::string id, WebRequestDownload::UpdateCallback notify) {
  auto it = ExtendResInfoDic.find(id);
  if (it == ExtendResInfoDic.end()) {
    Log::Warning("ExtendResManager.DownloadOne: no extra resource with id \"" + id + "\"");
    co_return;
  }
  // A copy: the record may change while the file is on its way.
  const ExtendResInfo info = it->second;
  std::string folder, fileName;
  if (!LocalTarget(info.localPath, folder, fileName)) {
    Log::Error("ExtendResManager.DownloadOne: refused the local path \"" + info.localPath + "\" of \"" + id + "\"");
    co_return;
  }
  const std::string root = Platform::PERSISTENT_DATA_PATH() + (folder.empty() ? std::string() : "/" + folder);
  WebRequestDownload request(info.url);
  co_await request.StartYield(root, fileName, 0, std::move(notify), nullptr, 0);
}

void ExtendResManager::MergeInfo(const std::vector<ExtendResInfo>& localInfos,
                                 const std::vector<ExtendResInfo>& webInfos) const {
  // Entries are paired by where they live; a pairing has no consequence yet.
  for (const ExtendResInfo& local : localInfos)
    for (const ExtendResInfo& web : webInfos)
      if (local.localPath == web.localPath) break;
}

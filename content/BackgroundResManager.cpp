/*
 * Carries packages through a state machine that spans two runs of the app. Pass takes new tasks as
 * far as ToBeCopied, and CheckTaskFinished takes the waiting ones on from there at a later start.
 * Both go through BackgroundDownloadTask::Run, which calls the step method for the current _state
 * until a step fails or the wanted state is reached. A failed step leaves the state alone or sets
 * it back, so a later Run resumes from that point. The list is saved after a visit to a task,
 * which is what carries progress over a restart. All tasks share one holding folder.
 */
#include "content/BackgroundResManager.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <vector>

#include "content/Platform.h"
#include "content/WebRequestDownload.h"
#include "content/ZipHelper.h"
#include "core/CryptUtils.h"
#include "core/Extensions.h"
#include "core/G.h"
#include "core/SettingReader.h"
#include "core/Signature.h"
#include "engine/assets/Resources.h"
#include "engine/assets/Serialization.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"

namespace fs = std::filesystem;
using engine::Json;
using engine::Log;

namespace {

const char* kLog = "BackgroundResManager: ";
const char* kTaskInfoFileName = "task_info.json";
const char* kHoldingFolderName = "unzipped";
// Lies under BG_RES_ROOT, below the same persistent data folder as the packs, so replaced files
// can be set aside and put back with a rename instead of a copy.
const char* kAsideFolderName = "replaced";

std::string Now() { return TollbrookMain::Extensions::GetTamselDateString(std::chrono::system_clock::now()); }

// A missing or null field counts as success and leaves out untouched, so a stored task without
// "deployError" loads with an empty one. Only a value of another type fails.
bool ReadString(const Json& task, const char* name, std::string& out, std::string* error) {
  auto it = task.find(name);
  if (it == task.end() || it->is_null()) return true;
  if (!it->is_string()) {
    if (error) *error = std::string("\"") + name + "\" must be a string";
    return false;
  }
  out = it->get<std::string>();
  return true;
}

// Moves every file of the holding folder into the pack folders, or none:
// every destination is checked before the first move, and each file a move
// replaces is set aside until the last one is in, so that a failure half-way
// puts everything back. A run killed half-way leaves the rest in the holding
// folder, which the next run moves in.
bool DeployAllOrNothing(const fs::path& holding, const fs::path& target, const fs::path& aside, std::string& why) {
  std::vector<fs::path> files;  // below holding
  std::error_code ec;
  // symlink_status does not follow links, so a link to a folder is listed as one entry and moved
  // as a link. Real folders are not listed; the move loop creates those it needs.
  for (fs::recursive_directory_iterator it(holding, ec), end; !ec && it != end; it.increment(ec))
    if (!fs::is_directory(it->symlink_status(ec)) && !ec) files.push_back(it->path().lexically_relative(holding));
  if (ec) {
    why = "cannot list " + holding.string() + ": " + ec.message();
    return false;
  }
  // Directory iteration has no defined order; sorting makes the checks and moves run in the same
  // order each time.
  std::sort(files.begin(), files.end());
  for (const fs::path& rel : files) {
    fs::path at = target;
    // Walks the destination from the top down. For "a/b.txt" it first requires target/a to be a
    // folder or absent, then target/a/b.txt to be anything but a folder.
    for (auto part = rel.begin(); part != rel.end(); ++part) {
      at /= *part;
      const bool last = std::next(part) == rel.end();
      // A parent may be a link to a folder, so it is followed. The last part is not, because a
      // rename replaces the link itself and not what it points to.
      const fs::file_status status = last ? fs::symlink_status(at, ec) : fs::status(at, ec);
      // Nothing can exist below a missing part, so the rest of this path needs no check.
      if (status.type() == fs::file_type::not_found) break;
      if (status.type() == fs::file_type::none) {
        why = "cannot check " + at.string() + ": " + ec.message();
        return false;
      }
      if (last && fs::is_directory(status)) {
        why = "its file " + rel.generic_string() + " would replace the folder " + at.string();
        return false;
      }
      if (!last && !fs::is_directory(status)) {
        why = "its file " + rel.generic_string() + " needs a folder where " + at.string() + " is a file";
        return false;
      }
    }
  }

  // The two flags record how far one file got, so that the rollback undoes exactly the renames
  // that took place.
  struct Move {
    fs::path rel;
    bool replaced = false;
    bool movedIn = false;
  };
  std::vector<Move> moves;
  std::vector<fs::path> created;  // folders made in the packs, outermost first
  fs::remove_all(aside, ec);      // left by a run killed half-way; what it held is replaced already
  try {
    for (const fs::path& rel : files) {
      const fs::path to = target / rel;
      std::vector<fs::path> missing;
      // Climbs to the nearest existing folder. For target/a/b/c.txt with only target present,
      // missing becomes a/b, then a; the reverse loop below therefore creates a before a/b.
      for (fs::path p = to.parent_path(); !fs::exists(p); p = p.parent_path()) missing.push_back(p);
      for (auto p = missing.rbegin(); p != missing.rend(); ++p) {
        fs::create_directory(*p);
        created.push_back(*p);
      }
      // Recorded before either rename, so the catch block also sees a file that was set aside but
      // whose replacement never arrived. The reference stays valid because the vector grows again
      // only in the next iteration.
      Move& move = moves.emplace_back(Move{rel});
      // Testing the link's own status makes a dangling link count as existing, so it is set aside
      // too and can be restored.
      if (fs::exists(fs::symlink_status(to))) {
        fs::create_directories((aside / rel).parent_path());
        fs::rename(to, aside / rel);
        move.replaced = true;
      }
      fs::rename(holding / rel, to);
      move.movedIn = true;
    }
  } catch (const std::exception& e) {
    why = e.what();
    std::error_code ignored;
    // Undone newest first, and for each file the new one leaves before the old one returns, since
    // both use the same path. Errors are ignored here so that one failed rename does not stop the
    // others from being undone.
    for (auto m = moves.rbegin(); m != moves.rend(); ++m) {
      if (m->movedIn) fs::rename(target / m->rel, holding / m->rel, ignored);
      if (m->replaced) fs::rename(aside / m->rel, target / m->rel, ignored);
    }
    for (auto p = created.rbegin(); p != created.rend(); ++p) fs::remove(*p, ignored);  // only when empty
    fs::remove_all(aside, ignored);
    return false;
  }
  // All files are in place by now, so a failed clean-up does not turn the result into a failure.
  // The holding folder has only emptied folders left.
  fs::remove_all(aside, ec);
  fs::remove_all(holding, ec);
  return true;
}

}  // namespace

std::string ToString(TaskState state) {
  switch (state) {
    case TaskState::ToBeDownloaded: return "ToBeDownloaded";
    case TaskState::ToBeUncompressed: return "ToBeUncompressed";
    case TaskState::ToBeCopied: return "ToBeCopied";
    case TaskState::ToBeExecuted: return "ToBeExecuted";
    case TaskState::Finished: return "Finished";
  }
  return std::to_string(static_cast<int>(state));
}

// ---------------------------------------------------------------- the task

void BackgroundDownloadTask::set_state(TaskState value) {
  Log::Info(ToString(_state) + " -> " + ToString(value));
  _state = value;
}

// Depends on url alone, not on fileName. AddTask refuses a second task with the same url, so the
// tasks it adds never share a folder.
std::string BackgroundDownloadTask::PackageFolder() const {
  return BackgroundResManager::BG_RES_ROOT() + TAMSEL::CryptUtils::Md5(url) + "/";
}

std::string BackgroundDownloadTask::FileFullName() const { return PackageFolder() + fileName; }

std::string BackgroundDownloadTask::SignatureFileFullName() const { return FileFullName() + ".sig"; }

// Removes the package together with its signature. Errors are ignored, and a folder that is
// already gone is not an error.
void BackgroundDownloadTask::DeletePackage() const {
  std::error_code ec;
  fs::remove_all(PackageFolder(), ec);
}

engine::Routine BackgroundDownloadTask::Run(TaskState stopAt, bool skipError) {
  // lock() gives null for a task no shared_ptr owns, where shared_from_this would throw.
  auto self = weak_from_this().lock();  // the list may drop the task while a step waits
  // With stopAt at ToBeCopied, a new task downloads, unpacks and stops. A task already at
  // ToBeExecuted is past that point, so the same call runs its command and ends at Finished.
  while (_state != stopAt && _state != TaskState::Finished) {
    // isErrorExist is never cleared here and is not written by ToJson, so it lasts until the list
    // is next loaded from disk.
    if (skipError && isErrorExist) break;
    stepFailed_ = false;
    switch (_state) {
      case TaskState::ToBeDownloaded: co_await Download(); break;
      case TaskState::ToBeUncompressed: Uncompress(); break;
      case TaskState::ToBeCopied: Deploy(); break;
      case TaskState::ToBeExecuted: Execute(); break;
      case TaskState::Finished: break;
    }
    if (stepFailed_) {
      isErrorExist = true;
      break;
    }
  }
}

engine::Routine BackgroundDownloadTask::Download() {
  // A package that cannot be checked is not worth its bytes.
  if (BackgroundResManager::PublicKey().empty()) {
    Log::Warning(std::string(kLog) + "no hot-fix public key in the settings; " + fileName + " is not fetched");
    stepFailed_ = true;
    co_return;
  }
  const std::string root = PackageFolder();
  // The small signature first: without it the package is of no use.
  WebRequestDownload signature(url);
  co_await signature.StartYield(root, fileName + ".sig", 0, {}, {}, G::SPEED_LIMITATION);
  if (signature.errorCode() != WebRequestDownload::ErrorCodeEnum::None) {
    Log::Warning(std::string(kLog) + "cannot fetch " + url + fileName + ".sig: " + ToString(signature.errorCode()));
    stepFailed_ = true;
    co_return;
  }
  WebRequestDownload package(url);
  co_await package.StartYield(root, fileName, 0, {}, {}, G::SPEED_LIMITATION);
  if (package.errorCode() != WebRequestDownload::ErrorCodeEnum::None) {
    Log::Warning(std::string(kLog) + "cannot fetch " + url + fileName + ": " + ToString(package.errorCode()));
    stepFailed_ = true;
    co_return;
  }
  try {
    // Remembered so that Uncompress can tell a file damaged since the download from one that
    // merely failed to unpack.
    md5 = TAMSEL::CryptUtils::Md5FromFile(FileFullName());
  } catch (const std::exception& e) {
    Log::Error(std::string(kLog) + "cannot read " + FileFullName() + ": " + e.what());
    stepFailed_ = true;
    co_return;
  }
  downloadedTime = Now();
  // Comes last: the state moves on only when signature, package and checksum are all there. After
  // an earlier return the whole download is repeated.
  set_state(TaskState::ToBeUncompressed);
}

void BackgroundDownloadTask::Uncompress() {
  const std::string file = FileFullName();
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    Log::Warning(std::string(kLog) + "package " + fileName + " is gone; it is fetched again");
    DeletePackage();
    set_state(TaskState::ToBeDownloaded);
    // Although the state is already set back, the step counts as failed. This ends the current
    // Run, so the new download waits for a later call instead of starting at once.
    stepFailed_ = true;
    return;
  }
  std::string why;
  // The command goes into the check along with the file, so this must come before anything is
  // unpacked. A refused package is deleted and has to be downloaded again.
  if (!TAMSEL::Signature::VerifyPackageFile(BackgroundResManager::PublicKey(), file, luaCmd, SignatureFileFullName(),
                                            &why)) {
    Log::Error(std::string(kLog) + "package " + fileName + " refused, its signature does not verify: " + why);
    DeletePackage();
    set_state(TaskState::ToBeDownloaded);
    stepFailed_ = true;
    return;
  }
  if (ZipHelper::UnzipFile(file, BackgroundResManager::HOLDING_FOLDER(), &why)) {
    set_state(TaskState::ToBeCopied);
    return;
  }
  Log::Error(std::string(kLog) + "cannot unpack " + fileName + ": " + why);
  bool intact = false;
  try {
    // If the file still has the checksum taken after the download, the package and the state are
    // kept and the next attempt only unpacks again. A changed, missing or unreadable file sends
    // the task back to the download.
    intact = fs::is_regular_file(file) && TAMSEL::CryptUtils::Md5FromFile(file) == md5;
  } catch (const std::exception&) {
  }
  if (!intact) {
    DeletePackage();
    set_state(TaskState::ToBeDownloaded);
  }
  stepFailed_ = true;
}

void BackgroundDownloadTask::Deploy() {
  const std::string holding = BackgroundResManager::HOLDING_FOLDER();
  std::error_code ec;
  if (!fs::is_directory(holding, ec)) {
    Log::Warning(std::string(kLog) + "no unpacked files for " + fileName + "; it is unpacked again");
    set_state(TaskState::ToBeUncompressed);
    stepFailed_ = true;
    DeletePackage();
    return;
  }
  std::string why;
  if (!DeployAllOrNothing(holding, BackgroundResManager::DEPLOY_TARGET(),
                          BackgroundResManager::BG_RES_ROOT() + kAsideFolderName, why)) {
    // Refused whole: the pack folders are as they were. The task is over (its
    // command never runs) and says why at every later start; its files must
    // not ride along with the next package's.
    Log::Error(std::string(kLog) + "deployment of " + fileName + " refused, nothing was changed: " + why);
    fs::remove_all(holding, ec);
    DeletePackage();
    deployError = why;
    set_state(TaskState::Finished);
    stepFailed_ = true;
    return;
  }
  set_state(TaskState::ToBeExecuted);
  deployedTime = Now();
  // The package and its signature stay until the command has been checked
  // against them once more.
}

void BackgroundDownloadTask::Execute() {
  // A package without a command goes straight to Finished and needs no executor.
  if (!luaCmd.empty()) {
    BackgroundResManager* manager = BackgroundResManager::Instance();
    if (!manager || !manager->luaExecutor) {
      Log::Error(std::string(kLog) + "no Lua executor for the command of " + fileName);
      stepFailed_ = true;
      return;
    }
    std::string why;
    // The command may have been read back from the task list on disk since Uncompress checked it,
    // so it is verified again right before it runs. This is why Deploy leaves the package in
    // place.
    if (!TAMSEL::Signature::VerifyPackageFile(BackgroundResManager::PublicKey(), FileFullName(), luaCmd,
                                              SignatureFileFullName(), &why)) {
      Log::Error(std::string(kLog) + "the command of " + fileName + " is refused, its signature does not verify: " +
                 why);
      DeletePackage();
      set_state(TaskState::ToBeDownloaded);
      stepFailed_ = true;
      return;
    }
    try {
      // An exception leaves the task at ToBeExecuted with its package still there, so a later pass
      // can verify and run the command again.
      manager->luaExecutor(luaCmd);
    } catch (const std::exception& e) {
      Log::Error(std::string(kLog) + "the command of " + fileName + " failed: " + e.what());
      stepFailed_ = true;
      return;
    }
  }
  set_state(TaskState::Finished);
  DeletePackage();
}

// ---------------------------------------------------------------- the list

bool BGDTasks::Remove(const Task& task) {
  // Compares pointers, not contents: another task object with equal fields does not match. Only
  // the first match is erased.
  auto it = std::find(tasks.begin(), tasks.end(), task);
  if (it == tasks.end()) return false;
  tasks.erase(it);
  return true;
}

bool BGDTasks::Contains(const Task& task) const { return std::find(tasks.begin(), tasks.end(), task) != tasks.end(); }

std::string BGDTasks::ToJson() const {
  Json list = Json::array();
  for (const Task& t : tasks) {
    // Null entries are left out, as are isFinished and isErrorExist, which belong to the running
    // app.
    if (!t) continue;
    Json task{{"url", t->url},
              {"md5", t->md5},
              {"luaCmd", t->luaCmd},
              {"fileName", t->fileName},
              {"downloadedTime", t->downloadedTime},
              {"deployedTime", t->deployedTime},
              {"_state", static_cast<int>(t->_state)}};
    if (!t->deployError.empty()) task["deployError"] = t->deployError;
    list.push_back(std::move(task));
  }
  return Json{{"tasks", list}}.dump();
}

// All or nothing: one malformed task rejects the whole text. A missing or null "tasks" is no error
// and gives an empty list.
std::optional<BGDTasks> BGDTasks::FromJson(const std::string& text, std::string* error) {
  auto fail = [&](std::string why) -> std::optional<BGDTasks> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  std::string tooDeep;
  Json j = engine::ParseJsonOrDiscarded(text, &tooDeep);
  if (j.is_discarded() || !j.is_object()) return fail(tooDeep.empty() ? "not a JSON object" : tooDeep);
  BGDTasks out;
  auto list = j.find("tasks");
  if (list == j.end() || list->is_null()) return out;
  if (!list->is_array()) return fail("\"tasks\" must be an array");
  for (const Json& item : *list) {
    if (!item.is_object()) return fail("a task must be an object");
    auto t = std::make_shared<BackgroundDownloadTask>();
    std::string why;
    if (!ReadString(item, "url", t->url, &why) || !ReadString(item, "md5", t->md5, &why) ||
        !ReadString(item, "luaCmd", t->luaCmd, &why) || !ReadString(item, "fileName", t->fileName, &why) ||
        !ReadString(item, "downloadedTime", t->downloadedTime, &why) ||
        !ReadString(item, "deployedTime", t->deployedTime, &why) ||
        !ReadString(item, "deployError", t->deployError, &why))
      return fail(why);
    auto state = item.find("_state");
    if (state != item.end()) {
      // The range check matters to Run: a state outside the enum would match no case of its
      // switch, change nothing and keep its loop spinning. A missing "_state" leaves the default
      // ToBeDownloaded.
      if (!state->is_number_integer() || state->get<long long>() < 0 ||
          state->get<long long>() > static_cast<int>(TaskState::Finished))
        return fail("\"_state\" must be a task state (0 to 4)");
      t->_state = static_cast<TaskState>(state->get<int>());
    }
    out.Add(std::move(t));
  }
  return out;
}

// ---------------------------------------------------------------- the manager

std::string BackgroundResManager::BG_RES_ROOT() { return Platform::PERSISTENT_DATA_PATH() + "/AssetBundle/background/"; }
std::string BackgroundResManager::TASK_INFO_FILE() { return BG_RES_ROOT() + kTaskInfoFileName; }
std::string BackgroundResManager::HOLDING_FOLDER() { return BG_RES_ROOT() + kHoldingFolderName + "/"; }
std::string BackgroundResManager::DEPLOY_TARGET() { return Platform::PERSISTENT_DATA_PATH() + "/AssetBundle/"; }

// Looked up anew on each call. Missing settings and an empty key look the same to callers, and
// both keep Pass and Download from fetching.
std::string BackgroundResManager::PublicKey() {
  const SettingAsset* settings = SettingReader::ScriptableObject();
  return settings ? settings->HotfixPublicKey : std::string();
}

void BackgroundResManager::Init() {
  const std::string file = TASK_INFO_FILE();
  auto text = engine::ReadFileText(file);
  // No file yet simply means no tasks.
  if (!text) return;
  std::string why;
  auto read = BGDTasks::FromJson(*text, &why);
  if (!read) {
    Log::Warning(std::string(kLog) + file + " is damaged (" + why + "); starting with no task");
    engine::MoveAside(file);
    return;
  }
  for (const auto& task : read->tasks) {
    // The stored name is appended to PackageFolder to form a path, so it has to be a single safe
    // segment. A skipped task also disappears from the file at the next Save.
    if (!engine::Resources::IsSafeRelativePath(task->fileName) || task->fileName.find('/') != std::string::npos) {
      Log::Warning(std::string(kLog) + "stored task with the file name \"" + task->fileName + "\" is skipped");
      continue;
    }
    tasks.Add(task);
  }
}

// After a failure the list in memory is unchanged, so the next Save tries to write the same
// progress again.
bool BackgroundResManager::Save() {
  std::string why;
  if (!engine::WriteFileAtomic(TASK_INFO_FILE(), tasks.ToJson(), &why)) {
    Log::Error(std::string(kLog) + "cannot write " + TASK_INFO_FILE() + ": " + why);
    return false;
  }
  return true;
}

// ToBeCopied is left out because such a task waits for the next start-up; counting it would keep
// Pass looping for as long as the app runs. ToBeExecuted counts because CheckTaskFinished does not
// pick up a task in that state, so the pass has to retry its command.
bool BackgroundResManager::HasTaskToRun() const {
  return std::any_of(tasks.begin(), tasks.end(), [](const BGDTasks::Task& t) {
    return t->state() < TaskState::ToBeCopied || t->state() == TaskState::ToBeExecuted;
  });
}

bool BackgroundResManager::AddTask(const std::string& url, const std::string& luaCmd) {
  if (url.empty()) return false;
  // "packs/v2/p1.zip" splits into the file name "p1.zip" and the base "packs/v2/" (15 - 6 = 9
  // characters). Without a slash the base is empty and the address is refused below.
  const std::size_t slash = url.rfind('/');
  const std::string fileName = slash == std::string::npos ? url : url.substr(slash + 1);
  // Only the last segment goes: the same name earlier in the address is a folder.
  const std::string base = url.substr(0, url.size() - fileName.size());
  if (base.empty() || !engine::Resources::IsSafeRelativePath(fileName)) {
    Log::Warning(std::string(kLog) + "package address " + url + " does not end in a usable file name");
    return false;
  }
  BackgroundResManager* manager = Instance();
  if (!manager) return false;
  for (const auto& task : manager->tasks)
    if (task->url == base) return false;
  auto task = std::make_shared<BackgroundDownloadTask>();
  task->url = base;
  task->luaCmd = luaCmd;
  task->fileName = fileName;
  manager->tasks.Add(std::move(task));
  Log::Info(std::string(kLog) + "task added " + url);
  return true;
}

void BackgroundResManager::Run() {
  BackgroundResManager* manager = Instance();
  // Two passes at once would step the same tasks and write the same files, so a second call does
  // nothing while the first is running.
  if (!manager || manager->pass_.IsRunning()) return;
  manager->pass_ = manager->StartRoutine(manager->Pass());
}

engine::Routine BackgroundResManager::Pass() {
  if (tasks.Count() == 0) co_return;
  if (PublicKey().empty()) {
    Log::Warning(std::string(kLog) + "no hot-fix public key in the settings; hot-fix packages are not fetched");
    co_return;
  }
  // A task that failed stays below ToBeCopied and is tried again in the next cycle, with no limit
  // on the attempts. The loop ends once no task has work left for this run.
  while (HasTaskToRun()) {
    // Tasks added meanwhile wait for the next cycle.
    const std::vector<BGDTasks::Task> cycle = tasks.tasks;
    // Looping over a copy keeps the iteration valid when AddTask grows the list during an await.
    for (const auto& task : cycle) {
      if (task->state() != TaskState::Finished) co_await task->Run(TaskState::ToBeCopied, false);
      Save();
    }
    co_await G::FiveSeconds;
  }
}

// Has to be called before CheckTaskFinished, or tasks with a command fail in Execute. Without a
// manager instance the executor is dropped.
void BackgroundResManager::SetLuaExecutor(LuaExecutor executor) {
  if (BackgroundResManager* manager = Instance()) manager->luaExecutor = std::move(executor);
}

engine::Routine BackgroundResManager::CheckTaskFinished() {
  BackgroundResManager* manager = Instance();
  if (!manager) co_return;
  const std::vector<BGDTasks::Task> list = manager->tasks.tasks;
  for (const auto& task : list) {
    // A task refused by Deploy ends as Finished but stays in the list with its reason, so the
    // warning comes back at each start-up.
    if (!task->deployError.empty())
      Log::Warning(std::string(kLog) + "hot-fix " + task->fileName + " was refused at deployment: " + task->deployError);
    if (task->state() != TaskState::ToBeCopied) continue;
    co_await task->Run(TaskState::Finished, true);
    // The instance is looked up again because the manager may have gone away while the task was
    // awaited.
    if (BackgroundResManager* live = Instance()) live->Save();
  }
}

bool BackgroundResManager::RunLuaCommand(const std::string& text) {
  BackgroundResManager* manager = Instance();
  if (!manager || !manager->luaExecutor) {
    Log::Warning(std::string(kLog) + "no Lua executor for a package command");
    return false;
  }
  // Unlike in Execute, an exception from the executor passes on to the caller.
  manager->luaExecutor(text);
  return true;
}

bool BackgroundResManager::HasLuaExecutor() {
  BackgroundResManager* manager = Instance();
  return manager && manager->luaExecutor;
}

// Finished tasks are included too. Joining url and fileName restores the full address that was
// given to AddTask.
std::vector<BackgroundResManager::PendingPackage> BackgroundResManager::PendingPackages() {
  std::vector<PendingPackage> out;
  if (BackgroundResManager* manager = Instance())
    for (const auto& task : manager->tasks) out.push_back({task->url + task->fileName, task->luaCmd});
  return out;
}

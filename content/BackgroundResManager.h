#pragma once
// Hot-fix packages: zip files from the content server that replace files of
// the installed pack folders and may carry a Lua command.
//
// While the app runs, a background pass fetches each new package with its
// signature ("<package address>.sig"), checks the signature against the
// publisher's key in the settings (SettingAsset::HotfixPublicKey) and unpacks
// the package into the holding folder "unzipped/". Nothing in the pack
// folders changes then: at the next start-up, before the menu starts,
// CheckTaskFinished moves the unpacked files into place and runs each
// package's command once, after checking the signature again. Without a key
// nothing is fetched, unpacked or run.
//
// The task list lives in BG_RES_ROOT()/"task_info.json", rewritten whole
// after each task a pass or the start-up deployment visits.
//
//   BackgroundResManager::AddTask(hotfix.url, hotfix.luaCmd);  // from the catalogue
//   BackgroundResManager::Run();
//   ...next start-up:
//   BackgroundResManager::SetLuaExecutor(runInContainer);
//   co_await BackgroundResManager::CheckTaskFinished();
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/MonoSingleton.h"
#include "engine/core/Routine.h"

enum class TaskState { ToBeDownloaded = 0, ToBeUncompressed = 1, ToBeCopied = 2, ToBeExecuted = 3, Finished = 4 };

// The value's name ("ToBeCopied").
std::string ToString(TaskState state);

// One package.
class BackgroundDownloadTask : public std::enable_shared_from_this<BackgroundDownloadTask> {
 public:
  // Stored.
  std::string url;       // the package's folder address: the full address without its file name
  std::string md5;       // of the downloaded package file, upper-case hex; empty until downloaded
  std::string luaCmd;    // run once after deployment; may be empty
  std::string fileName;  // the full address's last "/" segment
  std::string downloadedTime;  // yyyyMMddHHmmss, local time
  std::string deployedTime;
  std::string deployError;  // why the package was refused at deployment; empty unless it was
  TaskState _state = TaskState::ToBeDownloaded;

  // In memory only.
  bool isFinished = false;
  bool isErrorExist = false;  // a step of this task failed in this run

  TaskState state() const { return _state; }
  // Logs "<old> -> <new>".
  void set_state(TaskState value);

  // The task's own folder BG_RES_ROOT() + MD5 of url + "/": packages of
  // different addresses may share a file name.
  std::string PackageFolder() const;
  // PackageFolder() + fileName, and its signature beside it.
  std::string FileFullName() const;
  std::string SignatureFileFullName() const;

  // Advances the task step by step until its state is stopAt (or Finished,
  // or a step fails). With skipError it does not start when a step of this
  // task has already failed in this run.
  engine::Routine Run(TaskState stopAt, bool skipError);

 private:
  // Each step sets stepFailed_ when it fails.
  engine::Routine Download();
  void Uncompress();
  void Deploy();
  void Execute();
  void DeletePackage() const;
  bool stepFailed_ = false;
};

// The task list, stored as {"tasks": [...]}.
class BGDTasks {
 public:
  using Task = std::shared_ptr<BackgroundDownloadTask>;

  std::vector<Task> tasks;
  bool IsReadOnly = false;  // in memory only

  std::size_t Count() const { return tasks.size(); }
  const Task& operator[](std::size_t i) const { return tasks.at(i); }
  void Add(Task task) { tasks.push_back(std::move(task)); }
  void Insert(std::size_t index, Task task) { tasks.insert(tasks.begin() + static_cast<std::ptrdiff_t>(index), std::move(task)); }
  bool Remove(const Task& task);
  void RemoveAt(std::size_t index) { tasks.erase(tasks.begin() + static_cast<std::ptrdiff_t>(index)); }
  void Clear() { tasks.clear(); }
  bool Contains(const Task& task) const;
  void CopyTo(std::vector<Task>& out) const { out.insert(out.end(), tasks.begin(), tasks.end()); }
  std::vector<Task>::const_iterator begin() const { return tasks.begin(); }
  std::vector<Task>::const_iterator end() const { return tasks.end(); }
  void SetData(std::vector<Task> list) { tasks = std::move(list); }

  // The stored form, and back (nullopt, with the reason, for a text that is
  // not a task list).
  std::string ToJson() const;
  static std::optional<BGDTasks> FromJson(const std::string& text, std::string* error = nullptr);
};

class BackgroundResManager : public MonoSingleton<BackgroundResManager> {
 public:
  using LuaExecutor = std::function<void(const std::string&)>;

  // Persistent data folder + "/AssetBundle/background/", and the task list in it.
  static std::string BG_RES_ROOT();
  static std::string TASK_INFO_FILE();
  // BG_RES_ROOT() + "unzipped/", shared by all tasks.
  static std::string HOLDING_FOLDER();
  // Persistent data folder + "/AssetBundle/": the installed pack folders.
  static std::string DEPLOY_TARGET();

  BGDTasks tasks;
  LuaExecutor luaExecutor;

  // A package named by a catalogue: added unless the address is empty, has
  // no folder part, its file name is not a safe name, or a task with the same
  // folder address exists. Not saved until the next pass.
  static bool AddTask(const std::string& url, const std::string& luaCmd);
  // Starts the background pass unless one is running.
  static void Run();
  static void SetLuaExecutor(LuaExecutor executor);
  // Deploys every task waiting at ToBeCopied and runs its command.
  static engine::Routine CheckTaskFinished();

  // Runs a text through the executor; false (logged) when none is set.
  static bool RunLuaCommand(const std::string& text);
  static bool HasLuaExecutor();
  // The publisher's key from the settings; empty when none is set.
  static std::string PublicKey();

  void Init() override;
  // Writes the task list whole; false (logged) when it cannot be written.
  bool Save();
  // Any task below ToBeCopied or at ToBeExecuted.
  bool HasTaskToRun() const;
  bool IsPassRunning() const { return pass_.IsRunning(); }

  // The packages known, as (full address, command), in list order.
  struct PendingPackage {
    std::string url;
    std::string luaCmd;
  };
  static std::vector<PendingPackage> PendingPackages();

 private:
  engine::Routine Pass();
  engine::RoutineHandle pass_;
};

#pragma once
// Hot-fix packages: downloaded in the background, deployed at the next start.
//
// For now the manager keeps the packages the catalogue hands it in memory
// and deploys nothing: the download, verification and deployment pass comes
// with the network layer. The start-up sequence already talks to it through
// its final interface.
#include <functional>
#include <string>
#include <vector>

#include "core/MonoSingleton.h"
#include "engine/core/Routine.h"

class BackgroundResManager : public MonoSingleton<BackgroundResManager> {
 public:
  using LuaExecutor = std::function<void(const std::string&)>;

  struct PendingPackage {
    std::string url;
    std::string luaCmd;
  };

  static void SetLuaExecutor(LuaExecutor executor);
  // Runs a package's command through the executor; false when none is set.
  static bool RunLuaCommand(const std::string& text);
  // Deploys every package unpacked in an earlier run and runs its command.
  static engine::Routine CheckTaskFinished();
  // A package named by a catalogue; the same address twice is refused.
  static bool AddTask(const std::string& url, const std::string& luaCmd);
  // Starts the background pass over the task list.
  static void Run();

  static const std::vector<PendingPackage>& PendingPackages();
  static bool HasLuaExecutor();
};

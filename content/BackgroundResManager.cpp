#include "content/BackgroundResManager.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace {

struct State {
  BackgroundResManager::LuaExecutor executor;
  std::vector<BackgroundResManager::PendingPackage> packages;
};

State& state() {
  static State s;
  static bool hooked = [] {
    engine::World::hooks().reset.Add([] { state() = State{}; });
    return true;
  }();
  (void)hooked;
  return s;
}

}  // namespace

void BackgroundResManager::SetLuaExecutor(LuaExecutor executor) { state().executor = std::move(executor); }

bool BackgroundResManager::RunLuaCommand(const std::string& text) {
  if (!state().executor) {
    engine::Log::Warning("BackgroundResManager: no Lua executor for a package command");
    return false;
  }
  state().executor(text);
  return true;
}

bool BackgroundResManager::HasLuaExecutor() { return static_cast<bool>(state().executor); }

engine::Routine BackgroundResManager::CheckTaskFinished() {
  // Nothing is unpacked yet, so there is nothing to deploy.
  co_return;
}

bool BackgroundResManager::AddTask(const std::string& url, const std::string& luaCmd) {
  auto& packages = state().packages;
  bool known = std::any_of(packages.begin(), packages.end(), [&](const PendingPackage& p) { return p.url == url; });
  if (known || url.empty()) return false;
  packages.push_back({url, luaCmd});
  engine::Log::Info("BackgroundResManager: task added " + url);
  return true;
}

void BackgroundResManager::Run() {}

const std::vector<BackgroundResManager::PendingPackage>& BackgroundResManager::PendingPackages() {
  return state().packages;
}

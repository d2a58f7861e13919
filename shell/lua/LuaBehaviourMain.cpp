/*
 * Points the base class at the container: its manager's environment, null while there is no
 * manager, and the main app's scripts.
 */
#include "shell/lua/LuaBehaviourMain.h"

#include "shell/lua/LuaScriptSource.h"
#include "shell/lua/QualaManagerMain.h"

std::shared_ptr<LuaEnv> LuaBehaviourMain::GetLuaEnv() {
  QualaManagerMain* manager = QualaManagerMain::Instance();
  return manager ? manager->GetLuaEnv() : nullptr;
}

std::shared_ptr<engine::TextAsset> LuaBehaviourMain::LoadLuaScript(const std::string& assetName) {
  return LuaScriptSource::LoadMainAppResource(assetName);
}

#pragma once
// A Lua-bound component running in the container's environment, even while
// a sub-game runs; its script paths are relative to the main app's folder.
#include <memory>
#include <string>

#include "engine/assets/Serialization.h"
#include "shell/lua/LuaBehaviourBase.h"

class LuaBehaviourMain : public LuaBehaviourBase {
 public:
  std::shared_ptr<LuaEnv> GetLuaEnv() override;
  std::shared_ptr<engine::TextAsset> LoadLuaScript(const std::string& assetName) override;
  // Answers native callbacks sent to the object: nothing to do here.
  void Native_Callback(const std::string& param) { (void)param; }

  static void Describe(engine::Fields<LuaBehaviourMain>& f) { DescribeBase(f); }
};

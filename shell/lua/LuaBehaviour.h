#pragma once
// A Lua-bound component running in the current sub-game's environment. Its
// instance also gets the contact events it has handlers for, through the
// forwarders of LuaBehaviourMessage.h added to the object.
#include "engine/assets/Serialization.h"
#include "shell/lua/LuaBehaviourBase.h"

class LuaBehaviour : public LuaBehaviourBase {
 public:
  // Logs when the sub-game's pack is not ready and only packs may serve assets; the start goes on.
  void CheckAssetBundleManager() override;
  // Adds a forwarder for each group of contact handlers the instance has.
  void SetMessager() override;

  static void Describe(engine::Fields<LuaBehaviour>& f) { DescribeBase(f); }
};

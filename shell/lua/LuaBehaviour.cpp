/*
 * Connects a script instance to physics contacts. Once the instance table exists, its handler
 * names are looked up and a forwarder component is added for each group found, so objects whose
 * scripts ignore contacts carry none.
 */
#include "shell/lua/LuaBehaviour.h"

#include <initializer_list>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "shell/lua/LuaBehaviourMessage.h"
#include "shell/lua/LuaScriptSource.h"

namespace {

// Adds at most one F: the return after the first match keeps an instance with both OnTriggerEnter
// and OnTriggerExit from getting two forwarders and each event twice.
template <typename F>
void AddForwarderIfAny(LuaBehaviour& behaviour, LuaEnv& env, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (!env.Has(behaviour.returnScriptEnv, name)) continue;
    if (F* forwarder = behaviour.gameObject()->AddComponent<F>()) forwarder->Setup(&behaviour);
    return;
  }
}

}  // namespace

void LuaBehaviour::CheckAssetBundleManager() {
  if (!LuaScriptSource::SubGamePackReady() && LuaScriptSource::PacksOnly())
    engine::Log::Error("Error script started, as subapp's AssetBundle manager is not ready : " + name());
}

// Needs returnScriptEnv, so StartScript calls it only after New() has given the instance.
void LuaBehaviour::SetMessager() {
  std::shared_ptr<LuaEnv> env = luaEnv;
  if (!env || !returnScriptEnv.valid()) return;
  AddForwarderIfAny<LuaTriggerBehaviour2D>(*this, *env, {"OnTriggerEnter2D", "OnTriggerStay2D", "OnTriggerExit2D"});
  AddForwarderIfAny<LuaTriggerBehaviour>(*this, *env, {"OnTriggerEnter", "OnTriggerStay", "OnTriggerExit"});
  AddForwarderIfAny<LuaCollisionBehaviour2D>(*this, *env, {"OnCollisionEnter2D", "OnCollisionExit2D"});
  AddForwarderIfAny<LuaCollisionBehaviour>(*this, *env, {"OnCollisionEnter", "OnCollisionExit"});
  // Collision stay has a forwarder of its own, unlike trigger stay, so a script with only
  // OnCollisionEnter doesn't get one for it.
  AddForwarderIfAny<LuaCollisionStayBehaviour>(*this, *env, {"OnCollisionStay"});
  AddForwarderIfAny<LuaCollisionStayBehaviour2D>(*this, *env, {"OnCollisionStay2D"});
}

/*
 * Runs a Lua script for a component and passes the component's life cycle on to it. StartScript
 * evaluates the chunk in a fresh environment, makes an instance from the class table it returns,
 * and looks up the handlers that later events call with that instance. It is reached from Awake
 * for a script set in content, or from SetScript for one chosen at run time, and isManualSetScript
 * keeps the two ways apart. Script failures leave as LuaScriptError.
 */
#include "shell/lua/LuaBehaviourBase.h"

#include <any>
#include <iterator>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "shell/lua/LuaScriptSource.h"
#include "shell/lua/QualaManager.h"

namespace {
// The order must match slots in StartScript, which pairs names and handlers by index.
const char* const kHandlerNames[] = {"Awake",
                                     "Start",
                                     "OnDestroy",
                                     "ApplicationDidEnterBackground",
                                     "ApplicationWillEnterForeground",
                                     "OnApplicationFocus",
                                     "OnEnable",
                                     "OnDisable"};
}  // namespace

LuaBehaviourBase::LuaBehaviourBase() {
  // No caller in the host: scripts and messages by method name raise these.
  OnMessage("ApplicationDidEnterBackground", [this](const std::any&) { ApplicationDidEnterBackground(); });
  OnMessage("ApplicationWillEnterForeground", [this](const std::any&) { ApplicationWillEnterForeground(); });
  // any_cast needs the exact held type, so std::string and const char* are tried in turn. A null C
  // string falls through to the log.
  OnMessage("AnimationCallback", [this](const std::any& arg) {
    if (const auto* name = std::any_cast<std::string>(&arg)) AnimationCallback(*name);
    else if (const auto* text = std::any_cast<const char*>(&arg); text && *text) AnimationCallback(*text);
    else engine::Log::Error("AnimationCallback on \"" + this->name() + "\" needs the Lua function's name");
  });
}

std::shared_ptr<LuaEnv> LuaBehaviourBase::GetLuaEnv() {
  QualaManager* manager = QualaManager::Instance();
  return manager ? manager->GetLuaEnv() : nullptr;
}

std::shared_ptr<engine::TextAsset> LuaBehaviourBase::LoadLuaScript(const std::string& assetName) {
  return LuaScriptSource::LoadByRelativePath(assetName);
}

// With no script yet, nothing happens and SetScript can still start one later.
void LuaBehaviourBase::Awake() {
  if (luaScript && !isManualSetScript) StartScript();
}

// Shared values are written after the component's own, so on an equal name the shared one wins.
void LuaBehaviourBase::PutNames(const engine::lua::Table& target) {
  // The records themselves, not copies: a shared list's record written by
  // one script is what the other scripts read.
  target.Set("this", this);
  for (std::size_t i = 0; i < injections.size(); ++i)
    target.Set(injections[i].name, engine::lua::ElementRef(this, &LuaBehaviourBase::injections, i));
  if (SceneInjections* shared = sceneInjections.get())
    for (std::size_t i = 0; i < shared->variables.size(); ++i)
      target.Set(shared->variables[i].name, engine::lua::ElementRef(shared, &SceneInjections::variables, i));
}

void LuaBehaviourBase::StartScript() {
  std::shared_ptr<LuaEnv> env = GetLuaEnv();
  // From here on a set luaEnv marks the component as started, and SetScript refuses another
  // script. The reset below undoes that when no open environment exists, so a later try is
  // possible.
  luaEnv = env;
  if (!env || !env->IsOpen()) {
    luaEnv.reset();
    throw LuaScriptError("no Lua environment to run the script of \"" + name() + "\" in");
  }
  scriptEnv = env->NewEnvironment();
  // Done before the chunk runs, so its top-level code can already read the injected names. The
  // second PutNames gives the instance the same names as fields.
  PutNames(scriptEnv);
  CheckAssetBundleManager();

  // Error locations name the file as its author wrote it ("Page.lua.txt:47").
  const std::string chunkName = !luaScript->fileName().empty() ? luaScript->fileName()
                                : luaScript->name().empty()       ? std::string("chunk")
                                                                  : luaScript->name();
  LuaEnv::Outcome ran = env->Eval(luaScript->text(), chunkName, scriptEnv);
  if (ran.failure) throw LuaScriptError(*ran.failure);
  // A script that returns nothing is allowed: it has run, but there is no instance, so no handlers
  // are set and Call(luaAwake) does nothing.
  if (ran.returned) {
    if (ran.type != "table") throw LuaScriptError(chunkName + ": the script returned a " + ran.type + ", not its class table");
    LuaEnv::Outcome made = env->New(ran.table);
    if (made.failure) throw LuaScriptError(*made.failure);
    if (made.type != "table")
      throw LuaScriptError(chunkName + ": New() returned a " + made.type + ", not the instance table");
    returnScriptEnv = made.table;
    PutNames(returnScriptEnv);
    // Index 5, OnApplicationFocus, is null because that handler takes an extra bool and has
    // another type; the loop stores it in luaApplicationFoucs instead.
    Handler* slots[] = {&luaAwake,           &luaStart,           &luaOnDestroy,
                        &luaEnterBackground, &luaEnterForeground, nullptr,
                        &luaOnEnable,        &luaOnDisable};
    for (std::size_t i = 0; i < std::size(kHandlerNames); ++i) {
      if (slots[i]) *slots[i] = env->Handler<engine::lua::Table>(&returnScriptEnv, kHandlerNames[i]);
      else luaApplicationFoucs = env->Handler<engine::lua::Table, bool>(&returnScriptEnv, kHandlerNames[i]);
    }
    // Comes before Awake is called, so contact forwarders are in place when the script's own code
    // starts.
    SetMessager();
  }
  Call(luaAwake);
}

// A handler the script doesn't define is skipped; one that fails throws. The instance is passed as
// self.
void LuaBehaviourBase::Call(const Handler& handler) {
  if (!handler) return;
  if (std::optional<LuaFailure> failed = handler(returnScriptEnv)) throw LuaScriptError(*failed);
}

void LuaBehaviourBase::SetScript(const std::string& assetname) {
  luaScript = LoadLuaScript(assetname);
  if (luaEnv) {
    engine::Log::Error("the script was setup!Don't set again");
    return;
  }
  if (!luaScript) {
    engine::Log::Error("your script path is error!please check filepath : " + assetname);
    return;
  }
  // Set before the script runs, so that the engine's later Awake and Start leave it alone. Without
  // it luaStart would run twice, here and in Start().
  isManualSetScript = true;
  StartScript();
  Call(luaStart);
}

// Gives no value until a script has returned an instance.
std::optional<engine::lua::Table> LuaBehaviourBase::GetTable() const {
  if (!returnScriptEnv.valid()) return std::nullopt;
  return returnScriptEnv;
}

void LuaBehaviourBase::AnimationCallback(const std::string& luaMethod) {
  std::shared_ptr<LuaEnv> env = luaEnv;
  if (!env || !returnScriptEnv.valid()) return;
  // Looked up by name on each call, not stored, as any function of the instance may be named; an
  // unknown name does nothing.
  Call(env->Handler<engine::lua::Table>(&returnScriptEnv, luaMethod));
}

void LuaBehaviourBase::ApplicationDidEnterBackground() { Call(luaEnterBackground); }
void LuaBehaviourBase::ApplicationWillEnterForeground() { Call(luaEnterForeground); }

void LuaBehaviourBase::Start() {
  if (!isManualSetScript) Call(luaStart);
}

void LuaBehaviourBase::OnEnable() { Call(luaOnEnable); }
void LuaBehaviourBase::OnDisable() { Call(luaOnDisable); }

// Does the work of Call itself, since Call has no place for the focused argument.
void LuaBehaviourBase::OnApplicationFocus(bool focused) {
  if (!luaApplicationFoucs) return;
  if (std::optional<LuaFailure> failed = luaApplicationFoucs(returnScriptEnv, focused)) throw LuaScriptError(*failed);
}

void LuaBehaviourBase::OnDestroy() {
  std::shared_ptr<LuaEnv> env = luaEnv;
  // A closed environment's instance is gone with it: nothing to tell.
  if (env && returnScriptEnv.valid()) {
    // Delete runs ahead of the OnDestroy handler and, unlike the optional handlers, must exist on
    // the instance.
    Handler remove = env->Handler<engine::lua::Table>(&returnScriptEnv, "Delete");
    if (!remove) throw LuaScriptError("the instance of \"" + name() + "\"'s script has no Delete(self)");
    Call(remove);
  }
  Call(luaOnDestroy);
  // Released only after the last call, so the component stops holding on to these Lua functions
  // and the script's environment.
  luaOnDestroy.reset();
  luaStart.reset();
  scriptEnv = engine::lua::Table();
  injections.clear();
}

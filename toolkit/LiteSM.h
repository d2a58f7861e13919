#pragma once
// A small state machine for game logic. States are registered by name; a
// change is requested by name and takes effect at the owner's next tick.
// Beside the states it keeps typed parameter tables the states share. It
// does no timing of its own: the owner calls Update.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/math/Vector3.h"
#include "core/Delegates.h"

namespace TAMSEL {

class LiteSM;

class LiteState : public std::enable_shared_from_this<LiteState> {
 public:
  virtual ~LiteState() = default;

  std::string Name;
  std::string LastState = "None";  // the state before this one
  float TickTime = 0.f;            // seconds in this state
  int LoopTimes = 0;               // ticks in this state
  LiteSM* Performer = nullptr;     // the owning machine; cleared when it lets go

  ED_1Param<LiteState&> OnUpdate;
  ED_1Param<LiteState&> OnEnter;
  ED_1Param<LiteState&> OnExit;

  virtual void OnNotifyUpdate();
  virtual void OnNotifyEnter();
  virtual void OnNotifyExit();
};

class LiteSM : public std::enable_shared_from_this<LiteSM> {
 public:
  using StatePtr = std::shared_ptr<LiteState>;

  LiteSM() = default;
  ~LiteSM();
  LiteSM(const LiteSM&) = delete;
  LiteSM& operator=(const LiteSM&) = delete;

  // Registers the state under name and returns it; a name registered
  // already (or a null state) is logged and gives null.
  StatePtr Add(const std::string& name, StatePtr state);
  StatePtr Add(const std::string& name, ED_1Param<LiteState&> onEnter, ED_1Param<LiteState&> onUpdate,
               ED_1Param<LiteState&> onExit);
  // Forgets every state and the current one; the parameter tables stay.
  void Clear();

  const StatePtr& CurState() const { return mCurState; }
  const std::string& NextState() const { return mNextState; }
  // Ignored while locked. "None" leaves the current state at once; the
  // current state's own name drops a pending request.
  void SetNextState(const std::string& value);

  // The tick: a pending change takes effect (exit, then enter; no update in
  // that tick); otherwise the current state counts time and updates. A
  // request for a name that is not registered is logged and dropped.
  void Update(float deltaTime);

  int SetIntParam(const std::string& name, int value) { return mIntParams[name] = value; }
  float SetFloatParam(const std::string& name, float value) { return mFloatParams[name] = value; }
  std::int64_t SetLongParam(const std::string& name, std::int64_t value) { return mLongParams[name] = value; }
  bool SetBoolParam(const std::string& name, bool value) { return mBoolParams[name] = value; }
  std::string SetStringParam(const std::string& name, const std::string& value) {
    return mStringParams[name] = value;
  }
  engine::Vector3 SetVec3Param(const std::string& name, const engine::Vector3& value) {
    return mVec3Params[name] = value;
  }
  engine::GameObject* SetGameObjParam(const std::string& name, engine::GameObject* value);

  int GetIntParam(const std::string& name, int defaultValue) const { return Lookup(mIntParams, name, defaultValue); }
  float GetFloatParam(const std::string& name, float defaultValue) const {
    return Lookup(mFloatParams, name, defaultValue);
  }
  std::int64_t GetLongParam(const std::string& name, std::int64_t defaultValue) const {
    return Lookup(mLongParams, name, defaultValue);
  }
  bool GetBoolParam(const std::string& name, bool defaultValue) const {
    return Lookup(mBoolParams, name, defaultValue);
  }
  std::string GetStringParam(const std::string& name, const std::string& defaultValue) const {
    return Lookup(mStringParams, name, defaultValue);
  }
  engine::Vector3 GetVec3Param(const std::string& name) const { return Lookup(mVec3Params, name, engine::Vector3()); }
  // Null when unset or destroyed.
  engine::GameObject* GetGameObjParam(const std::string& name) const;

  bool StateLocked = false;

 private:
  template <typename M, typename V>
  static V Lookup(const M& map, const std::string& name, const V& fallback) {
    auto it = map.find(name);
    return it == map.end() ? fallback : it->second;
  }
  void LetGo(LiteState& state);
  // Runs the state's exit, marked as leaving while it runs.
  void Leave(LiteState& state);

  std::map<std::string, StatePtr> mStates;
  std::map<std::string, int> mIntParams;
  std::map<std::string, float> mFloatParams;
  std::map<std::string, std::int64_t> mLongParams;
  std::map<std::string, bool> mBoolParams;
  std::map<std::string, std::string> mStringParams;
  std::map<std::string, engine::Vector3> mVec3Params;
  std::map<std::string, engine::Ref<engine::GameObject>> mGameObjectParams;
  StatePtr mCurState;
  std::string mNextState = "None";
  const LiteState* exiting_ = nullptr;  // the state whose exit is running
};

}  // namespace TAMSEL

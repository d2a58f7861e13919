/*
 * Drives named states through enter, update and exit callbacks, one step per Update call.
 * SetNextState mostly just records a name, and the next Update looks it up and makes the change;
 * only "None" runs an exit at once. Callbacks may call back into the machine, so the code holds
 * its own references and checks the registry again after an exit.
 */
#include "toolkit/LiteSM.h"

#include "engine/core/Log.h"

namespace TAMSEL {

namespace {
const std::string kNone = "None";
}

void LiteState::OnNotifyUpdate() {
  // Counted before the callback, so the first update after an enter sees LoopTimes 1.
  ++LoopTimes;
  if (OnUpdate) OnUpdate(*this);
}

void LiteState::OnNotifyEnter() {
  LoopTimes = 0;
  if (OnEnter) OnEnter(*this);
}

void LiteState::OnNotifyExit() {
  if (OnExit) OnExit(*this);
}

LiteSM::~LiteSM() {
  for (auto& [name, state] : mStates) LetGo(*state);
}

void LiteSM::LetGo(LiteState& state) {
  // A state may have been added to another machine since; that machine's pointer is left alone.
  if (state.Performer == this) state.Performer = nullptr;
}

LiteSM::StatePtr LiteSM::Add(const std::string& name, StatePtr state) {
  if (!state) {
    engine::Log::Error("LiteSM.Add: no state given for \"" + name + "\"");
    return nullptr;
  }
  if (mStates.count(name)) {
    engine::Log::Error("LiteSM.Add: a state named \"" + name + "\" is registered already");
    return nullptr;
  }
  state->Name = name;
  state->Performer = this;
  mStates.emplace(name, state);
  return state;
}

LiteSM::StatePtr LiteSM::Add(const std::string& name, ED_1Param<LiteState&> onEnter, ED_1Param<LiteState&> onUpdate,
                             ED_1Param<LiteState&> onExit) {
  auto state = std::make_shared<LiteState>();
  state->OnEnter = std::move(onEnter);
  state->OnUpdate = std::move(onUpdate);
  state->OnExit = std::move(onExit);
  return Add(name, std::move(state));
}

// Runs no exit callback, and a pending request stays.
void LiteSM::Clear() {
  for (auto& [name, state] : mStates) LetGo(*state);
  mStates.clear();
  mCurState.reset();
}

void LiteSM::SetNextState(const std::string& value) {
  if (StateLocked) return;
  if (mCurState && mCurState->Name == value) {
    mNextState = kNone;
    return;
  }
  mNextState = value;
  // A state that is leaving already (its exit asks for "None") leaves once.
  if (value == kNone && mCurState && mCurState.get() != exiting_) {
    StatePtr leaving = mCurState;  // the exit callback may clear the machine
    Leave(*leaving);
    // The exit may itself have changed the current state, so only the one that left is dropped.
    if (mCurState == leaving) mCurState.reset();
  }
}

void LiteSM::Leave(LiteState& state) {
  // Restoring the outer mark keeps nested exits correct.
  const LiteState* outer = exiting_;
  exiting_ = &state;
  state.OnNotifyExit();
  exiting_ = outer;
}

void LiteSM::Update(float deltaTime) {
  if (mNextState != kNone) {
    auto it = mStates.find(mNextState);
    if (it == mStates.end()) {
      engine::Log::Error("LiteSM: no state is named \"" + mNextState + "\"; the request is ignored");
      mNextState = kNone;
    } else {
      StatePtr next = it->second;
      // Copied because an exit that clears the machine would invalidate the iterator.
      const std::string name = it->first;
      StatePtr leaving = mCurState;
      next->LastState = leaving ? leaving->Name : kNone;
      next->TickTime = 0.f;
      if (leaving) Leave(*leaving);
      // Reset after the exit, so a request made by the exit callback is dropped, while one made
      // during enter stays for the next tick.
      mNextState = kNone;
      // An exit that cleared the machine ends the change: the state asked
      // for is no longer registered.
      auto still = mStates.find(name);
      if (still == mStates.end() || still->second != next) return;
      mCurState = next;
      next->OnNotifyEnter();
      return;
    }
  }
  // The local pointer keeps the state alive if its callback clears the machine.
  if (StatePtr current = mCurState) {
    current->TickTime += deltaTime;
    current->OnNotifyUpdate();
  }
}

engine::GameObject* LiteSM::SetGameObjParam(const std::string& name, engine::GameObject* value) {
  mGameObjectParams[name] = value;
  return value;
}

engine::GameObject* LiteSM::GetGameObjParam(const std::string& name) const {
  auto it = mGameObjectParams.find(name);
  return it == mGameObjectParams.end() ? nullptr : it->second.get();
}

}  // namespace TAMSEL

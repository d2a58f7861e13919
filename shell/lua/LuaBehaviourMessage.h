#pragma once
// Contact events of a LuaBehaviour's object, forwarded to its Lua instance.
// LuaBehaviour adds one forwarder per group of handlers the instance has;
// each calls the instance's handler, when set, with the instance and the
// contact information.
//
// The entry for the physics layer: send the event to the object by its Lua
// name, with the contact information as the message argument, of exactly
// these types:
//   go->SendMessage("OnTriggerEnter2D", std::any(static_cast<engine::Component*>(collider2D)));
//   go->SendMessage("OnTriggerEnter", std::any(static_cast<engine::Collider*>(collider)));
//   go->SendMessage("OnCollisionEnter", std::any(CollisionInfo{...}));
//   go->SendMessage("OnCollisionEnter2D", std::any(Collision2DInfo{...}));
// or call the forwarder's method of the same name. (The engine has no 2D
// colliders yet: a 2D collider travels as its component.)
#include <any>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/lua/Lua.h"
#include "engine/math/Math.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "shell/lua/LuaBehaviour.h"
#include "shell/lua/LuaEnv.h"

// The physics step sends these (engine/physics/Collision.h).
using ContactPointInfo = engine::ContactPoint;
using CollisionInfo = engine::Collision;

struct ContactPoint2DInfo {
  engine::Vector2 point;
  engine::Vector2 normal;
};

struct Collision2DInfo {
  engine::Ref<engine::GameObject> gameObject;
  engine::Ref<engine::Component> collider;
  engine::Vector2 relativeVelocity;
  std::vector<ContactPoint2DInfo> contacts;
};

class LuaBehaviourMessageBase : public engine::Component {
 public:
  // The behaviour whose instance gets the events.
  engine::Ref<LuaBehaviour> mLuaBehaviour;

  virtual void Setup(LuaBehaviour* luaBehaviour);

 protected:
  // The instance's handler of that name (empty when it has none).
  template <typename V>
  LuaHandler<engine::lua::Table, V> Read(const char* name) const;
  // Calls the handler with the instance; a failure leaves as LuaScriptError.
  template <typename V>
  void Forward(const LuaHandler<engine::lua::Table, V>& handler, const V& info);
  // Delivers the message `name` (argument of type V) to fn.
  template <typename V, typename Self>
  void Listen(const char* name, void (Self::*fn)(V));
};

class LuaTriggerBehaviour2D : public LuaBehaviourMessageBase {
 public:
  LuaHandler<engine::lua::Table, engine::Component*> luaOnTriggerEnter2D, luaOnTriggerStay2D, luaOnTriggerExit2D;
  LuaTriggerBehaviour2D();
  void Setup(LuaBehaviour* luaBehaviour) override;
  void OnTriggerEnter2D(engine::Component* other) { Forward(luaOnTriggerEnter2D, other); }
  void OnTriggerStay2D(engine::Component* other) { Forward(luaOnTriggerStay2D, other); }
  void OnTriggerExit2D(engine::Component* other) { Forward(luaOnTriggerExit2D, other); }
};

class LuaTriggerBehaviour : public LuaBehaviourMessageBase {
 public:
  LuaHandler<engine::lua::Table, engine::Collider*> luaOnTriggerEnter, luaOnTriggerStay, luaOnTriggerExit;
  LuaTriggerBehaviour();
  void Setup(LuaBehaviour* luaBehaviour) override;
  void OnTriggerEnter(engine::Collider* other) { Forward(luaOnTriggerEnter, other); }
  void OnTriggerStay(engine::Collider* other) { Forward(luaOnTriggerStay, other); }
  void OnTriggerExit(engine::Collider* other) { Forward(luaOnTriggerExit, other); }
};

class LuaCollisionBehaviour2D : public LuaBehaviourMessageBase {
 public:
  LuaHandler<engine::lua::Table, Collision2DInfo> luaOnCollisionEnter2D, luaOnCollisionExit2D;
  LuaCollisionBehaviour2D();
  void Setup(LuaBehaviour* luaBehaviour) override;
  void OnCollisionEnter2D(Collision2DInfo collision) { Forward(luaOnCollisionEnter2D, collision); }
  void OnCollisionExit2D(Collision2DInfo collision) { Forward(luaOnCollisionExit2D, collision); }
};

class LuaCollisionBehaviour : public LuaBehaviourMessageBase {
 public:
  LuaHandler<engine::lua::Table, CollisionInfo> luaOnCollisionEnter, luaOnCollisionExit;
  LuaCollisionBehaviour();
  void Setup(LuaBehaviour* luaBehaviour) override;
  void OnCollisionEnter(CollisionInfo collision) { Forward(luaOnCollisionEnter, collision); }
  void OnCollisionExit(CollisionInfo collision) { Forward(luaOnCollisionExit, collision); }
};

class LuaCollisionStayBehaviour : public LuaBehaviourMessageBase {
 public:
  LuaHandler<engine::lua::Table, CollisionInfo> luaOnCollisionStay;
  LuaCollisionStayBehaviour();
  void Setup(LuaBehaviour* luaBehaviour) override;
  void OnCollisionStay(CollisionInfo collision) { Forward(luaOnCollisionStay, collision); }
};

class LuaCollisionStayBehaviour2D : public LuaBehaviourMessageBase {
 public:
  LuaHandler<engine::lua::Table, Collision2DInfo> luaOnCollisionStay2D;
  LuaCollisionStayBehaviour2D();
  void Setup(LuaBehaviour* luaBehaviour) override;
  void OnCollisionStay2D(Collision2DInfo collision) { Forward(luaOnCollisionStay2D, collision); }
};

// ---- templates --------------------------------------------------------------

template <typename V>
LuaHandler<engine::lua::Table, V> LuaBehaviourMessageBase::Read(const char* name) const {
  LuaBehaviour* behaviour = mLuaBehaviour.get();
  if (!behaviour || !behaviour->luaEnv || !behaviour->returnScriptEnv.valid()) return {};
  return behaviour->luaEnv->Handler<engine::lua::Table, V>(&behaviour->returnScriptEnv, name);
}

template <typename V>
void LuaBehaviourMessageBase::Forward(const LuaHandler<engine::lua::Table, V>& handler, const V& info) {
  LuaBehaviour* behaviour = mLuaBehaviour.get();
  if (!handler || !behaviour) return;
  if (std::optional<LuaFailure> failed = handler(behaviour->returnScriptEnv, info)) throw LuaScriptError(*failed);
}

template <typename V, typename Self>
void LuaBehaviourMessageBase::Listen(const char* name, void (Self::*fn)(V)) {
  std::string message = name;
  OnMessage(message, [this, fn, message](const std::any& arg) {
    if (const auto* info = std::any_cast<V>(&arg)) {
      (static_cast<Self*>(this)->*fn)(*info);
    } else {
      engine::Log::Error(message + " on \"" + this->name() + "\": the contact information is missing or of another type");
    }
  });
}

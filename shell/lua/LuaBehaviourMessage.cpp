/*
 * Connects contact messages to a script's handlers in two steps. Each forwarder's constructor
 * subscribes to its messages by name; Setup later stores the behaviour and looks up the instance's
 * functions of the same names. Until Setup has run, or where the instance lacks a function, the
 * handler is empty and Forward returns without entering Lua.
 */
#include "shell/lua/LuaBehaviourMessage.h"

void LuaBehaviourMessageBase::Setup(LuaBehaviour* luaBehaviour) { mLuaBehaviour = luaBehaviour; }

LuaTriggerBehaviour2D::LuaTriggerBehaviour2D() {
  // Listen takes the expected argument type from the method's parameter, and std::any matches
  // exact types: a message holding a Collider* instead of a Component* is logged and not
  // delivered.
  Listen("OnTriggerEnter2D", &LuaTriggerBehaviour2D::OnTriggerEnter2D);
  Listen("OnTriggerStay2D", &LuaTriggerBehaviour2D::OnTriggerStay2D);
  Listen("OnTriggerExit2D", &LuaTriggerBehaviour2D::OnTriggerExit2D);
}

void LuaTriggerBehaviour2D::Setup(LuaBehaviour* luaBehaviour) {
  // Has to come first: Read reaches the instance through mLuaBehaviour and gives an empty handler
  // while that is unset.
  LuaBehaviourMessageBase::Setup(luaBehaviour);
  // The function is captured now. If the script replaces it on the instance later, the old one
  // keeps being called until Setup runs again.
  luaOnTriggerEnter2D = Read<engine::Component*>("OnTriggerEnter2D");
  luaOnTriggerStay2D = Read<engine::Component*>("OnTriggerStay2D");
  luaOnTriggerExit2D = Read<engine::Component*>("OnTriggerExit2D");
}

LuaTriggerBehaviour::LuaTriggerBehaviour() {
  Listen("OnTriggerEnter", &LuaTriggerBehaviour::OnTriggerEnter);
  Listen("OnTriggerStay", &LuaTriggerBehaviour::OnTriggerStay);
  Listen("OnTriggerExit", &LuaTriggerBehaviour::OnTriggerExit);
}

void LuaTriggerBehaviour::Setup(LuaBehaviour* luaBehaviour) {
  LuaBehaviourMessageBase::Setup(luaBehaviour);
  luaOnTriggerEnter = Read<engine::Collider*>("OnTriggerEnter");
  luaOnTriggerStay = Read<engine::Collider*>("OnTriggerStay");
  luaOnTriggerExit = Read<engine::Collider*>("OnTriggerExit");
}

LuaCollisionBehaviour2D::LuaCollisionBehaviour2D() {
  Listen("OnCollisionEnter2D", &LuaCollisionBehaviour2D::OnCollisionEnter2D);
  Listen("OnCollisionExit2D", &LuaCollisionBehaviour2D::OnCollisionExit2D);
}

void LuaCollisionBehaviour2D::Setup(LuaBehaviour* luaBehaviour) {
  LuaBehaviourMessageBase::Setup(luaBehaviour);
  luaOnCollisionEnter2D = Read<Collision2DInfo>("OnCollisionEnter2D");
  luaOnCollisionExit2D = Read<Collision2DInfo>("OnCollisionExit2D");
}

LuaCollisionBehaviour::LuaCollisionBehaviour() {
  Listen("OnCollisionEnter", &LuaCollisionBehaviour::OnCollisionEnter);
  Listen("OnCollisionExit", &LuaCollisionBehaviour::OnCollisionExit);
}

void LuaCollisionBehaviour::Setup(LuaBehaviour* luaBehaviour) {
  LuaBehaviourMessageBase::Setup(luaBehaviour);
  luaOnCollisionEnter = Read<CollisionInfo>("OnCollisionEnter");
  luaOnCollisionExit = Read<CollisionInfo>("OnCollisionExit");
}

// Stay has a component of its own here, while the trigger forwarders take enter, stay and exit
// together.
LuaCollisionStayBehaviour::LuaCollisionStayBehaviour() {
  Listen("OnCollisionStay", &LuaCollisionStayBehaviour::OnCollisionStay);
}

void LuaCollisionStayBehaviour::Setup(LuaBehaviour* luaBehaviour) {
  LuaBehaviourMessageBase::Setup(luaBehaviour);
  luaOnCollisionStay = Read<CollisionInfo>("OnCollisionStay");
}

LuaCollisionStayBehaviour2D::LuaCollisionStayBehaviour2D() {
  Listen("OnCollisionStay2D", &LuaCollisionStayBehaviour2D::OnCollisionStay2D);
}

void LuaCollisionStayBehaviour2D::Setup(LuaBehaviour* luaBehaviour) {
  LuaBehaviourMessageBase::Setup(luaBehaviour);
  luaOnCollisionStay2D = Read<Collision2DInfo>("OnCollisionStay2D");
}

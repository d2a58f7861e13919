/*
 * Implements scene objects: attaching components, swapping the Transform, delivering named
 * messages, and looking objects up by name, path or tag. Both ways of adding a component end in
 * Attach, which gives ownership to components_ before World hears of it. The message senders share
 * DeliverMessage for one object and differ in which objects they visit. Work that spans the
 * hierarchy is handed to World, while ReplaceTransform, upward messages and path lookup rely on
 * transform_ already being set.
 */
#include "engine/core/GameObject.h"

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace engine {

bool Listed(const Component* c) { return c && !c->destroyQueued_; }

GameObject* ParentObject(const GameObject* go) {
  Transform* p = go->transform()->parent();
  return p ? p->gameObject() : nullptr;
}

GameObject::GameObject(std::string name) { Object::set_name(std::move(name)); }

GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name, GameObject* parent) {
  return World::NewObject(std::move(name), parent);
}

void GameObject::SetActive(bool active) {
  // Repeating the current value stops here, so World is told only of real changes to the object's
  // own flag.
  if (!IsAlive() || activeSelf_ == active) return;
  activeSelf_ = active;
  World::OnActiveChanged(this);
}

Component* GameObject::AddComponent(std::unique_ptr<Component> component) {
  if (!component) return nullptr;
  // Taken before the move, because the unique_ptr is empty afterwards.
  Component* raw = component.get();
  return Attach(std::move(component)) ? raw : nullptr;
}

bool GameObject::Attach(std::unique_ptr<Component> component) {
  Component* raw = component.get();
  if (!IsAlive()) {
    Log::Error("AddComponent on a destroyed GameObject is ignored");
    return false;
  }
  // A Transform takes the place of the existing one instead of joining the list beside it.
  if (auto* t = dynamic_cast<Transform*>(raw)) return ReplaceTransform(std::move(component), t);
  // Stored first, so the component is already in components_ when World attaches it. raw stays
  // valid if the vector grows, since only the unique_ptrs move.
  components_.push_back(std::move(component));
  World::AttachComponent(this, raw);
  return true;
}

bool GameObject::ReplaceTransform(std::unique_ptr<Component> component, Transform* t) {
  Transform* old = transform_;
  // Compares the exact dynamic type: a plain Transform may be replaced, but once a subclass is in
  // place any further Transform is refused.
  if (typeid(*old) != typeid(Transform)) {
    Log::Error("Can't add component '" + t->TypeName() + "' to " + name() +
               " because such a component is already added to the game object!");
    return false;
  }
  t->localPosition_ = old->localPosition_;
  t->localRotation_ = old->localRotation_;
  t->localScale_ = old->localScale_;
  t->parent_ = old->parent_;
  t->children_ = std::move(old->children_);
  old->children_.clear();
  // The children still point at the old Transform, so each is redirected to the new one.
  for (Transform* child : t->children_) child->parent_ = t;
  if (t->parent_) {
    // Overwrites the old entry in place to keep sibling order: [a, old, b] becomes [a, t, b].
    for (Transform*& sibling : t->parent_->children_)
      if (sibling == old) sibling = t;
  }
  t->gameObject_ = this;
  // Set by hand because this path returns without going through World::AttachComponent.
  t->awoken_ = true;
  // Ref handles to the old Transform test empty from here, while its memory lives on in
  // replacedTransform_.
  old->MarkDeadInternal();
  transform_ = t;
  for (auto& c : components_) {
    if (c.get() == old) {
      replacedTransform_ = std::move(c);
      c = std::move(component);
      break;
    }
  }
  t->AdoptedAsTransform();
  return true;
}

int GameObject::DeliverMessage(const std::string& message, const std::any& arg) {
  int received = 0;
  // Index loop: a handler may add components.
  for (std::size_t i = 0; i < components_.size(); ++i) {
    // A raw pointer, because a handler that adds components may reallocate the vector. The loop
    // bound is read again on each pass, so a component added meanwhile is offered the message too.
    Component* c = components_[i].get();
    if (!c->IsAlive() || !c->HandlesMessage(message)) continue;
    // Counted before the call, so a handler counts as a receiver however its call turns out.
    ++received;
    World::Guard(c, message.c_str(), [&] { c->ReceiveMessage(message, arg); });
    // Once a handler destroys this object, its remaining components are not called.
    if (!IsAlive()) break;
  }
  return received;
}

namespace {
// Takes the total count, so for a broadcast one answering object anywhere below is enough to avoid
// the error.
void ReportNoReceiver(const std::string& message, const GameObject* go, SendMessageOptions options, int received) {
  if (options == SendMessageOptions::RequireReceiver && received == 0)
    Log::Error("SendMessage " + message + " has no receiver! (object \"" + go->name() + "\")");
}
}  // namespace

void GameObject::SendMessage(const std::string& message, const std::any& arg, SendMessageOptions options) {
  if (!IsAlive() || !activeInHierarchy_) return;
  ReportNoReceiver(message, this, options, DeliverMessage(message, arg));
}

void GameObject::BroadcastMessage(const std::string& message, const std::any& arg, SendMessageOptions options) {
  if (!IsAlive() || !activeInHierarchy_) return;
  int received = 0;
  World::Walk(this, [&](GameObject* go) {
    if (go->activeInHierarchy_) received += go->DeliverMessage(message, arg);
  });
  ReportNoReceiver(message, this, options, received);
}

void GameObject::SendMessageUpwards(const std::string& message, const std::any& arg, SendMessageOptions options) {
  if (!IsAlive() || !activeInHierarchy_) return;
  int received = 0;
  Ref<GameObject> self(this);
  for (Transform* t = transform_; t && self; t = t->parent()) received += t->gameObject()->DeliverMessage(message, arg);
  ReportNoReceiver(message, this, options, received);
}

GameObject* GameObject::Find(const std::string& nameOrPath) {
  if (nameOrPath.empty()) return nullptr;
  GameObject* found = nullptr;
  if (nameOrPath.find('/') != std::string::npos) {
    // "/Canvas/Panel/Title" gives first "Canvas" and rest "Panel/Title"; the leading slash is
    // optional. "/Canvas" leaves rest empty and matches the root itself.
    std::string path = nameOrPath[0] == '/' ? nameOrPath.substr(1) : nameOrPath;
    std::string first = path.substr(0, path.find('/'));
    std::string rest = path.find('/') == std::string::npos ? "" : path.substr(path.find('/') + 1);
    for (Scene* scene : SceneManager::AllScenes()) {
      for (GameObject* root : scene->roots_) {
        if (!root->IsAlive() || root->name() != first) continue;
        Transform* t = rest.empty() ? root->transform_ : root->transform_->Find(rest);
        // A missing or inactive match does not end the search; later roots with the same name are
        // still tried.
        if (t && t->gameObject()->activeInHierarchy_) return t->gameObject();
      }
    }
    return nullptr;
  }
  World::ForEachObject([&](GameObject* go) {
    // The callback can't stop the iteration, so the test on found keeps the first match from being
    // overwritten.
    if (!found && go->activeInHierarchy_ && go->name() == nameOrPath) found = go;
  });
  return found;
}

GameObject* GameObject::FindWithTag(const std::string& tag) {
  GameObject* found = nullptr;
  World::ForEachObject([&](GameObject* go) {
    if (!found && go->activeInHierarchy_ && go->tag == tag) found = go;
  });
  return found;
}

}  // namespace engine

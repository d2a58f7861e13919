/*
 * Computes world values by walking up the parent chain on each call, so nothing is cached and a
 * changed parent shows at once. World setters convert into the parent's space and store only local
 * values. The hierarchy is held twice, as a parent pointer and as the parent's child list, with
 * roots listed in their scene instead; SetParent and SetSiblingIndex keep these in step. Changing
 * the parent can also change the active state, so SetParent ends by telling the world.
 */
#include "engine/core/Transform.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/World.h"

namespace engine {

Matrix4x4 Transform::localToWorldMatrix() const {
  Matrix4x4 local = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
  // The parent stands on the left, so a point goes through the local transform first.
  return parent_ ? parent_->localToWorldMatrix() * local : local;
}

Vector3 Transform::position() const {
  return parent_ ? parent_->localToWorldMatrix().MultiplyPoint3x4(localPosition_) : localPosition_;
}

void Transform::set_position(const Vector3& p) {
  localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
}

Quaternion Transform::rotation() const { return parent_ ? parent_->rotation() * localRotation_ : localRotation_; }

void Transform::set_rotation(const Quaternion& q) {
  // Undoes the parent's rotation: parent * (inverse(parent) * q) gives q back.
  localRotation_ = parent_ ? Quaternion::Inverse(parent_->rotation()) * q : q;
}

Vector3 Transform::lossyScale() const {
  Vector3 s = localScale_;
  // Multiplies per axis and ignores rotations, so under a rotated, unevenly scaled parent the
  // result is only an approximation.
  for (Transform* p = parent_; p; p = p->parent_) s = Vector3::Scale(s, p->localScale_);
  return s;
}

void Transform::Translate(const Vector3& delta, bool relativeToSelf) {
  set_position(position() + (relativeToSelf ? TransformDirection(delta) : delta));
}

void Transform::Rotate(const Vector3& eulers, bool relativeToSelf) {
  Quaternion r = Quaternion::Euler(eulers.x, eulers.y, eulers.z);
  // Multiplying on the right turns about the object's own axes; on the left, as below, about the
  // world's.
  if (relativeToSelf) localRotation_ = localRotation_ * r;
  else set_rotation(r * rotation());
}

void Transform::LookAt(const Vector3& target, const Vector3& worldUp) {
  Vector3 dir = target - position();
  // A target closer than about 1e-6 units gives no usable direction, so the rotation is kept.
  if (dir.sqrMagnitude() < 1e-12f) return;
  set_rotation(Quaternion::LookRotation(dir, worldUp));
}

Transform* Transform::root() const {
  const Transform* t = this;
  while (t->parent_) t = t->parent_;
  return const_cast<Transform*>(t);
}

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= childCount()) {
    Log::Error("Transform child out of bounds: " + std::to_string(index));
    return nullptr;
  }
  return children_[static_cast<std::size_t>(index)];
}

Transform* Transform::Find(const std::string& nameOrPath) const {
  const Transform* t = this;
  std::size_t start = 0;
  // Each pass resolves one name: "Arm/Hand" looks for Arm among the children, then Hand among
  // Arm's. A missing part makes t null and ends the search.
  while (t && start <= nameOrPath.size()) {
    std::size_t slash = nameOrPath.find('/', start);
    std::string part = nameOrPath.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    const Transform* next = nullptr;
    // The first living match in sibling order wins; destroyed children still linked until the
    // frame ends are passed over.
    for (Transform* c : t->children_)
      if (c->IsAlive() && c->gameObject()->name() == part) {
        next = c;
        break;
      }
    t = next;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return const_cast<Transform*>(t);
}

namespace {
// Null for a root, whose siblings are listed as game objects in the scene.
std::vector<Transform*>* SiblingList(Transform* t) {
  return t->parent_ ? &t->parent_->children_ : nullptr;
}
}  // namespace

int Transform::GetSiblingIndex() const {
  if (parent_) {
    auto& list = parent_->children_;
    return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
  }
  Scene* scene = gameObject()->scene();
  if (!scene) return 0;
  auto& roots = scene->roots_;
  return static_cast<int>(std::find(roots.begin(), roots.end(), gameObject()) - roots.begin());
}

void Transform::SetSiblingIndex(int index) {
  if (auto* list = SiblingList(this)) {
    // Removed before clamping, so the index counts the other siblings. Moving A to 2 in A, B, C
    // leaves B, C and gives B, C, A.
    list->erase(std::remove(list->begin(), list->end(), this), list->end());
    index = std::clamp(index, 0, static_cast<int>(list->size()));
    list->insert(list->begin() + index, this);
  } else if (Scene* scene = gameObject()->scene()) {
    auto& roots = scene->roots_;
    roots.erase(std::remove(roots.begin(), roots.end(), gameObject()), roots.end());
    index = std::clamp(index, 0, static_cast<int>(roots.size()));
    roots.insert(roots.begin() + index, gameObject());
  }
}

// Any index past the end is clamped to it.
void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

// A transform counts as its own child here, which lets SetParent refuse an object as its own
// parent with the same test.
bool Transform::IsChildOf(const Transform* other) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == other) return true;
  return false;
}

namespace {
void SetSceneRecursive(Transform* t, Scene* scene) {
  t->gameObject()->scene_ = scene;
  for (Transform* c : t->children_) SetSceneRecursive(c, scene);
}
}  // namespace

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  if (newParent == parent_) return;
  if (newParent && newParent->IsChildOf(this)) {
    Log::Error("Cannot make \"" + gameObject()->name() + "\" a child of itself or of its own child");
    return;
  }
  // A destroyed parent is treated as none, so the object becomes a root.
  if (newParent && !newParent->IsAlive()) newParent = nullptr;
  // Read before the links change, since these values depend on the old parent.
  Vector3 worldPos = position();
  Quaternion worldRot = rotation();
  Vector3 worldScale = lossyScale();

  GameObject* go = gameObject();
  if (parent_) {
    auto& list = parent_->children_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  } else if (go->scene_) {
    auto& roots = go->scene_->roots_;
    roots.erase(std::remove(roots.begin(), roots.end(), go), roots.end());
  }
  parent_ = newParent;
  if (newParent) {
    newParent->children_.push_back(this);
    SetSceneRecursive(this, newParent->gameObject()->scene_);
  } else if (go->scene_) {
    // A detached object stays in its scene and becomes the last root.
    go->scene_->roots_.push_back(go);
  }

  if (worldPositionStays) {
    set_position(worldPos);
    set_rotation(worldRot);
    Vector3 ps = parent_ ? parent_->lossyScale() : Vector3::one;
    // World scale 6 under a parent scale of 3 gives local 2. A zero parent scale cannot be divided
    // out, so the world value is stored instead.
    auto div = [](float a, float b) { return b == 0.f ? a : a / b; };
    localScale_ = Vector3(div(worldScale.x, ps.x), div(worldScale.y, ps.y), div(worldScale.z, ps.z));
  }
  // The new parent's active state may differ from the old one's, so enable or disable callbacks
  // can run before this returns.
  World::OnActiveChanged(go);
}

void Transform::DetachChildren() {
  // A copy, because SetParent erases each child from children_.
  auto children = children_;
  for (Transform* c : children) c->SetParent(nullptr, true);
}

}  // namespace engine

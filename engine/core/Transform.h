#pragma once
// Position, rotation and scale of a scene object relative to its parent, and
// the ordered list of its children. World values are computed on demand.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Math.h"

namespace engine {

class Transform : public Component {
 public:
  bool TakesPartInFrame() const override { return false; }

  Vector3 localPosition() const { return localPosition_; }
  void set_localPosition(const Vector3& p) { localPosition_ = p; }
  Quaternion localRotation() const { return localRotation_; }
  void set_localRotation(const Quaternion& q) { localRotation_ = q; }
  Vector3 localScale() const { return localScale_; }
  void set_localScale(const Vector3& s) { localScale_ = s; }
  Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
  void set_localEulerAngles(const Vector3& e) { localRotation_ = Quaternion::Euler(e.x, e.y, e.z); }

  Vector3 position() const;
  void set_position(const Vector3& p);
  Quaternion rotation() const;
  void set_rotation(const Quaternion& q);
  Vector3 eulerAngles() const { return rotation().eulerAngles(); }
  void set_eulerAngles(const Vector3& e) { set_rotation(Quaternion::Euler(e.x, e.y, e.z)); }
  Vector3 lossyScale() const;

  Vector3 right() const { return rotation() * Vector3::right; }
  Vector3 up() const { return rotation() * Vector3::up; }
  Vector3 forward() const { return rotation() * Vector3::forward; }

  Matrix4x4 localToWorldMatrix() const;
  Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }
  Vector3 TransformPoint(const Vector3& p) const { return localToWorldMatrix().MultiplyPoint3x4(p); }
  Vector3 InverseTransformPoint(const Vector3& p) const { return worldToLocalMatrix().MultiplyPoint3x4(p); }
  Vector3 TransformDirection(const Vector3& d) const { return rotation() * d; }
  Vector3 InverseTransformDirection(const Vector3& d) const { return Quaternion::Inverse(rotation()) * d; }
  Vector3 TransformVector(const Vector3& v) const { return localToWorldMatrix().MultiplyVector(v); }

  void Translate(const Vector3& delta, bool relativeToSelf = true);
  void Rotate(const Vector3& eulers, bool relativeToSelf = true);
  void LookAt(const Vector3& target, const Vector3& worldUp = Vector3::up);

  Transform* parent() const { return parent_; }
  // Re-parents (null: to the scene root). With worldPositionStays the world
  // position, rotation and scale are kept.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  void set_parent(Transform* p) { SetParent(p, true); }
  Transform* root() const;
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int index) const;
  const std::vector<Transform*>& children() const { return children_; }
  // A child by name, or a path of names separated by "/".
  Transform* Find(const std::string& nameOrPath) const;
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  bool IsChildOf(const Transform* other) const;
  void DetachChildren();

  // Called when a subclass replaces the object's plain Transform, after it
  // took over the old one's values and place.
  virtual void AdoptedAsTransform() {}

 public:  // engine internal: only the world, the scene manager and the factory touch this
  Vector3 localPosition_ = Vector3::zero;
  Quaternion localRotation_ = Quaternion::identity;
  Vector3 localScale_ = Vector3::one;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
};

}  // namespace engine

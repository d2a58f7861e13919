#pragma once
// 2D colliders (boxes and circles in their object's x-y plane) and the
// point and ray queries touch handling needs. No 2D dynamics run here.
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/math/Math.h"
#include "engine/physics/Ray.h"

namespace engine {

class Collider2D : public Component {
 public:
  ~Collider2D() override;
  Vector2 offset = Vector2::zero;
  bool isTrigger = false;
  // Whether the world point (its z ignored: taken on the collider's plane) lies inside.
  bool OverlapPoint(Vector2 point) const;
  void OnEnable() override;
  void OnDisable() override;

 protected:
  virtual bool ContainsLocal(Vector2 local) const = 0;
};

class BoxCollider2D : public Collider2D {
 public:
  Vector2 size = Vector2::one;
  static void Describe(Fields<BoxCollider2D>& f) {
    f.Field("offset", &Collider2D::offset).Field("isTrigger", &Collider2D::isTrigger).Field("size", &BoxCollider2D::size);
  }

 protected:
  bool ContainsLocal(Vector2 local) const override;
};

class CircleCollider2D : public Collider2D {
 public:
  float radius = 0.5f;
  static void Describe(Fields<CircleCollider2D>& f) {
    f.Field("offset", &Collider2D::offset).Field("isTrigger", &Collider2D::isTrigger).Field("radius", &CircleCollider2D::radius);
  }

 protected:
  bool ContainsLocal(Vector2 local) const override;
};

struct RaycastHit2D {
  Collider2D* collider = nullptr;
  Vector3 point;
  float distance = 0.f;
  // Of a renderer on the collider's object (0 without one).
  int sortingLayer = 0;
  int sortingOrder = 0;
  Transform* transform() const;
};

class Physics2D {
 public:
  // The first enabled collider (in creation order) on an active object of the
  // layers that contains the point; null when none.
  static Collider2D* OverlapPoint(Vector2 point, int layerMask = ~0);
  static std::vector<Collider2D*> OverlapPointAll(Vector2 point, int layerMask = ~0);
  // Colliders whose plane the ray crosses inside them, within maxDistance:
  // by sorting layer and order (higher first), then nearer first.
  static std::vector<RaycastHit2D> RaycastAll(const Ray& ray, float maxDistance, int layerMask = ~0);
  // Registers the 2D collider types with the factory (idempotent).
  static void RegisterTypes();
};

}  // namespace engine

/*
 * Splits an object in two by cloning it twice, giving each clone half of the mesh and destroying
 * the original. Cut moves the plane into mesh space, lets KPMeshCutter build the halves and has
 * MakePiece clone the object. The rest happens in the Start of each piece, which measures it,
 * pushes it and then unlocks or discards it. An object is locked until its Start has run, so Cut
 * does nothing before that.
 */
#include "toolkit/meshes/KPCuttingTool.h"

#include "engine/assets/Document.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

using engine::GameObject;
using engine::Vector3;

void KPCuttingTool::Start() {
  if (!mMeshCutter) mMeshCutter = std::make_unique<KPMeshCutter>();
  mMeshFilter = GetComponent<engine::MeshFilter>();
  auto* collider = GetComponent<engine::MeshCollider>();
  if (!mMeshFilter || !collider) {
    engine::Log::Error("Need MeshFilter and MeshCollider!");
  } else if (auto mesh = mMeshFilter->sharedMesh()) {
    // The volume of the bounding box in mesh units, without the object's scale. Cut measures the
    // halves the same way, so the ratios hold.
    const Vector3 size = mesh->bounds().size();
    mVolume = size.x * size.y * size.z;
  }
  auto* body = GetComponent<engine::Rigidbody>();
  if (!body) {
    mIsLocked = false;
    return;
  }
  const float m = body->mass();
  // A mass equal to DiscardMinMass is discarded: with 0.1, a piece of 0.1 goes and one of 0.2
  // stays.
  if (!IsAutoDiscard || m > DiscardMinMass) {
    mIsLocked = false;
    body->AddRelativeForce(mCutForceDir * m * CutForce);
    return;
  }
  // A piece too small to keep: pushed away once, then gone.
  const Vector3 dir = transform()->TransformPoint(mCutForceDir) + DiscardForceDir;
  body->AddForce(dir * DiscardForceScale * m);
  body->constraints = engine::RigidbodyConstraints::None;
  if (!IsCollision)
    for (auto* c : gameObject()->GetComponents<engine::Collider>()) c->isTrigger = true;
  engine::Destroy(gameObject(), DiscardDelay);
}

GameObject* KPCuttingTool::MakePiece(const std::shared_ptr<engine::Mesh>& half, const Vector3& pushDir, float mass) {
  engine::Transform* t = transform();
  GameObject* piece = engine::Instantiate(gameObject(), t->parent());
  piece->set_name(gameObject()->name());
  piece->layer = gameObject()->layer;
  piece->transform()->set_localPosition(t->localPosition());
  piece->transform()->set_localRotation(t->localRotation());
  piece->transform()->set_localScale(t->localScale());
  if (auto* filter = piece->GetComponent<engine::MeshFilter>()) filter->set_mesh(half);
  if (auto* collider = piece->GetComponent<engine::MeshCollider>()) collider->set_sharedMesh(half);
  if (auto* body = piece->GetComponent<engine::Rigidbody>()) body->set_mass(mass);
  if (auto* tool = piece->GetComponent<KPCuttingTool>()) {
    // The piece's Start reads this direction and the mass set above, so both must be in place
    // before it runs.
    tool->mCutForceDir = pushDir;
    tool->mIsLocked = true;
  }
  return piece;
}

void KPCuttingTool::Cut(const engine::Plane& worldPlane, GameObject*& negative, GameObject*& positive) {
  // Cleared first, so an early return leaves both null, also when the plane misses.
  negative = nullptr;
  positive = nullptr;
  if (mIsLocked || !mMeshFilter || !mMeshFilter->sharedMesh()) return;
  if (!mMeshCutter) mMeshCutter = std::make_unique<KPMeshCutter>();
  engine::Transform* t = transform();
  // The plane in the object's space (the scale bends the normal).
  const Vector3 point = t->InverseTransformPoint(worldPlane.normal * -worldPlane.distance);
  Vector3 normal = t->InverseTransformDirection(worldPlane.normal);
  const Vector3 s = t->localScale();
  // A normal is multiplied by the scale where a point is divided by it. With scale (2, 1, 1),
  // (0.707, 0.707, 0) becomes (0.894, 0.447, 0).
  normal = Vector3(normal.x * s.x, normal.y * s.y, normal.z * s.z).normalized();
  std::shared_ptr<engine::Mesh> a, b;
  mMeshCutter->CutMesh(*mMeshFilter->sharedMesh(), engine::Plane(normal, point), SectionUvOffset, SectionUvSize,
                       IsQuad, IsCenter, a, b);
  // A plane that misses leaves the object whole: there is nothing to split off.
  if (a->triangleCount() == 0 || b->triangleCount() == 0) return;
  // The clones copy this object, so the whole shape comes off before they are made.
  if (auto* collider = GetComponent<engine::MeshCollider>()) collider->set_sharedMesh(nullptr);
  auto* body = GetComponent<engine::Rigidbody>();
  const float mass = body ? body->mass() : 1.f;
  auto volumeOf = [](const engine::Mesh& m) {
    const Vector3 size = m.bounds().size();
    return size.x * size.y * size.z;
  };
  // A flat mesh has no volume, and 1 avoids dividing by zero. A box of volume 2 and mass 4 cut
  // into 0.5 and 1.5 gives masses 1 and 3.
  const float whole = mVolume > 0.f ? mVolume : 1.f;
  negative = MakePiece(a, normal * -1.f, mass * volumeOf(*a) / whole);
  positive = MakePiece(b, normal, mass * volumeOf(*b) / whole);
  // This component goes with its object, so nothing may touch a member after this call.
  engine::DestroyImmediate(gameObject());
}

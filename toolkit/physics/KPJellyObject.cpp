/*
 * Deforms a mesh from the motion of physics bodies joined by springs. Start finds or builds the
 * bodies, joins them and then computes weight rows from their rest positions. Update reads how far
 * the points have strayed in the main body's space, moves this object onto the main body and
 * rebuilds vertices and named children from their rest positions plus the weighted offsets. Row
 * r-entries and mReferencePoints share one index order, so changing the points means recomputing
 * the rows.
 */
#include "toolkit/physics/KPJellyObject.h"

#include <cfloat>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joints.h"
#include "engine/physics/Physics.h"
#include "engine/render/MeshFilter.h"

using engine::GameObject;
using engine::Rigidbody;
using engine::SpringJoint;
using engine::Vector3;

engine::Vector3 KPJellyObject::O2W(Vector3 p) const { return transform()->TransformPoint(p); }
engine::Vector3 KPJellyObject::W2O(Vector3 p) const { return transform()->InverseTransformPoint(p); }

// The root becomes a sibling of this object, not a child, so that Update can move the object
// without carrying the bodies along. The points lie on an ellipse whose radii are the full mesh
// size, 45 degrees apart: i = 2 lands at (0, size.y, 0). Without a mesh the radii are 1. No bodies
// are added here; Start does that through PrepareBody.
GameObject* KPJellyObject::BuildRoot() {
  engine::Transform* t = transform();
  GameObject* root = GameObject::Create(gameObject()->name() + "_ReferencePoints");
  if (t->parent()) root->transform()->SetParent(t->parent(), false);
  root->layer = gameObject()->layer;
  root->transform()->set_position(t->position());
  root->transform()->set_localRotation(t->localRotation());
  root->transform()->set_localScale(t->localScale());
  GameObject* main = GameObject::Create(s_main_point_name, root);
  main->layer = root->layer;
  Vector3 size = Vector3::one;
  if (mMesh) size = mMesh->bounds().size();
  for (int i = 0; i < 8; ++i) {
    const float a = static_cast<float>(i) * 0.7853982f;
    GameObject* point = GameObject::Create(s_point_name, root);
    point->layer = root->layer;
    point->transform()->set_localPosition(Vector3(std::cos(a) * size.x, std::sin(a) * size.y, 0.f));
  }
  ReferencePointRoot = root;
  return root;
}

void KPJellyObject::PrepareBody(GameObject* point, bool kinematic) {
  auto* body = point->GetComponent<Rigidbody>();
  if (!body) body = point->AddComponent<Rigidbody>();
  body->set_mass(Mass);
  body->drag = Drag;
  body->set_isKinematic(kinematic);
  // The old colliders have to go at once, because Start looks up a single Collider per point
  // afterwards for IgnoreCollision and must find the new sphere.
  for (auto* c : point->GetComponents<engine::Collider>()) engine::DestroyImmediate(c);
  point->AddComponent<engine::SphereCollider>()->radius = ReferencePointRadius;
}

void KPJellyObject::Start() {
  auto* filter = GetComponent<engine::MeshFilter>();
  if (!filter) {
    engine::Log::Error("[KPJellyObject]: 没有 MeshFilter!");
    return;
  }
  if (!filter->sharedMesh()) {
    engine::Log::Error("[KPJellyObject]: 没有 Mesh!");
    return;
  }
  mMesh = filter->mesh();
  mMesh->MarkDynamic();
  mVertices = mMesh->vertices();
  mInitialVertices = mVertices;

  mSubGameObjects.clear();
  mInitialSubGameObjectPos.clear();
  for (engine::Transform* child : transform()->children()) {
    if (child->gameObject()->name() != SubGameObjectName) continue;
    mSubGameObjects.emplace_back(child->gameObject());
    mInitialSubGameObjectPos.push_back(child->localPosition());
  }

  GameObject* root = ReferencePointRoot.get();
  if (!root) root = BuildRoot();

  // Bodies: one main point, the others reference points; misnamed children
  // are skipped and leave no empty slot.
  mReferencePoints.clear();
  mMainRigidbody = nullptr;
  const std::vector<engine::Transform*> children = root->transform()->children();
  for (engine::Transform* child : children) {
    GameObject* go = child->gameObject();
    // Joints left from an earlier set-up would add to the new ones and stiffen the jelly.
    for (auto* j : go->GetComponents<SpringJoint>()) engine::DestroyImmediate(j);
    if (go->name() == s_main_point_name) {
      // A second MainPoint is reported, and the later one becomes the main body.
      if (mMainRigidbody) engine::Log::Error("[KPJellyObject]: 只能有一个 MainPoint !");
      PrepareBody(go, IsKinematic);
      mMainRigidbody = go->GetComponent<Rigidbody>();
    } else if (go->name() == s_point_name) {
      PrepareBody(go, false);
      // The rest place is taken in the root's space, but Update measures in the main body's space.
      // The two agree while MainPoint rests at the root's origin, unrotated and unscaled, as
      // BuildRoot places it.
      mReferencePoints.push_back({go->GetComponent<Rigidbody>(), child->localPosition(), Vector3::zero});
    } else {
      engine::Log::Error("[KPJellyObject]: 参考点命名错误，只能是 MainPoint 或 Point!");
    }
  }

  auto join = [this](Rigidbody* from, Rigidbody* to) {
    auto* joint = from->gameObject()->AddComponent<SpringJoint>();
    joint->connectedBody = to;
    joint->damper = JDamper;
    joint->minDistance = 0.f;
    joint->maxDistance = 0.f;
    joint->spring = JSpring;
  };
  Rigidbody* main = mMainRigidbody.get();
  for (std::size_t i = 0; i < mReferencePoints.size(); ++i) {
    Rigidbody* point = mReferencePoints[i].Target.get();
    if (main) join(point, main);
    // Starting at i + 1 joins each pair once. The 8 built points give 8 springs to the main body
    // and 8 * 7 / 2 = 28 between themselves, 36 in total.
    if (IsInterconnect)
      for (std::size_t k = i + 1; k < mReferencePoints.size(); ++k) join(point, mReferencePoints[k].Target.get());
  }
  // The spheres may overlap when the springs squeeze them together; contacts between them would
  // work against the springs.
  for (std::size_t i = 0; i < mReferencePoints.size(); ++i) {
    auto* ci = mReferencePoints[i].Target->GetComponent<engine::Collider>();
    if (main) engine::Physics::IgnoreCollision(ci, main->GetComponent<engine::Collider>());
    for (std::size_t k = i + 1; k < mReferencePoints.size(); ++k)
      engine::Physics::IgnoreCollision(ci, mReferencePoints[k].Target->GetComponent<engine::Collider>());
  }

  // The rows depend on InitialPos, so they can be computed only once mReferencePoints is filled.
  mVertexViscosityMap = Weights(mInitialVertices);
  mSubGameObjectViscosityMap.clear();
  if (!mInitialSubGameObjectPos.empty()) mSubGameObjectViscosityMap = Weights(mInitialSubGameObjectPos);
  // Set last, so that an early return above leaves Update idle.
  ready_ = true;
}

// Distances 1 and 3 with ViscosityFactor 1 give 1 and 1/3, normalised to 0.75 and 0.25; a factor
// of 2 sharpens that to 0.9 and 0.1, and a factor of 0 shares equally.
std::vector<std::vector<float>> KPJellyObject::Weights(const std::vector<Vector3>& positions) const {
  std::vector<std::vector<float>> rows;
  rows.reserve(positions.size());
  const std::size_t n = mReferencePoints.size();
  for (const Vector3& p : positions) {
    std::vector<float> row(n, 0.f);
    // Points at p itself take it all: 1 / 0 would make every other weight 0
    // and two of them would overflow the sum.
    int onTop = 0;
    for (std::size_t r = 0; r < n; ++r) {
      const float powered = std::pow(Vector3::Distance(p, mReferencePoints[r].InitialPos), ViscosityFactor);
      // Written as a negation so that NaN is caught along with 0. FLT_MAX serves as a marker for
      // the next loop, not as a weight.
      if (!(powered > 0.f)) {
        row[r] = FLT_MAX;
        ++onTop;
      } else {
        row[r] = 1.f / powered;
      }
    }
    double sum = 0.0;
    for (std::size_t r = 0; r < n; ++r) {
      if (onTop > 0) row[r] = row[r] == FLT_MAX ? 1.f : 0.f;
      if (!std::isfinite(row[r])) row[r] = 0.f;
      sum += row[r];
    }
    // A row with no usable weight becomes 0 throughout, which leaves its position at rest.
    for (float& w : row) w = sum > 0.0 ? static_cast<float>(w / sum) : 0.f;
    rows.push_back(std::move(row));
  }
  return rows;
}

int KPJellyObject::SpringCount() const {
  int count = 0;
  for (const ReferencePoint& p : mReferencePoints)
    if (p.Target) count += static_cast<int>(p.Target->gameObject()->GetComponents<SpringJoint>().size());
  return count;
}

void KPJellyObject::Update() {
  Rigidbody* main = mMainRigidbody.get();
  if (!ready_ || !main) return;
  engine::Transform* mt = main->transform();
  for (ReferencePoint& p : mReferencePoints) {
    if (!p.Target) continue;
    // Measuring in the main body's space removes the travel and turning of the whole jelly and
    // leaves just the wobble.
    p.OffsetPerFrame = mt->InverseTransformPoint(p.Target->transform()->position()) - p.InitialPos;
  }
  engine::Transform* t = transform();
  t->set_position(mt->position());
  t->set_rotation(mt->rotation());
  // The main point's scale under the root, which carries this object's own.
  const Vector3 rootScale = mt->parent() ? mt->parent()->localScale() : Vector3::one;
  const Vector3 s = mt->localScale();
  t->set_localScale(Vector3(s.x * rootScale.x, s.y * rootScale.y, s.z * rootScale.z));
  auto displaced = [this](const Vector3& rest, const std::vector<float>& row) {
    Vector3 out = rest;
    // The second bound matters after RefreshReferencePoints, which may change the number of points
    // without touching the rows.
    for (std::size_t r = 0; r < row.size() && r < mReferencePoints.size(); ++r)
      out += mReferencePoints[r].OffsetPerFrame * row[r];
    return out;
  };
  if (mMesh) {
    // Starting from the rest positions on each frame keeps offsets from piling up.
    for (std::size_t i = 0; i < mVertices.size() && i < mVertexViscosityMap.size(); ++i)
      mVertices[i] = displaced(mInitialVertices[i], mVertexViscosityMap[i]);
    mMesh->set_vertices(mVertices);
    mMesh->RecalculateNormals();
  }
  for (std::size_t i = 0; i < mSubGameObjects.size() && i < mSubGameObjectViscosityMap.size(); ++i)
    if (GameObject* child = mSubGameObjects[i].get())
      child->transform()->set_localPosition(displaced(mInitialSubGameObjectPos[i], mSubGameObjectViscosityMap[i]));
}

// Set-up gives the bodies one common Mass, so the same force on each lifts free bodies together
// instead of stretching the springs.
void KPJellyObject::Jump(float force) {
  Rigidbody* main = mMainRigidbody.get();
  if (!main) return;
  main->AddForce(Vector3::up * force);
  for (ReferencePoint& p : mReferencePoints)
    if (p.Target) p.Target->AddForce(Vector3::up * force);
}

// Carries edited mass, drag and spring values to the live bodies. Changes to ReferencePointRadius,
// IsInterconnect or ViscosityFactor are not applied here; they are read in Start.
void KPJellyObject::RefreshPhysicsParam() {
  auto apply = [this](Rigidbody* body) {
    body->drag = Drag;
    body->set_mass(Mass);
    for (auto* j : body->gameObject()->GetComponents<SpringJoint>()) {
      j->damper = JDamper;
      j->spring = JSpring;
    }
  };
  if (Rigidbody* main = mMainRigidbody.get()) {
    main->set_isKinematic(IsKinematic);
    apply(main);
  }
  for (ReferencePoint& p : mReferencePoints)
    if (p.Target) apply(p.Target.get());
}

// Realigns the root with the object and rereads the rest positions; bodies, joints and weight rows
// stay as they are. A newly built ring has no bodies yet, so Target can be null, which is why the
// other methods test it.
void KPJellyObject::RefreshReferencePoints() {
  GameObject* root = ReferencePointRoot.get();
  if (!root) root = BuildRoot();
  root->transform()->set_position(transform()->position());
  root->transform()->set_rotation(transform()->rotation());
  root->transform()->set_localScale(transform()->localScale());
  mReferencePoints.clear();
  for (engine::Transform* child : root->transform()->children())
    if (child->gameObject()->name() == s_point_name)
      mReferencePoints.push_back({child->gameObject()->GetComponent<Rigidbody>(), child->localPosition(), Vector3::zero});
}

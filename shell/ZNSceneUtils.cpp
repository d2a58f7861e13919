/*
 * Answers hit tests by casting a ray from a camera and comparing the collider it meets with a
 * given object, and also searches, creates, re-layers and measures object trees. The hit-test
 * overloads funnel into the longest version of their kind, which picks the camera and hands the
 * ray to HitsObject; tree searches and bounds recurse through the transforms' child lists. No
 * state is kept between calls, so the functions need no set order. Failure is reported through
 * false, null or a zero value, in some cases with a log line as well.
 */
#include "shell/ZNSceneUtils.h"

#include <memory>
#include <optional>
#include <vector>

#include "engine/assets/Document.h"
#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/LayerMask.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/Renderer.h"

using engine::Bounds;
using engine::Camera;
using engine::GameObject;
using engine::Log;
using engine::Mathf;
using engine::Physics;
using engine::Quaternion;
using engine::Ray;
using engine::RaycastHit;
using engine::Vector3;

namespace {

// ---- Scene helpers ----

bool HitsObject(const Ray& ray, const GameObject* go, RaycastHit& hitInfo, bool rayCastAll) {
  // The two modes treat hitInfo differently. Here it is written only on a match, so after a miss
  // it keeps what the caller had in it; the single cast below can leave another object's hit in it
  // while returning false.
  if (rayCastAll) {
    for (const RaycastHit& hit : Physics::RaycastAll(ray, Mathf::Infinity, Physics::DefaultRaycastLayers)) {
      if (hit.collider && hit.collider->gameObject() == go) {
        hitInfo = hit;
        return true;
      }
    }
    return false;
  }
  if (!Physics::Raycast(ray, &hitInfo, Mathf::Infinity, Physics::DefaultRaycastLayers)) return false;
  // Anything nearer to the ray's start that belongs to another object hides go in this mode. The
  // comparison is on the exact object, so a collider on a child of go does not count.
  return hitInfo.collider && hitInfo.collider->gameObject() == go;
}

// The object's own mesh box in world space, then its children's; false when nothing contributed.
bool BoundsOfTree(const GameObject* go, Bounds& out) {
  // An inactive object ends the descent, so its children are not measured either. Below this line,
  // out is written only when something contributes, and a false result leaves it untouched.
  if (!go->activeInHierarchy()) return false;
  bool any = false;
  std::optional<Bounds> local;
  auto* filter = go->GetComponent<engine::MeshFilter>();
  if (filter && filter->sharedMesh()) {
    // The box is recomputed before it is read so that it matches the current vertices. This writes
    // to the shared mesh even though go is const.
    filter->sharedMesh()->RecalculateBounds();
    local = filter->sharedMesh()->bounds();
  } else if (auto* skinned = go->GetComponent<engine::SkinnedMeshRenderer>(); skinned && skinned->rootBone) {
    local = skinned->localBounds;
  }
  if (local) {
    const engine::Matrix4x4 toWorld = go->transform()->localToWorldMatrix();
    const Vector3 mn = local->min(), mx = local->max();
    Vector3 lo = Vector3::positiveInfinity, hi = Vector3::negativeInfinity;
    // Each bit of corner picks max or min on one axis: corner 5 is binary 101, giving max x, min
    // y, max z. All eight are needed because rotation can push any of them outermost. A unit
    // square turned 45 degrees about z sends (0,0) and (1,1) to x = 0, and only the other two
    // corners, at x = -0.71 and 0.71, reveal its width.
    for (int corner = 0; corner < 8; ++corner) {
      const Vector3 p((corner & 1) ? mx.x : mn.x, (corner & 2) ? mx.y : mn.y, (corner & 4) ? mx.z : mn.z);
      const Vector3 w = toWorld.MultiplyPoint3x4(p);
      lo = Vector3::Min(lo, w);
      hi = Vector3::Max(hi, w);
    }
    out.SetMinMax(lo, hi);
    any = true;
  }
  for (engine::Transform* child : go->transform()->children()) {
    Bounds childBounds;
    if (!BoundsOfTree(child->gameObject(), childBounds)) continue;
    // The first contributing box is copied, not merged, because growing a default box at the
    // origin would pull the origin into the result.
    if (any) out.Encapsulate(childBounds);
    else out = childBounds;
    any = true;
  }
  return any;
}

// Two passes make a direct child win over a deeper one of the same name. With children A and X,
// where A also holds an X, the direct X is returned although A comes first. The parent must not be
// null; the public caller checks that.
GameObject* SearchChildren(const GameObject* parent, const std::string& name) {
  const auto& children = parent->transform()->children();
  for (engine::Transform* child : children)
    if (child->gameObject()->name() == name) return child->gameObject();
  for (engine::Transform* child : children)
    if (GameObject* found = SearchChildren(child->gameObject(), name)) return found;
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- hit tests

bool ZNSceneUtils::IsScreenPointHitGameObject(const Vector3& screenPt, const GameObject* go, bool rayCastAll) {
  RaycastHit hit;
  return IsScreenPointHitGameObject(screenPt, go, nullptr, hit, rayCastAll);
}

bool ZNSceneUtils::IsScreenPointHitGameObject(const Vector3& screenPt, const GameObject* go, Camera* camera,
                                              bool rayCastAll) {
  RaycastHit hit;
  return IsScreenPointHitGameObject(screenPt, go, camera, hit, rayCastAll);
}

bool ZNSceneUtils::IsScreenPointHitGameObject(const Vector3& screenPt, const GameObject* go, RaycastHit& hitInfo,
                                              bool rayCastAll) {
  return IsScreenPointHitGameObject(screenPt, go, nullptr, hitInfo, rayCastAll);
}

bool ZNSceneUtils::IsScreenPointHitGameObject(const Vector3& screenPt, const GameObject* go, Camera* camera,
                                              RaycastHit& hitInfo, bool rayCastAll) {
  Camera* cam = camera ? camera : Camera::main();
  if (!cam) return false;
  return HitsObject(cam->ScreenPointToRay(screenPt), go, hitInfo, rayCastAll);
}

bool ZNSceneUtils::IsWorldPointHitGameObject(const Vector3& worldPoint, const GameObject* go, bool rayCastAll) {
  RaycastHit hit;
  return IsWorldPointHitGameObject(worldPoint, go, nullptr, hit, rayCastAll);
}

bool ZNSceneUtils::IsWorldPointHitGameObject(const Vector3& worldPoint, const GameObject* go, Camera* camera,
                                             bool rayCastAll) {
  RaycastHit hit;
  return IsWorldPointHitGameObject(worldPoint, go, camera, hit, rayCastAll);
}

bool ZNSceneUtils::IsWorldPointHitGameObject(const Vector3& worldPoint, const GameObject* go, RaycastHit& hitInfo,
                                             bool rayCastAll) {
  return IsWorldPointHitGameObject(worldPoint, go, nullptr, hitInfo, rayCastAll);
}

bool ZNSceneUtils::IsWorldPointHitGameObject(const Vector3& worldPoint, const GameObject* go, Camera* camera,
                                             RaycastHit& hitInfo, bool rayCastAll) {
  Camera* cam = camera ? camera : Camera::main();
  if (!cam) return false;
  const Vector3 from = cam->transform()->position();
  // The point gives only the direction, not an end. From a camera at z = -10 through a point at z
  // = 0, an object at z = 5 on the same line can still be hit.
  return HitsObject(Ray(from, worldPoint - from), go, hitInfo, rayCastAll);
}

bool ZNSceneUtils::ScreenPointRaycastClosestPoint(const Vector3& screenPt, RaycastHit& hitInfo, int layerMask,
                                                  float distance, Camera* camera) {
  Camera* cam = camera ? camera : Camera::main();
  if (!cam) return false;
  const std::vector<RaycastHit> hits = Physics::RaycastAll(cam->ScreenPointToRay(screenPt), distance, layerMask);
  if (hits.empty()) return false;
  // min_element needs a non-empty range here, since its result is dereferenced at once; the check
  // above guarantees it. On equal distances the earlier entry is kept.
  hitInfo = *std::min_element(hits.begin(), hits.end(),
                              [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  return true;
}

Vector3 ZNSceneUtils::QueryPositionInScreen(const GameObject* go, Camera* camera) {
  Camera* cam = camera ? camera : Camera::main();
  if (!go || !cam) return Vector3::zero;
  Vector3 p = cam->WorldToScreenPoint(go->transform()->position());
  // Dropping the depth lets QueryDistanceInScreen measure in the screen plane alone.
  p.z = 0.f;
  return p;
}

float ZNSceneUtils::QueryDistanceInScreen(const GameObject* start, const GameObject* end) {
  // A null object counts as (0,0,0), so with a null start and an end at pixel (300,400) the result
  // is 500.
  return Vector3::Distance(QueryPositionInScreen(start), QueryPositionInScreen(end));
}

// ------------------------------------------------------------------ objects

GameObject* ZNSceneUtils::FindGameObjectByName(const GameObject* parent, const std::string& name) {
  if (!parent) return nullptr;
  for (engine::Transform* child : parent->transform()->children())
    if (child->gameObject()->name() == name) return child->gameObject();
  return nullptr;
}

GameObject* ZNSceneUtils::FindGameObjectByNameInAllChildren(const GameObject* parent, const std::string& name) {
  return parent ? SearchChildren(parent, name) : nullptr;
}

GameObject* ZNSceneUtils::InstantiatePrefab(const std::string& prefabFullpath) {
  return InstantiatePrefab(prefabFullpath, nullptr);
}

namespace {
std::shared_ptr<engine::ObjectTemplate> LoadPrefab(const std::string& path) {
  auto prefab = engine::Resources::Load<engine::ObjectTemplate>(path);
  if (!prefab) Log::Error("InstantiatePrefab: no object template at \"" + path + "\"");
  return prefab;
}
}  // namespace

GameObject* ZNSceneUtils::InstantiatePrefab(const std::string& prefabFullpath, GameObject* parent) {
  auto prefab = LoadPrefab(prefabFullpath);
  if (!prefab) return nullptr;
  return engine::Instantiate(*prefab, parent ? parent->transform() : nullptr);
}

GameObject* ZNSceneUtils::InstantiatePrefab(const std::string& prefabFullpath, const Vector3& pos,
                                            const Quaternion& rotation, GameObject* parent) {
  auto prefab = LoadPrefab(prefabFullpath);
  if (!prefab) return nullptr;
  return engine::Instantiate(*prefab, pos, rotation, parent ? parent->transform() : nullptr);
}

GameObject* ZNSceneUtils::AddChild(GameObject* parent, GameObject* child, bool layerFollowParent) {
  if (!engine::IsAlive(child)) {
    Log::Error("AddChild: the child is missing");
    return nullptr;
  }
  // A parent that is no longer alive is treated like null, so the child goes to the top level
  // instead of being attached to it.
  if (parent && !parent->IsAlive()) parent = nullptr;
  // Only the child's own layer changes; objects below it keep theirs.
  if (parent && layerFollowParent) child->layer = parent->layer;
  engine::Transform* t = child->transform();
  t->SetParent(parent ? parent->transform() : nullptr, false);
  t->set_localScale(Vector3::one);
  t->set_localRotation(Quaternion::identity);
  t->set_localPosition(Vector3::zero);
  return child;
}

int ZNSceneUtils::CalcLayer(const std::vector<std::string>& layers) {
  unsigned mask = 0;
  for (const std::string& name : layers) {
    const int layer = engine::LayerMask::NameToLayer(name);
    if (layer < 0) {
      Log::Warning("CalcLayer: there is no layer named \"" + name + "\"");
      continue;
    }
    // Layers 0 and 8 give 1 | 256 = 257. A repeated name changes nothing, and an empty list gives
    // 0. The shift is unsigned so that layer 31 fits.
    mask |= 1u << layer;
  }
  return static_cast<int>(mask);
}

void ZNSceneUtils::SetAllRenderersLayer(GameObject* go, const std::string& layerName) {
  if (!go) return;
  const int layer = engine::LayerMask::NameToLayer(layerName);
  // The name is resolved before the tree is touched, so an unknown layer changes no object.
  // Objects without a renderer of their own keep their layer.
  if (layer < 0) {
    Log::Error("SetAllRenderersLayer: there is no layer named \"" + layerName + "\"");
    return;
  }
  for (engine::Renderer* r : go->GetComponentsInChildren<engine::Renderer>(true)) r->gameObject()->layer = layer;
}

void ZNSceneUtils::SetShader(GameObject* go, const std::string& shader) {
  if (!go) return;
  for (engine::Renderer* r : go->GetComponentsInChildren<engine::Renderer>(true))
    if (r->sharedMaterial()) r->material()->set_shader(shader);
}

engine::MeshCollider* ZNSceneUtils::CombineMeshCollidersToTarget(GameObject* target, bool destroyRigidbody) {
  if (!engine::IsAlive(target)) {
    Log::Error("CombineMeshCollidersToTarget: the target is missing");
    return nullptr;
  }
  const std::vector<engine::MeshCollider*> colliders = target->GetComponentsInChildren<engine::MeshCollider>();
  const engine::Matrix4x4 toTarget = target->transform()->worldToLocalMatrix();
  std::vector<engine::CombineInstance> parts;
  // Read the product from right to left: collider space to world, then world to target space. With
  // unrotated, unscaled objects, a target at x = 10 and a collider at x = 12, the collider's
  // origin lands at x = 2 in the merged mesh. Colliders without a mesh add no part but are still
  // destroyed below.
  for (engine::MeshCollider* c : colliders)
    if (c->sharedMesh()) parts.push_back({c->sharedMesh(), 0, toTarget * c->transform()->localToWorldMatrix()});
  auto merged = std::make_shared<engine::Mesh>();
  merged->set_name(target->name() + " (Combined)");
  // Merging has to come before the loop that destroys the colliders, because the parts are taken
  // from their meshes and transforms.
  merged->CombineMeshes(parts);

  for (engine::MeshCollider* c : colliders) {
    // The owner is fetched first because c must not be used once it has been passed to Destroy.
    GameObject* owner = c->gameObject();
    engine::Destroy(c);
    if (!destroyRigidbody) continue;
    // Rigid bodies are whatever component registered itself as "Rigidbody".
    for (const auto& component : owner->components())
      if (component->IsAlive() && engine::Listed(component.get()) && component->TypeName() == "Rigidbody")
        engine::Destroy(component.get());
  }
  // The new collider is added after the loop and is not in the list gathered earlier, so it
  // escapes the destruction. It is added even when no part was found.
  auto* result = target->AddComponent<engine::MeshCollider>();
  if (result) result->set_sharedMesh(std::move(merged));
  return result;
}

Bounds ZNSceneUtils::CalcGamaObjectBoundsInWorld(const GameObject* go) {
  Bounds bounds;
  // For a null or inactive object, or a tree without meshes, bounds stays as constructed.
  if (go) BoundsOfTree(go, bounds);
  return bounds;
}


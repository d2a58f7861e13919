#pragma once
// ZNUtils' scene helpers: ray hit tests against scene objects, object search
// and creation, layers, shaders, merged colliders and bounds. All members are
// static; callers and scripts use them as ZNUtils::X.
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/physics/Physics.h"

namespace engine {
class Camera;
class GameObject;
class MeshCollider;
}  // namespace engine

class ZNSceneUtils {
 public:
  // ---- Hit tests ----
  // The camera's ray through the screen point (pixels, bottom-left origin)
  // against the colliders of the default ray-cast layers. With rayCastAll
  // the hits are tried nearest first and the first one on `go` is taken;
  // without it only the nearest hit counts. No camera (and no main camera)
  // answers false. hitInfo receives the hit looked at.
  static bool IsScreenPointHitGameObject(const engine::Vector3& screenPt, const engine::GameObject* go,
                                         bool rayCastAll = false);
  static bool IsScreenPointHitGameObject(const engine::Vector3& screenPt, const engine::GameObject* go,
                                         engine::Camera* camera, bool rayCastAll = false);
  static bool IsScreenPointHitGameObject(const engine::Vector3& screenPt, const engine::GameObject* go,
                                         engine::RaycastHit& hitInfo, bool rayCastAll = false);
  static bool IsScreenPointHitGameObject(const engine::Vector3& screenPt, const engine::GameObject* go,
                                         engine::Camera* camera, engine::RaycastHit& hitInfo, bool rayCastAll = false);
  // The same with the ray from the camera's position towards a world point.
  static bool IsWorldPointHitGameObject(const engine::Vector3& worldPoint, const engine::GameObject* go,
                                        bool rayCastAll = false);
  static bool IsWorldPointHitGameObject(const engine::Vector3& worldPoint, const engine::GameObject* go,
                                        engine::Camera* camera, bool rayCastAll = false);
  static bool IsWorldPointHitGameObject(const engine::Vector3& worldPoint, const engine::GameObject* go,
                                        engine::RaycastHit& hitInfo, bool rayCastAll = false);
  static bool IsWorldPointHitGameObject(const engine::Vector3& worldPoint, const engine::GameObject* go,
                                        engine::Camera* camera, engine::RaycastHit& hitInfo, bool rayCastAll = false);
  // The nearest hit of the camera ray within `distance` on `layerMask`.
  static bool ScreenPointRaycastClosestPoint(const engine::Vector3& screenPt, engine::RaycastHit& hitInfo,
                                             int layerMask = engine::Physics::DefaultRaycastLayers,
                                             float distance = engine::Mathf::Infinity,
                                             engine::Camera* camera = nullptr);
  // The object's position in screen pixels with z = 0 (zero without an object or camera).
  static engine::Vector3 QueryPositionInScreen(const engine::GameObject* go, engine::Camera* camera = nullptr);
  // Screen distance in pixels between two objects, seen by the main camera.
  static float QueryDistanceInScreen(const engine::GameObject* start, const engine::GameObject* end);

  // ---- Objects ----
  // The first direct child with that name; null also for a null parent.
  static engine::GameObject* FindGameObjectByName(const engine::GameObject* parent, const std::string& name);
  // The direct children first, then the same search below each child in
  // order, depth first; the first hit wins.
  static engine::GameObject* FindGameObjectByNameInAllChildren(const engine::GameObject* parent,
                                                               const std::string& name);
  // A copy of the built-in object template at that resource path (null and
  // logged when there is none), under parent when given.
  static engine::GameObject* InstantiatePrefab(const std::string& prefabFullpath);
  static engine::GameObject* InstantiatePrefab(const std::string& prefabFullpath, engine::GameObject* parent);
  static engine::GameObject* InstantiatePrefab(const std::string& prefabFullpath, const engine::Vector3& pos,
                                               const engine::Quaternion& rotation, engine::GameObject* parent);
  // Puts child under parent (at the top level for null), optionally on the
  // parent's layer, with local position 0, rotation identity and scale 1.
  static engine::GameObject* AddChild(engine::GameObject* parent, engine::GameObject* child,
                                      bool layerFollowParent = true);
  // Bit n set for each layer name's number n; unknown names are logged and add nothing.
  static int CalcLayer(const std::vector<std::string>& layers);
  // Puts the object of every renderer in the tree (inactive ones too) on that layer.
  static void SetAllRenderersLayer(engine::GameObject* go, const std::string& layerName);
  // Every renderer in the tree that has a material gets the shader on its own copy of it.
  static void SetShader(engine::GameObject* go, const std::string& shader);
  // Merges the mesh colliders of the target's active tree into one mesh in
  // the target's local space, destroys them (and, when asked, the rigid body
  // of each one's object) and adds a mesh collider with the merged mesh.
  static engine::MeshCollider* CombineMeshCollidersToTarget(engine::GameObject* target, bool destroyRigidbody);
  // World box around the meshes of the active tree (skinned meshes by their
  // local bounds); zero bounds when nothing contributes.
  static engine::Bounds CalcGamaObjectBoundsInWorld(const engine::GameObject* go);
};

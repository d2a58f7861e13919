#pragma once
// A flat mesh object that wobbles like jelly. A ring of small bodies (the
// reference points, children "Point" of a root object) hangs on springs
// round one central body (the child "MainPoint"); the physics step moves
// them, and each frame every vertex of the mesh, and every child named
// SubGameObjectName, is moved by a weighted mix of how far each reference
// point has moved from its rest place. The object itself follows the
// central body, so Jump makes it hop and shake.
//
// Weights: for a rest position p each reference point r gets 1 / d^ViscosityFactor
// (d = |p - rest place of r|), normalised so each row sums to 1; a position
// on one or more rest places follows those alone, in equal shares.
#include <string>
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/math/Math.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Mesh.h"

class KPJellyObject : public engine::Component {
 public:
  static constexpr const char* s_main_point_name = "MainPoint";
  static constexpr const char* s_point_name = "Point";

  struct ReferencePoint {
    engine::Ref<engine::Rigidbody> Target;
    engine::Vector3 InitialPos;
    engine::Vector3 OffsetPerFrame;
  };

  std::string SubGameObjectName = "SubGameObject";
  float ViscosityFactor = 1.f;
  float ReferencePointRadius = 0.1f;
  bool IsInterconnect = true;
  engine::Ref<engine::GameObject> ReferencePointRoot;
  bool IsKinematic = false;
  float Mass = 1.f;
  float Drag = 0.1f;
  float JDamper = 0.f;
  float JSpring = 10.f;

  std::shared_ptr<engine::Mesh> mMesh;
  std::vector<engine::Vector3> mVertices;
  std::vector<engine::Vector3> mInitialVertices;
  engine::Ref<engine::Rigidbody> mMainRigidbody;
  std::vector<ReferencePoint> mReferencePoints;
  std::vector<std::vector<float>> mVertexViscosityMap;
  std::vector<std::vector<float>> mSubGameObjectViscosityMap;
  std::vector<engine::Vector3> mInitialSubGameObjectPos;
  std::vector<engine::Ref<engine::GameObject>> mSubGameObjects;

  void Start() override;
  void Update() override;

  void Jump(float force);
  void RefreshPhysicsParam();
  void RefreshReferencePoints();
  engine::Vector3 O2W(engine::Vector3 p) const;
  engine::Vector3 W2O(engine::Vector3 p) const;

  // The weight rows of a set of rest positions against the reference points.
  std::vector<std::vector<float>> Weights(const std::vector<engine::Vector3>& positions) const;
  // Spring joints made by the set-up.
  int SpringCount() const;

  static void Describe(engine::Fields<KPJellyObject>& f) {
    f.Field("SubGameObjectName", &KPJellyObject::SubGameObjectName)
        .Field("ViscosityFactor", &KPJellyObject::ViscosityFactor)
        .Field("ReferencePointRadius", &KPJellyObject::ReferencePointRadius)
        .Field("IsInterconnect", &KPJellyObject::IsInterconnect)
        .Field("ReferencePointRoot", &KPJellyObject::ReferencePointRoot)
        .Field("IsKinematic", &KPJellyObject::IsKinematic)
        .Field("Mass", &KPJellyObject::Mass)
        .Field("Drag", &KPJellyObject::Drag)
        .Field("JDamper", &KPJellyObject::JDamper)
        .Field("JSpring", &KPJellyObject::JSpring);
  }

 private:
  engine::GameObject* BuildRoot();
  void PrepareBody(engine::GameObject* point, bool kinematic);
  bool ready_ = false;
};

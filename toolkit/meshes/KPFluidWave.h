#pragma once
// Liquid in a container with rings spreading where it is touched. The mesh
// is a disc whose outline is found by casting rays outward to the
// container's colliders (EdgeLayerMask), with a bottom outline at level 0;
// every frame the surface vertices rise by the sum of the running waves,
// each a damped sine ring spreading from its origin.
#include <memory>
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/math/Math.h"
#include "engine/physics/Collider.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

struct KPWaveInfo {
  float Time = 0.f;
  float MoveSpeed = 5.f;
  float MaxRange = 1.f;
  float Frequency = 3.f;
  float Duration = 1.f;
  float Damping = 0.1f;
  float DestoryDamping = 0.5f;
  float DestoryDelay = 6.f;
  engine::Vector2 Position;

  // How far this wave lifts the surface at p (surface x and z).
  float DepthAt(engine::Vector2 p) const;
};

class KPFluidWave : public engine::Component {
 public:
  engine::Event<KPFluidWave*> OnTouch;
  float MoveSpeed = 5.f;
  float MaxRange = 1.f;
  float Frequency = 3.f;
  float Duration = 1.f;
  float Damping = 0.1f;
  float DestoryDamping = 0.5f;
  float DestoryDelay = 6.f;
  float MaxRadius = 10.f;
  int Precision = 12;
  int PrecisionCircle = 15;
  bool IsDebug = false;
  int MaxWaveCount = 10;
  int EdgeLayerMask = ~0;
  float mBaseHeight = 1.f;
  engine::Color mColor = engine::Color(0.1f, 0.8f, 1.f, 0.9f);
  float mSmoothValue = 5.f;
  std::shared_ptr<engine::Mesh> mMesh;
  engine::Ref<engine::MeshRenderer> mMeshRender;
  std::vector<engine::Vector3> mVertices;
  std::vector<engine::Color> mColors;
  std::vector<engine::Vector3> mNormals;
  std::vector<int> mIndices;
  int mWaveVerticeEndIndex = 0;
  std::vector<engine::Vector3> mRayTests;
  std::vector<KPWaveInfo> mWaves;
  bool mBaseHeightDirty = true;
  engine::Ref<engine::BoxCollider> mCollider;

  float BaseHeight() const { return mBaseHeight; }
  void set_BaseHeight(float h);
  engine::Color Color() const { return mColor; }
  void set_Color(const engine::Color& c);
  float SmoothValue() const { return mSmoothValue; }
  void set_SmoothValue(float v);

  // False (nothing added) while MaxWaveCount waves run.
  bool AddWaveInLocalPosition(engine::Vector3 position, float moveSpeed, float maxRange, float frequency,
                              float damping, float duration, float destoryDamping, float destoryDelay);
  bool AddWaveInLocalPosition(engine::Vector3 position);
  bool AddWaveInWorldPosition(engine::Vector3 point, float moveSpeed, float maxRange, float frequency, float damping,
                              float duration, float destoryDamping, float destoryDelay);
  bool AddWaveInWorldPosition(engine::Vector3 point);

  void OnPress(bool isPressed);
  void OnDragStart() {}
  void OnDrag(engine::Vector2) {}
  void OnDragEnd() {}

  void Start() override;
  void Update() override;
  // One frame of the surface (Update runs it with the frame time).
  void StepSurface(float dt);

  static void Describe(engine::Fields<KPFluidWave>& f) {
    f.Field("MoveSpeed", &KPFluidWave::MoveSpeed)
        .Field("MaxRange", &KPFluidWave::MaxRange)
        .Field("Frequency", &KPFluidWave::Frequency)
        .Field("Duration", &KPFluidWave::Duration)
        .Field("Damping", &KPFluidWave::Damping)
        .Field("DestoryDamping", &KPFluidWave::DestoryDamping)
        .Field("DestoryDelay", &KPFluidWave::DestoryDelay)
        .Field("MaxRadius", &KPFluidWave::MaxRadius)
        .Field("Precision", &KPFluidWave::Precision)
        .Field("PrecisionCircle", &KPFluidWave::PrecisionCircle)
        .Field("IsDebug", &KPFluidWave::IsDebug)
        .Field("MaxWaveCount", &KPFluidWave::MaxWaveCount)
        .Field("EdgeLayerMask", &KPFluidWave::EdgeLayerMask)
        .Field("mBaseHeight", &KPFluidWave::mBaseHeight)
        .Field("mColor", &KPFluidWave::mColor)
        .Field("mSmoothValue", &KPFluidWave::mSmoothValue);
  }

 private:
  std::vector<engine::Vector3> Outline(engine::Vector3 centre) const;
  void ComputeSurface();
  std::shared_ptr<engine::Material> material_;
};

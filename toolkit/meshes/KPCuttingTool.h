#pragma once
// A sliceable 3D object. Cut splits it by a world plane into two new objects
// (copies of this one with a half mesh each) that are pushed apart; pieces
// of DiscardMinMass or less fall away, stop colliding (unless IsCollision)
// and are destroyed after DiscardDelay. A piece that falls away stays locked.
#include <memory>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/math/Math.h"
#include "engine/math/Plane.h"
#include "engine/render/MeshFilter.h"
#include "toolkit/meshes/KPMeshCutter.h"

class KPCuttingTool : public engine::Component {
 public:
  float CutForce = 100.f;
  bool IsAutoDiscard = true;
  float DiscardMinMass = 0.1f;
  engine::Vector3 DiscardForceDir = engine::Vector3(1, 1, 1);
  float DiscardForceScale = 1.f;
  float DiscardDelay = 2.f;
  bool IsCollision = false;
  engine::Vector2 SectionUvOffset = engine::Vector2(0, 0);
  engine::Vector2 SectionUvSize = engine::Vector2(1, 1);
  bool IsQuad = true;
  bool IsCenter = true;
  bool IsDebug = false;
  engine::Vector3 mCutForceDir = engine::Vector3::zero;
  bool mIsLocked = true;
  engine::Ref<engine::MeshFilter> mMeshFilter;
  std::unique_ptr<KPMeshCutter> mMeshCutter;
  float mVolume = 1.f;

  void Start() override;

  // The two new objects (negative side first); both null when locked.
  void Cut(const engine::Plane& worldPlane, engine::GameObject*& negative, engine::GameObject*& positive);
  float QueryVolume() const { return mVolume; }

  static void Describe(engine::Fields<KPCuttingTool>& f) {
    f.Field("CutForce", &KPCuttingTool::CutForce)
        .Field("IsAutoDiscard", &KPCuttingTool::IsAutoDiscard)
        .Field("DiscardMinMass", &KPCuttingTool::DiscardMinMass)
        .Field("DiscardForceDir", &KPCuttingTool::DiscardForceDir)
        .Field("DiscardForceScale", &KPCuttingTool::DiscardForceScale)
        .Field("DiscardDelay", &KPCuttingTool::DiscardDelay)
        .Field("IsCollision", &KPCuttingTool::IsCollision)
        .Field("SectionUvOffset", &KPCuttingTool::SectionUvOffset)
        .Field("SectionUvSize", &KPCuttingTool::SectionUvSize)
        .Field("IsQuad", &KPCuttingTool::IsQuad)
        .Field("IsCenter", &KPCuttingTool::IsCenter)
        .Field("IsDebug", &KPCuttingTool::IsDebug);
  }

 private:
  engine::GameObject* MakePiece(const std::shared_ptr<engine::Mesh>& half, const engine::Vector3& pushDir,
                                float mass);
};

#pragma once
// Swipe trails: a glowing ribbon behind the finger (or a tool) and a test
// whether the stroke crossed a target. KPScratchRender is one trail: at
// most 12 points in viewport coordinates, drawn after the camera as a
// ribbon that tapers from the head (widest) to the tail, losing its oldest
// point every die-out period. KPScratch (on a camera) owns the finger
// trails, a particle effect per trail, a full-screen hit plane and the
// stroke events. Each drag step adds the finger's position to its trail.
#include <climits>
#include <memory>
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/math/Math.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Particles.h"
#include "engine/ui/RectTransform.h"

struct ScratchVer {
  engine::Vector3 pos;
  engine::Color color;
};

class KPScratchRender {
 public:
  static constexpr int MaxIndex = 12;
  static constexpr int kFree = INT_MIN;

  bool IsUsed = false;
  int Tag = kFree;
  engine::Ref<engine::ParticleSystem> Effect;

  float mScratchWith = 1.f;
  engine::Color mTopColor = engine::Color::white;
  engine::Color mMidColor = engine::Color::red;
  engine::Color mBottomColor = engine::Color::white;
  float mForwardLength = 10.f;
  int mLastIndex = 0;
  std::vector<ScratchVer> mVertexes = std::vector<ScratchVer>(144);
  std::shared_ptr<engine::Material> mMaterial;
  float mZValue = 0.f;
  float mMinWith = 0.001f;
  float mDieoutTime = 0.f;
  float mDieoutTimeRec = 0.f;
  std::vector<engine::Vector2> mPaths;
  engine::Matrix4x4 mRotationMatrix = engine::Matrix4x4::Rotate(engine::Quaternion::Euler(0, 0, 90));
  std::vector<engine::Vector2> mTempPoints;

  void SetProperties(std::shared_ptr<engine::Material> mat, float with, float forwardLength, engine::Color bottomColor,
                     engine::Color topColor, engine::Color midColor, float zvalue, float dieoutTime, float minWith);
  void AddNewPoint(engine::Vector2 point);
  void AddScratch(engine::Vector2 star, engine::Vector2 end);
  void Clear();
  bool CanRender() const { return mPaths.size() > 2; }
  // Builds and draws the ribbon (more than 2 points), then ages it by dt.
  void Render(float dt);
  void Render();

  // The ribbon of the current points, as triangles (three vertices each).
  std::vector<ScratchVer> GenerateVextexes() const;
  // Side point of point i towards point j at half-width w (tapering with i).
  engine::Vector2 CalcVerticalPoint(int i, int j, float w) const;
};

class KPScratch : public engine::Component {
 public:
  engine::Event<engine::GameObject*, engine::Vector2, engine::Vector3> OnTriggerHit;
  engine::Event<KPScratch*, engine::Vector2> OnScratchDragMoving;
  engine::Event<KPScratch*> OnScratchDragBegin;
  engine::Event<KPScratch*> OnScratchDragEnd;

  float ScratchWith = 0.015f;
  engine::Color TopColor = engine::Color(1.f, 0.19f, 0.f, 0.78f);
  engine::Color BottomColor = engine::Color(1.f, 0.19f, 0.f, 0.78f);
  engine::Color MidColor = engine::Color(1.f, 1.f, 1.f, 1.f);
  float ZValue = 0.f;
  float ForwardLength = 0.02f;
  float DieoutTime = 0.02f;
  float MinWith = 0.001f;
  float HitPlaneDis = 100.f;
  engine::Ref<engine::GameObject> HitTarget;
  engine::Ref<engine::ParticleSystem> Effect;
  std::shared_ptr<engine::Material> mMaterial;
  std::vector<std::shared_ptr<KPScratchRender>> mRenders;
  std::vector<std::shared_ptr<KPScratchRender>> mHitScratchs;
  engine::Ref<engine::BoxCollider> mBoxCollider;
  bool mIsEnable = true;
  engine::Ref<engine::ui::RectTransform> mFollow2DObject;
  engine::Ref<engine::Camera> mUICamera;
  engine::Vector2 mFollowOffset;

  bool IsEnable() const { return mIsEnable; }
  void set_IsEnable(bool on);

  std::shared_ptr<KPScratchRender> GetFreeRender();
  std::shared_ptr<KPScratchRender> GetFreeHitScratch();
  void AddScratch(engine::Vector2 star, engine::Vector2 end);
  void AddScratch(engine::Vector2 star, engine::Vector2 end, float with, float forwardLength, engine::Color bottomColor,
                  engine::Color topColor, engine::Color midColor, float zvalue, float dieoutTime, float minWith);
  void Follow2DObject(engine::ui::RectTransform* rect) { Follow2DObject(rect, engine::Vector2(0, 0)); }
  void Follow2DObject(engine::ui::RectTransform* rect, engine::Vector2 offset);
  void OnDragStart();
  void OnDrag(engine::Vector2 delta);
  void OnDragEnd();
  void Clear();

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  // What the component draws after its camera (the frame calls it).
  void OnPostRender();

  static void Describe(engine::Fields<KPScratch>& f) {
    f.Field("ScratchWith", &KPScratch::ScratchWith)
        .Field("TopColor", &KPScratch::TopColor)
        .Field("BottomColor", &KPScratch::BottomColor)
        .Field("MidColor", &KPScratch::MidColor)
        .Field("ZValue", &KPScratch::ZValue)
        .Field("ForwardLength", &KPScratch::ForwardLength)
        .Field("DieoutTime", &KPScratch::DieoutTime)
        .Field("MinWith", &KPScratch::MinWith)
        .Field("HitPlaneDis", &KPScratch::HitPlaneDis)
        .Field("HitTarget", &KPScratch::HitTarget)
        .Field("Effect", &KPScratch::Effect);
  }

 private:
  std::shared_ptr<KPScratchRender> NewTrail();
  std::shared_ptr<KPScratchRender> TrailOf(int finger) const;
  void Configure(KPScratchRender& trail) const;
  engine::HandlerId postRender_ = 0;
};

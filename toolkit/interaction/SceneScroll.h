#pragma once
// A wide 2D scene dragged sideways: the layers follow the finger (each
// deeper layer by less: parallax), a release flings them on, and moving
// past either end springs back. Scripts pan to the ends, centre an object
// and play the opening pan that ends at the door.
#include <functional>
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/math/Math.h"

class KestoUIEventListener;

class SceneScroll : public engine::Component {
 public:
  using AutoMoveEndCallback = std::function<void()>;

  std::vector<engine::Ref<engine::GameObject>> SceneLayerList;
  float LayerMoveDecreaseRatio = 0.1f;
  float SceneScrollWidth = 0.f;
  float SpringbackWidth = 40.f;
  engine::Ref<engine::GameObject> DefaultInitPosGo;
  engine::Ref<engine::GameObject> mMainSceneLayerGo;
  engine::Ref<KestoUIEventListener> mMainSceneUIEvent;
  float mLeftBorderX = 0.f;
  float mRightBorderX = 0.f;
  float mScreenWidth = 0.f;
  bool mIsMomentumAni = false;
  bool mIsSpringbackAni = false;

  // The parallax factor of layer i (0: the main layer).
  float LayerFactor(int i) const;

  void PlayAllSceneAutoMoveAni(engine::Vector3 toPos, float moveTime, bool isAddCurrentPos, bool isLinerAni,
                               AutoMoveEndCallback callback);
  float GetWillMovePosX(float moveX) const;
  void ShowMapLeftPos(float moveTime, AutoMoveEndCallback callback);
  void ShowMapRightPos(float moveTime, AutoMoveEndCallback callback);
  void ShowGameObjectToScreenCenter(engine::GameObject* go, float moveTime, bool isAddCurrentPos,
                                    AutoMoveEndCallback callback);
  void ShowEnterDoorPos(float moveTime, AutoMoveEndCallback callback);
  void PlayRightToEnterDoorAni(float delayTime, AutoMoveEndCallback callback);

  void Start() override;
  void Update() override;
  void OnDestroy() override;

  static void Describe(engine::Fields<SceneScroll>& f) {
    f.Field("SceneLayerList", &SceneScroll::SceneLayerList)
        .Field("LayerMoveDecreaseRatio", &SceneScroll::LayerMoveDecreaseRatio)
        .Field("SpringbackWidth", &SceneScroll::SpringbackWidth)
        .Field("DefaultInitPosGo", &SceneScroll::DefaultInitPosGo);
  }

 private:
  void OnTouchBegin();
  void OnMoving();
  void OnTouchEnd();
  // The band end a springback returns to; 0 when the main layer is inside.
  float SpringbackTarget() const;
  void Springback(float x);
  void StopLayers();
  float MainX() const;
  bool ready_ = false;
  engine::HandlerId beginId_ = 0, moveId_ = 0, endId_ = 0;
};

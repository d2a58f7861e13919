/*
 * Scrolls a stack of scene layers from the touch events of the main layer's listener. Start
 * measures the main layer, derives the two border positions and subscribes; after that, moves,
 * flings, springbacks and scripted pans all go through PlayAllSceneAutoMoveAni, which scales the
 * motion for each layer. Update watches the main layer and either holds it at a border or turns a
 * fling into a springback. Two flags, cleared by the next touch, tell it which motion is running.
 */
#include "toolkit/interaction/SceneScroll.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics2D.h"
#include "engine/tween/Tween.h"
#include "engine/tween/TweenExtensions.h"
#include "toolkit/interaction/KestoUIEventListener.h"
#include "toolkit/utils/KestoCSUtils.h"

using engine::Vector3;

namespace {
constexpr float kSpringbackTime = 0.5f;
// A last step of 30 flings the main layer 120 further over 0.3 s.
constexpr float kFlingReach = 4.f, kFlingSecondsPerUnit = 0.01f;
// The opening pan: across in 2 s, the door centred 2.1 s after the pan began.
constexpr float kPanTime = 2.f, kDoorDelay = 2.1f, kDoorTime = 1.f;
}  // namespace

// With a ratio of 0.1, layer 3 moves at 0.7 of the main layer's pace; from layer 5 on the floor of
// 0.5 holds.
float SceneScroll::LayerFactor(int i) const { return std::max(1.f - LayerMoveDecreaseRatio * static_cast<float>(i), 0.5f); }

float SceneScroll::MainX() const { return mMainSceneLayerGo ? mMainSceneLayerGo->transform()->localPosition().x : 0.f; }

void SceneScroll::Start() {
  if (SceneLayerList.empty()) {
    engine::Log::Error("场景层级列表为空，请至少选择一个层级");
    // An early return leaves ready_ false, so Update stays idle and no handlers are attached.
    return;
  }
  mMainSceneLayerGo = SceneLayerList[0];
  auto* box = mMainSceneLayerGo ? mMainSceneLayerGo->GetComponent<engine::BoxCollider2D>() : nullptr;
  if (!box) {
    engine::Log::Error("没有在主层级中找到BoxCollider2D组件，请查看是否添加");
    return;
  }
  const float w = box->size.x, o = box->offset.x;
  SceneScrollWidth = w;
  mScreenWidth = KestoCSUtils::GetPixelSizeAdjustment() * static_cast<float>(engine::Screen::width());
  // The x at which the scene's left edge meets the screen's left edge, with x = 0 at mid-screen. A
  // scene 2000 wide on a screen 1000 wide, without offset, gives 500 here and -500 for the right
  // border.
  mLeftBorderX = w / 2.f - mScreenWidth / 2.f - o;
  mRightBorderX = mScreenWidth / 2.f - w / 2.f - o;
  mMainSceneUIEvent = KestoUIEventListener::Get(mMainSceneLayerGo.get());
  // The handlers capture this, so their ids are kept for OnDestroy to remove them.
  beginId_ = mMainSceneUIEvent->OnTouchBegin.Add([this](engine::GameObject*, engine::ui::PointerEventData*) { OnTouchBegin(); });
  moveId_ = mMainSceneUIEvent->OnMoving.Add([this](engine::GameObject*, engine::ui::PointerEventData*) { OnMoving(); });
  endId_ = mMainSceneUIEvent->OnTouchEnd.Add([this](engine::GameObject*, engine::ui::PointerEventData*) { OnTouchEnd(); });
  ready_ = true;
}

void SceneScroll::OnDestroy() {
  if (auto* l = mMainSceneUIEvent.get()) {
    l->OnTouchBegin.Remove(beginId_);
    l->OnMoving.Remove(moveId_);
    l->OnTouchEnd.Remove(endId_);
  }
}

void SceneScroll::StopLayers() {
  for (auto& layer : SceneLayerList)
    if (layer) engine::DOKill(layer->transform());
}

void SceneScroll::OnTouchBegin() {
  mIsMomentumAni = mIsSpringbackAni = false;
  // A finger landing on a moving scene catches it; otherwise running tweens would work against the
  // drag.
  StopLayers();
}

void SceneScroll::OnMoving() {
  if (!mMainSceneUIEvent) return;
  // Passes the latest step as an offset with no time, so each layer shifts at once by its share.
  PlayAllSceneAutoMoveAni({mMainSceneUIEvent->PixelOffsetPos.x, 0, 0}, 0.f, true, false, nullptr);
}

float SceneScroll::SpringbackTarget() const {
  const float x = MainX();
  float target = 0.f;
  // With borders 500 and -500 and a width of 40, x = 470 gives 460, x = -480 gives -460 and x =
  // 100 keeps 0.
  if (x >= mLeftBorderX - SpringbackWidth) target = mLeftBorderX - SpringbackWidth;
  if (x <= mRightBorderX + SpringbackWidth) target = mRightBorderX + SpringbackWidth;
  return target;
}

void SceneScroll::OnTouchEnd() {
  if (!mMainSceneUIEvent) return;
  const float dx = mMainSceneUIEvent->PixelOffsetPos.x;
  const float target = SpringbackTarget();
  // A release inside an end band springs back instead of being flung further.
  if (target != 0.f) {
    Springback(target);
    return;
  }
  mIsMomentumAni = true;
  PlayAllSceneAutoMoveAni({kFlingReach * dx, 0, 0}, std::fabs(dx) * kFlingSecondsPerUnit, true, false, nullptr);
}

void SceneScroll::Springback(float x) {
  // Stays set after the tween ends, until the next touch, and keeps Update from interfering.
  mIsSpringbackAni = true;
  mIsMomentumAni = false;
  // The fling's tweens move the same transforms and must stop before the new ones start.
  StopLayers();
  PlayAllSceneAutoMoveAni({x, 0, 0}, kSpringbackTime, false, false, nullptr);
}

void SceneScroll::Update() {
  if (!ready_ || mIsSpringbackAni || !mMainSceneLayerGo) return;
  const float x = MainX();
  const bool pastLeft = x >= mLeftBorderX, pastRight = x <= mRightBorderX;
  if (!pastLeft && !pastRight) return;
  // A fling that crosses a border turns back; without one, the main layer is held at the border,
  // so a drag to 510 with a border of 500 ends at 500.
  if (mIsMomentumAni) {
    if (const float target = SpringbackTarget(); target != 0.f) {
      Springback(target);
      return;
    }
  }
  mMainSceneLayerGo->transform()->set_localPosition({pastLeft ? mLeftBorderX : mRightBorderX, 0, 0});
}

void SceneScroll::PlayAllSceneAutoMoveAni(Vector3 toPos, float moveTime, bool isAddCurrentPos, bool isLinerAni,
                                          AutoMoveEndCallback callback) {
  if (callback) {
    if (moveTime > 0.f) {
      // If the component is destroyed during the wait, the callback is dropped.
      engine::Ref<SceneScroll> self(this);
      // The wait is a sequence of its own, not a layer's tween, so it does not depend on any layer
      // being present.
      engine::DOTween::Sequence().AppendInterval(moveTime).AppendCallback([self, callback] {
        if (self) callback();
      });
    } else {
      callback();
    }
  }
  // Each deeper layer covers its factor of the main layer's move: an
  // absolute end is scaled, an offset is scaled and added to where it is.
  for (std::size_t i = 0; i < SceneLayerList.size(); ++i) {
    engine::GameObject* layer = SceneLayerList[i].get();
    if (!layer) continue;
    engine::Transform* t = layer->transform();
    const Vector3 scaled = toPos * LayerFactor(static_cast<int>(i));
    // For layer 2 (factor 0.8) at -50, a toPos of 100 ends at 30 as an offset and at 80 as an
    // absolute position.
    const Vector3 end = isAddCurrentPos ? t->localPosition() + scaled : scaled;
    if (moveTime > 0.f) engine::DOLocalMove(t, end, moveTime).SetEase(isLinerAni ? engine::Ease::Linear : engine::Ease::OutQuint);
    else t->set_localPosition(end);
  }
}

float SceneScroll::GetWillMovePosX(float moveX) const {
  // Limits a target to the range inside the springback bands: with borders 500 and -500 and a
  // width of 40, 480 becomes 460, -700 becomes -460 and 100 stays.
  if (moveX > mLeftBorderX - SpringbackWidth) return mLeftBorderX - SpringbackWidth;
  if (moveX < mRightBorderX + SpringbackWidth) return mRightBorderX + SpringbackWidth;
  return moveX;
}

void SceneScroll::ShowMapLeftPos(float moveTime, AutoMoveEndCallback callback) {
  PlayAllSceneAutoMoveAni({mLeftBorderX, 0, 0}, moveTime, false, true, std::move(callback));
}

void SceneScroll::ShowMapRightPos(float moveTime, AutoMoveEndCallback callback) {
  PlayAllSceneAutoMoveAni({mRightBorderX, 0, 0}, moveTime, false, true, std::move(callback));
}

void SceneScroll::ShowGameObjectToScreenCenter(engine::GameObject* go, float moveTime, bool isAddCurrentPos,
                                               AutoMoveEndCallback callback) {
  // Without an object nothing moves and the callback is not called.
  if (!go) return;
  // Negated because the layer moves opposite to the object: one at local x 300 in the main layer
  // is centred when that layer stands at -300.
  PlayAllSceneAutoMoveAni({GetWillMovePosX(-go->transform()->localPosition().x), 0, 0}, moveTime, isAddCurrentPos, true,
                          std::move(callback));
}

void SceneScroll::ShowEnterDoorPos(float moveTime, AutoMoveEndCallback callback) {
  ShowGameObjectToScreenCenter(DefaultInitPosGo.get(), moveTime, false, std::move(callback));
}

void SceneScroll::PlayRightToEnterDoorAni(float delayTime, AutoMoveEndCallback callback) {
  // No time, so the scene stands at the right end before the delay begins.
  ShowMapRightPos(0.f, nullptr);
  engine::Ref<SceneScroll> self(this);
  // With a delay of 1 s, the pan runs from 1 s to 3 s, and the move to the door starts at 3.1 s
  // and ends at 4.1 s. Each step tests the reference, as the component may be gone by then.
  engine::DOTween::Sequence()
      .AppendInterval(delayTime)
      .AppendCallback([self] {
        if (self) self->ShowMapLeftPos(kPanTime, nullptr);
      })
      .AppendInterval(kDoorDelay)
      .AppendCallback([self, callback] {
        if (self) self->ShowEnterDoorPos(kDoorTime, callback);
      });
}

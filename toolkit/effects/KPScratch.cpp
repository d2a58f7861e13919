/*
 * Draws tapering trails behind a dragging finger and reports when the drag crosses a target
 * object. OnDragStart claims a trail from a pool and tags it with the finger, OnDrag adds points
 * as screen fractions and casts rays at the target, and OnDragEnd releases the trail. After the
 * component's own camera has rendered, OnPostRender draws the trails and ages them, removing
 * points from the tail. Scratches added from code live in a second pool with their own colours,
 * and a trail can also follow a UI element.
 */
#include "toolkit/effects/KPScratch.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/Document.h"
#include "engine/core/Input.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/GL.h"
#include "engine/render/SceneRenderer.h"
#include "shell/ZNSceneUtils.h"

using engine::Color;
using engine::Vector2;
using engine::Vector3;

namespace {

// Accepts null, so trails without a particle effect need no checks elsewhere. Play is called only
// when the system is not playing, because drags repeat this call on each move.
void SetEmitting(engine::ParticleSystem* ps, bool on) {
  if (!ps) return;
  ps->emission.enabled = on;
  if (on && !ps->isPlaying()) ps->Play();
}

Vector2 Normalized(Vector2 v) {
  const float m = v.magnitude();
  // Two equal points give a zero direction instead of a division by zero; the trail then simply
  // has no width there.
  return m > 0.f ? v / m : Vector2::zero;
}

// Looks at the first touch only, and gives -1 for the mouse. The same value tags a trail at drag
// start and finds it again later.
int FingerId() { return engine::Input::touchCount() > 0 ? engine::Input::GetTouch(0).fingerId : -1; }

Vector2 Pointer() {
  if (engine::Input::touchCount() > 0) return engine::Input::GetTouch(0).position;
  const Vector3 m = engine::Input::mousePosition();
  return {m.x, m.y};
}

Vector2 ScreenSize() {
  // At least 1 in each direction, since Divide uses this as its divisor.
  return {static_cast<float>(std::max(engine::Screen::width(), 1)), static_cast<float>(std::max(engine::Screen::height(), 1))};
}

Vector2 Divide(Vector2 a, Vector2 b) { return {a.x / b.x, a.y / b.y}; }

}  // namespace

void KPScratchRender::SetProperties(std::shared_ptr<engine::Material> mat, float with, float forwardLength,
                                    Color bottomColor, Color topColor, Color midColor, float zvalue, float dieoutTime,
                                    float minWith) {
  mMaterial = std::move(mat);
  mScratchWith = with;
  mForwardLength = forwardLength;
  mBottomColor = bottomColor;
  mTopColor = topColor;
  mMidColor = midColor;
  mZValue = zvalue;
  mDieoutTime = dieoutTime;
  mMinWith = minWith;
}

void KPScratchRender::AddNewPoint(Vector2 point) {
  // Index 0 is the tail and the last index the head, so a full trail loses its oldest point.
  if (static_cast<int>(mPaths.size()) >= MaxIndex) mPaths.erase(mPaths.begin());
  mPaths.push_back(point);
  mLastIndex = static_cast<int>(mPaths.size());
}

// Spreads MaxIndex points evenly, the first on star and the last on end. If MaxIndex were 5, a
// length of 0.4 would put them 0.1 apart. No finger owns the trail; its points alone keep it from
// being reused until they die out.
void KPScratchRender::AddScratch(Vector2 star, Vector2 end) {
  IsUsed = false;
  Clear();
  const Vector2 dir = Normalized(end - star);
  const float length = (end - star).magnitude();
  for (int i = 0; i < MaxIndex; ++i)
    AddNewPoint(star + dir * (static_cast<float>(i) * length / static_cast<float>(MaxIndex - 1)));
}

// Leaves IsUsed and Tag alone, so a trail held by a finger stays claimed and can go on collecting
// points.
void KPScratchRender::Clear() {
  mPaths.clear();
  mLastIndex = 0;
  mDieoutTimeRec = 0.f;
  SetEmitting(Effect.get(), false);
}

// Turns the direction from point i to point j by mRotationMatrix and steps that way from point i;
// a negative w steps to the opposite side.
Vector2 KPScratchRender::CalcVerticalPoint(int i, int j, float w) const {
  const Vector2 d = Normalized(mPaths[static_cast<std::size_t>(j)] - mPaths[static_cast<std::size_t>(i)]);
  // Thin at the tail, widest at the head (in float: whole-number division
  // would leave every point at the smallest width).
  const float share = static_cast<float>(i) / static_cast<float>(MaxIndex) * w;
  // The share is taken of MaxIndex, not of the current length, so a short trail stays thin. With
  // MaxIndex 10 and w 0.02, point 5 gets 0.01. The minimum applies on both sides, hence the
  // negated bound for negative w.
  const float width = w >= 0.f ? std::max(share, mMinWith) : std::min(share, -mMinWith);
  const Vector3 turned = mRotationMatrix.MultiplyVector(Vector3(d.x, d.y, 0.f));
  return mPaths[static_cast<std::size_t>(i)] + Vector2(turned.x, turned.y) * width;
}

std::vector<ScratchVer> KPScratchRender::GenerateVextexes() const {
  std::vector<ScratchVer> out;
  const int n = static_cast<int>(mPaths.size());
  // The outline is built on the points between the first and the last, so it takes three to have
  // one.
  if (n < 3) return out;
  const Color edge = mTopColor * 0.5f + mBottomColor * 0.5f;
  const auto& p = mPaths;
  auto at = [&](Vector2 v, Color c) { out.push_back({Vector3(v.x, v.y, mZValue), c}); };
  auto P = [&](int k) { return p[static_cast<std::size_t>(k)]; };
  std::vector<Vector2> upper(static_cast<std::size_t>(n)), lower(static_cast<std::size_t>(n));
  for (int k = 1; k <= n - 2; ++k) {
    upper[static_cast<std::size_t>(k)] = CalcVerticalPoint(k, k + 1, mScratchWith);
    // Mirrors the upper point through the centre line: centre y 0.5 and upper y 0.52 give lower y
    // 0.48.
    lower[static_cast<std::size_t>(k)] = P(k) * 2.f - upper[static_cast<std::size_t>(k)];
  }
  auto U = [&](int k) { return upper[static_cast<std::size_t>(k)]; };
  auto L = [&](int k) { return lower[static_cast<std::size_t>(k)]; };
  // The last point only sets the direction and start of the tip; the triangles run from the point
  // before it straight to the tip.
  const Vector2 tip = P(n - 1) + Normalized(P(n - 1) - P(n - 2)) * mForwardLength;
  // Tail, upper side.
  at(P(0), edge), at(P(1), mMidColor), at(U(1), mTopColor);
  // Each step fills the band between the centre line and the upper edge with two triangles,
  // blending mMidColor into mTopColor. Both sides and the ends together make 12 + 12 * (n - 3)
  // vertices, so 96 for 10 points.
  for (int k = 1; k <= n - 3; ++k) {
    at(P(k), mMidColor), at(P(k + 1), mMidColor), at(U(k), mTopColor);
    at(U(k), mTopColor), at(U(k + 1), mTopColor), at(P(k + 1), mMidColor);
  }
  // The pointed tip beyond the last point.
  at(P(n - 2), mMidColor), at(tip, edge), at(CalcVerticalPoint(n - 2, n - 1, mScratchWith), mTopColor);
  at(P(n - 2), mMidColor), at(tip, edge), at(CalcVerticalPoint(n - 2, n - 1, -mScratchWith), mBottomColor);
  for (int k = 1; k <= n - 3; ++k) {
    at(P(k), mMidColor), at(P(k + 1), mMidColor), at(L(k), mBottomColor);
    at(L(k), mBottomColor), at(L(k + 1), mBottomColor), at(P(k + 1), mMidColor);
  }
  // Tail, lower side.
  at(P(0), edge), at(P(1), mMidColor), at(CalcVerticalPoint(1, 2, -mScratchWith), mBottomColor);
  return out;
}

void KPScratchRender::Render() { Render(engine::Time::deltaTime()); }

void KPScratchRender::Render(float dt) {
  // Leaving here skips the ageing below as well as the drawing.
  if (!CanRender()) return;
  const std::vector<ScratchVer> vertices = GenerateVextexes();
  // Copies no more than mVertexes can hold; the drawing below uses the full local list.
  std::copy_n(vertices.begin(), std::min(vertices.size(), mVertexes.size()), mVertexes.begin());
  // Without a material nothing is drawn, yet the trail still ages.
  const int passes = mMaterial ? mMaterial->passCount() : 0;
  for (int pass = 0; pass < passes; ++pass) {
    mMaterial->SetPass(pass);
    engine::GL::PushMatrix();
    // Points are stored as fractions of the screen, so pixel 400 on a screen 800 wide is 0.5, and
    // the projection has to match that range.
    engine::GL::LoadOrtho();
    engine::GL::Begin(engine::GL::TRIANGLES);
    for (const ScratchVer& v : vertices) {
      engine::GL::Color(v.color);
      engine::GL::Vertex3(v.pos.x, v.pos.y, mZValue);
    }
    engine::GL::End();
    engine::GL::PopMatrix();
  }
  mDieoutTimeRec += dt;
  // Removes at most one tail point per call and drops the surplus time. With a die-out time of
  // 0.03 and frames of 0.016 seconds, a point goes every second frame.
  if (mDieoutTimeRec >= mDieoutTime) {
    mDieoutTimeRec = 0.f;
    if (!mPaths.empty()) mPaths.erase(mPaths.begin());
    mLastIndex = static_cast<int>(mPaths.size());
  }
}

void KPScratch::set_IsEnable(bool on) {
  mIsEnable = on;
  // The collider is made in Start, which applies mIsEnable itself, so a call before then is not
  // lost.
  if (mBoxCollider) mBoxCollider->set_enabled(on);
  for (auto& t : mRenders) t->Clear();
  for (auto& t : mHitScratchs) t->Clear();
}

void KPScratch::Configure(KPScratchRender& trail) const {
  trail.SetProperties(mMaterial, ScratchWith, ForwardLength, BottomColor, TopColor, MidColor, ZValue, DieoutTime, MinWith);
}

std::shared_ptr<KPScratchRender> KPScratch::NewTrail() {
  auto trail = std::make_shared<KPScratchRender>();
  if (engine::ParticleSystem* templ = Effect.get()) {
    // Each trail gets its own copy of the template effect, as several trails may emit at different
    // places at once.
    engine::GameObject* copy = engine::Instantiate(templ->gameObject());
    copy->set_name("ScratchRender--Effect");
    trail->Effect = copy->GetComponent<engine::ParticleSystem>();
    SetEmitting(trail->Effect.get(), false);
  }
  Configure(*trail);
  return trail;
}

std::shared_ptr<KPScratchRender> KPScratch::GetFreeRender() {
  // A trail with two points or fewer draws nothing, so reusing it wipes out nothing visible. A
  // released trail that is still fading is passed over, and the pool grows if none is free.
  for (auto it = mRenders.rbegin(); it != mRenders.rend(); ++it)
    if (!(*it)->IsUsed && (*it)->mPaths.size() <= 2) return *it;
  mRenders.push_back(NewTrail());
  return mRenders.back();
}

// Kept apart from the drag trails because OnPostRender gives those the component's settings each
// frame, which would overwrite the colours and widths passed to AddScratch.
std::shared_ptr<KPScratchRender> KPScratch::GetFreeHitScratch() {
  for (auto it = mHitScratchs.rbegin(); it != mHitScratchs.rend(); ++it)
    if (!(*it)->IsUsed && (*it)->mPaths.size() <= 2) return *it;
  mHitScratchs.push_back(NewTrail());
  return mHitScratchs.back();
}

std::shared_ptr<KPScratchRender> KPScratch::TrailOf(int finger) const {
  for (const auto& t : mRenders)
    if (t->IsUsed && t->Tag == finger) return t;
  return nullptr;
}

void KPScratch::AddScratch(Vector2 star, Vector2 end) {
  AddScratch(star, end, 0.01f, 0.01f, Color::yellow, Color::yellow, Color::yellow, 0.f, 0.03f, 0.001f);
}

void KPScratch::AddScratch(Vector2 star, Vector2 end, float with, float forwardLength, Color bottomColor,
                           Color topColor, Color midColor, float zvalue, float dieoutTime, float minWith) {
  auto trail = GetFreeHitScratch();
  trail->SetProperties(mMaterial, with, forwardLength, bottomColor, topColor, midColor, zvalue, dieoutTime, minWith);
  trail->AddScratch(star, end);
}

// Only the first trail follows. This call switches its effect and places it once; OnPostRender
// then adds the points and moves the effect. A null rect ends the following.
void KPScratch::Follow2DObject(engine::ui::RectTransform* rect, Vector2 offset) {
  mFollow2DObject = rect;
  mFollowOffset = offset;
  if (mRenders.empty()) return;
  engine::ParticleSystem* effect = mRenders.front()->Effect.get();
  if (!rect) {
    SetEmitting(effect, false);
    return;
  }
  SetEmitting(effect, true);
  if (effect) effect->transform()->set_position(rect->position());
}

void KPScratch::OnDragStart() {
  if (!mIsEnable) return;
  OnScratchDragBegin.Raise(this);
  auto trail = GetFreeRender();
  trail->IsUsed = true;
  trail->Tag = FingerId();
  // Removes up to two leftover points, which would otherwise join the old stroke to the new one.
  trail->Clear();
}

void KPScratch::OnDrag(Vector2 delta) {
  if (!mIsEnable) return;
  auto trail = TrailOf(FingerId());
  if (!trail) return;
  // Must come before the next line: it stops the first trail's emission, and that may be the very
  // trail being dragged.
  Follow2DObject(nullptr);
  SetEmitting(trail->Effect.get(), true);
  const Vector2 pointer = Pointer();
  const Vector2 screen = ScreenSize();
  trail->AddNewPoint(Divide(pointer, screen));
  if (engine::ParticleSystem* effect = trail->Effect.get()) {
    if (auto* camera = GetComponent<engine::Camera>())
      effect->transform()->set_position(camera->ScreenToWorldPoint(Vector3(pointer.x, pointer.y, HitPlaneDis)));
  }
  OnScratchDragMoving.Raise(this, Divide(delta, screen));
  engine::GameObject* target = HitTarget.get();
  if (!target) return;
  // The pointer position before this move, where the walk towards the current one starts.
  const Vector2 from = pointer - delta;
  const float length = delta.magnitude();
  const Vector2 dir = Normalized(delta);
  engine::Camera* camera = GetComponent<engine::Camera>();
  // Tests the path every 8 pixels so that a quick swipe does not jump over the target. A 20 pixel
  // move is tested at 0, 8 and 16, and the first hit ends the walk, so one call raises
  // OnTriggerHit at most once.
  for (float walked = 0.f; walked <= length; walked += 8.f) {
    const Vector2 at = from + dir * walked;
    engine::RaycastHit hit;
    if (ZNSceneUtils::IsScreenPointHitGameObject(Vector3(at.x, at.y, 0.f), target, camera, hit)) {
      OnTriggerHit.Raise(target, Divide(delta, screen), hit.point);
      return;
    }
    if (length == 0.f) break;
  }
}

void KPScratch::OnDragEnd() {
  if (!mIsEnable) return;
  if (auto trail = TrailOf(FingerId())) {
    // The points stay, so the released trail goes on fading and becomes free when two are left.
    trail->IsUsed = false;
    trail->Tag = KPScratchRender::kFree;
    SetEmitting(trail->Effect.get(), false);
  }
  OnScratchDragEnd.Raise(this);
}

void KPScratch::Clear() {
  for (auto& t : mRenders) t->Clear();
  for (auto& t : mHitScratchs) t->Clear();
  SetEmitting(Effect.get(), false);
}

void KPScratch::Awake() {
  // The material has to exist before GetFreeRender, which hands it to the new trail. That first
  // trail is the one Follow2DObject uses.
  mMaterial = std::make_shared<engine::Material>("KPShader/Scratch");
  SetEmitting(Effect.get(), false);
  GetFreeRender();
}

void KPScratch::Start() {
  auto* box = gameObject()->AddComponent<engine::BoxCollider>();
  box->size = Vector3(999, 999, 0);
  // Same distance as the one OnDrag uses to place the particle effect in front of the camera.
  box->center = Vector3(0, 0, HitPlaneDis);
  box->set_enabled(mIsEnable);
  mBoxCollider = box;
}

void KPScratch::OnEnable() {
  engine::SceneRenderer::Install();
  postRender_ = engine::SceneRenderer::afterCamera().Add([this](engine::Camera& camera) {
    // The event passes in the camera that has rendered; drawing for this component's own camera
    // only keeps trails from being drawn and aged again for others.
    if (&camera == GetComponent<engine::Camera>()) OnPostRender();
  });
}

void KPScratch::OnDisable() {
  // The handler captures this component, so it has to be removed when the component is disabled.
  engine::SceneRenderer::afterCamera().Remove(postRender_);
  postRender_ = 0;
}

void KPScratch::OnPostRender() {
  if (!mIsEnable) return;
  const float dt = engine::Time::deltaTime();
  if (engine::ui::RectTransform* rect = mFollow2DObject.get(); rect && !mRenders.empty()) {
    engine::Camera* ui = mUICamera.get();
    const Vector2 screen = ScreenSize();
    // Without a UI camera the element's position is taken as screen pixels already. The offset is
    // a screen fraction: 0.1 on a width of 800 adds 80 pixels.
    Vector3 at = ui ? ui->WorldToScreenPoint(rect->position()) : rect->position();
    at.x += mFollowOffset.x * screen.x;
    at.y += mFollowOffset.y * screen.y;
    auto& first = mRenders.front();
    // Adds a point every frame, even when the element stands still, which replaces the points that
    // die out.
    first->AddNewPoint(Divide(Vector2(at.x, at.y), screen));
    if (engine::ParticleSystem* effect = first->Effect.get())
      effect->transform()->set_position(ui ? ui->ScreenToWorldPoint(at) : at);
  }
  for (auto& t : mHitScratchs) t->Render(dt);
  for (auto& t : mRenders) {
    // Applied each frame so that changed settings show at once on existing drag trails.
    Configure(*t);
    t->Render(dt);
  }
}

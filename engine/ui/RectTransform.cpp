/*
 * Places a rectangle relative to its parent's. The size is computed from the parent's size, the
 * anchors and sizeDelta_; the position is held only in localPosition_, and the anchored position
 * and offsets are derived from it on demand. Setters therefore note the old rectangle, and mostly
 * the anchored position too, before they write fields, then call RectChanged so that children are
 * shifted to match. The screen point functions go from a pixel to the rectangle's plane and on
 * into its local space.
 */
#include "engine/ui/RectTransform.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"

namespace engine::ui {

namespace {
Vector2 Lerp2(Vector2 a, Vector2 b, Vector2 t) { return {a.x + (b.x - a.x) * t.x, a.y + (b.y - a.y) * t.y}; }
Vector2 Mul2(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
bool Finite(Vector2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
}  // namespace

void RectTransform::Describe(Fields<RectTransform>& f) {
  f.Field("anchorMin", &RectTransform::anchorMin_)
      .Field("anchorMax", &RectTransform::anchorMax_)
      .Field("sizeDelta", &RectTransform::sizeDelta_)
      .Field("pivot", &RectTransform::pivot_);
  // The anchored position has no field of its own. Reading parks the value in
  // pendingAnchoredPosition_ until AdoptedAsTransform can turn it into a local position; writing
  // computes it afresh.
  f.list().push_back(FieldInfo{
      "anchoredPosition",
      [](void* o, const Json& v, ReadContext& ctx) {
        Serial<Vector2>::Read(v, static_cast<RectTransform*>(o)->pendingAnchoredPosition_, ctx);
      },
      [](const void* o, Json& v, WriteContext& ctx) {
        Serial<Vector2>::Write(v, static_cast<const RectTransform*>(o)->anchoredPosition(), ctx);
      }});
}

// Zero without a RectTransform parent, in which case the anchors add nothing and the size is
// sizeDelta_ alone.
Vector2 RectTransform::parentSize() const {
  auto* p = dynamic_cast<const RectTransform*>(parent_);
  return p ? p->rect().size() : Vector2::zero;
}

// The local origin is the pivot. In a parent 200 wide, anchors 0 and 1 with a sizeDelta of -20
// give a width of 180, and a pivot of 0.5 puts the left edge at -90.
Rect RectTransform::RectFor(Vector2 ps) const {
  Vector2 size = Mul2(ps, anchorMax_ - anchorMin_) + sizeDelta_;
  Vector2 pos = Mul2(pivot_, size) * -1.f;
  return Rect(pos, size);
}

Rect RectTransform::rect() const { return RectFor(parentSize()); }

// The point anchored positions are measured from: the pivot's fraction of the way between the
// anchors, in the parent's space. For a parent from -100 to 100, anchors 0.25 and 0.75 and pivot
// 0.5 it is -100 + 200 * 0.5 = 0.
Vector2 RectTransform::AnchorReference(Vector2 ps) const {
  auto* p = dynamic_cast<const RectTransform*>(parent_);
  Vector2 parentMin = p ? p->rect().min() : Vector2::zero;
  return parentMin + Mul2(ps, Lerp2(anchorMin_, anchorMax_, pivot_));
}


// Because this is derived, a change to the parent's rectangle would alter it; RectChanged shifts
// localPosition_ to prevent that.
Vector2 RectTransform::anchoredPosition() const {
  return Vector2(localPosition_.x, localPosition_.y) - AnchorReference(parentSize());
}

void RectTransform::ApplyAnchoredPosition(Vector2 anchored) {
  Vector2 p = AnchorReference(parentSize()) + anchored;
  localPosition_.x = p.x;
  localPosition_.y = p.y;
}

void RectTransform::set_anchoredPosition(Vector2 v) {
  ApplyAnchoredPosition(v);
  ++revision_;
}

Vector3 RectTransform::anchoredPosition3D() const {
  Vector2 a = anchoredPosition();
  return {a.x, a.y, localPosition_.z};
}

void RectTransform::set_anchoredPosition3D(Vector3 v) {
  localPosition_.z = v.z;
  set_anchoredPosition({v.x, v.y});
}

// Children keep their anchored positions when this rectangle changes.
void RectTransform::RectChanged(const Rect& before) {
  // Counted before the comparison below, since a caller may have moved the rectangle without
  // changing its shape.
  ++revision_;
  Rect now = rect();
  if (now.x == before.x && now.y == before.y && now.width == before.width && now.height == before.height) return;
  for (Transform* child : children_) {
    auto* rt = dynamic_cast<RectTransform*>(child);
    if (!rt) continue;
    Rect childBefore = rt->rect();
    // The anchor reference, relative to this rectangle's minimum corner, before and after.
    Vector2 anchorT = Lerp2(rt->anchorMin_, rt->anchorMax_, rt->pivot_);
    Vector2 refBefore = before.min() + Mul2(before.size(), anchorT);
    Vector2 refNow = now.min() + Mul2(now.size(), anchorT);
    // The child moves as far as its anchor reference did: when a parent with pivot 0.5 widens from
    // 100 to 200, its right edge goes from 50 to 100, so a child anchored at 1 moves by 50.
    rt->localPosition_.x += refNow.x - refBefore.x;
    rt->localPosition_.y += refNow.y - refBefore.y;
    rt->RectChanged(childBefore);
  }
}

// Runs a change to the anchors or size with the anchored position held. It has to be read first,
// because the reference point depends on the fields being changed, and is then applied against the
// new ones.
template <typename Change>
void RectTransform::ChangeRect(Change change) {
  Vector2 anchored = anchoredPosition();
  Rect before = rect();
  change();
  ApplyAnchoredPosition(anchored);
  RectChanged(before);
}

void RectTransform::set_anchorMin(Vector2 v) {
  ChangeRect([&] { anchorMin_ = v; });
}
void RectTransform::set_anchorMax(Vector2 v) {
  ChangeRect([&] { anchorMax_ = v; });
}
void RectTransform::set_sizeDelta(Vector2 v) {
  // An equal size returns early, so revision_ does not move.
  if (v.x == sizeDelta_.x && v.y == sizeDelta_.y) return;
  ChangeRect([&] { sizeDelta_ = v; });
}
void RectTransform::set_pivot(Vector2 v) {
  // The local position stays: the rectangle moves around it.
  Rect before = rect();
  // Written directly and not through ChangeRect, which would move localPosition_ to restore the
  // anchored position. With the anchors apart, the anchored position may read differently
  // afterwards.
  pivot_ = v;
  RectChanged(before);
}

// A point of the parent rectangle given as fractions of it, in the parent's space.
Vector2 RectTransform::ParentPoint(Vector2 fraction) const {
  auto* p = dynamic_cast<const RectTransform*>(parent_);
  Vector2 parentMin = p ? p->rect().min() : Vector2::zero;
  return parentMin + Mul2(parentSize(), fraction);
}

// The distance from the lower anchor point to the rectangle's minimum corner, both in the parent's
// space.
Vector2 RectTransform::offsetMin() const {
  return Vector2(localPosition_.x, localPosition_.y) + rect().min() - ParentPoint(anchorMin_);
}

Vector2 RectTransform::offsetMax() const {
  return Vector2(localPosition_.x, localPosition_.y) + rect().max() - ParentPoint(anchorMax_);
}

void RectTransform::set_offsetMin(Vector2 v) {
  Vector2 offset = v - offsetMin();
  Rect before = rect();
  Vector2 anchored = anchoredPosition();
  sizeDelta_ = sizeDelta_ - offset;
  // Keeps the maximum corner still. With a pivot of 0.25, moving the minimum corner by 20 cuts a
  // width of 100 to 80 and moves the pivot by 20 * 0.75 = 15, from 25 to 40.
  ApplyAnchoredPosition(anchored + Mul2(offset, Vector2::one - pivot_));
  RectChanged(before);
}

void RectTransform::set_offsetMax(Vector2 v) {
  Vector2 offset = v - offsetMax();
  Rect before = rect();
  Vector2 anchored = anchoredPosition();
  sizeDelta_ = sizeDelta_ + offset;
  // Here the minimum corner stays still: moving the maximum corner by 20 with a pivot of 0.25
  // moves the pivot by 5.
  ApplyAnchoredPosition(anchored + Mul2(offset, pivot_));
  RectChanged(before);
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
  int i = static_cast<int>(axis);
  Vector2 sd = sizeDelta_;
  // sizeDelta_ is what the anchors do not cover: for a size of 150 in a parent of 200, anchors
  // 0.25 and 0.75 cover 100, leaving 50.
  sd[i] = size - parentSize()[i] * (anchorMax_[i] - anchorMin_[i]);
  set_sizeDelta(sd);
}

void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
  int axis = (edge == Edge::Top || edge == Edge::Bottom) ? 1 : 0;
  bool end = edge == Edge::Top || edge == Edge::Right;
  float anchor = end ? 1.f : 0.f;
  Vector2 amin = anchorMin_, amax = anchorMax_, sd = sizeDelta_;
  amin[axis] = anchor;
  amax[axis] = anchor;
  sd[axis] = size;
  Rect before = rect();
  anchorMin_ = amin;
  anchorMax_ = amax;
  sizeDelta_ = sd;
  Vector2 anchored = anchoredPosition();
  // Converts the inset edge to the pivot's position. An inset of 10, size 40 and pivot 0.5 give 10
  // + 20 = 30 from the left edge, or -30 from the right.
  anchored[axis] = end ? -inset - size * (1.f - pivot_[axis]) : inset + size * pivot_[axis];
  ApplyAnchoredPosition(anchored);
  RectChanged(before);
}

// The order is lower left, upper left, upper right, lower right, and GetWorldCorners keeps it.
void RectTransform::GetLocalCorners(std::array<Vector3, 4>& c) const {
  Rect r = rect();
  c[0] = {r.xMin(), r.yMin(), 0.f};
  c[1] = {r.xMin(), r.yMax(), 0.f};
  c[2] = {r.xMax(), r.yMax(), 0.f};
  c[3] = {r.xMax(), r.yMin(), 0.f};
}

void RectTransform::GetWorldCorners(std::array<Vector3, 4>& c) const {
  GetLocalCorners(c);
  Matrix4x4 m = localToWorldMatrix();
  for (auto& p : c) p = m.MultiplyPoint3x4(p);
}

std::array<Vector3, 4> RectTransform::worldCorners() const {
  std::array<Vector3, 4> c;
  GetWorldCorners(c);
  return c;
}

void RectTransform::AdoptedAsTransform() {
  // The parent link and the anchors must be in place by now, since the reference point is computed
  // from them.
  ApplyAnchoredPosition(pendingAnchoredPosition_);
  ++revision_;
}

// Also null for an object with a plain Transform, so callers have one result to test.
RectTransform* RectOf(const GameObject* go) { return go ? dynamic_cast<RectTransform*>(go->transform()) : nullptr; }
RectTransform* RectOf(const Component* c) { return c ? RectOf(c->gameObject()) : nullptr; }

Vector2 WorldToScreenPoint(const Camera* camera, const Vector3& worldPoint) {
  if (!camera) return {worldPoint.x, worldPoint.y};
  Vector3 s = camera->WorldToScreenPoint(worldPoint);
  return {s.x, s.y};
}

bool ScreenPointToWorldPointInRectangle(const RectTransform* rt, Vector2 screenPoint, const Camera* camera,
                                        Vector3& worldPoint) {
  if (!rt || !Finite(screenPoint)) return false;
  if (!camera) {
    // Overlay space: world x and y are screen pixels; the point lands on the
    // rectangle's plane along z.
    Vector3 normal = rt->rotation() * Vector3::back;
    Vector3 origin = rt->position();
    Vector3 from(screenPoint.x, screenPoint.y, origin.z - 1.f);
    Vector3 dir = Vector3::forward;
    float denom = Vector3::Dot(dir, normal);
    // A rectangle seen edge-on is parallel to the ray, so there is no crossing point and the
    // division below would blow up.
    if (std::fabs(denom) < 1e-6f) return false;
    // A negative t is accepted here, unlike with a camera: a tilted plane may lie on either side
    // of the starting depth.
    float t = Vector3::Dot(origin - from, normal) / denom;
    worldPoint = from + dir * t;
    return true;
  }
  Ray ray = camera->ScreenPointToRay(Vector3(screenPoint.x, screenPoint.y, 0.f));
  Vector3 normal = rt->rotation() * Vector3::back;
  float denom = Vector3::Dot(ray.direction, normal);
  if (std::fabs(denom) < 1e-6f) return false;
  float t = Vector3::Dot(rt->position() - ray.origin, normal) / denom;
  // The plane is crossed behind the ray's origin, so the pointer is not over it.
  if (t < 0.f) return false;
  worldPoint = ray.GetPoint(t);
  return true;
}

bool ScreenPointToLocalPointInRectangle(const RectTransform* rt, Vector2 screenPoint, const Camera* camera,
                                        Vector2& localPoint) {
  // Scaled to nothing (a button that has yet to grow) it has no inverse, so
  // no point lands in it.
  if (!rt) return false;
  const Vector3 scale = rt->lossyScale();
  if (scale.x == 0.f || scale.y == 0.f) return false;
  Vector3 world;
  if (!ScreenPointToWorldPointInRectangle(rt, screenPoint, camera, world)) return false;
  Vector3 local = rt->InverseTransformPoint(world);
  if (!std::isfinite(local.x) || !std::isfinite(local.y)) return false;
  localPoint = {local.x, local.y};
  return true;
}

bool RectangleContainsScreenPoint(const RectTransform* rt, Vector2 screenPoint, const Camera* camera) {
  Vector2 local;
  if (!ScreenPointToLocalPointInRectangle(rt, screenPoint, camera, local)) return false;
  // Compared in local space, so the rectangle's rotation and scale are already accounted for.
  Rect r = rt->rect();
  // Edges inclusive, as pointer hits are.
  return local.x >= r.xMin() && local.x <= r.xMax() && local.y >= r.yMin() && local.y <= r.yMax();
}

}  // namespace engine::ui

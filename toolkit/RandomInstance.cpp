#include "toolkit/RandomInstance.h"

#include <cmath>

#include "engine/assets/Document.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Transform.h"

namespace {

// Redraws before the draw settles on a neighbouring value: a span that is
// barely wider than two steps makes the other values rare.
constexpr int kMaxRedraws = 64;

bool IsSelfOrDescendant(const engine::Transform* t, const engine::Transform* root) {
  for (; t; t = t->parent())
    if (t == root) return true;
  return false;
}

}  // namespace

void RandomInstance::SetTemplet(engine::GameObject* value) {
  if (value && !IsSelfOrDescendant(value->transform(), transform())) {
    engine::Log::Error("templet必须是当前GameObject的子节点");
    templet.reset();
    return;
  }
  templet = value;
}

float RandomInstance::DrawAxis(float span1, float span2, float step, float last) {
  const float span = span1 - span2;
  auto draw = [&] { return step * std::trunc((engine::Random::value() - 0.5f) * span / step); };
  float v = draw();
  if (!(std::fabs(span) >= step)) return v;
  // The largest multiple of the step the draw can reach; with none above
  // zero every draw gives 0, so a last value of 0 cannot be avoided.
  const double reach = std::floor(std::fabs(static_cast<double>(span)) / (2.0 * step));
  if (!(reach >= 1.0)) return v;
  for (int i = 0; i < kMaxRedraws && v == last; ++i) v = draw();
  if (v == last) {
    const double k = std::round(static_cast<double>(v) / step);
    v = static_cast<float>((k + 1.0 <= reach ? k + 1.0 : k - 1.0) * step);
  }
  return v;
}

engine::Vector3 RandomInstance::DrawVector(const engine::Vector3& a, const engine::Vector3& b, float step,
                                           const engine::Vector3& last) {
  engine::Vector3 out;
  out.x = DrawAxis(a.x, b.x, step, last.x);
  out.y = DrawAxis(a.y, b.y, step, last.y);
  out.z = DrawAxis(a.z, b.z, step, last.z);
  return out;
}

engine::GameObject* RandomInstance::MakeCopy() {
  engine::GameObject* original = templet.get();
  if (!original) return nullptr;
  engine::Transform* from = original->transform();
  engine::Transform* parent = from->parent();
  engine::GameObject* copy = engine::Instantiate(original, parent);
  if (!copy) {
    engine::Log::Error("RandomInstance: copying the template \"" + original->name() + "\" failed");
    return nullptr;
  }
  // A copy of the spawner's own object is a clone, not a spawner: left with
  // the spawner's components, every clone would make copies of its own.
  if (original == gameObject())
    for (RandomInstance* inherited : copy->GetComponents<RandomInstance>()) engine::DestroyImmediate(inherited);
  engine::Transform* t = copy->transform();
  if (t->parent() != parent) t->SetParent(parent, false);
  t->set_localPosition(from->localPosition());
  t->set_localRotation(from->localRotation());
  t->set_localScale(from->localScale());
  if (PosQuater > 0.f) {
    lastPos = DrawVector(RandomPos1, RandomPos2, PosQuater, lastPos);
    t->set_localPosition(lastPos);
  }
  if (RotQuater > 0.f) {
    lastRot = DrawVector(RandomRot1, RandomRot2, RotQuater, lastRot);
    t->set_localRotation(engine::Quaternion::Euler(lastRot));
  }
  ++timeNow;
  return copy;
}

void RandomInstance::Start() {
  SetTemplet(templet.get());
  if (templet && RandomTime > 0.f && (PosQuater > 0.f || RotQuater > 0.f)) ScheduleNext();
}

void RandomInstance::OnDestroy() { CancelInvoke(); }

void RandomInstance::ScheduleNext() {
  Invoke([this] { OnTimer(); }, RandomTime);
}

void RandomInstance::OnTimer() {
  if (!templet) {
    engine::Log::Warning("RandomInstance on \"" + gameObject()->name() + "\": the template is gone; no more copies");
    return;
  }
  if (!MakeCopy()) return;
  if (timeNow < Num || Num <= 0) ScheduleNext();
}

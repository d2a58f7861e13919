#include "shell/lua/Injection.h"

#include <cmath>

float AnimationCurve::Evaluate(float time) const {
  if (keys.empty()) return 0.f;
  if (keys.size() == 1 || !(time > keys.front().time)) return keys.front().value;
  if (time >= keys.back().time) return keys.back().value;
  std::size_t i = 1;
  while (i < keys.size() && keys[i].time < time) ++i;
  const Keyframe& a = keys[i - 1];
  const Keyframe& b = keys[i];
  const float span = b.time - a.time;
  if (!(span > 0.f)) return b.value;
  // An infinite tangent is a step: hold the earlier key's value.
  if (!std::isfinite(a.outTangent) || !std::isfinite(b.inTangent)) return a.value;
  const float t = (time - a.time) / span;
  const float t2 = t * t;
  const float t3 = t2 * t;
  const float h00 = 2.f * t3 - 3.f * t2 + 1.f;
  const float h10 = t3 - 2.f * t2 + t;
  const float h01 = -2.f * t3 + 3.f * t2;
  const float h11 = t3 - t2;
  return h00 * a.value + h10 * span * a.outTangent + h01 * b.value + h11 * span * b.inTangent;
}

engine::Object* ObjectField::get() const {
  if (asset) return asset->IsAlive() ? asset.get() : nullptr;
  return object.get();
}

void Injection::Describe(engine::Fields<Injection>& f) {
  f.Field("remark", &Injection::remark)
      .Field("name", &Injection::name)
      .Field("valueType", &Injection::valueType)
      .Field("objValue", &Injection::objValue)
      .Field("listObjValue", &Injection::listObjValue)
      .Field("strValue", &Injection::strValue)
      .Field("intValue", &Injection::intValue)
      .Field("floatValue", &Injection::floatValue)
      .Field("vec2Value", &Injection::vec2Value)
      .Field("vec3Value", &Injection::vec3Value)
      .Field("listStrValue", &Injection::listStrValue)
      .Field("atlasValue", &Injection::atlasValue)
      .Field("aniCurve", &Injection::aniCurve);
}

namespace engine {

void Serial<ObjectField>::Read(const Json& v, ObjectField& out, ReadContext& ctx) {
  out = ObjectField();
  if (v.is_null()) return;
  if (v.is_object() && (v.contains("$asset") || v.contains("$liveAsset"))) {
    out.asset = detail::ResolveAsset(v, typeid(Asset), ctx);
    return;
  }
  Serial<Ref<Object>>::Read(v, out.object, ctx);
}

void Serial<ObjectField>::Write(Json& v, const ObjectField& in, WriteContext& ctx) {
  if (in.asset) v = detail::AssetReference(in.asset, ctx);
  else Serial<Ref<Object>>::Write(v, in.object, ctx);
}

}  // namespace engine

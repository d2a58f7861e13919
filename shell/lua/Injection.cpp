/*
 * Describes the named values for loading and saving, and resolves the object fields among them. An
 * ObjectField is either an asset or a scene reference, and reading, writing and get() each look at
 * the asset side first.
 */
#include "shell/lua/Injection.h"

#include <cmath>

engine::Object* ObjectField::get() const {
  // A set asset decides alone: once it is no longer alive the answer is null, with no fallback to
  // object.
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
  // Cleared first, so reading null or a reference into a used field leaves no old asset behind to
  // win in get().
  out = ObjectField();
  if (v.is_null()) return;
  if (v.is_object() && (v.contains("$asset") || v.contains("$liveAsset"))) {
    out.asset = detail::ResolveAsset(v, typeid(Asset), ctx);
    return;
  }
  // Anything without an asset key, such as {"$ref": path}, is read as a scene reference.
  Serial<Ref<Object>>::Read(v, out.object, ctx);
}

void Serial<ObjectField>::Write(Json& v, const ObjectField& in, WriteContext& ctx) {
  if (in.asset) v = detail::AssetReference(in.asset, ctx);
  else Serial<Ref<Object>>::Write(v, in.object, ctx);
}

}  // namespace engine

#pragma once
// Named values that content sets on a Lua-bound component (or on a shared
// SceneInjections list) and the host hands to the script under their names.
// The host reads only `name`; `valueType` tells scripts and the editor which
// value field a record uses.
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/Math.h"

enum class ValueType : int {
  FloatValue = 0,
  IntValue = 1,
  StringValue = 2,
  Vector2Value = 3,
  Vector3Value = 4,
  AtlasValue = 5,
  AniCurveValue = 6,
  ObjectValue = 7,
  ListObjectValue = 8,
};

using engine::AnimationCurve;
using engine::Keyframe;

// A field holding an engine object: a scene object or component of the same
// document ({"$ref": path}) or an asset ({"$asset": path}), which the field
// keeps loaded.
struct ObjectField {
  engine::Ref<engine::Object> object;
  std::shared_ptr<engine::Asset> asset;

  ObjectField() = default;
  explicit ObjectField(engine::Object* o) : object(o) {}
  explicit ObjectField(std::shared_ptr<engine::Asset> a) : asset(std::move(a)) {}
  // Null when unset or destroyed.
  engine::Object* get() const;
};

struct Injection {
  std::string remark;
  std::string name;
  ValueType valueType = ValueType::FloatValue;
  ObjectField objValue;
  std::vector<ObjectField> listObjValue;
  std::string strValue;
  int intValue = 0;
  float floatValue = 0.f;
  engine::Vector2 vec2Value;
  engine::Vector3 vec3Value;
  std::vector<std::string> listStrValue;
  ObjectField atlasValue;
  AnimationCurve aniCurve;

  static void Describe(engine::Fields<Injection>& f);
};

// A list of named values several Lua-bound components can share.
class SceneInjections : public engine::Component {
 public:
  std::vector<Injection> variables;

  static void Describe(engine::Fields<SceneInjections>& f) { f.Field("variables", &SceneInjections::variables); }
};

namespace engine {
template <>
struct Serial<ObjectField> {
  static void Read(const Json& v, ObjectField& out, ReadContext& ctx);
  static void Write(Json& v, const ObjectField& in, WriteContext& ctx);
};
}  // namespace engine

#include "engine/lua/EngineBindings.h"
#include "engine/lua/UiBindings.h"

#include <any>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/assets/ComponentFactory.h"
#include "engine/assets/Document.h"
#include "engine/assets/Resources.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Application.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/Prefs.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/lua/Bind.h"
#include "engine/lua/LayerBindings.h"
#include "engine/lua/Registry.h"
#include "engine/math/Math.h"
#include "engine/net/WebRequest.h"
#include "engine/physics/Collider.h"
#include "engine/physics/LayerMask.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Ray.h"
#include "engine/render/Camera.h"

namespace engine::lua {

// ---- the Lua-side values ----------------------------------------------------

Routine RoutineValue::Take() {
  if (!slot_->routine) throw std::runtime_error("this host.engine.Routine has already been started");
  return std::move(slot_->routine);
}

Routine PollEveryFrame(std::function<bool()> fn) {
  while (fn && fn()) co_await NextFrame{};
}

namespace {

constexpr int kMaxJsonDepth = 100;

void PushJson(lua_State* L, const Json& j, int depth) {
  if (depth > kMaxJsonDepth) throw ConversionError("JSON value nested deeper than 100 levels");
  detail::EnsureStack(L, 4);
  switch (j.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: lua_pushnil(L); break;
    case Json::value_t::boolean: lua_pushboolean(L, j.get<bool>() ? 1 : 0); break;
    case Json::value_t::number_integer: lua_pushinteger(L, static_cast<lua_Integer>(j.get<std::int64_t>())); break;
    case Json::value_t::number_unsigned: {
      const auto u = j.get<std::uint64_t>();
      if (std::in_range<lua_Integer>(u)) lua_pushinteger(L, static_cast<lua_Integer>(u));
      else lua_pushnumber(L, static_cast<lua_Number>(u));
      break;
    }
    case Json::value_t::number_float: lua_pushnumber(L, j.get<double>()); break;
    case Json::value_t::string: {
      const auto& s = j.get_ref<const std::string&>();
      lua_pushlstring(L, s.data(), s.size());
      break;
    }
    case Json::value_t::binary: {
      const auto& b = j.get_binary();
      lua_pushlstring(L, reinterpret_cast<const char*>(b.data()), b.size());
      break;
    }
    case Json::value_t::array: {
      lua_createtable(L, static_cast<int>(std::min<std::size_t>(j.size(), 1 << 20)), 0);
      lua_Integer i = 0;
      for (const auto& e : j) {
        PushJson(L, e, depth + 1);
        lua_rawseti(L, -2, ++i);
      }
      break;
    }
    case Json::value_t::object: {
      lua_createtable(L, 0, static_cast<int>(std::min<std::size_t>(j.size(), 1 << 20)));
      for (const auto& [k, v] : j.items()) {
        lua_pushlstring(L, k.data(), k.size());
        PushJson(L, v, depth + 1);
        lua_rawset(L, -3);
      }
      break;
    }
  }
}

Json ReadJson(lua_State* L, int idx, int depth) {
  idx = lua_absindex(L, idx);
  switch (lua_type(L, idx)) {
    case LUA_TNONE:
    case LUA_TNIL: return nullptr;
    case LUA_TBOOLEAN: return lua_toboolean(L, idx) != 0;
    case LUA_TNUMBER:
      if (lua_isinteger(L, idx)) return static_cast<std::int64_t>(lua_tointeger(L, idx));
      return static_cast<double>(lua_tonumber(L, idx));
    case LUA_TSTRING: {
      std::size_t len = 0;
      const char* s = lua_tolstring(L, idx, &len);
      return std::string(s, len);
    }
    case LUA_TTABLE: break;
    default: detail::ThrowExpected(L, idx, "a JSON value (nil, boolean, number, string or table)");
  }
  if (depth >= kMaxJsonDepth) throw ConversionError("table nested deeper than 100 levels (or inside itself)");
  detail::EnsureStack(L, 6);
  const auto n = static_cast<lua_Integer>(lua_rawlen(L, idx));
  // A sequence has exactly the keys 1..n.
  lua_Integer keys = 0;
  bool sequence = n > 0;
  lua_pushnil(L);
  while (lua_next(L, idx) != 0) {
    ++keys;
    if (!lua_isinteger(L, -2) || lua_tointeger(L, -2) < 1 || lua_tointeger(L, -2) > n) sequence = false;
    lua_pop(L, 1);
  }
  if (sequence && keys == n) {
    Json arr = Json::array();
    for (lua_Integer i = 1; i <= n; ++i) {
      lua_rawgeti(L, idx, i);
      arr.push_back(ReadJson(L, -1, depth + 1));
      lua_pop(L, 1);
    }
    return arr;
  }
  Json obj = Json::object();
  lua_pushnil(L);
  while (lua_next(L, idx) != 0) {
    std::string key;
    const int kt = lua_type(L, -2);
    if (kt == LUA_TSTRING) {
      std::size_t len = 0;
      const char* k = lua_tolstring(L, -2, &len);
      key.assign(k, len);
    } else if (kt == LUA_TNUMBER) {
      lua_pushvalue(L, -2);  // converting a copy keeps lua_next's key intact
      key = lua_tostring(L, -1);
      lua_pop(L, 1);
    } else {
      throw ConversionError("table key of type " + detail::TypeText(L, -2) + " has no JSON form");
    }
    obj[key] = ReadJson(L, -1, depth + 1);
    lua_pop(L, 1);
  }
  return obj;
}

}  // namespace

void Convert<JsonValue>::Push(lua_State* L, const JsonValue& v) { PushJson(L, v.value, 0); }

JsonValue Convert<JsonValue>::Get(lua_State* L, int idx) {
  const int top = lua_gettop(L);
  try {
    JsonValue v{ReadJson(L, idx, 0)};
    lua_settop(L, top);
    return v;
  } catch (...) {
    lua_settop(L, top);
    throw;
  }
}

bool Convert<JsonValue>::Is(lua_State* L, int idx) {
  const int t = lua_type(L, idx);
  return t == LUA_TNONE || t == LUA_TNIL || t == LUA_TBOOLEAN || t == LUA_TNUMBER || t == LUA_TSTRING ||
         t == LUA_TTABLE;
}

// ---- helpers ----------------------------------------------------------------

namespace {

// Functions placed straight under host.engine (host.engine.WaitForSeconds(1)).
struct EngineFunctions {};

// "Camera", "engine.Camera" and "host.engine.Camera" all name the same class.
std::string_view CleanTypeName(std::string_view name) {
  if (name.starts_with("host.")) name.remove_prefix(5);
  return name;
}

// The bound class a script names by its dotted name or by its last segment.
const detail::ClassDesc* BoundClassNamed(std::string_view name) {
  auto& reg = detail::Registry::Get();
  reg.Finalize();
  if (const detail::ClassDesc* c = reg.FindClass(name)) return c;
  for (const auto& c : reg.classes()) {
    std::string_view full = c->name;
    const auto dot = full.rfind('.');
    if (dot != std::string_view::npos && full.substr(dot + 1) == name) return c.get();
  }
  return nullptr;
}

// A component is of the named type when its type name is that name (the
// factory's names, simple class names) or its bound class derives from the
// bound class of that name (so "Component" and "Collider" match subclasses).
struct TypeQuery {
  std::string name;
  const detail::ClassDesc* cls = nullptr;

  explicit TypeQuery(std::string_view typeName) : name(CleanTypeName(typeName)) {
    cls = BoundClassNamed(name);
    if (const auto dot = name.rfind('.'); dot != std::string::npos && cls) name = name.substr(dot + 1);
  }
  bool Matches(const Component* c) const {
    if (!c || !Listed(c)) return false;
    if (cls) {
      const detail::ClassDesc* have = detail::Registry::Get().FindClass(typeid(*c));
      if (have && detail::IsA(have, cls)) return true;
    }
    return c->TypeName() == name;  // unbound classes by their type name
  }
};

Component* FirstComponent(const GameObject* go, const TypeQuery& q) {
  if (!go) return nullptr;
  for (const auto& c : go->components())
    if (q.Matches(c.get())) return c.get();
  return nullptr;
}

std::vector<Component*> AllComponents(const GameObject* go, const TypeQuery& q) {
  std::vector<Component*> out;
  if (!go) return out;
  for (const auto& c : go->components())
    if (q.Matches(c.get())) out.push_back(c.get());
  return out;
}

Component* ComponentInChildren(const GameObject* go, const TypeQuery& q, bool includeInactive) {
  Component* found = nullptr;
  if (!go) return found;
  World::Walk(const_cast<GameObject*>(go), [&](GameObject* g) {
    if (!found && (includeInactive || g->activeInHierarchy())) found = FirstComponent(g, q);
  });
  return found;
}

std::vector<Component*> ComponentsInChildren(const GameObject* go, const TypeQuery& q, bool includeInactive) {
  std::vector<Component*> out;
  if (!go) return out;
  World::Walk(const_cast<GameObject*>(go), [&](GameObject* g) {
    if (!includeInactive && !g->activeInHierarchy()) return;
    for (Component* c : AllComponents(g, q)) out.push_back(c);
  });
  return out;
}

Component* ComponentInParent(const GameObject* go, const TypeQuery& q) {
  for (const GameObject* g = go; g; g = ParentObject(g))
    if (Component* c = FirstComponent(g, q)) return c;
  return nullptr;
}

Component* AddComponentNamed(GameObject& go, const std::string& typeName) {
  const std::string name(CleanTypeName(typeName));
  const auto dot = name.rfind('.');
  const std::string simple = dot == std::string::npos ? name : name.substr(dot + 1);
  std::unique_ptr<Component> c = ComponentFactory::CreateComponent(simple);
  if (!c) {
    Log::Error("GameObject.AddComponent: no component type named '" + typeName + "'");
    return nullptr;
  }
  return go.AddComponent(std::move(c));
}

// The component lookups by type name, on GameObject and on Component.
template <typename B, typename Self>
void AddComponentLookups(B& b, GameObject* (*objectOf)(Self&)) {
  b.Method("GetComponent",
           [objectOf](Self& s, const std::string& type) { return FirstComponent(objectOf(s), TypeQuery(type)); })
      .Method("GetComponents",
              [objectOf](Self& s, const std::string& type) { return AllComponents(objectOf(s), TypeQuery(type)); })
      .Method("GetComponentInChildren",
              [objectOf](Self& s, const std::string& type, std::optional<bool> includeInactive) {
                return ComponentInChildren(objectOf(s), TypeQuery(type), includeInactive.value_or(false));
              })
      .Method("GetComponentsInChildren",
              [objectOf](Self& s, const std::string& type, std::optional<bool> includeInactive) {
                return ComponentsInChildren(objectOf(s), TypeQuery(type), includeInactive.value_or(false));
              })
      .Method("GetComponentInParent",
              [objectOf](Self& s, const std::string& type) { return ComponentInParent(objectOf(s), TypeQuery(type)); });
}

// SendMessage and friends: the argument arrives as std::any holding a
// std::string, int, float, bool or engine::lua::Table.
using SendFn = void (GameObject::*)(const std::string&, const std::any&, SendMessageOptions);

template <typename B, typename Self>
void AddMessageForms(B& b, std::string_view name, SendFn send, GameObject* (*objectOf)(Self&)) {
  auto sendTo = [send, objectOf](Self& s, const std::string& message, std::any arg,
                                 std::optional<SendMessageOptions> options) {
    if (GameObject* go = objectOf(s))
      (go->*send)(message, arg, options.value_or(SendMessageOptions::DontRequireReceiver));
  };
  b.Method(name, [sendTo](Self& s, const std::string& m) { sendTo(s, m, {}, std::nullopt); })
      .Method(name, [sendTo](Self& s, const std::string& m, const std::string& arg,
                             std::optional<SendMessageOptions> o) { sendTo(s, m, arg, o); })
      .Method(name, [sendTo](Self& s, const std::string& m, int arg, std::optional<SendMessageOptions> o) {
        sendTo(s, m, arg, o);
      })
      .Method(name, [sendTo](Self& s, const std::string& m, float arg, std::optional<SendMessageOptions> o) {
        sendTo(s, m, arg, o);
      })
      .Method(name, [sendTo](Self& s, const std::string& m, bool arg, std::optional<SendMessageOptions> o) {
        sendTo(s, m, arg, o);
      })
      .Method(name, [sendTo](Self& s, const std::string& m, Table arg, std::optional<SendMessageOptions> o) {
        sendTo(s, m, arg, o);
      })
      .Method(name, [sendTo](Self& s, const std::string& m, std::nullptr_t, std::optional<SendMessageOptions> o) {
        sendTo(s, m, {}, o);
      });
}

GameObject* ObjectOfGameObject(GameObject& g) { return &g; }
GameObject* ObjectOfComponent(Component& c) { return c.gameObject(); }

GameObject* Place(GameObject* go, std::optional<Vector3> position, std::optional<Quaternion> rotation) {
  if (!go) return go;
  if (position) go->transform()->set_position(*position);
  if (rotation) go->transform()->set_rotation(*rotation);
  return go;
}

// Object.Destroy, Instantiate and friends; Lua has no inherited statics, so
// GameObject's class table gets them too.
template <typename B>
void AddObjectStatics(B& b) {
  b.StaticMethod("Destroy", [](Object* o, std::optional<float> delay) { Destroy(o, delay.value_or(0.f)); })
      .StaticMethod("DestroyImmediate", [](Object* o) { DestroyImmediate(o); })
      .StaticMethod("DontDestroyOnLoad", [](Object* o) { DontDestroyOnLoad(o); })
      .StaticMethod("Instantiate",
                    [](GameObject* original, std::optional<Transform*> parent) {
                      return Instantiate(original, parent.value_or(nullptr));
                    })
      .StaticMethod("Instantiate",
                    [](const std::shared_ptr<ObjectTemplate>& t, std::optional<Transform*> parent) -> GameObject* {
                      return t ? Instantiate(*t, parent.value_or(nullptr)) : nullptr;
                    })
      .StaticMethod("Instantiate",
                    [](GameObject* original, const Vector3& position, const Quaternion& rotation,
                       std::optional<Transform*> parent) {
                      return Place(Instantiate(original, parent.value_or(nullptr)), position, rotation);
                    })
      .StaticMethod("Instantiate",
                    [](const std::shared_ptr<ObjectTemplate>& t, const Vector3& position, const Quaternion& rotation,
                       std::optional<Transform*> parent) -> GameObject* {
                      return t ? Instantiate(*t, position, rotation, parent.value_or(nullptr)) : nullptr;
                    });
}

// ---- Resources by type name -------------------------------------------------

std::map<std::string, const std::type_info*>& LoadableTypes() {
  static std::map<std::string, const std::type_info*> types = {
      {"Object", &typeid(Asset)},
      {"Asset", &typeid(Asset)},
      {"TextAsset", &typeid(TextAsset)},
      {"AudioClip", &typeid(AudioClip)},
      {"GameObject", &typeid(ObjectTemplate)},
      {"ObjectTemplate", &typeid(ObjectTemplate)},
      {"ScriptableObject", &typeid(ScriptableObject)},
  };
  return types;
}

// What Resources.Load(path, typeName) asks the resources for. Settings
// records load through the record decoder, so their own type is checked after.
struct LoadType {
  const std::type_info* type = nullptr;
  const TypeInfo* record = nullptr;
};

std::optional<LoadType> ResolveLoadType(const std::optional<std::string>& typeName, const char* caller = "Resources.Load") {
  if (!typeName) return LoadType{&typeid(Asset), nullptr};
  std::string name(CleanTypeName(*typeName));
  if (auto dot = name.rfind('.'); dot != std::string::npos) name = name.substr(dot + 1);
  auto& types = LoadableTypes();
  if (auto it = types.find(name); it != types.end()) return LoadType{it->second, nullptr};
  if (const TypeInfo* info = ComponentFactory::Find(name); info && !info->isComponent)
    return LoadType{&typeid(ScriptableObject), info};
  Log::Error(std::string(caller) + ": no loadable type named '" + *typeName + "'");
  return std::nullopt;
}

std::shared_ptr<Asset> CheckedRecord(std::shared_ptr<Asset> asset, const LoadType& t) {
  if (asset && t.record && ComponentFactory::InfoOf(*asset) != t.record) return nullptr;
  return asset;
}

std::shared_ptr<Asset> LoadNamed(const std::string& path, const std::optional<std::string>& typeName) {
  return LoadAsNamedType(typeName, "Resources.Load",
                         [&](const std::type_info& type) { return Resources::Load(path, type); });
}

std::shared_ptr<ResourceRequest> LoadNamedAsync(const std::string& path, const std::optional<std::string>& typeName) {
  auto t = ResolveLoadType(typeName);
  if (!t) {
    auto req = std::make_shared<ResourceRequest>();  // nothing to load: done, empty
    req->Complete();
    return req;
  }
  auto req = Resources::LoadAsync(path, *t->type);
  req->asset = CheckedRecord(std::move(req->asset), *t);
  return req;
}

// ---- math records -----------------------------------------------------------

void BindMath() {
  Record<Vector2>("engine.Vector2")
      .Field("x", &Vector2::x)
      .Field("y", &Vector2::y)
      .Method("magnitude", &Vector2::magnitude)
      .Method("sqrMagnitude", &Vector2::sqrMagnitude)
      .Method("normalized", &Vector2::normalized)
      .Method("Normalize", &Vector2::Normalize)
      .Method("Set", &Vector2::Set)
      .StaticMethod("New", [](std::optional<float> x, std::optional<float> y) { return Vector2(x.value_or(0), y.value_or(0)); })
      .StaticMethod("new", [](std::optional<float> x, std::optional<float> y) { return Vector2(x.value_or(0), y.value_or(0)); })
      .StaticProperty("zero", [] { return Vector2::zero; })
      .StaticProperty("one", [] { return Vector2::one; })
      .StaticProperty("up", [] { return Vector2::up; })
      .StaticProperty("down", [] { return Vector2::down; })
      .StaticProperty("left", [] { return Vector2::left; })
      .StaticProperty("right", [] { return Vector2::right; })
      .StaticMethod("Add", [](Vector2 a, Vector2 b) { return a + b; })
      .StaticMethod("Sub", [](Vector2 a, Vector2 b) { return a - b; })
      .StaticMethod("Mul", [](Vector2 a, float d) { return a * d; })
      .StaticMethod("Div", [](Vector2 a, float d) { return a / d; })
      .StaticMethod("Equals", [](Vector2 a, Vector2 b) { return a == b; })
      .StaticMethod("Dot", &Vector2::Dot)
      .StaticMethod("Distance", &Vector2::Distance)
      .StaticMethod("Lerp", &Vector2::Lerp)
      .StaticMethod("LerpUnclamped", &Vector2::LerpUnclamped)
      .StaticMethod("MoveTowards", &Vector2::MoveTowards)
      .StaticMethod("Scale", &Vector2::Scale)
      .StaticMethod("Min", &Vector2::Min)
      .StaticMethod("Max", &Vector2::Max)
      .StaticMethod("Angle", &Vector2::Angle)
      .StaticMethod("SignedAngle", &Vector2::SignedAngle)
      .StaticMethod("ClampMagnitude", &Vector2::ClampMagnitude)
      .StaticMethod("Perpendicular", &Vector2::Perpendicular)
      .StaticMethod("Reflect", &Vector2::Reflect);

  Record<Vector3>("engine.Vector3")
      .Field("x", &Vector3::x)
      .Field("y", &Vector3::y)
      .Field("z", &Vector3::z)
      .Method("magnitude", &Vector3::magnitude)
      .Method("sqrMagnitude", &Vector3::sqrMagnitude)
      .Method("normalized", &Vector3::normalized)
      .Method("Normalize", [](Vector3& v) { v.Normalize(); })
      .Method("Set", &Vector3::Set)
      .StaticMethod("New", [](std::optional<float> x, std::optional<float> y, std::optional<float> z) {
        return Vector3(x.value_or(0), y.value_or(0), z.value_or(0));
      })
      .StaticMethod("new", [](std::optional<float> x, std::optional<float> y, std::optional<float> z) {
        return Vector3(x.value_or(0), y.value_or(0), z.value_or(0));
      })
      .StaticProperty("zero", [] { return Vector3::zero; })
      .StaticProperty("one", [] { return Vector3::one; })
      .StaticProperty("up", [] { return Vector3::up; })
      .StaticProperty("down", [] { return Vector3::down; })
      .StaticProperty("left", [] { return Vector3::left; })
      .StaticProperty("right", [] { return Vector3::right; })
      .StaticProperty("forward", [] { return Vector3::forward; })
      .StaticProperty("back", [] { return Vector3::back; })
      .StaticMethod("Add", [](Vector3 a, Vector3 b) { return a + b; })
      .StaticMethod("Sub", [](Vector3 a, Vector3 b) { return a - b; })
      .StaticMethod("Mul", [](Vector3 a, float d) { return a * d; })
      .StaticMethod("Div", [](Vector3 a, float d) { return a / d; })
      .StaticMethod("Equals", [](Vector3 a, Vector3 b) { return a == b; })
      .StaticMethod("Dot", &Vector3::Dot)
      .StaticMethod("Cross", &Vector3::Cross)
      .StaticMethod("Magnitude", &Vector3::Magnitude)
      .StaticMethod("SqrMagnitude", &Vector3::SqrMagnitude)
      .StaticMethod("Normalize", [](Vector3 v) { return v.normalized(); })
      .StaticMethod("Distance", &Vector3::Distance)
      .StaticMethod("Lerp", &Vector3::Lerp)
      .StaticMethod("LerpUnclamped", &Vector3::LerpUnclamped)
      .StaticMethod("MoveTowards", &Vector3::MoveTowards)
      .StaticMethod("Scale", [](Vector3 a, Vector3 b) { return Vector3::Scale(a, b); })
      .StaticMethod("Min", &Vector3::Min)
      .StaticMethod("Max", &Vector3::Max)
      .StaticMethod("Angle", &Vector3::Angle)
      .StaticMethod("SignedAngle", &Vector3::SignedAngle)
      .StaticMethod("ClampMagnitude", &Vector3::ClampMagnitude)
      .StaticMethod("Project", &Vector3::Project)
      .StaticMethod("ProjectOnPlane", &Vector3::ProjectOnPlane)
      .StaticMethod("Reflect", &Vector3::Reflect);

  Record<Vector4>("engine.Vector4")
      .Field("x", &Vector4::x)
      .Field("y", &Vector4::y)
      .Field("z", &Vector4::z)
      .Field("w", &Vector4::w)
      .Method("magnitude", &Vector4::magnitude)
      .Method("sqrMagnitude", &Vector4::sqrMagnitude)
      .Method("normalized", &Vector4::normalized)
      .Method("Normalize", &Vector4::Normalize)
      .Method("Set", &Vector4::Set)
      .StaticMethod("New", [](std::optional<float> x, std::optional<float> y, std::optional<float> z,
                              std::optional<float> w) {
        return Vector4(x.value_or(0), y.value_or(0), z.value_or(0), w.value_or(0));
      })
      .StaticMethod("new", [](std::optional<float> x, std::optional<float> y, std::optional<float> z,
                              std::optional<float> w) {
        return Vector4(x.value_or(0), y.value_or(0), z.value_or(0), w.value_or(0));
      })
      .StaticProperty("zero", [] { return Vector4::zero; })
      .StaticProperty("one", [] { return Vector4::one; })
      .StaticMethod("Add", [](Vector4 a, Vector4 b) { return a + b; })
      .StaticMethod("Sub", [](Vector4 a, Vector4 b) { return a - b; })
      .StaticMethod("Mul", [](Vector4 a, float d) { return a * d; })
      .StaticMethod("Div", [](Vector4 a, float d) { return a / d; })
      .StaticMethod("Equals", [](Vector4 a, Vector4 b) { return a == b; })
      .StaticMethod("Dot", &Vector4::Dot)
      .StaticMethod("Distance", &Vector4::Distance)
      .StaticMethod("Lerp", &Vector4::Lerp)
      .StaticMethod("LerpUnclamped", &Vector4::LerpUnclamped)
      .StaticMethod("MoveTowards", &Vector4::MoveTowards)
      .StaticMethod("Scale", &Vector4::Scale)
      .StaticMethod("Min", &Vector4::Min)
      .StaticMethod("Max", &Vector4::Max)
      .StaticMethod("Project", &Vector4::Project);

  Record<Quaternion>("engine.Quaternion")
      .Field("x", &Quaternion::x)
      .Field("y", &Quaternion::y)
      .Field("z", &Quaternion::z)
      .Field("w", &Quaternion::w)
      .Method("eulerAngles", &Quaternion::eulerAngles)
      .Method("normalized", &Quaternion::normalized)
      .Method("Normalize", [](Quaternion& q) { q.Normalize(); })
      .Method("Set", &Quaternion::Set)
      .Method("ToAngleAxis",
              [](const Quaternion& q, Out<float>& angle, Out<Vector3>& axis) { q.ToAngleAxis(angle.value, axis.value); })
      .StaticMethod("New", [](std::optional<float> x, std::optional<float> y, std::optional<float> z,
                              std::optional<float> w) {
        return Quaternion(x.value_or(0), y.value_or(0), z.value_or(0), w.value_or(1));
      })
      .StaticMethod("new", [](std::optional<float> x, std::optional<float> y, std::optional<float> z,
                              std::optional<float> w) {
        return Quaternion(x.value_or(0), y.value_or(0), z.value_or(0), w.value_or(1));
      })
      .StaticProperty("identity", [] { return Quaternion::identity; })
      .StaticMethod("Mul", [](Quaternion a, Quaternion b) { return a * b; })
      .StaticMethod("MulVec3", [](Quaternion q, Vector3 v) { return q * v; })
      .StaticMethod("Equals", [](Quaternion a, Quaternion b) { return a == b; })
      .StaticMethod("Dot", &Quaternion::Dot)
      .StaticMethod("Normalize", [](Quaternion q) { return q.normalized(); })
      .StaticMethod("AngleAxis", &Quaternion::AngleAxis)
      .StaticMethod("Euler", [](float x, float y, float z) { return Quaternion::Euler(x, y, z); })
      .StaticMethod("Euler", [](Vector3 e) { return Quaternion::Euler(e); })
      .StaticMethod("LookRotation", [](Vector3 forward, std::optional<Vector3> up) {
        return Quaternion::LookRotation(forward, up.value_or(Vector3::up));
      })
      .StaticMethod("FromToRotation", &Quaternion::FromToRotation)
      .StaticMethod("Inverse", &Quaternion::Inverse)
      .StaticMethod("Angle", &Quaternion::Angle)
      .StaticMethod("Slerp", &Quaternion::Slerp)
      .StaticMethod("SlerpUnclamped", &Quaternion::SlerpUnclamped)
      .StaticMethod("Lerp", &Quaternion::Lerp)
      .StaticMethod("LerpUnclamped", &Quaternion::LerpUnclamped)
      .StaticMethod("RotateTowards", &Quaternion::RotateTowards);

  Record<Color>("engine.Color")
      .Field("r", &Color::r)
      .Field("g", &Color::g)
      .Field("b", &Color::b)
      .Field("a", &Color::a)
      .Method("grayscale", &Color::grayscale)
      .Method("maxColorComponent", &Color::maxColorComponent)
      .Method("linear", &Color::linear)
      .Method("gamma", &Color::gamma)
      .StaticMethod("New", [](float r, float g, float b, std::optional<float> a) { return Color(r, g, b, a.value_or(1)); })
      .StaticMethod("new", [](float r, float g, float b, std::optional<float> a) { return Color(r, g, b, a.value_or(1)); })
      .StaticProperty("white", [] { return Color::white; })
      .StaticProperty("black", [] { return Color::black; })
      .StaticProperty("red", [] { return Color::red; })
      .StaticProperty("green", [] { return Color::green; })
      .StaticProperty("blue", [] { return Color::blue; })
      .StaticProperty("clear", [] { return Color::clear; })
      .StaticProperty("yellow", [] { return Color::yellow; })
      .StaticProperty("cyan", [] { return Color::cyan; })
      .StaticProperty("magenta", [] { return Color::magenta; })
      .StaticProperty("gray", [] { return Color::gray; })
      .StaticProperty("grey", [] { return Color::grey; })
      .StaticMethod("Add", [](Color a, Color b) { return a + b; })
      .StaticMethod("Sub", [](Color a, Color b) { return a - b; })
      .StaticMethod("Mul", [](Color a, float d) { return a * d; })
      .StaticMethod("Mul", [](Color a, Color b) { return a * b; })
      .StaticMethod("Equals", [](Color a, Color b) { return a == b; })
      .StaticMethod("Lerp", &Color::Lerp)
      .StaticMethod("LerpUnclamped", &Color::LerpUnclamped)
      .StaticMethod("HSVToRGB", [](float h, float s, float v, std::optional<bool> hdr) {
        return Color::HSVToRGB(h, s, v, hdr.value_or(true));
      })
      .StaticMethod("RGBToHSV", [](Color rgb, Out<float>& h, Out<float>& s, Out<float>& v) {
        Color::RGBToHSV(rgb, h.value, s.value, v.value);
      });

  Record<Rect>("engine.Rect")
      .Field("x", &Rect::x)
      .Field("y", &Rect::y)
      .Field("width", &Rect::width)
      .Field("height", &Rect::height)
      .Method("xMin", &Rect::xMin)
      .Method("yMin", &Rect::yMin)
      .Method("xMax", &Rect::xMax)
      .Method("yMax", &Rect::yMax)
      .Method("position", &Rect::position)
      .Method("size", &Rect::size)
      .Method("center", &Rect::center)
      .Method("min", &Rect::min)
      .Method("max", &Rect::max)
      .Method("SetXMin", &Rect::SetXMin)
      .Method("SetYMin", &Rect::SetYMin)
      .Method("SetXMax", &Rect::SetXMax)
      .Method("SetYMax", &Rect::SetYMax)
      .Method("SetCenter", &Rect::SetCenter)
      .Method("Contains", [](const Rect& r, Vector3 p, std::optional<bool> allowInverse) {
        return r.Contains(p, allowInverse.value_or(false));
      })
      .Method("Overlaps", [](const Rect& r, Rect o, std::optional<bool> allowInverse) {
        return r.Overlaps(o, allowInverse.value_or(false));
      })
      .Method("NormalizedToPoint", &Rect::NormalizedToPoint)
      .Method("PointToNormalized", &Rect::PointToNormalized)
      .StaticMethod("New", [](float x, float y, float w, float h) { return Rect(x, y, w, h); })
      .StaticMethod("new", [](float x, float y, float w, float h) { return Rect(x, y, w, h); })
      .StaticMethod("MinMaxRect", &Rect::MinMaxRect)
      .StaticProperty("zero", [] { return Rect::zero; });

  Record<Bounds>("engine.Bounds")
      .Field("center", &Bounds::center)
      .Field("extents", &Bounds::extents)
      .Method("size", &Bounds::size)
      .Method("min", &Bounds::min)
      .Method("max", &Bounds::max)
      .Method("SetMinMax", &Bounds::SetMinMax)
      .Method("Contains", &Bounds::Contains)
      .Method("Encapsulate", [](Bounds& b, Vector3 p) { b.Encapsulate(p); })
      .Method("Intersects", &Bounds::Intersects)
      .Method("ClosestPoint", &Bounds::ClosestPoint)
      .StaticMethod("New", [](Vector3 center, Vector3 size) { return Bounds(center, size); })
      .StaticMethod("new", [](Vector3 center, Vector3 size) { return Bounds(center, size); });

  Record<Ray>("engine.Ray")
      .Field("origin", &Ray::origin)
      .Field("direction", &Ray::direction)
      .Method("GetPoint", [](const Ray& r, float d) { return Ray(r.origin, r.direction).GetPoint(d); })
      .StaticMethod("New", [](Vector3 origin, Vector3 direction) { return Ray(origin, direction); })
      .StaticMethod("new", [](Vector3 origin, Vector3 direction) { return Ray(origin, direction); });
}

// ---- scene objects ----------------------------------------------------------

void BindObjects() {
  auto object = Bind<Object>("engine.Object")
                    .Property("name", &Object::name, &Object::set_name)
                    .Method("GetInstanceID", &Object::GetInstanceID)
                    .Method("GetTypeName", &Object::TypeName);
  AddObjectStatics(object);

  auto go = Bind<GameObject>("engine.GameObject")
                .Base<Object>()
                .StaticMethod("Create", [](std::optional<std::string> name, std::optional<GameObject*> parent) {
                  return GameObject::Create(name.value_or("New Game Object"), parent.value_or(nullptr));
                })
                .StaticMethod("new", [](std::optional<std::string> name, std::optional<GameObject*> parent) {
                  return GameObject::Create(name.value_or("New Game Object"), parent.value_or(nullptr));
                })
                .StaticMethod("Find", &GameObject::Find)
                .StaticMethod("FindWithTag", &GameObject::FindWithTag)
                .StaticMethod("FindGameObjectWithTag", &GameObject::FindWithTag)
                .Method("SetActive", &GameObject::SetActive)
                .Property("activeSelf", &GameObject::activeSelf)
                .Property("activeInHierarchy", &GameObject::activeInHierarchy)
                .Field("layer", &GameObject::layer)
                .Field("tag", &GameObject::tag)
                .Method("CompareTag", &GameObject::CompareTag)
                .Property("transform", &GameObject::transform)
                .Property("scene", &GameObject::scene)
                .Method("AddComponent", &AddComponentNamed);
  AddComponentLookups(go, &ObjectOfGameObject);
  AddMessageForms(go, "SendMessage", &GameObject::SendMessage, &ObjectOfGameObject);
  AddMessageForms(go, "BroadcastMessage", &GameObject::BroadcastMessage, &ObjectOfGameObject);
  AddMessageForms(go, "SendMessageUpwards", &GameObject::SendMessageUpwards, &ObjectOfGameObject);
  AddObjectStatics(go);

  auto component =
      Bind<Component>("engine.Component")
          .Base<Object>()
          .Property("gameObject", &Component::gameObject)
          .Property("transform", &Component::transform)
          .Property("enabled", &Component::enabled, &Component::set_enabled)
          .Property("isActiveAndEnabled", &Component::isActiveAndEnabled)
          .Property("name", &Component::name, &Component::set_name)
          .Property("tag", [](const Component& c) { return c.gameObject() ? c.gameObject()->tag : std::string(); })
          .Method("CompareTag",
                  [](const Component& c, const std::string& t) { return c.gameObject() && c.gameObject()->CompareTag(t); })
          .Method("Invoke", [](Component& c, std::function<void()> fn, float delay) { c.Invoke(std::move(fn), delay); })
          .Method("InvokeRepeating", [](Component& c, std::function<void()> fn, float delay, float rate) {
            c.InvokeRepeating(std::move(fn), delay, rate);
          })
          .Method("CancelInvoke", &Component::CancelInvoke)
          .Method("IsInvoking", &Component::IsInvoking)
          .Method("StopAllRoutines", &Component::StopAllRoutines);
  AddComponentLookups(component, &ObjectOfComponent);
  AddMessageForms(component, "SendMessage", &GameObject::SendMessage, &ObjectOfComponent);
  AddMessageForms(component, "BroadcastMessage", &GameObject::BroadcastMessage, &ObjectOfComponent);

  Bind<Transform>("engine.Transform")
      .Base<Component>()
      .Property("position", &Transform::position, &Transform::set_position)
      .Property("localPosition", &Transform::localPosition, &Transform::set_localPosition)
      .Property("rotation", &Transform::rotation, &Transform::set_rotation)
      .Property("localRotation", &Transform::localRotation, &Transform::set_localRotation)
      .Property("eulerAngles", &Transform::eulerAngles, &Transform::set_eulerAngles)
      .Property("localEulerAngles", &Transform::localEulerAngles, &Transform::set_localEulerAngles)
      .Property("localScale", &Transform::localScale, &Transform::set_localScale)
      .Property("lossyScale", &Transform::lossyScale)
      .Property("right", &Transform::right)
      .Property("up", &Transform::up)
      .Property("forward", &Transform::forward)
      .Property("parent", &Transform::parent, &Transform::set_parent)
      .Property("root", &Transform::root)
      .Property("childCount", &Transform::childCount)
      .Method("SetParent", [](Transform& t, Transform* parent, std::optional<bool> worldPositionStays) {
        t.SetParent(parent, worldPositionStays.value_or(true));
      })
      .Method("GetChild", &Transform::GetChild)
      .Method("Find", &Transform::Find)
      .Method("GetSiblingIndex", &Transform::GetSiblingIndex)
      .Method("SetSiblingIndex", &Transform::SetSiblingIndex)
      .Method("SetAsFirstSibling", &Transform::SetAsFirstSibling)
      .Method("SetAsLastSibling", &Transform::SetAsLastSibling)
      .Method("IsChildOf", &Transform::IsChildOf)
      .Method("DetachChildren", &Transform::DetachChildren)
      .Method("Translate", [](Transform& t, Vector3 d, std::optional<bool> relativeToSelf) {
        t.Translate(d, relativeToSelf.value_or(true));
      })
      .Method("Translate", [](Transform& t, float x, float y, float z, std::optional<bool> relativeToSelf) {
        t.Translate(Vector3(x, y, z), relativeToSelf.value_or(true));
      })
      .Method("Rotate", [](Transform& t, Vector3 e, std::optional<bool> relativeToSelf) {
        t.Rotate(e, relativeToSelf.value_or(true));
      })
      .Method("Rotate", [](Transform& t, float x, float y, float z, std::optional<bool> relativeToSelf) {
        t.Rotate(Vector3(x, y, z), relativeToSelf.value_or(true));
      })
      .Method("LookAt", [](Transform& t, Transform& target, std::optional<Vector3> worldUp) {
        t.LookAt(target.position(), worldUp.value_or(Vector3::up));
      })
      .Method("LookAt", [](Transform& t, Vector3 target, std::optional<Vector3> worldUp) {
        t.LookAt(target, worldUp.value_or(Vector3::up));
      })
      .Method("TransformPoint", [](const Transform& t, Vector3 p) { return t.TransformPoint(p); })
      .Method("TransformPoint", [](const Transform& t, float x, float y, float z) { return t.TransformPoint({x, y, z}); })
      .Method("InverseTransformPoint", [](const Transform& t, Vector3 p) { return t.InverseTransformPoint(p); })
      .Method("InverseTransformPoint",
              [](const Transform& t, float x, float y, float z) { return t.InverseTransformPoint({x, y, z}); })
      .Method("TransformDirection", &Transform::TransformDirection)
      .Method("InverseTransformDirection", &Transform::InverseTransformDirection)
      .Method("TransformVector", &Transform::TransformVector);

  Enum<SendMessageOptions>("engine.SendMessageOptions")
      .Value("RequireReceiver", SendMessageOptions::RequireReceiver)
      .Value("DontRequireReceiver", SendMessageOptions::DontRequireReceiver);
}

// ---- time, input, screen, application, log, preferences ---------------------

void BindFrameAndDevice() {
  Bind<Time>("engine.Time")
      .StaticProperty("deltaTime", &Time::deltaTime)
      .StaticProperty("unscaledDeltaTime", &Time::unscaledDeltaTime)
      .StaticProperty("time", &Time::time)
      .StaticProperty("unscaledTime", &Time::unscaledTime)
      .StaticProperty("fixedDeltaTime", &Time::fixedDeltaTime, &Time::set_fixedDeltaTime)
      .StaticProperty("fixedTime", &Time::fixedTime)
      .StaticProperty("timeScale", &Time::timeScale, &Time::set_timeScale)
      .StaticProperty("maximumDeltaTime", &Time::maximumDeltaTime, &Time::set_maximumDeltaTime)
      .StaticProperty("frameCount", &Time::frameCount)
      .StaticProperty("realtimeSinceStartup", &Time::realtimeSinceStartup);

  Record<Touch>("engine.Touch")
      .Field("fingerId", &Touch::fingerId)
      .Field("position", &Touch::position)
      .Field("deltaPosition", &Touch::deltaPosition)
      .Field("deltaTime", &Touch::deltaTime)
      .Field("tapCount", &Touch::tapCount)
      .Field("phase", &Touch::phase);

  Bind<Input>("engine.Input")
      .StaticProperty("touchCount", &Input::touchCount)
      .StaticMethod("GetTouch", &Input::GetTouch)
      .StaticProperty("touches", &Input::touches)
      .StaticProperty("multiTouchEnabled", &Input::multiTouchEnabled, &Input::set_multiTouchEnabled)
      .StaticProperty("touchSupported", &Input::touchSupported)
      .StaticMethod("GetMouseButton", &Input::GetMouseButton)
      .StaticMethod("GetMouseButtonDown", &Input::GetMouseButtonDown)
      .StaticMethod("GetMouseButtonUp", &Input::GetMouseButtonUp)
      .StaticProperty("mousePosition", &Input::mousePosition)
      .StaticMethod("GetKey", &Input::GetKey)
      .StaticMethod("GetKeyDown", &Input::GetKeyDown)
      .StaticMethod("GetKeyUp", &Input::GetKeyUp)
      .StaticProperty("anyKey", &Input::anyKey)
      .StaticProperty("anyKeyDown", &Input::anyKeyDown);

  Enum<TouchPhase>("engine.TouchPhase")
      .Value("Began", TouchPhase::Began)
      .Value("Moved", TouchPhase::Moved)
      .Value("Stationary", TouchPhase::Stationary)
      .Value("Ended", TouchPhase::Ended)
      .Value("Canceled", TouchPhase::Canceled);

  auto keys = Enum<KeyCode>("engine.KeyCode");
  keys.Value("None", KeyCode::None)
      .Value("Backspace", KeyCode::Backspace)
      .Value("Tab", KeyCode::Tab)
      .Value("Return", KeyCode::Return)
      .Value("Escape", KeyCode::Escape)
      .Value("Space", KeyCode::Space)
      .Value("Delete", KeyCode::Delete)
      .Value("UpArrow", KeyCode::UpArrow)
      .Value("DownArrow", KeyCode::DownArrow)
      .Value("RightArrow", KeyCode::RightArrow)
      .Value("LeftArrow", KeyCode::LeftArrow)
      .Value("Menu", KeyCode::Menu)
      .Value("Mouse0", KeyCode::Mouse0)
      .Value("Mouse1", KeyCode::Mouse1)
      .Value("Mouse2", KeyCode::Mouse2);
  for (int i = 0; i <= 9; ++i)
    keys.Value("Alpha" + std::to_string(i), static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + i));
  for (int i = 0; i < 26; ++i)
    keys.Value(std::string(1, static_cast<char>('A' + i)), static_cast<KeyCode>(static_cast<int>(KeyCode::A) + i));
  for (int i = 0; i < 12; ++i)
    keys.Value("F" + std::to_string(i + 1), static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + i));

  Bind<Screen>("engine.Screen")
      .StaticProperty("width", &Screen::width)
      .StaticProperty("height", &Screen::height)
      .StaticProperty("dpi", &Screen::dpi)
      .StaticProperty("safeArea", &Screen::safeArea)
      .StaticProperty("orientation", &Screen::orientation, &Screen::set_orientation)
      .StaticProperty("sleepNever", &Screen::sleepNever, &Screen::set_sleepNever);
  Enum<ScreenOrientation>("engine.ScreenOrientation")
      .Value("Portrait", ScreenOrientation::Portrait)
      .Value("PortraitUpsideDown", ScreenOrientation::PortraitUpsideDown)
      .Value("LandscapeLeft", ScreenOrientation::LandscapeLeft)
      .Value("LandscapeRight", ScreenOrientation::LandscapeRight)
      .Value("AutoRotation", ScreenOrientation::AutoRotation);

  Bind<Application>("engine.Application")
      .StaticProperty("version", &Application::version)
      .StaticProperty("identifier", &Application::identifier)
      .StaticProperty("productName", &Application::productName)
      .StaticProperty("platform", &Application::platform)
      .StaticProperty("systemLanguage", &Application::systemLanguage)
      .StaticProperty("internetReachability", &Application::internetReachability)
      .StaticProperty("targetFrameRate", &Application::targetFrameRate, &Application::set_targetFrameRate)
      .StaticProperty("runInBackground", &Application::runInBackground, &Application::set_runInBackground)
      .StaticProperty("isFocused", &Application::isFocused)
      .StaticProperty("isPaused", &Application::isPaused)
      .StaticProperty("isQuitting", &Application::isQuitting)
      .StaticProperty("persistentDataPath", &Paths::persistentDataPath)
      .StaticProperty("streamingAssetsPath", &Paths::streamingAssetsPath)
      .StaticProperty("temporaryCachePath", &Paths::temporaryCachePath)
      .StaticMethod("Quit", &Application::Quit)
      .StaticEvent("quitting", EventOf<&Application::quitting>())
      .StaticEvent("pauseChanged", EventOf<&Application::pauseChanged>())
      .StaticEvent("focusChanged", EventOf<&Application::focusChanged>());
  Enum<RuntimePlatform>("engine.RuntimePlatform")
      .Value("LinuxPlayer", RuntimePlatform::LinuxPlayer)
      .Value("Android", RuntimePlatform::Android)
      .Value("IPhonePlayer", RuntimePlatform::IPhonePlayer);
  Enum<SystemLanguage>("engine.SystemLanguage")
      .Value("Chinese", SystemLanguage::Chinese)
      .Value("English", SystemLanguage::English)
      .Value("ChineseSimplified", SystemLanguage::ChineseSimplified)
      .Value("ChineseTraditional", SystemLanguage::ChineseTraditional)
      .Value("Unknown", SystemLanguage::Unknown);
  Enum<NetworkReachability>("engine.NetworkReachability")
      .Value("NotReachable", NetworkReachability::NotReachable)
      .Value("ReachableViaCarrierDataNetwork", NetworkReachability::ReachableViaCarrierDataNetwork)
      .Value("ReachableViaLocalAreaNetwork", NetworkReachability::ReachableViaLocalAreaNetwork);

  // Log lines take any printable value, as print does.
  auto log = Bind<Log>("engine.Log");
  auto addLevel = [&log](std::string_view name, void (*write)(std::string_view)) {
    log.StaticMethod(name, [write](std::string_view m) { write(m); })
        .StaticMethod(name, [write](double v) {
          write(std::floor(v) == v && std::abs(v) < 1e15 ? std::to_string(static_cast<long long>(v)) : fmt::format("{}", v));
        })
        .StaticMethod(name, [write](bool v) { write(v ? "true" : "false"); })
        .StaticMethod(name, [write](std::nullptr_t) { write("nil"); });
  };
  addLevel("Info", &Log::Info);
  addLevel("Warning", &Log::Warning);
  addLevel("Error", &Log::Error);
  log.StaticProperty("enabled", &Log::Enabled, &Log::SetEnabled);

  Bind<Prefs>("engine.Prefs")
      .StaticMethod("SetInt", &Prefs::SetInt)
      .StaticMethod("GetInt", [](std::string_view key, std::optional<int> def) { return Prefs::GetInt(key, def.value_or(0)); })
      .StaticMethod("SetFloat", &Prefs::SetFloat)
      .StaticMethod("GetFloat",
                    [](std::string_view key, std::optional<float> def) { return Prefs::GetFloat(key, def.value_or(0.f)); })
      .StaticMethod("SetString", &Prefs::SetString)
      .StaticMethod("GetString",
                    [](std::string_view key, std::optional<std::string> def) {
                      return Prefs::GetString(key, def ? std::string_view(*def) : std::string_view());
                    })
      .StaticMethod("HasKey", &Prefs::HasKey)
      .StaticMethod("DeleteKey", &Prefs::DeleteKey)
      .StaticMethod("DeleteAll", &Prefs::DeleteAll)
      .StaticMethod("Save", &Prefs::Save);
}

// ---- scenes, assets, routines and waits -------------------------------------

void BindScenesAndAssets() {
  Bind<Scene>("engine.Scene")
      .Base<Object>()
      .Property("path", &Scene::path)
      .Property("handle", &Scene::handle)
      .Property("buildIndex", &Scene::buildIndex)
      .Property("isLoaded", &Scene::isLoaded)
      .Property("rootCount", &Scene::rootCount)
      .Method("GetRootGameObjects", [](const Scene& s) { return s.GetRootGameObjects(); });

  Bind<AsyncOperation>("engine.AsyncOperation")
      .Property("isDone", &AsyncOperation::isDone)
      .Property("progress", &AsyncOperation::progress)
      .Field("allowSceneActivation", &AsyncOperation::allowSceneActivation)
      .Field("priority", &AsyncOperation::priority)
      .Method("OnCompleted", [](AsyncOperation& op, std::function<void()> fn) {
        if (fn) op.OnCompleted([fn = std::move(fn)](AsyncOperation&) { fn(); });
      });

  Bind<SceneManager>("engine.SceneManager")
      .StaticMethod("LoadScene", [](const std::string& name, std::optional<LoadSceneMode> mode) {
        return SceneManager::LoadScene(name, mode.value_or(LoadSceneMode::Single));
      })
      .StaticMethod("LoadSceneAsync", [](const std::string& name, std::optional<LoadSceneMode> mode) {
        return SceneManager::LoadSceneAsync(name, mode.value_or(LoadSceneMode::Single));
      })
      .StaticMethod("UnloadSceneAsync", [](const std::string& name) { return SceneManager::UnloadSceneAsync(name); })
      .StaticMethod("UnloadSceneAsync", [](Scene* scene) { return SceneManager::UnloadSceneAsync(scene); })
      .StaticMethod("CanLoad", &SceneManager::CanLoad)
      .StaticMethod("GetActiveScene", &SceneManager::GetActiveScene)
      .StaticMethod("SetActiveScene", &SceneManager::SetActiveScene)
      .StaticMethod("GetSceneByName", &SceneManager::GetSceneByName)
      .StaticMethod("GetSceneAt", &SceneManager::GetSceneAt)
      .StaticProperty("sceneCount", &SceneManager::sceneCount)
      .StaticEvent("sceneLoaded", EventOf<&SceneManager::sceneLoaded>())
      .StaticEvent("sceneUnloaded", EventOf<&SceneManager::sceneUnloaded>())
      .StaticEvent("activeSceneChanged", EventOf<&SceneManager::activeSceneChanged>());
  Enum<LoadSceneMode>("engine.LoadSceneMode")
      .Value("Single", LoadSceneMode::Single)
      .Value("Additive", LoadSceneMode::Additive);

  Bind<Asset>("engine.Asset").Base<Object>().Property("sourcePath", &Asset::sourcePath);
  Bind<TextAsset>("engine.TextAsset")
      .Base<Asset>()
      .Property("text", &TextAsset::text)
      .Property("bytes", &TextAsset::bytes)
      .Property("size", &TextAsset::size);
  Bind<ScriptableObject>("engine.ScriptableObject").Base<Asset>();
  Bind<ObjectTemplate>("engine.ObjectTemplate").Base<Asset>();

  Bind<ResourceRequest>("engine.ResourceRequest")
      .Base<AsyncOperation>()
      .Property("asset", [](const ResourceRequest& r) { return r.asset; });
  Bind<Resources>("engine.Resources")
      .StaticMethod("Load", &LoadNamed)
      .StaticMethod("LoadAsync", &LoadNamedAsync)
      .StaticMethod("UnloadUnusedAssets", &Resources::UnloadUnusedAssets)
      .StaticMethod("UnloadAsset", &Resources::UnloadAsset);

  Bind<WebRequest>("engine.WebRequest")
      .Base<AsyncOperation>()
      .Property("url", &WebRequest::url)
      .Property("method", &WebRequest::method)
      .Property("responseCode", &WebRequest::responseCode)
      .Property("error", &WebRequest::error)
      .Property("text", &WebRequest::text)
      .Property("data", &WebRequest::data)
      .Property("isNetworkError", &WebRequest::isNetworkError)
      .Property("isHttpError", &WebRequest::isHttpError)
      .Property("downloadProgress", &WebRequest::downloadProgress)
      .Method("GetResponseHeader", &WebRequest::GetResponseHeader);

  Bind<WaitValue>("engine.Wait").Property("seconds", [](const WaitValue& w) { return w.seconds; });
  Bind<RoutineValue>("engine.Routine").Property("started", &RoutineValue::started);
  Bind<EngineFunctions>("engine")
      .StaticMethod("WaitForSeconds", [](float s) { return WaitValue::Seconds(s); })
      .StaticMethod("WaitForSecondsRealtime",
                    [](float s) { return WaitValue{WaitValue::Kind::SecondsRealtime, s, {}, {}}; })
      .StaticMethod("WaitForEndOfFrame", [] { return WaitValue{WaitValue::Kind::EndOfFrame, 0.f, {}, {}}; })
      .StaticMethod("WaitForFixedUpdate", [] { return WaitValue{WaitValue::Kind::FixedUpdate, 0.f, {}, {}}; })
      .StaticMethod("WaitForNextFrame", [] { return WaitValue{}; })
      .StaticMethod("WaitUntil",
                    [](std::function<bool()> p) { return WaitValue{WaitValue::Kind::Until, 0.f, std::move(p), {}}; })
      .StaticMethod("WaitWhile",
                    [](std::function<bool()> p) { return WaitValue{WaitValue::Kind::While, 0.f, std::move(p), {}}; })
      .StaticMethod("WaitForAsync", [](std::shared_ptr<AsyncOperation> op) {
        return WaitValue{WaitValue::Kind::Async, 0.f, {}, std::move(op)};
      });
}

// ---- cameras, ray casts, audio ----------------------------------------------

void BindCameraPhysicsAudio() {
  Bind<Camera>("engine.Camera")
      .Base<Component>()
      .StaticProperty("main", &Camera::main)
      .StaticProperty("allCameras", &Camera::allCameras)
      .Field("fieldOfView", &Camera::fieldOfView)
      .Field("orthographic", &Camera::orthographic)
      .Field("orthographicSize", &Camera::orthographicSize)
      .Field("nearClipPlane", &Camera::nearClipPlane)
      .Field("farClipPlane", &Camera::farClipPlane)
      .Field("depth", &Camera::depth)
      .Field("cullingMask", &Camera::cullingMask)
      .Field("rect", &Camera::rect)
      .Property("pixelRect", &Camera::pixelRect)
      .Property("pixelWidth", &Camera::pixelWidth)
      .Property("pixelHeight", &Camera::pixelHeight)
      .Property("aspect", &Camera::aspect, &Camera::set_aspect)
      .Method("ResetAspect", &Camera::ResetAspect)
      .Method("WorldToViewportPoint", &Camera::WorldToViewportPoint)
      .Method("WorldToScreenPoint", &Camera::WorldToScreenPoint)
      .Method("ViewportToWorldPoint", &Camera::ViewportToWorldPoint)
      .Method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint)
      .Method("ScreenToViewportPoint", &Camera::ScreenToViewportPoint)
      .Method("ViewportToScreenPoint", &Camera::ViewportToScreenPoint)
      .Method("ViewportPointToRay", &Camera::ViewportPointToRay)
      .Method("ScreenPointToRay", &Camera::ScreenPointToRay);

  Bind<Collider>("engine.Collider")
      .Base<Component>()
      .Field("isTrigger", &Collider::isTrigger)
      .Method("Raycast", [](Collider& c, const Ray& ray, Out<RaycastHit>& hit, std::optional<float> maxDistance) {
        return c.Raycast(Ray(ray.origin, ray.direction), &hit.value, maxDistance.value_or(Mathf::Infinity));
      });
  Bind<BoxCollider>("engine.BoxCollider")
      .Base<Collider>()
      .Field("center", &BoxCollider::center)
      .Field("size", &BoxCollider::size);
  Bind<SphereCollider>("engine.SphereCollider")
      .Base<Collider>()
      .Field("center", &SphereCollider::center)
      .Field("radius", &SphereCollider::radius);
  Bind<MeshCollider>("engine.MeshCollider").Base<Collider>();

  Record<RaycastHit>("engine.RaycastHit")
      .Field("point", &RaycastHit::point)
      .Field("normal", &RaycastHit::normal)
      .Field("distance", &RaycastHit::distance)
      .Field("collider", &RaycastHit::collider)
      .Field("triangleIndex", &RaycastHit::triangleIndex)
      .Field("textureCoord", &RaycastHit::textureCoord)
      .Field("barycentricCoordinate", &RaycastHit::barycentricCoordinate);

  // A ray from Lua is normalised here, as the Ray constructor does.
  Bind<Physics>("engine.Physics")
      .StaticField("DefaultRaycastLayers", &Physics::DefaultRaycastLayers)
      .StaticField("AllLayers", &Physics::AllLayers)
      .StaticMethod("Raycast",
                    [](const Ray& ray, Out<RaycastHit>& hit, std::optional<float> maxDistance,
                       std::optional<int> layerMask) {
                      return Physics::Raycast(Ray(ray.origin, ray.direction), &hit.value,
                                              maxDistance.value_or(Mathf::Infinity), layerMask.value_or(~0));
                    })
      .StaticMethod("Raycast",
                    [](Vector3 origin, Vector3 direction, Out<RaycastHit>& hit, std::optional<float> maxDistance,
                       std::optional<int> layerMask) {
                      return Physics::Raycast(origin, direction, &hit.value, maxDistance.value_or(Mathf::Infinity),
                                              layerMask.value_or(~0));
                    })
      .StaticMethod("RaycastAll",
                    [](const Ray& ray, std::optional<float> maxDistance, std::optional<int> layerMask) {
                      return Physics::RaycastAll(Ray(ray.origin, ray.direction), maxDistance.value_or(Mathf::Infinity),
                                                 layerMask.value_or(~0));
                    })
      .StaticMethod("RaycastAll", [](Vector3 origin, Vector3 direction, std::optional<float> maxDistance,
                                     std::optional<int> layerMask) {
        return Physics::RaycastAll(origin, direction, maxDistance.value_or(Mathf::Infinity), layerMask.value_or(~0));
      });

  Bind<LayerMask>("engine.LayerMask")
      .StaticMethod("NameToLayer", &LayerMask::NameToLayer)
      .StaticMethod("LayerToName", &LayerMask::LayerToName)
      .StaticMethod("GetMask", [](const std::vector<std::string>& names) { return LayerMask::GetMask(names); })
      .StaticMethod("GetMask", [](const std::string& a, std::optional<std::string> b, std::optional<std::string> c,
                                  std::optional<std::string> d) {
        std::vector<std::string> names{a};
        for (auto* n : {&b, &c, &d})
          if (*n) names.push_back(**n);
        return LayerMask::GetMask(names);
      });

  Bind<AudioClip>("engine.AudioClip")
      .Base<Asset>()
      .Property("length", &AudioClip::length)
      .Property("samples", &AudioClip::samples)
      .Property("channels", &AudioClip::channels)
      .Property("frequency", &AudioClip::frequency)
      .StaticMethod("Create", [](const std::string& name, float lengthSeconds, std::optional<int> channels,
                                 std::optional<int> frequency) {
        return AudioClip::Create(name, lengthSeconds, channels.value_or(1), frequency.value_or(44100));
      });
  Bind<AudioSource>("engine.AudioSource")
      .Base<Component>()
      .Property("clip", &AudioSource::clip, &AudioSource::set_clip)
      .Property("volume", &AudioSource::volume, &AudioSource::set_volume)
      .Property("pitch", &AudioSource::pitch, &AudioSource::set_pitch)
      .Property("loop", &AudioSource::loop, &AudioSource::set_loop)
      .Property("mute", &AudioSource::mute, &AudioSource::set_mute)
      .Property("playOnAwake", &AudioSource::playOnAwake, &AudioSource::set_playOnAwake)
      .Property("isPlaying", &AudioSource::isPlaying)
      .Property("time", &AudioSource::time, &AudioSource::set_time)
      .Method("Play", [](AudioSource& s) { s.Play(); })
      .Method("Play", [](AudioSource& s, float delay) { s.Play(delay); })
      .Method("PlayDelayed", &AudioSource::PlayDelayed)
      .Method("PlayOneShot", [](AudioSource& s, const std::shared_ptr<AudioClip>& clip, std::optional<float> scale) {
        s.PlayOneShot(clip, scale.value_or(1.f));
      })
      .Method("Stop", &AudioSource::Stop)
      .Method("Pause", &AudioSource::Pause)
      .Method("UnPause", &AudioSource::UnPause);
  Bind<AudioListener>("engine.AudioListener")
      .Base<Component>()
      .StaticProperty("volume", &AudioListener::volume, &AudioListener::set_volume);
}

}  // namespace

std::shared_ptr<Asset> LoadAsNamedType(const std::optional<std::string>& typeName, const char* caller,
                                       const std::function<std::shared_ptr<Asset>(const std::type_info&)>& load) {
  auto t = ResolveLoadType(typeName, caller);
  if (!t) return nullptr;
  return CheckedRecord(load(*t->type), *t);
}

void RegisterLoadableType(const std::string& typeName, const std::type_info& type) {
  LoadableTypes()[typeName] = &type;
}

void RegisterEngineBindings() {
  // The registry is the record of what is bound, so this runs again after ResetBindings().
  if (detail::Registry::Get().FindClass(typeid(EngineFunctions))) return;
  BindMath();
  BindObjects();
  BindFrameAndDevice();
  BindScenesAndAssets();
  BindCameraPhysicsAudio();
  RegisterUiBindings();
  RegisterSceneRenderBindings();
  RegisterTweenBindings();
}

}  // namespace engine::lua

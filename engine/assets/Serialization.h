#pragma once
// Serialised fields: how component and record fields are read from and
// written to scene, template and settings documents.
//
// A class describes its fields once:
//   static void Describe(engine::Fields<Mover>& f) { f.Field("speed", &Mover::speed); }
// and registers with the factory (ComponentFactory.h). Field values in JSON:
// numbers, booleans, texts, arrays for vectors ([x, y, z]) and colours
// ([r, g, b, a]), arrays for lists, objects for records, {"$ref": "path"} for
// an object or component of the same document, {"$asset": "path"} for an asset.
//
// Documents are read leniently: a value of the wrong shape is logged, naming
// the object, component and field ("Root/Child:Mover.speed: expected a
// number, not text"), and leaves its field as it was. Records from outside (a server's catalogue, a
// state file) are read strictly (ReadStrict): missing and null members keep
// their defaults, the first value of the wrong shape stops the read with a
// ReadError naming its path ("gameconfig.paint.adPic[0].version must be a
// whole number, not string").
#include "engine/assets/Json.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/core/Object.h"
#include "engine/math/Math.h"

namespace engine {


class Asset;
class GameObject;
class Component;

// Finds an asset by path for a field of the given type.
using AssetResolver = std::function<std::shared_ptr<Asset>(const std::string& path, const std::type_info& type)>;

// A strict read's failure: the message starts with the value's path.
struct ReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ReadContext {
  std::string source;  // document name, for log lines
  AssetResolver assets;
  // Reference fields are set after every object of the document exists.
  std::vector<std::function<void()>> fixups;
  std::unordered_map<std::string, Object*> paths;  // document path -> object or component
  std::vector<Object*> live;                       // objects outside the document ({"$live": n})
  std::vector<std::shared_ptr<Asset>> liveAssets;  // assets of a live copy ({"$liveAsset": n})
  int errors = 0;
  int muted = 0;  // while above 0, errors are counted but not logged
  void Error(const std::string& message);
  Object* Resolve(const Json& value);  // {"$ref"} or {"$live"}; null when missing

  // Strict reading (see the top of this file), and where the value being
  // read sits: "" at the root, then "member", "list[2]", "map.key" (in a
  // document "Object/Child:Component.member"). Lenient errors name it too.
  bool strict = false;
  std::string path;
  std::string PathOf(std::string_view member) const {
    return path.empty() ? std::string(member) : path + "." + std::string(member);
  }
  // Strict failures, thrown as ReadError with the path.
  [[noreturn]] void WrongShape(const Json& value, const char* expected) const;
  [[noreturn]] void OutOfRange(const Json& value) const;
};

// Sets the context's path for one nested read and restores it after.
class PathScope {
 public:
  PathScope(ReadContext& ctx, std::string path) : ctx_(ctx), saved_(std::move(ctx.path)) { ctx.path = std::move(path); }
  ~PathScope() { ctx_.path = std::move(saved_); }
  PathScope(const PathScope&) = delete;
  PathScope& operator=(const PathScope&) = delete;

 private:
  ReadContext& ctx_;
  std::string saved_;
};

struct WriteContext {
  std::unordered_map<const Object*, std::string> paths;  // objects inside the tree being written
  std::vector<Object*>* live = nullptr;                  // references that leave the tree
  std::vector<std::shared_ptr<Asset>>* liveAssets = nullptr;
  Json Reference(const Object* object);
};

template <typename T, typename Enable = void>
struct Serial;  // static void Read(const Json&, T&, ReadContext&); static void Write(Json&, const T&, WriteContext&)

struct FieldInfo {
  std::string name;
  std::function<void(void* object, const Json& value, ReadContext& ctx)> read;
  std::function<void(const void* object, Json& value, WriteContext& ctx)> write;
};

template <typename T>
class Fields {
 public:
  template <typename M, typename C>
  Fields& Field(const char* name, M C::*member) {
    static_assert(std::is_base_of_v<C, T>);
    fields_.push_back(FieldInfo{
        name,
        [member](void* o, const Json& v, ReadContext& ctx) { Serial<M>::Read(v, static_cast<T*>(o)->*member, ctx); },
        [member](const void* o, Json& v, WriteContext& ctx) {
          Serial<M>::Write(v, static_cast<const T*>(o)->*member, ctx);
        }});
    return *this;
  }
  std::vector<FieldInfo>& list() { return fields_; }

 private:
  std::vector<FieldInfo> fields_;
};

template <typename T>
concept HasDescribe = requires(Fields<T>& f) { T::Describe(f); };

template <typename T>
std::vector<FieldInfo> DescribeFields() {
  Fields<T> f;
  if constexpr (HasDescribe<T>) T::Describe(f);
  return std::move(f.list());
}

// Reads the fields present in a JSON object; unknown keys are ignored, a
// value of the wrong shape is logged and leaves the field as it was (strict:
// null members are skipped and a wrong shape throws ReadError).
void ReadFields(const std::vector<FieldInfo>& fields, void* object, const Json& json, ReadContext& ctx);
void WriteFields(const std::vector<FieldInfo>& fields, const void* object, Json& json, WriteContext& ctx);

// ------------------------------------------------------------ value codecs

namespace detail {
// Whether a JSON number fits an integer type (a float is truncated toward zero).
template <typename T>
bool FitsInteger(const Json& v) {
  using L = std::numeric_limits<T>;
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(L::max());
  if (v.is_number_integer()) {
    auto i = v.get<std::int64_t>();
    if constexpr (std::is_signed_v<T>)
      return i >= static_cast<std::int64_t>(L::min()) && i <= static_cast<std::int64_t>(L::max());
    else
      return i >= 0 && static_cast<std::uint64_t>(i) <= static_cast<std::uint64_t>(L::max());
  }
  double d = v.get<double>();
  double limit = std::ldexp(1.0, L::digits);
  return std::is_signed_v<T> ? (d >= -limit && d < limit) : (d > -1.0 && d < limit);
}

// A whole number that fits T; one written with a zero fraction (12.0) is whole too.
template <typename T>
T StrictInteger(const Json& v, const ReadContext& ctx) {
  using L = std::numeric_limits<T>;
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(L::max())) return static_cast<T>(u);
  } else if (v.is_number_integer()) {
    auto i = v.get<std::int64_t>();
    if (i >= static_cast<std::int64_t>(L::min()) && i <= static_cast<std::int64_t>(L::max())) return static_cast<T>(i);
  } else if (v.is_number_float()) {
    double d = v.get<double>();
    if (d == static_cast<double>(static_cast<std::int64_t>(d)) && d >= static_cast<double>(L::min()) &&
        d <= static_cast<double>(L::max()))
      return static_cast<T>(d);
  } else {
    ctx.WrongShape(v, "a whole number");
  }
  ctx.OutOfRange(v);
}
}  // namespace detail

template <typename T>
struct Serial<T, std::enable_if_t<std::is_arithmetic_v<T>>> {
  static void Read(const Json& v, T& out, ReadContext& ctx) {
    if (ctx.strict) {
      if constexpr (std::is_same_v<T, bool>) {
        if (!v.is_boolean()) ctx.WrongShape(v, "a boolean");
        out = v.get<bool>();
      } else if constexpr (std::is_integral_v<T>) {
        out = detail::StrictInteger<T>(v, ctx);
      } else {
        if (!v.is_number()) ctx.WrongShape(v, "a number");
        out = v.get<T>();
      }
      return;
    }
    if constexpr (std::is_same_v<T, bool>) {
      if (v.is_boolean()) out = v.get<bool>();
      else if (v.is_number_integer()) out = v.get<long long>() != 0;
      else ctx.Error("expected a boolean");
    } else {
      if constexpr (std::is_integral_v<T>) {
        if (v.is_number() && !detail::FitsInteger<T>(v)) {
          ctx.Error("number " + v.dump() + " is out of range");
          return;
        }
      }
      if (v.is_number()) out = v.get<T>();
      else if (v.is_boolean()) out = static_cast<T>(v.get<bool>());
      else ctx.Error("expected a number");
    }
  }
  static void Write(Json& v, const T& in, WriteContext&) { v = in; }
};

template <typename T>
struct Serial<T, std::enable_if_t<std::is_enum_v<T>>> {
  static void Read(const Json& v, T& out, ReadContext& ctx) {
    if (ctx.strict) {
      out = static_cast<T>(detail::StrictInteger<std::underlying_type_t<T>>(v, ctx));
      return;
    }
    if (v.is_number_integer()) out = static_cast<T>(v.get<long long>());
    else ctx.Error("expected an enumeration value (a number)");
  }
  static void Write(Json& v, const T& in, WriteContext&) { v = static_cast<long long>(in); }
};

template <>
struct Serial<std::string> {
  static void Read(const Json& v, std::string& out, ReadContext& ctx) {
    if (ctx.strict && !v.is_string()) ctx.WrongShape(v, "a text");
    if (v.is_string()) out = v.get<std::string>();
    else if (v.is_null()) out.clear();
    else ctx.Error("expected a text");
  }
  static void Write(Json& v, const std::string& in, WriteContext&) { v = in; }
};

namespace detail {
bool ReadFloats(const Json& v, float* out, int n, ReadContext& ctx);
}

#define ENGINE_FLOAT_SERIAL(Type, N, ...)                                                    \
  template <>                                                                                \
  struct Serial<Type> {                                                                      \
    static void Read(const Json& v, Type& out, ReadContext& ctx) {                           \
      float f[N];                                                                            \
      if (detail::ReadFloats(v, f, N, ctx)) out = Type(__VA_ARGS__);                         \
    }                                                                                        \
    static void Write(Json& v, const Type& in, WriteContext&);                               \
  };
ENGINE_FLOAT_SERIAL(Vector2, 2, f[0], f[1])
ENGINE_FLOAT_SERIAL(Vector3, 3, f[0], f[1], f[2])
ENGINE_FLOAT_SERIAL(Vector4, 4, f[0], f[1], f[2], f[3])
ENGINE_FLOAT_SERIAL(Quaternion, 4, f[0], f[1], f[2], f[3])
ENGINE_FLOAT_SERIAL(Color, 4, f[0], f[1], f[2], f[3])
ENGINE_FLOAT_SERIAL(Rect, 4, f[0], f[1], f[2], f[3])
#undef ENGINE_FLOAT_SERIAL

template <typename T>
struct Serial<std::vector<T>> {
  static void Read(const Json& v, std::vector<T>& out, ReadContext& ctx) {
    if (ctx.strict) {
      // A null item stays a default one.
      if (!v.is_array()) ctx.WrongShape(v, "an array");
      out.clear();
      out.resize(v.size());
      for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i].is_null()) continue;
        PathScope at(ctx, ctx.path + "[" + std::to_string(i) + "]");
        Serial<T>::Read(v[i], out[i], ctx);
      }
      return;
    }
    if (v.is_null()) {
      out.clear();
      return;
    }
    if (!v.is_array()) {
      ctx.Error(std::string("expected a list, not ") + v.type_name());
      return;
    }
    out.clear();
    out.resize(v.size());
    // Only the first item of the wrong shape is logged (a single colour
    // where a list of colours belongs fails on every item alike).
    const int before = ctx.errors;
    for (std::size_t i = 0; i < v.size(); ++i) {
      PathScope at(ctx, ctx.path + "[" + std::to_string(i) + "]");
      const bool mute = ctx.errors != before;
      ctx.muted += mute;
      Serial<T>::Read(v[i], out[i], ctx);
      ctx.muted -= mute;
    }
  }
  static void Write(Json& v, const std::vector<T>& in, WriteContext& ctx) {
    v = Json::array();
    for (const T& item : in) {
      Json j;
      Serial<T>::Write(j, item, ctx);
      v.push_back(std::move(j));
    }
  }
};

// Records: plain structs with a Describe function.
template <typename T>
struct Serial<T, std::enable_if_t<HasDescribe<T> && !std::is_base_of_v<Object, T>>> {
  static const std::vector<FieldInfo>& FieldList() {
    static const std::vector<FieldInfo> fields = DescribeFields<T>();
    return fields;
  }
  static void Read(const Json& v, T& out, ReadContext& ctx) {
    if (!v.is_object()) {
      if (ctx.strict) ctx.WrongShape(v, "an object");
      ctx.Error(std::string("expected a record (a JSON object), not ") + v.type_name());
      return;
    }
    ReadFields(FieldList(), &out, v, ctx);
  }
  static void Write(Json& v, const T& in, WriteContext& ctx) {
    v = Json::object();
    WriteFields(FieldList(), &in, v, ctx);
  }
};

// An optional value: null when absent.
template <typename T>
struct Serial<std::optional<T>> {
  static void Read(const Json& v, std::optional<T>& out, ReadContext& ctx) {
    if (v.is_null()) {
      out.reset();
      return;
    }
    T value{};
    Serial<T>::Read(v, value, ctx);
    out = std::move(value);
  }
  static void Write(Json& v, const std::optional<T>& in, WriteContext& ctx) {
    if (in) Serial<T>::Write(v, *in, ctx);
    else v = nullptr;
  }
};

// Reads a record from outside strictly (see the top of this file); throws
// ReadError. `path` names the record itself ("" for a document's root).
template <typename T>
void ReadStrict(const Json& json, T& out, const std::string& path = "") {
  ReadContext ctx;
  ctx.strict = true;
  ctx.path = path;
  Serial<T>::Read(json, out, ctx);
}

// The JSON object of a record, by its field list.
template <typename T>
Json WriteRecord(const T& in) {
  WriteContext ctx;
  Json v;
  Serial<T>::Write(v, in, ctx);
  return v;
}

// References to scene objects and components: resolved after the document is built.
template <typename T>
struct Serial<Ref<T>, std::enable_if_t<std::is_base_of_v<Object, T>>> {
  static void Read(const Json& v, Ref<T>& out, ReadContext& ctx) {
    if (v.is_null()) {
      out.reset();
      return;
    }
    if (!v.is_object() || (!v.contains("$ref") && !v.contains("$live"))) {
      ctx.Error("expected a reference {\"$ref\": path}");
      return;
    }
    Json copy = v;
    Ref<T>* target = &out;
    ctx.fixups.push_back([copy, target, &ctx] {
      Object* o = ctx.Resolve(copy);
      T* t = dynamic_cast<T*>(o);
      if (o && !t) ctx.Error("reference " + copy.dump() + " is not a " + SimpleTypeName<T>());
      *target = Ref<T>(t);
    });
  }
  static void Write(Json& v, const Ref<T>& in, WriteContext& ctx) { v = ctx.Reference(in.get()); }
};

namespace detail {
std::shared_ptr<Asset> ResolveAsset(const Json& v, const std::type_info& type, ReadContext& ctx);
Json AssetReference(const std::shared_ptr<Asset>& asset, WriteContext& ctx);
}  // namespace detail

template <typename T>
struct Serial<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<Asset, T>>> {
  static void Read(const Json& v, std::shared_ptr<T>& out, ReadContext& ctx) {
    if (v.is_null()) {
      out.reset();
      return;
    }
    auto asset = detail::ResolveAsset(v, typeid(T), ctx);
    out = std::dynamic_pointer_cast<T>(asset);
    if (asset && !out) ctx.Error("asset " + v.dump() + " is not a " + SimpleTypeName<T>());
  }
  static void Write(Json& v, const std::shared_ptr<T>& in, WriteContext& ctx) {
    v = detail::AssetReference(std::static_pointer_cast<Asset>(in), ctx);
  }
};

}  // namespace engine

/*
 * Moves described fields between objects and JSON, and turns object and asset pointers into
 * references and back. Field lists drive both directions, calling each field's codec with a
 * context that carries the current path, the error count and the reference tables. Object
 * references are resolved by fixups once the path table is filled, while assets are resolved
 * during the read itself.
 */
#include "engine/assets/Serialization.h"

#include "engine/assets/Asset.h"
#include "engine/core/Log.h"

namespace engine {

void ReadContext::Error(const std::string& message) {
  // Counted before the mute check, because the list reader compares this count to notice that an
  // item has failed and mutes the ones after it.
  ++errors;
  if (muted > 0) return;
  Log::Error((source.empty() ? std::string("document") : source) + ": " + (path.empty() ? "" : path + ": ") + message);
}

Object* ReadContext::Resolve(const Json& value) {
  if (value.contains("$ref") && value["$ref"].is_string()) {
    auto it = paths.find(value["$ref"].get<std::string>());
    if (it == paths.end()) {
      Error("reference to a missing object \"" + value["$ref"].get<std::string>() + "\"");
      return nullptr;
    }
    return it->second;
  }
  if (value.contains("$live") && value["$live"].is_number_integer()) {
    auto index = value["$live"].get<long long>();
    if (index >= 0 && index < static_cast<long long>(live.size())) {
      Object* o = live[static_cast<std::size_t>(index)];
      // An object that has died since the reference was written gives null without an error; an
      // index outside the list falls through to the error below.
      return IsAlive(o) ? o : nullptr;
    }
  }
  Error("bad reference " + value.dump());
  return nullptr;
}

Json WriteContext::Reference(const Object* object) {
  if (!IsAlive(object)) return nullptr;
  auto it = paths.find(object);
  if (it != paths.end()) return Json{{"$ref", it->second}};
  // Objects outside the tree are stored by position: the third one pushed becomes {"$live": 2}.
  // The reader's live list must keep the same order. Without a list such a reference is written as
  // null.
  if (live) {
    live->push_back(const_cast<Object*>(object));
    return Json{{"$live", live->size() - 1}};
  }
  return nullptr;
}

void ReadContext::WrongShape(const Json& value, const char* expected) const {
  throw ReadError(path + " must be " + expected + ", not " + value.type_name());
}

void ReadContext::OutOfRange(const Json& value) const { throw ReadError(path + " is out of range: " + value.dump()); }

void ReadFields(const std::vector<FieldInfo>& fields, void* object, const Json& json, ReadContext& ctx) {
  for (const FieldInfo& f : fields) {
    auto it = json.find(f.name);
    if (it == json.end()) continue;
    if (ctx.strict) {
      // Only strict reads skip null here. In a lenient read null reaches the codec, which for a
      // text or a list clears the value.
      if (it->is_null()) continue;
      PathScope member(ctx, ctx.PathOf(f.name));
      // Nothing is caught, so the first failure leaves the remaining fields unread, while the
      // earlier ones already hold their new values.
      f.read(object, *it, ctx);
      continue;
    }
    // Must stay outside the try block: the handler still needs this path to name the field in its
    // message.
    PathScope member(ctx, ctx.PathOf(f.name));
    try {
      f.read(object, *it, ctx);
    } catch (const std::exception& e) {
      ctx.Error(e.what());
    }
  }
}

void WriteFields(const std::vector<FieldInfo>& fields, const void* object, Json& json, WriteContext& ctx) {
  for (const FieldInfo& f : fields) {
    Json v;
    f.write(object, v, ctx);
    json[f.name] = std::move(v);
  }
}

namespace detail {

// On failure out may be partly filled: [1, "x", 3] stores 1 and then stops at index 1. Callers
// therefore read into a temporary array and build the value only on true.
bool ReadFloats(const Json& v, float* out, int n, ReadContext& ctx) {
  const std::string expected = "expected a list of " + std::to_string(n) + " numbers";
  if (!v.is_array()) {
    ctx.Error(expected + ", not " + (v.is_number() ? "a single number" : v.type_name()));
    return false;
  }
  if (static_cast<int>(v.size()) != n) {
    ctx.Error(expected + ", not a list of " + std::to_string(v.size()));
    return false;
  }
  for (int i = 0; i < n; ++i) {
    if (!v[static_cast<std::size_t>(i)].is_number()) {
      ctx.Error(expected + ", not " + v[static_cast<std::size_t>(i)].type_name() + " at " + std::to_string(i));
      return false;
    }
    out[i] = v[static_cast<std::size_t>(i)].get<float>();
  }
  return true;
}

std::shared_ptr<Asset> ResolveAsset(const Json& v, const std::type_info& type, ReadContext& ctx) {
  if (v.is_object() && v.contains("$liveAsset") && v["$liveAsset"].is_number_integer()) {
    auto i = v["$liveAsset"].get<long long>();
    // An index outside the list drops to the check below and is reported as a malformed reference.
    if (i >= 0 && i < static_cast<long long>(ctx.liveAssets.size())) return ctx.liveAssets[static_cast<std::size_t>(i)];
  }
  if (!v.is_object() || !v.contains("$asset") || !v["$asset"].is_string()) {
    ctx.Error("expected an asset reference {\"$asset\": path}");
    return nullptr;
  }
  std::string path = v["$asset"].get<std::string>();
  if (!ctx.assets) {
    ctx.Error("no asset source for \"" + path + "\"");
    return nullptr;
  }
  auto asset = ctx.assets(path, type);
  if (!asset) ctx.Error("missing asset \"" + path + "\"");
  return asset;
}

Json AssetReference(const std::shared_ptr<Asset>& asset, WriteContext& ctx) {
  if (!asset || !asset->IsAlive()) return nullptr;
  if (ctx.liveAssets) {
    ctx.liveAssets->push_back(asset);
    return Json{{"$liveAsset", ctx.liveAssets->size() - 1}};
  }
  return Json{{"$asset", asset->sourcePath()}};
}

}  // namespace detail

// The order of the members must match the constructor arguments in ENGINE_FLOAT_SERIAL, since the
// array carries no names.
#define ENGINE_FLOAT_WRITE(Type, ...) \
  void Serial<Type>::Write(Json& v, const Type& in, WriteContext&) { v = Json::array({__VA_ARGS__}); }
ENGINE_FLOAT_WRITE(Vector2, in.x, in.y)
ENGINE_FLOAT_WRITE(Vector3, in.x, in.y, in.z)
ENGINE_FLOAT_WRITE(Vector4, in.x, in.y, in.z, in.w)
ENGINE_FLOAT_WRITE(Quaternion, in.x, in.y, in.z, in.w)
ENGINE_FLOAT_WRITE(Color, in.r, in.g, in.b, in.a)
ENGINE_FLOAT_WRITE(Rect, in.x, in.y, in.width, in.height)
#undef ENGINE_FLOAT_WRITE

}  // namespace engine

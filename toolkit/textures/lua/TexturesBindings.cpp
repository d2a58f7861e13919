/*
 * Makes the picture records, the packed picture data, the texture cache and the display components
 * usable from Lua, and registers the component types by name. RegisterToolkitTexturesBindings is
 * the entry point: it sets up the engine, core and painting bindings, then the types, then runs
 * the four Bind functions here. Lambdas stand in where a script needs an optional argument, a copy
 * or a choice between overloads.
 */
#include "toolkit/textures/lua/TexturesBindings.h"

#include <memory>
#include <optional>

#include "core/lua/CoreBindings.h"
#include "engine/assets/ComponentFactory.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "painting/lua/PaintingBindings.h"
#include "toolkit/textures/DynamicAsset.h"
#include "toolkit/textures/DynamicAssetManager.h"

namespace {

namespace lua = engine::lua;
using engine::Texture2D;

// Records reach scripts as copies; nil where there is none.
std::optional<SpriteInfo> Copy(const SpriteInfo* record) {
  // Without the copy a script could hold a pointer into the sprites vector, which Add and Remove
  // can move. The price is that changing the returned record does not change the asset.
  return record ? std::optional<SpriteInfo>(*record) : std::nullopt;
}

void BindRecords() {
  lua::Record<TrimInfo>("TrimInfo")
      .Field("originWidth", &TrimInfo::originWidth)
      .Field("originHeight", &TrimInfo::originHeight)
      .Field("trimRect", &TrimInfo::trimRect)
      .Method("GetCenterOffset", &TrimInfo::GetCenterOffset);
  // The sprite and texture members are not exposed as fields; a script gets the sprite through
  // CreateSprite.
  lua::Record<SpriteInfo>("SpriteInfo")
      .Field("name", &SpriteInfo::name)
      .Field("rect", &SpriteInfo::rect)
      .Field("border", &SpriteInfo::border)
      .Field("pivot", &SpriteInfo::pivot)
      .Field("textureGUID", &SpriteInfo::textureGUID)
      .Field("originalName", &SpriteInfo::originalName)
      .Field("alignment", &SpriteInfo::alignment)
      .Field("isDirty", &SpriteInfo::isDirty)
      .Method("CreateSprite", [](SpriteInfo& s, std::shared_ptr<Texture2D> texture, std::optional<bool> force) {
        // Leaving out the flag means false, which lets the record give back the sprite it already
        // has.
        return s.CreateSprite(texture, force.value_or(false));
      });
}

void BindData() {
  using D = DynamicAssetData;
  // GetSprite and Remove are each bound twice, told apart by their arguments: a name or a record
  // for GetSprite, one record or a list for Remove. RectAt counts from 0, so with three records
  // the index 3 gives nil.
  lua::Bind<D>("DynamicAssetData")
      .Base<engine::ScriptableObject>()
      .Field("path", &D::path)
      .Field("trimInfo", &D::trimInfo)
      .Field("sprites", &D::sprites)
      .Property("Count", &D::Count)
      .Property("IsTrimValid", &D::IsTrimValid)
      .Method("Contains", &D::Contains)
      .Method("GetSpriteInfo", [](D& d, const std::string& name) { return Copy(d.GetSpriteInfo(name)); })
      .Method("GetListOfSprites", &D::GetListOfSprites)
      .Method("GetSprite",
              [](D& d, const std::string& name, std::shared_ptr<Texture2D> t) { return d.GetSprite(name, t); })
      .Method("GetSprite",
              [](D& d, SpriteInfo record, std::shared_ptr<Texture2D> t) {
                // The record of the asset itself keeps the sprite made.
                for (SpriteInfo& own : d.sprites)
                  if (own.name == record.name) return d.GetSprite(own, t);
                // Reached when no record of the asset has this name. The record is a copy that
                // ends with the call, but the sprite made stays in mSpriteDict under its name.
                return d.GetSprite(record, t);
              })
      .Method("RectAt", [](D& d, int index) { return Copy(d.RectAt(index)); })
      .Method("Remove", [](D& d, const SpriteInfo& record) { d.Remove(record); })
      .Method("Remove", [](D& d, const std::vector<SpriteInfo>& records) { d.Remove(records); })
      .Method("Add", &D::Add);
}

void BindManager() {
  using M = DynamicAssetManager;
  // The builder is kept in a variable because BindManagerHooks has to work on the same one before
  // the members below are added.
  auto manager = lua::Bind<M>("DynamicAssetManager");
  BindManagerHooks(manager);
  // mCached is not exposed, so scripts take part in the counting through GetTexture and
  // RemoveTexture, and must pair them with the same path and flag.
  manager.Base<engine::Component>()
      .StaticProperty("Instance", [] { return M::Instance(); })
      .StaticProperty("transparentSprite", [] { return M::transparentSprite(); })
      .Field("logDetails", &M::logDetails)
      .Field("isAutoCallOrvaneReleaseEnabled", &M::isAutoCallOrvaneReleaseEnabled)
      .Field("mInstance", &M::mInstance)
      .Field("t", &M::t)
      .Method("GetTexture", &M::GetTexture)
      .Method("RemoveTexture", &M::RemoveTexture)
      .Method("DisposeDynamicAsset", &M::DisposeDynamicAsset)
      .Method("LogStatusInfo", &M::LogStatusInfo);
}

void BindComponents() {
  // On the base class GetMaterial gives nothing and SetTexture then does nothing; both are
  // virtual, so a derived target answers with its own.
  lua::Bind<SetTextureScript>("SetTextureScript")
      .Base<engine::Component>()
      .Method("GetMaterial", &SetTextureScript::GetMaterial)
      .Method("SetTexture", &SetTextureScript::SetTexture);
  using A = DynamicAsset;
  // The spriteName and dynamicAssetData properties write through their setters, while the
  // assetData field writes the same member as dynamicAssetData directly, without the setter.
  // Properties bound with a getter alone, such as rect and mainTexture, cannot be assigned through
  // it.
  lua::Bind<A>("DynamicAsset")
      .Base<engine::Component>()
      .Method("LoadTexture", [](A& a, std::optional<bool> force) { a.LoadTexture(force.value_or(false)); })
      .Method("ChangeSkelvaSkeleton", &A::ChangeSkelvaSkeleton)
      .Property("rect", &A::rect)
      .Property("pivot", &A::pivot)
      .Property("offset", &A::offset)
      .Property("spriteName", &A::spriteName, &A::set_spriteName)
      .Property("dynamicAssetData", &A::dynamicAssetData, &A::set_dynamicAssetData)
      .Property("mainTexture", &A::mainTexture)
      .Property("IsSkelva", &A::IsSkelva)
      .Property("IsSkelvaUI", &A::IsSkelvaUI)
      .Field("assetData", &A::assetData)
      .Field("autoLoad", &A::autoLoad)
      .Field("textureWriteEnable", &A::textureWriteEnable)
      .Field("materialIndex", &A::materialIndex)
      .Field("isForceNoUpdate", &A::isForceNoUpdate)
      .Field("isAutoNativeSize", &A::isAutoNativeSize)
      .Field("isForPreView", &A::isForPreView)
      .Field("nameId", &A::nameId)
      .Field("target", &A::target)
      .Field("currentPath", &A::currentPath)
      .Field("targetPath", &A::targetPath)
      .Field("spriteInfo", &A::spriteInfo);
}

}  // namespace

void RegisterToolkitTexturesTypes() {
  // The static's initialiser runs once per process, so the types can be registered from here or on
  // their own, any number of times, without entering a name twice.
  static const bool done = [] {
    engine::ComponentFactory::Register<DynamicAssetManager>("DynamicAssetManager");
    engine::ComponentFactory::Register<DynamicAsset>("DynamicAsset");
    engine::ComponentFactory::Register<SetTextureScript>("SetTextureScript");
    engine::ComponentFactory::Register<DynamicAssetData>("DynamicAssetData");
    return true;
  }();
  (void)done;
}

void RegisterToolkitTexturesBindings() {
  // DynamicAsset is the last class BindComponents binds, so finding it means that an earlier call
  // got through all the steps below.
  if (lua::detail::Registry::Get().FindClass(typeid(DynamicAsset))) return;
  // These come first because the bindings below name engine classes as bases and pass textures in
  // and out.
  lua::RegisterEngineBindings();
  RegisterCoreBindings();
  RegisterPaintingBindings();  // engine.Texture2D
  RegisterToolkitTexturesTypes();
  BindRecords();
  BindData();
  BindManager();
  BindComponents();
}

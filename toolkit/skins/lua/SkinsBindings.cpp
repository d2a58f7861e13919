/*
 * Exposes the skeleton runtime and the skin components to Lua and registers the component types
 * behind them. RegisterToolkitSkinsBindings first brings in the engine, painting and texture
 * bindings and the component types, then binds the runtime classes, and last the components whose
 * fields and arguments use them. Type registration runs once per process, while the Lua classes
 * can be bound again after the registry has been emptied. The lambdas in between choose among C++
 * overloads, absorb nulls that the C++ side takes as references, and reshape values for scripts.
 */
#include "toolkit/skins/lua/SkinsBindings.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/ComponentFactory.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "painting/lua/PaintingBindings.h"
#include "toolkit/skins/SkelvaAttachmentChange.h"
#include "toolkit/skins/SkelvaAttachmentChange2.h"
#include "toolkit/skins/SkelvaClothRender.h"
#include "toolkit/textures/lua/TexturesBindings.h"

namespace {

namespace lua = engine::lua;
using engine::Material;
using engine::Renderer;
using engine::Sprite;
using engine::Texture;
using namespace engine::skeleton;

// These strings are what scripts read as an attachment's Type, so changing one breaks comparisons
// in Lua. There is no default case, which lets a compiler warn about an enumerator left out of the
// switch; a value outside the cases gives an empty string.
const char* TypeName(AttachmentType t) {
  switch (t) {
    case AttachmentType::Region: return "region";
    case AttachmentType::Mesh: return "mesh";
    case AttachmentType::BoundingBox: return "boundingbox";
  }
  return "";
}

void BindRuntime() {
  // The material is reached through the region's page, so a region without a page reads as nil
  // instead of failing.
  lua::Bind<AtlasRegion>("engine.AtlasRegion")
      .Field("name", &AtlasRegion::name)
      .Field("width", &AtlasRegion::width)
      .Field("height", &AtlasRegion::height)
      .Field("originalWidth", &AtlasRegion::originalWidth)
      .Field("originalHeight", &AtlasRegion::originalHeight)
      .Field("offsetX", &AtlasRegion::offsetX)
      .Field("offsetY", &AtlasRegion::offsetY)
      .Field("u", &AtlasRegion::u)
      .Field("v", &AtlasRegion::v)
      .Field("u2", &AtlasRegion::u2)
      .Field("v2", &AtlasRegion::v2)
      .Field("rotate", &AtlasRegion::rotate)
      .Field("index", &AtlasRegion::index)
      .Property("material", [](const AtlasRegion& r) { return r.page ? r.page->material : nullptr; });
  lua::Bind<Attachment>("engine.Attachment")
      .Property("Name", [](const Attachment& a) { return a.name; })
      .Property("Type", [](const Attachment& a) { return std::string(TypeName(a.type())); })
      .Property("Region", [](const Attachment& a) -> std::shared_ptr<AtlasRegion> {
        // static_cast checks nothing at run time, so the type tag has to be tested before each
        // cast. Region and mesh attachments keep their region in separate members; a bounding box
        // has none and gives nil.
        if (a.type() == AttachmentType::Region) return static_cast<const RegionAttachment&>(a).region;
        if (a.type() == AttachmentType::Mesh) return static_cast<const MeshAttachment&>(a).region;
        return nullptr;
      })
      .Property("Width", [](const Attachment& a) {
        // Only region attachments report a size. A mesh reads as 0, not nil, so a script should
        // look at Type before relying on Width or Height.
        return a.type() == AttachmentType::Region ? static_cast<const RegionAttachment&>(a).width : 0.f;
      })
      .Property("Height", [](const Attachment& a) {
        return a.type() == AttachmentType::Region ? static_cast<const RegionAttachment&>(a).height : 0.f;
      });
  lua::Bind<Skin>("engine.Skin")
      .Property("Name", [](const Skin& s) { return s.name(); })
      .Method("GetAttachment", &Skin::GetAttachment)
      .Method("AttachmentNamesForSlot", &Skin::AttachmentNamesForSlot);
  lua::Bind<Skeleton>("engine.Skeleton")
      .Property("Skin", [](const Skeleton& s) { return s.skin(); })
      .Method("SetSkin", [](Skeleton& s, const std::string& name) { return s.SetSkin(name); })
      .Method("SetSlotsToSetupPose", &Skeleton::SetSlotsToSetupPose)
      .Method("SetToSetupPose", &Skeleton::SetToSetupPose)
      .Method("FindSlotIndex", [](const Skeleton& s, const std::string& name) {
        const Slot* slot = s.FindSlot(name);
        // An unknown slot gives -1, which keeps 0 free to be a real index.
        return slot ? slot->data.index : -1;
      })
      // What the slot shows; nil for an unknown slot or an empty one.
      .Method("GetSlotAttachment", [](const Skeleton& s, const std::string& name) -> std::shared_ptr<Attachment> {
        const Slot* slot = s.FindSlot(name);
        return slot ? slot->attachment() : nullptr;
      })
      .Method("GetAttachmentName", [](const Skeleton& s, const std::string& name) -> std::optional<std::string> {
        const Slot* slot = s.FindSlot(name);
        // An unknown slot and an empty one both become nil, so scripts cannot tell them apart
        // here; FindSlotIndex can, since it gives -1 only when no slot was found.
        if (!slot || !slot->attachment()) return std::nullopt;
        return slot->attachment()->name;
      })
      .Method("GetAttachment", &Skeleton::GetAttachment);
  lua::Bind<SkeletonAtlasAsset>("engine.SkeletonAtlasAsset")
      .Base<engine::ScriptableObject>()
      .Property("Materials", [](SkeletonAtlasAsset& a) { return a.materials(); });
  lua::Bind<SkeletonDataAsset>("engine.SkeletonDataAsset")
      .Base<engine::ScriptableObject>()
      .Field("atlasAssets", &SkeletonDataAsset::atlasAssets)
      .Field("scale", &SkeletonDataAsset::scale);
  lua::Bind<SkeletonRenderer>("engine.SkeletonRenderer")
      .Base<Renderer>()
      .Field("skeletonDataAsset", &SkeletonRenderer::skeletonDataAsset)
      .Field("initialSkinName", &SkeletonRenderer::initialSkinName)
      .Property("Skeleton", [](SkeletonRenderer& r) { return r.skeleton(); })
      .Method("Initialize", &SkeletonRenderer::Initialize)
      .Method("SetMaterialOverride",
              [](SkeletonRenderer& r, std::shared_ptr<Material> source, std::shared_ptr<Material> replacement) {
                // A null source would become a key in the override table, so it is ignored. A nil
                // replacement removes the entry, which is how a script takes an override back.
                if (!source) return;
                if (replacement)
                  r.CustomMaterialOverride[source] = replacement;
                else
                  r.CustomMaterialOverride.erase(source);
              })
      .Method("GetMaterialOverride", [](SkeletonRenderer& r, std::shared_ptr<Material> source) -> std::shared_ptr<Material> {
        // Uses find because operator[] would insert an empty entry for each material that is
        // merely asked about.
        auto it = r.CustomMaterialOverride.find(source);
        return it == r.CustomMaterialOverride.end() ? nullptr : it->second;
      });
  // With SkeletonRenderer as its base, an animation also offers the Skeleton property and the
  // override methods bound above.
  lua::Bind<SkeletonAnimation>("engine.SkeletonAnimation")
      .Base<SkeletonRenderer>()
      .Property("ApplyCount", [](SkeletonAnimation& a) { return a.state().applyCount(); });
}

// ChangeTexture is bound twice under one name: one form takes parallel lists of slots and sprites,
// the other a single slot and a texture. The lambdas spell out the parameter types so each binding
// picks one C++ overload. CreateRegion needs no instance in C++, but is bound as a method with an
// ignored receiver, so Lua calls it on a component.
void BindChange() {
  using C = SkelvaAttachmentChange;
  lua::Bind<C>("SkelvaAttachmentChange")
      .Base<engine::Component>()
      .Field("skeleton", &C::skeleton)
      .Field("render", &C::render)
      .Field("m_slotDict", &C::m_slotDict)
      .Field("TextureNone", &C::TextureNone)
      .Method("Preload", &C::Preload)
      .Method("ChangeTexture",
              [](C& c, std::shared_ptr<Skeleton> sk, Renderer* rd, const std::vector<std::string>& slots,
                 const std::vector<std::shared_ptr<Sprite>>& sprites) { c.ChangeTexture(sk, rd, slots, sprites); })
      .Method("ChangeTexture", [](C& c, std::shared_ptr<Skeleton> sk, Renderer* rd, const std::string& slot,
                                  std::shared_ptr<Texture> texture) { c.ChangeTexture(sk, rd, slot, std::move(texture)); })
      .Method("CreateRegion", [](C&, std::shared_ptr<Texture> t) { return C::CreateRegion(t); })
      .Method("UpdateRenderQuene", &C::UpdateRenderQuene);
}

// Unlike the class above, CreateRegion is bound here as a static method, so no component is
// passed. Its two forms differ in the first argument, a texture or a DynamicAssetData, and only
// the texture form takes the pma flag.
void BindChange2() {
  using C = SkelvaAttachmentChange2;
  lua::Bind<C>("SkelvaAttachmentChange2")
      .Base<engine::Component>()
      .Field("skeleton", &C::skeleton)
      .Field("render", &C::render)
      .Field("customSkin", &C::customSkin)
      .Field("sourceMaterial", &C::sourceMaterial)
      .Field("m_slotDict", &C::m_slotDict)
      .Field("TextureNone", &C::TextureNone)
      .Property("m_AttachmentDict",
                [](const C& c) {
                  // The C++ key is a pair of slot index and attachment name, flattened here into
                  // one string: index 3 with "hat" becomes "3:hat". The map is built anew on each
                  // read, so changes a script makes to it do not reach the component.
                  std::map<std::string, std::string> out;
                  for (const auto& [key, slot] : c.m_AttachmentDict) out[std::to_string(key.first) + ":" + key.second] = slot;
                  return out;
                })
      .Method("Preload", &C::Preload)
      .Method("ChangeTexture",
              [](C& c, SkeletonAnimation* sk, const std::vector<std::string>& slots,
                 const std::vector<std::shared_ptr<Sprite>>& sprites) { c.ChangeTexture(sk, slots, sprites); })
      .Method("ChangeTexture",
              [](C& c, SkeletonAnimation* sk, const std::string& slot, std::shared_ptr<Texture> texture, int mask,
                 int slotIndex, bool pma) { c.ChangeTexture(sk, slot, std::move(texture), mask, slotIndex, pma); })
      .Method("ChangeTexture2", &C::ChangeTexture2)
      .Method("ChangeSkin", &C::ChangeSkin)
      .StaticMethod("CreateRegion", [](std::shared_ptr<Texture> t, std::shared_ptr<Material> source, int mask,
                                       bool pma) { return C::CreateRegion(t, source, mask, pma); })
      .StaticMethod("CreateRegion",
                    [](std::shared_ptr<DynamicAssetData> data, std::shared_ptr<Material> source, int mask) {
                      // The C++ function takes the data by reference, so null is answered with nil
                      // before it can be dereferenced.
                      return data ? C::CreateRegion(*data, source, mask) : nullptr;
                    })
      .StaticMethod("GetRemappedClone", &C::GetRemappedClone)
      .StaticMethod("InverseLerp", &C::InverseLerp);
}

// Both ChangeTexture forms are bound; the shorter one relies on the skeleton and renderer that the
// component already has or finds on its own object.
void BindCloth() {
  using C = SkelvaClothRender;
  lua::Bind<C>("SkelvaClothRender")
      .Base<engine::Component>()
      .Field("skeleton", &C::skeleton)
      .Field("skeletonRender", &C::skeletonRender)
      .Field("m_Materials", &C::m_Materials)
      .Field("m_RenderTextures", &C::m_RenderTextures)
      .Field("m_Textures", &C::m_Textures)
      .Field("isAwake", &C::isAwake)
      .Method("ChangeTexture", [](C& c, std::shared_ptr<Skeleton> sk, SkeletonRenderer* rd, const std::string& slot,
                                  std::shared_ptr<Texture> texture) { c.ChangeTexture(sk, rd, slot, std::move(texture)); })
      .Method("ChangeTexture",
              [](C& c, const std::string& slot, std::shared_ptr<Texture> texture) { c.ChangeTexture(slot, std::move(texture)); })
      .Method("Cover", &C::Cover)
      .Method("RenderToRenderTexture",
              [](C&, std::shared_ptr<engine::RenderTexture> rt, std::shared_ptr<Texture> tex,
                 std::shared_ptr<AtlasRegion> region, bool pma) {
                // The target and the region are dereferenced, so the call does nothing when either
                // is nil. The texture may be nil, since the drawing code then falls back to black.
                if (rt && region) C::RenderToRenderTexture(*rt, tex, *region, pma);
              })
      .Method("RenderToRenderTexture",
              [](C&, std::shared_ptr<engine::RenderTexture> rt, std::shared_ptr<Texture> tex, engine::Vector4 uvs,
                 bool rotate, bool pma) {
                // Takes the rectangle directly as u, v, u2, v2: (0, 1, 1, 0) without rotation
                // fills the whole target.
                if (rt) C::RenderToRenderTexture(*rt, tex, uvs, rotate, pma);
              })
      .Method("GetRenderTextureIndex", &C::GetRenderTextureIndex)
      .Method("GetAtlasRegion", &C::GetAtlasRegion)
      .Method("Prepare", &C::Prepare)
      .Method("UnloadAssetWithCloth", &C::UnloadAssetWithCloth);
}

}  // namespace

void RegisterToolkitSkinsTypes() {
  // A static local is initialised once, on the first call, even with several threads, so the
  // factory gets each type a single time however often the bindings are redone.
  static const bool done = [] {
    RegisterSkeletonTypes();
    // Registered along with the types, so the shader can be found by name before a cloth component
    // created through the factory starts painting.
    RegisterClothShader();
    engine::ComponentFactory::Register<SkelvaAttachmentChange>("SkelvaAttachmentChange");
    engine::ComponentFactory::Register<SkelvaAttachmentChange2>("SkelvaAttachmentChange2");
    engine::ComponentFactory::Register<SkelvaClothRender>("SkelvaClothRender");
    return true;
  }();
  (void)done;
}

void RegisterToolkitSkinsBindings() {
  // One class stands for the whole set. It is the last one bound below, so finding it means the
  // earlier ones are in place too; a class added after BindCloth would break that.
  if (lua::detail::Registry::Get().FindClass(typeid(SkelvaClothRender))) return;
  lua::RegisterEngineBindings();
  RegisterPaintingBindings();  // engine.Texture, engine.RenderTexture
  RegisterToolkitTexturesBindings();
  RegisterToolkitSkinsTypes();
  BindRuntime();
  BindChange();
  BindChange2();
  BindCloth();
}

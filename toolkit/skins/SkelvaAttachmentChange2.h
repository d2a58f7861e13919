#pragma once
// Dress-up in a private skin: the character's skin is copied once (with the
// default skin's entries, sharing the attachments), and a changed slot's
// attachment in that copy is replaced by a clone placed on a region showing
// the new texture, drawn by a material made from the source material (the
// first material of the skeleton's first atlas) with a stencil comparison
// and optionally premultiplied alpha. Skins can then be switched keeping the
// changed pieces. Textures come directly or from the texture cache.
//
//   local change = girl:GetComponent("SkelvaAttachmentChange2")
//   change:ChangeTexture(anim, "hat", hatTexture, 8, 0, false)
//   change:ChangeTexture2(anim, "shoe", shoeData, 8, 0)   -- a DynamicAssetData
//   change:ChangeSkin(anim, "winter", true, true)
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/skeleton/SkeletonRenderer.h"
#include "toolkit/textures/DynamicAssetData.h"

class SkelvaAttachmentChange2 : public engine::Component {
 public:
  // The engine's stencil comparison "always".
  static constexpr int kCompareAlways = 8;
  // The size from which a replaced picture keeps the attachment's own size.
  static constexpr int kKeepSizeAbove = 16;
  static constexpr float kPixelScale = 0.01f;

  engine::Ref<engine::skeleton::SkeletonAnimation> skeleton;
  engine::Ref<engine::Renderer> render;
  std::shared_ptr<engine::skeleton::Skin> customSkin;
  std::shared_ptr<engine::Material> sourceMaterial;
  std::map<std::string, std::shared_ptr<engine::Material>> m_slotDict;
  std::map<engine::skeleton::Skin::Key, std::string> m_AttachmentDict;
  std::shared_ptr<engine::Texture> TextureNone;

  void Start() override { Preload(); }
  void OnDestroy() override;
  void Preload();

  void ChangeTexture(engine::skeleton::SkeletonAnimation* sk, const std::vector<std::string>& slotNameList,
                     const std::vector<std::shared_ptr<engine::Sprite>>& spriteList);
  void ChangeTexture(engine::skeleton::SkeletonAnimation* sk, const std::string& slotName,
                     std::shared_ptr<engine::Texture> texture, int maskFunction, int SlotIndex, bool isUsePMA);
  void ChangeTexture2(engine::skeleton::SkeletonAnimation* sk, const std::string& slotName,
                      const std::shared_ptr<DynamicAssetData>& data, int maskFunction, int SlotIndex);
  void ChangeSkin(engine::skeleton::SkeletonAnimation* sk, const std::string& skinName, bool keepChanged,
                  bool cloneMeshesAsLinked);

  static std::shared_ptr<engine::skeleton::AtlasRegion> CreateRegion(const std::shared_ptr<engine::Texture>& texture,
                                                                     const std::shared_ptr<engine::Material>& sourceMaterial,
                                                                     int maskFunction, bool isUsePma);
  static std::shared_ptr<engine::skeleton::AtlasRegion> CreateRegion(const DynamicAssetData& data,
                                                                     const std::shared_ptr<engine::Material>& sourceMaterial,
                                                                     int maskFunction);
  static std::shared_ptr<engine::skeleton::Attachment> GetRemappedClone(
      const std::shared_ptr<engine::skeleton::Attachment>& o,
      const std::shared_ptr<engine::skeleton::AtlasRegion>& atlasRegion, bool cloneMeshAsLinked,
      bool useOriginalRegionSize, float scale, bool useTrimedTextureOriginalSize);
  static float InverseLerp(float a, float b, float value) { return (value - a) / (b - a); }

 private:
  // The steps both forms share: the texture form passes texture, the cache form data.
  void Change(engine::skeleton::SkeletonAnimation* sk, const std::string& slotName,
              const std::shared_ptr<engine::Texture>& texture, const std::shared_ptr<DynamicAssetData>& data,
              int maskFunction, int SlotIndex, bool isUsePMA);
  bool Begin(engine::skeleton::SkeletonAnimation* sk);
  // The attachments the private skin held before this component replaced them.
  std::map<engine::skeleton::Skin::Key, std::shared_ptr<engine::skeleton::Attachment>> originals_;
  std::vector<std::string> cachedPaths_;  // texture-cache references taken, given back at destruction
};

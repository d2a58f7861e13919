#pragma once
// Dress-up by slot: replaces what a slot of a character's skeleton shows by
// a new attachment showing a whole texture, keeping the old attachment's
// placement (region attachments) or geometry (meshes). The materials made
// for changed slots are kept by slot name; emptying a changed slot destroys
// its material and puts the slot back to its setup-pose attachment.
//
//   local change = girl:GetComponent("SkelvaAttachmentChange")
//   change:ChangeTexture(anim.Skeleton, anim, "hat", hatTexture)
//   change:ChangeTexture(anim.Skeleton, anim, "hat", nil)   -- back (after a change), else the "none" picture
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/skeleton/Skeleton.h"
#include "toolkit/skins/SkinParts.h"

class SkelvaAttachmentChange : public engine::Component {
 public:
  std::shared_ptr<engine::skeleton::Skeleton> skeleton;
  engine::Ref<engine::Renderer> render;
  std::map<std::string, std::shared_ptr<engine::Material>> m_slotDict;
  std::shared_ptr<engine::Texture> TextureNone;

  void Start() override { Preload(); }
  void Preload();

  // spriteList must be at least as long as slotNameList (a shorter one fails at the first missing sprite).
  void ChangeTexture(const std::shared_ptr<engine::skeleton::Skeleton>& sk, engine::Renderer* rd,
                     const std::vector<std::string>& slotNameList,
                     const std::vector<std::shared_ptr<engine::Sprite>>& spriteList);
  void ChangeTexture(const std::shared_ptr<engine::skeleton::Skeleton>& sk, engine::Renderer* rd,
                     const std::string& slotName, std::shared_ptr<engine::Texture> texture);

  std::shared_ptr<engine::Material> CreateRegionAttachmentByTexture(engine::skeleton::Slot* slot,
                                                                    const std::shared_ptr<engine::Texture>& texture);
  std::shared_ptr<engine::Material> CreateMeshAttachmentByTexture(engine::skeleton::Slot* slot,
                                                                  const std::shared_ptr<engine::Texture>& texture);
  // A region showing the whole texture, on a page of its own.
  static std::shared_ptr<engine::skeleton::AtlasRegion> CreateRegion(const std::shared_ptr<engine::Texture>& texture);
  void UpdateRenderQuene(int renderQueue);

 private:
  std::shared_ptr<engine::Material> SlotMaterial(engine::skeleton::Slot* slot,
                                                 const std::shared_ptr<engine::skeleton::AtlasRegion>& region,
                                                 const std::shared_ptr<engine::Texture>& texture);
};

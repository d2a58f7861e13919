/*
 * Swaps what a slot shows by building a new attachment on a region that covers the given texture.
 * ChangeTexture picks the builder by the kind of attachment the slot holds now; the builder copies
 * the old shape, SlotMaterial gives the region's page a material and files it in m_slotDict, and
 * only then does the slot receive the attachment. That map is also the record of changed slots,
 * used to reset them and to reach their materials in UpdateRenderQuene.
 */
#include "toolkit/skins/SkelvaAttachmentChange.h"

#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/render/Texture2D.h"
#include "toolkit/skins/SkinParts.h"

using engine::Material;
using engine::Texture;
using namespace engine::skeleton;

void SkelvaAttachmentChange::Preload() {
  if (!TextureNone) TextureNone = engine::Resources::Load<engine::Texture2D>(kClothNoneTexture);
}

void SkelvaAttachmentChange::ChangeTexture(const std::shared_ptr<Skeleton>& sk, engine::Renderer* rd,
                                           const std::vector<std::string>& slotNameList,
                                           const std::vector<std::shared_ptr<engine::Sprite>>& spriteList) {
  // A short sprite list fails at its first gap, after the slots before it have changed.
  for (std::size_t i = 0; i < slotNameList.size(); ++i)
    ChangeTexture(sk, rd, slotNameList[i], skin_parts::SpriteTexture(slotNameList, spriteList, i));
}

void SkelvaAttachmentChange::ChangeTexture(const std::shared_ptr<Skeleton>& sk, engine::Renderer* rd,
                                           const std::string& slotName, std::shared_ptr<Texture> texture) {
  // Both are taken only while unset, so a later call that passes another skeleton still works on
  // the one kept here.
  if (!skeleton) skeleton = sk;
  if (!render) render = rd;
  if (!skeleton) return;
  Slot* slot = skeleton->FindSlot(slotName);
  if (!slot) return;
  // Without a texture, a slot that has a material of its own goes back to its setup pose, while an
  // unchanged slot goes on with TextureNone. If that is null too, the builders below refuse it and
  // the slot keeps its attachment.
  if (!texture) {
    texture = TextureNone;
    if (skin_parts::DropSlotMaterial(m_slotDict, slotName)) {
      skeleton->SetSlotToSetupPose(*slot);
      return;
    }
  }
  m_slotDict.erase(slotName);
  const Attachment* current = slot->attachment().get();
  if (!current) return;
  if (current->type() == AttachmentType::Region)
    CreateRegionAttachmentByTexture(slot, texture);
  else if (current->type() == AttachmentType::Mesh)
    CreateMeshAttachmentByTexture(slot, texture);
}

std::shared_ptr<Material> SkelvaAttachmentChange::SlotMaterial(Slot* slot, const std::shared_ptr<AtlasRegion>& region,
                                                               const std::shared_ptr<Texture>& texture) {
  auto material = std::make_shared<Material>("Sprites/Default");
  material->set_name(texture->name());
  material->set_mainTexture(texture);
  // A new material does not know the character's render queue, so it is copied from the renderer;
  // otherwise the slot could be drawn out of order with the other parts.
  const auto source = render ? render->sharedMaterial() : nullptr;
  if (source) material->set_renderQueue(source->renderQueue());
  region->page->material = material;
  m_slotDict[slot->data.name] = material;
  return material;
}

std::shared_ptr<Material> SkelvaAttachmentChange::CreateRegionAttachmentByTexture(Slot* slot,
                                                                                  const std::shared_ptr<Texture>& texture) {
  if (!slot || !texture || !slot->attachment() || slot->attachment()->type() != AttachmentType::Region) return nullptr;
  // This refers into the attachment the slot still holds, so everything is read from it before
  // SetAttachment, which may release it.
  const auto& old = static_cast<const RegionAttachment&>(*slot->attachment());
  auto made = std::make_shared<RegionAttachment>(old.name);
  made->region = CreateRegion(texture);
  made->width = old.width;
  made->height = old.height;
  // The offset is copied, not worked out from the texture, so a picture of another size still
  // fills the old rectangle.
  made->offset = old.offset;
  made->path = old.path;
  made->x = old.x;
  made->y = old.y;
  made->rotation = old.rotation;
  made->scaleX = old.scaleX;
  made->scaleY = old.scaleY;
  // The values span 0 to 1 on both axes, the whole texture, with the vertical one running from 1
  // down to 0.
  made->SetUVs(0.f, 1.f, 1.f, 0.f, false);
  auto material = SlotMaterial(slot, made->region, texture);
  slot->SetAttachment(made);
  return material;
}

std::shared_ptr<Material> SkelvaAttachmentChange::CreateMeshAttachmentByTexture(Slot* slot,
                                                                                const std::shared_ptr<Texture>& texture) {
  if (!slot || !texture || !slot->attachment() || slot->attachment()->type() != AttachmentType::Mesh) return nullptr;
  const auto& old = static_cast<const MeshAttachment&>(*slot->attachment());
  auto made = std::make_shared<MeshAttachment>(old.name);
  made->path = old.path;
  made->bones = old.bones;
  made->edges = old.edges;
  made->triangles = old.triangles;
  made->vertices = old.vertices;
  made->worldVerticesLength = old.worldVerticesLength;
  made->hullLength = old.hullLength;
  // The region-relative coordinates must be in place before SetRegion puts the mesh on the new
  // region.
  made->regionUVs = old.regionUVs;
  made->SetRegion(CreateRegion(texture));
  auto material = SlotMaterial(slot, made->region, texture);
  slot->SetAttachment(made);
  return material;
}

std::shared_ptr<AtlasRegion> SkelvaAttachmentChange::CreateRegion(const std::shared_ptr<Texture>& texture) {
  return texture ? skin_parts::WholeTextureRegion(*texture, texture->name()) : nullptr;
}

void SkelvaAttachmentChange::UpdateRenderQuene(int renderQueue) {
  // The renderer is looked up on this object and may differ from render, whose material gives
  // later changed slots their queue.
  if (auto* own = GetComponent<engine::Renderer>())
    if (auto m = own->sharedMaterial()) m->set_renderQueue(renderQueue);
  for (auto& [name, m] : m_slotDict)
    if (m) m->set_renderQueue(renderQueue);
}

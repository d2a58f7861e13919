/*
 * Replaces attachments inside a private copy of the skin. ChangeTexture and ChangeTexture2 both
 * pass through Begin, which settles the source material and the private skin, and then Change,
 * which builds a region, clones the attachment onto it and stores the clone in the skin. Three
 * records go with this: m_slotDict holds the materials by slot name, m_AttachmentDict marks the
 * changed skin entries, and originals_ keeps what they replaced so that a null texture can bring
 * it back. ChangeSkin reads the marks to carry changed pieces into another skin.
 */
#include "toolkit/skins/SkelvaAttachmentChange2.h"

#include <stdexcept>

#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "engine/render/Texture2D.h"
#include "toolkit/skins/SkinParts.h"
#include "toolkit/textures/DynamicAssetManager.h"

using engine::Material;
using engine::Texture;
using namespace engine::skeleton;

namespace {

const char* const kUnlit = "Skelva/Sprite/Unlit";

// The whole texture on a page drawn by the material.
std::shared_ptr<AtlasRegion> WholeTextureRegion(const Texture& texture, const std::shared_ptr<Material>& material) {
  // The material's name is passed on for the region, so callers name the material before they come
  // here.
  auto region = skin_parts::WholeTextureRegion(texture, material->name());
  region->page->material = material;
  return region;
}

std::string WithoutSuffix(std::string name, const std::string& suffix) {
  // The size test comes first because the subtraction would wrap around for a shorter name. With
  // the suffix ".png.bytes", "hat.png.bytes" has 13 characters, loses 10 and becomes "hat".
  if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
    name.resize(name.size() - suffix.size());
  return name;
}

}  // namespace

void SkelvaAttachmentChange2::Preload() {
  if (!TextureNone) TextureNone = engine::Resources::Load<engine::Texture2D>(kClothNoneTexture);
}

void SkelvaAttachmentChange2::OnDestroy() {
  // The list has one entry for each region made from the cache, repeats included, so a path used
  // twice is given back twice. Without a manager there is nothing to give back to.
  if (cachedPaths_.empty() || !DynamicAssetManager::Instance()) return;
  for (const std::string& path : cachedPaths_) DynamicAssetManager::Instance()->RemoveTexture(path, false);
  cachedPaths_.clear();
}

void SkelvaAttachmentChange2::ChangeTexture(SkeletonAnimation* sk, const std::vector<std::string>& slotNameList,
                                            const std::vector<std::shared_ptr<engine::Sprite>>& spriteList) {
  for (std::size_t i = 0; i < slotNameList.size(); ++i)
    ChangeTexture(sk, slotNameList[i], skin_parts::SpriteTexture(slotNameList, spriteList, i), kCompareAlways, 0, false);
}

bool SkelvaAttachmentChange2::Begin(SkeletonAnimation* sk) {
  if (!skeleton) skeleton = sk;
  if (!sk || !sk->skeleton()) return false;
  // The first material found is kept for later calls; the checks before it keep front() away from
  // an empty list.
  if (!sourceMaterial && sk->skeletonDataAsset && !sk->skeletonDataAsset->atlasAssets.empty() &&
      sk->skeletonDataAsset->atlasAssets.front()) {
    auto materials = sk->skeletonDataAsset->atlasAssets.front()->materials();
    if (!materials.empty()) sourceMaterial = materials.front();
  }
  Skeleton& s = *sk->skeleton();
  // The skin in use differs from the private one on the first call and after ChangeSkin. A new
  // copy is made then, and the saved originals go, because they belong to the former skin and must
  // not be put back into this one.
  if (!customSkin || customSkin != s.skin()) {
    customSkin = s.UnshareSkin(true, false, &sk->state());
    originals_.clear();
  }
  return true;
}

void SkelvaAttachmentChange2::ChangeTexture(SkeletonAnimation* sk, const std::string& slotName,
                                            std::shared_ptr<Texture> texture, int maskFunction, int SlotIndex,
                                            bool isUsePMA) {
  if (!Begin(sk)) return;
  Skeleton& s = *sk->skeleton();
  Slot* slot = s.FindSlot(slotName);
  if (!slot) return;
  if (!texture) {
    texture = TextureNone;
    if (skin_parts::DropSlotMaterial(m_slotDict, slotName)) {
      const int index = slot->data.index;
      m_AttachmentDict.erase({index, slot->data.attachmentName});
      // The private skin gets its own pictures back, or the setup pose would show the clone again.
      for (auto o = originals_.begin(); o != originals_.end();) {
        if (o->first.first != index) {
          ++o;
          continue;
        }
        customSkin->SetAttachment(index, o->first.second, o->second);
        m_AttachmentDict.erase(o->first);
        o = originals_.erase(o);
      }
      s.SetSlotToSetupPose(*slot);
      return;
    }
    // Reached when the slot had no material to drop and TextureNone has not been loaded.
    if (!texture) {
      engine::Log::Warning(std::string("SkelvaAttachmentChange2: no built-in picture \"") + kClothNoneTexture +
                           "\" to show in slot " + slotName);
      return;
    }
  }
  Change(sk, slotName, texture, nullptr, maskFunction, SlotIndex, isUsePMA);
}

void SkelvaAttachmentChange2::ChangeTexture2(SkeletonAnimation* sk, const std::string& slotName,
                                             const std::shared_ptr<DynamicAssetData>& data, int maskFunction,
                                             int SlotIndex) {
  if (!Begin(sk)) return;
  if (!sk->skeleton()->FindSlot(slotName)) return;
  if (!data) {
    engine::Log::Warning("SkelvaAttachmentChange2.ChangeTexture2: no picture data for slot " + slotName);
    return;
  }
  Change(sk, slotName, nullptr, data, maskFunction, SlotIndex, false);
}

void SkelvaAttachmentChange2::Change(SkeletonAnimation* sk, const std::string& slotName,
                                     const std::shared_ptr<Texture>& texture, const std::shared_ptr<DynamicAssetData>& data,
                                     int maskFunction, int SlotIndex, bool isUsePMA) {
  Skeleton& s = *sk->skeleton();
  // Both callers have already looked this slot up, so the pointer is not tested again.
  Slot* slot = s.FindSlot(slotName);
  const int index = slot->data.index;
  const std::vector<std::string> names = customSkin->AttachmentNamesForSlot(index);
  // With three attachments SlotIndex may be 0 to 2, and 3 throws. With none, any index from 0 up
  // passes and ends at the warning below.
  if (SlotIndex < 0 || (!names.empty() && static_cast<std::size_t>(SlotIndex) >= names.size()))
    throw std::out_of_range("SlotIndex " + std::to_string(SlotIndex) + " is out of range for slot " + slotName +
                            " (" + std::to_string(names.size()) + " attachments)");
  if (names.empty() || names[static_cast<std::size_t>(SlotIndex)].empty()) {
    engine::Log::Warning("Not attachment found for slot: " + slotName);
    return;
  }
  std::string keyName = names[static_cast<std::size_t>(SlotIndex)];
  auto attachment = customSkin->GetAttachment(index, keyName);
  // This sets the source material itself, not a copy, so parts still drawn with it follow the same
  // mask.
  if (sourceMaterial) sourceMaterial->SetFloat("_StencilComp", static_cast<float>(maskFunction));
  std::shared_ptr<AtlasRegion> region;
  std::shared_ptr<Attachment> clone;
  if (data) {
    region = CreateRegion(*data, sourceMaterial, maskFunction);
    if (!region) return;
    // Noted as soon as the texture has been taken, so the reference is given back even if no clone
    // comes out below.
    cachedPaths_.push_back(data->path);
    clone = GetRemappedClone(attachment, region, true, region->width > kKeepSizeAbove, kPixelScale, data->IsTrimValid());
  } else {
    region = CreateRegion(texture, sourceMaterial, maskFunction, isUsePMA);
    std::shared_ptr<AtlasRegion> currentRegion;
    if (attachment && attachment->type() == AttachmentType::Region)
      currentRegion = static_cast<const RegionAttachment&>(*attachment).region;
    if (attachment && attachment->type() == AttachmentType::Mesh)
      currentRegion = static_cast<const MeshAttachment&>(*attachment).region;
    // Here the old region's width decides, while the cache form above looks at the new one: an
    // attachment on a region 16 wide takes the new picture's size, on one 17 wide it keeps its
    // own.
    const bool keepSize = currentRegion && currentRegion->width > kKeepSizeAbove;
    clone = GetRemappedClone(attachment, region, true, keepSize, kPixelScale, false);
  }
  if (!clone) return;
  if (keyName.empty()) keyName = slotName + "_a_1";
  const Skin::Key key{index, keyName};
  // Only the first replacement of an entry is saved; a second change finds a clone there, which
  // must not pass for the original.
  if (!originals_.count(key) && attachment) originals_[key] = attachment;
  customSkin->SetAttachment(index, keyName, clone);
  // A slot keeps the attachment it last looked up, so the clone shows only once the slots are set
  // again. This resets all slots, not just the changed one.
  s.SetSlotsToSetupPose();
  m_slotDict[slotName] = region->page->material;
  // The mask comparison is shared by all changed pieces: the value of the latest call replaces the
  // earlier ones.
  for (auto& [name, m] : m_slotDict)
    if (m) m->SetFloat("_StencilComp", static_cast<float>(maskFunction));
  m_AttachmentDict[key] = slotName;
}

void SkelvaAttachmentChange2::ChangeSkin(SkeletonAnimation* sk, const std::string& skinName, bool keepChanged,
                                         bool cloneMeshesAsLinked) {
  if (!skeleton) skeleton = sk;
  SkeletonAnimation* anim = skeleton.get();
  if (!anim || !anim->skeleton()) return;
  Skeleton& s = *anim->skeleton();
  auto newSkin = s.data()->FindSkin(skinName);
  if (!newSkin) {
    engine::Log::Warning("SkelvaAttachmentChange2.ChangeSkin: the skeleton has no skin " + skinName);
    return;
  }
  // Entries are matched by slot index and attachment name, so only marked pieces move over. This
  // has to run before SetSkin, while the skeleton still has the skin that holds them.
  if (keepChanged && s.skin()) {
    for (const auto& [key, a] : s.skin()->entries()) {
      if (!m_AttachmentDict.count(key) || !a) continue;
      std::shared_ptr<Attachment> copy;
      if (cloneMeshesAsLinked && a->type() == AttachmentType::Mesh)
        copy = static_cast<const MeshAttachment&>(*a).NewLinkedMesh();
      else
        copy = a->Copy();
      newSkin->SetAttachment(key.first, key.second, copy);
    }
  }
  // The skin in use is now no longer customSkin, so the next texture change makes Begin take a
  // private copy of this one.
  s.SetSkin(newSkin);
  s.SetSlotsToSetupPose();
}

std::shared_ptr<AtlasRegion> SkelvaAttachmentChange2::CreateRegion(const std::shared_ptr<Texture>& texture,
                                                                   const std::shared_ptr<Material>& source,
                                                                   int maskFunction, bool isUsePma) {
  if (!texture) return nullptr;
  auto material = std::make_shared<Material>(kUnlit);
  if (source) material->CopyPropertiesFromMaterial(*source);
  // Keywords and blend factors are switched together, and only if the source has this same shader
  // or there is no source; with any other shader isUsePma has no effect.
  if (isUsePma && (!source || source->shader() == kUnlit)) {
    material->DisableKeyword("_ALPHABLEND_ON");
    material->EnableKeyword("_ALPHAPREMULTIPLY_ON");
    material->SetFloat("_SrcBlend", 1.f);
    material->SetFloat("_DstBlend", 10.f);
  }
  // The mask, name and texture are set after the properties were copied, or the source's values
  // could replace them.
  material->SetFloat("_StencilComp", static_cast<float>(maskFunction));
  material->set_name(texture->name() + (source ? source->shader() : std::string()));
  material->set_mainTexture(texture);
  return WholeTextureRegion(*texture, material);
}

std::shared_ptr<AtlasRegion> SkelvaAttachmentChange2::CreateRegion(const DynamicAssetData& data,
                                                                   const std::shared_ptr<Material>& source,
                                                                   int maskFunction) {
  auto* cache = DynamicAssetManager::Instance();
  // A missing manager is treated like a missing picture: a warning, and no region.
  auto texture = cache ? cache->GetTexture(data.path, false, "") : nullptr;
  if (!texture) {
    engine::Log::Warning("SkelvaAttachmentChange2: no picture at " + data.path);
    return nullptr;
  }
  // Unlike the texture form, which starts from kUnlit, this copies the whole source material and
  // so keeps its shader.
  auto material = source ? std::make_shared<Material>(*source) : std::make_shared<Material>(kUnlit);
  material->SetFloat("_StencilComp", static_cast<float>(maskFunction));
  material->set_name(WithoutSuffix(texture->name(), ".png.bytes") + (source ? source->shader() : std::string()));
  material->SetTexture("_MainTex", texture);
  auto region = WholeTextureRegion(*texture, material);
  // Trimming cuts empty borders, so the full size and the position of the cut are kept with the
  // region. A 200 by 100 picture cut to 120 by 80 at (30, 10) gets original size 200 by 100 and
  // offset 30, 10.
  if (data.IsTrimValid()) {
    region->originalWidth = data.trimInfo.originWidth;
    region->originalHeight = data.trimInfo.originHeight;
    region->offsetX = data.trimInfo.trimRect.x;
    region->offsetY = data.trimInfo.trimRect.y;
  } else {
    region->originalWidth = region->originalHeight = 0;
    region->offsetX = region->offsetY = 0.f;
  }
  return region;
}

std::shared_ptr<Attachment> SkelvaAttachmentChange2::GetRemappedClone(const std::shared_ptr<Attachment>& o,
                                                                      const std::shared_ptr<AtlasRegion>& atlasRegion,
                                                                      bool cloneMeshAsLinked, bool useOriginalRegionSize,
                                                                      float scale, bool useTrimedTextureOriginalSize) {
  if (!o) return nullptr;
  if (o->type() == AttachmentType::Region) {
    auto clone = std::static_pointer_cast<RegionAttachment>(o->Copy());
    clone->SetRegion(atlasRegion, false);
    if (atlasRegion) {
      // The untrimmed size wins over keeping the old one: 200 by 100 at scale 0.01 gives 2 by 1.
      // Otherwise the copy keeps its own size if asked, or takes the region's, so 128 pixels
      // become 1.28.
      if (useTrimedTextureOriginalSize) {
        clone->width = static_cast<float>(atlasRegion->originalWidth) * scale;
        clone->height = static_cast<float>(atlasRegion->originalHeight) * scale;
      } else if (!useOriginalRegionSize) {
        clone->width = static_cast<float>(atlasRegion->width) * scale;
        clone->height = static_cast<float>(atlasRegion->height) * scale;
      }
    }
    // The corners depend on both the region and the size, so they are worked out after both are
    // set.
    clone->UpdateOffset();
    return clone;
  }
  // Meshes ignore the scale and both size flags: their shape stays, and only the region they show
  // changes.
  if (o->type() == AttachmentType::Mesh) {
    const auto& mesh = static_cast<const MeshAttachment&>(*o);
    auto clone = cloneMeshAsLinked ? mesh.NewLinkedMesh() : std::static_pointer_cast<MeshAttachment>(mesh.Copy());
    clone->SetRegion(atlasRegion);
    return clone;
  }
  // Other kinds of attachment have no region to replace and come back as a plain copy.
  return o->Copy();
}

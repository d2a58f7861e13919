/*
 * Loads a picture by path from a shared cache and puts it on whichever display component sits on
 * the same object. LoadTexture drives this: NeedsLoad decides whether LoadImage must ask the cache
 * again, then ApplyToTarget hands the picture to the target chosen by FindTarget. The path comes
 * from assetData when that is usable and from targetPath otherwise. The component keeps at most
 * one cache reference, recorded in holds_, heldPath_ and heldWritable_. With autoLoad on, Update
 * repeats the whole path, so unchanged state is mostly detected and skipped.
 */
#include "toolkit/textures/DynamicAsset.h"

#include "core/Extensions.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "toolkit/textures/DynamicAssetManager.h"

namespace {

// A material of the slot, or null for a slot that does not exist.
std::shared_ptr<engine::Material> MaterialAt(const engine::Renderer& renderer, int index) {
  const auto& materials = renderer.sharedMaterials();
  if (index < 0 || index >= static_cast<int>(materials.size())) return nullptr;
  const auto& m = materials[static_cast<std::size_t>(index)];
  // A shared pointer can outlast the destruction of its asset, so being non-null is not enough.
  return m && m->IsAlive() ? m : nullptr;
}

}  // namespace

void DynamicAsset::Awake() {
  if (autoLoad && !isForPreView) LoadTexture(false);
}

void DynamicAsset::OnEnable() { FindTarget(); }

void DynamicAsset::Start() {
  if (autoLoad && !isForPreView) LoadTexture(false);
}

void DynamicAsset::Update() {
  if (autoLoad) LoadTexture(false);
}

void DynamicAsset::OnDestroy() { ReleaseHeld(); }

// Lookups are repeated only for members still empty. The first match from image down to
// setTextureScript_ wins, but a skeleton component then replaces it, the graphic last: an object
// with both a mesh renderer and a skeleton renderer ends up with the skeleton renderer.
void DynamicAsset::FindTarget() {
  if (!image_) image_ = GetComponent<engine::ui::Image>();
  if (!rawImage_) rawImage_ = GetComponent<engine::ui::RawImage>();
  if (!spriteRenderer_) spriteRenderer_ = GetComponent<engine::SpriteRenderer>();
  if (!meshRenderer_) meshRenderer_ = GetComponent<engine::MeshRenderer>();
  if (!skinnedMeshRenderer_) skinnedMeshRenderer_ = GetComponent<engine::SkinnedMeshRenderer>();
  if (!setTextureScript_) setTextureScript_ = GetComponent<SetTextureScript>();
  if (image_) target = image_.get();
  else if (rawImage_) target = rawImage_.get();
  else if (spriteRenderer_) target = spriteRenderer_.get();
  else if (meshRenderer_) target = meshRenderer_.get();
  else if (skinnedMeshRenderer_) target = skinnedMeshRenderer_.get();
  else if (setTextureScript_) target = setTextureScript_.get();
  else target = nullptr;
  if (!skeletonRenderer_) skeletonRenderer_ = GetComponent<engine::skeleton::SkeletonRenderer>();
  if (!skeletonGraphic_) skeletonGraphic_ = GetComponent<engine::ui::SkeletonGraphic>();
  if (skeletonRenderer_) target = skeletonRenderer_.get();
  if (skeletonGraphic_) target = skeletonGraphic_.get();
}

bool DynamicAsset::NeedsLoad(bool forceLoad) const {
  // The built-in white texture counts as nothing loaded.
  if (forceLoad || !mTexture || !mTexture->IsAlive() || mTexture == engine::Texture2D::whiteTexture()) return true;
  const bool dataAlive = assetData && assetData->IsAlive();
  if (dataAlive && currentPath != assetData->path) return true;
  // A picture 32 pixels wide or less is requested again on each pass; one of 33 is kept.
  if (mTexture->width() <= 32) return true;
  // targetPath matters only without live data; with it, the path was already compared above.
  return !dataAlive && currentPath != targetPath;
}

void DynamicAsset::LoadTexture(bool forceLoad) {
  if (!DataUsable() && targetPath.empty()) return;
  if (NeedsLoad(forceLoad)) LoadImage();
  // Runs even when nothing was loaded, so a target that was found late or had its picture replaced
  // is set again.
  ApplyToTarget();
}

void DynamicAsset::LoadImage() {
  std::string path;
  if (DataUsable()) {
    if (assetData->path.empty()) {
      engine::Log::Error("Missing Path: " + assetData->name());
      // Leaves the current picture and its reference as they were.
      return;
    }
    path = assetData->path;
  } else {
    path = targetPath;
  }
  if (currentPath != path) {
    ReleaseHeld();
    currentPath = path;
  }
  DynamicAssetManager* cache = DynamicAssetManager::InstanceFor("DynamicAsset.LoadTexture");
  if (!cache) return;
  // The new reference is taken before the old one is returned below, so on a reload of the same
  // path the component never stands without one.
  auto texture = cache->GetTexture(currentPath, textureWriteEnable, TollbrookMain::Extensions::GetHierarchyPath(gameObject()));
  if (texture) {
    // One reference per component: a reload of the same picture gives the earlier one back.
    ReleaseHeld();
    // Path and write flag are recorded as requested, because textureWriteEnable may change before
    // the reference is returned.
    heldPath_ = currentPath;
    heldWritable_ = textureWriteEnable;
    holds_ = true;
  }
  // A failed load stores null here, which makes NeedsLoad ask again on the next pass.
  mTexture = texture;
}

void DynamicAsset::ReleaseHeld() {
  if (!holds_) return;
  // Cleared first, so repeated calls return the reference only once.
  holds_ = false;
  if (DynamicAssetManager::IsQuitting()) return;
  if (DynamicAssetManager* cache = DynamicAssetManager::Instance()) cache->RemoveTexture(heldPath_, heldWritable_);
}

std::shared_ptr<engine::Sprite> DynamicAsset::CreateSprite(bool forceReload) {
  // Without live data there are no named sprites, so the whole picture becomes the sprite.
  if (!assetData || !assetData->IsAlive()) return wholePicture_.CreateSprite(mTexture, forceReload);
  SpriteInfo* record = assetData->GetSpriteInfo(_spriteName);
  if (!record) {
    // Said once per name: the target is applied every frame.
    if (!missingLogged_ || missingName_ != _spriteName)
      engine::Log::Error("ERROR: Not sprite info set for this with name:" + _spriteName + " (" +
                         TollbrookMain::Extensions::GetHierarchyPath(gameObject()) + ")");
    missingLogged_ = true;
    missingName_ = _spriteName;
    return nullptr;
  }
  // A success resets the flag, so the same name is reported again if it goes missing later.
  missingLogged_ = false;
  auto sprite = record->CreateSprite(mTexture, forceReload);
  // Copied after CreateSprite so that changes the call makes to the record are included; rect and
  // pivot read their sprite from this copy.
  spriteInfo = *record;
  return sprite;
}

void DynamicAsset::SetMaterialTexture(engine::Renderer& renderer, bool negativeIndexDoesNothing) {
  if (negativeIndexDoesNothing && materialIndex < 0) return;
  auto material = MaterialAt(renderer, materialIndex);
  if (!material) return;
  // Setting is skipped only for a picture at least 128 wide that is already there; a smaller one
  // is set again each time.
  if (material->mainTexture() == mTexture && mTexture->width() >= 128) return;
  material->SetTexture(nameId, mTexture);
}

// The target is compared with each cached component to find its kind, and one branch runs. With
// isForceNoUpdate, the image, sprite and skeleton graphic branches keep a picture that is already
// present.
void DynamicAsset::ApplyToTarget() {
  // A picture that did not load leaves the target as it is.
  if (!mTexture || !mTexture->IsAlive()) return;
  if (!target) FindTarget();
  if (!target) return;
  if (image_ && target.get() == image_.get()) {
    if (isForceNoUpdate && image_->sprite()) return;
    auto sprite = CreateSprite(false);
    image_->set_sprite(sprite);
    if (isAutoNativeSize && sprite) image_->SetNativeSize();
  } else if (rawImage_ && target.get() == rawImage_.get()) {
    if (isForceNoUpdate && rawImage_->texture()) return;
    rawImage_->set_texture(mTexture);
    if (isAutoNativeSize) rawImage_->SetNativeSize();
  } else if (spriteRenderer_ && target.get() == spriteRenderer_.get()) {
    if (isForceNoUpdate && spriteRenderer_->sprite) return;
    spriteRenderer_->sprite = CreateSprite(false);
  } else if (meshRenderer_ && target.get() == meshRenderer_.get()) {
    SetMaterialTexture(*meshRenderer_, false);
  } else if (skinnedMeshRenderer_ && target.get() == skinnedMeshRenderer_.get()) {
    SetMaterialTexture(*skinnedMeshRenderer_, true);
  } else if (setTextureScript_ && target.get() == setTextureScript_.get()) {
    if (auto material = setTextureScript_->GetMaterial(materialIndex)) material->SetTexture(nameId, mTexture);
  } else if (skeletonGraphic_ && target.get() == skeletonGraphic_.get()) {
    if (isForceNoUpdate && skeletonGraphic_->overrideTexture) return;
    // Marking everything dirty forces a rebuild, so it happens only when the texture really
    // changes.
    if (skeletonGraphic_->overrideTexture != mTexture) {
      skeletonGraphic_->overrideTexture = mTexture;
      skeletonGraphic_->SetAllDirty();
    }
    if (isAutoNativeSize) skeletonGraphic_->SetNativeSize();
  } else if (skeletonRenderer_ && target.get() == skeletonRenderer_.get()) {
    // The skeleton renderer draws its own meshes here.
    auto material = MaterialAt(*skeletonRenderer_, materialIndex);
    if (material && material->mainTexture() == mTexture && mTexture->width() >= 128) return;
    OverrideSkeletonMaterial(*skeletonRenderer_);
  }
}

void DynamicAsset::SkeletonError(const std::string& message) {
  // Applied every frame: each fault is said once.
  if (message == skeletonError_) return;
  skeletonError_ = message;
  engine::Log::Error(message + " (" + TollbrookMain::Extensions::GetHierarchyPath(gameObject()) + ")");
}

// Gives the renderer a copy of the atlas material carrying the loaded picture, entered in its
// override table under the original. The atlas material itself stays unchanged. Each failed check
// reports and leaves the overrides alone.
void DynamicAsset::OverrideSkeletonMaterial(engine::skeleton::SkeletonRenderer& renderer) {
  if (materialIndex < 0) return SkeletonError("Please set the right material index.");
  const auto& data = renderer.skeletonDataAsset;
  if (!data || !data->IsAlive()) return SkeletonError("No SkeletonDataAsset set");
  if (data->atlasAssets.size() > 1)
    return SkeletonError("Not support more than 1 atlas, but you may have more than 1 page for 1 atlas");
  const auto atlas = data->atlasAssets.empty() ? nullptr : data->atlasAssets.front();
  if (!atlas || !atlas->IsAlive()) return SkeletonError("Not atlas, error file need be fixed");
  const auto materials = atlas->materials();
  const auto index = static_cast<std::size_t>(materialIndex);
  if (!sourceMaterial_) {
    if (index >= materials.size())
      return SkeletonError("Please fixed atlas file config, using materials larger than atlas have");
    sourceMaterial_ = materials[index];
    if (!sourceMaterial_ || !sourceMaterial_->IsAlive()) {
      // Reset so that the next pass picks by index again instead of keeping a dead material.
      sourceMaterial_ = nullptr;
      return SkeletonError(fmt::format("material with index {0} could not be found.", materialIndex));
    }
  }
  const std::string clone = "(Clone)";
  std::string name = sourceMaterial_->name();
  if (name.find("Clone") != std::string::npos) {
    // Strips each "(Clone)", so "Body(Clone)(Clone)" becomes "Body", then looks for the atlas
    // material of that name. If none matches, the clone stays the source.
    for (auto at = name.find(clone); at != std::string::npos; at = name.find(clone)) name.erase(at, clone.size());
    for (const auto& m : materials)
      if (m && m->IsAlive() && m->name() == name) {
        sourceMaterial_ = m;
        break;
      }
  } else if (index < materials.size() && materials[index] && materials[index]->IsAlive()) {
    // Follows a later change of materialIndex; an index out of range keeps the earlier source.
    sourceMaterial_ = materials[index];
  }
  auto& overrides = renderer.CustomMaterialOverride;
  // The copy made before already carries the picture: nothing to make again.
  auto it = overrides.find(sourceMaterial_);
  if (it != overrides.end() && it->second && it->second->GetTexture(nameId) == mTexture) return;
  auto copy = std::make_shared<engine::Material>(*sourceMaterial_);
  copy->set_name(sourceMaterial_->name());
  copy->SetTexture(nameId, mTexture);
  if (it != overrides.end()) overrides.erase(it);
  overrides[sourceMaterial_] = copy;
  // After a success, the same fault is logged again if it returns.
  skeletonError_.clear();
}

// Swaps the skeleton and its picture data together. No picture is loaded here; a later LoadTexture
// sees that the data's path differs from currentPath. For targets that are not skeletons, neither
// argument is stored.
void DynamicAsset::ChangeSkelvaSkeleton(std::shared_ptr<engine::skeleton::SkeletonDataAsset> skeletonData,
                                        std::shared_ptr<DynamicAssetData> data) {
  if (!target) FindTarget();
  if (skeletonRenderer_ && target.get() == skeletonRenderer_.get()) {
    auto* animation = dynamic_cast<engine::skeleton::SkeletonAnimation*>(skeletonRenderer_.get());
    // A plain skeleton renderer without animation is left alone, and so is assetData.
    if (!animation) return;
    animation->skeletonDataAsset = std::move(skeletonData);
    // Must follow the assignment, since the rebuild reads the new asset.
    animation->Initialize(true);
  } else if (skeletonGraphic_ && target.get() == skeletonGraphic_.get()) {
    skeletonGraphic_->skeletonDataAsset = std::move(skeletonData);
    skeletonGraphic_->Initialize(true);
  } else {
    return;
  }
  assetData = std::move(data);
}

void DynamicAsset::set_spriteName(const std::string& name) {
  if (!assetData || !assetData->IsAlive()) return;
  std::shared_ptr<engine::Sprite> sprite;
  // An empty name removes the sprite: the pointer stays null and is written to the target below.
  if (name.empty()) {
    _spriteName.clear();
    spriteInfo = SpriteInfo();
  } else {
    _spriteName = name;
    sprite = CreateSprite(false);
  }
  if (!target) FindTarget();
  if (image_) image_->set_sprite(sprite);
  else if (spriteRenderer_) spriteRenderer_->sprite = sprite;
}

void DynamicAsset::set_dynamicAssetData(std::shared_ptr<DynamicAssetData> data) {
  // Done before the swap, while the old data is still in place, because set_spriteName returns
  // early without live data. Otherwise the old name would be looked up in the new set.
  if (data != assetData) set_spriteName("");
  assetData = std::move(data);
  // Forced, so the picture is fetched even if the new data has the same path.
  if (assetData && assetData->IsAlive() && !assetData->path.empty()) LoadTexture(true);
}

engine::Rect DynamicAsset::rect() const { return spriteInfo.sprite ? spriteInfo.sprite->rect() : engine::Rect(); }

engine::Vector2 DynamicAsset::pivot() const {
  // Without a sprite the pivot is the centre.
  return spriteInfo.sprite ? spriteInfo.sprite->pivot() : engine::Vector2(0.5f, 0.5f);
}

engine::Vector2 DynamicAsset::offset() const {
  return assetData ? assetData->trimInfo.GetCenterOffset() : engine::Vector2::zero;
}

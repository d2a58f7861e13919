#pragma once
// Shows one cached picture on its object's display target (a UI image or
// raw image, a sprite renderer, a mesh or skinned-mesh material, a
// SetTextureScript, a skeleton UI graphic's override texture, or a copy of a
// skeleton's atlas material put in the material's place) and keeps it loaded, optionally cutting a named sprite
// out of a packed picture (DynamicAssetData). Holds one reference of the
// texture cache from its first load until its path changes or it is
// destroyed.
#include <memory>
#include <string>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/math/Math.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/skeleton/SkeletonRenderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/SkeletonGraphic.h"
#include "toolkit/textures/DynamicAssetData.h"
#include "toolkit/textures/SetTextureScript.h"

class DynamicAsset : public engine::Component {
 public:
  std::shared_ptr<DynamicAssetData> assetData;  // when set, its path is the picture
  bool autoLoad = true;                         // load on creation and check every frame
  bool textureWriteEnable = false;              // ask the cache for a readable texture
  int materialIndex = -1;                       // material slot of material targets
  bool isForceNoUpdate = false;                 // keep what a target already shows
  bool isAutoNativeSize = false;                // UI targets take the picture's native size
  bool isForPreView = false;                    // no automatic load on creation
  std::string nameId = "_MainTex";              // texture property of material targets
  engine::Ref<engine::Component> target;        // the display target found
  std::string currentPath;                      // path of the texture held
  std::string targetPath;                       // the picture without asset data
  SpriteInfo spriteInfo;                        // the record last looked up for spriteName
  std::shared_ptr<engine::Texture2D> mTexture;  // the texture held

  const std::string& spriteName() const { return _spriteName; }
  void set_spriteName(const std::string& name);
  const std::shared_ptr<DynamicAssetData>& dynamicAssetData() const { return assetData; }
  void set_dynamicAssetData(std::shared_ptr<DynamicAssetData> data);
  const std::shared_ptr<engine::Texture2D>& mainTexture() const { return mTexture; }
  // The current sprite's rectangle (zero without one) and pivot (pixels; (0.5, 0.5) without one).
  engine::Rect rect() const;
  engine::Vector2 pivot() const;
  engine::Vector2 offset() const;
  bool IsSkelva() const { return GetComponent<engine::skeleton::SkeletonRenderer>() != nullptr; }
  bool IsSkelvaUI() const { return GetComponent<engine::ui::SkeletonGraphic>() != nullptr; }

  void LoadTexture(bool forceLoad);
  // A skeleton animation or skeleton UI target shows the new skeleton, made
  // again from it, and this takes the new picture description; other targets
  // are left as they are.
  void ChangeSkelvaSkeleton(std::shared_ptr<engine::skeleton::SkeletonDataAsset> skeletonData,
                            std::shared_ptr<DynamicAssetData> data);

  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  static void Describe(engine::Fields<DynamicAsset>& f) {
    f.Field("assetData", &DynamicAsset::assetData)
        .Field("autoLoad", &DynamicAsset::autoLoad)
        .Field("textureWriteEnable", &DynamicAsset::textureWriteEnable)
        .Field("materialIndex", &DynamicAsset::materialIndex)
        .Field("isForceNoUpdate", &DynamicAsset::isForceNoUpdate)
        .Field("isAutoNativeSize", &DynamicAsset::isAutoNativeSize)
        .Field("isForPreView", &DynamicAsset::isForPreView)
        .Field("_spriteName", &DynamicAsset::_spriteName)
        .Field("nameId", &DynamicAsset::nameId)
        .Field("targetPath", &DynamicAsset::targetPath);
  }

 private:
  bool DataUsable() const { return assetData && assetData->IsAlive() && assetData->path != ".bytes"; }
  bool NeedsLoad(bool forceLoad) const;
  void LoadImage();
  void ReleaseHeld();
  void FindTarget();
  void ApplyToTarget();
  void SetMaterialTexture(engine::Renderer& renderer, bool negativeIndexDoesNothing);
  // Puts a copy of the atlas material at materialIndex, carrying the held
  // texture, in that material's place on the skeleton renderer.
  void OverrideSkeletonMaterial(engine::skeleton::SkeletonRenderer& renderer);
  void SkeletonError(const std::string& message);
  // The sprite cut out of the held texture for spriteName (the whole
  // texture without asset data).
  std::shared_ptr<engine::Sprite> CreateSprite(bool forceReload);

  std::string _spriteName;
  // The cache key this component holds a reference of (one at most).
  std::string heldPath_;
  bool heldWritable_ = false;
  bool holds_ = false;
  SpriteInfo wholePicture_;  // the sprite without asset data
  bool missingLogged_ = false;
  std::string missingName_;

  engine::Ref<engine::ui::Image> image_;
  engine::Ref<engine::ui::RawImage> rawImage_;
  engine::Ref<engine::SpriteRenderer> spriteRenderer_;
  engine::Ref<engine::MeshRenderer> meshRenderer_;
  engine::Ref<engine::SkinnedMeshRenderer> skinnedMeshRenderer_;
  engine::Ref<SetTextureScript> setTextureScript_;
  engine::Ref<engine::skeleton::SkeletonRenderer> skeletonRenderer_;
  engine::Ref<engine::ui::SkeletonGraphic> skeletonGraphic_;
  std::shared_ptr<engine::Material> sourceMaterial_;  // the atlas material replaced
  std::string skeletonError_;                         // said once until the step succeeds
};

#pragma once
// The components that put a skeleton in a scene:
//   SkeletonRenderer   makes the skeleton from its data asset and draws the
//                      slots' region and mesh attachments in slot order, each
//                      with its atlas page's material, or the material the
//                      override table puts in its place;
//   SkeletonAnimation  a skeleton renderer with an animation state.
// RegisterSkeletonTypes registers both, the data assets and the runtime's
// unlit sprite shader "Skelva/Sprite/Unlit" (main texture x "_Color"; blend
// factors from "_SrcBlend" / "_DstBlend", straight alpha by default).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/PartsRenderer.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonAssets.h"

namespace engine::skeleton {

class SkeletonRenderer : public PartsRenderer {
 public:
  std::shared_ptr<SkeletonDataAsset> skeletonDataAsset;
  std::string initialSkinName;  // empty: the default skin
  // Source material -> the material drawn in its place.
  std::map<std::shared_ptr<Material>, std::shared_ptr<Material>> CustomMaterialOverride;

  // Made from the data asset on first use; null without usable data.
  const std::shared_ptr<Skeleton>& skeleton();
  // Makes the skeleton again from the data asset (when overwrite or none yet).
  void Initialize(bool overwrite);

  void Awake() override { Initialize(false); }
  std::vector<Part> BuildParts() override;

  template <typename T>
  static void DescribeSkeletonRenderer(Fields<T>& f) {
    DescribeRenderer(f);
    f.Field("skeletonDataAsset", &SkeletonRenderer::skeletonDataAsset)
        .Field("initialSkinName", &SkeletonRenderer::initialSkinName);
  }
  static void Describe(Fields<SkeletonRenderer>& f) { DescribeSkeletonRenderer(f); }

 protected:
  virtual void Initialized() {}

 private:
  std::shared_ptr<Skeleton> skeleton_;
};

class SkeletonAnimation : public SkeletonRenderer {
 public:
  AnimationState& state() { return state_; }
  static void Describe(Fields<SkeletonAnimation>& f) { DescribeSkeletonRenderer(f); }

 protected:
  void Initialized() override { state_ = AnimationState(); }

 private:
  AnimationState state_;
};

void RegisterSkeletonTypes();

}  // namespace engine::skeleton

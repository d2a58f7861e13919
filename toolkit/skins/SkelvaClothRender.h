#pragma once
// Paints clothes into a character's atlas: every atlas page gets a render
// texture of its own (a copy of the page's material, put in the skeleton
// renderer's override table, draws it), filled with the page's picture one
// page per frame; covers then draw a texture over a region's rectangle of
// its page. Covers asked for before the pages are ready wait for them.
//
//   local cloth = girl:GetComponent("SkelvaClothRender")
//   cloth:ChangeTexture(anim.Skeleton, anim, "shirt", stripes)
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/math/Math.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture.h"
#include "engine/skeleton/SkeletonRenderer.h"

class SkelvaClothRender : public engine::Component {
 public:
  // The content's cover shader, and the one by name when the content has none.
  static constexpr const char* kShaderPath = "Shader/SkelvaClothRender.shader";
  static constexpr const char* kShaderName = "Skelva/SkelvaClothRender";

  std::shared_ptr<engine::skeleton::Skeleton> skeleton;
  engine::Ref<engine::skeleton::SkeletonRenderer> skeletonRender;
  std::vector<std::shared_ptr<engine::Material>> m_Materials;
  std::vector<std::shared_ptr<engine::RenderTexture>> m_RenderTextures;
  std::vector<std::shared_ptr<engine::Texture>> m_Textures;
  bool isAwake = false;

  void Start() override;

  void ChangeTexture(const std::shared_ptr<engine::skeleton::Skeleton>& sk, engine::skeleton::SkeletonRenderer* rd,
                     const std::string& slotName, std::shared_ptr<engine::Texture> texture);
  // At once when ready; otherwise it waits like the form above.
  void ChangeTexture(const std::string& slotName, std::shared_ptr<engine::Texture> texture);
  // False when the region or its page's render texture is not there.
  bool Cover(const std::string& regionName, const std::shared_ptr<engine::Texture>& newTexture);
  static void RenderToRenderTexture(engine::RenderTexture& rt, const std::shared_ptr<engine::Texture>& tex,
                                    const engine::skeleton::AtlasRegion& region, bool applyPMA);
  // uvs: u, v, u2, v2.
  static void RenderToRenderTexture(engine::RenderTexture& rt, const std::shared_ptr<engine::Texture>& tex,
                                    const engine::Vector4& uvs, bool rotate, bool applyPMA);
  int GetRenderTextureIndex(const std::string& regionName) const;
  std::shared_ptr<engine::skeleton::AtlasRegion> GetAtlasRegion(const std::string& regionName) const;
  void Prepare();
  void UnloadAssetWithCloth();

 private:
  engine::Routine Preparation();
  engine::Routine CoverWhenReady(std::string regionName, std::shared_ptr<engine::Texture> texture);
  bool started_ = false;
};

// Registers the cover shader "Skelva/SkelvaClothRender" ("_MainTex", "_ApplyPMA"; it replaces the pixels it covers).
void RegisterClothShader();

/*
 * Paints replacement pictures into a skeleton's own copies of its atlas pages. Start launches
 * Preparation, which clones the page materials, registers the clones as overrides, fills their
 * render textures over several frames and then raises isAwake. ChangeTexture turns a slot into the
 * name of its current attachment and hands that name to Cover, directly or through a coroutine
 * waiting on isAwake. Cover looks the name up as an atlas region, finds the page's clone in
 * m_Materials and draws over the region's rectangle with immediate-mode GL.
 */
#include "toolkit/skins/SkelvaClothRender.h"

#include "content/ResourcesManager.h"
#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/GL.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"

using engine::Material;
using engine::RenderTexture;
using engine::Texture;
using engine::Vector4;
using namespace engine::skeleton;

void RegisterClothShader() {
  engine::ShaderDesc cover;
  cover.span = [](const engine::ShaderSpan& span) {
    span.SampleMain(span.out);
    if (engine::FloatProperty(span.material, "_ApplyPMA", 0.f) == 0.f) return;
    // Adding 127 before the division rounds to the nearest value: red 200 at alpha 200 gives
    // (40000 + 127) / 255 = 157, where plain division would give 156. Alpha itself stays as
    // sampled.
    for (int i = 0; i < span.count; ++i) {
      engine::Color32& c = span.out[i];
      c.r = static_cast<std::uint8_t>((c.r * c.a + 127) / 255);
      c.g = static_cast<std::uint8_t>((c.g * c.a + 127) / 255);
      c.b = static_cast<std::uint8_t>((c.b * c.a + 127) / 255);
    }
  };
  // One and Zero write the source as it is, alpha included, so transparent parts of a cover also
  // erase the old picture instead of letting it show through.
  cover.defaultSrc = engine::BlendFactor::One;
  cover.defaultDst = engine::BlendFactor::Zero;
  engine::ShaderRegistry::Register(SkelvaClothRender::kShaderName, cover);
}

void SkelvaClothRender::Start() {
  // A second run would clone the materials again and append them to the lists a second time.
  if (started_) return;
  started_ = true;
  StartRoutine(Preparation());
}

// Fills only what is still empty, so a skeleton or renderer given through ChangeTexture is kept.
void SkelvaClothRender::Prepare() {
  if (!skeleton) {
    if (auto* anim = GetComponent<SkeletonAnimation>())
      skeleton = anim->skeleton();
    else if (auto* renderer = GetComponent<SkeletonRenderer>())
      skeleton = renderer->skeleton();
  }
  if (!skeletonRender) skeletonRender = GetComponent<SkeletonRenderer>();
}

engine::Routine SkelvaClothRender::Preparation() {
  Prepare();
  if (!skeleton || !skeletonRender) {
    engine::Log::Warning("SkelvaClothRender on \"" + gameObject()->name() + "\": no skeleton and skeleton renderer to paint");
    co_return;
  }
  std::vector<std::shared_ptr<Material>> sources;
  // A null atlas counts as having no pages, and pages without a material are skipped, so positions
  // in m_Materials need not match page numbers.
  for (const auto& atlas : skeleton->data()->atlases)
    for (const auto& page : atlas ? atlas->pages : std::vector<std::shared_ptr<AtlasPage>>{})
      if (page->material) {
        // The clone takes the new texture, which leaves the atlas material untouched for others
        // that use it.
        auto copy = std::make_shared<Material>(*page->material);
        skeletonRender->CustomMaterialOverride[page->material] = copy;
        m_Materials.push_back(copy);
        sources.push_back(page->material);
      }
  for (std::size_t i = 0; i < m_Materials.size(); ++i) {
    const auto& copy = m_Materials[i];
    auto pageTexture = std::dynamic_pointer_cast<Texture>(copy->mainTexture());
    engine::Log::Info("SkelvaClothRender: page texture " + (pageTexture ? pageTexture->name() : std::string("(none)")));
    if (pageTexture) {
      auto rt = std::make_shared<RenderTexture>(pageTexture->width(), pageTexture->height(), 0);
      rt->set_name(pageTexture->name());
      copy->set_mainTexture(rt);
      // With u 0, v 1, u2 1, v2 0 the quad fills the whole target upright.
      RenderToRenderTexture(*rt, pageTexture, Vector4(0.f, 1.f, 1.f, 0.f), false, false);
      m_RenderTextures.push_back(rt);
      m_Textures.push_back(pageTexture);
    }
    co_await engine::WaitForEndOfFrame();
    // The renderer may have gone during the wait. Stopping here leaves isAwake false, so waiting
    // covers are not painted.
    if (!skeletonRender) co_return;
  }
  engine::Resources::UnloadUnusedAssets();
  // Raised only after the last page: a cover tried before its page's turn would find no render
  // texture and be lost.
  isAwake = true;
}

void SkelvaClothRender::RenderToRenderTexture(RenderTexture& rt, const std::shared_ptr<Texture>& tex,
                                              const AtlasRegion& region, bool applyPMA) {
  RenderToRenderTexture(rt, tex, Vector4(region.u, region.v, region.u2, region.v2), region.rotate, applyPMA);
}

// LoadOrtho makes the target a unit square, so atlas coordinates serve directly as positions: u
// 0.25, v 0.75, u2 0.5, v2 0.5 paints x 0.25 to 0.5 and y 0.5 to 0.75.
void SkelvaClothRender::RenderToRenderTexture(RenderTexture& rt, const std::shared_ptr<Texture>& tex,
                                              const Vector4& uvs, bool rotate, bool applyPMA) {
  // Kept so the last line can restore it; otherwise later drawing would land in this page.
  RenderTexture* before = RenderTexture::active();
  RenderTexture::set_active(&rt);
  engine::GL::PushMatrix();
  engine::GL::LoadOrtho();
  // A null texture paints the rectangle with the black texture.
  std::shared_ptr<Texture> drawn = tex ? tex : std::shared_ptr<Texture>(engine::Texture2D::blackTexture());
  // The content's shader is looked for in the running sub-game's folder; without one there is none to ask.
  std::shared_ptr<engine::Shader> shader;
  if (!ResourcesManager::GAME_FOLDER.empty())
    shader = std::dynamic_pointer_cast<engine::Shader>(ResourcesManager::LoadByRelativePath(kShaderPath));
  if (!shader) shader = engine::Shader::Find(kShaderName);
  Material material(shader);
  material.set_mainTexture(drawn);
  material.SetFloat("_ApplyPMA", applyPMA ? 1.f : 0.f);
  material.SetPass(0);
  const float u = uvs.x, v = uvs.y, u2 = uvs.z, v2 = uvs.w;
  // Texture corners top-left, top-right, bottom-right, bottom-left and where each lands.
  const float at[2][8] = {{u, v, u2, v, u2, v2, u, v2}, {u, v2, u, v, u2, v, u2, v2}};
  const float corners[8] = {0.f, 1.f, 1.f, 1.f, 1.f, 0.f, 0.f, 0.f};
  // For a rotated region the picture's top-left goes to (u, v2) and its top-right to (u, v), a
  // quarter turn counter-clockwise when v is above v2.
  const float* p = at[rotate ? 1 : 0];
  engine::GL::Begin(engine::GL::QUADS);
  for (int i = 0; i < 4; ++i) {
    engine::GL::TexCoord2(corners[i * 2], corners[i * 2 + 1]);
    engine::GL::Vertex3(p[i * 2], p[i * 2 + 1], 0.f);
  }
  engine::GL::End();
  engine::GL::PopMatrix();
  RenderTexture::set_active(before);
}

std::shared_ptr<AtlasRegion> SkelvaClothRender::GetAtlasRegion(const std::string& regionName) const {
  if (!skeleton) return nullptr;
  // Atlases are searched in order, and the first one holding the name wins.
  for (const auto& atlas : skeleton->data()->atlases)
    if (atlas)
      if (auto r = atlas->FindRegion(regionName)) return r;
  return nullptr;
}

int SkelvaClothRender::GetRenderTextureIndex(const std::string& regionName) const {
  auto region = GetAtlasRegion(regionName);
  if (!region || !region->page || !region->page->material) return -1;
  // The clones are different objects from the page's material, so they are matched by name; if two
  // share a name, the first is returned.
  const std::string& name = region->page->material->name();
  for (std::size_t i = 0; i < m_Materials.size(); ++i)
    if (m_Materials[i]->name() == name) return static_cast<int>(i);
  return -1;
}

bool SkelvaClothRender::Cover(const std::string& regionName, const std::shared_ptr<Texture>& newTexture) {
  const int index = GetRenderTextureIndex(regionName);
  auto region = GetAtlasRegion(regionName);
  // The copy's own render texture: a page without a picture has none, so list positions may differ.
  auto rt = index >= 0 ? std::dynamic_pointer_cast<RenderTexture>(m_Materials[static_cast<std::size_t>(index)]->mainTexture())
                       : nullptr;
  if (!region || !rt) {
    engine::Log::Warning("SkelvaClothRender: no page render texture for region " + regionName);
    return false;
  }
  RenderToRenderTexture(*rt, newTexture, *region, false);
  return true;
}

// Both parameters are taken by value because the routine outlives the call that started it.
engine::Routine SkelvaClothRender::CoverWhenReady(std::string regionName, std::shared_ptr<Texture> texture) {
  const bool* ready = &isAwake;
  co_await engine::WaitUntil([ready] { return *ready; });
  Cover(regionName, texture);
}

void SkelvaClothRender::ChangeTexture(const std::shared_ptr<Skeleton>& sk, SkeletonRenderer* rd,
                                      const std::string& slotName, std::shared_ptr<Texture> texture) {
  // The arguments count only while the members are empty; later calls keep the first skeleton and
  // renderer.
  if (!skeleton) skeleton = sk;
  if (!skeletonRender) skeletonRender = rd;
  Prepare();
  if (!skeleton) return;
  Slot* slot = skeleton->FindSlot(slotName);
  if (!slot || !slot->attachment()) return;
  // The attachment name is read now, so a change of the slot's attachment during the wait does not
  // redirect the cover.
  StartRoutine(CoverWhenReady(slot->attachment()->name, std::move(texture)));
}

void SkelvaClothRender::ChangeTexture(const std::string& slotName, std::shared_ptr<Texture> texture) {
  Prepare();
  if (!skeleton) return;
  Slot* slot = skeleton->FindSlot(slotName);
  if (!slot || !slot->attachment()) return;
  if (isAwake)
    Cover(slot->attachment()->name, texture);
  else
    StartRoutine(CoverWhenReady(slot->attachment()->name, std::move(texture)));
}

void SkelvaClothRender::UnloadAssetWithCloth() {
  // The pages already carry these pictures in their render textures, so the originals can go.
  // Clearing the list makes a repeated call do nothing.
  for (const auto& t : m_Textures) engine::Resources::UnloadAsset(t);
  m_Textures.clear();
}

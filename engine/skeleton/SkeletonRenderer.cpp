/*
 * Creates the skeleton from its data asset on demand and turns its slots into meshes for drawing.
 * BuildParts updates the bones' world transforms, then walks the slots in draw order and gathers
 * vertices into shared buffers, closing a part whenever the material changes. Initialize can
 * replace the skeleton, so a reference to the old one's bones or slots must not be kept across it.
 * RegisterSkeletonTypes makes the components, the assets and the unlit shader known by name.
 */
#include "engine/skeleton/SkeletonRenderer.h"

#include <algorithm>

#include "engine/assets/ComponentFactory.h"
#include "engine/render/Shader.h"

namespace engine::skeleton {

const std::shared_ptr<Skeleton>& SkeletonRenderer::skeleton() {
  if (!skeleton_) Initialize(false);
  return skeleton_;
}

void SkeletonRenderer::Initialize(bool overwrite) {
  if (skeleton_ && !overwrite) return;
  // Dropped before the data is fetched, so a rebuild without usable data leaves null, not the old
  // skeleton.
  skeleton_ = nullptr;
  auto data = skeletonDataAsset ? skeletonDataAsset->GetSkeletonData() : nullptr;
  if (!data) return;
  skeleton_ = std::make_shared<Skeleton>(data);
  // The skin is set before the slots are reset so that their setup attachments are looked up in
  // it. The default skin needs no setting, as lookups fall back to it; an unknown name leaves no
  // skin set.
  if (!initialSkinName.empty() && initialSkinName != "default") skeleton_->SetSkin(initialSkinName);
  skeleton_->SetSlotsToSetupPose();
  Initialized();
}

std::vector<PartsRenderer::Part> SkeletonRenderer::BuildParts() {
  std::vector<Part> parts;
  const auto& sk = skeleton();
  if (!sk) return parts;
  sk->UpdateWorldTransform();
  std::vector<Vector3> positions;
  std::vector<Vector2> uv;
  std::vector<Color> colors;
  std::vector<int> triangles;
  std::shared_ptr<Material> current;
  // Closes the current part. The buffers are cleared even when nothing was emitted, because the
  // next part's indexes start from 0 again.
  auto flush = [&] {
    if (!triangles.empty()) {
      auto mesh = std::make_shared<Mesh>();
      mesh->set_vertices(std::move(positions));
      mesh->set_uv(std::move(uv));
      mesh->set_colors(std::move(colors));
      mesh->set_triangles(std::move(triangles));
      parts.push_back({mesh, current});
    }
    positions.clear();
    uv.clear();
    colors.clear();
    triangles.clear();
  };
  for (const auto& slot : sk->slots()) {
    const Attachment* a = slot->attachment().get();
    if (!a) continue;
    std::shared_ptr<AtlasRegion> region;
    if (a->type() == AttachmentType::Region) region = static_cast<const RegionAttachment*>(a)->region;
    if (a->type() == AttachmentType::Mesh) region = static_cast<const MeshAttachment*>(a)->region;
    // Bounding boxes leave region null and so are skipped here.
    if (!region || !region->page) continue;
    std::shared_ptr<Material> material = region->page->material;
    // The override is looked up by the page's own material; an entry holding null keeps that
    // material.
    if (auto it = CustomMaterialOverride.find(material); it != CustomMaterialOverride.end() && it->second)
      material = it->second;
    // Only neighbouring slots share a part, since merging others would break the draw order:
    // materials A, A, B, A give three parts.
    if (material != current) {
      flush();
      current = material;
    }
    // Triangle indexes count from the slot's first vertex in the shared buffer: a second quad
    // starts at 4 and adds 4, 5, 6 and 4, 6, 7.
    const int base = static_cast<int>(positions.size());
    if (a->type() == AttachmentType::Region) {
      const auto* r = static_cast<const RegionAttachment*>(a);
      const auto corners = r->WorldVertices(slot->bone);
      for (std::size_t i = 0; i < 4; ++i) {
        positions.emplace_back(corners[i].x, corners[i].y, 0.f);
        uv.emplace_back(r->uvs[i * 2], r->uvs[i * 2 + 1]);
      }
      triangles.insert(triangles.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    } else {
      const auto* m = static_cast<const MeshAttachment*>(a);
      const auto world = m->WorldVertices(slot->bone, sk->bones());
      const int count = static_cast<int>(world.size());
      for (int i = 0; i < count; ++i) {
        positions.emplace_back(world[static_cast<std::size_t>(i)].x, world[static_cast<std::size_t>(i)].y, 0.f);
        const std::size_t k = static_cast<std::size_t>(i) * 2;
        uv.emplace_back(k + 1 < m->uvs.size() ? Vector2(m->uvs[k], m->uvs[k + 1]) : Vector2::zero);
      }
      const auto& tris = m->triangles;
      for (std::size_t i = 0; i + 2 < tris.size(); i += 3) {
        // An index outside this mesh would, once base is added, pick another slot's vertex or
        // none, so the triangle is left out.
        if (std::min({tris[i], tris[i + 1], tris[i + 2]}) < 0 || std::max({tris[i], tris[i + 1], tris[i + 2]}) >= count)
          continue;
        triangles.insert(triangles.end(), {base + tris[i], base + tris[i + 1], base + tris[i + 2]});
      }
    }
    // Fills in only the vertices this slot added; earlier slots keep their colours.
    colors.resize(positions.size(), slot->color);
  }
  flush();
  return parts;
}

void RegisterSkeletonTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  ComponentFactory::Register<SkeletonRenderer>("SkeletonRenderer");
  ComponentFactory::Register<SkeletonAnimation>("SkeletonAnimation");
  ComponentFactory::Register<SkeletonAtlasAsset>("SkeletonAtlasAsset");
  ComponentFactory::Register<SkeletonDataAsset>("SkeletonDataAsset");
  ShaderDesc unlit;
  unlit.span = [](const ShaderSpan& span) {
    span.SampleMain(span.out);
    const Color32 tint(ColorProperty(span.material, "_Color", Color::white));
    // Multiplying by white changes nothing, so the pass over the span is skipped.
    if (tint != Color32(255, 255, 255, 255)) Tint(span.out, span.count, tint);
  };
  unlit.blend = [](const Material& m) {
    BlendState state = MaterialBlendState(m, BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha);
    // Each property replaces both the colour and the alpha factor; if it is absent or its number
    // is not recognised, the factor from MaterialBlendState stays.
    BlendFactor f;
    if (m.HasProperty("_SrcBlend") && BlendFactorFromNumber(m.GetFloat("_SrcBlend"), f)) state.srcColor = state.srcAlpha = f;
    if (m.HasProperty("_DstBlend") && BlendFactorFromNumber(m.GetFloat("_DstBlend"), f)) state.dstColor = state.dstAlpha = f;
    return state;
  };
  ShaderRegistry::Register("Skelva/Sprite/Unlit", unlit);
}

}  // namespace engine::skeleton

/*
 * Turns atlas regions and attachment settings into corner positions and texture coordinates. For a
 * region attachment, SetRegion fills uvs and, if asked, the corners in offset; WorldVertices only
 * transforms those stored corners, so a change to position, size, scale or rotation shows only
 * after UpdateOffset. For a mesh, UpdateUVs maps regionUVs into the page, and WorldVertices places
 * vertices by the slot's bone or by a weighted sum over several bones.
 */
#include "engine/skeleton/Attachments.h"

#include <cmath>

#include "engine/skeleton/Skeleton.h"

namespace engine::skeleton {

// Null entries are passed over, and of regions with the same name only the first can be found.
std::shared_ptr<AtlasRegion> Atlas::FindRegion(const std::string& name) const {
  for (const auto& r : regions)
    if (r && r->name == name) return r;
  return nullptr;
}

std::shared_ptr<Attachment> RegionAttachment::Copy() const { return std::make_shared<RegionAttachment>(*this); }

// The pairs keep the corner order of offset. Unturned, with u = 0, v = 1, u2 = 1, v2 = 0, they are
// (0,0), (0,1), (1,1), (1,0).
void RegionAttachment::SetUVs(float u, float v, float u2, float v2, bool rotate) {
  if (rotate)  // the picture's top-left corner lies at (u, v2), its top-right at (u, v)
    uvs = {u2, v2, u, v2, u, v, u2, v};
  else
    uvs = {u, v2, u, v, u2, v, u2, v2};
}

void RegionAttachment::SetRegion(std::shared_ptr<AtlasRegion> r, bool updateOffset) {
  region = std::move(r);
  // A null region detaches the picture but leaves the old uvs and corners in place.
  if (!region) return;
  SetUVs(region->u, region->v, region->u2, region->v2, region->rotate);
  if (updateOffset) UpdateOffset();
}

void RegionAttachment::UpdateOffset() {
  // The packed pixels are a part of the untrimmed picture that width x height covers.
  const float packedW = region ? static_cast<float>(region->width) : width;
  const float packedH = region ? static_cast<float>(region->height) : height;
  // An untrimmed size of 0 counts as not given, and the packed size stands in for it.
  const float origW = region && region->originalWidth > 0 ? static_cast<float>(region->originalWidth) : packedW;
  const float origH = region && region->originalHeight > 0 ? static_cast<float>(region->originalHeight) : packedH;
  const float offX = region ? region->offsetX : 0.f, offY = region ? region->offsetY : 0.f;
  const float sx = origW > 0.f ? width / origW * scaleX : 0.f;
  const float sy = origH > 0.f ? height / origH * scaleY : 0.f;
  // With width 100, an untrimmed width of 50, 40 packed pixels, offsetX 5 and scale 1, sx is 2, so
  // left = -50 + 10 = -40 and right = -40 + 80 = 40.
  const float left = -width / 2.f * scaleX + offX * sx;
  const float bottom = -height / 2.f * scaleY + offY * sy;
  const float right = left + packedW * sx;
  const float top = bottom + packedH * sy;
  const float rad = rotation * 3.14159265358979f / 180.f;
  const float cs = std::cos(rad), sn = std::sin(rad);
  // The corners are already scaled, so they are rotated about the attachment's origin and only
  // then moved by x and y.
  auto put = [&](int i, float px, float py) {
    offset[static_cast<std::size_t>(i * 2)] = px * cs - py * sn + x;
    offset[static_cast<std::size_t>(i * 2 + 1)] = px * sn + py * cs + y;
  };
  put(0, left, bottom);
  put(1, left, top);
  put(2, right, top);
  put(3, right, bottom);
}

std::array<Vector2, 4> RegionAttachment::WorldVertices(const Bone& bone) const {
  std::array<Vector2, 4> out;
  for (std::size_t i = 0; i < 4; ++i) out[i] = bone.LocalToWorld(offset[i * 2], offset[i * 2 + 1]);
  return out;
}

std::shared_ptr<Attachment> MeshAttachment::Copy() const {
  auto copy = std::make_shared<MeshAttachment>(*this);
  // The copied members still describe the source's links, so they are reset: the copy stands alone
  // and follows its own deformation.
  copy->parentMesh = nullptr;
  copy->timelineAttachment = copy.get();
  return copy;
}

std::shared_ptr<MeshAttachment> MeshAttachment::NewLinkedMesh() const {
  auto linked = std::make_shared<MeshAttachment>(name);
  linked->path = path;
  linked->region = region;
  linked->bones = bones;
  linked->vertices = vertices;
  linked->triangles = triangles;
  linked->hullLength = hullLength;
  linked->edges = edges;
  linked->regionUVs = regionUVs;
  linked->uvs = uvs;
  linked->worldVerticesLength = worldVerticesLength;
  // Keeps the parent (and so the chain the deformation comes from) alive.
  linked->parentMesh = parentMesh ? parentMesh : std::static_pointer_cast<const MeshAttachment>(Copy());
  linked->timelineAttachment = timelineAttachment;
  return linked;
}

// Must run again whenever regionUVs or the region changes. Without a region the defaults only flip
// t, so (0.25, 0.25) becomes (0.25, 0.75).
void MeshAttachment::UpdateUVs() {
  uvs.resize(regionUVs.size());
  const float u = region ? region->u : 0.f, v = region ? region->v : 1.f;
  const float u2 = region ? region->u2 : 1.f, v2 = region ? region->v2 : 0.f;
  const bool rotate = region && region->rotate;
  for (std::size_t i = 0; i + 1 < regionUVs.size(); i += 2) {
    const float s = regionUVs[i], t = regionUVs[i + 1];
    // In a turned picture t runs along u, and s runs along v starting from v2, so (0, 0) lands on
    // (u, v2) as in SetUVs.
    if (rotate) {
      uvs[i] = u + t * (u2 - u);
      uvs[i + 1] = v2 + s * (v - v2);
    } else {
      uvs[i] = u + s * (u2 - u);
      uvs[i + 1] = v + t * (v2 - v);
    }
  }
}

std::vector<Vector2> MeshAttachment::WorldVertices(const Bone& slotBone,
                                                   const std::vector<std::unique_ptr<Bone>>& skeletonBones) const {
  std::vector<Vector2> out;
  if (bones.empty()) {
    for (std::size_t i = 0; i + 1 < vertices.size(); i += 2) out.push_back(slotBone.LocalToWorld(vertices[i], vertices[i + 1]));
    return out;
  }
  std::size_t i = 0;
  while (i < vertices.size()) {
    // Each vertex is a count followed by four floats per bone, so one with two bones takes nine
    // floats and yields one position.
    const int count = static_cast<int>(vertices[i++]);
    Vector2 p(0.f, 0.f);
    for (int k = 0; k < count && i + 3 < vertices.size() + 0; ++k, i += 4) {
      const int index = static_cast<int>(vertices[i]);
      // The stored number picks an entry of bones, which in turn picks the skeleton's bone.
      // Skipping a bad one still advances by four floats, so the reading stays aligned, but its
      // weight is lost.
      if (index < 0 || static_cast<std::size_t>(index) >= bones.size()) continue;
      const int boneIndex = bones[static_cast<std::size_t>(index)];
      if (boneIndex < 0 || static_cast<std::size_t>(boneIndex) >= skeletonBones.size()) continue;
      const Vector2 w = skeletonBones[static_cast<std::size_t>(boneIndex)]->LocalToWorld(vertices[i + 1], vertices[i + 2]);
      // Weights are used as given, not normalised, so they should add up to 1 for each vertex.
      p = p + w * vertices[i + 3];
    }
    out.push_back(p);
  }
  return out;
}

}  // namespace engine::skeleton

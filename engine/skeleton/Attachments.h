#pragma once
// What a skeleton's slots show, and the atlas their pictures come from.
//
// Texture coordinates are the engine's (origin at the bottom left). A region
// names the coordinates of its picture's top-left corner (u, v) and of its
// bottom-right corner (u2, v2); a picture packed turned (rotate) lies a
// quarter turn counter-clockwise in the page, so its top-left corner is at (u, v2).
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"

namespace engine::skeleton {

class Bone;

// One page of an atlas: a texture drawn by its material.
struct AtlasPage {
  std::string name;
  std::shared_ptr<Material> material;
  int width = 0;
  int height = 0;
  TextureWrapMode uWrap = TextureWrapMode::Clamp;
  TextureWrapMode vWrap = TextureWrapMode::Clamp;
};

// One packed picture of a page. Sizes in pixels; offsets are where the packed
// pixels' lower-left corner lies in the untrimmed picture.
struct AtlasRegion {
  std::string name;
  std::shared_ptr<AtlasPage> page;
  int x = 0, y = 0;  // top-left corner in the page, pixels
  int width = 0, height = 0;
  int originalWidth = 0, originalHeight = 0;
  float offsetX = 0.f, offsetY = 0.f;
  float u = 0.f, v = 1.f, u2 = 1.f, v2 = 0.f;
  bool rotate = false;
  int index = -1;
};

// A set of pages and their regions.
class Atlas {
 public:
  std::vector<std::shared_ptr<AtlasPage>> pages;
  std::vector<std::shared_ptr<AtlasRegion>> regions;
  // The first region of the name; null when there is none.
  std::shared_ptr<AtlasRegion> FindRegion(const std::string& name) const;
};

enum class AttachmentType { Region, Mesh, BoundingBox };

class Attachment {
 public:
  explicit Attachment(std::string name) : name(std::move(name)) {}
  virtual ~Attachment() = default;
  virtual AttachmentType type() const = 0;
  // A plain copy: a new attachment with the same values, sharing the region.
  virtual std::shared_ptr<Attachment> Copy() const = 0;
  std::string name;
};

// A textured quad placed in its bone's space.
class RegionAttachment : public Attachment {
 public:
  using Attachment::Attachment;
  AttachmentType type() const override { return AttachmentType::Region; }
  std::shared_ptr<Attachment> Copy() const override;

  std::string path;
  float x = 0.f, y = 0.f, rotation = 0.f, scaleX = 1.f, scaleY = 1.f, width = 0.f, height = 0.f;
  // Corners in the bone's space: bottom-left, top-left, top-right, bottom-right (x, y each).
  std::array<float, 8> offset{};
  // Texture coordinates of the same corners.
  std::array<float, 8> uvs{};
  std::shared_ptr<AtlasRegion> region;

  // Takes the region's coordinates (and its rotate flag) for the corners.
  void SetUVs(float u, float v, float u2, float v2, bool rotate);
  // Places the attachment on a region: its coordinates, optionally also its corners.
  void SetRegion(std::shared_ptr<AtlasRegion> r, bool updateOffset = true);
  // The corners from the placement, the size and the region's trim.
  void UpdateOffset();
  std::array<Vector2, 4> WorldVertices(const Bone& bone) const;
};

// A textured polygon mesh, optionally weighted to several bones.
class MeshAttachment : public Attachment {
 public:
  using Attachment::Attachment;
  AttachmentType type() const override { return AttachmentType::Mesh; }
  std::shared_ptr<Attachment> Copy() const override;
  // A copy that takes its geometry from this mesh and inherits its deformation.
  std::shared_ptr<MeshAttachment> NewLinkedMesh() const;

  std::string path;
  // Unweighted: x, y per vertex. Weighted (bones not empty): per vertex a bone
  // count, then bone index, x, y, weight for each bone; `bones` lists the
  // bone indices of the skeleton those refer to.
  std::vector<int> bones;
  std::vector<float> vertices;
  std::vector<int> triangles;
  int hullLength = 0;
  std::vector<int> edges;
  std::vector<float> regionUVs;  // per vertex, 0..1 across the picture from its top-left corner
  std::vector<float> uvs;        // in the page, made by UpdateUVs
  int worldVerticesLength = 0;   // floats of the world vertices (2 per vertex)
  std::shared_ptr<AtlasRegion> region;
  // The mesh whose geometry this linked mesh shares, and the one whose deformation it follows.
  std::shared_ptr<const MeshAttachment> parentMesh;
  const MeshAttachment* timelineAttachment = this;

  void SetRegion(std::shared_ptr<AtlasRegion> r) {
    region = std::move(r);
    UpdateUVs();
  }
  void UpdateUVs();
  // Positions in the skeleton's space; the bones are the skeleton's (weighted) or the slot's bone.
  std::vector<Vector2> WorldVertices(const Bone& slotBone, const std::vector<std::unique_ptr<Bone>>& skeletonBones) const;
};

// A polygon that is not drawn (hit areas).
class BoundingBoxAttachment : public Attachment {
 public:
  using Attachment::Attachment;
  AttachmentType type() const override { return AttachmentType::BoundingBox; }
  std::shared_ptr<Attachment> Copy() const override { return std::make_shared<BoundingBoxAttachment>(*this); }
  std::vector<float> vertices;
};

}  // namespace engine::skeleton

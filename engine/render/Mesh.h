#pragma once
// Triangle mesh data: positions, triangle indices, texture coordinates and
// normals, one sub-mesh. Colliders and renderers share a mesh through a
// std::shared_ptr; every change bumps revision() so that users holding
// derived data (a collider's Bullet shape) know to rebuild it.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/math/Math.h"

namespace engine {

class Mesh;

// One part of a merge: a mesh and the matrix that takes it into the result's space.
struct CombineInstance {
  std::shared_ptr<Mesh> mesh;
  int subMeshIndex = 0;
  Matrix4x4 transform;
};

class Mesh : public Asset {
 public:
  Mesh() = default;
  // A copy of another mesh's data (its name included), as a new asset.
  explicit Mesh(const Mesh& source);
  Mesh& operator=(const Mesh&) = delete;

  const std::vector<Vector3>& vertices() const { return vertices_; }
  void set_vertices(std::vector<Vector3> vertices);
  int vertexCount() const { return static_cast<int>(vertices_.size()); }

  // Three indices per triangle. A list whose size is not a multiple of three
  // or that names a vertex that does not exist is refused (logged) and the
  // old triangles stay. Accepted triangles recalculate the bounds.
  const std::vector<int>& triangles() const { return triangles_; }
  bool set_triangles(std::vector<int> triangles);
  int triangleCount() const { return static_cast<int>(triangles_.size() / 3); }

  // Per vertex; empty when the mesh has none.
  const std::vector<Vector2>& uv() const { return uv_; }
  void set_uv(std::vector<Vector2> uv);
  const std::vector<Vector3>& normals() const { return normals_; }
  void set_normals(std::vector<Vector3> normals);
  // Per-vertex colours the renderer multiplies in; empty: white.
  const std::vector<Color>& colors() const { return colors_; }
  void set_colors(std::vector<Color> colors);

  // Smooth normals: each vertex gets the normalised sum of the (area
  // weighted) normals of the triangles using it, facing the side the
  // triangle is front-facing to (clockwise seen from there).
  void RecalculateNormals();

  // A hint that the mesh is rewritten often (kept for callers; the CPU
  // renderer treats every mesh the same).
  void MarkDynamic() { dynamic_ = true; }
  bool isDynamic() const { return dynamic_; }

  // Local-space box around the vertices; set by RecalculateBounds, by
  // accepted triangles, or directly.
  const Bounds& bounds() const { return bounds_; }
  void set_bounds(const Bounds& b) { bounds_ = b; }
  void RecalculateBounds();

  // Empties every array.
  void Clear();

  // Replaces this mesh's data with the given meshes, each transformed by its
  // matrix (positions as points, normals by the inverse transpose). Missing
  // uv or normals of a part are filled with zeros when another part has them.
  // Sub-meshes are always merged: a mesh here has only one.
  void CombineMeshes(const std::vector<CombineInstance>& combine, bool useMatrices = true);

  // Grows by one with every change of the data.
  std::uint64_t revision() const { return revision_; }

 private:
  void Changed() { ++revision_; }

  std::vector<Vector3> vertices_;
  std::vector<int> triangles_;
  std::vector<Vector2> uv_;
  std::vector<Vector3> normals_;
  std::vector<Color> colors_;
  Bounds bounds_;
  bool dynamic_ = false;
  std::uint64_t revision_ = 0;
};

}  // namespace engine

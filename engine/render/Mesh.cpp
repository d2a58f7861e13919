/*
 * Stores mesh arrays that are replaced whole, with each replacement bumping the revision.
 * Triangles are checked against the vertices present at that moment, so vertices have to be set
 * first. The derived data, normals and bounds, is computed from both arrays on request, and bounds
 * also after accepted triangles or a merge.
 */
#include "engine/render/Mesh.h"

#include <string>

#include "engine/core/Log.h"

namespace engine {

Mesh::Mesh(const Mesh& source)
    : Asset(),
      vertices_(source.vertices_),
      triangles_(source.triangles_),
      uv_(source.uv_),
      normals_(source.normals_),
      colors_(source.colors_),
      bounds_(source.bounds_),
      dynamic_(source.dynamic_) {
  set_name(source.name());
}

// Neither triangles nor bounds are touched here; follow with set_triangles or RecalculateBounds
// when the positions change.
void Mesh::set_vertices(std::vector<Vector3> vertices) {
  vertices_ = std::move(vertices);
  Changed();
}

bool Mesh::set_triangles(std::vector<int> triangles) {
  if (triangles.size() % 3 != 0) {
    Log::Error("Mesh \"" + name() + "\": the triangle list has " + std::to_string(triangles.size()) +
               " indices, not a multiple of 3");
    return false;
  }
  // All indices are checked before anything is stored, so a refusal leaves the mesh and its
  // revision as they were. An empty list passes.
  for (int index : triangles) {
    if (index < 0 || index >= vertexCount()) {
      Log::Error("Mesh \"" + name() + "\": triangle index " + std::to_string(index) + " is outside the " +
                 std::to_string(vertexCount()) + " vertices");
      return false;
    }
  }
  triangles_ = std::move(triangles);
  RecalculateBounds();
  Changed();
  return true;
}

void Mesh::set_uv(std::vector<Vector2> uv) {
  uv_ = std::move(uv);
  Changed();
}

void Mesh::set_normals(std::vector<Vector3> normals) {
  normals_ = std::move(normals);
  Changed();
}

void Mesh::set_colors(std::vector<Color> colors) {
  colors_ = std::move(colors);
  Changed();
}

// The cross product's length is twice the triangle's area, which gives the weighting for free. For
// (0,0,0), (0,1,0), (1,0,0) it is (0,0,-1), facing a viewer on the negative z side.
void Mesh::RecalculateNormals() {
  std::vector<Vector3> normals(vertices_.size(), Vector3::zero);
  const std::size_t count = vertices_.size();
  for (std::size_t t = 0; t + 2 < triangles_.size(); t += 3) {
    const auto a = static_cast<std::size_t>(triangles_[t]), b = static_cast<std::size_t>(triangles_[t + 1]),
               c = static_cast<std::size_t>(triangles_[t + 2]);
    // set_vertices may have shrunk the array since these indices were accepted.
    if (a >= count || b >= count || c >= count) continue;
    const Vector3 n = Vector3::Cross(vertices_[b] - vertices_[a], vertices_[c] - vertices_[a]);
    normals[a] += n;
    normals[b] += n;
    normals[c] += n;
  }
  for (Vector3& n : normals) {
    const float m = n.magnitude();  // small triangles still give a direction
    // A vertex that no triangle uses has a zero sum and keeps a zero normal instead of dividing by
    // 0.
    n = m > 0.f ? n / m : Vector3::zero;
  }
  normals_ = std::move(normals);
  Changed();
}

void Mesh::RecalculateBounds() {
  if (vertices_.empty()) {
    bounds_ = Bounds();
    return;
  }
  // Starting from a real vertex keeps the origin out of the box when the mesh lies away from it.
  Vector3 mn = vertices_.front(), mx = vertices_.front();
  for (const Vector3& v : vertices_) {
    mn = Vector3::Min(mn, v);
    mx = Vector3::Max(mx, v);
  }
  bounds_.SetMinMax(mn, mx);
}

void Mesh::Clear() {
  vertices_.clear();
  triangles_.clear();
  uv_.clear();
  normals_.clear();
  colors_.clear();
  bounds_ = Bounds();
  Changed();
}

void Mesh::CombineMeshes(const std::vector<CombineInstance>& combine, bool useMatrices) {
  // A first pass decides which optional arrays the result has, so that each is either empty or
  // exactly as long as the vertices.
  bool anyUv = false, anyNormals = false;
  for (const CombineInstance& part : combine) {
    if (!part.mesh) continue;
    anyUv = anyUv || !part.mesh->uv_.empty();
    anyNormals = anyNormals || !part.mesh->normals_.empty();
  }
  std::vector<Vector3> vertices, normals;
  std::vector<Vector2> uv;
  std::vector<int> triangles;
  for (const CombineInstance& part : combine) {
    if (!part.mesh) continue;
    const Mesh& m = *part.mesh;  // may be this mesh: only read into the new arrays
    // The inverse transpose keeps normals perpendicular under uneven scale: with scale (2,1,1),
    // normal (1,1,0) becomes (0.5,1,0) before normalising.
    const Matrix4x4 normalMatrix = part.transform.inverse().transpose();
    // Indices shift by the vertices already merged: after a first part with 4 vertices, index 0 of
    // the second becomes 4.
    const int base = static_cast<int>(vertices.size());
    const std::size_t count = m.vertices_.size();
    for (std::size_t i = 0; i < count; ++i) {
      vertices.push_back(useMatrices ? part.transform.MultiplyPoint3x4(m.vertices_[i]) : m.vertices_[i]);
      if (anyUv) uv.push_back(i < m.uv_.size() ? m.uv_[i] : Vector2::zero);
      if (anyNormals) {
        Vector3 n = i < m.normals_.size() ? m.normals_[i] : Vector3::zero;
        normals.push_back(useMatrices ? normalMatrix.MultiplyVector(n).normalized() : n);
      }
    }
    for (int index : m.triangles_) triangles.push_back(base + index);
  }
  vertices_ = std::move(vertices);
  uv_ = std::move(uv);
  normals_ = std::move(normals);
  triangles_ = std::move(triangles);
  RecalculateBounds();
  Changed();
}

}  // namespace engine

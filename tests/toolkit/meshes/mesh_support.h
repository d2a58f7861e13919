/*
 * Builds meshes of known size and winding and measures others, so that tests can compare a cut or
 * generated mesh with plain numbers. The checks complement each other: Closed counts triangles per
 * welded edge through EdgeUse and ignores winding, while the sign of Volume depends on it. The
 * functions are inline and share no state, and the checks read triangles() as index triples into
 * vertices().
 */
#pragma once
// Meshes and checks shared by the mesh tests.
#include <cmath>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "engine/math/Math.h"
#include "engine/render/Mesh.h"

namespace mesh_support {

using engine::Mesh;
using engine::Vector2;
using engine::Vector3;

// A unit cube round the origin, 24 vertices (each face its own, with the
// whole texture), faces wound clockwise seen from outside.
inline std::shared_ptr<Mesh> Cube(float size = 1.f) {
  auto mesh = std::make_shared<Mesh>();
  mesh->set_name("Cube");
  std::vector<Vector3> v;
  std::vector<Vector2> uv;
  std::vector<int> t;
  const Vector3 normals[] = {Vector3::right, Vector3::left, Vector3::up, Vector3::down, Vector3::forward, Vector3::back};
  for (const Vector3& n : normals) {
    // u must not be parallel to n, or the cross product below would be zero; the top and bottom
    // faces therefore take right instead of up.
    const Vector3 u = std::fabs(n.y) > 0.5f ? Vector3::right : Vector3::up;
    const Vector3 w = Vector3::Cross(u, n);  // Cross(u, w) == -n: clockwise from outside
    const int base = static_cast<int>(v.size());
    const float h = size * 0.5f;
    v.insert(v.end(), {(n - u - w) * h, (n - u + w) * h, (n + u + w) * h, (n + u - w) * h});
    uv.insert(uv.end(), {Vector2(0, 0), Vector2(0, 1), Vector2(1, 1), Vector2(1, 0)});
    t.insert(t.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  mesh->set_vertices(v);
  mesh->set_uv(uv);
  mesh->set_triangles(t);
  return mesh;
}

// An n x n grid of quads over [-0.5, 0.5]^2 at y 0, facing up.
inline std::shared_ptr<Mesh> FlatGrid(int n) {
  auto mesh = std::make_shared<Mesh>();
  std::vector<Vector3> v;
  std::vector<Vector2> uv;
  std::vector<int> t;
  for (int r = 0; r <= n; ++r)
    for (int c = 0; c <= n; ++c) {
      v.emplace_back(-0.5f + static_cast<float>(c) / n, 0.f, -0.5f + static_cast<float>(r) / n);
      uv.emplace_back(static_cast<float>(c) / n, static_cast<float>(r) / n);
    }
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      const int d = r * (n + 1) + c;
      // Rows are n + 1 vertices apart, so d + n + 2 is the corner diagonally opposite d, and both
      // triangles of the quad share that diagonal.
      t.insert(t.end(), {d, d + n + 2, d + 1, d, d + n + 1, d + n + 2});
    }
  mesh->set_vertices(v);
  mesh->set_uv(uv);
  mesh->set_triangles(t);
  return mesh;
}

// Volume enclosed (positive for faces wound outward).
inline double Volume(const Mesh& m) {
  double sum = 0;
  const auto& v = m.vertices();
  const auto& t = m.triangles();
  for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
    const Vector3 a = v[t[i]], b = v[t[i + 1]], c = v[t[i + 2]];
    // Six times the signed volume of the tetrahedron from the origin to this triangle. Over a
    // closed mesh the surplus cancels; for an open one the sum depends on where the mesh lies.
    sum += Vector3::Dot(a, Vector3::Cross(b, c));
  }
  return sum / 6.0;
}

// Edges by position: how many triangles use each (welded within 1e-4).
inline std::map<std::pair<int, int>, int> EdgeUse(const Mesh& m) {
  std::map<std::tuple<long, long, long>, int> ids;
  auto id = [&](const Vector3& p) {
    auto key = std::make_tuple(std::lround(p.x * 1e4), std::lround(p.y * 1e4), std::lround(p.z * 1e4));
    auto it = ids.find(key);
    if (it == ids.end()) it = ids.emplace(key, static_cast<int>(ids.size())).first;
    return it->second;
  };
  std::map<std::pair<int, int>, int> use;
  const auto& v = m.vertices();
  const auto& t = m.triangles();
  for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
    const int a = id(v[t[i]]), b = id(v[t[i + 1]]), c = id(v[t[i + 2]]);
    // The smaller id goes first, so neighbours that run along an edge in opposite directions count
    // towards the same entry.
    for (auto [x, y] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}}) ++use[{std::min(x, y), std::max(x, y)}];
  }
  return use;
}

// A count of 1 is an open border and 3 or more a branching surface. An empty mesh is not closed.
inline bool Closed(const Mesh& m) {
  const auto use = EdgeUse(m);
  if (use.empty()) return false;
  for (const auto& [edge, count] : use)
    if (count != 2) return false;
  return true;
}

// Looks at positions and texture coordinates, not normals; an empty mesh passes.
inline bool AllFinite(const Mesh& m) {
  for (const Vector3& p : m.vertices())
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
  for (const Vector2& p : m.uv())
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  return true;
}

}  // namespace mesh_support

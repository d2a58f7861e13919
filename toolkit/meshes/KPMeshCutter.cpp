/*
 * Cuts a mesh into two closed halves. CutMesh copies the source into working arrays and sorts its
 * vertices by side of the plane, then BuildSide runs once per half: it clips the triangles,
 * gathers the points on the plane and covers the opening with a cap. SideIndex and CutPoint
 * translate source vertices and crossed edges into indices of the half being built. The working
 * arrays are members reset by CutMesh, so one cutter handles one cut at a time. The cap treats its
 * points as a single outline round their centre, which suits convex sections.
 */
#include "toolkit/meshes/KPMeshCutter.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <tuple>

#include "engine/core/Log.h"

using engine::Mesh;
using engine::Plane;
using engine::Vector2;
using engine::Vector3;

namespace {

// Vertices this close to the plane lie on it.
constexpr float kOnPlane = 1e-5f;
// Cap points closer than this are one point of the outline.
constexpr float kSamePoint = 1e-5f;

Vector2 Lerp2(Vector2 a, Vector2 b, float t) { return a + (b - a) * t; }

}  // namespace

// A vertex on the plane is in both lists, usually at different indices: the mapping holds the one
// for side 0 and mOnPlaneIndex the one for side 1. Never ask for a vertex of the opposite side, as
// its index belongs to the other list.
int KPMeshCutter::SideIndex(int side, int vertex) const {
  const VertexMapping& m = mVertiesMappings[static_cast<std::size_t>(vertex)];
  if (m.Side == -1 && side == 1) return mOnPlaneIndex[static_cast<std::size_t>(vertex)];
  return m.Index;
}

// Returns the index, in this side's list, of the point where edge a-b crosses the plane. The ends
// must lie strictly on opposite sides. The point itself is computed once and shared by both halves
// through mCuts, so their rims coincide.
int KPMeshCutter::CutPoint(int side, int a, int b) {
  const int lo = std::min(a, b), hi = std::max(a, b);
  // One number per edge whatever its direction: with 100 vertices, 7-3 and 3-7 both give 307. It
  // needs 64 bits, since 50,000 vertices already reach about 2.5 billion.
  const long long key = static_cast<long long>(lo) * static_cast<long long>(mVerties.size()) + hi;
  auto found = mCutIndex[side].find(key);
  if (found != mCutIndex[side].end()) return found->second;
  auto cut = mCuts.find(key);
  if (cut == mCuts.end()) {
    // Measured from the lower index, so both triangles of the edge agree.
    const float dl = mDistances[static_cast<std::size_t>(lo)], dh = mDistances[static_cast<std::size_t>(hi)];
    // The signs differ, so the divisor is not zero: distances -1 and 3 give -1 / -4 = 0.25, a
    // quarter of the way from lo.
    float t = dl / (dl - dh);
    if (!std::isfinite(t) || t < 0.f || t > 1.f) {
      engine::Log::Error("Must hit!");
      t = 0.5f;
    }
    const Vector3 pa = mVerties[static_cast<std::size_t>(lo)], pb = mVerties[static_cast<std::size_t>(hi)];
    const Vector2 ua = mUvs[static_cast<std::size_t>(lo)], ub = mUvs[static_cast<std::size_t>(hi)];
    cut = mCuts.emplace(key, Cut{pa + (pb - pa) * t, Lerp2(ua, ub, t)}).first;
  }
  auto& list = mSideVertexInfo[side];
  list.push_back({cut->second.pos, cut->second.uv});
  const int index = static_cast<int>(list.size()) - 1;
  mCutIndex[side].emplace(key, index);
  return index;
}

void KPMeshCutter::CutMesh(const Mesh& mesh, const Plane& plane, Vector2 uvOffset, Vector2 uvSize, bool isQuad,
                           bool isCenter, std::shared_ptr<Mesh>& negative, std::shared_ptr<Mesh>& positive) {
  mLocalPlane = plane;
  mVerties = mesh.vertices();
  mTriangles = mesh.triangles();
  mUvs = mesh.uv();
  // Vertices without texture coordinates get zero, so both arrays can be read with the same index.
  mUvs.resize(mVerties.size(), Vector2::zero);
  for (auto& list : mSideVertexInfo) list.clear();
  mVertiesMappings.assign(mVerties.size(), {});
  mDistances.assign(mVerties.size(), 0.f);
  mOnPlaneIndex.assign(mVerties.size(), -1);
  mCuts.clear();
  mCutIndex[0].clear();
  mCutIndex[1].clear();

  for (std::size_t i = 0; i < mVerties.size(); ++i) {
    float d = plane.GetDistanceToPoint(mVerties[i]);
    // A distance that is not a finite number counts as on the plane, which keeps the vertex out of
    // edge splitting.
    if (!std::isfinite(d)) d = 0.f;
    // Snapping to exactly 0 lets later code compare with 0 directly, and spares edges that end a
    // hair from the plane a tiny sliver.
    if (std::fabs(d) <= kOnPlane) d = 0.f;
    mDistances[i] = d;
    const VertexInfo info{mVerties[i], mUvs[i]};
    if (d == 0.f) {
      // On the plane: a vertex of both halves, never split.
      mSideVertexInfo[0].push_back(info);
      mSideVertexInfo[1].push_back(info);
      mVertiesMappings[i] = {-1, static_cast<int>(mSideVertexInfo[0].size()) - 1};
      mOnPlaneIndex[i] = static_cast<int>(mSideVertexInfo[1].size()) - 1;
    } else {
      const int side = d > 0.f ? 1 : 0;
      mSideVertexInfo[side].push_back(info);
      mVertiesMappings[i] = {side, static_cast<int>(mSideVertexInfo[side].size()) - 1};
    }
  }
  // Both results are created even when the plane misses; one of them then has no triangles, and
  // the caller has to check for that.
  negative = std::make_shared<Mesh>();
  positive = std::make_shared<Mesh>();
  negative->set_name(mesh.name() + "_0");
  positive->set_name(mesh.name() + "_1");
  BuildSide(0, uvOffset, uvSize, isQuad, isCenter, *negative);
  BuildSide(1, uvOffset, uvSize, isQuad, isCenter, *positive);
}

void KPMeshCutter::BuildSide(int side, Vector2 uvOffset, Vector2 uvSize, bool isQuad, bool isCenter, Mesh& out) {
  const int other = 1 - side;
  std::vector<int> triangles;
  std::vector<int> capCandidates;  // side indices of points on the plane
  auto classOf = [this](int v) {
    const float d = mDistances[static_cast<std::size_t>(v)];
    return d == 0.f ? -1 : (d > 0.f ? 1 : 0);
  };
  for (std::size_t t = 0; t + 2 < mTriangles.size(); t += 3) {
    const int v[3] = {mTriangles[t], mTriangles[t + 1], mTriangles[t + 2]};
    const int c[3] = {classOf(v[0]), classOf(v[1]), classOf(v[2])};
    int mine = 0, theirs = 0;
    for (int k : c) {
      mine += k == side;
      theirs += k == other;
    }
    if (mine == 0 && theirs == 0) {
      // A face lying in the plane closes the half it faces away from.
      const Vector3 n = Vector3::Cross(mVerties[static_cast<std::size_t>(v[1])] - mVerties[static_cast<std::size_t>(v[0])],
                                       mVerties[static_cast<std::size_t>(v[2])] - mVerties[static_cast<std::size_t>(v[0])]);
      // A face without area has a zero cross product and goes to side 1, so a face in the plane
      // has exactly one owner.
      const int owner = Vector3::Dot(n, mLocalPlane.normal) > 0.f ? 0 : 1;
      if (owner == side) triangles.insert(triangles.end(), {SideIndex(side, v[0]), SideIndex(side, v[1]), SideIndex(side, v[2])});
      continue;
    }
    // A triangle that merely touches the plane from the other side adds nothing here, not even cap
    // points.
    if (mine == 0) continue;
    std::vector<int> polygon;
    // Walks the edges in order, keeping corners on this side or on the plane and adding a point
    // where an edge crosses. One corner inside and two outside give a triangle; two inside and one
    // outside give four points, so two triangles. Keeping the order keeps the facing.
    for (int k = 0; k < 3; ++k) {
      const int a = v[k], b = v[(k + 1) % 3];
      const int ca = c[k], cb = c[(k + 1) % 3];
      if (ca != other) {
        polygon.push_back(SideIndex(side, a));
        if (ca == -1) capCandidates.push_back(polygon.back());
      }
      if (ca != -1 && cb != -1 && ca != cb) {
        polygon.push_back(CutPoint(side, a, b));
        capCandidates.push_back(polygon.back());
      }
    }
    for (std::size_t k = 1; k + 1 < polygon.size(); ++k)
      triangles.insert(triangles.end(), {polygon[0], polygon[k], polygon[k + 1]});
  }

  auto& list = mSideVertexInfo[side];
  // The cap: one point per place on the outline.
  mCapPoints.clear();
  for (int index : capCandidates) {
    const Vector3 p = list[static_cast<std::size_t>(index)].Pos;
    // Compared by position, not index, because vertices doubled along a texture seam lie at the
    // same place.
    const bool seen = std::any_of(mCapPoints.begin(), mCapPoints.end(), [&](int q) {
      return (list[static_cast<std::size_t>(q)].Pos - p).sqrMagnitude() <= kSamePoint * kSamePoint;
    });
    if (!seen) mCapPoints.push_back(index);
  }
  if (mCapPoints.size() >= 3) {
    const Vector3 n = mLocalPlane.normal;
    // The helper axis must not be parallel to the normal, or the cross product vanishes. A
    // horizontal cut has its normal along up and uses forward instead.
    const Vector3 reference = std::fabs(Vector3::Dot(n, Vector3::up)) > 0.999f ? Vector3::forward : Vector3::up;
    const Vector3 u = Vector3::Cross(n, reference).normalized();
    const Vector3 w = Vector3::Cross(n, u).normalized();
    std::vector<ConvexHullPoint> hull;
    Vector2 centre;
    for (int index : mCapPoints) {
      const Vector3 p = list[static_cast<std::size_t>(index)].Pos;
      // The 2D position is measured from the mesh origin along u and w, which the isCenter step
      // below relies on.
      hull.push_back({Vector2(Vector3::Dot(p, u), Vector3::Dot(p, w)), index, 0.f});
      centre += hull.back().SectionPos;
    }
    centre = centre / static_cast<float>(hull.size());
    // Dot holds the angle round the centre here, not a dot product; sorting by it puts the points
    // in order round the outline.
    for (auto& h : hull) h.Dot = std::atan2(h.SectionPos.y - centre.y, h.SectionPos.x - centre.x);
    std::stable_sort(hull.begin(), hull.end(), [](const ConvexHullPoint& a, const ConvexHullPoint& b) { return a.Dot < b.Dot; });
    // Twice the outline's area: a flat mesh cut along itself has none.
    float area = 0.f;
    for (std::size_t i = 0; i < hull.size(); ++i) {
      const Vector2 a = hull[i].SectionPos, b = hull[(i + 1) % hull.size()].SectionPos;
      area += a.x * b.y - b.x * a.y;
    }
    if (std::fabs(area) > kSamePoint * kSamePoint) {
      Vector2 mn = hull.front().SectionPos, mx = mn;
      for (const auto& h : hull) {
        mn = Vector2::Min(mn, h.SectionPos);
        mx = Vector2::Max(mx, h.SectionPos);
      }
      // Widens the shorter side equally both ways so the texture is not stretched: a 4 by 2 box
      // becomes 4 by 4.
      if (isQuad) {
        const Vector2 size = mx - mn;
        const float side2 = std::max(size.x, size.y);
        const Vector2 grow((side2 - size.x) * 0.5f, (side2 - size.y) * 0.5f);
        mn -= grow;
        mx += grow;
      }
      // Makes the box symmetric about the mesh origin: x from -1 to 3 becomes -3 to 3.
      if (isCenter) {
        const float hx = std::max(std::fabs(mn.x), std::fabs(mx.x)), hy = std::max(std::fabs(mn.y), std::fabs(mx.y));
        mn = Vector2(-hx, -hy);
        mx = Vector2(hx, hy);
      }
      auto capUv = [&](Vector2 p) {
        const Vector2 span = mx - mn;
        // Maps the box to 0..1 before size and offset apply: x = 1 in -3..3 gives 0.667, and with
        // size 0.5 and offset 0.25 it ends at 0.583. A box without width uses the middle.
        const float fx = span.x > 0.f ? (p.x - mn.x) / span.x : 0.5f;
        const float fy = span.y > 0.f ? (p.y - mn.y) / span.y : 0.5f;
        return Vector2(fx * uvSize.x + uvOffset.x, fy * uvSize.y + uvOffset.y);
      };
      // Own vertices for the cap: the side faces keep their texture up to the cut.
      std::vector<int> capIndex;
      for (const auto& h : hull) {
        // The entry is built before push_back runs, so growing the list cannot disturb the
        // position being copied.
        list.push_back({list[static_cast<std::size_t>(h.SideVertexIndex)].Pos, capUv(h.SectionPos)});
        capIndex.push_back(static_cast<int>(list.size()) - 1);
      }
      // A fan round the centre, so points along one edge of the outline
      // give no sliver; side 0's cap faces along the normal, side 1's against it.
      Vector3 middle;
      for (int index : capIndex) middle += list[static_cast<std::size_t>(index)].Pos;
      middle = middle / static_cast<float>(capIndex.size());
      list.push_back({middle, capUv(centre)});
      const int hub = static_cast<int>(list.size()) - 1;
      const Vector3 outward = side == 0 ? n : n * -1.f;
      Vector3 facing;
      for (std::size_t k = 0; k < capIndex.size(); ++k) {
        const Vector3 a = list[static_cast<std::size_t>(capIndex[k])].Pos;
        const Vector3 b = list[static_cast<std::size_t>(capIndex[(k + 1) % capIndex.size()])].Pos;
        facing += Vector3::Cross(a - middle, b - middle);
      }
      // The summed cross products show which way the fan faces as ordered. Both halves order their
      // points alike but need opposite facings, so one of them flips.
      const bool flip = Vector3::Dot(facing, outward) < 0.f;
      for (std::size_t k = 0; k < capIndex.size(); ++k) {
        const int a = capIndex[k], b = capIndex[(k + 1) % capIndex.size()];
        if (flip) triangles.insert(triangles.end(), {hub, b, a});
        else triangles.insert(triangles.end(), {hub, a, b});
      }
    }
  }

  // Triangle indices refer to places in the list, so positions and texture coordinates must be
  // copied in that same order.
  std::vector<Vector3> positions;
  std::vector<Vector2> uvs;
  positions.reserve(list.size());
  uvs.reserve(list.size());
  for (const VertexInfo& info : list) {
    positions.push_back(info.Pos);
    uvs.push_back(info.Uv);
  }
  out.set_vertices(std::move(positions));
  out.set_uv(std::move(uvs));
  out.set_triangles(std::move(triangles));
}

#pragma once
// Splits a mesh by a plane into two closed halves. Triangles crossing the
// plane keep their part on each side; the cut points where the plane meets
// an edge are found once per edge and shared by both triangles of it. Each
// half is closed with a flat cap: the cut outline sorted by angle around its
// centre (the cut face must be convex) and filled with a fan facing out of
// the half, textured from a rectangle of the texture reserved for cut faces.
//
// A vertex on the plane (within a small tolerance) belongs to both halves
// and is not split again; cut points at one place (edges of two faces that
// meet there) give one point of the cap's outline.
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/math/Math.h"
#include "engine/math/Plane.h"
#include "engine/render/Mesh.h"

class KPMeshCutter {
 public:
  struct VertexInfo {
    engine::Vector3 Pos;
    engine::Vector2 Uv;
  };
  struct VertexMapping {
    int Side = 0;   // 0: the plane's negative side, 1: positive, -1: on the plane
    int Index = 0;  // in that side's list (on the plane: in side 0's; side 1's is mOnPlaneIndex)
  };
  struct ConvexHullPoint {
    engine::Vector2 SectionPos;
    int SideVertexIndex = 0;
    float Dot = 0.f;  // angle around the outline's centre
  };
  struct CutEdge {
    int VertexIndex1 = 0;
    int VertexIndex2 = 0;
    int CutPointSideIndex = 0;
  };

  // The halves: `negative` on the plane's negative side (side 0), `positive`
  // on its positive side (side 1). A plane that misses leaves one empty.
  void CutMesh(const engine::Mesh& mesh, const engine::Plane& plane, engine::Vector2 uvOffset,
               engine::Vector2 uvSize, bool isQuad, bool isCenter, std::shared_ptr<engine::Mesh>& negative,
               std::shared_ptr<engine::Mesh>& positive);

  std::vector<VertexInfo> mSideVertexInfo[2];
  std::vector<VertexMapping> mVertiesMappings;
  std::vector<engine::Vector3> mVerties;
  std::vector<engine::Vector2> mUvs;
  std::vector<int> mTriangles;
  engine::Plane mLocalPlane;

 private:
  struct Cut {
    engine::Vector3 pos;
    engine::Vector2 uv;
  };
  void BuildSide(int side, engine::Vector2 uvOffset, engine::Vector2 uvSize, bool isQuad, bool isCenter,
                 engine::Mesh& out);
  int CutPoint(int side, int a, int b);
  int SideIndex(int side, int vertex) const;

  std::vector<float> mDistances;
  std::vector<int> mOnPlaneIndex;  // side 1's index of each vertex on the plane
  std::unordered_map<long long, Cut> mCuts;               // per edge
  std::unordered_map<long long, int> mCutIndex[2];        // per edge, in each side
  std::vector<int> mCapPoints;                            // side indices of the outline
};

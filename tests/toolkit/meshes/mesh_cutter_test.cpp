// Cutting meshes by planes: closed halves, caps facing out with their
// texture rectangle, oblique and missing planes, vertices on the plane,
// flat meshes, and the cutting tool's pieces under physics.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <set>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/RenderTypes.h"
#include "engine/testing/WorldTest.h"
#include "tests/toolkit/meshes/mesh_support.h"
#include "toolkit/meshes/KPCuttingTool.h"
#include "toolkit/meshes/KPMeshCutter.h"
#include "toolkit/meshes/lua/MeshesBindings.h"

namespace mesh_cutter_test {

using engine::Mesh;
using engine::Plane;
using engine::Vector2;
using engine::Vector3;
using mesh_support::Closed;
using mesh_support::Cube;
using mesh_support::Volume;

struct Halves {
  std::shared_ptr<Mesh> negative, positive;
};

Halves CutOf(const Mesh& mesh, const Plane& plane, Vector2 uvOffset = {0, 0}, Vector2 uvSize = {1, 1}) {
  KPMeshCutter cutter;
  Halves h;
  cutter.CutMesh(mesh, plane, uvOffset, uvSize, true, true, h.negative, h.positive);
  return h;
}

// Triangles lying in the plane: the cap.
std::vector<int> CapTriangles(const Mesh& m, const Plane& plane) {
  std::vector<int> out;
  const auto& v = m.vertices();
  const auto& t = m.triangles();
  for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
    bool on = true;
    for (int k = 0; k < 3; ++k) on = on && std::fabs(plane.GetDistanceToPoint(v[t[i + k]])) < 1e-5f;
    if (on) out.push_back(static_cast<int>(i / 3));
  }
  return out;
}

// Every cap triangle faces `outward`; every cap vertex's texture coordinate is inside the rectangle.
void ExpectCap(const Mesh& m, const Plane& plane, Vector3 outward, Vector2 offset, Vector2 size) {
  const auto cap = CapTriangles(m, plane);
  ASSERT_FALSE(cap.empty());
  const auto& v = m.vertices();
  const auto& uv = m.uv();
  const auto& t = m.triangles();
  for (int tri : cap) {
    const int a = t[tri * 3], b = t[tri * 3 + 1], c = t[tri * 3 + 2];
    const Vector3 n = Vector3::Cross(v[b] - v[a], v[c] - v[a]);
    EXPECT_GT(Vector3::Dot(n, outward), 0.f) << "cap triangle " << tri << " faces inward";
    for (int k : {a, b, c}) {
      EXPECT_GE(uv[k].x, offset.x - 1e-5f);
      EXPECT_LE(uv[k].x, offset.x + size.x + 1e-5f);
      EXPECT_GE(uv[k].y, offset.y - 1e-5f);
      EXPECT_LE(uv[k].y, offset.y + size.y + 1e-5f);
    }
  }
}

TEST(MeshCutterTest, ACubeCutInHalfGivesTwoClosedHalvesWithOutwardCaps) {
  auto cube = Cube();
  const Plane plane(Vector3::right, 0.f);
  const Vector2 offset(0.5f, 0.25f), size(0.25f, 0.5f);
  Halves h = CutOf(*cube, plane, offset, size);
  EXPECT_TRUE(Closed(*h.negative));
  EXPECT_TRUE(Closed(*h.positive));
  EXPECT_NEAR(Volume(*h.negative), 0.5, 1e-5);
  EXPECT_NEAR(Volume(*h.positive), 0.5, 1e-5);
  EXPECT_NEAR(Volume(*cube), 1.0, 1e-6);
  ExpectCap(*h.negative, plane, Vector3::right, offset, size);
  ExpectCap(*h.positive, plane, Vector3::left, offset, size);
  // The negative half is the x <= 0 one; its box is half the cube.
  h.negative->RecalculateBounds();
  EXPECT_NEAR(h.negative->bounds().max().x, 0.f, 1e-6f);
  EXPECT_NEAR(h.negative->bounds().min().x, -0.5f, 1e-6f);
  // A square cut face spans the whole rectangle.
  float minU = 1e9f, maxU = -1e9f;
  for (int tri : CapTriangles(*h.positive, plane))
    for (int k = 0; k < 3; ++k) {
      const float u = h.positive->uv()[h.positive->triangles()[tri * 3 + k]].x;
      minU = std::min(minU, u);
      maxU = std::max(maxU, u);
    }
  EXPECT_NEAR(minU, offset.x, 1e-5f);
  EXPECT_NEAR(maxU, offset.x + size.x, 1e-5f);
  // The side faces keep their own texture up to the cut: a cut point halfway
  // along a face edge reads the middle of that face's texture.
  bool sawHalf = false;
  for (std::size_t i = 0; i < h.positive->vertices().size(); ++i) {
    const Vector3 p = h.positive->vertices()[i];
    const Vector2 uv = h.positive->uv()[i];
    if (std::fabs(p.x) < 1e-6f && std::fabs(p.y - 0.5f) < 1e-6f && (std::fabs(uv.x - 0.5f) < 1e-6f || std::fabs(uv.y - 0.5f) < 1e-6f))
      sawHalf = true;
  }
  EXPECT_TRUE(sawHalf);
}

TEST(MeshCutterTest, AnObliqueCutClosesBothHalvesWithAHexagon) {
  auto cube = Cube();
  const Vector3 n = Vector3(1, 1, 1).normalized();
  const Plane plane(n, 0.f);
  Halves h = CutOf(*cube, plane);
  EXPECT_TRUE(Closed(*h.negative));
  EXPECT_TRUE(Closed(*h.positive));
  EXPECT_NEAR(Volume(*h.negative), 0.5, 1e-5);
  EXPECT_NEAR(Volume(*h.positive), 0.5, 1e-5);
  ExpectCap(*h.negative, plane, n, {0, 0}, {1, 1});
  ExpectCap(*h.positive, plane, n * -1.f, {0, 0}, {1, 1});
  // A fan round the centre: one triangle per rim edge (six corners, and the
  // points where face diagonals meet the plane on the way).
  EXPECT_GE(CapTriangles(*h.positive, plane).size(), 6u);

  // Off centre: the pieces still close, and their volumes add up.
  const Plane shifted(Vector3(0.3f, 1.f, -0.2f).normalized(), -0.2f);
  Halves s = CutOf(*cube, shifted);
  EXPECT_TRUE(Closed(*s.negative));
  EXPECT_TRUE(Closed(*s.positive));
  EXPECT_NEAR(Volume(*s.negative) + Volume(*s.positive), 1.0, 1e-5);
  EXPECT_GT(Volume(*s.negative), Volume(*s.positive));
}

TEST(MeshCutterTest, APlaneThatMissesLeavesOneHalfWholeAndNoCap) {
  auto cube = Cube();
  for (float d : {-2.f, 2.f}) {
    Halves h = CutOf(*cube, Plane(Vector3::right, d));
    const Mesh& whole = d < 0 ? *h.negative : *h.positive;
    const Mesh& empty = d < 0 ? *h.positive : *h.negative;
    EXPECT_EQ(whole.triangleCount(), 12) << d;
    EXPECT_EQ(whole.vertexCount(), 24) << d;
    EXPECT_EQ(empty.triangleCount(), 0) << d;
    EXPECT_EQ(empty.vertexCount(), 0) << d;
    EXPECT_TRUE(Closed(whole));
  }
}

TEST(MeshCutterTest, VerticesOnThePlaneAreNeitherSplitNorDuplicatedInTheCap) {
  auto cube = Cube();
  // The diagonal plane x = y holds four corners of the cube.
  const Vector3 n = Vector3(1, -1, 0).normalized();
  const Plane plane(n, 0.f);
  Halves h = CutOf(*cube, plane);
  for (const Mesh* m : {h.negative.get(), h.positive.get()}) {
    EXPECT_TRUE(mesh_support::AllFinite(*m));
    EXPECT_TRUE(Closed(*m));
    EXPECT_NEAR(Volume(*m), 0.5, 1e-5);
    // Each rim point once in the cap, and a corner on the plane is not split
    // again: its three face copies plus the cap's own.
    // The fan's centre is the point every cap triangle shares.
    const auto cap = CapTriangles(*m, plane);
    ASSERT_FALSE(cap.empty());
    const Vector3 hub = m->vertices()[m->triangles()[cap.front() * 3]];
    std::vector<Vector3> rim;
    for (int tri : cap)
      for (int k = 0; k < 3; ++k) {
        const Vector3 p = m->vertices()[m->triangles()[tri * 3 + k]];
        if (!(p == hub) && std::find(rim.begin(), rim.end(), p) == rim.end()) rim.push_back(p);
      }
    EXPECT_EQ(CapTriangles(*m, plane).size(), rim.size());
    for (const Vector3& p : rim) {
      int capCopies = 0;
      for (int tri : CapTriangles(*m, plane))
        for (int k = 0; k < 3; ++k) capCopies += m->vertices()[m->triangles()[tri * 3 + k]] == p;
      EXPECT_EQ(capCopies, 2) << "a rim point is in two fan triangles";
    }
    const Vector3 corner(0.5f, 0.5f, 0.5f);
    const auto copies = std::count(m->vertices().begin(), m->vertices().end(), corner);
    EXPECT_EQ(copies, 4);
  }
  ExpectCap(*h.negative, plane, n, {0, 0}, {1, 1});
  ExpectCap(*h.positive, plane, n * -1.f, {0, 0}, {1, 1});
}

TEST(MeshCutterTest, FlatMeshesCutWithoutDividingByZero) {
  auto flat = mesh_support::FlatGrid(4);
  // Across the sheet: two open pieces, no cap (the cut points lie on a line).
  Halves across = CutOf(*flat, Plane(Vector3::right, 0.1f));
  for (const Mesh* m : {across.negative.get(), across.positive.get()}) {
    EXPECT_TRUE(mesh_support::AllFinite(*m));
    EXPECT_GT(m->triangleCount(), 0);
  }
  EXPECT_TRUE(CapTriangles(*across.positive, Plane(Vector3::right, 0.1f)).empty());
  // Along the sheet: it lies in the plane and goes whole to the side it faces away from.
  Halves along = CutOf(*flat, Plane(Vector3::up, 0.f));
  EXPECT_TRUE(mesh_support::AllFinite(*along.negative));
  EXPECT_TRUE(mesh_support::AllFinite(*along.positive));
  EXPECT_EQ(along.negative->triangleCount(), flat->triangleCount());
  EXPECT_EQ(along.positive->triangleCount(), 0);
  // A degenerate plane normal changes nothing and breaks nothing.
  Halves zero = CutOf(*flat, Plane(Vector3::zero, 0.f));
  EXPECT_TRUE(mesh_support::AllFinite(*zero.negative));
  EXPECT_TRUE(mesh_support::AllFinite(*zero.positive));
}

class CuttingToolTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    engine::RegisterPhysicsTypes();
    engine::RegisterRenderTypes();
    RegisterToolkitMeshesTypes();
    engine::Time::set_fixedDeltaTime(0.02f);
  }
  engine::GameObject* Sliceable(Vector3 at, float mass) {
    auto* go = engine::GameObject::Create("Melon");
    go->transform()->set_position(at);
    auto mesh = Cube();
    go->AddComponent<engine::MeshFilter>()->set_sharedMesh(mesh);
    go->AddComponent<engine::MeshCollider>()->set_sharedMesh(mesh);
    go->AddComponent<engine::Rigidbody>()->set_mass(mass);
    tool = go->AddComponent<KPCuttingTool>();
    tool->CutForce = 0.f;
    return go;
  }
  void Floor() {
    auto* floor = engine::GameObject::Create("Floor");
    auto* box = floor->AddComponent<engine::BoxCollider>();
    box->size = Vector3(20, 1, 20);
    floor->transform()->set_position(Vector3(0, -0.5f, 0));
  }
  KPCuttingTool* tool = nullptr;
};

TEST_F(CuttingToolTest, CutPiecesShareTheMassFallAndComeToRest) {
  Floor();
  // The cut object is destroyed at once: only a handle may look at it afterwards.
  engine::Ref<engine::GameObject> melon = Sliceable(Vector3(0, 2, 0), 1.f);
  Step(1);
  EXPECT_FALSE(tool->mIsLocked);
  EXPECT_FLOAT_EQ(tool->QueryVolume(), 1.f);
  engine::GameObject *a = nullptr, *b = nullptr;
  tool->Cut(Plane(Vector3::right, Vector3(0, 2, 0)), a, b);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(melon.get(), nullptr);
  EXPECT_FLOAT_EQ(a->GetComponent<engine::Rigidbody>()->mass(), 0.5f);
  EXPECT_FLOAT_EQ(b->GetComponent<engine::Rigidbody>()->mass(), 0.5f);
  EXPECT_EQ(a->GetComponent<KPCuttingTool>()->mCutForceDir, Vector3::left);
  EXPECT_EQ(b->GetComponent<KPCuttingTool>()->mCutForceDir, Vector3::right);
  EXPECT_EQ(a->GetComponent<engine::MeshCollider>()->sharedMesh(), a->GetComponent<engine::MeshFilter>()->sharedMesh());
  Step(200, 0.02f);
  for (engine::GameObject* piece : {a, b}) {
    auto* body = piece->GetComponent<engine::Rigidbody>();
    const auto mesh = piece->GetComponent<engine::MeshFilter>()->sharedMesh();
    // The lowest point of the piece sits on the floor.
    float lowest = 1e9f;
    for (const Vector3& v : mesh->vertices()) lowest = std::min(lowest, piece->transform()->TransformPoint(v).y);
    EXPECT_NEAR(lowest, 0.f, 0.03f) << piece->name();
    EXPECT_LT(body->velocity().magnitude(), 0.05f);
    EXPECT_FALSE(piece->GetComponent<KPCuttingTool>()->mIsLocked);
  }
}

TEST_F(CuttingToolTest, SmallPiecesFallAwayAndVanish) {
  Sliceable(Vector3(0, 5, 0), 1.f);
  Step(1);
  engine::GameObject *big = nullptr, *sliver = nullptr;
  tool->Cut(Plane(Vector3::right, Vector3(0.45f, 5, 0)), big, sliver);
  ASSERT_TRUE(big && sliver);
  EXPECT_NEAR(sliver->GetComponent<engine::Rigidbody>()->mass(), 0.05f, 1e-4f);
  Step(1);
  auto* sliverTool = sliver->GetComponent<KPCuttingTool>();
  EXPECT_TRUE(sliverTool->mIsLocked);
  EXPECT_TRUE(sliver->GetComponent<engine::MeshCollider>()->isTrigger);
  EXPECT_FALSE(big->GetComponent<KPCuttingTool>()->mIsLocked);
  // Locked: cutting again does nothing.
  engine::GameObject *x = nullptr, *y = nullptr;
  sliverTool->Cut(Plane(Vector3::up, Vector3(0, 5, 0)), x, y);
  EXPECT_EQ(x, nullptr);
  EXPECT_EQ(y, nullptr);
  engine::Ref<engine::GameObject> held(sliver);
  Step(90, 0.02f);  // 1.8 s
  EXPECT_TRUE(held);
  Step(15, 0.02f);
  EXPECT_FALSE(held);
}

TEST_F(CuttingToolTest, APlaneThatMissesLeavesTheObjectWhole) {
  engine::GameObject* melon = Sliceable(Vector3(0, 0, 0), 1.f);
  Step(1);
  engine::GameObject *a = nullptr, *b = nullptr;
  tool->Cut(Plane(Vector3::right, Vector3(3, 0, 0)), a, b);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_TRUE(melon->IsAlive());
}

TEST_F(CuttingToolTest, WithoutAMeshColliderTheToolSaysSo) {
  engine::testing::LogCapture log;
  auto* go = engine::GameObject::Create("Plain");
  go->AddComponent<engine::MeshFilter>()->set_sharedMesh(Cube());
  go->AddComponent<KPCuttingTool>();
  Step(1);
  EXPECT_TRUE(log.Contains("Need MeshFilter and MeshCollider!"));
}

}  // namespace mesh_cutter_test

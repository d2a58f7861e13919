// The toolkit's per-frame mesh work: the fluid puddle's surface update at
// its largest settings (64 directions x 64 rings, ten waves running), a cut
// of a closed 10,000-triangle mesh, and 200 jelly objects stepping (one
// fixed physics step and their mesh update per frame).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/SceneRenderer.h"
#include "toolkit/meshes/KPFluidWave.h"
#include "toolkit/meshes/KPMeshCutter.h"
#include "toolkit/physics/KPJellyObject.h"

namespace {

using namespace engine;

// A closed sphere of rings x segments quads less the pole slivers: 2 x segments x (rings - 1) triangles.
std::shared_ptr<Mesh> Sphere(int rings, int segments) {
  auto mesh = std::make_shared<Mesh>();
  std::vector<Vector3> v;
  std::vector<Vector2> uv;
  std::vector<int> t;
  // Vertex order is what the index arithmetic below relies on: the north pole at 0, then rings 1
  // to rings - 1 of segments vertices each, then the south pole. With 51 rings of 100 that is 1 +
  // 5,000 + 1 = 5,002 vertices.
  v.emplace_back(0.f, 1.f, 0.f);
  uv.emplace_back(0.5f, 1.f);
  for (int r = 1; r < rings; ++r) {
    const float phi = Mathf::PI * static_cast<float>(r) / static_cast<float>(rings);
    for (int s = 0; s < segments; ++s) {
      const float theta = 2.f * Mathf::PI * static_cast<float>(s) / static_cast<float>(segments);
      v.emplace_back(std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta));
      uv.emplace_back(static_cast<float>(s) / segments, 1.f - static_cast<float>(r) / rings);
    }
  }
  v.emplace_back(0.f, -1.f, 0.f);
  uv.emplace_back(0.5f, 0.f);
  const int south = static_cast<int>(v.size()) - 1;
  // Index of vertex s on ring r. The modulo joins the last column to the first, which closes the
  // surface without duplicate seam vertices: with 100 segments ring(1, 100) is 1, the same as
  // ring(1, 0).
  auto ring = [segments](int r, int s) { return 1 + (r - 1) * segments + (s % segments); };
  // The poles are fans of single triangles. Here, in the bands and at the south pole the corners
  // are ordered so that the cross product of a triangle's edges points outwards; a swapped pair
  // would turn that face inside out.
  for (int s = 0; s < segments; ++s) t.insert(t.end(), {0, ring(1, s + 1), ring(1, s)});
  for (int r = 1; r + 1 < rings; ++r)
    for (int s = 0; s < segments; ++s)
      t.insert(t.end(), {ring(r, s), ring(r, s + 1), ring(r + 1, s), ring(r, s + 1), ring(r + 1, s + 1), ring(r + 1, s)});
  for (int s = 0; s < segments; ++s) t.insert(t.end(), {south, ring(rings - 1, s), ring(rings - 1, s + 1)});
  mesh->set_vertices(v);
  mesh->set_uv(uv);
  mesh->set_triangles(t);
  return mesh;
}

void BM_FluidPuddleFrame_64x64_TenWaves(benchmark::State& state) {
  World::Reset();
  RegisterRenderTypes();
  RegisterPhysicsTypes();
  SceneRenderer::set_enabled(false);
  auto* puddle = GameObject::Create("Puddle")->AddComponent<KPFluidWave>();
  puddle->Precision = 64;
  puddle->PrecisionCircle = 64;
  World::Step(0.f);
  for (int i = 0; i < 10; ++i) puddle->AddWaveInLocalPosition(Vector3(std::cos(i * 0.6f) * 4, 0, std::sin(i * 0.6f) * 4));
  // The loop relies on a fixed load, so no wave may end while it is being timed.
  for (auto& w : puddle->mWaves) w.Duration = -1.f;  // keep them all running
  for (auto _ : state) {
    puddle->StepSurface(1.f / 60.f);
    benchmark::DoNotOptimize(puddle->mMesh->vertices().data());
  }
  state.counters["vertices"] = puddle->mMesh->vertexCount();
  World::Reset();
}
BENCHMARK(BM_FluidPuddleFrame_64x64_TenWaves)->Unit(benchmark::kMicrosecond);

void BM_CutMesh_10000Triangles(benchmark::State& state) {
  auto sphere = Sphere(51, 100);  // 2 x 100 x 50 = 10,000 triangles
  KPMeshCutter cutter;
  // The plane lies 0.1 from the centre of the unit sphere, so it passes through the mesh and
  // leaves two unequal parts.
  const Plane plane(Vector3(0.3f, 1.f, 0.2f).normalized(), -0.1f);
  // Declared outside the loop because the counter below reads the results of the last cut.
  std::shared_ptr<Mesh> a, b;
  for (auto _ : state) {
    cutter.CutMesh(*sphere, plane, Vector2(0, 0), Vector2(1, 1), true, true, a, b);
    benchmark::DoNotOptimize(a.get());
  }
  state.counters["triangles"] = sphere->triangleCount();
  state.counters["halves"] = a->triangleCount() + b->triangleCount();
}
BENCHMARK(BM_CutMesh_10000Triangles)->Unit(benchmark::kMicrosecond);

void BM_Jelly200Bodies_Frame(benchmark::State& state) {
  World::Reset();
  RegisterRenderTypes();
  RegisterPhysicsTypes();
  SceneRenderer::set_enabled(false);
  // Equal to the frame time passed to World::Step, to keep one physics step per frame; a smaller
  // value would fit several into each.
  Time::set_fixedDeltaTime(1.f / 60.f);
  auto* floor = GameObject::Create("Floor");
  floor->AddComponent<BoxCollider>()->size = Vector3(400, 1, 400);
  floor->transform()->set_position(Vector3(0, -0.5f, 0));
  // A small sphere despite its name: 2 + 8 x 16 = 130 vertices and 256 triangles, one mesh handed
  // to all the jellies.
  auto quad = Sphere(9, 16);
  for (int i = 0; i < 200; ++i) {
    auto* go = GameObject::Create("Jelly");
    // A grid of 20 by 10, spaced 3 apart for spheres 2 across, so neighbours start without
    // touching. Their lowest points begin at 0.5, above the floor's top at 0.
    go->transform()->set_position(Vector3(static_cast<float>(i % 20) * 3.f, 1.5f, static_cast<float>(i / 20) * 3.f));
    go->AddComponent<MeshFilter>()->set_sharedMesh(quad);
    go->AddComponent<KPJellyObject>();
  }
  // One frame runs untimed, which keeps first-frame work out of the measurement.
  World::Step(1.f / 60.f);
  for (auto _ : state) World::Step(1.f / 60.f);
  state.counters["bodies"] = 200 * 9;
  World::Reset();
}
BENCHMARK(BM_Jelly200Bodies_Frame)->Unit(benchmark::kMillisecond);

}  // namespace

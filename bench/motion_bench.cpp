// Per-frame cost of the toolkit's bone motion: a CCD solve of a 10-bone
// chain (with a hinge on every other bone) chasing a moving target, and 100
// spring bones (ten tails of ten) on a body that moves every frame. Each
// iteration is one frame of that work alone, without the rest of the frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/ik/RotationLimit.h"
#include "toolkit/bones/SpringSkeleton.h"
#include "toolkit/ik/IK.h"

namespace {

using namespace engine;

// Builds bone chains as nested game objects and times one frame of motion work on them: an IK
// solve towards a moving target, or a spring simulation under a moving body. Chain returns one
// transform more than the bones asked for, because the last one only marks the tip. Setup stays
// outside the timed loops, and a frame counter inside them moves the target or body, so each
// iteration has a new position to follow.
std::vector<Transform*> Chain(GameObject* root, int bones, Vector3 step) {
  std::vector<Transform*> out;
  GameObject* parent = root;
  for (int i = 0; i <= bones; ++i) {
    GameObject* go = GameObject::Create("B" + std::to_string(i), parent);
    // The step is relative to the parent, so offsets add up: ten steps of 0.3 put the tip 3 units
    // from the first bone, which stays at its parent's origin.
    if (i > 0) go->transform()->set_localPosition(step);
    out.push_back(go->transform());
    parent = go;
  }
  return out;
}

void BM_IKSolveChain10(benchmark::State& state) {
  World::Reset();
  GameObject* root = GameObject::Create("Root");
  std::vector<Transform*> chain = Chain(root, 10, {0, 0.3f, 0});
  // With 11 transforms this picks 1, 3, 5, 7 and 9, leaving the root and the tip without a hinge.
  for (size_t i = 1; i + 1 < chain.size(); i += 2) {
    auto* hinge = chain[i]->gameObject()->AddComponent<RotationLimitHinge>();
    hinge->axis = Vector3::forward;
  }
  std::vector<KPIK::Bone> bones;
  for (Transform* t : chain) {
    KPIK::Bone b;
    b.Trans = t;
    bones.push_back(b);
  }
  const int iterations = static_cast<int>(state.range(0));
  int frame = 0;
  for (auto _ : state) {
    // The target circles once in about 126 frames. Its distance from the root runs from about 1.1
    // to 3.1, so at its farthest it lies just beyond the 3-unit chain.
    const float a = static_cast<float>(frame++) * 0.05f;
    KPIK::IKSolverCCD::Solve(bones, 1.f, {2.f * std::cos(a), 2.f + std::sin(a), 0.5f}, iterations, 1.f / 60.f);
    benchmark::DoNotOptimize(chain.back()->position());
  }
  state.SetLabel("per frame, " + std::to_string(iterations) + " iteration(s)");
  World::Reset();
}
BENCHMARK(BM_IKSolveChain10)->Arg(1)->Arg(4);

void BM_SpringBones100(benchmark::State& state) {
  World::Reset();
  GameObject* body = GameObject::Create("Body");
  auto* rig = body->AddComponent<TAMSEL::SpringSkeleton>();
  std::vector<TAMSEL::SpringBone> springs;
  for (int tail = 0; tail < 10; ++tail) {
    GameObject* base = GameObject::Create("Tail" + std::to_string(tail), body);
    // Ten tails at 36 degree steps spread evenly around the body's vertical axis.
    base->transform()->set_localRotation(Quaternion::Euler(0, 36.f * static_cast<float>(tail), 0));
    std::vector<Transform*> chain = Chain(base, 10, {0, -0.2f, 0.05f});
    // Each transform is paired with the next, so 11 transforms give 10 spring bones and the last
    // is used only as an end point. Ten tails make 100.
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
      TAMSEL::SpringBone b;
      b.transform = chain[i];
      b.FixTransform = chain[i + 1];
      springs.push_back(b);
    }
  }
  GameObject* ball = GameObject::Create("Ball", body);
  ball->transform()->set_localPosition({0, -1, 0});
  TAMSEL::SpringCollider collider;
  collider.transform = ball->transform();
  rig->SetSpringColliders({collider});
  rig->SetSpringBones(springs);
  rig->RandomGravity = {0.0005f, 0, 0.0005f};
  int frame = 0;
  for (auto _ : state) {
    // Time comes from the frame number and not from a clock, so the body follows the same path
    // however fast the frames run.
    const float t = static_cast<float>(frame++) / 60.f;
    body->transform()->set_position({std::sin(t) * 0.5f, 0, std::cos(t * 0.7f) * 0.5f});
    rig->Simulate(t);
    benchmark::DoNotOptimize(springs.size());
  }
  state.counters["bones"] = static_cast<double>(rig->SpringBones().size());
  state.SetLabel("per frame");
  World::Reset();
}
BENCHMARK(BM_SpringBones100);

}  // namespace

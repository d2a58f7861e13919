// The engine kernel's frame loop and template instantiation.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/assets/ComponentFactory.h"
#include "engine/assets/Document.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

namespace {

// Times two engine operations on a small component: stepping a world full of them, and
// instantiating a template whose components point at one another. Each benchmark resets the world
// before building its objects and again at the end, so neither steps or keeps the other's objects.
// The field names given in Describe must match the keys that BM_Instantiate writes into its JSON.
class Spinner : public engine::Component {
 public:
  float angle = 0.f;
  // Update never reads this. It gives each template copy a reference to remap, and stays unset in
  // the frame loop benchmark.
  engine::Ref<engine::GameObject> target;
  void Update() override { angle += engine::Time::deltaTime(); }
  static void Describe(engine::Fields<Spinner>& f) { f.Field("angle", &Spinner::angle).Field("target", &Spinner::target); }
};

// One frame with 10,000 components whose Update is trivial.
void BM_FrameLoop(benchmark::State& state) {
  engine::World::Reset();
  const int count = static_cast<int>(state.range(0));
  // Ten components go on each object, so 10,000 makes 1,000 objects. A multiple of ten keeps the
  // reported count exact.
  for (int i = 0; i < count / 10; ++i) {
    engine::GameObject* go = engine::GameObject::Create("spinners " + std::to_string(i));
    for (int k = 0; k < 10; ++k) go->AddComponent<Spinner>();
  }
  engine::World::Step(1.f / 60.f);  // Start runs once
  for (auto _ : state) engine::World::Step(1.f / 60.f);
  state.counters["components"] = count;
  state.SetLabel("time per frame");
  engine::World::Reset();
}
BENCHMARK(BM_FrameLoop)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Instantiate of a template of 100 objects, each with a component that
// references its neighbour (references are remapped in every copy).
void BM_Instantiate(benchmark::State& state) {
  engine::World::Reset();
  engine::ComponentFactory::Register<Spinner>("BenchSpinner");
  engine::Json root = {{"name", "root"}, {"components", engine::Json::array()}};
  engine::Json children = engine::Json::array();
  const int count = static_cast<int>(state.range(0));
  // The root counts as one object, so 100 gives 99 children, n0 to n98.
  for (int i = 0; i < count - 1; ++i) {
    engine::Json comp = {{"type", "BenchSpinner"}, {"angle", i}};
    // The first child has no earlier neighbour and gets no target; child n3 refers to "root/n2".
    if (i > 0) comp["target"] = {{"$ref", "root/n" + std::to_string(i - 1)}};
    children.push_back({{"name", "n" + std::to_string(i)}, {"components", engine::Json::array({comp})}});
  }
  root["children"] = children;
  auto doc = std::make_shared<engine::Document>(engine::Json{{"objects", engine::Json::array({root})}}, "bench");
  engine::ObjectTemplate tmpl(doc);
  for (auto _ : state) {
    engine::GameObject* go = engine::Instantiate(tmpl);
    benchmark::DoNotOptimize(go);
    // Each copy is destroyed with the clock stopped, so teardown is not measured and the world
    // does not grow from one iteration to the next.
    state.PauseTiming();
    engine::DestroyImmediate(go);
    state.ResumeTiming();
  }
  state.counters["objects"] = count;
  engine::World::Reset();
}
BENCHMARK(BM_Instantiate)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

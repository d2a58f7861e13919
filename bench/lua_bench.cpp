// The Lua binding's cost against the raw C API: (a) Lua calling a bound host
// method versus a lua_CFunction registered with lua_pushcfunction, (b) the
// host calling a Lua function through the std::function wrapper versus
// lua_rawgeti + lua_pcall. Both sides run alternately in each iteration;
// the counters give nanoseconds per call and the ratio bound / raw.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "bench/ThreadClock.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"

// Blocks this thread took through operator new (the binding's own C++
// allocations: strings, shared pointers, containers).
thread_local long long g_newCalls = 0;

// GCC cannot see that these replace the pair it checks new and delete against.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  ++g_newCalls;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

constexpr int kCalls = 200000;

class Calc : public engine::Object {
 public:
  double Add(double a, double b) const { return a + b; }
  static double StaticAdd(double a, double b) { return a + b; }
};

// The same with a property: member lookups go through an __index function.
class Meter : public Calc {
 public:
  double value = 0;
};

int RawAdd(lua_State* L) {
  lua_pushnumber(L, luaL_checknumber(L, 1) + luaL_checknumber(L, 2));
  return 1;
}

// The hand-written method form: a userdata holding Calc*, whose metatable's
// __index table holds this function.
int RawMethodAdd(lua_State* L) {
  auto* calc = *static_cast<Calc**>(luaL_checkudata(L, 1, "RawCalc"));
  lua_pushnumber(L, calc->Add(luaL_checknumber(L, 2), luaL_checknumber(L, 3)));
  return 1;
}

void PushRawCalc(lua_State* L, Calc* calc) {
  *static_cast<Calc**>(lua_newuserdatauv(L, sizeof(Calc*), 0)) = calc;
  if (luaL_newmetatable(L, "RawCalc")) {
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, &RawMethodAdd);
    lua_setfield(L, -2, "Add");
    lua_setfield(L, -2, "__index");
  }
  lua_setmetatable(L, -2);
}

void RegisterOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  engine::lua::Bind<Calc>("bench.Calc").Method("Add", &Calc::Add).StaticMethod("StaticAdd", &Calc::StaticAdd);
  engine::lua::Bind<Meter>("bench.Meter").Method("Add", &Meter::Add).Field("value", &Meter::value);
}

const char* kScript = R"(
function bound_static(n) local add = host.bench.Calc.StaticAdd; local s = 0; for i = 1, n do s = add(s, 1) end; return s end
function bound_method(n) local c = calc; local s = 0; for i = 1, n do s = c:Add(s, 1) end; return s end
function bound_hoisted(n) local c = calc; local add = c.Add; local s = 0; for i = 1, n do s = add(c, s, 1) end; return s end
function bound_method_props(n) local c = meter; local s = 0; for i = 1, n do s = c:Add(s, 1) end; return s end
function raw(n) local add = rawAdd; local s = 0; for i = 1, n do s = add(s, 1) end; return s end
function raw_method(n) local c = rawCalc; local s = 0; for i = 1, n do s = c:Add(s, 1) end; return s end
function raw_hoisted(n) local c = rawCalc; local add = c.Add; local s = 0; for i = 1, n do s = add(c, s, 1) end; return s end
function inc(x) return x + 1 end
)";

using bench::ThreadSeconds;

double Seconds(const std::function<void()>& fn) {
  double t0 = ThreadSeconds();
  fn();
  return ThreadSeconds() - t0;
}

void Report(benchmark::State& state, double bound, double raw, double calls) {
  state.counters["bound_ns"] = bound * 1e9 / calls;
  state.counters["raw_ns"] = raw * 1e9 / calls;
  state.counters["ratio"] = bound / raw;
}

// (a) Lua -> host. Arg: 0 static method, 1 obj:Add(...) with the lookup in
// the loop, 2 the method looked up once, 3 obj:Add(...) on a class that also
// has a property. "ratio" compares with the plain
// lua_pushcfunction function add(a, b); for 1 and 2, "ratio_method" compares
// with the same call on a hand-written userdata (luaL_checkudata, __index table).
void BM_LuaCallsHost(benchmark::State& state) {
  RegisterOnce();
  engine::Log::SetEcho(false);
  engine::lua::State lua;
  Calc calc;
  Meter meter;
  lua.SetGlobal("calc", &calc);
  lua.SetGlobal("meter", &meter);
  lua_pushcfunction(lua.L(), &RawAdd);
  lua_setglobal(lua.L(), "rawAdd");
  PushRawCalc(lua.L(), &calc);
  lua_setglobal(lua.L(), "rawCalc");
  if (!lua.DoString(kScript, "bench").ok()) {
    state.SkipWithError("script failed");
    return;
  }
  const int variant = static_cast<int>(state.range(0));
  const char* names[] = {"bound_static", "bound_method", "bound_hoisted", "bound_method_props"};
  const char* fn = names[variant];
  const char* rawForm = variant == 2 ? "raw_hoisted" : "raw_method";
  double bound = 0, raw = 0, rawMethod = 0, calls = 0;
  for (auto _ : state) {
    bound += Seconds([&] { benchmark::DoNotOptimize(lua.Call<double>(fn, kCalls)); });
    raw += Seconds([&] { benchmark::DoNotOptimize(lua.Call<double>("raw", kCalls)); });
    if (variant != 0) rawMethod += Seconds([&] { benchmark::DoNotOptimize(lua.Call<double>(rawForm, kCalls)); });
    calls += kCalls;
  }
  Report(state, bound, raw, calls);
  if (variant != 0) {
    state.counters["raw_method_ns"] = rawMethod * 1e9 / calls;
    state.counters["ratio_method"] = bound / rawMethod;
  }
  state.SetLabel(std::string(fn) + " vs lua_pushcfunction");
}
BENCHMARK(BM_LuaCallsHost)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// (b) host -> Lua: a Lua function int(int) called from C++.
void BM_HostCallsLua(benchmark::State& state) {
  engine::Log::SetEcho(false);
  engine::lua::State lua;
  if (!lua.DoString(kScript, "bench").ok()) {
    state.SkipWithError("script failed");
    return;
  }
  std::function<int(int)> wrapped = lua.Function<int(int)>("inc");
  lua_State* L = lua.L();
  lua_getglobal(L, "inc");
  const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  double bound = 0, raw = 0, calls = 0;
  for (auto _ : state) {
    bound += Seconds([&] {
      int s = 0;
      for (int i = 0; i < kCalls; ++i) s = wrapped(s);
      benchmark::DoNotOptimize(s);
    });
    raw += Seconds([&] {
      lua_Integer s = 0;
      for (int i = 0; i < kCalls; ++i) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pushinteger(L, s);
        if (lua_pcall(L, 1, 1, 0) != LUA_OK) break;
        s = lua_tointegerx(L, -1, nullptr);
        lua_pop(L, 1);
      }
      benchmark::DoNotOptimize(s);
    });
    calls += kCalls;
  }
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
  Report(state, bound, raw, calls);
  state.SetLabel("std::function wrapper vs lua_rawgeti + lua_pcall");
}
BENCHMARK(BM_HostCallsLua)->Unit(benchmark::kMillisecond);

// (c) Vector properties: transform.position read (and written) from Lua
// against a bound method of the same object returning the three numbers.
// A counting hook in front of the state's allocator gives the Lua heap
// allocations per call; the state's own count, the C heap (malloc) blocks
// under the Lua heap; the operator new count, the binding's C++ allocations.
struct AllocCount {
  lua_Alloc inner = nullptr;
  void* innerUd = nullptr;
  long long allocations = 0;
  long long bytes = 0;
};

void* CountingAlloc(void* ud, void* ptr, size_t osize, size_t nsize) {
  auto* c = static_cast<AllocCount*>(ud);
  if (nsize > 0 && (!ptr || nsize > osize)) {
    ++c->allocations;
    c->bytes += static_cast<long long>(ptr ? nsize - osize : nsize);
  }
  return c->inner(c->innerUd, ptr, osize, nsize);
}

const char* kVectorScript = R"(
function vec_read(n) local t = tr; local s = 0; for i = 1, n do local p = t.position; s = s + p.x end; return s end
function vec_write(n) local t = tr; local v = host.engine.Vector3.New(1, 2, 3); for i = 1, n do t.position = v end; return 0 end
function three(n) local t = tr; local s = 0; for i = 1, n do local x, y, z = t:PositionXYZ(); s = s + x end; return s end
function table_floor(n)
  local mt, sm, s = getmetatable(host.engine.Vector3.New(0, 0, 0)), setmetatable, 0
  for i = 1, n do local p = sm({x = i, y = 2, z = 3}, mt); s = s + p.x end
  return s
end
)";

void BM_LuaVectorProperty(benchmark::State& state) {
  engine::Log::SetEcho(false);
  engine::lua::RegisterEngineBindings();
  static bool bound = false;  // once: a second Method call would add an overload
  if (!bound) {
    bound = true;
    engine::lua::Bind<engine::Transform>("engine.Transform")
        .Method("PositionXYZ", [](const engine::Transform& t, engine::lua::Out<float>& y, engine::lua::Out<float>& z) {
          engine::Vector3 p = t.position();
          y = p.y;
          z = p.z;
          return p.x;
        });
  }
  const bool pooled = state.range(1) != 0;
  engine::lua::State::SetPooledHeap(pooled);
  engine::lua::State lua;
  engine::lua::State::SetPooledHeap(true);
  engine::GameObject* go = engine::GameObject::Create("Bench");
  lua.SetGlobal("tr", go->transform());
  if (!lua.DoString(kVectorScript, "bench").ok()) {
    state.SkipWithError("script failed");
    return;
  }
  lua_State* L = lua.L();
  const bool generational = state.range(2) != 0;
  if (generational) lua_gc(L, LUA_GCGEN, 0, 0);
  const char* fn = state.range(0) == 0 ? "vec_read" : "vec_write";
  const bool read = state.range(0) == 0;
  benchmark::DoNotOptimize(lua.Call<double>(fn, kCalls));  // warm: the heap has grown to its working size
  // Counted in a pass of its own: the counting hook stays out of the timings.
  AllocCount count;
  count.inner = lua_getallocf(L, &count.innerUd);
  lua_setallocf(L, &CountingAlloc, &count);
  const long long h0 = lua.HeapAllocations(), n0 = g_newCalls;
  benchmark::DoNotOptimize(lua.Call<double>(fn, kCalls));
  const long long heapBlocks = lua.HeapAllocations() - h0, newCalls = g_newCalls - n0;
  lua_setallocf(L, count.inner, count.innerUd);
  double prop = 0, method = 0, floor = 0, calls = 0;
  for (auto _ : state) {
    prop += Seconds([&] { benchmark::DoNotOptimize(lua.Call<double>(fn, kCalls)); });
    method += Seconds([&] { benchmark::DoNotOptimize(lua.Call<double>("three", kCalls)); });
    if (read) floor += Seconds([&] { benchmark::DoNotOptimize(lua.Call<double>("table_floor", kCalls)); });
    calls += kCalls;
  }
  state.counters["property_ns"] = prop * 1e9 / calls;
  state.counters["method_xyz_ns"] = method * 1e9 / calls;
  state.counters["ratio"] = prop / method;
  state.counters["allocs_per_call"] = static_cast<double>(count.allocations) / kCalls;
  state.counters["bytes_per_call"] = static_cast<double>(count.bytes) / kCalls;
  // Blocks taken from the C heap (malloc) per call: the Lua heap recycles small blocks.
  state.counters["heap_allocs_per_call"] = static_cast<double>(pooled ? heapBlocks : count.allocations) / kCalls;
  state.counters["new_per_call"] = static_cast<double>(newCalls) / kCalls;
  if (read) {
    // The same table made in Lua itself (a constructor and setmetatable): what a read costs at least.
    state.counters["lua_table_ns"] = floor * 1e9 / calls;
    state.counters["lua_table_ratio"] = floor / method;
  }
  state.SetLabel(std::string(fn) + (pooled ? ", pooled Lua heap" : ", C heap") +
                 (generational ? ", generational GC" : "") + " vs t:PositionXYZ()");
  engine::DestroyImmediate(go);
}
// Args: (read 0 / write 1, C heap 0 / pooled heap 1, the state's incremental GC 0 / generational 1).
BENCHMARK(BM_LuaVectorProperty)
    ->Args({0, 0, 0})
    ->Args({0, 1, 0})
    ->Args({1, 0, 0})
    ->Args({1, 1, 0})
    ->Args({0, 1, 1})
    ->Args({1, 1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

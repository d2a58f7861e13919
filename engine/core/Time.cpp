/*
 * Holds the frame clock that World::Step advances, with BeginFrame once per frame and a
 * BeginFixedStep and EndFixedStep pair around each fixed step. The getters read stored values,
 * except realtimeSinceStartup, which asks the replaceable clock.
 */
#include "engine/core/Time.h"

#include <algorithm>
#include <chrono>

namespace engine {
namespace {
struct State {
  float deltaTime = 0.f;
  float unscaledDeltaTime = 0.f;
  // Totals are doubles, so small deltas still add up in long runs; the getters narrow them to
  // float.
  double time = 0.0;
  double unscaledTime = 0.0;
  float fixedDeltaTime = 0.02f;
  double fixedTime = 0.0;
  float timeScale = 1.f;
  float maximumDeltaTime = 1.f / 3.f;
  int frameCount = 0;
  bool inFixed = false;
  float savedDelta = 0.f;
};
State g;
std::function<double()> g_clock;
const auto g_start = std::chrono::steady_clock::now();

double SystemSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - g_start).count();
}
}  // namespace

float Time::deltaTime() { return g.deltaTime; }
float Time::unscaledDeltaTime() { return g.unscaledDeltaTime; }
float Time::time() { return static_cast<float>(g.time); }
float Time::unscaledTime() { return static_cast<float>(g.unscaledTime); }
float Time::fixedDeltaTime() { return g.fixedDeltaTime; }
// Must stay above zero: World::Step subtracts it in a loop until less than one step is left.
void Time::set_fixedDeltaTime(float s) { g.fixedDeltaTime = std::max(s, 0.0001f); }
float Time::fixedTime() { return static_cast<float>(g.fixedTime); }
float Time::timeScale() { return g.timeScale; }
void Time::set_timeScale(float s) { g.timeScale = std::max(0.f, s); }
float Time::maximumDeltaTime() { return g.maximumDeltaTime; }
void Time::set_maximumDeltaTime(float s) { g.maximumDeltaTime = std::max(s, 0.0001f); }
int Time::frameCount() { return g.frameCount; }
double Time::realtimeSinceStartup() { return g_clock ? g_clock() : SystemSeconds(); }
void Time::SetClock(std::function<double()> clock) { g_clock = std::move(clock); }

void Time::BeginFrame(float unscaledDelta) {
  // With the default maximum of 1/3, a one-second hitch counts as 0.333 in unscaled time too, and
  // a negative delta counts as 0.
  unscaledDelta = std::clamp(unscaledDelta, 0.f, g.maximumDeltaTime);
  ++g.frameCount;
  g.unscaledDeltaTime = unscaledDelta;
  g.deltaTime = unscaledDelta * g.timeScale;
  g.unscaledTime += unscaledDelta;
  g.time += g.deltaTime;
}

// Inside a fixed step deltaTime reads the fixed step, as content expects.
void Time::BeginFixedStep() {
  g.inFixed = true;
  // There is one saved value, so fixed steps cannot nest.
  g.savedDelta = g.deltaTime;
  g.deltaTime = g.fixedDeltaTime;
  g.fixedTime += g.fixedDeltaTime;
}
void Time::EndFixedStep() {
  g.inFixed = false;
  g.deltaTime = g.savedDelta;
}
bool Time::InFixedStep() { return g.inFixed; }

void Time::Reset() {
  g = State{};
  // An injected clock goes as well; real time comes from the system clock again.
  g_clock = nullptr;
}

}  // namespace engine

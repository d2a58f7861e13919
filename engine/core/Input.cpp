/*
 * Turns queued touch, mouse and key events into the input state of one frame. The Queue methods
 * only append to g.queue; BeginFrame first expires what was true for the last frame alone, then
 * replays the queue in order, and the query methods read the result. All state sits in the single
 * g and is accessed without a lock, so queueing, stepping and reading belong on one thread.
 */
#include "engine/core/Input.h"

#include <algorithm>
#include <map>
#include <set>

#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace engine {
namespace {

// One record serves all kinds of event, and fields a kind has no use for get fillers: a key event
// carries phase Began, which BeginFrame does not read for keys.
struct Queued {
  enum Kind { TouchEvent, MouseButton, MouseMove, Key } kind;
  int id = 0;  // finger, button or key code
  bool down = false;
  TouchPhase phase = TouchPhase::Began;
  Vector2 position;
};

struct State {
  std::vector<Queued> queue;
  std::map<int, Touch> touches;  // by finger id, in id order
  // The map sorts by id, so press order needs its own list: if finger 5 goes down before finger 2,
  // touches() returns 5, then 2.
  std::vector<int> touchOrder;   // fingers in the order they went down
  bool multiTouch = true;
  // The held sets last across frames; the down and up sets are emptied at the start of each
  // BeginFrame.
  std::set<int> buttonsHeld, buttonsDown, buttonsUp;
  std::set<int> keysHeld, keysDown, keysUp;
  Vector2 mouse;
};
State g;

}  // namespace

void Input::BeginFrame() {
  // Touches that ended last frame go; the others become stationary.
  for (auto it = g.touches.begin(); it != g.touches.end();) {
    // An ended touch stays for the rest of its frame so that readers can see the Ended or Canceled
    // phase, and is dropped here one step later.
    if (it->second.phase == TouchPhase::Ended || it->second.phase == TouchPhase::Canceled) {
      // Leaving the order list too means the same finger, pressed again, joins at the back.
      g.touchOrder.erase(std::remove(g.touchOrder.begin(), g.touchOrder.end(), it->first), g.touchOrder.end());
      it = g.touches.erase(it);
    } else {
      // Holds for the frame unless an event replayed below changes it.
      it->second.phase = TouchPhase::Stationary;
      it->second.deltaPosition = Vector2::zero;
      ++it;
    }
  }
  g.buttonsDown.clear();
  g.buttonsUp.clear();
  g.keysDown.clear();
  g.keysUp.clear();

  // Takes the whole batch; events queued after this step wait for the next BeginFrame.
  auto queue = std::move(g.queue);
  g.queue.clear();
  for (const Queued& q : queue) {
    switch (q.kind) {
      case Queued::TouchEvent: {
        auto it = g.touches.find(q.id);
        if (q.phase == TouchPhase::Began) {
          Touch t;
          t.fingerId = q.id;
          t.position = q.position;
          t.phase = TouchPhase::Began;
          t.deltaTime = Time::unscaledDeltaTime();
          g.touches[q.id] = t;
          // A Began for a finger that is already tracked restarts its touch but keeps its place in
          // the order.
          if (std::find(g.touchOrder.begin(), g.touchOrder.end(), q.id) == g.touchOrder.end())
            g.touchOrder.push_back(q.id);
        } else if (it == g.touches.end()) {
          Log::Warning("Scripted touch " + std::to_string(q.id) + " moved or ended without beginning; ignored");
        } else {
          Touch& t = it->second;
          t.deltaPosition = q.position - t.position;
          t.position = q.position;
          t.deltaTime = Time::unscaledDeltaTime();
          // A touch that began this frame keeps Began until it ends.
          if (q.phase == TouchPhase::Moved && t.phase == TouchPhase::Began) break;
          t.phase = q.phase;
        }
        break;
      }
      case Queued::MouseButton:
        g.mouse = q.position;
        if (q.down) {
          // insert reports true only if the button was not held, so a repeated press does not
          // count as a new one.
          if (g.buttonsHeld.insert(q.id).second) g.buttonsDown.insert(q.id);
        } else if (g.buttonsHeld.erase(q.id)) {
          // Reached only if the button was held. A press and release in the same batch leave it in
          // both buttonsDown and buttonsUp, but not in buttonsHeld.
          g.buttonsUp.insert(q.id);
        }
        break;
      case Queued::MouseMove:
        g.mouse = q.position;
        break;
      case Queued::Key:
        if (q.down) {
          // Keys follow the same rule as buttons: a repeated down does not set keysDown again.
          if (g.keysHeld.insert(q.id).second) g.keysDown.insert(q.id);
        } else if (g.keysHeld.erase(q.id)) {
          g.keysUp.insert(q.id);
        }
        break;
    }
  }
}

std::vector<Touch> Input::touches() {
  std::vector<Touch> out;
  for (int id : g.touchOrder) {
    auto it = g.touches.find(id);
    if (it != g.touches.end()) out.push_back(it->second);
    // With multi-touch off only the first touch in press order is returned; the others are still
    // tracked and show up again if it is switched on.
    if (!g.multiTouch && !out.empty()) break;
  }
  return out;
}

// Counts the filtered list, so it agrees with the indexes GetTouch accepts: 0 to touchCount() - 1.
int Input::touchCount() { return static_cast<int>(touches().size()); }

Touch Input::GetTouch(int index) {
  auto all = touches();
  if (index < 0 || index >= static_cast<int>(all.size())) {
    Log::Error("Input.GetTouch index out of bounds: " + std::to_string(index));
    // A default Touch has phase Began, so the result alone does not tell a caller that the index
    // was bad.
    return Touch{};
  }
  return all[static_cast<std::size_t>(index)];
}

bool Input::multiTouchEnabled() { return g.multiTouch; }
void Input::set_multiTouchEnabled(bool enabled) { g.multiTouch = enabled; }
bool Input::GetMouseButton(int b) { return g.buttonsHeld.count(b) > 0; }
bool Input::GetMouseButtonDown(int b) { return g.buttonsDown.count(b) > 0; }
bool Input::GetMouseButtonUp(int b) { return g.buttonsUp.count(b) > 0; }
Vector3 Input::mousePosition() { return Vector3(g.mouse.x, g.mouse.y, 0.f); }
bool Input::GetKey(KeyCode k) { return g.keysHeld.count(static_cast<int>(k)) > 0; }
bool Input::GetKeyDown(KeyCode k) { return g.keysDown.count(static_cast<int>(k)) > 0; }
bool Input::GetKeyUp(KeyCode k) { return g.keysUp.count(static_cast<int>(k)) > 0; }
// Mouse buttons count as keys here and in anyKeyDown.
bool Input::anyKey() { return !g.keysHeld.empty() || !g.buttonsHeld.empty(); }
bool Input::anyKeyDown() { return !g.keysDown.empty() || !g.buttonsDown.empty(); }

void Input::QueueTouch(int fingerId, TouchPhase phase, Vector2 position) {
  g.queue.push_back({Queued::TouchEvent, fingerId, false, phase, position});
}
void Input::QueueMouseButton(int button, bool down, Vector2 position) {
  g.queue.push_back({Queued::MouseButton, button, down, TouchPhase::Began, position});
}
void Input::QueueMouseMove(Vector2 position) {
  g.queue.push_back({Queued::MouseMove, 0, false, TouchPhase::Began, position});
}
void Input::QueueKey(KeyCode key, bool down) {
  g.queue.push_back({Queued::Key, static_cast<int>(key), down, TouchPhase::Began, {}});
}

// Also drops events still queued and turns multi-touch back on.
void Input::Reset() { g = State{}; }

}  // namespace engine

/*
 * Watches presses and flips a flag once they have hit a sequence of screen anchors in order.
 * CreateRuntimeCommand fills in the sequence and callback, Start fixes the hit radius, and Update
 * compares a new press with the anchor at currentInx. A hit moves the index on, a miss sends it
 * back to zero, and the Update after the last hit raises OnEnableStateChanged.
 */
#include "core/RuntimeDebug.h"

#include <utility>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"

namespace {

// Where the primary pointer (the left mouse button or the first touch) went down this frame.
bool PrimaryPressed(engine::Vector2& at) {
  if (engine::Input::GetMouseButtonDown(0)) {
    const engine::Vector3 p = engine::Input::mousePosition();
    at = {p.x, p.y};
    return true;
  }
  if (engine::Input::touchCount() > 0) {
    const engine::Touch touch = engine::Input::GetTouch(0);
    // Only the frame in which the touch begins counts; a held finger would otherwise be taken for
    // further taps.
    if (touch.phase == engine::TouchPhase::Began) {
      at = touch.position;
      return true;
    }
  }
  return false;
}

}  // namespace

RuntimeDebug* RuntimeDebug::CreateRuntimeCommand(const std::string& cmdName, std::vector<CommandPosEnum> cmds,
                                                 engine::Event<bool>::Handler onEnableStateChanged) {
  auto* go = engine::GameObject::Create(cmdName);
  auto* rd = go->AddComponent<RuntimeDebug>();
  rd->CommandPositions = std::move(cmds);
  rd->OnEnableStateChanged.Add(std::move(onEnableStateChanged));
  return rd;
}

engine::Vector2 RuntimeDebug::PointOf(CommandPosEnum anchor, float w, float h) {
  switch (anchor) {
    case CommandPosEnum::LeftTop: return {0.f, h};
    case CommandPosEnum::Top: return {w / 2.f, h};
    case CommandPosEnum::RightTop: return {w, h};
    case CommandPosEnum::Right: return {w, h / 2.f};
    case CommandPosEnum::RightBottom: return {w, 0.f};
    case CommandPosEnum::Bottom: return {w / 2.f, 0.f};
    case CommandPosEnum::LeftBottom: return {0.f, 0.f};
    case CommandPosEnum::Left: return {0.f, h / 2.f};
  }
  // Reached only by a number outside the enum, which then acts as the lower left corner.
  return {0.f, 0.f};
}

std::string_view RuntimeDebug::NameOf(CommandPosEnum anchor) {
  switch (anchor) {
    case CommandPosEnum::LeftTop: return "LeftTop";
    case CommandPosEnum::Top: return "Top";
    case CommandPosEnum::RightTop: return "RightTop";
    case CommandPosEnum::Right: return "Right";
    case CommandPosEnum::RightBottom: return "RightBottom";
    case CommandPosEnum::Bottom: return "Bottom";
    case CommandPosEnum::LeftBottom: return "LeftBottom";
    case CommandPosEnum::Left: return "Left";
  }
  return "";
}

void RuntimeDebug::Start() {
  // The object has to outlive scene changes, or loading a scene would remove the switch.
  engine::DontDestroyOnLoad(gameObject());
  // Fixed here: turning the screen later keeps the radius.
  areaInPixel = static_cast<int>(areaRatio * static_cast<float>(engine::Screen::width()));
}

void RuntimeDebug::Update() {
  if (CommandPositions.empty()) return;
  const std::string& name = gameObject()->name();
  // Tested before this frame's press is read, so the flip comes one Update after the last hit, and
  // a press in this frame already counts towards a new sequence.
  if (currentInx >= static_cast<int>(CommandPositions.size())) {
    IsSomethingEnabled = !IsSomethingEnabled;
    currentInx = 0;
    OnEnableStateChanged.Raise(IsSomethingEnabled);
    engine::Log::Warning("Succeed: " + name + "enabled " + (IsSomethingEnabled ? "True" : "False"));
  }
  engine::Vector2 at;
  if (!PrimaryPressed(at)) return;
  const CommandPosEnum expected = CommandPositions[static_cast<std::size_t>(currentInx)];
  const engine::Vector2 point =
      PointOf(expected, static_cast<float>(engine::Screen::width()), static_cast<float>(engine::Screen::height()));
  // The rim of the circle counts. With a radius of 108 on a 1080-pixel-wide screen, a press 60
  // left of and 80 below the RightTop corner is 100 away and passes.
  if (engine::Vector2::Distance(at, point) <= static_cast<float>(areaInPixel)) {
    engine::Log::Info("Passed: " + name + "     " + std::string(NameOf(expected)) + "    <----" +
                      std::to_string(currentInx));
    ++currentInx;
  } else {
    // The missed press is not tried as a first tap: for LeftTop, RightTop, pressing LeftTop twice
    // leaves the index at 0.
    currentInx = 0;
  }
}

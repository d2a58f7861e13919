#pragma once
// The hidden developer switch: tapping the screen near each anchor of a fixed
// sequence (corners and edge midpoints) in turn flips a feature on or off.
// Its owner gives the sequence and a callback; nothing is stored, so the
// switch starts off at every launch.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/math/Math.h"

class RuntimeDebug : public engine::Component {
 public:
  // The screen anchor of one tap.
  enum class CommandPosEnum {
    LeftTop = 0,
    Top = 1,
    RightTop = 2,
    Right = 3,
    RightBottom = 4,
    Bottom = 5,
    LeftBottom = 6,
    Left = 7,
  };

  // The tap radius as a share of the screen width.
  float areaRatio = 0.1f;
  std::vector<CommandPosEnum> CommandPositions;
  // Raised with the new state when the whole sequence was tapped.
  engine::Event<bool> OnEnableStateChanged;
  // The tap radius in pixels, fixed when the switch starts.
  int areaInPixel = 0;
  // How many anchors of the sequence were tapped so far.
  int currentInx = 0;
  bool IsSomethingEnabled = false;

  // A new object named cmdName carrying a switch for the sequence, with the callback subscribed.
  static RuntimeDebug* CreateRuntimeCommand(const std::string& cmdName, std::vector<CommandPosEnum> cmds,
                                            engine::Event<bool>::Handler onEnableStateChanged);
  // Kept for callers; subscribe to OnEnableStateChanged instead.
  void SetOnEnableStateChangedCallback(const engine::Event<bool>::Handler&) {}

  // The anchor's point in screen pixels (origin lower left) on a w x h screen.
  static engine::Vector2 PointOf(CommandPosEnum anchor, float w, float h);
  static std::string_view NameOf(CommandPosEnum anchor);

  void Start() override;
  void Update() override;
};

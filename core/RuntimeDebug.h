#pragma once
// The hidden developer switch toggled by a tap sequence over the screen's
// eight anchors. (The anchors are used by the settings record today.)

struct RuntimeDebug {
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
};


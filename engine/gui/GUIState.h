#pragma once
// GUI internals shared by the controls and the layout: the frame's pointer,
// clips, offsets, open layout groups and what carries over between frames.
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "engine/core/Object.h"
#include "engine/gui/GUI.h"

namespace engine {
class RenderTexture;
class Texture;
}  // namespace engine

namespace engine::gui {

struct LayoutGroup {
  Rect inner;           // local to the current offset
  bool horizontal = false;
  float cursor = 0.f;   // next position along the group
  float extent = 0.f;   // widest (vertical) or tallest (horizontal) child so far
  bool implicit = false;
  int scrollKey = 0;    // a scroll view's content group
  int closeGroups = 0;  // GUI groups (areas) to end with it
};

struct FrameState {
  RenderTexture* target = nullptr;
  GUIEvent event;
  int nextId = 0;
  int nextLayoutId = 0;
  int hotControl = 0;
  int releasedControl = 0;
  int dragScroll = 0;
  InstanceId owner = 0;
  std::vector<Rect> clips;       // screen rectangles
  std::vector<Vector2> offsets;  // local to screen
  std::vector<LayoutGroup> groups;
  std::vector<int> scrolls;
  bool hadPointer = false;
  Vector2 lastPointer;
  bool warnedNoFont = false;
  std::set<InstanceId> warnedOpen;  // behaviours told once about what they left open
  std::map<std::pair<InstanceId, int>, Vector2> scrollContent;  // last frame's content size
};

FrameState& F();
Rect Place(const Rect& local);
bool Visible(const Rect& screenRect);
int NextId();

}  // namespace engine::gui

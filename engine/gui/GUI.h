#pragma once
// Immediate-mode GUI for developer overlays (log viewers, consoles, frame
// counters): controls are drawn where they are called, every frame, on top of
// everything else the frame shows.
//
//   class Console : public engine::GUIBehaviour {
//     void OnGUI() override {
//       engine::GUILayout::BeginArea(engine::Rect(0, 0, 400, 300));
//       if (engine::GUILayout::Button("Clear")) log.clear();
//       scroll = engine::GUILayout::BeginScrollView(scroll);
//       engine::GUILayout::Label(log);
//       engine::GUILayout::EndScrollView();
//       engine::GUILayout::EndArea();
//     }
//   };
//
// GUI coordinates are screen pixels with the origin at the TOP-left and y
// down. OnGUI runs once per frame, after the screen-overlay canvases; a
// button answers true in the frame the pointer (mouse button 0 or the first
// touch) is released over it after being pressed on it. Layout is one pass:
// vertical groups give each control the group's width, horizontal groups
// give each its content width unless told; a layout scroll view fills the
// rest of its area, and its content size is known from the previous frame.
// Text goes through the font engine (the default CJK font unless a style
// names one) with rich-text tags; text fields show their text and take no
// typing (the desktop stand-in has no text input).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Math.h"
#include "engine/text/Font.h"
#include "engine/text/TextLayout.h"

namespace engine {

class RenderTexture;
class Texture;

struct RectOffset {
  int left = 0, right = 0, top = 0, bottom = 0;
  RectOffset() = default;
  RectOffset(int l, int r, int t, int b) : left(l), right(r), top(t), bottom(b) {}
  int horizontal() const { return left + right; }
  int vertical() const { return top + bottom; }
  Rect Remove(const Rect& r) const {
    return Rect(r.x + left, r.y + top, r.width - horizontal(), r.height - vertical());
  }
  Rect Add(const Rect& r) const { return Rect(r.x - left, r.y - top, r.width + horizontal(), r.height + vertical()); }
};

struct GUIStyleState {
  Color textColor = Color::white;
  // Stretched over the control, tinted by GUI::backgroundColor; none: no background.
  std::shared_ptr<Texture> background;
};

class GUIStyle {
 public:
  std::string name;
  GUIStyleState normal, hover, active, focused;
  RectOffset padding, margin;
  std::shared_ptr<Font> font;  // the skin's font when null
  int fontSize = 0;            // 0: the skin's size
  FontStyle fontStyle = FontStyle::Normal;
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool wordWrap = false;
  bool richText = true;
  float fixedWidth = 0.f;   // 0: from the content
  float fixedHeight = 0.f;
  bool stretchWidth = true;

  // The size the text needs with the padding (unwrapped).
  Vector2 CalcSize(const std::string& text) const;
  // The height the text needs at a width (wrapped when wordWrap).
  float CalcHeight(const std::string& text, float width) const;

  static const GUIStyle& none();
};

struct GUISkin {
  std::shared_ptr<Font> font;  // Font::Default() unless set
  int fontSize = 14;
  GUIStyle box, label, button, textField, textArea, toggle, window, scrollView;
};

// What the pointer did this frame, in GUI coordinates.
struct GUIEvent {
  Vector2 mousePosition;
  Vector2 delta;  // movement since the last frame while held
  bool mouseDown = false;   // pressed this frame
  bool mouseUp = false;     // released this frame
  bool mouseHeld = false;
  int touchCount = 0;
  static const GUIEvent& current();
};

class GUI {
 public:
  static GUISkin& skin();
  // Tints: color multiplies everything, backgroundColor the backgrounds,
  // contentColor the text. enabled false draws controls that do not react.
  static Color color, backgroundColor, contentColor;
  static bool enabled;
  // Set when a control changed its value this frame.
  static bool changed;

  static void Label(const Rect& position, const std::string& text);
  static void Label(const Rect& position, const std::string& text, const GUIStyle& style);
  static void Box(const Rect& position, const std::string& text);
  static void Box(const Rect& position, const std::string& text, const GUIStyle& style);
  static bool Button(const Rect& position, const std::string& text);
  static bool Button(const Rect& position, const std::string& text, const GUIStyle& style);
  static bool RepeatButton(const Rect& position, const std::string& text);
  static bool Toggle(const Rect& position, bool value, const std::string& text);
  static std::string TextField(const Rect& position, const std::string& text);
  static std::string TextArea(const Rect& position, const std::string& text);
  static std::string TextArea(const Rect& position, const std::string& text, const GUIStyle& style);
  // The chosen index (the one clicked this frame, else `selected`).
  static int SelectionGrid(const Rect& position, int selected, const std::vector<std::string>& texts, int xCount);
  static int SelectionGrid(const Rect& position, int selected, const std::vector<std::string>& texts, int xCount,
                           const GUIStyle& style);
  static void DrawTexture(const Rect& position, Texture* texture);
  // Controls until EndGroup are placed relative to the group and clipped to it.
  static void BeginGroup(const Rect& position);
  static void EndGroup();
  // A clipped view of viewRect scrolled by scrollPosition (clamped); dragging
  // inside it scrolls it. Returns the scroll position.
  static Vector2 BeginScrollView(const Rect& position, Vector2 scrollPosition, const Rect& viewRect);
  static void EndScrollView();
  // A window: its background and title, then func(id) with controls placed inside.
  static Rect Window(int id, const Rect& position, const std::function<void(int)>& func, const std::string& title);
};

struct GUILayoutOption {
  enum class Kind { Width, Height, MinWidth, MinHeight, MaxWidth, MaxHeight, ExpandWidth, ExpandHeight };
  Kind kind;
  float value;
};
using GUILayoutOptions = std::vector<GUILayoutOption>;

class GUILayout {
 public:
  static GUILayoutOption Width(float w) { return {GUILayoutOption::Kind::Width, w}; }
  static GUILayoutOption Height(float h) { return {GUILayoutOption::Kind::Height, h}; }
  static GUILayoutOption MinWidth(float w) { return {GUILayoutOption::Kind::MinWidth, w}; }
  static GUILayoutOption MinHeight(float h) { return {GUILayoutOption::Kind::MinHeight, h}; }
  static GUILayoutOption MaxWidth(float w) { return {GUILayoutOption::Kind::MaxWidth, w}; }
  static GUILayoutOption MaxHeight(float h) { return {GUILayoutOption::Kind::MaxHeight, h}; }
  static GUILayoutOption ExpandWidth(bool on) { return {GUILayoutOption::Kind::ExpandWidth, on ? 1.f : 0.f}; }
  static GUILayoutOption ExpandHeight(bool on) { return {GUILayoutOption::Kind::ExpandHeight, on ? 1.f : 0.f}; }

  // The whole screen when no area is open.
  static void BeginArea(const Rect& screenRect);
  static void EndArea();
  static void BeginHorizontal(const GUILayoutOptions& options = {});
  static void BeginHorizontal(const GUIStyle& style, const GUILayoutOptions& options = {});
  static void EndHorizontal();
  static void BeginVertical(const GUILayoutOptions& options = {});
  static void BeginVertical(const GUIStyle& style, const GUILayoutOptions& options = {});
  static void EndVertical();
  static Vector2 BeginScrollView(Vector2 scrollPosition, const GUILayoutOptions& options = {});
  static Vector2 BeginScrollView(Vector2 scrollPosition, const GUIStyle& style, const GUILayoutOptions& options = {});
  static void EndScrollView();

  static void Label(const std::string& text, const GUILayoutOptions& options = {});
  static void Label(const std::string& text, const GUIStyle& style, const GUILayoutOptions& options = {});
  static void Box(const std::string& text, const GUILayoutOptions& options = {});
  static bool Button(const std::string& text, const GUILayoutOptions& options = {});
  static bool Button(const std::string& text, const GUIStyle& style, const GUILayoutOptions& options = {});
  static bool Toggle(bool value, const std::string& text, const GUILayoutOptions& options = {});
  static std::string TextField(const std::string& text, const GUILayoutOptions& options = {});
  static std::string TextArea(const std::string& text, const GUILayoutOptions& options = {});
  static std::string TextArea(const std::string& text, const GUIStyle& style, const GUILayoutOptions& options = {});
  static int SelectionGrid(int selected, const std::vector<std::string>& texts, int xCount,
                           const GUILayoutOptions& options = {});
  static int SelectionGrid(int selected, const std::vector<std::string>& texts, int xCount, const GUIStyle& style,
                           const GUILayoutOptions& options = {});
  static void Space(float pixels);
  static void FlexibleSpace();
  // A rectangle of that size in the current group (for custom drawing).
  static Rect GetRect(float width, float height, const GUILayoutOptions& options = {});
};

// A component that draws immediate-mode GUI: OnGUI is called every frame
// while it is enabled on an active object, in the order the components were
// made. A failing OnGUI is logged and the frame goes on.
class GUIBehaviour : public Component {
 public:
  GUIBehaviour();
  ~GUIBehaviour() override;
  virtual void OnGUI() {}
};

namespace gui {
// Runs every GUIBehaviour's OnGUI into the target (the scene renderer does
// this with the screen each frame).
void RunFrame(RenderTexture& target);
// Where every GUI text is drawn: the text laid out in the rectangle (GUI
// coordinates) with the style, clipped to the current clip.
void DrawText(const Rect& rect, const std::string& text, const GUIStyle& style, const Color& color);
}  // namespace gui

}  // namespace engine

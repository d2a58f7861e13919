/*
 * Gives immediate-mode controls their rectangles in a single pass and draws them through the GUI
 * calls. Open groups form a stack in the shared frame state: a control measures its text, settles
 * its width, takes the next place in the top group and moves that group's cursor. Begin calls push
 * a group and End calls pop it; rows and columns report the size they used to their parent only
 * when they end. Begin and End must nest, because a mismatched End logs a warning and leaves the
 * stack as it was.
 */
#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/gui/GUI.h"
#include "engine/gui/GUIState.h"
#include "engine/render/RenderTexture.h"

namespace engine {
namespace {

using gui::F;
using gui::LayoutGroup;
using Kind = GUILayoutOption::Kind;

// The first finite value of the kind wins; later duplicates are ignored, and NaN or infinity
// counts as not given.
float Option(const GUILayoutOptions& options, Kind kind, float fallback) {
  for (const auto& o : options)
    if (o.kind == kind && std::isfinite(o.value)) return o.value;
  return fallback;
}

// An exact size replaces the value, then the minimum raises it and the maximum lowers it. The
// maximum comes last, so it beats a larger minimum: 100 with minimum 150 and maximum 120 gives
// 120. Missing options fall back to the value itself and change nothing. Applying the same options
// twice gives the same result, which matters because AvailableWidth and Next both do so.
float Apply(const GUILayoutOptions& options, float value, bool width) {
  value = Option(options, width ? Kind::Width : Kind::Height, value);
  value = std::max(value, Option(options, width ? Kind::MinWidth : Kind::MinHeight, value));
  value = std::min(value, Option(options, width ? Kind::MaxWidth : Kind::MaxHeight, value));
  return std::max(0.f, value);
}

// The group controls go into; without one, the whole target.
LayoutGroup& Current() {
  auto& f = F();
  if (f.groups.empty()) {
    LayoutGroup g;
    const float w = f.target ? static_cast<float>(f.target->width()) : 0.f;
    const float h = f.target ? static_cast<float>(f.target->height()) : 0.f;
    g.inner = Rect(0, 0, w, h);
    // Marks the group as not opened by the caller, so EndGroupOf refuses to pop it.
    g.implicit = true;
    f.groups.push_back(g);
  }
  return f.groups.back();
}

// The width a control gets before its height is known.
float AvailableWidth(const GUILayoutOptions& options, float content) {
  // A row has no fixed share to give, so the content width counts there; a column offers its whole
  // inner width.
  const LayoutGroup& g = Current();
  return Apply(options, g.horizontal ? content : g.inner.width, true);
}

// Takes the next place in the current group.
Rect Next(float width, float height, const GUILayoutOptions& options, const RectOffset& margin = {}) {
  LayoutGroup& g = Current();
  const float w = Apply(options, width, true), h = Apply(options, height, false);
  Rect r;
  if (g.horizontal) {
    // Margins lie outside the rectangle but count in the cursor. With the cursor at 10, a width of
    // 50 and side margins of 4, the control starts at x 14 and the cursor moves to 68.
    r = Rect(g.cursor + margin.left, g.inner.y + margin.top, w, h);
    g.cursor += w + margin.horizontal();
    g.extent = std::max(g.extent, h + margin.vertical());
  } else {
    // Vertical groups give every control their width unless it asks for its own.
    const bool ownWidth = Option(options, Kind::Width, -1.f) >= 0.f;
    // The width is worked out again from the group, less the margins: an inner width of 200 with
    // side margins of 4 gives 192. A requested width is used as it is.
    r = Rect(g.inner.x + margin.left, g.cursor + margin.top,
             ownWidth ? w : Apply(options, std::max(0.f, g.inner.width - margin.horizontal()), true), h);
    g.cursor += h + margin.vertical();
    g.extent = std::max(g.extent, w + margin.horizontal());
  }
  return r;
}

// Opens a row or column at the parent's cursor without moving that cursor; EndGroupOf does this
// once the used size is known.
void BeginGroupOf(bool horizontal, const GUIStyle* style, const GUILayoutOptions& options) {
  LayoutGroup& parent = Current();
  LayoutGroup g;
  g.horizontal = horizontal;
  const RectOffset pad = style ? style->padding : RectOffset();
  const float w = Apply(options, parent.horizontal ? 0.f : parent.inner.width, true);
  const float x = parent.horizontal ? parent.cursor : parent.inner.x;
  const float y = parent.horizontal ? parent.inner.y : parent.cursor;
  // The height runs to the parent's bottom edge. In a column with inner y 0 and height 300, cursor
  // at 100 and vertical padding of 10 on each side, the group starts at y 110 and is 180 high.
  g.inner = Rect(x + pad.left, y + pad.top, std::max(0.f, w - pad.horizontal()), parent.inner.yMax() - y - pad.vertical());
  g.cursor = horizontal ? g.inner.x : g.inner.y;
  // The push may reallocate the stack, so the parent reference must not be used after it.
  F().groups.push_back(g);
}

void EndGroupOf(bool horizontal, const char* what) {
  auto& f = F();
  // Areas and scroll views carry their own marks because they also have a GUI group or view to
  // close, which this function does not do.
  if (f.groups.empty() || f.groups.back().implicit || f.groups.back().horizontal != horizontal ||
      f.groups.back().scrollKey || f.groups.back().closeGroups) {
    Log::Warning(std::string("GUILayout.") + what + ": no matching group is open");
    return;
  }
  // A copy, since the pop destroys the element and its numbers are still needed below.
  const LayoutGroup g = f.groups.back();
  f.groups.pop_back();
  LayoutGroup& parent = Current();
  // Along is the length used in the group's own direction, across its largest child the other way.
  // A row with controls 50x20 and 70x24 and no margins has along 120 and across 24, so a column
  // parent moves down by 24 and records a width of at least 120.
  const float along = horizontal ? g.cursor - g.inner.x : g.cursor - g.inner.y;
  const float across = g.extent;
  if (parent.horizontal) {
    const float w = horizontal ? along : across;
    parent.cursor += w;
    parent.extent = std::max(parent.extent, horizontal ? across : along);
  } else {
    const float h = horizontal ? across : along;
    parent.cursor += h;
    parent.extent = std::max(parent.extent, horizontal ? along : across);
  }
}

}  // namespace

void GUILayout::BeginArea(const Rect& r) {
  GUI::BeginGroup(r);
  LayoutGroup g;
  // Starts at 0,0 because GUI::BeginGroup already makes positions relative to the area.
  g.inner = Rect(0, 0, r.width, r.height);
  g.closeGroups = 1;
  F().groups.push_back(g);
}

void GUILayout::EndArea() {
  auto& f = F();
  // A row, column or scroll view still open inside the area is on top of the stack and makes this
  // refuse, so those must be ended first.
  if (f.groups.empty() || !f.groups.back().closeGroups) {
    Log::Warning("GUILayout.EndArea: no area is open");
    return;
  }
  f.groups.pop_back();
  GUI::EndGroup();
}

void GUILayout::BeginHorizontal(const GUILayoutOptions& o) { BeginGroupOf(true, nullptr, o); }
void GUILayout::BeginHorizontal(const GUIStyle& s, const GUILayoutOptions& o) { BeginGroupOf(true, &s, o); }
void GUILayout::EndHorizontal() { EndGroupOf(true, "EndHorizontal"); }
void GUILayout::BeginVertical(const GUILayoutOptions& o) { BeginGroupOf(false, nullptr, o); }
void GUILayout::BeginVertical(const GUIStyle& s, const GUILayoutOptions& o) { BeginGroupOf(false, &s, o); }
void GUILayout::EndVertical() { EndGroupOf(false, "EndVertical"); }

Vector2 GUILayout::BeginScrollView(Vector2 scroll, const GUILayoutOptions& o) {
  return BeginScrollView(scroll, GUI::skin().scrollView, o);
}

Vector2 GUILayout::BeginScrollView(Vector2 scroll, const GUIStyle& /*style*/, const GUILayoutOptions& o) {
  auto& f = F();
  // The running number and the owner together find the size stored by EndScrollView. A view opened
  // in a different order gets another number and so another stored size.
  const int key = ++f.nextLayoutId;
  LayoutGroup& parent = Current();
  // In a column the view takes what is left below the cursor, in a row the full inner height.
  const float remaining = parent.horizontal ? parent.inner.height : parent.inner.yMax() - parent.cursor;
  const Rect view = Next(parent.horizontal ? 200.f : parent.inner.width, std::max(0.f, remaining), o);
  const Vector2 content = f.scrollContent[{f.owner, key}];
  const Rect viewRect(0, 0, std::max(0.f, view.width - 6.f), content.y);
  scroll = GUI::BeginScrollView(view, scroll, viewRect);
  LayoutGroup g;
  // The content is laid out with practically unlimited height; how much it really used is read
  // from the cursor at the end.
  g.inner = Rect(0, 0, viewRect.width, 1e9f);
  g.scrollKey = key;
  f.groups.push_back(g);
  return scroll;
}

void GUILayout::EndScrollView() {
  auto& f = F();
  if (f.groups.empty() || !f.groups.back().scrollKey) {
    Log::Warning("GUILayout.EndScrollView: no scroll view is open");
    return;
  }
  const LayoutGroup g = f.groups.back();
  f.groups.pop_back();
  // The content group starts at y 0, so its cursor is the full content height.
  f.scrollContent[{f.owner, g.scrollKey}] = Vector2(g.extent, g.cursor);
  GUI::EndScrollView();
}

void GUILayout::Label(const std::string& text, const GUILayoutOptions& o) { Label(text, GUI::skin().label, o); }
void GUILayout::Label(const std::string& text, const GUIStyle& style, const GUILayoutOptions& o) {
  const Vector2 size = style.CalcSize(text);
  const float w = AvailableWidth(o, size.x);
  // Wrapped text needs the width first, as its height depends on where the lines break.
  const float h = style.wordWrap ? style.CalcHeight(text, w) : size.y;
  GUI::Label(Next(w, h, o, style.margin), text, style);
}
void GUILayout::Box(const std::string& text, const GUILayoutOptions& o) {
  const GUIStyle& style = GUI::skin().box;
  const Vector2 size = style.CalcSize(text);
  GUI::Box(Next(AvailableWidth(o, size.x), size.y, o, style.margin), text, style);
}
bool GUILayout::Button(const std::string& text, const GUILayoutOptions& o) { return Button(text, GUI::skin().button, o); }
bool GUILayout::Button(const std::string& text, const GUIStyle& style, const GUILayoutOptions& o) {
  const Vector2 size = style.CalcSize(text);
  return GUI::Button(Next(AvailableWidth(o, size.x), size.y, o, style.margin), text, style);
}
bool GUILayout::Toggle(bool value, const std::string& text, const GUILayoutOptions& o) {
  const GUIStyle& style = GUI::skin().toggle;
  // Measured with "[x] " in front although the plain text is passed on, so the width has room for
  // those extra characters.
  const Vector2 size = style.CalcSize("[x] " + text);
  return GUI::Toggle(Next(AvailableWidth(o, size.x), size.y, o, style.margin), value, text);
}
std::string GUILayout::TextField(const std::string& text, const GUILayoutOptions& o) {
  const GUIStyle& style = GUI::skin().textField;
  // Empty text is measured as one space, so the size comes from a character and not from nothing.
  const Vector2 size = style.CalcSize(text.empty() ? " " : text);
  return GUI::TextField(Next(AvailableWidth(o, size.x), size.y, o, style.margin), text);
}
std::string GUILayout::TextArea(const std::string& text, const GUILayoutOptions& o) {
  return TextArea(text, GUI::skin().textArea, o);
}
std::string GUILayout::TextArea(const std::string& text, const GUIStyle& style, const GUILayoutOptions& o) {
  const Vector2 size = style.CalcSize(text.empty() ? " " : text);
  const float w = AvailableWidth(o, size.x);
  const float h = style.wordWrap ? style.CalcHeight(text.empty() ? " " : text, w) : size.y;
  return GUI::TextArea(Next(w, h, o, style.margin), text, style);
}
int GUILayout::SelectionGrid(int selected, const std::vector<std::string>& texts, int xCount,
                             const GUILayoutOptions& o) {
  return SelectionGrid(selected, texts, xCount, GUI::skin().button, o);
}
int GUILayout::SelectionGrid(int selected, const std::vector<std::string>& texts, int xCount, const GUIStyle& style,
                             const GUILayoutOptions& o) {
  // Keeps the row division below from dividing by zero.
  xCount = std::max(1, xCount);
  float cell = 0.f, widest = 0.f;
  // Cells share one size, taken from the tallest and the widest text with margins.
  for (const auto& t : texts) {
    const Vector2 s = style.CalcSize(t);
    cell = std::max(cell, s.y + style.margin.vertical());
    widest = std::max(widest, s.x + style.margin.horizontal());
  }
  // Rounds up: 7 texts in 3 columns give (7 + 2) / 3 = 3 rows, and no texts give 0 rows.
  const int rows = (static_cast<int>(texts.size()) + xCount - 1) / xCount;
  const Rect r = Next(AvailableWidth(o, widest * static_cast<float>(xCount)), cell * static_cast<float>(rows), o);
  return GUI::SelectionGrid(r, selected, texts, xCount, style);
}
// Takes room only along the group; the zero in the other direction leaves the group's extent
// unchanged.
void GUILayout::Space(float pixels) { Next(Current().horizontal ? pixels : 0.f, Current().horizontal ? 0.f : pixels, {}); }
void GUILayout::FlexibleSpace() {}
Rect GUILayout::GetRect(float width, float height, const GUILayoutOptions& o) { return Next(width, height, o); }

}  // namespace engine

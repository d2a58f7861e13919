/*
 * Draws an immediate-mode GUI and answers its clicks in the same pass. RunFrame turns the first
 * touch or the mouse into one pointer event, then runs OnGUI of the registered behaviours in turn,
 * and controls draw into the target as they are called. The behaviours share one FrameState, which
 * holds the target, the event, the id counter, the pressed control and the stacks of clips and
 * offsets. A control takes an id, shifts its rectangle by the current offset, tests it against the
 * pointer and the clip, and draws it. Groups and scroll views push a clip and an offset that their
 * End call must pop.
 */
#include "engine/gui/GUI.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/gui/GUIState.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "engine/render/Triangles.h"

namespace engine {

// color multiplies images and text alike, backgroundColor only control and window backgrounds,
// contentColor only text. RunFrame clears just changed, so a colour or enabled set in one OnGUI
// carries over to the next behaviour and the next frame until it is set again or the world resets.
Color GUI::color = Color::white;
Color GUI::backgroundColor = Color::white;
Color GUI::contentColor = Color::white;
bool GUI::enabled = true;
bool GUI::changed = false;

namespace gui {

FrameState& F() {
  static FrameState f;
  return f;
}

namespace {

// Non-owning pointers in order of construction, which is also the order of OnGUI calls, so a
// behaviour built later draws over earlier ones.
std::vector<GUIBehaviour*>& Behaviours() {
  static std::vector<GUIBehaviour*> list;
  return list;
}

std::shared_ptr<Texture2D> Solid(Color c) {
  auto t = std::make_shared<Texture2D>(1, 1);
  t->SetPixel(0, 0, c);
  t->Apply();
  return t;
}

// Must not call GUI::skin(): that function builds its static from this one, and re-entering the
// initialisation is undefined.
GUISkin MakeSkin() {
  GUISkin s;
  auto panel = Solid(Color(0.f, 0.f, 0.f, 0.6f));
  auto button = Solid(Color(0.35f, 0.35f, 0.35f, 0.9f));
  auto pressed = Solid(Color(0.2f, 0.2f, 0.2f, 0.95f));
  auto field = Solid(Color(0.1f, 0.1f, 0.1f, 0.9f));
  s.box.name = "box";
  s.box.normal.background = panel;
  s.box.padding = RectOffset(4, 4, 4, 4);
  s.box.alignment = TextAnchor::UpperCenter;
  s.label.name = "label";
  s.label.padding = RectOffset(2, 2, 2, 2);
  s.label.wordWrap = true;
  s.button.name = "button";
  s.button.normal.background = button;
  // DrawControl only enters a state whose background is set, so hover needs one even though it
  // looks the same as normal.
  s.button.hover.background = button;
  s.button.active.background = pressed;
  s.button.padding = RectOffset(6, 6, 3, 3);
  s.button.margin = RectOffset(2, 2, 2, 2);
  s.button.alignment = TextAnchor::MiddleCenter;
  // A copy, so the button must be complete by here. The toggle also inherits the pressed
  // background, which Toggle uses to show that it is on.
  s.toggle = s.button;
  s.toggle.name = "toggle";
  s.textField.name = "textfield";
  s.textField.normal.background = field;
  s.textField.padding = RectOffset(3, 3, 3, 3);
  s.textField.margin = RectOffset(2, 2, 2, 2);
  s.textArea = s.textField;
  s.textArea.name = "textarea";
  s.textArea.wordWrap = true;
  s.window = s.box;
  s.window.name = "window";
  s.window.padding = RectOffset(6, 6, 22, 6);
  s.scrollView.name = "scrollview";
  return s;
}

// The static's initialiser runs once per process, so repeated calls from RunFrame and skin() add a
// single reset handler. The handler itself calls skin(), which is fine because it runs later, when
// this static is already set.
void EnsureHooks() {
  static bool hooked = [] {
    World::hooks().reset.Add([] {
      // Also forgets which warnings were given, so a new world can warn again.
      F() = FrameState{};
      // A new world gets a new skin: nothing (the default font above all) outlives it.
      GUI::skin() = MakeSkin();
      GUI::color = GUI::backgroundColor = GUI::contentColor = Color::white;
      GUI::enabled = true;
      GUI::changed = false;
    });
    return true;
  }();
  (void)hooked;
}

Color Times(const Color& a, const Color& b) { return Color(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a); }

// GUI rectangle (top-left origin) to whole target pixels (bottom-left origin).
PixelRect ToPixels(const Rect& r, int targetHeight) {
  // Rounds outward so that partly covered edge pixels stay inside. With a target height of 100, y
  // from 10.5 to 20.2 becomes 10 to 21, and flipped 79 to 90.
  const auto x0 = static_cast<int>(std::floor(r.x)), x1 = static_cast<int>(std::ceil(r.xMax()));
  const auto y0 = static_cast<int>(std::floor(r.y)), y1 = static_cast<int>(std::ceil(r.yMax()));
  return {x0, targetHeight - y1, x1, targetHeight - y0};
}

}  // namespace

// With no clip open the limit is 1e9, large enough to cut nothing off to the right or below, yet
// still within int when ToPixels converts it.
Rect Clip() { return F().clips.empty() ? Rect(0, 0, 1e9f, 1e9f) : F().clips.back(); }
Vector2 Offset() { return F().offsets.empty() ? Vector2::zero : F().offsets.back(); }
Rect Place(const Rect& r) { return Rect(r.x + Offset().x, r.y + Offset().y, r.width, r.height); }

// False when there is no target, which is how drawing outside RunFrame is dropped. The comparisons
// are strict, so a rectangle that only touches the clip's edge is not visible.
bool Visible(const Rect& screenRect) {
  if (!F().target) return false;
  const Rect c = Clip();
  return screenRect.xMax() > c.x && screenRect.x < c.xMax() && screenRect.yMax() > c.y && screenRect.y < c.yMax() &&
         screenRect.width > 0 && screenRect.height > 0;
}

// Intersects with the current clip, so a nested area can only shrink it: 80 to 150 inside 0 to 100
// leaves 80 to 100. Without the max, a rectangle lying wholly outside would give a negative size.
void PushClip(const Rect& screenRect) {
  const Rect c = Clip();
  const float x0 = std::max(c.x, screenRect.x), y0 = std::max(c.y, screenRect.y);
  const float x1 = std::min(c.xMax(), screenRect.xMax()), y1 = std::min(c.yMax(), screenRect.yMax());
  F().clips.push_back(Rect(x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)));
}
void PopClip() {
  if (!F().clips.empty()) F().clips.pop_back();
}

void DrawImage(const Rect& screenRect, const Texture* texture, const Color& tint) {
  RenderTexture* target = F().target;
  if (!target || !Visible(screenRect)) return;
  const int H = target->height();
  const Color32 c(Times(tint, GUI::color));
  const float x0 = screenRect.x, x1 = screenRect.xMax();
  // The target's y runs upward. With H = 100, a rectangle at y 10 with height 20 spans 70 to 90,
  // and its top edge gets texture v = 1.
  const float y0 = static_cast<float>(H) - screenRect.yMax(), y1 = static_cast<float>(H) - screenRect.y;
  const TriangleVertex v[4] = {{{x0, y0}, {0, 0}, c}, {{x0, y1}, {0, 1}, c}, {{x1, y1}, {1, 1}, c}, {{x1, y0}, {1, 0}, c}};
  static const int kIndices[6] = {0, 1, 2, 0, 2, 3};
  TriangleOptions o;
  o.texture = texture;
  o.clip = true;
  o.clipRect = ToPixels(Clip(), H);
  DrawTriangles(*target, v, kIndices, o);
}

// Looks in the style, then the skin, then the default font, which is kept in the skin until a
// reset replaces it. May return null, and callers must check. While no font exists each call tries
// again, but the warning comes once.
std::shared_ptr<Font> FontOf(const GUIStyle& style) {
  if (style.font) return style.font;
  auto& skin = GUI::skin();
  if (!skin.font) skin.font = Font::Default();
  if (!skin.font && F().warnedNoFont == false) {
    F().warnedNoFont = true;
    Log::Warning("GUI: no font is installed; GUI text is not drawn");
  }
  return skin.font;
}

TextSettings SettingsOf(const GUIStyle& style, Font* font, const Vector2& extents) {
  TextSettings s;
  s.font = font;
  s.fontSize = style.fontSize > 0 ? style.fontSize : GUI::skin().fontSize;
  s.fontStyle = style.fontStyle;
  s.alignment = style.alignment;
  s.richText = style.richText;
  s.horizontalOverflow = style.wordWrap ? HorizontalWrapMode::Wrap : HorizontalWrapMode::Overflow;
  s.verticalOverflow = VerticalWrapMode::Overflow;
  s.extents = extents;
  return s;
}

void DrawText(const Rect& rect, const std::string& text, const GUIStyle& style, const Color& color) {
  RenderTexture* target = F().target;
  // A cheap early exit before layout. Text that is only partly inside is cut by clipRect below.
  if (text.empty() || !target || !Visible(rect)) return;
  auto font = FontOf(style);
  if (!font) return;
  TextSettings s = SettingsOf(style, font.get(), rect.size());
  s.color = color;
  const TextLayout layout = LayoutText(text, s);
  const Texture* atlas = font->atlas();
  if (layout.quads.empty() || !atlas) return;
  const int H = target->height();
  // Layout units have their origin at the rectangle's lower-left, y up.
  const float left = rect.x, bottom = static_cast<float>(H) - rect.yMax();
  std::vector<TriangleVertex> verts;
  std::vector<int> indices;
  verts.reserve(layout.quads.size() * 4);
  indices.reserve(layout.quads.size() * 6);
  const Color tint = Times(GUI::color, GUI::contentColor);
  for (const auto& q : layout.quads) {
    const Color32 c(Times(q.color, tint));
    const int base = static_cast<int>(verts.size());
    // Rounds the start and the width separately so a glyph keeps its size wherever it lands. A
    // quad 7.6 wide at 10.6 covers 11 to 19; rounding both edges would end it at 18, one pixel
    // narrower.
    const float x0 = std::round(left + q.min.x), x1 = x0 + std::round(q.max.x - q.min.x);
    const float y0 = std::round(bottom + q.min.y), y1 = y0 + std::round(q.max.y - q.min.y);
    verts.push_back({{x0, y0}, {q.uvMin.x, q.uvMin.y}, c});
    verts.push_back({{x0, y1}, {q.uvMin.x, q.uvMax.y}, c});
    verts.push_back({{x1, y1}, {q.uvMax.x, q.uvMax.y}, c});
    verts.push_back({{x1, y0}, {q.uvMax.x, q.uvMin.y}, c});
    indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  TriangleOptions o;
  o.texture = atlas;
  o.clip = true;
  o.clipRect = ToPixels(Clip(), H);
  DrawTriangles(*target, verts, indices, o);
}

// Background and text of a control in a state.
void DrawControl(const Rect& screenRect, const std::string& text, const GUIStyle& style, int state) {
  // state is 0 normal, 1 hover, 2 active, 3 focused. A state without a background falls back to
  // normal entirely, text colour included.
  const GUIStyleState* st = &style.normal;
  if (state == 1 && style.hover.background) st = &style.hover;
  if (state == 2 && style.active.background) st = &style.active;
  if (state == 3 && style.focused.background) st = &style.focused;
  if (st->background) DrawImage(screenRect, st->background.get(), GUI::backgroundColor);
  Color textColor = st->textColor;
  if (!GUI::enabled) textColor.a *= 0.5f;
  DrawText(style.padding.Remove(screenRect), text, style, textColor);
}

// Ids start at 1 in each OnGUI, since 0 means no control. They follow call order, so a press and
// its later release match only if the same controls come before this one in both frames.
int NextId() { return ++F().nextId; }

// Tests the clip as well, so the part of a control that is scrolled or cut out of view takes no
// clicks.
bool Contains(const Rect& screenRect, Vector2 p) {
  const Rect c = Clip();
  return screenRect.Contains(p) && c.Contains(p);
}

// Pressed-and-released logic shared by the clickable controls.
bool Clicked(int id, const Rect& screenRect, bool repeat) {
  // A press over the control makes it hot, and the release counts only if it is still hot and the
  // pointer is over it. Pressing, sliding off and releasing therefore gives no click. With repeat
  // the result is true in every frame it is held and over. A disabled control returns before it
  // can become hot.
  if (!GUI::enabled) return false;
  const GUIEvent& e = GUIEvent::current();
  auto& f = F();
  const bool over = Contains(screenRect, e.mousePosition);
  if (e.mouseDown && over) f.hotControl = id;
  if (repeat) return f.hotControl == id && e.mouseHeld && over;
  if (e.mouseUp && f.hotControl == id) {
    f.releasedControl = id;
    return over;
  }
  return false;
}

int StateOf(int id, const Rect& screenRect) {
  const GUIEvent& e = GUIEvent::current();
  // Only the hot id is checked, so a held button looks pressed even after the pointer slides off
  // it.
  if (F().hotControl == id && e.mouseHeld) return 2;
  return Contains(screenRect, e.mousePosition) ? 1 : 0;
}

void RunFrame(RenderTexture& target) {
  EnsureHooks();
  auto& f = F();
  const int H = target.height();
  // The pointer: the first touch, else the mouse.
  GUIEvent e;
  e.touchCount = Input::touchCount();
  Vector2 p;
  if (e.touchCount > 0) {
    const Touch t = Input::GetTouch(0);
    p = t.position;
    e.mouseDown = t.phase == TouchPhase::Began;
    e.mouseUp = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    e.mouseHeld = !e.mouseUp;
  } else {
    const Vector3 m = Input::mousePosition();
    p = Vector2(m.x, m.y);
    e.mouseDown = Input::GetMouseButtonDown(0);
    e.mouseUp = Input::GetMouseButtonUp(0);
    e.mouseHeld = Input::GetMouseButton(0);
  }
  // Input positions have their origin at the bottom: with H = 100, y = 30 becomes 70.
  e.mousePosition = Vector2(p.x, static_cast<float>(H) - p.y);
  // Needs the pointer to have been down in the previous frame as well. Otherwise a new touch far
  // from the last one would produce a large jump and throw a scroll view. The release frame still
  // gets its last movement.
  e.delta = (f.hadPointer && (e.mouseHeld || e.mouseUp)) ? e.mousePosition - f.lastPointer : Vector2::zero;
  f.hadPointer = e.mouseHeld;
  f.lastPointer = e.mousePosition;
  f.event = e;
  f.target = &target;
  GUI::changed = false;
  // Iterates over a copy because OnGUI may create or destroy behaviours. One created now gets its
  // first OnGUI in the next frame.
  auto list = Behaviours();
  for (GUIBehaviour* b : list) {
    // An earlier OnGUI may have deleted b, so its pointer is looked up in the live list before
    // anything is read through it.
    if (std::find(Behaviours().begin(), Behaviours().end(), b) == Behaviours().end()) continue;
    if (!b->IsAlive() || !b->isActiveAndEnabled()) continue;
    // Each behaviour starts with fresh counters and stacks, so its ids do not depend on how much
    // others drew, and a group left open cannot shift or clip the next one.
    f.nextId = 0;
    f.nextLayoutId = 0;
    f.clips.clear();
    f.offsets.clear();
    f.groups.clear();
    f.scrolls.clear();
    f.owner = b->GetInstanceID();
    World::Guard(b, "OnGUI", [b] { b->OnGUI(); });
    // An exception caught by Guard can also leave these open, as it skips the End calls. Each
    // behaviour is reported once, by instance id.
    if ((!f.groups.empty() || !f.scrolls.empty() || !f.clips.empty()) && f.warnedOpen.insert(f.owner).second)
      Log::Warning("GUI: OnGUI of \"" + b->gameObject()->name() + "\" left a group, area or scroll view open");
  }
  // Cleared only after all behaviours have run, so the hot control still sees the release in its
  // own OnGUI.
  if (e.mouseUp || !e.mouseHeld) f.hotControl = 0;
  f.target = nullptr;
}

void Register(GUIBehaviour* b) { Behaviours().push_back(b); }
// May run in the middle of a frame; RunFrame loops over its own copy, so this erase does not
// disturb it.
void Unregister(GUIBehaviour* b) {
  auto& l = Behaviours();
  l.erase(std::remove(l.begin(), l.end(), b), l.end());
}

}  // namespace gui

using namespace gui;

const GUIStyle& GUIStyle::none() {
  static GUIStyle s;
  return s;
}

Vector2 GUIStyle::CalcSize(const std::string& text) const {
  auto font = FontOf(*this);
  Vector2 size;
  if (font && !text.empty()) {
    TextSettings s = SettingsOf(*this, font.get(), Vector2::zero);
    // Wrapping is turned off because the extents are zero here; the result is the unwrapped size.
    s.horizontalOverflow = HorizontalWrapMode::Overflow;
    size = PreferredTextSize(text, s);
  }
  // Padding comes before the fixed sizes, which replace the total. Text of 50 by 16 with the
  // button's padding of 6, 6, 3, 3 gives 62 by 22. Empty text, or no font, gives the padding
  // alone.
  size.x += static_cast<float>(padding.horizontal());
  size.y += static_cast<float>(padding.vertical());
  if (fixedWidth > 0.f) size.x = fixedWidth;
  if (fixedHeight > 0.f) size.y = fixedHeight;
  return size;
}

float GUIStyle::CalcHeight(const std::string& text, float width) const {
  if (fixedHeight > 0.f) return fixedHeight;
  auto font = FontOf(*this);
  float h = 0.f;
  if (font && !text.empty()) {
    // Lays text out in the width left inside the padding, 96 for a label 100 wide, and never below
    // 1.
    TextSettings s = SettingsOf(*this, font.get(), Vector2(std::max(1.f, width - padding.horizontal()), 0.f));
    h = PreferredTextSize(text, s).y;
  }
  return h + static_cast<float>(padding.vertical());
}

const GUIEvent& GUIEvent::current() { return F().event; }

// The reference stays valid across World::Reset, which assigns a new skin into the same object;
// changes made to the old skin are lost.
GUISkin& GUI::skin() {
  static GUISkin s = MakeSkin();
  EnsureHooks();
  return s;
}

void GUI::Label(const Rect& r, const std::string& text) { Label(r, text, skin().label); }
void GUI::Label(const Rect& r, const std::string& text, const GUIStyle& style) {
  DrawControl(Place(r), text, style, 0);
}
void GUI::Box(const Rect& r, const std::string& text) { Box(r, text, skin().box); }
void GUI::Box(const Rect& r, const std::string& text, const GUIStyle& style) { DrawControl(Place(r), text, style, 0); }
bool GUI::Button(const Rect& r, const std::string& text) { return Button(r, text, skin().button); }
bool GUI::Button(const Rect& r, const std::string& text, const GUIStyle& style) {
  const int id = NextId();
  const Rect s = Place(r);
  // Must come before drawing: it sets the hot control that StateOf reads, so the pressed look
  // appears in the very frame of the press.
  const bool clicked = Clicked(id, s, false);
  DrawControl(s, text, style, StateOf(id, s));
  return clicked;
}
bool GUI::RepeatButton(const Rect& r, const std::string& text) {
  const int id = NextId();
  const Rect s = Place(r);
  const bool held = Clicked(id, s, true);
  DrawControl(s, text, skin().button, StateOf(id, s));
  return held;
}
// Keeps no state: the caller must store the returned value and pass it in next time. While on, it
// is drawn as pressed.
bool GUI::Toggle(const Rect& r, bool value, const std::string& text) {
  const int id = NextId();
  const Rect s = Place(r);
  if (Clicked(id, s, false)) {
    value = !value;
    changed = true;
  }
  DrawControl(s, (value ? "[x] " : "[ ] ") + text, skin().toggle, value ? 2 : StateOf(id, s));
  return value;
}
std::string GUI::TextField(const Rect& r, const std::string& text) {
  NextId();
  DrawControl(Place(r), text, skin().textField, 0);
  return text;
}
std::string GUI::TextArea(const Rect& r, const std::string& text) { return TextArea(r, text, skin().textArea); }
std::string GUI::TextArea(const Rect& r, const std::string& text, const GUIStyle& style) {
  NextId();
  DrawControl(Place(r), text, style, 0);
  return text;
}
int GUI::SelectionGrid(const Rect& r, int selected, const std::vector<std::string>& texts, int xCount) {
  return SelectionGrid(r, selected, texts, xCount, skin().button);
}
int GUI::SelectionGrid(const Rect& r, int selected, const std::vector<std::string>& texts, int xCount,
                       const GUIStyle& style) {
  // Without this, rows would be 0 and the cell height a division by zero.
  if (texts.empty()) return selected;
  xCount = std::max(1, xCount);
  // Rounds up: 5 texts in 2 columns give (5 + 2 - 1) / 2 = 3 rows.
  const int rows = (static_cast<int>(texts.size()) + xCount - 1) / xCount;
  const float w = r.width / static_cast<float>(xCount), h = r.height / static_cast<float>(rows);
  int chosen = selected;
  for (int i = 0; i < static_cast<int>(texts.size()); ++i) {
    const int id = NextId();
    const Rect cell(r.x + static_cast<float>(i % xCount) * w, r.y + static_cast<float>(i / xCount) * h, w, h);
    // The margin is taken off before the hit test as well, so the gaps between cells are not
    // clickable.
    const Rect s = style.margin.Remove(Place(cell));
    if (Clicked(id, s, false)) {
      chosen = i;
      changed = true;
    }
    // Highlights the selection passed in, so a new choice shows once the caller passes it back.
    // Clicking the selected cell again still sets changed.
    DrawControl(s, texts[static_cast<std::size_t>(i)], style, i == selected ? 2 : StateOf(id, s));
  }
  return chosen;
}
void GUI::DrawTexture(const Rect& r, Texture* texture) {
  if (texture && texture->IsAlive()) DrawImage(Place(r), texture, Color::white);
}
// Offsets are stored in absolute terms: a group at (10, 10) inside one at (20, 0) pushes (30, 10).
// The offset is the group's own corner, even where the clip has been cut smaller.
void GUI::BeginGroup(const Rect& r) {
  const Rect s = Place(r);
  PushClip(s);
  F().offsets.push_back(s.position());
}
void GUI::EndGroup() {
  if (F().offsets.empty()) {
    Log::Warning("GUI.EndGroup: no group is open");
    return;
  }
  F().offsets.pop_back();
  PopClip();
}

Vector2 GUI::BeginScrollView(const Rect& position, Vector2 scroll, const Rect& viewRect) {
  auto& f = F();
  const int id = NextId();
  const Rect s = Place(position);
  const GUIEvent& e = GUIEvent::current();
  // Only a press inside the view starts a drag, which then continues even if the pointer leaves
  // it.
  if (e.mouseDown && Contains(s, e.mousePosition)) f.dragScroll = id;
  // Subtracting makes the content follow the pointer: dragging up by 10 gives delta.y = -10 and
  // raises scroll.y by 10. The drag is ended after this line so the release frame's movement still
  // counts.
  if (f.dragScroll == id && (e.mouseHeld || e.mouseUp)) scroll -= e.delta;
  if (!e.mouseHeld) f.dragScroll = f.dragScroll == id ? 0 : f.dragScroll;
  const float maxX = std::max(0.f, viewRect.width - s.width), maxY = std::max(0.f, viewRect.height - s.height);
  // clamp would pass a NaN through, so non-finite values are turned into 0 first.
  scroll.x = std::isfinite(scroll.x) ? std::clamp(scroll.x, 0.f, maxX) : 0.f;
  scroll.y = std::isfinite(scroll.y) ? std::clamp(scroll.y, 0.f, maxY) : 0.f;
  // A thin bar shows where the view is.
  if (maxY > 0.f) {
    // The bar's share of the height equals the visible share of the content. A view of 100 over
    // content of 300 gives a bar of 33.3 and maxY = 200; at scroll 200 the bar starts 66.7 down
    // and ends at the bottom.
    const float barH = std::max(8.f, s.height * s.height / viewRect.height);
    const float barY = s.y + (s.height - barH) * (scroll.y / maxY);
    DrawImage(Rect(s.xMax() - 4.f, barY, 4.f, barH), nullptr, Color(1, 1, 1, 0.4f));
  }
  PushClip(s);
  // Maps the content point viewRect.y + scroll.y onto the view's top edge, so controls inside use
  // content coordinates.
  f.offsets.push_back(Vector2(s.x - viewRect.x - scroll.x, s.y - viewRect.y - scroll.y));
  f.scrolls.push_back(id);
  return scroll;
}
void GUI::EndScrollView() {
  auto& f = F();
  if (f.scrolls.empty()) {
    Log::Warning("GUI.EndScrollView: no scroll view is open");
    return;
  }
  f.scrolls.pop_back();
  f.offsets.pop_back();
  PopClip();
}

Rect GUI::Window(int /*id*/, const Rect& position, const std::function<void(int)>& func, const std::string& title) {
  const Rect s = Place(position);
  DrawImage(s, skin().window.normal.background.get(), backgroundColor);
  GUIStyle titleStyle = skin().window;
  titleStyle.alignment = TextAnchor::UpperCenter;
  // The title strip runs from 3 to 21 below the top edge, within the skin's top padding of 22.
  DrawText(Rect(s.x, s.y + 3.f, s.width, 18.f), title, titleStyle, titleStyle.normal.textColor);
  // Takes position, not s, because BeginGroup applies the offset itself; s would be shifted twice.
  // The origin for func is the window's top-left corner, so content has to start below the title.
  BeginGroup(position);
  if (func) func(0);
  EndGroup();
  return position;
}

GUIBehaviour::GUIBehaviour() { gui::Register(this); }
GUIBehaviour::~GUIBehaviour() { gui::Unregister(this); }

}  // namespace engine

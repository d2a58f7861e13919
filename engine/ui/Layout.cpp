/*
 * Collects rectangles whose layout went stale in one shared pending list and later rebuilds them
 * together. Each marked rectangle is first traced to the top of its chain of layout controllers,
 * so several marks under one group cost one rebuild. A rebuild measures and places the horizontal
 * axis before it touches the vertical one, because heights may depend on the widths just set.
 */
#include "engine/ui/Layout.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

namespace {

std::vector<Ref<RectTransform>>& Pending() {
  static std::vector<Ref<RectTransform>> pending;
  // A static initializer runs once, on first use, so a single reset hook is registered to empty
  // the list.
  static bool hooked = [] {
    World::hooks().reset.Add([] { Pending().clear(); });
    return true;
  }();
  (void)hooked;
  return pending;
}

template <typename T>
bool HasEnabled(GameObject* go) {
  for (auto& c : go->components())
    if (dynamic_cast<T*>(c.get()) && c->IsAlive() && c->enabled()) return true;
  return false;
}

// The highest object of the unbroken chain of layout controllers above (and at) rect.
RectTransform* LayoutRoot(RectTransform* rect) {
  RectTransform* root = rect;
  // The first ancestor without an enabled controller ends the climb; groups beyond that gap are
  // not rebuilt.
  for (GameObject* go = ParentObject(rect->gameObject()); go; go = ParentObject(go)) {
    if (!HasEnabled<LayoutController>(go)) break;
    if (RectTransform* rt = RectOf(go)) root = rt;
  }
  return root;
}

void CalculateInputs(GameObject* go, bool horizontal) {
  if (!go->activeInHierarchy()) return;
  // Children are measured before the object itself, since a group's totals come from its
  // children's sizes.
  for (Transform* child : go->transform()->children())
    if (IsAlive(child)) CalculateInputs(child->gameObject(), horizontal);
  for (auto& c : go->components()) {
    if (!c->IsAlive() || !c->enabled()) continue;
    if (auto* e = dynamic_cast<LayoutElementSource*>(c.get())) {
      if (horizontal) e->CalculateLayoutInputHorizontal();
      else e->CalculateLayoutInputVertical();
    }
  }
}

void SetLayout(GameObject* go, bool horizontal) {
  if (!go->activeInHierarchy()) return;
  // Fitters on the object first (they size it), then groups (they place children).
  std::vector<LayoutController*> controllers;
  for (auto& c : go->components())
    if (auto* lc = dynamic_cast<LayoutController*>(c.get()); lc && c->IsAlive() && c->enabled()) controllers.push_back(lc);
  std::stable_partition(controllers.begin(), controllers.end(), [](LayoutController* lc) { return lc->controlsSelf(); });
  for (LayoutController* lc : controllers) {
    if (horizontal) lc->SetLayoutHorizontal();
    else lc->SetLayoutVertical();
  }
  // The reverse of measuring: a child lays out its own children only after its parent has sized
  // it.
  for (Transform* child : go->transform()->children())
    if (IsAlive(child)) SetLayout(child->gameObject(), horizontal);
}

}  // namespace

void LayoutRebuilder::MarkLayoutForRebuild(RectTransform* rect) {
  if (!rect) return;
  auto& p = Pending();
  // A linear search keeps a rectangle from waiting in the list twice.
  for (auto& r : p)
    if (r.get() == rect) return;
  p.emplace_back(rect);
}

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* rect) {
  if (!rect || !rect->IsAlive()) return;
  GameObject* go = rect->gameObject();
  CalculateInputs(go, true);
  SetLayout(go, true);
  CalculateInputs(go, false);
  SetLayout(go, false);
}

void LayoutRebuilder::RebuildPending() {
  auto& p = Pending();
  if (p.empty()) return;
  // Rebuilding may mark more; those wait for the next pass.
  auto batch = std::move(p);
  p.clear();
  std::vector<RectTransform*> roots;
  for (auto& r : batch) {
    if (!r) continue;
    RectTransform* root = LayoutRoot(r.get());
    if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
  }
  for (RectTransform* root : roots) ForceRebuildLayoutImmediate(root);
  // What the rebuild itself marked is already laid out.
  p.clear();
}

}  // namespace engine::ui

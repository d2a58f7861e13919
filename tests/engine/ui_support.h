#pragma once
// UI test support: a component on a new object placed by the lower-left
// corner (relative to the parent rectangle's lower-left corner) and size.
#include "engine/core/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace ui_support {

template <typename T>
T* PlaceAt(engine::GameObject* parent, const char* name, engine::Rect r) {
  auto* go = engine::GameObject::Create(name, parent);
  auto* c = go->AddComponent<T>();
  auto* rt = engine::ui::RectOf(go);
  if (!rt) rt = go->AddComponent<engine::ui::RectTransform>();
  rt->set_anchorMin({0, 0});
  rt->set_anchorMax({0, 0});
  rt->set_pivot({0, 0});
  rt->set_sizeDelta(r.size());
  rt->set_anchoredPosition(r.position());
  return c;
}

}  // namespace ui_support

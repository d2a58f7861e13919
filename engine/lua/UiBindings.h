#pragma once
// What content scripts use from the UI layer: rectangles, canvases, groups,
// graphics, images, texts, masks and the controls under host.engine (RectTransform,
// Canvas, CanvasGroup) and host.engine.UI (Image, Text, Button, ScrollRect, ...),
// the event system under host.engine.EventSystems. RegisterEngineBindings
// runs these; idempotent after it.
//
// Lua:
//   local rt = go.transform                   -- a host.engine.RectTransform on UI objects
//   rt.anchoredPosition = {x = 0, y = -40}
//   local button = go:GetComponent("Button")
//   button.onClick:Add(function() print("pressed") end)
//   local img = go:GetComponent("Image"); img.fillAmount = 0.5
namespace engine::lua {

void RegisterUiBindings();
// The parts, each its own file.
void RegisterUiGraphicBindings();
void RegisterUiEventBindings();
void RegisterUiControlBindings();
void RegisterUiTextBindings();

}  // namespace engine::lua

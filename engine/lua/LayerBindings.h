#pragma once
// Script-facing classes of the later engine layers, registered with the
// engine's own (RegisterEngineBindings calls these; each is idempotent).
//   RegisterTweenBindings: host.engine.DOTween, Tween, Sequence, Ease, LoopType,
//     DOVirtual, the DO... methods of transforms and cameras, and DOTween
//     statics for materials and UI graphics, groups and rectangles.
//   RegisterSceneRenderBindings: host.engine.SceneRenderer, ScreenCapture,
//     Renderer, MeshRenderer, SpriteRenderer, SpriteDrawMode, CameraClearFlags and the
//     camera's clear flags, background colour, target texture and Render.
namespace engine::lua {
void RegisterTweenBindings();
void RegisterSceneRenderBindings();
}  // namespace engine::lua

#pragma once
// Script-facing classes of the later engine layers, registered with the
// engine's own (RegisterEngineBindings calls these; each is idempotent).
//   RegisterTweenBindings: host.engine.DOTween, Tween, Sequence, Ease, LoopType,
//     DOVirtual, the DO... methods of transforms, cameras and the UI classes
//     (bound before this), and DOTween statics for materials (bound later).
//   RegisterSceneRenderBindings: host.engine.SceneRenderer, ScreenCapture,
//     Renderer, MeshRenderer, SpriteRenderer, SpriteDrawMode, CameraClearFlags and the
//     camera's clear flags, background colour, target texture and Render.
namespace engine::lua {
void RegisterTweenBindings();
void RegisterSceneRenderBindings();
}  // namespace engine::lua

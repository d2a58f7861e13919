#pragma once
// Lua bindings of the painting engine's script-facing classes, under host.*:
//   SkeletonPainter.TexturePainterManager   the painting front (with its
//       PaintTypes enumeration, SkeletonPainter.TexturePainterManager.PaintTypes)
//   SkeletonPainter.TexturePainter and the seventeen painter classes
//       (the painter parameters and actions; Lua sees the concrete class)
//   SkeletonPainter.SkelvaParticleSetting, SkeletonPainter.CullMode
//   Texture2DIO
//   KPDrawingboard
// and the render classes they take: engine.Texture, engine.Texture2D,
// engine.RenderTexture, engine.Material, engine.Shader with their enums.
// Resources.Load and the front doors learn the type names "Texture2D" and
// "Texture".
//
//   local front = go:AddComponent("TexturePainterManager")
//   front.CanvasSize = {x = 512, y = 512}
//   front.PenTextures = {host.ResourcesManager.Load("Texture2D", "Assets/Game/x/Textures/brush.png", false)}
//   front.PType = host.SkeletonPainter.TexturePainterManager.PaintTypes.Line
//   front:Drawing({x = 100, y = 200, z = 10})     -- camera and drawOutside may follow
//   front:EndDraw()
//   local undoNum, redoNum = front:PushRecording(false)
//   local isEmpty, undoNum, redoNum = front:PopUndoRecording()
//   front:SaveDrawing(host.engine.Application.persistentDataPath .. "/album/page.png")
//
// KPDrawingboard.DrawPoint has two forms told apart by the first argument: a
// screen point ({x, y, z}) or a ray ({origin = ..., direction = ...}, as
// host.engine.Ray.New makes).
//
// Installed as a registrar of the Lua host (the start-up wires it), so every
// new Lua state sees them. Idempotent; runs again after engine::lua::ResetBindings().
void RegisterPaintingBindings();

#pragma once
// Drawing a canvas into a render texture.
//
// DrawCanvas places the canvas, runs pending layout, then draws its
// graphics in hierarchy order (parents before children, siblings in order)
// through the CPU render layer. Nested canvases that sort on their own
// (overrideSorting) are left out: the caller draws them in their turn.
// Screen points map to the target's pixels (scaled when the target is not
// screen-sized). camera is null for screen-overlay canvases; otherwise
// world positions go through it.
//
// A graphic is drawn when its object is active, it is enabled and not
// culled; its vertex colours are multiplied by its canvas renderer's colour
// and alpha and by the alpha of the canvas groups above it. RectMask2D
// clips its subtree to its rectangle's screen bounds; Mask to its graphic's
// shape (the pixels it draws with alpha above 0; its rectangle for a plain
// untextured one). A graphic
// whose rectangle has no area or whose position is not a number is skipped
// (each logged once).
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

namespace engine {
class Camera;
class RenderTexture;
}  // namespace engine

namespace engine::ui {

void DrawCanvas(Canvas& canvas, RenderTexture& target, const Camera* camera);

// Draws every screen-overlay canvas (in sorting order) into the target:
// what the scene renderer does after its cameras.
void DrawOverlayCanvases(RenderTexture& target);

}  // namespace engine::ui

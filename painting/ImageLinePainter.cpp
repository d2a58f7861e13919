/*
 * Paints lines with pictures beside them, and strokes made of pictures alone. The image-line
 * painters share two templates: ImageLineSetUp makes their materials, and ImageLineMove draws the
 * line, measures the drag and now and then places a picture where the class's CalcImagePos puts
 * it. SequenceImagePainter has no line and stamps pictures from its own LerpDraw. dragLength
 * decides when a picture is due and preIndex which one came last; both carry over from move to
 * move.
 */
#include "painting/ImageLinePainter.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Random.h"
#include "painting/PainterShaders.h"

namespace SkeletonPainter {

using engine::Rect;
using engine::Texture;
using engine::Vector2;
using engine::Vector3;

// Picks from from up to, but not including, to: (1, 4) after 2 gives 1 or 3. An empty range gives
// -1. A single candidate is returned even if it equals previous, as the loop below would never end
// on it.
int PickOtherIndex(int from, int to, int previous) {
  if (to <= from) return -1;
  if (to - from == 1) return from;
  int i = engine::Random::Range(from, to);
  while (i == previous) i = engine::Random::Range(from, to);
  return i;
}

namespace {

float Side() { return engine::Random::Range(0, 2) == 0 ? 1.f : -1.f; }

}  // namespace

// The pen, the mask pen and the picture material of the image-line painters.
template <typename P>
void ImageLineSetUp(P& self) {
  self.SetShader(TexturePainter::ShaderNamed(kDrawLineShader));
  // Named with its class to call the base version directly; a plain call would reach the override,
  // which calls this template again without end.
  self.TexturePainter::SetCurType();
  // Both materials are made only while null, so calling this again keeps the existing ones.
  if (!self.m_maskPen)
    self.InitMat(self.m_maskPen, TexturePainter::ShaderNamed(kDrawLineShader), self.m_penColor, 5, 10, 1, 0.01f);
  if (!self.imageMat)
    self.InitMat(self.imageMat, TexturePainter::ShaderNamed(kDrawImageLineShader), self.m_penColor, 5, 10, 1, 0.01f);
}

// One move of an image-line painter: the line, then maybe a picture beside
// it, then the particle mask of both.
template <typename P>
void ImageLineMove(P& self, const Vector3& screenPos, engine::Camera* camera, bool drawOutside) {
  if (!self.BrushTexture()) return;
  // The line is brush 0 by number, because placing a picture below moves m_penTexIndex to that
  // picture.
  Texture* line = self.PenTex(0);
  if (!line || !self.Ready()) return;
  self.FixPalette();
  Vector3 p;
  Vector2 uv;
  // A point that cannot be placed on the canvas leaves the stroke and its previous point as they
  // were, so the next good move draws on from there.
  if (!self.ScreenToCanvas(screenPos, camera, p, uv)) return;
  const Vector3 q = self.m_prevMousePosition;
  if (self.m_isDrawing) {
    self.BeginCanvas();
    self.Target(self.m_rt);
    const float len = Vector2(p.x - q.x, p.y - q.y).magnitude();
    self.LerpDraw(line, p, q, drawOutside, self.m_penMat.get());
    self.dragLength += len;
    bool place = false;
    // A move places one picture at most, however long it is. Counting on from 1, moves of 20
    // against a change rate of 50 give 21, 41 and 61, and the third one places.
    if (self.dragLength >= self.m_changeRate) {
      self.dragLength = 0.f;
      place = true;
    } else if (self.dragLength == 0.f) {
      place = true;
    }
    if (place) {
      // Starting from 1 and not 0 keeps a following move of no length from counting as due through
      // the zero test above.
      self.dragLength += 1.f;
      // Starts at 1 to leave out the line's brush; with no other brush the result is -1 and no
      // picture is placed.
      const int i = PickOtherIndex(1, static_cast<int>(self.m_penTexs.size()), self.preIndex);
      if (i >= 1) {
        self.preIndex = i;
        self.m_penTexIndex = i;
        Texture* picture = self.PenTex(i);
        // A move of no length has no side to put a picture on.
        if (picture && len > 0.f) {
          // Pictures are three times the brush scale: 40 pixels wide at scale 0.5 gives 60.
          const float w = 3.f * self.m_brushScale * static_cast<float>(picture->width());
          const float h = 3.f * self.m_brushScale * static_cast<float>(picture->height());
          const Vector2 c = self.CalcImagePos(p, q, i, w, h, len);
          const Rect rect{c.x - w / 2, c.y - h / 2, w, h};
          // The position was divided by the move's length, so one that is not finite is dropped
          // before it reaches a stamp.
          if (std::isfinite(c.x) && std::isfinite(c.y) &&
              (drawOutside || TexturePainter::Intersect(rect, self.CanvasRect()))) {
            self.UpdateDrawingSate(self.imageMat.get(), rect);
            self.Stamp(rect, picture, self.imageMat.get());
            self.rects.push_back(rect);
          }
        }
      }
    }
    self.Target(self.m_PMRt);
    self.LerpDrawOfMask(line, self.m_penMat.get(), self.m_drawParticle);
    self.EndCanvas();
  } else {
    self.rects.clear();
    self.m_isDrawing = true;
  }
  // Recorded for the first point of a stroke too, which draws nothing and only gives the next move
  // its start.
  self.m_prevMousePosition = p;
}

// ---------------------------------------------------------------- ImageLinePainter

void ImageLinePainter::SetCurType() { ImageLineSetUp(*this); }

void ImageLinePainter::UpdateDrawingSate(engine::Material* mat, const Rect& /*rect*/) { mat->set_color(m_penColor); }

void ImageLinePainter::ClickDraw(const Vector3& screenPos, engine::Camera* camera) {
  Texture* brush = nullptr;
  Rect rect;
  if (!TapRect(screenPos, camera, brush, rect, 0)) return;
  TapStamp(brush, rect, m_maskPen.get());
}

void ImageLinePainter::Drawing(const Vector3& screenPos, engine::Camera* camera, bool drawOutside) {
  ImageLineMove(*this, screenPos, camera, drawOutside);
}

// Puts the picture's centre k from the mouse point, k being half the longer side plus a random
// gap. Swapping dx and dy and dividing by the length gives the direction, and one random sign
// serves both axes. From (0, 0) to (30, 40) with a 20 x 10 picture and no gap, k is 10 and the
// centre is (38, 46) or (22, 34). curSubtense must not be zero.
Vector2 ImageLinePainter::CalcImagePos(const Vector3& mousePos, const Vector3& prevPos, int /*imageIndex*/,
                                       float imageW, float imageH, float curSubtense) {
  const float k = std::max(imageW, imageH) / 2 + engine::Random::Range(m_discrete.x, m_discrete.y);
  const float dx = std::fabs(mousePos.x - prevPos.x), dy = std::fabs(mousePos.y - prevPos.y);
  const float sigma = Side();
  return {mousePos.x + sigma * dy * k / curSubtense, mousePos.y + sigma * dx * k / curSubtense};
}

// The side follows from the picture's index, not from chance, so a given picture keeps to its
// side. In the example above an even index gives (38, 34) and an odd one (22, 46).
Vector2 RelatedImageLinePainter::CalcImagePos(const Vector3& mousePos, const Vector3& prevPos, int imageIndex,
                                              float imageW, float imageH, float curSubtense) {
  const float k = std::max(imageW, imageH) / 2 + engine::Random::Range(m_discrete.x, m_discrete.y);
  const float dx = std::fabs(mousePos.x - prevPos.x), dy = std::fabs(mousePos.y - prevPos.y);
  const float even = imageIndex % 2 == 0 ? 1.f : -1.f;  // (-1)^imageIndex
  return {mousePos.x + even * dy * k / curSubtense, mousePos.y - even * dx * k / curSubtense};
}

// One fixed side: for a positive k, x grows and y shrinks whichever way the finger moves, since dx
// and dy are absolute.
Vector2 URImageLinePainter::CalcImagePos(const Vector3& mousePos, const Vector3& prevPos, int /*imageIndex*/,
                                         float imageW, float imageH, float curSubtense) {
  const float k = std::max(imageW, imageH) / 2 + engine::Random::Range(m_discrete.x, m_discrete.y);
  const float dx = std::fabs(mousePos.x - prevPos.x), dy = std::fabs(mousePos.y - prevPos.y);
  return {mousePos.x + dy * k / curSubtense, mousePos.y - dx * k / curSubtense};
}

// The mirror image of URImageLinePainter's position about the mouse point.
Vector2 DLImageLinePainter::CalcImagePos(const Vector3& mousePos, const Vector3& prevPos, int /*imageIndex*/,
                                         float imageW, float imageH, float curSubtense) {
  const float k = std::max(imageW, imageH) / 2 + engine::Random::Range(m_discrete.x, m_discrete.y);
  const float dx = std::fabs(mousePos.x - prevPos.x), dy = std::fabs(mousePos.y - prevPos.y);
  return {mousePos.x - dy * k / curSubtense, mousePos.y + dx * k / curSubtense};
}

// ---------------------------------------------------------------- DottedImageLinePainter

void DottedImageLinePainter::SetCurType() { ImageLineSetUp(*this); }

void DottedImageLinePainter::UpdateDrawingSate(engine::Material* mat, const Rect& /*rect*/) {
  mat->set_color(m_penColor);
}

void DottedImageLinePainter::ClickDraw(const Vector3& screenPos, engine::Camera* camera) {
  Texture* brush = nullptr;
  Rect rect;
  if (!TapRect(screenPos, camera, brush, rect, 0)) return;
  TapStamp(brush, rect, m_maskPen.get());
}

void DottedImageLinePainter::Drawing(const Vector3& screenPos, engine::Camera* camera, bool drawOutside) {
  ImageLineMove(*this, screenPos, camera, drawOutside);
}

void DottedImageLinePainter::LerpDraw(Texture* penTex, const Vector3& current, const Vector3& prev, bool drawOutside,
                                      engine::Material* mat) {
  constexpr float kDotStep = 5.f;
  const float w = m_brushScale * static_cast<float>(penTex->width());
  const float h = m_brushScale * static_cast<float>(penTex->height());
  StampWalk(prev, current, Distance(prev, current), kDotStep, [&](const Vector2& c) {
    dragLineLength += kDotStep;
    // Here m_drawLerpDamp counts steps between dots instead of scaling the brush size. With 4 the
    // limit is 20: counting on from 1, the steps give 6, 11, 16 and 21, so every fourth one draws.
    // dragLineLength outlives the call, which keeps the spacing even across short moves.
    if (dragLineLength < kDotStep * m_drawLerpDamp) return true;
    dragLineLength = 1.f;
    PenStamp({c.x - w / 2, c.y - h / 2, w, h}, penTex, mat, drawOutside);
    return true;
  });
}

// Only the random gap sets the distance; the picture's size is not added, so with a small gap it
// can overlap the line.
Vector2 DottedImageLinePainter::CalcImagePos(const Vector3& mousePos, const Vector3& prevPos, int /*imageIndex*/,
                                             float /*imageW*/, float /*imageH*/, float curSubtense) {
  const float r = engine::Random::Range(m_discrete.x, m_discrete.y);
  const float dx = std::fabs(mousePos.x - prevPos.x), dy = std::fabs(mousePos.y - prevPos.y);
  const float sigma = Side();
  return {mousePos.x + sigma * dy * r / curSubtense, mousePos.y + sigma * dx * r / curSubtense};
}

// ---------------------------------------------------------------- SequenceImagePainter

void SequenceImagePainter::SetCurType() {
  SetShader(ShaderNamed(kDrawImageLineShader));
  TexturePainter::SetCurType();
  if (!m_maskPen) InitMat(m_maskPen, ShaderNamed(kDrawLineShader), m_penColor, 3, 0, 1, 0.01f);
}

void SequenceImagePainter::ClickDraw(const Vector3& screenPos, engine::Camera* camera) {
  if (!BrushTexture() || !Ready()) return;
  Vector3 p;
  Vector2 uv;
  if (!ScreenToCanvas(screenPos, camera, p, uv) || !m_uv.Contains(uv)) return;
  dragLength = 0.f;
  // A tap may pick any brush, brush 0 and the last one used included.
  const int i = engine::Random::Range(0, static_cast<int>(m_penTexs.size()));
  preIndex = m_penTexIndex = i;
  Texture* picture = PenTex(i);
  if (!picture) return;
  const Rect rect = StampRect({p.x, p.y}, *picture);
  // Tested before BeginCanvas, so leaving here needs no EndCanvas; the new index and the reset
  // drag length stay.
  if (!Intersect(rect, CanvasRect())) return;
  BeginCanvas();
  Target(m_rt);
  Stamp(rect, picture, m_penMat.get());
  Target(m_PMRt);
  MaskStamps({rect}, picture, m_maskPen.get(), m_drawParticle);
  EndCanvas();
  rects.push_back(rect);
}

void SequenceImagePainter::LerpDraw(Texture* penTex, const Vector3& current, const Vector3& prev, bool drawOutside,
                                    engine::Material* mat) {
  const float d = Distance(prev, current);
  // The spacing comes from the brush passed in and holds for the whole walk, though each stamp is
  // sized by its own picture.
  const float step = std::min(m_brushScale * static_cast<float>(penTex->width()),
                              m_brushScale * static_cast<float>(penTex->height())) *
                     m_drawLerpDamp;
  const int count = static_cast<int>(m_penTexs.size());
  const Rect canvas = CanvasRect();
  bool first = true;
  StampWalk(prev, current, d, step, [&](const Vector2& c) {
    if (first) dragLength += d;  // a move that takes no stamp gathers no length
    first = false;
    // Either all steps of a move get this far or none do: the length is added on the first step,
    // and once it is reset to 0 the later steps pass as well. With a rate of 50 and moves of 30,
    // the first move stamps nothing, and the second reaches 60 and stamps at its steps.
    if (dragLength >= m_changeRate)
      dragLength = 0.f;
    else if (dragLength != 0.f)
      return true;
    const int i = PickOtherIndex(0, count, preIndex);
    if (i < 0) return false;
    preIndex = m_penTexIndex = i;
    Texture* picture = PenTex(i);
    // A brush slot without a texture skips this step only, but still counts as the last one
    // picked.
    if (!picture) return true;
    const Rect rect = StampRect(c, *picture);
    if (drawOutside || Intersect(rect, canvas)) {
      Stamp(rect, picture, mat);
      rects.push_back(rect);
    }
    return true;
  });
}

}  // namespace SkeletonPainter

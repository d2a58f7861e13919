#pragma once
// Brushes that scatter pictures. The image-line painters draw a line with
// brush 0 and, every ChangeRate pixels of stroke, put one of the pictures
// (brushes 1 to n - 1, three times the brush scale) beside it: on a random
// side (ImageLinePainter), on the side the picture's index chooses
// (RelatedImageLinePainter), up and right (URImageLinePainter), down and left
// (DLImageLinePainter). DottedImageLinePainter draws the line as separate
// dots and puts pictures a random Discrete distance away. A picture never
// repeats the one before unless it is the only one.
#include "painting/TexturePainter.h"

namespace SkeletonPainter {

class ImageLinePainter : public TexturePainter {
 public:
  void SetCurType() override;
  void UpdateDrawingSate(engine::Material* mat, const engine::Rect& rect) override;
  void ClickDraw(const engine::Vector3& screenPos, engine::Camera* camera) override;
  void Drawing(const engine::Vector3& screenPos, engine::Camera* camera = nullptr, bool drawOutside = false) override;
  // Where a picture goes for a move from prevPos to mousePos of length curSubtense.
  virtual engine::Vector2 CalcImagePos(const engine::Vector3& mousePos, const engine::Vector3& prevPos, int imageIndex,
                                       float imageW, float imageH, float curSubtense);

  float dragLengthValue() const { return dragLength; }
  int preIndexValue() const { return preIndex; }
  const std::shared_ptr<engine::Material>& pictureMat() const { return imageMat; }

  static void Describe(engine::Fields<ImageLinePainter>& f) { DescribePainter(f); }

 protected:
  template <typename P>
  friend void ImageLineMove(P& self, const engine::Vector3& screenPos, engine::Camera* camera, bool drawOutside);
  template <typename P>
  friend void ImageLineSetUp(P& self);

  float dragLength = 0.f;
  int preIndex = -1;
  std::shared_ptr<engine::Material> m_maskPen;
  std::shared_ptr<engine::Material> imageMat;
};

class RelatedImageLinePainter : public ImageLinePainter {
 public:
  engine::Vector2 CalcImagePos(const engine::Vector3& mousePos, const engine::Vector3& prevPos, int imageIndex,
                               float imageW, float imageH, float curSubtense) override;
  static void Describe(engine::Fields<RelatedImageLinePainter>& f) { DescribePainter(f); }
};

class URImageLinePainter : public ImageLinePainter {
 public:
  engine::Vector2 CalcImagePos(const engine::Vector3& mousePos, const engine::Vector3& prevPos, int imageIndex,
                               float imageW, float imageH, float curSubtense) override;
  static void Describe(engine::Fields<URImageLinePainter>& f) { DescribePainter(f); }
};

class DLImageLinePainter : public ImageLinePainter {
 public:
  engine::Vector2 CalcImagePos(const engine::Vector3& mousePos, const engine::Vector3& prevPos, int imageIndex,
                               float imageW, float imageH, float curSubtense) override;
  static void Describe(engine::Fields<DLImageLinePainter>& f) { DescribePainter(f); }
};

class DottedImageLinePainter : public TexturePainter {
 public:
  void SetCurType() override;
  void UpdateDrawingSate(engine::Material* mat, const engine::Rect& rect) override;
  void ClickDraw(const engine::Vector3& screenPos, engine::Camera* camera) override;
  void Drawing(const engine::Vector3& screenPos, engine::Camera* camera = nullptr, bool drawOutside = false) override;
  // Dots every 5 x DrawLerpDamp pixels of stroke, the rhythm kept across moves and strokes.
  void LerpDraw(engine::Texture* penTex, const engine::Vector3& current, const engine::Vector3& prev,
                bool drawOutside, engine::Material* mat) override;
  virtual engine::Vector2 CalcImagePos(const engine::Vector3& mousePos, const engine::Vector3& prevPos, int imageIndex,
                                       float imageW, float imageH, float curSubtense);

  float dragLengthValue() const { return dragLength; }
  float dragLineLengthValue() const { return dragLineLength; }
  int preIndexValue() const { return preIndex; }

  static void Describe(engine::Fields<DottedImageLinePainter>& f) { DescribePainter(f); }

 protected:
  template <typename P>
  friend void ImageLineMove(P& self, const engine::Vector3& screenPos, engine::Camera* camera, bool drawOutside);
  template <typename P>
  friend void ImageLineSetUp(P& self);

  float dragLength = 0.f;
  float dragLineLength = 0.f;
  int preIndex = -1;
  std::shared_ptr<engine::Material> m_maskPen;
  std::shared_ptr<engine::Material> imageMat;
};

// Lays randomly chosen pictures (every brush entry is one) along the stroke;
// no line. A tap puts one picture at the finger.
class SequenceImagePainter : public TexturePainter {
 public:
  void SetCurType() override;
  // Pictures are drawn with the pen material unchanged.
  void UpdateDrawingSate(engine::Material* /*mat*/, const engine::Rect& /*rect*/) override {}
  void ClickDraw(const engine::Vector3& screenPos, engine::Camera* camera) override;
  void LerpDraw(engine::Texture* penTex, const engine::Vector3& current, const engine::Vector3& prev,
                bool drawOutside, engine::Material* mat) override;

  float dragLengthValue() const { return dragLength; }
  int preIndexValue() const { return preIndex; }

  static void Describe(engine::Fields<SequenceImagePainter>& f) { DescribePainter(f); }

 protected:
  float dragLength = 0.f;
  int preIndex = -1;
  std::shared_ptr<engine::Material> m_maskPen;
};

// A random integer in [from, to) other than previous; stops looking when
// previous is the only one there. -1 for an empty range.
int PickOtherIndex(int from, int to, int previous);

}  // namespace SkeletonPainter

#pragma once
// A raw image drawn with rounded corners: a cross of three bands and a fan
// of `TriangleNum` triangles per corner. The radius is cut to half the
// shorter side, so a radius past it gives full semicircle ends.
#include "engine/ui/Image.h"

namespace MoreGame {

class RoundCornerRawImage : public engine::ui::RawImage {
 public:
  static constexpr int MinTriangleNum = 1;
  static constexpr int MaxTriangleNum = 20;
  float Radius = 10.f;
  int TriangleNum = 10;

  void OnPopulateMesh(engine::ui::VertexHelper& vh) override;

  template <typename T>
  static void DescribeRoundCorner(engine::Fields<T>& f) {
    DescribeRawImage(f);
    f.Field("Radius", &RoundCornerRawImage::Radius).Field("TriangleNum", &RoundCornerRawImage::TriangleNum);
  }
  static void Describe(engine::Fields<RoundCornerRawImage>& f) { DescribeRoundCorner(f); }
};

}  // namespace MoreGame

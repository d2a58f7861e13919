#pragma once
// A raw image with four corner radii of its own (top left, top right,
// bottom right, bottom left), each cut to half the shorter side: the
// promoted icon's corner mark rounds only the corner it shares with the
// icon. Drawn as a fan from the centre round the outline.
#include "engine/ui/Image.h"

namespace MoreGame {

class CornerRoundedRawImage : public engine::ui::RawImage {
 public:
  static constexpr int kArcSteps = 8;
  // Top left, top right, bottom right, bottom left.
  engine::Vector4 r;

  void SetRadii(engine::Vector4 radii) {
    r = radii;
    Refresh();
  }
  void Refresh() { SetVerticesDirty(); }
  void OnPopulateMesh(engine::ui::VertexHelper& vh) override;

  static void Describe(engine::Fields<CornerRoundedRawImage>& f) {
    DescribeRawImage(f);
    f.Field("r", &CornerRoundedRawImage::r);
  }
};

}  // namespace MoreGame

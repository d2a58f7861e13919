#pragma once
// A rounded picture that fills itself from an address: a new `url` is
// picked up at the next physics step, first through the fetch function (a
// disk cache), otherwise by downloading it (three tries half a second
// apart); what it downloads goes to the cache function. `extend` draws it
// inset by that much (over both sides of each axis), about its pivot.
//
//   image->fetchImageAction = [w](const std::string& a) { return w->GetTexture(a); };
//   image->url = model.pictureId;
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Routine.h"
#include "promotion/ui/RoundCornerRawImage.h"

namespace engine {
class Texture2D;
}

namespace MoreGame {

class WebImage : public RoundCornerRawImage {
 public:
  using FetchAction = std::function<std::shared_ptr<engine::Texture2D>(const std::string& address)>;
  using CacheAction =
      std::function<void(const std::shared_ptr<engine::Texture2D>& texture, const std::string& address, bool release)>;
  static constexpr int kTries = 3;
  // Narrower pictures are no pictures (a server's placeholder).
  static constexpr int kMinWidth = 64;

  engine::Vector2 m_Extend;
  std::string url;
  FetchAction fetchImageAction;
  CacheAction cacheImageAction;
  std::string mCachUrl;
  bool mIsSucceed = false;

  engine::Vector2 extend() const { return m_Extend; }
  void set_extend(engine::Vector2 value);
  void SetNativeSize() override;

  void FixedUpdate() override;
  void OnPopulateMesh(engine::ui::VertexHelper& vh) override;

  static void Describe(engine::Fields<WebImage>& f) {
    DescribeRoundCorner(f);
    f.Field("m_Extend", &WebImage::m_Extend).Field("url", &WebImage::url);
  }

 private:
  engine::Routine Download(std::string address, int tries);
  engine::RoutineHandle download_;
};

}  // namespace MoreGame

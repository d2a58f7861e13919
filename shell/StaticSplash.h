#pragma once
// A still start-up picture over everything, drawn by a camera of its own
// until Hide fades it out. The picture is "Default-Landscape.png" or
// "Default-Portrait.png" (by the screen's shape) from a folder of the
// packaged data folder. One splash at a time.
#include <memory>
#include <string>

#include "engine/core/Component.h"

namespace engine {
class Texture2D;
class Material;
}  // namespace engine

class StaticSplash : public engine::Component {
 public:
  // Only one may exist: a second Show logs an error and changes nothing.
  static void Show(const std::string& splashPath);
  // Fades the splash out and forgets it at once, so a new Show may follow.
  static void Hide();

  static engine::Ref<StaticSplash> sLastStaticSplash;
  static std::string sLastSplashPath;

  // The object that shows the picture.
  engine::Ref<engine::GameObject> mSplashQuad;

  void Awake() override;

 private:
  static std::shared_ptr<engine::Texture2D> LoadPicture();
  void FadeOut();

  std::shared_ptr<engine::Material> material_;
  std::shared_ptr<engine::Texture2D> picture_;
};

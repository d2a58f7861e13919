#pragma once
// Two small promotion helpers. IconScript cross-fades an icon every 3 s to
// the picture a caller-given source answers (the fade itself is the
// material's shader, driven by "_Progress" from "_MainTex" to "_ToTex"), and
// shows its "new" badge for new apps. NativeCachedFile reads a picture from
// the native part's image disk cache by its address.
#include <functional>
#include <memory>
#include <string>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/render/Material.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Image.h"
#include "promotion/PromoteRecords.h"

namespace MoreGame {

class IconScript : public engine::Component {
 public:
  static constexpr float INTERVAL = 3.f;
  using Source = std::function<std::shared_ptr<DisplayModel>()>;

  engine::Ref<engine::ui::Image> newIcon;
  std::shared_ptr<engine::Texture> _defaultIcon;
  Source mGetTextureAction;
  float t = 11.f;  // past the interval: the first change is on the first frame
  float p = 0.f;
  std::shared_ptr<engine::Material> mMat;
  std::shared_ptr<engine::Texture> targetTex;
  std::shared_ptr<engine::Texture> mainTex;

  engine::ui::RawImage* rawImage();
  void SetAction(Source source, std::shared_ptr<engine::Texture> defaultIcon);
  // Asks the source (its answer is not used).
  void OnClicked();
  void ChangeTexture();

  void Update() override;

  static void Describe(engine::Fields<IconScript>& f) {
    f.Field("newIcon", &IconScript::newIcon).Field("_defaultIcon", &IconScript::_defaultIcon);
  }

 private:
  engine::Ref<engine::ui::RawImage> _rawImage;
};

class NativeCachedFile {
 public:
  // The native image library's disk cache below the temporary cache folder.
  static constexpr const char* kFolder = "image_manager_disk_cache";
  static std::string Root();
  // The picture of the address from the native cache; null when it is not there.
  static std::shared_ptr<engine::Texture2D> Load(const std::string& address);
};

}  // namespace MoreGame

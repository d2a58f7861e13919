/*
 * Works out a video button's icon and sprite from its readiness and language, and tells whether a
 * shown icon still fits them.
 */
#include "panels/VideoButtonLook.h"

#include "engine/assets/Resources.h"

namespace TAMSEL::MODULE {

// A texture named "ads_s_cn" agrees with not ready and Chinese, and with no other pair.
bool VideoIconAgrees(const engine::ui::RawImage* icon, bool ready, bool chinese) {
  const std::string name = icon && icon->texture() ? icon->texture()->name() : std::string();
  return (name.find("_cn") != std::string::npos) == chinese && (name.find("_s") != std::string::npos) == !ready;
}

std::shared_ptr<engine::Texture> VideoIconTexture(bool ready, bool chinese) {
  return engine::Resources::Load<engine::Texture>(std::string("ClaimCoin/ads") + (ready ? "" : "_s") +
                                                  (chinese ? "_cn" : ""));
}

std::shared_ptr<engine::Sprite> VideoButtonSprite(bool ready) {
  return engine::Resources::Load<engine::Sprite>(ready ? "ClaimCoin/f04" : "ClaimCoin/f03");
}

}  // namespace TAMSEL::MODULE

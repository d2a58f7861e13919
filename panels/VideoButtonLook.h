#pragma once
// The look of a rewarded-video button shared by the panels: the video icon
// named by readiness and language, and the button's sprite.
#include <memory>
#include <string>

#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/ui/Image.h"

namespace TAMSEL::MODULE {

// The icon's texture name holds "_s" exactly when no video is ready and
// "_cn" exactly when the Chinese texts are in use.
bool VideoIconAgrees(const engine::ui::RawImage* icon, bool ready, bool chinese);
// The built-in "ClaimCoin/ads" icon for the state.
std::shared_ptr<engine::Texture> VideoIconTexture(bool ready, bool chinese);
// "ClaimCoin/f04" when ready, else "ClaimCoin/f03".
std::shared_ptr<engine::Sprite> VideoButtonSprite(bool ready);

}  // namespace TAMSEL::MODULE

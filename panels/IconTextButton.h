#pragma once
// A button of an icon and a label, set up in one call.
#include <functional>
#include <memory>
#include <string>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace TAMSEL::MODULE {

class IconTextButton : public engine::Component {
 public:
  engine::Ref<engine::ui::Text> btnName;  // the label
  engine::Ref<engine::ui::Image> icon;

  // A given sprite replaces the icon's; a non-empty key shows its text in the
  // bold font (fontSize 0 keeps the label's size); a given onClick makes the
  // object a press-scale button raising it.
  void Set(std::shared_ptr<engine::Sprite> iconSprite, const std::string& nameKey, std::function<void()> onClick,
           int fontSize);

  static void Describe(engine::Fields<IconTextButton>& f) {
    f.Field("btnName", &IconTextButton::btnName).Field("icon", &IconTextButton::icon);
  }
};

}  // namespace TAMSEL::MODULE

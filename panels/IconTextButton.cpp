/*
 * Fills a button's icon, label and tap in one call, where a null sprite, empty key or empty
 * handler leaves that part as it was.
 */
#include "panels/IconTextButton.h"

#include "core/Extensions.h"
#include "core/I18N.h"

namespace TAMSEL::MODULE {

void IconTextButton::Set(std::shared_ptr<engine::Sprite> iconSprite, const std::string& nameKey,
                         std::function<void()> onClick, int fontSize) {
  if (iconSprite) {
    if (engine::ui::Image* image = icon.get()) image->set_sprite(std::move(iconSprite));
  }
  if (!nameKey.empty()) {
    if (engine::ui::Text* label = btnName.get()) {
      label->set_text(I18N::Get(nameKey));
      if (auto font = I18N::Font(true)) label->set_font(font);
      // Zero keeps the label's own size.
      if (fontSize != 0) label->set_fontSize(fontSize);
    }
  }
  if (onClick) {
    // The handler is copied into the closure, so it outlives this call.
    TollbrookMain::Extensions::OnUpClick(
        gameObject(), [onClick](engine::GameObject*, engine::ui::PointerEventData*) { onClick(); }, true);
  }
}

}  // namespace TAMSEL::MODULE

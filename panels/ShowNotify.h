#pragma once
// The picture notice: a main, a title and an information picture with a
// pulsing "go" button whose action the caller gives; it closes through its
// close button.
#include <functional>
#include <memory>

#include "engine/render/Texture.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "panels/BasePanel.h"

namespace TAMSEL::MODULE {

class ShowNotifyScript : public BasePanel {
 public:
  engine::Ref<engine::ui::RawImage> title;
  engine::Ref<engine::ui::RawImage> info;
  engine::Ref<engine::ui::Text> btnText;
  engine::Ref<engine::ui::RawImage> mainImage;
  engine::Ref<engine::Transform> btnTran;  // the button: the label's parent

  void Show(std::shared_ptr<engine::Texture> mainTex, std::shared_ptr<engine::Texture> titleTex,
            std::shared_ptr<engine::Texture> infoTex, std::function<void()> onClickGo, engine::Transform* tran);
  engine::Routine DoBtnActions() override;

  static void Describe(engine::Fields<ShowNotifyScript>& f) {
    DescribeBase(f);
    f.Field("title", &ShowNotifyScript::title)
        .Field("info", &ShowNotifyScript::info)
        .Field("btnText", &ShowNotifyScript::btnText)
        .Field("mainImage", &ShowNotifyScript::mainImage)
        .Field("btnTran", &ShowNotifyScript::btnTran);
  }

 protected:
  engine::Routine StartUp() override;
};

class ShowNotifyManager {
 public:
  // Layout "ShowNotifyL" when the screen is wider than tall, else
  // "ShowNotifyP", under renderCanvas (the scene's first canvas when null).
  static ShowNotifyScript* Show(std::shared_ptr<engine::Texture> mainTex, std::shared_ptr<engine::Texture> title,
                                std::shared_ptr<engine::Texture> info, std::function<void()> onClickGo,
                                engine::ui::Canvas* renderCanvas, engine::Transform* tran);
};

}  // namespace TAMSEL::MODULE

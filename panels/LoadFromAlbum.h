#pragma once
// The album chooser: two choices, load a picture from the album or take a
// photo. It only reports the choice; the caller loads or photographs and
// closes the panel when it wants to. It shows as laid out, with no opening.
#include <functional>
#include <memory>

#include "engine/render/Texture2D.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "panels/BasePanel.h"

namespace TAMSEL::MODULE {

class LoadFromAlbumScript : public BasePanel {
 public:
  engine::Ref<engine::ui::Text> loadText;
  engine::Ref<engine::ui::Text> takeText;
  engine::Ref<engine::ui::Image> loadBtn;
  engine::Ref<engine::ui::Image> takeBtn;
  std::function<void()> mOnClickLoad;
  std::function<void()> mOnClickTake;
  std::function<std::shared_ptr<engine::Texture2D>()> mOnFinished;  // kept for the caller, never called here

  void Show(std::function<void()> onClickLoad, std::function<void()> onClickTake,
            std::function<std::shared_ptr<engine::Texture2D>()> onFinished, engine::Transform* tran);

  static void Describe(engine::Fields<LoadFromAlbumScript>& f) {
    DescribeBase(f);
    f.Field("loadText", &LoadFromAlbumScript::loadText)
        .Field("takeText", &LoadFromAlbumScript::takeText)
        .Field("loadBtn", &LoadFromAlbumScript::loadBtn)
        .Field("takeBtn", &LoadFromAlbumScript::takeBtn);
  }

 protected:
  engine::Routine StartUp() override;
};

class LoadFromAlbumManager {
 public:
  // Always the layout "LoadFromAlbumP", under renderCanvas (the scene's first
  // canvas when null); nothing is animated.
  static LoadFromAlbumScript* Show(std::function<void()> onClickLoad, std::function<void()> onClickTake,
                                   std::function<std::shared_ptr<engine::Texture2D>()> onFinish,
                                   engine::ui::Canvas* renderCanvas, engine::Transform* tran);
};

}  // namespace TAMSEL::MODULE

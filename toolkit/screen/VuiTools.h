#pragma once
// The UI root and UI camera set-up that scripts call, and an image that
// takes its sprite by name from a sprite atlas.
#include <functional>
#include <memory>
#include <string>

#include "engine/assets/Serialization.h"
#include "engine/core/Object.h"
#include "engine/ui/Image.h"

namespace engine {
class Camera;
class Component;
class GameObject;
class Sprite;
class SpriteAtlas;
namespace ui {
class Canvas;
}  // namespace ui
}  // namespace engine

struct GameConfigPath {
  static constexpr const char* UIROOT = "UI/UI Root";  // the built-in UI root template
  static constexpr int UICAMERADEPTH = 1;              // depth of a created UI camera
};

class VuiTools {
 public:
  static engine::Ref<engine::Camera> uiCamera;
  static engine::Ref<engine::ui::Canvas> uiRoot;

  // Makes root (or, when empty, a copy of the built-in UI root template) the
  // UI root: a camera canvas with a UI camera and a canvas scaler, kept over
  // scene loads.
  static void SetUI(engine::GameObject* root);
  // An image and a button showing sprite, under parent; onClick (when
  // given) runs on every click.
  static engine::GameObject* AddButton(engine::GameObject* parent, const std::shared_ptr<engine::Sprite>& sprite,
                                       std::function<void()> onClickMethod);
  // depth does not change the result.
  static engine::ui::Image* AddSprite(engine::GameObject* go, const std::shared_ptr<engine::Sprite>& sprite, int depth);
  static engine::Camera* UICamera() { return uiCamera.get(); }
  template <typename T>
  static T* GetUIRootSrc();
  // The same by the component's registered type name.
  static engine::Component* GetUIRootSrc(const std::string& typeName);
  template <typename T>
  static T* FindInParents(engine::GameObject*) {
    return nullptr;
  }
  static void Broadcast(const std::string&, const std::string&) {}
  // Forgets the root and camera (tests, a new world).
  static void Reset();

 private:
  static engine::GameObject* RootObject();
};

// An image whose sprite is named: setting the name or the atlas shows the
// atlas's sprite of that name; nothing is drawn without one.
class AtlasImage : public engine::ui::Image {
 public:
  const std::string& spriteName() const { return m_SpriteName; }
  void set_spriteName(const std::string& name);
  const std::shared_ptr<engine::SpriteAtlas>& spriteAtlas() const { return m_SpriteAtlas; }
  void set_spriteAtlas(std::shared_ptr<engine::SpriteAtlas> atlas);

  void SetMaterialDirty() override;
  void OnPopulateMesh(engine::ui::VertexHelper& vh) override;

  static void Describe(engine::Fields<AtlasImage>& f) {
    DescribeGraphic(f);
    f.Field("sprite", &AtlasImage::sprite_)
        .Field("type", &AtlasImage::type_)
        .Field("m_SpriteName", &AtlasImage::m_SpriteName)
        .Field("m_SpriteAtlas", &AtlasImage::m_SpriteAtlas);
  }

 private:
  std::string m_SpriteName;
  std::shared_ptr<engine::SpriteAtlas> m_SpriteAtlas;
  std::string _lastSpriteName;
  bool resolving_ = false;
};

template <typename T>
T* VuiTools::GetUIRootSrc() {
  engine::GameObject* root = RootObject();
  return root ? root->template GetComponent<T>() : nullptr;
}

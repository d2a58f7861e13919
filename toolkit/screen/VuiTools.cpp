/*
 * Sets up the UI root and UI camera that scripts share, builds simple image and button objects,
 * and lets an image take its sprite by name from an atlas. SetUI fills the static references
 * uiRoot and uiCamera, and lookups that start from the root return null while uiRoot is empty.
 * AtlasImage does its work in the material-dirty hook: its setters store a new name or atlas and
 * mark the material dirty, and the hook then finds the sprite. While there is no sprite, the mesh
 * is left empty.
 */
#include "toolkit/screen/VuiTools.h"

#include "engine/assets/ComponentFactory.h"
#include "engine/assets/Document.h"
#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/physics/LayerMask.h"
#include "engine/render/Camera.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"

engine::Ref<engine::Camera> VuiTools::uiCamera;
engine::Ref<engine::ui::Canvas> VuiTools::uiRoot;

void VuiTools::Reset() {
  uiCamera = nullptr;
  uiRoot = nullptr;
}

engine::GameObject* VuiTools::RootObject() { return uiRoot ? uiRoot->gameObject() : nullptr; }

// Adds what the root lacks: a camera or canvas scaler already there keeps its own settings, while
// the canvas is switched to camera space in either case. If no root can be made, the method
// returns before touching uiRoot and uiCamera, so an earlier root stays in use.
void VuiTools::SetUI(engine::GameObject* root) {
  if (!root) {
    engine::Log::Warning("警告！ UI Root没找到！！！ 将会自动创建");
    if (auto tmpl = engine::Resources::Load<engine::ObjectTemplate>(GameConfigPath::UIROOT))
      root = engine::Instantiate(*tmpl);
    if (!root) {
      engine::Log::Error(std::string("VuiTools.SetUI: no UI root template at ") + GameConfigPath::UIROOT);
      return;
    }
  }
  auto* canvas = root->GetComponent<engine::ui::Canvas>();
  if (!canvas) canvas = root->AddComponent<engine::ui::Canvas>();
  uiRoot = canvas;
  canvas->renderMode = engine::ui::RenderMode::ScreenSpaceCamera;
  canvas->pixelPerfect = false;

  uiCamera = root->GetComponentInChildren<engine::Camera>(true);
  if (!uiCamera) {
    engine::GameObject* go = engine::GameObject::Create("UI Camra", root);
    go->transform()->set_localRotation(engine::Quaternion::identity);
    go->transform()->set_localScale(engine::Vector3::one);
    go->transform()->set_localPosition({0.f, 0.f, -100.f});
    auto* cam = go->AddComponent<engine::Camera>();
    const int uiLayer = engine::LayerMask::NameToLayer("UI");
    // The layer index becomes a one-bit mask, so index 5 gives 32. A negative index must not be
    // shifted; the mask is then 0, which selects no layer.
    cam->cullingMask = uiLayer >= 0 ? 1 << uiLayer : 0;
    cam->depth = static_cast<float>(GameConfigPath::UICAMERADEPTH);
    cam->clearFlags = engine::CameraClearFlags::Depth;
    cam->orthographic = true;
    cam->orthographicSize = 5.f;
    cam->nearClipPlane = 0.1f;
    cam->farClipPlane = 500.f;
    uiCamera = cam;
  }

  if (!root->GetComponent<engine::ui::CanvasScaler>()) {
    auto* scaler = root->AddComponent<engine::ui::CanvasScaler>();
    scaler->uiScaleMode = engine::ui::ScaleMode::ScaleWithScreenSize;
    scaler->scaleFactor = 1.f;
    scaler->referencePixelsPerUnit = 100.f;
    scaler->screenMatchMode = engine::ui::ScreenMatchMode::MatchWidthOrHeight;
    scaler->matchWidthOrHeight = 0.5f;
  }
  engine::DontDestroyOnLoad(root);
}

// Compares only the part after the last dot, so "Game.Panel" is searched as "Panel". The first
// match in component order is returned, and null when there is no root or no match.
engine::Component* VuiTools::GetUIRootSrc(const std::string& typeName) {
  engine::GameObject* root = RootObject();
  if (!root) return nullptr;
  // Types register by their simple name; scripts may give the namespace.
  const auto dot = typeName.rfind('.');
  const std::string simple = dot == std::string::npos ? typeName : typeName.substr(dot + 1);
  for (const auto& c : root->components()) {
    const engine::TypeInfo* info = c ? engine::ComponentFactory::InfoOf(*c) : nullptr;
    if (info && info->name == simple && engine::Listed(c.get())) return c.get();
  }
  return nullptr;
}

namespace {

std::string SpriteName(const std::shared_ptr<engine::Sprite>& sprite) { return sprite ? sprite->name() : "Sprite"; }

}  // namespace

engine::GameObject* VuiTools::AddButton(engine::GameObject* parent, const std::shared_ptr<engine::Sprite>& sprite,
                                        std::function<void()> onClickMethod) {
  engine::GameObject* go = engine::GameObject::Create(SpriteName(sprite), parent);
  go->SetActive(false);
  // Inactive, the image has not made its rectangle yet: the native size needs it.
  go->AddComponent<engine::ui::RectTransform>();
  auto* image = go->AddComponent<engine::ui::Image>();
  image->set_sprite(sprite);
  image->SetNativeSize();
  auto* button = go->AddComponent<engine::ui::Button>();
  go->SetActive(true);
  // Calling an empty std::function throws, so a missing handler is not added to the click event.
  if (onClickMethod) button->onClick.Add(std::move(onClickMethod));
  return go;
}

// Puts the image on an existing object and renames that object after the sprite, or "Sprite" when
// there is none.
engine::ui::Image* VuiTools::AddSprite(engine::GameObject* go, const std::shared_ptr<engine::Sprite>& sprite, int) {
  if (!go) return nullptr;
  auto* image = go->AddComponent<engine::ui::Image>();
  go->set_name(SpriteName(sprite));
  image->set_sprite(sprite);
  image->SetNativeSize();
  return image;
}

// ---------------------------------------------------------------- AtlasImage

void AtlasImage::set_spriteName(const std::string& name) {
  if (m_SpriteName == name) return;
  m_SpriteName = name;
  SetMaterialDirty();
}

void AtlasImage::set_spriteAtlas(std::shared_ptr<engine::SpriteAtlas> atlas) {
  if (m_SpriteAtlas == atlas) return;
  m_SpriteAtlas = std::move(atlas);
  // The name is looked up again in the new atlas.
  _lastSpriteName.clear();
  SetMaterialDirty();
}

// Keeps name and sprite in step both ways. A changed name is looked up in the atlas; with an
// unchanged name, the name of the sprite now held is read back, so a sprite assigned directly
// changes m_SpriteName too. The resolving_ flag lets the nested call from set_sprite go straight
// to the base class instead of resolving again.
void AtlasImage::SetMaterialDirty() {
  // Showing the resolved sprite marks the material dirty again.
  if (!resolving_) {
    resolving_ = true;
    if (_lastSpriteName == m_SpriteName && sprite()) {
      std::string shown = sprite()->name();
      // Removes each seven-character copy suffix, so "coin(Clone)" compares equal to the stored
      // "coin" and causes no new lookup.
      for (size_t at; (at = shown.find("(Clone)")) != std::string::npos;) shown.erase(at, 7);
      m_SpriteName = shown;
    }
    if (_lastSpriteName != m_SpriteName) {
      // Recorded even when the lookup finds nothing, so a name the atlas lacks is not searched
      // again at each dirty mark.
      _lastSpriteName = m_SpriteName;
      set_sprite(m_SpriteAtlas ? m_SpriteAtlas->GetSprite(m_SpriteName) : nullptr);
    }
    resolving_ = false;
  }
  Image::SetMaterialDirty();
}

void AtlasImage::OnPopulateMesh(engine::ui::VertexHelper& vh) {
  if (!overrideSprite()) {
    vh.Clear();
    return;
  }
  Image::OnPopulateMesh(vh);
}

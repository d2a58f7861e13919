#pragma once
// The base of the common pop-up panels: the panel grows out of the point
// that opened it, a full-screen mask blocks the scene while it animates, a
// sound plays on open and close, the close button shakes when tapped, and
// the panel destroys its own object once it has closed.
#include <functional>
#include <string>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine {
class AudioSource;
}  // namespace engine
namespace engine::ui {
class Canvas;
}  // namespace engine::ui

namespace TAMSEL::MODULE {

class BasePanel : public engine::Component {
 public:
  engine::Ref<engine::ui::RectTransform> container;
  engine::Ref<engine::ui::RectTransform> maskLayer;
  engine::Ref<engine::ui::RectTransform> maskLoadingLayer;  // optional
  engine::Ref<engine::ui::Graphic> closeBtn;                // optional
  std::function<void()> OnOpened;
  std::function<void()> OnClosed;
  engine::Ref<engine::Transform> mOrigin;  // optional

  engine::ui::RectTransform* mRectTransform() const;
  // The source on the panel's object; null when the layout has none (never added).
  engine::AudioSource* mAudioSource() const;

  // The open animation, from target's world position when given.
  engine::Routine Open(engine::Ref<engine::Transform> target);
  // The close animation towards target (when given); destroys the panel.
  engine::Routine Close(engine::Ref<engine::Transform> target);
  void Close();
  void ChangeMask(bool isOpen, bool isShowLoading);
  // Plays a built-in clip ("Audio/" + name) once, unless the source is busy.
  void PlaySound(const std::string& clipName);

  virtual void OnOpenReady() {}
  virtual engine::Routine DoBtnActions();

  void Start() override;

  template <typename T>
  static void DescribeBase(engine::Fields<T>& f) {
    f.Field("container", &BasePanel::container)
        .Field("maskLayer", &BasePanel::maskLayer)
        .Field("maskLoadingLayer", &BasePanel::maskLoadingLayer)
        .Field("closeBtn", &BasePanel::closeBtn)
        .Field("mOrigin", &BasePanel::mOrigin);
  }
  static void Describe(engine::Fields<BasePanel>& f) { DescribeBase(f); }

 protected:
  // Runs before the panel's first frame; panels with their own set-up run
  // it and then the base's.
  virtual engine::Routine StartUp();
  engine::Routine BaseStartUp();
  void OnCloseBtnClicked();
  // The container's scale once open (1 unless a panel sizes its body).
  void SetOpenScale(engine::Vector3 scale) { openScale_ = scale; }

 private:
  engine::Vector3 openScale_ = engine::Vector3::one;
};

// Replaces every OnOrvaneClick handler of the control's object with onTap.
void ReplaceOrvaneClick(engine::GameObject* control, std::function<void()> onTap);
void ReplaceOrvaneClick(engine::ui::Graphic* control, std::function<void()> onTap);

// Loads the layout by name from the built-in resources, puts it under the
// canvas (the first canvas of the loaded scenes when null) at scale 1 and the
// given local position, and gives its panel component. A layout that cannot
// be loaded or lacks T throws engine::MissingReferenceError (the object, if
// made, is destroyed).
engine::GameObject* InstantiatePanelLayout(const std::string& layout, engine::ui::Canvas* renderCanvas,
                                           engine::Vector3 localPosition);
[[noreturn]] void ThrowLayoutWithoutPanel(engine::GameObject* go, const std::string& layout, const std::type_info& type);
template <typename T>
T* InstantiatePanel(const std::string& layout, engine::ui::Canvas* renderCanvas, engine::Vector3 localPosition) {
  engine::GameObject* go = InstantiatePanelLayout(layout, renderCanvas, localPosition);
  T* panel = go->GetComponent<T>();
  if (!panel) ThrowLayoutWithoutPanel(go, layout, typeid(T));
  return panel;
}

}  // namespace TAMSEL::MODULE

#pragma once
// The promoted-app icon content places in scenes and menus: a random
// promoted app's icon with rounded corners and an optional "ad" corner
// mark, changed every 600 frames. It reports that a more-games button was
// shown, and a tap (behind the parental gate when the settings ask for it)
// opens the native more-games dialog and reports the click; at most one tap
// per 60-frame window counts. DragScrollRect lets such an icon sit in a
// scroll view: drags go to the scroll view, a tap without a drag to the icon.
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Routine.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/ScrollRect.h"
#include "promotion/ui/CornerRoundedRawImage.h"
#include "promotion/ui/WebImage.h"

namespace engine {
class AudioSource;
class Camera;
}  // namespace engine

namespace MoreGame {

class MoreGameBigButton;

enum class MoreGameType { moregame_butt_main_entry = 0, moregame_butt_game_own = 1 };
// The value's name, the text of the more-games show and click reports.
const char* MoreGameTypeName(MoreGameType type);

class EmbededMoreGameScript : public engine::Component {
 public:
  static constexpr int kClickableFrames = 60;
  static constexpr int kIconFrames = 600;
  static constexpr float kMarkRoundAngle = 15.f;

  bool isDragged = false;
  bool isEmbedded = false;
  MoreGameType moreGameType = MoreGameType::moregame_butt_game_own;
  bool IsShowAdCornerMark = false;
  float CornerSizeScale = 0.3f;
  bool isClickable = true;
  std::string mCurrentUrl;

  // The object's web image; on first use it also gets the worker's cache
  // function when it has none. The rounding is the image's own radius.
  WebImage* mRawImage();
  engine::AudioSource* audioSource();
  CornerRoundedRawImage* mMarker() const { return mMarker_.get(); }

  void SetGameIcon();
  void SetCornerMark(const std::string& markType, float roundAngle);
  void OnMoreGameClicked();
  void PlayClickSound();
  void OnIconPointerUp();
  void OnIconBeginDrag() { isDragged = true; }

  // Icons of the loaded scenes not marked embedded whose rectangle is fully
  // on screen for the camera (the main camera when none is given).
  static std::vector<EmbededMoreGameScript*> GetAllVisibleScripts(const engine::Camera* camera);
  // The same search over the big more-games buttons.
  static std::vector<MoreGameBigButton*> GetAllVisibleBigMoreGame(const engine::Camera* camera);

  void Start() override;
  void Update() override;

  static void Describe(engine::Fields<EmbededMoreGameScript>& f) {
    using S = EmbededMoreGameScript;
    f.Field("isEmbedded", &S::isEmbedded)
        .Field("MoreGameType", &S::moreGameType)
        .Field("IsShowAdCornerMark", &S::IsShowAdCornerMark)
        .Field("CornerSizeScale", &S::CornerSizeScale);
  }

 private:
  engine::Routine StartUp();
  engine::Ref<WebImage> _rawImage;
  engine::Ref<engine::AudioSource> mAudioSource;
  engine::Ref<CornerRoundedRawImage> mMarker_;
  engine::HandlerId upHandler_ = 0, dragHandler_ = 0;
};

class DragScrollRect : public engine::Component,
                       public engine::ui::IBeginDragHandler,
                       public engine::ui::IDragHandler,
                       public engine::ui::IEndDragHandler,
                       public engine::ui::IPointerUpHandler,
                       public engine::ui::IPointerDownHandler,
                       public engine::ui::IPointerClickHandler {
 public:
  engine::Ref<engine::ui::ScrollRect> scrollRect;
  engine::Ref<EmbededMoreGameScript> embededMoreGameScript;
  bool m_DragEnabled = true;
  bool isDragged = false;

  void Awake() override;
  void OnBeginDrag(engine::ui::PointerEventData& e) override;
  void OnDrag(engine::ui::PointerEventData& e) override;
  void OnEndDrag(engine::ui::PointerEventData& e) override;
  void OnPointerUp(engine::ui::PointerEventData& e) override;
  void OnPointerDown(engine::ui::PointerEventData&) override {}
  void OnPointerClick(engine::ui::PointerEventData&) override {}

  static void Describe(engine::Fields<DragScrollRect>& f) { f.Field("scrollRect", &DragScrollRect::scrollRect); }
};

}  // namespace MoreGame

/*
 * Shows a promoted app's icon, keeps it changing and turns taps into the more-games dialog.
 * StartUp makes sure the object has a web image, sets the first icon and hooks the object's event
 * listener; Update then renews the icon and reopens the tap window by frame count. A release
 * reaches OnIconPointerUp, which drops drags and repeated taps, passes the parental gate if
 * enabled and ends in OnMoreGameClicked. DragScrollRect sits between pointer events and a scroll
 * view, and hands on to the listener only releases that end no drag.
 */
#include "promotion/ui/EmbededMoreGameScript.h"

#include "core/EventTriggerListener.h"
#include "core/Extensions.h"
#include "core/I18N.h"
#include "core/SettingReader.h"
#include "engine/assets/Resources.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Canvas.h"
#include "panels/ParentControl.h"
#include "promotion/PromoteManager.h"
#include "promotion/ui/MoreGameButtons.h"
#include "shell/ZNUtils.h"

namespace MoreGame {

using engine::GameObject;
using engine::ui::PointerEventData;
using TAMSEL::MODULE::EventTriggerListener;

const char* MoreGameTypeName(MoreGameType type) {
  return type == MoreGameType::moregame_butt_main_entry ? "moregame_butt_main_entry" : "moregame_butt_game_own";
}

namespace {

// Shared search behind both public lookups. skipEmbedded matters just for EmbededMoreGameScript;
// the compile-time check means other types need no isEmbedded field.
template <typename T>
std::vector<T*> FullyVisible(const engine::Camera* camera, bool skipEmbedded) {
  const engine::Camera* eye = camera ? camera : engine::Camera::main();
  std::vector<T*> out;
  for (T* c : engine::FindObjectsOfType<T>()) {
    if constexpr (std::is_same_v<T, EmbededMoreGameScript>)
      if (skipEmbedded && c->isEmbedded) continue;
    if (TollbrookMain::Extensions::IsFullyVisibleFrom(engine::ui::RectOf(c->gameObject()), eye)) out.push_back(c);
  }
  return out;
}

}  // namespace

std::vector<EmbededMoreGameScript*> EmbededMoreGameScript::GetAllVisibleScripts(const engine::Camera* camera) {
  return FullyVisible<EmbededMoreGameScript>(camera, true);
}

std::vector<MoreGameBigButton*> EmbededMoreGameScript::GetAllVisibleBigMoreGame(const engine::Camera* camera) {
  return FullyVisible<MoreGameBigButton>(camera, false);
}

// Null while the object has no web image yet, and that result is not kept, so a later call looks
// again. The cache function finds the manager when it runs, not when it is set, and does nothing
// if there is none by then. A function that is already set is left alone.
WebImage* EmbededMoreGameScript::mRawImage() {
  if (!_rawImage) {
    _rawImage = GetComponent<WebImage>();
    if (WebImage* image = _rawImage.get(); image && !image->cacheImageAction) {
      image->cacheImageAction = [](const std::shared_ptr<engine::Texture2D>& t, const std::string& a, bool release) {
        if (PromoteManager* worker = PromoteManager::Instance()) worker->OnTextureFetched(t, a, release);
      };
    }
  }
  return _rawImage.get();
}

engine::AudioSource* EmbededMoreGameScript::audioSource() {
  if (!mAudioSource) {
    mAudioSource = GetComponent<engine::AudioSource>();
    if (!mAudioSource) mAudioSource = gameObject()->AddComponent<engine::AudioSource>();
  }
  return mAudioSource.get();
}

void EmbededMoreGameScript::Start() { StartRoutine(StartUp()); }

// Runs over up to two frames. The old raw images are destroyed first and a frame passes before the
// web image is added, because the object holds one graphic at a time. The icon is set after that,
// since SetGameIcon returns early without a web image.
engine::Routine EmbededMoreGameScript::StartUp() {
  if (!GetComponent<WebImage>()) {
    // A plain raw image gives way to a web image (one graphic per object).
    for (auto* raw : gameObject()->GetComponents<engine::ui::RawImage>()) engine::Destroy(raw);
    co_await engine::NextFrame{};
    gameObject()->AddComponent<WebImage>();
    if (!GetComponent<WebImage>()) co_await engine::NextFrame{};
  }
  SetGameIcon();
  ZNUtils::ReportMoreGameShow(MoreGameTypeName(moreGameType));
  EventTriggerListener* hub = EventTriggerListener::Get(gameObject());
  // Earlier handlers are removed by their ids first, so a repeated run does not leave two handlers
  // answering one release.
  hub->OnUp.Remove(upHandler_);
  hub->OnBeginDragging.Remove(dragHandler_);
  // The handlers hold a Ref and check it on each call, not a bare this, as the listener can still
  // fire after this component is gone.
  engine::Ref<EmbededMoreGameScript> self(this);
  upHandler_ = hub->OnUp.Add([self](GameObject*, PointerEventData*) {
    if (EmbededMoreGameScript* icon = self.get()) icon->OnIconPointerUp();
  });
  dragHandler_ = hub->OnBeginDragging.Add([self](GameObject*, PointerEventData*) {
    if (EmbededMoreGameScript* icon = self.get()) icon->OnIconBeginDrag();
  });
  if (IsShowAdCornerMark) SetCornerMark("ad", kMarkRoundAngle);
}

void EmbededMoreGameScript::Update() {
  const int frame = engine::Time::frameCount();
  // The window follows the global frame count, not the tap: a tap at frame 130 blocks further taps
  // until 180, one at 179 for a single frame. Icons also change on shared frames, the multiples of
  // 600.
  if (frame % kClickableFrames == 0) isClickable = true;
  if (frame % kIconFrames == 0 && mRawImage() && PromoteManager::Instance()) SetGameIcon();
}

// Without a manager, an image or a model the present icon simply stays.
void EmbededMoreGameScript::SetGameIcon() {
  PromoteManager* worker = PromoteManager::Instance();
  WebImage* image = mRawImage();
  if (!worker || !image) return;
  std::shared_ptr<DisplayModel> m = worker->GetRandomIcon(true);
  if (!m) return;
  // A picture already loaded is used directly; otherwise the image gets the address to fetch.
  if (m->icon) image->set_texture(m->icon);
  else image->url = m->iconUrl;
  if (IsShowAdCornerMark && m->markType == "ad") SetCornerMark("ad", kMarkRoundAngle);
  image->Radius = static_cast<float>(m->roundAngle);
  image->SetVerticesDirty();
  // An empty link leaves mCurrentUrl at the last link that was set.
  if (m->link.empty()) {
    PromoteManager::Log("MoreGame Internal open default: " + mCurrentUrl);
  } else {
    PromoteManager::Log("MoreGame Internal open: " + m->link);
    mCurrentUrl = m->link;
  }
}

// Creates the mark as a child on first use and afterwards reuses it, but texture, place, size and
// radii are worked out again on each call, so the mark follows a resized icon.
void EmbededMoreGameScript::SetCornerMark(const std::string& markType, float roundAngle) {
  WebImage* icon = mRawImage();
  if (!mMarker_) {
    if (!icon) {
      PromoteManager::LogError("No find ad conrner mark resource!");
      return;
    }
    auto* go = GameObject::Create("AdCornerMark", gameObject());
    auto* mark = go->AddComponent<CornerRoundedRawImage>();
    auto* rt = engine::ui::RectOf(go);
    rt->set_pivot({0, 0});
    rt->set_localScale(engine::Vector3::one);
    rt->set_localRotation(engine::Quaternion::identity);
    mMarker_ = mark;
  }
  CornerRoundedRawImage* mark = mMarker_.get();
  if (!mark->texture() || mark->texture()->name() != markType) {
    // For Chinese, "ad" becomes "adcn". If the resource is missing, the mark keeps the texture it
    // has.
    const std::string name = I18N::isChinese() ? markType + "cn" : markType;
    if (auto texture = engine::Resources::Load<engine::Texture2D>(name)) {
      mark->set_texture(texture);
      mark->SetNativeSize();
    }
  }
  auto* rt = engine::ui::RectOf(mark->gameObject());
  const engine::Rect area = icon ? icon->rectTransform()->rect() : engine::Rect();
  const float w = area.width, h = area.height;
  rt->set_anchorMin({0.5f, 0.5f});
  rt->set_anchorMax({0.5f, 0.5f});
  // The mark's pivot is its bottom left corner, so on a 100 by 100 icon with a centred pivot it
  // sits at (-50, -50), corner on corner.
  rt->set_localPosition(engine::Vector3(-w / 2.f, -h / 2.f, 0.f));
  // Width is a share of the icon's and height keeps the texture's proportions: at scale 0.3 a 100
  // wide icon and a 60 by 30 texture give 30 by 15. The width check prevents a division by zero.
  if (auto texture = mark->texture(); texture && texture->width() > 0) {
    const float width = w * CornerSizeScale;
    rt->set_sizeDelta({width, width * static_cast<float>(texture->height()) / static_cast<float>(texture->width())});
  }
  // Bottom left is the corner shared with the icon, so it alone is rounded.
  mark->SetRadii({0, 0, 0, roundAngle});
}

void EmbededMoreGameScript::PlayClickSound() {
  auto clip = engine::Resources::Load<engine::AudioClip>("Audio/button");
  if (engine::AudioSource* source = audioSource(); source && clip) source->PlayOneShot(clip);
}

void EmbededMoreGameScript::OnIconPointerUp() {
  // The release that ends a drag is used up here: it clears the flag and opens nothing, and the
  // next plain tap works again.
  if (isDragged) {
    isDragged = false;
    return;
  }
  if (!isClickable) return;
  PlayClickSound();
  // Closed before the parental gate is shown, so a refused gate uses up the window as well.
  isClickable = false;
  SettingAsset* settings = SettingReader::ScriptableObject();
  if (settings && settings->IsParentControlEnable) {
    const bool landscape = engine::Screen::height() < engine::Screen::width();
    engine::ui::Canvas* canvas = nullptr;
    // The canvas on the topmost object is preferred; the nearest one above the icon is the
    // fallback when the root carries none.
    if (engine::Transform* top = transform()->root()) canvas = top->gameObject()->GetComponent<engine::ui::Canvas>();
    if (!canvas) canvas = gameObject()->GetComponentInParent<engine::ui::Canvas>();
    engine::Ref<EmbededMoreGameScript> self(this);
    // The answer comes later, so the icon may be gone by then; the dialog opens only if it still
    // exists and the gate was passed.
    TAMSEL::MODULE::ParentControlManager::Show(landscape, [self](bool ok) {
      if (EmbededMoreGameScript* icon = self.get(); icon && ok) icon->OnMoreGameClicked();
    }, canvas, nullptr);
    return;
  }
  OnMoreGameClicked();
}

void EmbededMoreGameScript::OnMoreGameClicked() {
  ZNUtils::ShowMoreGameDialog("", "");
  PromoteManager* worker = PromoteManager::Instance();
  // The dialog opens in any case, but the click is reported only once the manager's entry data is
  // ready.
  if (worker && worker->IsEntryDataReady()) ZNUtils::ReportMoreGameClick(MoreGameTypeName(moreGameType));
}

// ---------------------------------------------------------------- DragScrollRect

void DragScrollRect::Awake() {
  // A scroll view assigned in the scene is kept; the search through the parents just fills an
  // empty field.
  if (!scrollRect) scrollRect = gameObject()->GetComponentInParent<engine::ui::ScrollRect>();
  embededMoreGameScript = GetComponent<EmbededMoreGameScript>();
}

void DragScrollRect::OnBeginDrag(PointerEventData& e) {
  m_DragEnabled = true;
  isDragged = true;
  if (engine::ui::ScrollRect* s = scrollRect.get()) s->OnBeginDrag(e);
}

void DragScrollRect::OnDrag(PointerEventData& e) {
  if (!m_DragEnabled) return;
  engine::ui::ScrollRect* s = scrollRect.get();
  // If the scroll view goes away or is disabled during a drag, forwarding stops until OnBeginDrag
  // enables it again, even if the view comes back meanwhile.
  if (!s || !s->isActiveAndEnabled()) {
    m_DragEnabled = false;
    return;
  }
  s->OnDrag(e);
}

void DragScrollRect::OnEndDrag(PointerEventData& e) {
  if (engine::ui::ScrollRect* s = scrollRect.get()) s->OnEndDrag(e);
}

void DragScrollRect::OnPointerUp(PointerEventData& e) {
  // The release after a drag is swallowed once. Without a drag it goes to the object's listener,
  // where the icon has registered its own release handler.
  if (isDragged) {
    isDragged = false;
    return;
  }
  EventTriggerListener::Get(gameObject())->OnPointerUp(e);
}

}  // namespace MoreGame

/*
 * Builds the panel's behaviour from a table: Awake walks the container's children, and BindEntry
 * looks each one up by object name, fills its label and binds its tap. Show stores the links and
 * the home handler, which the table's functions read only when tapped. Each tap on a table entry
 * goes through CommonStep, which reports it, plays the sound and may start closing, and then runs
 * the entry's own action. The manager picks the layout from the values it is given, so the entries
 * on screen and the links behind them come from the same call.
 */
#include "panels/GameSettingPanel.h"

#include <limits>

#include "core/Extensions.h"
#include "core/I18N.h"
#include "engine/assets/Resources.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Screen.h"
#include "engine/render/SpriteDecoder.h"
#include "engine/tween/TweenExtensions.h"
#include "engine/ui/Text.h"
#include "shell/ZNSound2D.h"
#include "shell/ZNUtils.h"

namespace TAMSEL::MODULE {

namespace {

using Panel = GameSettingPanelScript;

constexpr int kActionSendMail = 2;

// One row per known entry. The field is a pointer to member, which lets BindEntry store the image
// without a branch for each name; closes makes the tap close the panel as well; a null tap stands
// for ToggleMusic.
struct Entry {
  const char* name;
  engine::Ref<engine::ui::Image> Panel::*field;
  const char* textKey;
  bool closes;
  void (*tap)(Panel& panel);
};

// The first column must equal the object's name in the layout exactly, since an entry without a
// row gets neither label nor tap here.
const Entry kEntries[] = {
    {"home", &Panel::homeBtn, "HOME_NAME", false,
     [](Panel& p) {
       if (p.mOnClickHome) {
         // The copy keeps the function alive even if it replaces mOnClickHome while running.
         auto home = p.mOnClickHome;
         home();
       }
     }},
    {"music", &Panel::musicBtn, "MUSIC_NAME", false, nullptr},  // toggles the music (member)
    {"follow", &Panel::followBtn, "FOLLOW_US", false, [](Panel& p) { ZNUtils::OpenURL(p.mFollowUrl, false); }},
    {"contactus", &Panel::contactBtn, "CONTACT_US", false,
     [](Panel& p) { ZNUtils::CallAction_Void(kActionSendMail, p.mContactUrl); }},
    {"rateus", &Panel::rateUsBtn, "RATE_US", false,
     [](Panel& p) { ZNUtils::PromptForRating("", "", p.mRateUsUrl, false); }},
    {"forparents", &Panel::forparentsBtn, "FOR_PARENTS", false,
     [](Panel& p) { ZNUtils::OpenURL(p.mForParentsUrl, true); }},
    {"userterms", &Panel::usertermsBtn, "TERMS_USE", false, [](Panel& p) { ZNUtils::OpenURL(p.mUserTermsUrl, true); }},
    {"privacy", &Panel::privacyBtn, "PRIVACY_POLICE", false, [](Panel& p) { ZNUtils::OpenURL(p.mPrivacyUrl, true); }},
    {"show", &Panel::showBtn, "SHOW_NAME", true,
     [](Panel& p) { ZNUtils::ShowAwardDialog(p.mAppId, GameSettingManager::AwardPageUrl()); }},
};

// The result points into the static table, so the tap handlers can hold it for as long as they
// live.
const Entry* FindEntry(const std::string& name) {
  for (const Entry& e : kEntries)
    if (name == e.name) return &e;
  return nullptr;
}

// Gives null for a missing object or too few children, which lets callers probe layouts that
// differ.
engine::GameObject* Child(engine::GameObject* go, int index) {
  engine::Transform* t = go ? go->transform() : nullptr;
  if (!t || index >= t->childCount()) return nullptr;
  return t->GetChild(index)->gameObject();
}

template <typename T>
T* ChildComponent(engine::GameObject* go, int index) {
  engine::GameObject* child = Child(go, index);
  return child ? child->GetComponent<T>() : nullptr;
}

std::shared_ptr<engine::Sprite> LoadSprite(const std::string& path) {
  // Called before each load, so the sprite decoder is registered by the time one is needed.
  engine::RegisterSpriteDecoder();
  return engine::Resources::Load<engine::Sprite>(path);
}

}  // namespace

// A child of the expected kind replaces the reference the layout brought; otherwise that reference
// stays. The container must be settled before the loop below, which binds its children.
void GameSettingPanelScript::Awake() {
  engine::GameObject* root = gameObject();
  if (auto* body = ChildComponent<engine::ui::RectTransform>(root, 1)) container = body;
  if (auto* mask = ChildComponent<engine::ui::RectTransform>(root, 2)) maskLayer = mask;
  // PlaySound plays through this source, and the base never adds one.
  if (!mAudioSource()) root->AddComponent<engine::AudioSource>();
  engine::ui::RectTransform* body = container.get();
  if (!body) {
    engine::Log::Error("GameSettingPanelScript: the layout of " + root->name() + " has no container (child 1)");
    return;
  }
  const int count = body->childCount();
  for (int i = 0; i < count; ++i) BindEntry(body->GetChild(i)->gameObject());
}

// Handles the close button first, as it has no row in the table, then does the work common to all
// rows, and last the icons of music and follow.
void GameSettingPanelScript::BindEntry(engine::GameObject* entry) {
  const std::string& name = entry->name();
  engine::Ref<Panel> self(this);
  if (name == "closeBtn") {
    closeBtn = entry->GetComponent<engine::ui::Graphic>();
    TollbrookMain::Extensions::OnUpClick(
        entry,
        [self](engine::GameObject*, engine::ui::PointerEventData*) {
          if (Panel* panel = self.get()) panel->OnCloseEntry();
        },
        true);
    return;
  }
  const Entry* e = FindEntry(name);
  if (!e) return;  // other entries are the layout's own
  // The label is child 1, so an entry with fewer than two children has none to fill.
  if (engine::Transform* t = entry->transform(); t->childCount() >= 2) {
    if (auto* label = ChildComponent<engine::ui::Text>(entry, 1)) {
      if (auto font = I18N::Font(true)) label->set_font(font);
      label->set_color(engine::Color(0.176f, 0.176f, 0.176f, 1.f));
      label->set_text(I18N::Get(e->textKey));
    }
  }
  // For "rateus" this sets rateUsBtn.
  this->*(e->field) = entry->GetComponent<engine::ui::Image>();
  if (name == "music") {
    // Both sprites must be loaded before ShowMusicIcon chooses between them.
    mMusicOn = LoadSprite("imgs/music_on");
    mMusicOff = LoadSprite("imgs/music_off");
    musicIcon = ChildComponent<engine::ui::Image>(entry, 2);
    ShowMusicIcon();
  } else if (name == "follow") {
    followIcon = ChildComponent<engine::ui::Image>(entry, 0);
    if (engine::ui::Image* icon = followIcon.get())
      icon->set_sprite(LoadSprite(I18N::isChinese() ? "imgs/tik_tok" : "imgs/corvida"));
  }
  TollbrookMain::Extensions::OnUpClick(
      entry,
      [self, e](engine::GameObject* tapped, engine::ui::PointerEventData*) {
        Panel* panel = self.get();
        if (!panel) return;
        // Runs before the entry's own action, so "show" has begun closing the panel when the award
        // dialog is asked for.
        panel->CommonStep(tapped, e->closes);
        if (e->tap) e->tap(*panel);
        else panel->ToggleMusic();
      },
      true);
}

void GameSettingPanelScript::OnCloseEntry() {
  PlaySound("close");
  StartRoutine(Close(mOrigin));
}

void GameSettingPanelScript::CommonStep(engine::GameObject* entry, bool closing) {
  engine::Ref<engine::GameObject> alive(entry);  // the script's handler may destroy it
  if (OnClickedBtn) {
    auto clicked = OnClickedBtn;
    clicked(entry->name());
  }
  // With the entry gone, the tween, the sound and the closing are skipped.
  if (!alive) return;
  engine::DOKill(entry->transform());
  PlaySound("button");
  if (closing) StartRoutine(Close(mOrigin));
}

void GameSettingPanelScript::ToggleMusic() {
  // denorm_min is the smallest float above zero, so with no negative volumes this is true only at
  // 0. A volume of 0.3 counts as on and goes to 0; the next tap sets 1, not 0.3.
  if (engine::AudioListener::volume() < std::numeric_limits<float>::denorm_min()) {
    engine::AudioListener::set_volume(1.f);
    // ZNSound2D has a mute of its own, which is switched together with the listener's volume.
    ZNSound2D::set_Mute(false);
  } else {
    engine::AudioListener::set_volume(0.f);
    ZNSound2D::set_Mute(true);
  }
  ShowMusicIcon();
}

void GameSettingPanelScript::ShowMusicIcon() {
  engine::ui::Image* icon = musicIcon.get();
  if (!icon) return;
  // Read from the listener with the same test as ToggleMusic, not from a flag, so the icon is also
  // right when the volume was set elsewhere before the panel opened.
  const bool silent = engine::AudioListener::volume() < std::numeric_limits<float>::denorm_min();
  icon->set_sprite(silent ? mMusicOff : mMusicOn);
}

// Stores everything before the animation starts. Most parameters are strings in a row, and their
// order differs from the manager's Show, so a swapped pair would still compile.
void GameSettingPanelScript::Show(engine::ui::Canvas* renderCanvas, const std::string& appId,
                                  const std::string& followUrl, const std::string& contactUrl,
                                  const std::string& rateUrl, const std::string& forparentsUrl,
                                  const std::string& usertermsUrl, const std::string& privacyUrl,
                                  std::function<void()> onClickHome, engine::Transform* tran) {
  mRenderCanvas = renderCanvas;
  mAppId = appId;
  mFollowUrl = followUrl;
  mContactUrl = contactUrl;
  mRateUsUrl = rateUrl;
  mForParentsUrl = forparentsUrl;
  mUserTermsUrl = usertermsUrl;
  mPrivacyUrl = privacyUrl;
  mOnClickHome = std::move(onClickHome);
  mOrigin = tran;
  StartRoutine(Open(tran));
}

std::string GameSettingManager::AwardPageUrl() {
  // The path brings its own slash, so a host that ends in one or more slashes still gives a single
  // one at the join.
  std::string host = awardPageHost;
  while (!host.empty() && host.back() == '/') host.pop_back();
  return host + kAwardPagePath;
}

// The order of the four flags is part of the resource name and must match the layouts. Home and
// rate alone on a tall screen give "GameSetting_1010p".
std::string GameSettingManager::LayoutName(bool home, bool show, bool rate, bool follow, bool landscape) {
  std::string name = "GameSetting_";
  for (bool fact : {home, show, rate, follow}) name += fact ? '1' : '0';
  name += landscape ? 'l' : 'p';
  return name;
}

GameSettingPanelScript* GameSettingManager::Show(const std::string& privacyUrl, const std::string& userTermsUrl,
                                                 const std::string& forparentsUrl, std::function<void()> onClickHome,
                                                 engine::ui::Canvas* renderCanvas, const std::string& appId,
                                                 const std::string& rateUrl, const std::string& followUrl,
                                                 const std::string& contactUrl) {
  // Must come before onClickHome is moved away below, since its presence decides the first digit.
  // Empty strings count as absent, and a square screen takes the "p" layout. The contact, parents,
  // terms and privacy links do not affect the choice.
  const std::string layout =
      LayoutName(static_cast<bool>(onClickHome), !appId.empty(), !rateUrl.empty(), !followUrl.empty(),
                 engine::Screen::width() > engine::Screen::height());
  auto* panel = InstantiatePanel<GameSettingPanelScript>(layout, renderCanvas, {0, 0, 0});
  // The null origin is kept in mOrigin, so closing has no target to move towards either.
  panel->Show(renderCanvas, appId, followUrl, contactUrl, rateUrl, forparentsUrl, userTermsUrl, privacyUrl,
              std::move(onClickHome), nullptr);
  return panel;
}

}  // namespace TAMSEL::MODULE

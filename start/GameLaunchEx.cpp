/*
 * Prepares the launch screen and sets up the debug switches. Awake shows the children that fit the
 * language and channel and starts the tracking helpers; Start then sets input and two stored
 * preferences. FinishLaunch is static and runs apart from both, at the end of GameLaunch's
 * routine: it registers one sequence that switches the logger and another that switches the logger
 * together with the debug console.
 */
#include "start/GameLaunchEx.h"

#include <algorithm>

#include "core/SettingReader.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Prefs.h"
#include "engine/core/World.h"
#include "engine/net/DebugConsole.h"
#include "painting/coloring_server/UploadDataHelper.h"
#include "promotion/PromoteManager.h"
#include "promotion/QuillmereHelper.h"
#include "promotion/SdkWrappers.h"
#include "promotion/ui/PromoteUIManager.h"
#include "shell/ZNChannelUtils.h"
#include "shell/ZNUtils.h"
#include "shell/lua/QualaManager.h"
#include "shell/lua/QualaManagerMain.h"

namespace {

using Pos = RuntimeDebug::CommandPosEnum;

constexpr const char* kAppStore = "APP_STORE";

// The numbers are cast straight to the enum, so they depend on its values. Order and repeats are
// kept: 3, 7, 5, 1, 3 gives five entries, the first equal to the last.
std::vector<Pos> Sequence(std::initializer_list<int> anchors) {
  std::vector<Pos> out;
  for (int a : anchors) out.push_back(static_cast<Pos>(a));
  return out;
}

// The more-games handler is subscribed once per run, however many launch
// screens are made.
engine::HandlerId g_moreGames = 0;

void HookReset() {
  static bool hooked = [] {
    // The id is cleared with the world; if it were kept, Awake would take the handler as
    // subscribed and skip it in the next run.
    engine::World::hooks().reset.Add([] { g_moreGames = 0; });
    return true;
  }();
  (void)hooked;
}

void SetActive(engine::GameObject* root, const char* name, bool active) {
  // An empty name means the pair has no such child: logo_word has no Chinese partner, so in
  // Chinese it is hidden and nothing replaces it. A name not found under the root is passed over
  // as well.
  if (!*name) return;
  if (engine::GameObject* child = ZNUtils::FindGameObjectByNameInAllChildren(root, name)) child->SetActive(active);
}

}  // namespace

const std::vector<GameLaunchEx::LanguagePair>& GameLaunchEx::LanguageChildren() {
  static const std::vector<LanguagePair> pairs = {{"Lable", "Lable_zh"},
                                                  {"logo", "logo_zh"},
                                                  {"bg", "bg_zh"},
                                                  {"launchloading", "launchloading_zh"},
                                                  {"Tamselgame", "Tamselgame_zh"},
                                                  {"launchwait", "launchwait_zh"},
                                                  {"logo_word", ""}};
  return pairs;
}

const std::vector<std::string>& GameLaunchEx::TipChannels() {
  static const std::vector<std::string> channels = {"AUDIT", "MEIZU", "HIAPP",     "M4399", "XIAOMI",
                                                    "ALI",   "WANDOUJIA", "OPPO", "VIVO",  "TOUTIAO"};
  return channels;
}

std::vector<Pos> GameLaunchEx::DefaultLogSwitchSequence() { return Sequence({3, 7, 5, 1, 3}); }
std::vector<Pos> GameLaunchEx::ConsoleSwitchSequence() { return Sequence({1, 5, 3, 7, 1}); }

void GameLaunchEx::Awake() {
  HookReset();
  const bool chinese = ZNChannelUtils::GetLanguageByChannel() == engine::SystemLanguage::Chinese;
  for (const LanguagePair& pair : LanguageChildren()) {
    SetActive(gameObject(), pair.other, !chinese);
    SetActive(gameObject(), pair.chinese, chinese);
  }
  const std::string channel = ZNUtils::GetChannelName();
  const auto& tips = TipChannels();
  // The listed channels show the tip in either language, the app store only in Chinese.
  const bool tip = std::find(tips.begin(), tips.end(), channel) != tips.end() || (chinese && channel == kAppStore);
  SetActive(gameObject(), "launchtip", tip);

  // An empty key is the deployment's (a build setting, never logged).
  TAMSEL::QuillmereHelper::Init(kTrackingAppId, "");
  TAMSEL::QuillmereHelper::TriggerAppStartEvent();
  if (channel != kAppStore && !g_moreGames) {
    g_moreGames = ZNUtils::OnMoreGameButtonClickedCallback().Add([] {
      engine::Log::Info("Show MoreGame: Send QM Event!");
      TAMSEL::QuillmereHelper::Track("moreGames", {});
    });
  }
  TAMSEL::ValtraceEventHelper::Init("", kAndroidPackageId);
  Game::ColoringDraw::Data::UploadDataHelper::Init();
  if (channel != kAppStore) ZNUtils::SetTamselNativeAndroidVersion(kNativeVersion);
}

void GameLaunchEx::Start() {
  engine::Input::set_multiTouchEnabled(false);
  engine::Prefs::SetInt("ShowPreview", 1);
  engine::Prefs::SetInt("EnterGlimmeringSence", 0);
}

void GameLaunchEx::SwitchDebugConsole(bool on) {
  // The logger follows the console both ways: switching the console off also disables logging that
  // the separate log switch had enabled.
  engine::Log::SetEnabled(on);
  if (on)
    engine::DebugConsole::Start(kDebugConsolePort, true);
  else
    engine::DebugConsole::Stop();
  // Texts run as text through the environments' caught path; errors are logged.
  engine::DebugConsole::RegisterCommand(kDebugConsolePrefix, kContainerCommand, [](const std::string& text) {
    // The environment is looked up at each command, so the text goes to the one present at that
    // moment. DONE only acknowledges the command: a script error or an absent environment gives
    // the same reply.
    if (QualaManagerMain* env = QualaManagerMain::InstanceFor("DebugConsole")) env->SafeDoString(text, true);
    return std::string("DONE");
  });
  engine::DebugConsole::RegisterCommand(kDebugConsolePrefix, kGameCommand, [](const std::string& text) {
    if (QualaManager* env = QualaManager::InstanceFor("DebugConsole")) env->SafeDoString(text, true);
    return std::string("DONE");
  });
}

void GameLaunchEx::FinishLaunch() {
  MoreGame::PromoteManager::set_isPromoteLogEnabled(true);
  std::vector<Pos> logSequence;
  if (SettingAsset* settings = SettingReader::ScriptableObject()) {
    // The default is written back into the settings object, so later readers of it see the
    // sequence in use; without settings only the local copy is filled.
    if (settings->CommandPostions.empty()) settings->CommandPostions = DefaultLogSwitchSequence();
    logSequence = settings->CommandPostions;
  } else {
    logSequence = DefaultLogSwitchSequence();
  }
  if (!logSequence.empty())
    RuntimeDebug::CreateRuntimeCommand(kLogSwitchName, logSequence, [](bool on) { engine::Log::SetEnabled(on); });
  RuntimeDebug::CreateRuntimeCommand(kConsoleSwitchName, ConsoleSwitchSequence(), &SwitchDebugConsole);
  MoreGame::PromoteUIManager::InitCallback();
}

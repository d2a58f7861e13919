/*
 * Registers the shell's classes for Lua and holds the entry point that runs all the binding parts.
 * RegisterShellBindings asks for the core bindings, leaves if ZNUtils is already in the registry,
 * binds ZNUtils and then runs the five parts, some of which reopen that class by name to add
 * members. BindRootAndSound, defined here, covers the root object, sound, channel and ad classes.
 * Where arguments may be left out, a lambda stands between Lua and C++ and fills in the defaults.
 */
#include "shell/lua/ShellBindings.h"
#include "shell/lua/ShellBindingParts.h"

namespace shell_parts {

// ---- root object, sound, channel and ad bridges ---------------------------------

void BindRootAndSound() {
  // The strings are what scripts write and the enumerators supply the values, so an enumerator can
  // be renamed in C++ without touching scripts, while a changed string breaks them.
  lua::Enum<MoreGameEvent>("MoreGameEvent")
      .Value("Show", MoreGameEvent::Show)
      .Value("Close", MoreGameEvent::Close)
      .Value("Selected", MoreGameEvent::Selected);

  // AppInstance has a getter only, so scripts can obtain the root object but not replace it. The
  // three events belong to an instance, so a script subscribes through an application object,
  // unlike the static OnMuteCallback of the sound class below.
  lua::Bind<ZNApplication>("ZNApplication")
      .Base<engine::Component>()
      .StaticField("kObjectName", &ZNApplication::kObjectName)
      .StaticProperty("AppInstance", &ZNApplication::AppInstance)
      .Event("onApplicationDidEnterBackground", &ZNApplication::onApplicationDidEnterBackground)
      .Event("onApplicationWillEnterForeground", &ZNApplication::onApplicationWillEnterForeground)
      .Event("onMoreGameEventCallback", &ZNApplication::onMoreGameEventCallback)
      .Method("ApplicationDidEnterBackground", &ZNApplication::ApplicationDidEnterBackground)
      .Method("ApplicationWillEnterForeground", &ZNApplication::ApplicationWillEnterForeground)
      .Method("OnApplicationStart", &ZNApplication::OnApplicationStart)
      .Method("OnMoreGameEvent", &ZNApplication::OnMoreGameEvent)
      .Method("Native_Callback", &ZNApplication::Native_Callback);

  lua::Record<PlayingEffectInfo>("PlayingEffectInfo")
      .Field("Source", &PlayingEffectInfo::Source)
      .Field("StartTime", &PlayingEffectInfo::StartTime)
      .Field("IsInPool", &PlayingEffectInfo::IsInPool)
      .Field("KeyEffectId", &PlayingEffectInfo::KeyEffectId)
      .Field("IsPause", &PlayingEffectInfo::IsPause);

  using Clip = std::shared_ptr<engine::AudioClip>;
  // The play functions come in two forms, one taking a name and one taking a clip held in a
  // shared_ptr. Trailing arguments may be left out: volume becomes 1, delay 0 and loop false. The
  // lambdas have to state these values, because a function pointer carries no C++ default
  // arguments. A changed default must be changed in both forms, or the same script call would
  // behave differently for a name and a clip.
  lua::Bind<ZNSound2D>("ZNSound2D")
      .Base<engine::Component>()
      .StaticField("audioClipPathPrefix", &ZNSound2D::audioClipPathPrefix)
      .StaticEvent("OnMuteCallback", &ZNSound2D::OnMuteCallback)
      .StaticField("EFFECT_SOURCE_POOL_SIZE", &ZNSound2D::EFFECT_SOURCE_POOL_SIZE)
      .StaticField("EFFECT_MIN_PLAY_TIME", &ZNSound2D::EFFECT_MIN_PLAY_TIME)
      .StaticField("kMuteKey", &ZNSound2D::kMuteKey)
      .StaticField("kMuteSoundEffectKey", &ZNSound2D::kMuteSoundEffectKey)
      .StaticField("kMuteBackgroundKey", &ZNSound2D::kMuteBackgroundKey)
      .StaticMethod("PlayBackgroundMusic",
                    [](const std::string& name, std::optional<float> volume, std::optional<float> delay) {
                      // With only a name given, both optionals are empty and the call goes on with
                      // volume 1 and delay 0; a name and 0.5 give volume 0.5 and still delay 0.
                      ZNSound2D::PlayBackgroundMusic(name, volume.value_or(1.f), delay.value_or(0.f));
                    })
      .StaticMethod("PlayBackgroundMusic",
                    [](const Clip& clip, std::optional<float> volume, std::optional<float> delay) {
                      ZNSound2D::PlayBackgroundMusic(clip, volume.value_or(1.f), delay.value_or(0.f));
                    })
      .StaticMethod("SetBackgroundMusicVolume", &ZNSound2D::SetBackgroundMusicVolume)
      .StaticMethod("StopBackgroundMusic", &ZNSound2D::StopBackgroundMusic)
      .StaticMethod("PauseBackgroundMusic", &ZNSound2D::PauseBackgroundMusic)
      .StaticMethod("ResumeBackgroundMusic", &ZNSound2D::ResumeBackgroundMusic)
      .StaticMethod("PlayEffect",
                    [](const std::string& name, std::optional<bool> loop, std::optional<float> volume,
                       std::optional<float> delay) {
                      // The optionals are positional: loop comes before volume, so a name, false
                      // and 0.3 give no loop, volume 0.3 and delay 0. Unlike the background music
                      // calls, this one passes the result back to Lua.
                      return ZNSound2D::PlayEffect(name, loop.value_or(false), volume.value_or(1.f), delay.value_or(0.f));
                    })
      .StaticMethod("PlayEffect",
                    [](const Clip& clip, std::optional<bool> loop, std::optional<float> volume,
                       std::optional<float> delay) {
                      return ZNSound2D::PlayEffect(clip, loop.value_or(false), volume.value_or(1.f), delay.value_or(0.f));
                    })
      .StaticMethod("PlayEffectOneShot",
                    [](const std::string& name, std::optional<float> volume) {
                      // The one-shot form has no loop or delay and returns nothing, so a script
                      // gets no value from it, as it does from PlayEffect.
                      ZNSound2D::PlayEffectOneShot(name, volume.value_or(1.f));
                    })
      .StaticMethod("PlayEffectOneShot",
                    [](const Clip& clip, std::optional<float> volume) {
                      ZNSound2D::PlayEffectOneShot(clip, volume.value_or(1.f));
                    })
      .StaticMethod("StopEffect", &ZNSound2D::StopEffect)
      .StaticMethod("StopAllEffect", &ZNSound2D::StopAllEffect)
      .StaticMethod("IsPlaying", &ZNSound2D::IsPlaying)
      .StaticMethod("PauseEffect", &ZNSound2D::PauseEffect)
      .StaticMethod("ResumeEffect", &ZNSound2D::ResumeEffect)
      .StaticMethod("FindEffect", &ZNSound2D::FindEffect)
      .StaticProperty("Mute", &ZNSound2D::Mute, &ZNSound2D::set_Mute)
      .StaticProperty("MuteSoundEffect", &ZNSound2D::MuteSoundEffect, &ZNSound2D::set_MuteSoundEffect)
      .StaticProperty("MuteBackground", &ZNSound2D::MuteBackground, &ZNSound2D::set_MuteBackground)
      .StaticMethod("CreateAudioListener", &ZNSound2D::CreateAudioListener)
      .StaticMethod("RemoveAudioListener", &ZNSound2D::RemoveAudioListener)
      .Method("StopEffectImmediate", &ZNSound2D::StopEffectImmediate)
      .Method("StopAllEffectImmediate", &ZNSound2D::StopAllEffectImmediate)
      .Method("QueryEffect", &ZNSound2D::QueryEffect)
      .Method("InitAudioListener", &ZNSound2D::InitAudioListener)
      .Method("DeleteAudioListener", &ZNSound2D::DeleteAudioListener);

  // All entries are static, so scripts use the class itself and need no object.
  lua::Bind<ZNChannelUtils>("ZNChannelUtils")
      .StaticField("kJavaClass", &ZNChannelUtils::kJavaClass)
      .StaticField("kMethod", &ZNChannelUtils::kMethod)
      .StaticMethod("CallAction_RetStr", &ZNChannelUtils::CallAction_RetStr)
      .StaticMethod("CallAction_RetBool", &ZNChannelUtils::CallAction_RetBool)
      .StaticMethod("IsAllowInfo", &ZNChannelUtils::IsAllowInfo)
      .StaticMethod("IsAllowLikeUs", &ZNChannelUtils::IsAllowLikeUs)
      .StaticMethod("IsAllowContactUs", &ZNChannelUtils::IsAllowContactUs)
      .StaticMethod("IsAllowRateUs", &ZNChannelUtils::IsAllowRateUs)
      .StaticMethod("IsAllowReadBtn", &ZNChannelUtils::IsAllowReadBtn)
      .StaticMethod("IsAllowForParent", &ZNChannelUtils::IsAllowForParent)
      .StaticMethod("IsNotchScreen", &ZNChannelUtils::IsNotchScreen)
      .StaticMethod("GetNotchWidth", &ZNChannelUtils::GetNotchWidth)
      .StaticMethod("GetLanguageByChannel", &ZNChannelUtils::GetLanguageByChannel)
      .StaticMethod("IsAllowMoreGame", &ZNChannelUtils::IsAllowMoreGame);

  // The functions are bound as plain pointers, so a default argument in their C++ declarations
  // would not reach Lua; making one optional for scripts takes a lambda, as in the sound class.
  lua::Bind<ZNAdUtils>("ZNAdUtils")
      .StaticField("kJavaClass", &ZNAdUtils::kJavaClass)
      .StaticField("kMethod", &ZNAdUtils::kMethod)
      .StaticField("IOSInGameEnabled", &ZNAdUtils::IOSInGameEnabled)
      .StaticMethod("CallAction_Void", &ZNAdUtils::CallAction_Void)
      .StaticMethod("ShowChartboost", &ZNAdUtils::ShowChartboost)
      .StaticMethod("SetAdSwitch", &ZNAdUtils::SetAdSwitch);
  lua::Enum<ZNAdUtils::ChartboostLevel>("ZNAdUtils.ChartboostLevel")
      .Value("LEVEL_START_UP", ZNAdUtils::ChartboostLevel::LEVEL_START_UP)
      .Value("LEVEL_CLICK_PLAY_BUTTON", ZNAdUtils::ChartboostLevel::LEVEL_CLICK_PLAY_BUTTON)
      .Value("LEVEL_RESUME", ZNAdUtils::ChartboostLevel::LEVEL_RESUME)
      .Value("LEVEL_PICTURE", ZNAdUtils::ChartboostLevel::LEVEL_PICTURE)
      .Value("LEVEL_LOADING_IN_GAME", ZNAdUtils::ChartboostLevel::LEVEL_LOADING_IN_GAME)
      .Value("LEVEL_LOADING_OUT_GAME", ZNAdUtils::ChartboostLevel::LEVEL_LOADING_OUT_GAME);
}

}  // namespace shell_parts

void RegisterShellBindings() {
  using namespace shell_parts;
  // Comes before the early return, so the core bindings are asked for on each call, even when the
  // shell's own are in place. They also have to precede the binds below, which name
  // engine::Component as a base.
  RegisterCoreBindings();
  // The registry is the record of what is bound, so this runs again after ResetBindings().
  if (engine::lua::detail::Registry::Get().FindClass(typeid(ZNUtils))) return;
  // All static: the one shared instance carries no state, so Lua may hold it.
  lua::Bind<ZNUtils>("ZNUtils").LongLived().StaticProperty("SharedInstance", [] {
    // Returns the address, so Lua works on the shared object itself and not on a copy.
    return &ZNUtils::SharedInstance();
  });
  // The check above looks at ZNUtils alone, so that one class stands for all five parts. A new
  // part needs its call here, after the bind that creates the class.
  BindNativeCalls();
  BindNativeMessages();
  BindLocalUtils();
  BindFileAndMathUtils();
  // This part binds classes of its own and adds nothing to ZNUtils.
  BindRootAndSound();
}

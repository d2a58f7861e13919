#pragma once
// The app's music and sound-effect player, a component on the root object.
// One music source; effects get ids and sources, two of which are kept for
// reuse. Three mute switches live in the preferences store.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"

// One started effect.
struct PlayingEffectInfo {
  engine::Ref<engine::AudioSource> Source;
  float StartTime = 0.f;  // unscaled seconds since start-up
  bool IsInPool = false;  // kept for reuse, never destroyed
  int KeyEffectId = 0;
  bool IsPause = false;
};

class ZNSound2D : public engine::Component {
 public:
  using OnMuteDelegate = std::function<void(bool isMute)>;

  // The asset front door for clips (the sub-game side): content installs it,
  // since the shell cannot reach content. Without it, or when it finds
  // nothing, clips come from the built-in resources.
  static inline std::function<std::shared_ptr<engine::AudioClip>(const std::string& path)> clipSource;

  static inline std::string audioClipPathPrefix = "Audio/";
  static inline engine::Event<bool> OnMuteCallback;
  static constexpr int EFFECT_SOURCE_POOL_SIZE = 2;
  static constexpr float EFFECT_MIN_PLAY_TIME = 0.1f;

  // Preference keys (integers, 1 = on, absent = off).
  static constexpr const char* kMuteKey = "isSound2DMute";
  static constexpr const char* kMuteSoundEffectKey = "isSound2DMuteSoundEffect";
  static constexpr const char* kMuteBackgroundKey = "isSound2DMuteBackground";

  void Awake() override;
  void Start() override;

  // Music. Each static operation does nothing while no player exists.
  static void PlayBackgroundMusic(const std::string& audioClip, float volume = 1.f, float delay = 0.f);
  static void PlayBackgroundMusic(const std::shared_ptr<engine::AudioClip>& audioClip, float volume = 1.f,
                                  float delay = 0.f);
  static void SetBackgroundMusicVolume(float volume);
  static void StopBackgroundMusic();
  static void PauseBackgroundMusic();
  static void ResumeBackgroundMusic();

  // Effects: PlayEffect answers the effect id, or -1.
  static int PlayEffect(const std::string& audioClip, bool loop = false, float volume = 1.f, float delay = 0.f);
  static int PlayEffect(const std::shared_ptr<engine::AudioClip>& audioClip, bool loop = false, float volume = 1.f,
                        float delay = 0.f);
  static void PlayEffectOneShot(const std::string& audioClip, float volume = 1.f);
  static void PlayEffectOneShot(const std::shared_ptr<engine::AudioClip>& audioClip, float volume = 1.f);
  static void StopEffect(int effectId);
  static void StopAllEffect();
  static bool IsPlaying(int effectId);
  static void PauseEffect(int effectId);
  static void ResumeEffect(int effectId);
  static std::optional<PlayingEffectInfo> FindEffect(int effectId);

  // Switches. They work without a player: they are preferences.
  static bool Mute();
  static void set_Mute(bool value);
  static bool MuteSoundEffect();
  static void set_MuteSoundEffect(bool value);
  static bool MuteBackground();
  static void set_MuteBackground(bool value);

  static void CreateAudioListener();
  static void RemoveAudioListener();

  // Instance forms of the static operations.
  void StopEffectImmediate(int effectId);
  void StopAllEffectImmediate();
  std::optional<PlayingEffectInfo> QueryEffect(int effectId) const;
  void InitAudioListener();
  void DeleteAudioListener();

 private:
  int PlayNewEffect(const std::shared_ptr<engine::AudioClip>& clip, bool loop, float volume, float delay);
  // Every second: drops finished sources outside the pool once enough effects pile up.
  void CheckEffectAudioSource();
  void StopEntry(PlayingEffectInfo& info);
  PlayingEffectInfo* Entry(int effectId);
  static std::shared_ptr<engine::AudioClip> LoadClip(const std::string& name);
  static void EnsureResetHook();
  static const bool s_resetHooked;

  static inline engine::Ref<ZNSound2D> s_instance;
  engine::Ref<engine::AudioListener> m_audioListener;
  engine::Ref<engine::AudioSource> m_bgAudioSource;
  int m_lastEffectId = 1024;
  std::map<int, PlayingEffectInfo> m_allEffectDict;

  static inline std::string s_lastPlayingBgMusicName;
  static inline std::shared_ptr<engine::AudioClip> s_ClipBuffer;
  static inline bool muteSoundEffectGetted = false;
  static inline bool muteSoundEffect = false;
  static inline bool muteBackgroundGetted = false;
  static inline bool muteBackground = false;
};

/*
 * Plays music through one audio source and effects through further sources tracked by id in a map,
 * while one-shots are laid over the music source. The first component to wake becomes the player
 * that the static calls use. Calls by name load the clip and pass it to the form taking a clip.
 * Starting an effect first looks for a finished source to reuse, and a repeating check removes
 * surplus ones. The mute switches live in the preferences; two are cached, and a world reset drops
 * these caches together with the player reference and the subscribers.
 */
#include "shell/ZNSound2D.h"

#include "engine/assets/Resources.h"
#include "engine/audio/AudioTypes.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Prefs.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

using engine::AudioClip;
using engine::AudioListener;
using engine::AudioSource;

namespace {

bool ReadSwitch(const char* key) { return engine::Prefs::GetInt(key, 0) == 1; }

void WriteSwitch(const char* key, bool value) {
  // Saved at once, so the choice is not lost if the app ends abruptly.
  engine::Prefs::SetInt(key, value ? 1 : 0);
  engine::Prefs::Save();
}

// Unscaled, so effects keep ageing while game time is slowed or stopped.
float Now() { return engine::Time::unscaledTime(); }

}  // namespace

// Subscribers of OnMuteCallback may come before any player does.
const bool ZNSound2D::s_resetHooked = (EnsureResetHook(), true);

void ZNSound2D::EnsureResetHook() {
  // The local static runs its initialiser on the first call only, so however many callers there
  // are, one hook is added. Calling it from the switch functions also covers use before this
  // file's own statics are set up.
  static bool hooked = [] {
    // A fresh world starts with nothing remembered: the switches are read again.
    engine::World::hooks().reset.Add([] {
      s_instance.reset();
      s_lastPlayingBgMusicName.clear();
      s_ClipBuffer.reset();
      muteSoundEffectGetted = muteSoundEffect = false;
      muteBackgroundGetted = muteBackground = false;
      audioClipPathPrefix = "Audio/";
      OnMuteCallback.Clear();
    });
    return true;
  }();
  (void)hooked;
}

// ------------------------------------------------------------------ life cycle

void ZNSound2D::Awake() {
  EnsureResetHook();
  if (s_instance) return;  // a second player stays inert
  // Clips by name need the clip decoder.
  engine::RegisterAudioTypes();
  s_instance = this;
  InitAudioListener();
  // All sound is heard through the listener, so its volume serves as the master switch. Applying
  // the stored value here makes a muted app start silent.
  AudioListener::set_volume(Mute() ? 0.f : 1.f);

  AudioSource* music = gameObject()->AddComponent<AudioSource>();
  music->set_loop(true);
  music->set_playOnAwake(false);
  music->set_mute(MuteBackground());
  m_bgAudioSource = music;
}

void ZNSound2D::Start() {
  // A second player fails this test and starts no timer.
  if (!s_instance.SameIdentity(this)) return;
  InvokeRepeating([this] { CheckEffectAudioSource(); }, 1.f, 1.f);
}

// ------------------------------------------------------------------ clips

std::shared_ptr<AudioClip> ZNSound2D::LoadClip(const std::string& name) {
  // The same full path goes to both sources: with the default prefix, "click" is looked up as
  // "Audio/click".
  const std::string path = audioClipPathPrefix + name;
  if (clipSource)
    if (auto clip = clipSource(path)) return clip;
  return engine::Resources::Load<AudioClip>(path);
}

// ------------------------------------------------------------------ music

void ZNSound2D::PlayBackgroundMusic(const std::string& audioClip, float volume, float delay) {
  if (!s_instance) return;
  // Asking again for the music already on keeps it going (also while paused).
  if (audioClip == s_lastPlayingBgMusicName) return;
  std::string path = audioClipPathPrefix + audioClip;
  auto clip = LoadClip(audioClip);
  engine::Log::Info("PlayBackgroundMusic " + path);
  if (!clip) {
    engine::Log::Info("ZNSound2D: not found audio clip " + audioClip);
    return;
  }
  // Remembered only once the clip is loaded, so a name that was not found can be asked for again.
  s_lastPlayingBgMusicName = audioClip;
  PlayBackgroundMusic(clip, volume, delay);
}

void ZNSound2D::PlayBackgroundMusic(const std::shared_ptr<AudioClip>& audioClip, float volume, float delay) {
  if (!s_instance) return;
  AudioSource* music = s_instance->m_bgAudioSource.get();
  if (!music) return;
  if (!audioClip) {
    engine::Log::Warning("ZNSound2D: PlayBackgroundMusic without a clip");
    return;
  }
  music->set_clip(audioClip);
  music->set_volume(volume);
  // Muted before it starts, so the backend never hears it unmuted.
  music->set_mute(MuteBackground());
  music->PlayDelayed(delay);
}

void ZNSound2D::SetBackgroundMusicVolume(float volume) {
  if (s_instance && s_instance->m_bgAudioSource) s_instance->m_bgAudioSource->set_volume(volume);
}

void ZNSound2D::StopBackgroundMusic() {
  if (!s_instance) return;
  // Forgetting the name lets the same music be started again after a stop. Pausing keeps the name,
  // so there the way back is ResumeBackgroundMusic.
  s_lastPlayingBgMusicName.clear();
  if (s_instance->m_bgAudioSource) s_instance->m_bgAudioSource->Stop();
}

void ZNSound2D::PauseBackgroundMusic() {
  if (s_instance && s_instance->m_bgAudioSource) s_instance->m_bgAudioSource->Pause();
}

void ZNSound2D::ResumeBackgroundMusic() {
  if (s_instance && s_instance->m_bgAudioSource) s_instance->m_bgAudioSource->UnPause();
}

// ------------------------------------------------------------------ effects

int ZNSound2D::PlayEffect(const std::string& audioClip, bool loop, float volume, float delay) {
  if (!s_instance) return -1;
  auto clip = LoadClip(audioClip);
  if (!clip) {
    engine::Log::Warning("ZNSound2D: not found audio clip " + audioClip);
    return -1;
  }
  return PlayEffect(clip, loop, volume, delay);
}

int ZNSound2D::PlayEffect(const std::shared_ptr<AudioClip>& audioClip, bool loop, float volume, float delay) {
  if (!s_instance) return -1;
  // Checked only when an effect starts: turning the switch on later leaves running effects alone.
  // The -1 can be passed to StopEffect, which ignores negative ids.
  if (MuteSoundEffect()) return -1;
  if (!audioClip) {
    engine::Log::Warning("ZNSound2D: PlayEffect without a clip");
    return -1;
  }
  return s_instance->PlayNewEffect(audioClip, loop, volume, delay);
}

// Walks the map in id order, oldest start first, and takes over the first finished source; only if
// none is found is a new one added to the object.
int ZNSound2D::PlayNewEffect(const std::shared_ptr<AudioClip>& clip, bool loop, float volume, float delay) {
  float now = Now();
  std::optional<PlayingEffectInfo> record;
  for (auto it = m_allEffectDict.begin(); it != m_allEffectDict.end();) {
    PlayingEffectInfo& info = it->second;
    if (!info.Source) {
      // Its source was destroyed from outside: nothing left to reuse or keep.
      it = m_allEffectDict.erase(it);
      continue;
    }
    // Not playing is not enough to count as finished: a paused effect must keep its source, and
    // one started within the last 0.1 s may not report playing yet.
    if (!info.Source->isPlaying() && !info.IsPause && now - info.StartTime > EFFECT_MIN_PLAY_TIME) {
      // Copied before the erase, because info refers to the element that the erase destroys.
      record = info;
      m_allEffectDict.erase(it);
      break;
    }
    ++it;
  }
  if (!record) {
    record.emplace();
    AudioSource* source = gameObject()->AddComponent<AudioSource>();
    source->set_playOnAwake(false);
    record->Source = source;
    // The new entry is not in the map yet, so with 0 or 1 entries it joins the pool and with 2 it
    // does not. A reused record keeps the mark it had.
    record->IsInPool = static_cast<int>(m_allEffectDict.size()) < EFFECT_SOURCE_POOL_SIZE;
  }
  record->StartTime = now;
  // A reused source gets a new id as well, so a caller still holding the old id cannot stop or
  // pause the new sound. The first id given out is 1025.
  record->KeyEffectId = ++m_lastEffectId;
  record->IsPause = false;
  AudioSource* source = record->Source.get();
  // Loop, clip and volume are all set again, since a reused source still carries those of its last
  // effect.
  source->set_loop(loop);
  source->set_clip(clip);
  source->set_volume(volume);
  source->PlayDelayed(delay);
  m_allEffectDict[record->KeyEffectId] = *record;
  return record->KeyEffectId;
}

void ZNSound2D::PlayEffectOneShot(const std::string& audioClip, float volume) {
  if (!s_instance || MuteSoundEffect()) return;
  // The static keeps the clip owned after this call returns, while the sound may still be playing;
  // the next one-shot by name replaces it.
  s_ClipBuffer = LoadClip(audioClip);
  if (!s_ClipBuffer) {
    engine::Log::Warning("ZNSound2D: not found audio clip " + audioClip);
    return;
  }
  PlayEffectOneShot(s_ClipBuffer, volume);
}

void ZNSound2D::PlayEffectOneShot(const std::shared_ptr<AudioClip>& audioClip, float volume) {
  if (!s_instance || MuteSoundEffect()) return;
  if (!audioClip) {
    engine::Log::Warning("ZNSound2D: PlayEffectOneShot without a clip");
    return;
  }
  // One-shots get no id and no record, so StopEffect, PauseEffect and IsPlaying cannot reach them.
  if (s_instance->m_bgAudioSource) s_instance->m_bgAudioSource->PlayOneShot(audioClip, volume);
}

PlayingEffectInfo* ZNSound2D::Entry(int effectId) {
  // The pointer stays valid while other effects are added, as a map does not move its elements,
  // but not after this entry is erased.
  auto it = m_allEffectDict.find(effectId);
  return it == m_allEffectDict.end() ? nullptr : &it->second;
}

// Stops the sound without touching the map. A source outside the pool is destroyed here, so the
// caller must then erase its entry; the callers do this themselves because one of them is
// iterating.
void ZNSound2D::StopEntry(PlayingEffectInfo& info) {
  info.IsPause = false;
  if (AudioSource* source = info.Source.get()) {
    source->Stop();
    // Letting go of the clip keeps an idle pool source from holding it in memory.
    source->set_clip(nullptr);
    if (!info.IsInPool) engine::Destroy(source);
  }
}

void ZNSound2D::StopEffect(int effectId) {
  if (effectId < 0 || !s_instance) return;
  s_instance->StopEffectImmediate(effectId);
}

void ZNSound2D::StopEffectImmediate(int effectId) {
  PlayingEffectInfo* info = Entry(effectId);
  if (!info) return;
  StopEntry(*info);
  // A pool source stays in the map for reuse.
  if (!info->IsInPool) m_allEffectDict.erase(effectId);
}

void ZNSound2D::StopAllEffect() {
  if (s_instance) s_instance->StopAllEffectImmediate();
}

void ZNSound2D::StopAllEffectImmediate() {
  for (auto it = m_allEffectDict.begin(); it != m_allEffectDict.end();) {
    StopEntry(it->second);
    if (it->second.IsInPool) ++it;
    else it = m_allEffectDict.erase(it);
  }
}

bool ZNSound2D::IsPlaying(int effectId) {
  if (!s_instance) return false;
  PlayingEffectInfo* info = s_instance->Entry(effectId);
  // Being in the map does not mean being heard: a pool entry stays there under its old id after
  // its sound has ended, so the source itself is asked.
  return info && info->Source && info->Source->isPlaying();
}

void ZNSound2D::PauseEffect(int effectId) {
  if (!s_instance) return;
  PlayingEffectInfo* info = s_instance->Entry(effectId);
  if (!info) return;
  if (info->Source) info->Source->Pause();
  // The mark keeps PlayNewEffect and the repeating check from treating the silent source as
  // finished.
  info->IsPause = true;
}

void ZNSound2D::ResumeEffect(int effectId) {
  if (!s_instance) return;
  PlayingEffectInfo* info = s_instance->Entry(effectId);
  if (!info) return;
  if (info->Source) info->Source->UnPause();
  info->IsPause = false;
}

std::optional<PlayingEffectInfo> ZNSound2D::FindEffect(int effectId) {
  if (!s_instance) return std::nullopt;
  return s_instance->QueryEffect(effectId);
}

std::optional<PlayingEffectInfo> ZNSound2D::QueryEffect(int effectId) const {
  auto it = m_allEffectDict.find(effectId);
  if (it == m_allEffectDict.end()) return std::nullopt;
  // A copy, so changing it does not alter the player's record.
  return it->second;
}

void ZNSound2D::CheckEffectAudioSource() {
  // Two entries can both belong to the pool, which is never trimmed. With two pool entries and one
  // finished extra, the extra is destroyed and two remain.
  if (m_allEffectDict.size() < 3) return;
  float now = Now();
  for (auto it = m_allEffectDict.begin(); it != m_allEffectDict.end();) {
    PlayingEffectInfo& info = it->second;
    bool idle = !info.Source || !info.Source->isPlaying();
    if (!info.IsInPool && idle && !info.IsPause && now - info.StartTime > EFFECT_MIN_PLAY_TIME) {
      if (info.Source) engine::Destroy(info.Source.get());
      it = m_allEffectDict.erase(it);
    } else {
      ++it;
    }
  }
}

// ------------------------------------------------------------------ switches

bool ZNSound2D::Mute() { return ReadSwitch(kMuteKey); }

void ZNSound2D::set_Mute(bool value) {
  // Stored before the event is raised, so a subscriber that calls Mute, which reads the store each
  // time, gets the new value.
  WriteSwitch(kMuteKey, value);
  AudioListener::set_volume(value ? 0.f : 1.f);
  OnMuteCallback.Raise(value);
}

bool ZNSound2D::MuteSoundEffect() {
  EnsureResetHook();
  // The store is read on the first question only; a world reset clears the flag and so forces
  // another read.
  if (!muteSoundEffectGetted) {
    muteSoundEffect = ReadSwitch(kMuteSoundEffectKey);
    muteSoundEffectGetted = true;
  }
  return muteSoundEffect;
}

void ZNSound2D::set_MuteSoundEffect(bool value) {
  EnsureResetHook();
  // Cache and store change together, or MuteSoundEffect would go on answering the value it read
  // earlier.
  muteSoundEffect = value;
  muteSoundEffectGetted = true;
  WriteSwitch(kMuteSoundEffectKey, value);
}

bool ZNSound2D::MuteBackground() {
  EnsureResetHook();
  if (!muteBackgroundGetted) {
    muteBackground = ReadSwitch(kMuteBackgroundKey);
    muteBackgroundGetted = true;
  }
  return muteBackground;
}

void ZNSound2D::set_MuteBackground(bool value) {
  EnsureResetHook();
  muteBackground = value;
  muteBackgroundGetted = true;
  WriteSwitch(kMuteBackgroundKey, value);
  // Running music is muted rather than stopped, so it plays on unheard and returns at its current
  // position.
  if (s_instance && s_instance->m_bgAudioSource) s_instance->m_bgAudioSource->set_mute(value);
}

// ------------------------------------------------------------------ listener

void ZNSound2D::CreateAudioListener() {
  if (s_instance) s_instance->InitAudioListener();
}

void ZNSound2D::RemoveAudioListener() {
  if (s_instance) s_instance->DeleteAudioListener();
}

void ZNSound2D::InitAudioListener() {
  // A listener already on the object is taken over, so repeated calls do not add another.
  AudioListener* listener = GetComponent<AudioListener>();
  if (!listener) listener = gameObject()->AddComponent<AudioListener>();
  m_audioListener = listener;
}

void ZNSound2D::DeleteAudioListener() {
  // Without a remembered listener the object itself is searched, so one added by other code is
  // removed too.
  AudioListener* listener = m_audioListener ? m_audioListener.get() : GetComponent<AudioListener>();
  if (listener) engine::Destroy(listener);
  m_audioListener.reset();
}

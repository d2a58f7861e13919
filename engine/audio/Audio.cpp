/*
 * Holds the process-wide audio state: the backend in use, the silent recorder it falls back on,
 * the global volume and the list of sources. Requests reach the backend through Audio::Backend,
 * which also registers the world hooks on first use. After each frame's input the hook refreshes
 * the living sources, and a world reset brings back a fresh recorder and full volume. The source
 * list outlives a reset, since entries leave it only through RemoveAudioSource.
 */
#include "engine/audio/Audio.h"

#include <algorithm>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/World.h"

namespace engine {
namespace {

struct State {
  std::shared_ptr<RecordingAudioBackend> recorder = std::make_shared<RecordingAudioBackend>();
  // Initialised from recorder, so it must stay declared after it.
  std::shared_ptr<AudioBackend> backend = recorder;
  float globalVolume = 1.f;
  std::vector<AudioSource*> sources;
};

// Never destroyed: components may still be freed while statics go at exit.
State& S() {
  static State* s = new State;
  return *s;
}

}  // namespace

const char* AudioEventTypeName(AudioEventType type) {
  switch (type) {
    case AudioEventType::Play: return "play";
    case AudioEventType::Stop: return "stop";
    case AudioEventType::Pause: return "pause";
    case AudioEventType::Resume: return "resume";
    case AudioEventType::OneShot: return "one-shot";
  }
  return "?";
}

void RecordingAudioBackend::Submit(const AudioEvent& event) {
  // At the limit the oldest request goes first: number 4097 pushes out number 1.
  if (events_.size() >= kMaxEvents) events_.pop_front();
  events_.push_back(event);
}

int RecordingAudioBackend::Count(AudioEventType type, const std::string& clip) const {
  return static_cast<int>(std::count_if(events_.begin(), events_.end(), [&](const AudioEvent& e) {
    return e.type == type && (clip.empty() || e.clip == clip);
  }));
}

// The pointer leads into the deque, so it is good only until that event is dropped at the limit or
// by Clear.
const AudioEvent* RecordingAudioBackend::Last(AudioEventType type) const {
  for (auto it = events_.rbegin(); it != events_.rend(); ++it)
    if (it->type == type) return &*it;
  return nullptr;
}

void Audio::SetBackend(std::shared_ptr<AudioBackend> backend) {
  EnsureHooks();
  auto& s = S();
  s.backend = backend ? std::move(backend) : std::static_pointer_cast<AudioBackend>(s.recorder);
  // A newly installed backend has not heard the current global volume yet.
  s.backend->GlobalVolumeChanged(s.globalVolume);
}

AudioBackend& Audio::Backend() {
  EnsureHooks();
  return *S().backend;
}

RecordingAudioBackend* Audio::Recorder() {
  auto& s = S();
  return s.backend == s.recorder ? s.recorder.get() : nullptr;
}

void Audio::EnsureHooks() {
  // The static's initialiser runs once, so repeated calls never add a hook twice.
  static bool hooked = [] {
    // Time has advanced by then: sources whose clip has played stop before any component looks.
    World::hooks().afterInput.Add([] { detail::ForEachAudioSource([](AudioSource& a) { a.Refresh(); }); });
    World::hooks().reset.Add([] {
      auto& s = S();
      s.recorder = std::make_shared<RecordingAudioBackend>();
      s.backend = s.recorder;
      s.globalVolume = 1.f;
    });
    return true;
  }();
  (void)hooked;
}

namespace detail {

float& AudioGlobalVolume() { return S().globalVolume; }

void AddAudioSource(AudioSource* source) {
  Audio::EnsureHooks();
  S().sources.push_back(source);
}

void RemoveAudioSource(AudioSource* source) {
  auto& v = S().sources;
  v.erase(std::remove(v.begin(), v.end(), source), v.end());
}

void ForEachAudioSource(void (*fn)(AudioSource&)) {
  // By index: the list stays valid if a callback adds or frees a source.
  auto& v = S().sources;
  for (std::size_t i = 0; i < v.size(); ++i)
    if (v[i]->IsAlive()) fn(*v[i]);
}

}  // namespace detail
}  // namespace engine

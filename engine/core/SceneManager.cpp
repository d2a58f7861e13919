/*
 * Keeps the list of loaded scenes, tracks which one is active and builds scenes from documents
 * that the registered sources or the built-in resources supply. A load finds the document, in
 * single mode tears down what is loaded, lists the new scene, builds its objects into it and then
 * raises the loaded event. The asynchronous calls queue a request, which ProcessPending runs in a
 * later frame through the same immediate functions. Scene pointers handed out stay valid after an
 * unload, because unloaded scenes are retired and freed only by Reset.
 */
#include "engine/core/SceneManager.h"

#include <algorithm>
#include <vector>

#include "engine/assets/Document.h"
#include "engine/assets/Resources.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace engine {
namespace {

struct Pending {
  enum Kind { Load, Unload } kind;
  std::string name;
  LoadSceneMode mode = LoadSceneMode::Single;
  Ref<Scene> scene;
  std::shared_ptr<AsyncOperation> op;
  int queuedFrame = 0;
};

struct State {
  std::vector<std::unique_ptr<Scene>> scenes;
  // Kept out of the scenes list, so a single-mode load does not unload it and lookups by name or
  // index do not find it.
  std::unique_ptr<Scene> persistent;
  Scene* active = nullptr;
  std::vector<std::pair<int, SceneManager::SceneSource>> sources;
  int nextSource = 1;
  int nextHandle = 1;
  std::vector<Pending> pending;
  std::vector<std::unique_ptr<Scene>> retired;  // unloaded scenes, freed with the world
};

State& S() {
  static State s;
  return s;
}

Event<Scene*, LoadSceneMode>& LoadedEvent() {
  static Event<Scene*, LoadSceneMode> e;
  return e;
}
Event<Scene*>& UnloadedEvent() {
  static Event<Scene*> e;
  return e;
}
Event<Scene*, Scene*>& ActiveEvent() {
  static Event<Scene*, Scene*> e;
  return e;
}

// Lists the scene but neither makes it active nor raises an event; that is left to the caller. The
// raw pointer survives growth of the vector, since only the owning pointers move.
Scene* NewScene(const std::string& name, const std::string& path) {
  auto& s = S();
  auto scene = std::make_unique<Scene>();
  scene->set_name(name);
  scene->path_ = path;
  scene->handle_ = s.nextHandle++;
  scene->loaded_ = true;
  Scene* raw = scene.get();
  s.scenes.push_back(std::move(scene));
  return raw;
}

void SetActive(Scene* scene) {
  auto& s = S();
  if (s.active == scene) return;
  Scene* previous = s.active;
  s.active = scene;
  // Raised after the state has changed, so a handler that asks for the active scene gets the new
  // one.
  ActiveEvent().Raise(previous, scene);
}

void UnloadNow(Scene* scene) {
  auto& s = S();
  // A copy, because each DestroyImmediate takes its root out of roots_.
  auto roots = scene->roots_;
  for (GameObject* root : roots) DestroyImmediate(root);
  scene->roots_.clear();
  scene->loaded_ = false;
  auto it = std::find_if(s.scenes.begin(), s.scenes.end(), [&](auto& p) { return p.get() == scene; });
  std::unique_ptr<Scene> owned;
  if (it != s.scenes.end()) {
    owned = std::move(*it);
    s.scenes.erase(it);
  }
  // The scene has left the list but is not marked dead yet, so handlers can still read it, and it
  // may still be the active one.
  UnloadedEvent().Raise(scene);
  if (s.active == scene) {
    // Another loaded scene becomes active; with none left the next one loaded will.
    Scene* next = s.scenes.empty() ? nullptr : s.scenes.front().get();
    // With no scene left the pointer is cleared without an event. A single load over A (active)
    // and B therefore raises A to B, then null to the new scene.
    if (next) SetActive(next);
    else s.active = nullptr;
  }
  if (owned) {
    owned->MarkDeadInternal();
    s.retired.push_back(std::move(owned));
  }
}

std::shared_ptr<const Document> FindDocument(const std::string& name) {
  auto& s = S();
  // A copy, so a source that adds or removes sources while it is asked does not upset the loop.
  auto sources = s.sources;
  for (auto it = sources.rbegin(); it != sources.rend(); ++it) {
    if (auto doc = it->second(name)) return doc;
  }
  return Resources::FindScene(name);
}

}  // namespace

int SceneManager::AddSceneSource(SceneSource source) {
  auto& s = S();
  int id = s.nextSource++;
  s.sources.emplace_back(id, std::move(source));
  return id;
}

void SceneManager::RemoveSceneSource(int id) {
  auto& v = S().sources;
  v.erase(std::remove_if(v.begin(), v.end(), [id](auto& p) { return p.first == id; }), v.end());
}

bool SceneManager::CanLoad(const std::string& name) { return FindDocument(name) != nullptr; }

Scene* SceneManager::LoadScene(const std::string& name, LoadSceneMode mode) {
  // Looked up before anything is unloaded, so an unknown name leaves the loaded scenes as they
  // are.
  auto doc = FindDocument(name);
  if (!doc) {
    Log::Error("Scene '" + name +
               "' couldn't be loaded because it has not been added to the build settings or the AssetBundle has not "
               "been loaded.");
    return nullptr;
  }
  auto& s = S();
  if (mode == LoadSceneMode::Single) {
    // UnloadNow erases from the scene list, so the loop runs over a separate list of pointers.
    auto scenes = std::vector<Scene*>();
    for (auto& sc : s.scenes) scenes.push_back(sc.get());
    for (Scene* sc : scenes) UnloadNow(sc);
  }
  Scene* scene = NewScene(name, doc->source());
  // Done before the build, because parentless objects made by World::NewObject go to the active
  // scene.
  if (mode == LoadSceneMode::Single || !s.active) SetActive(scene);
  BuildOptions options;
  options.scene = scene;
  BuildObjects(*doc, std::move(options));
  LoadedEvent().Raise(scene, mode);
  return scene;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name, LoadSceneMode mode) {
  auto op = std::make_shared<AsyncOperation>();
  // The name is not checked here, only when the request runs. The frame number keeps it from
  // running in the frame that made it.
  S().pending.push_back({Pending::Load, name, mode, {}, op, Time::frameCount()});
  return op;
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(Scene* scene) {
  auto op = std::make_shared<AsyncOperation>();
  S().pending.push_back({Pending::Unload, scene ? scene->name() : "", LoadSceneMode::Single, Ref<Scene>(scene), op,
                         Time::frameCount()});
  return op;
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(const std::string& name) {
  // An unknown name becomes a null scene, which UnloadScene refuses; the operation still
  // completes.
  return UnloadSceneAsync(GetSceneByName(name));
}

bool SceneManager::UnloadScene(Scene* scene) {
  auto& s = S();
  if (!scene || !scene->IsAlive() || scene->persistent_ || !scene->loaded_) return false;
  // The persistent scene is not in this count, so it cannot stand in for the last normal one.
  if (s.scenes.size() <= 1) {
    Log::Warning("Unloading the last loaded scene " + scene->name() + " is not supported");
    return false;
  }
  UnloadNow(scene);
  return true;
}

void SceneManager::ProcessPending() {
  auto& s = S();
  int frame = Time::frameCount();
  std::vector<Pending> keep;
  // Taken out of the state first, so callbacks run by a load or unload can queue new requests
  // while this loop goes on.
  auto work = std::move(s.pending);
  s.pending.clear();
  for (auto& p : work) {
    // A request queued in frame 7 stays while the count is 7 and runs in frame 8.
    if (p.queuedFrame >= frame) {
      keep.push_back(std::move(p));
      continue;
    }
    if (p.kind == Pending::Load) {
      // Holds only this request at 0.9 until activation is allowed; requests queued behind it
      // still run.
      if (!p.op->allowSceneActivation) {
        p.op->SetProgress(0.9f);
        keep.push_back(std::move(p));
        continue;
      }
      LoadScene(p.name, p.mode);
    } else {
      UnloadScene(p.scene.get());
    }
    p.op->Complete();
  }
  // Requests made by the callbacks above keep their own queue order.
  keep.insert(keep.end(), std::make_move_iterator(s.pending.begin()), std::make_move_iterator(s.pending.end()));
  s.pending = std::move(keep);
}

Scene* SceneManager::CreateScene(const std::string& name) {
  // LoadScene makes no such check, so an additive load can list the same name twice;
  // GetSceneByName then returns the one listed first.
  if (GetSceneByName(name)) {
    Log::Error("A scene named " + name + " is already loaded");
    return nullptr;
  }
  return NewScene(name, "");
}

Scene* SceneManager::GetActiveScene() {
  auto& s = S();
  // The result is never null: with no scene loaded an empty one is made. The pointer is set
  // directly, so no change event is raised.
  if (!s.active) s.active = s.scenes.empty() ? NewScene("Untitled", "") : s.scenes.front().get();
  return s.active;
}

bool SceneManager::SetActiveScene(Scene* scene) {
  if (!scene || !scene->IsAlive() || !scene->loaded_ || scene->persistent_) return false;
  SetActive(scene);
  return true;
}

Scene* SceneManager::GetSceneByName(const std::string& name) {
  for (auto& sc : S().scenes)
    if (sc->name() == name) return sc.get();
  return nullptr;
}

int SceneManager::sceneCount() { return static_cast<int>(S().scenes.size()); }

Scene* SceneManager::GetSceneAt(int index) {
  auto& v = S().scenes;
  if (index < 0 || index >= static_cast<int>(v.size())) return nullptr;
  return v[static_cast<std::size_t>(index)].get();
}

Scene* SceneManager::PersistentScene() {
  auto& s = S();
  if (!s.persistent) {
    s.persistent = std::make_unique<Scene>();
    s.persistent->set_name("DontDestroyOnLoad");
    s.persistent->handle_ = s.nextHandle++;
    s.persistent->loaded_ = true;
    // This flag is what makes UnloadScene and SetActiveScene refuse the scene.
    s.persistent->persistent_ = true;
  }
  return s.persistent.get();
}

void SceneManager::MoveGameObjectToScene(GameObject* go, Scene* scene) {
  if (!IsAlive(go) || !scene) return;
  if (go->transform()->parent()) {
    Log::Error("MoveGameObjectToScene needs a root object");
    return;
  }
  if (go->scene_ == scene) return;
  if (go->scene_) {
    auto& roots = go->scene_->roots_;
    roots.erase(std::remove(roots.begin(), roots.end(), go), roots.end());
  }
  scene->roots_.push_back(go);
  // Descendants carry their own scene pointer, so the whole subtree is updated, not just the root.
  World::Walk(go, [scene](GameObject* g) { g->scene_ = scene; });
}

Event<Scene*, LoadSceneMode>& SceneManager::sceneLoaded() { return LoadedEvent(); }
Event<Scene*>& SceneManager::sceneUnloaded() { return UnloadedEvent(); }
Event<Scene*, Scene*>& SceneManager::activeSceneChanged() { return ActiveEvent(); }

std::vector<Scene*> SceneManager::AllScenes() {
  auto& s = S();
  std::vector<Scene*> out;
  for (auto& sc : s.scenes) out.push_back(sc.get());
  if (s.persistent) out.push_back(s.persistent.get());
  return out;
}

void SceneManager::Reset() {
  auto& s = S();
  // Frees loaded and retired scenes alike and starts handles at 1 again. Objects hold raw scene
  // pointers, so World::Reset destroys them before it calls this.
  s = State{};
  LoadedEvent().Clear();
  UnloadedEvent().Clear();
  ActiveEvent().Clear();
}

}  // namespace engine

// Scenes, resources, documents and web requests for scripts.
#include "engine/lua/EngineBindingParts.h"

namespace engine::lua::parts {

namespace {

// The map is a local static, so it is built on the first call and RegisterLoadableType can add to
// it from any point of start-up. The names Object and Asset share one type, as do GameObject and
// ObjectTemplate, so scripts may use either of each pair.
std::map<std::string, const std::type_info*>& LoadableTypes() {
  static std::map<std::string, const std::type_info*> types = {
      {"Object", &typeid(Asset)},
      {"Asset", &typeid(Asset)},
      {"TextAsset", &typeid(TextAsset)},
      {"AudioClip", &typeid(AudioClip)},
      {"GameObject", &typeid(ObjectTemplate)},
      {"ObjectTemplate", &typeid(ObjectTemplate)},
      {"ScriptableObject", &typeid(ScriptableObject)},
  };
  return types;
}

// What Resources.Load(path, typeName) asks the resources for. Settings
// records load through the record decoder, so their own type is checked after.
struct LoadType {
  // Handed to the loader, which knows nothing of the single record types.
  const std::type_info* type = nullptr;
  // Set only when the name resolved to a settings record; null means the loader's own type check
  // is enough.
  const TypeInfo* record = nullptr;
};

// Tries the fixed table first and the component factory second, so a table entry hides a record of
// the same name. No name at all means any Asset, while an unknown name is logged under the
// caller's name and gives nullopt, which callers must keep apart from a load that finds nothing.
std::optional<LoadType> ResolveLoadType(const std::optional<std::string>& typeName, const char* caller = "Resources.Load") {
  if (!typeName) return LoadType{&typeid(Asset), nullptr};
  std::string name(CleanTypeName(*typeName));
  // Only the part after the last dot is looked up: "engine.TextAsset" becomes "TextAsset", so the
  // namespace a script writes is not checked.
  if (auto dot = name.rfind('.'); dot != std::string::npos) name = name.substr(dot + 1);
  auto& types = LoadableTypes();
  if (auto it = types.find(name); it != types.end()) return LoadType{it->second, nullptr};
  // The factory also knows components, which are not assets, so those fall through to the error.
  if (const TypeInfo* info = ComponentFactory::Find(name); info && !info->isComponent)
    return LoadType{&typeid(ScriptableObject), info};
  // Logs the name as the script wrote it, not the shortened one.
  Log::Error(std::string(caller) + ": no loadable type named '" + *typeName + "'");
  return std::nullopt;
}

// Compares the type infos by identity, so a record of another type than the one asked for comes
// back as null even though it loaded as a ScriptableObject. Null assets and requests without a
// record type pass through unchanged.
std::shared_ptr<Asset> CheckedRecord(std::shared_ptr<Asset> asset, const LoadType& t) {
  if (asset && t.record && ComponentFactory::InfoOf(*asset) != t.record) return nullptr;
  return asset;
}

// Binds the path into the loader callback, so type lookup and record check stay in
// LoadAsNamedType.
std::shared_ptr<Asset> LoadNamed(const std::string& path, const std::optional<std::string>& typeName) {
  return LoadAsNamedType(typeName, "Resources.Load",
                         [&](const std::type_info& type) { return Resources::Load(path, type); });
}

// Unlike LoadNamed, an unknown type name does not give null here: the script gets a request it can
// wait on or query like any other.
std::shared_ptr<ResourceRequest> LoadNamedAsync(const std::string& path, const std::optional<std::string>& typeName) {
  auto t = ResolveLoadType(typeName);
  if (!t) {
    auto req = std::make_shared<ResourceRequest>();  // nothing to load: done, empty
    req->Complete();
    return req;
  }
  auto req = Resources::LoadAsync(path, *t->type);
  req->asset = CheckedRecord(std::move(req->asset), *t);
  return req;
}

}  // namespace

// Chained calls fill the description of one type after another. Optional C++ parameters may be
// left out in Lua, and repeated names become overloads tried in the order written here.
void BindScenesAndAssets() {
  Bind<Scene>("engine.Scene")
      .Base<Object>()
      .Property("path", &Scene::path)
      .Property("handle", &Scene::handle)
      .Property("buildIndex", &Scene::buildIndex)
      .Property("isLoaded", &Scene::isLoaded)
      .Property("rootCount", &Scene::rootCount)
      .Method("GetRootGameObjects", [](const Scene& s) { return s.GetRootGameObjects(); });

  Bind<AsyncOperation>("engine.AsyncOperation")
      .Property("isDone", &AsyncOperation::isDone)
      .Property("progress", &AsyncOperation::progress)
      .Field("allowSceneActivation", &AsyncOperation::allowSceneActivation)
      .Field("priority", &AsyncOperation::priority)
      .Method("OnCompleted", [](AsyncOperation& op, std::function<void()> fn) {
        // Script callbacks take no arguments, so the wrapper drops the operation. A missing
        // function is ignored instead of being stored and called empty.
        if (fn) op.OnCompleted([fn = std::move(fn)](AsyncOperation&) { fn(); });
      });

  Bind<SceneManager>("engine.SceneManager")
      .StaticMethod("LoadScene", [](const std::string& name, std::optional<LoadSceneMode> mode) {
        // LoadScene("Menu") without a mode replaces what is loaded by way of Single; Additive has
        // to be asked for.
        return SceneManager::LoadScene(name, mode.value_or(LoadSceneMode::Single));
      })
      .StaticMethod("LoadSceneAsync", [](const std::string& name, std::optional<LoadSceneMode> mode) {
        return SceneManager::LoadSceneAsync(name, mode.value_or(LoadSceneMode::Single));
      })
      .StaticMethod("UnloadSceneAsync", [](const std::string& name) { return SceneManager::UnloadSceneAsync(name); })
      .StaticMethod("UnloadSceneAsync", [](Scene* scene) { return SceneManager::UnloadSceneAsync(scene); })
      .StaticMethod("CanLoad", &SceneManager::CanLoad)
      .StaticMethod("GetActiveScene", &SceneManager::GetActiveScene)
      .StaticMethod("SetActiveScene", &SceneManager::SetActiveScene)
      .StaticMethod("GetSceneByName", &SceneManager::GetSceneByName)
      .StaticMethod("GetSceneAt", &SceneManager::GetSceneAt)
      .StaticProperty("sceneCount", &SceneManager::sceneCount)
      .StaticEvent("sceneLoaded", EventOf<&SceneManager::sceneLoaded>())
      .StaticEvent("sceneUnloaded", EventOf<&SceneManager::sceneUnloaded>())
      .StaticEvent("activeSceneChanged", EventOf<&SceneManager::activeSceneChanged>());
  Enum<LoadSceneMode>("engine.LoadSceneMode")
      .Value("Single", LoadSceneMode::Single)
      .Value("Additive", LoadSceneMode::Additive);

  Bind<Asset>("engine.Asset").Base<Object>().Property("sourcePath", &Asset::sourcePath);
  Bind<TextAsset>("engine.TextAsset")
      .Base<Asset>()
      .Property("text", &TextAsset::text)
      .Property("bytes", &TextAsset::bytes)
      .Property("size", &TextAsset::size);
  Bind<ScriptableObject>("engine.ScriptableObject").Base<Asset>();
  Bind<ObjectTemplate>("engine.ObjectTemplate").Base<Asset>();

  // The asset is exposed through a getter without a setter, so scripts can read it but not replace
  // it.
  Bind<ResourceRequest>("engine.ResourceRequest")
      .Base<AsyncOperation>()
      .Property("asset", [](const ResourceRequest& r) { return r.asset; });
  // Load and LoadAsync go through the local wrappers because Lua passes a type name, not a
  // type_info.
  Bind<Resources>("engine.Resources")
      .StaticMethod("Load", &LoadNamed)
      .StaticMethod("LoadAsync", &LoadNamedAsync)
      .StaticMethod("UnloadUnusedAssets", &Resources::UnloadUnusedAssets)
      .StaticMethod("UnloadAsset", &Resources::UnloadAsset);

  Bind<WebRequest>("engine.WebRequest")
      .Base<AsyncOperation>()
      .Property("url", &WebRequest::url)
      .Property("method", &WebRequest::method)
      .Property("responseCode", &WebRequest::responseCode)
      .Property("error", &WebRequest::error)
      .Property("text", &WebRequest::text)
      .Property("data", &WebRequest::data)
      .Property("isNetworkError", &WebRequest::isNetworkError)
      .Property("isHttpError", &WebRequest::isHttpError)
      .Property("downloadProgress", &WebRequest::downloadProgress)
      .Method("GetResponseHeader", &WebRequest::GetResponseHeader);

  Bind<WaitValue>("engine.Wait").Property("seconds", [](const WaitValue& w) { return w.seconds; });
  Bind<RoutineValue>("engine.Routine").Property("started", &RoutineValue::started);
  // Each wait function only builds a value that describes the wait; nothing blocks here. The
  // aggregate order is kind, seconds, predicate, operation, and the parts a kind does not use stay
  // empty: WaitForSecondsRealtime(2) gives seconds 2 with no predicate and no operation.
  Bind<EngineFunctions>("engine")
      .StaticMethod("WaitForSeconds", [](float s) { return WaitValue::Seconds(s); })
      .StaticMethod("WaitForSecondsRealtime",
                    [](float s) { return WaitValue{WaitValue::Kind::SecondsRealtime, s, {}, {}}; })
      .StaticMethod("WaitForEndOfFrame", [] { return WaitValue{WaitValue::Kind::EndOfFrame, 0.f, {}, {}}; })
      .StaticMethod("WaitForFixedUpdate", [] { return WaitValue{WaitValue::Kind::FixedUpdate, 0.f, {}, {}}; })
      .StaticMethod("WaitForNextFrame", [] { return WaitValue{}; })
      .StaticMethod("WaitUntil",
                    [](std::function<bool()> p) { return WaitValue{WaitValue::Kind::Until, 0.f, std::move(p), {}}; })
      .StaticMethod("WaitWhile",
                    [](std::function<bool()> p) { return WaitValue{WaitValue::Kind::While, 0.f, std::move(p), {}}; })
      .StaticMethod("WaitForAsync", [](std::shared_ptr<AsyncOperation> op) {
        return WaitValue{WaitValue::Kind::Async, 0.f, {}, std::move(op)};
      });
}

}  // namespace engine::lua::parts

namespace engine::lua {

using namespace parts;

// The callback runs only once the name has resolved, with the type to ask the loader for. For a
// settings record that is ScriptableObject, and the result is then checked against the record's
// own type.
std::shared_ptr<Asset> LoadAsNamedType(const std::optional<std::string>& typeName, const char* caller,
                                       const std::function<std::shared_ptr<Asset>(const std::type_info&)>& load) {
  auto t = ResolveLoadType(typeName, caller);
  if (!t) return nullptr;
  return CheckedRecord(load(*t->type), *t);
}

// Registering a name again replaces its type. The name must be given without a namespace, since
// the lookup cuts everything up to the last dot and would never match a key that has one. Keeping
// the address is fine because type_info objects live as long as the program.
void RegisterLoadableType(const std::string& typeName, const std::type_info& type) {
  LoadableTypes()[typeName] = &type;
}

}  // namespace engine::lua

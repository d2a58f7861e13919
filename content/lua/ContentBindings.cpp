/*
 * Registers the content subsystem's classes with Lua, and binds the load patterns and the asset
 * and scene loaders itself. RegisterContentBindings is the way in: it returns at once if
 * ResourcesManager is already registered, and otherwise runs the parts one after another. Script
 * calls pass through small lambdas that turn an asset type's name into a std::type_info, or fill
 * in a scene mode left out, before they reach the static C++ functions. The loaders' folder names
 * and load patterns are static state, so what one script assigns holds for every later caller.
 */
#include "content/lua/ContentBindings.h"
#include "content/lua/ContentBindingParts.h"

namespace content_parts {

// Absent from ContentBindingParts.h, which declares the other parts, because its caller stands
// further down in the same file.
void BindFrontDoors() {
  lua::Enum<LoadPatternEnum>("LoadPatternEnum")
      .Value("AssetBundle", LoadPatternEnum::AssetBundle)
      .Value("Original", LoadPatternEnum::Original)
      .Value("StreamingAssets", LoadPatternEnum::StreamingAssets)
      .Value("All", LoadPatternEnum::All);
  // The interface gets no "new"; the four patterns below do. Each names ILoadPattern as its base,
  // which gives it these two methods and lets it be assigned to a LoadPattern property.
  lua::Bind<ILoadPattern>("ILoadPattern")
      .Method("ResourcesLoadPatternEnum", &ILoadPattern::ResourcesLoadPatternEnum)
      .Method("SceneLoadPatternEnum", &ILoadPattern::SceneLoadPatternEnum);
  // The object is created as a shared pointer, so a pattern assigned to a loader lives on after
  // the script has dropped its own reference.
  lua::Bind<AssetBundleLoadPattern>("AssetBundleLoadPattern").Base<ILoadPattern>().StaticMethod("new", [] {
    return std::make_shared<AssetBundleLoadPattern>();
  });
  lua::Bind<DefaultLoadPattern>("DefaultLoadPattern").Base<ILoadPattern>().StaticMethod("new", [] {
    return std::make_shared<DefaultLoadPattern>();
  });
  lua::Bind<OriginalResourcesLoadPattern>("OriginalResourcesLoadPattern").Base<ILoadPattern>().StaticMethod("new", [] {
    return std::make_shared<OriginalResourcesLoadPattern>();
  });
  lua::Bind<StreamingResourcesLoadPattern>("StreamingResourcesLoadPattern")
      .Base<ILoadPattern>()
      .StaticMethod("new", [] { return std::make_shared<StreamingResourcesLoadPattern>(); });

  using R = ResourcesManager;
  // A name bound twice is an overload chosen by its arguments: Load("a.txt") takes the first form,
  // Load("TextAsset", "a.txt", false) the typed one.
  lua::Bind<R>("ResourcesManager")
      .StaticMethod("SetGameFolderName", &R::SetGameFolderName)
      .StaticMethod("Load", [](const std::string& path) { return R::Load(path); })
      .StaticMethod("Load",
                    [](const std::string& type, const std::string& path, bool isMainApp) {
                      // The inner lambda holds path and isMainApp by reference, so it may run only
                      // until this call returns; it must not be stored for later.
                      return Typed(type, "ResourcesManager.Load",
                                   [&](const std::type_info& t) { return R::Load(t, path, isMainApp); });
                    })
      .StaticMethod("LoadResources",
                    [](const std::string& type, const std::string& path) {
                      // LoadResources has the typed form alone, so a script must name the asset
                      // type here.
                      return Typed(type, "ResourcesManager.LoadResources",
                                   [&](const std::type_info& t) { return R::LoadResources(t, path); });
                    })
      .StaticMethod("LoadTextFile", &R::LoadTextFile)
      .StaticMethod("LoadByteFile", &R::LoadByteFile)
      .StaticMethod("LoadByRelativePath", [](const std::string& name) { return R::LoadByRelativePath(name); })
      .StaticMethod("LoadByRelativePath",
                    [](const std::string& type, const std::string& name) {
                      return Typed(type, "ResourcesManager.LoadByRelativePath",
                                   [&](const std::type_info& t) { return R::LoadByRelativePath(t, name); });
                    })
      .StaticMethod("LoadMainAppResource", [](const std::string& name) { return R::LoadMainAppResource(name); })
      .StaticMethod("LoadMainAppResource",
                    [](const std::string& type, const std::string& name) {
                      return Typed(type, "ResourcesManager.LoadMainAppResource",
                                   [&](const std::type_info& t) { return R::LoadMainAppResource(t, name); });
                    })
      .StaticMethod("LoadContainerResource", [](const std::string& name) { return R::LoadContainerResource(name); })
      .StaticMethod("LoadContainerResource",
                    [](const std::string& type, const std::string& name) {
                      return Typed(type, "ResourcesManager.LoadContainerResource",
                                   [&](const std::type_info& t) { return R::LoadContainerResource(t, name); });
                    })
      .StaticProperty(
          "LoadPattern", [] { return R::LoadPattern; },
          [](std::shared_ptr<ILoadPattern> p) {
            // An empty pointer is ignored and the present pattern stays, so a script cannot leave
            // the loader without one.
            if (p) R::LoadPattern = std::move(p);
          })
      .StaticProperty(
          "GAME_FOLDER", [] { return R::GAME_FOLDER; }, [](const std::string& v) { R::GAME_FOLDER = v; })
      .StaticProperty(
          "SUBGAME_RESOURCES_DIRECTORY", [] { return R::SUBGAME_RESOURCES_DIRECTORY; },
          [](const std::string& v) { R::SUBGAME_RESOURCES_DIRECTORY = v; })
      .StaticProperty(
          "MAINGAME_RESOURCES_DIRECTORY", [] { return R::MAINGAME_RESOURCES_DIRECTORY; },
          [](const std::string& v) { R::MAINGAME_RESOURCES_DIRECTORY = v; });

  using S = SceneResourcesManager;
  using Loaded = std::function<void(const std::string&)>;
  // The three forms of LoadSceneAsync differ in their arguments and results: a name alone gives
  // back the operation, a callback after the name gives back whether loading started, and a
  // leading operation gives both.
  lua::Bind<S>("SceneResourcesManager")
      // (name [, mode]) -> the load operation or nil
      .StaticMethod("LoadSceneAsync",
                    [](const std::string& name, std::optional<LoadSceneMode> mode) {
                      // Without a mode the scene loads as Single, so LoadSceneAsync("Menu") equals
                      // passing LoadSceneMode::Single; the other two forms do the same.
                      return S::LoadSceneAsync(name, mode.value_or(LoadSceneMode::Single));
                    })
      // (name, callback [, mode]) -> started
      .StaticMethod("LoadSceneAsync",
                    [](const std::string& name, Loaded callback, std::optional<LoadSceneMode> mode) {
                      return S::LoadSceneAsync(name, std::move(callback), mode.value_or(LoadSceneMode::Single));
                    })
      // (operation, name, callback [, mode]) -> started, the operation
      .StaticMethod("LoadSceneAsync",
                    [](std::shared_ptr<AsyncOperation> operation, const std::string& name, Loaded callback,
                       std::optional<LoadSceneMode> mode, lua::Out<std::shared_ptr<AsyncOperation>>& out) {
                      // The result is kept in a local because out still has to be filled before
                      // returning.
                      bool started = S::LoadSceneAsync(operation, name, std::move(callback),
                                                       mode.value_or(LoadSceneMode::Single));
                      // Copied after the call, so that the script's second result is the operation
                      // as LoadSceneAsync left it, not the one passed in.
                      out = operation;
                      return started;
                    })
      .StaticProperty(
          "MAIN_APP_SCENE_PREFIX", [] { return S::MAIN_APP_SCENE_PREFIX; },
          [](const std::string& v) { S::MAIN_APP_SCENE_PREFIX = v; })
      .StaticProperty(
          "LoadPattern", [] { return S::LoadPattern; },
          [](std::shared_ptr<ILoadPattern> p) {
            // As with ResourcesManager.LoadPattern, an empty pointer leaves the pattern unchanged.
            if (p) S::LoadPattern = std::move(p);
          });
}

}  // namespace content_parts

void RegisterContentBindings() {
  using namespace content_parts;
  // The registrar runs for every new Lua state, while the classes need binding once.
  // ResourcesManager, bound by the first part below, stands for the whole set, so it must stay
  // bound by one of these parts or the guard would never hold.
  if (lua::detail::Registry::Get().FindClass(typeid(ResourcesManager))) return;
  BindFrontDoors();
  BindPackManagers();
  BindCatalogue();
  // GameStateInfo and LocalGameStateInfo are bound in two halves. Without the second call scripts
  // would lack the picture and download methods.
  BindLocalState();
  BindLocalStatePictures();
  BindPackUpdate();
  BindDownloadSide();
}

#pragma once
// The front door for every asset: the main app's pack, the current
// sub-game's pack, or the built-in resources, as the load pattern allows.
// Assets are named by project path ("Assets/Game/" + game + "/..."); a
// sub-game's asset falls back to the main app's, and packs fall back to the
// built-in resources. All members are static; scripts read and replace the
// fields. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "content/LoadPattern.h"
#include "engine/assets/Asset.h"

class ResourcesManager {
 public:
  ResourcesManager() = delete;

  static inline std::string RESOURCES_LOCAL_DIRECTORY = "Assets/Resources/";
  static inline std::shared_ptr<ILoadPattern> LoadPattern = std::make_shared<DefaultLoadPattern>();
  static inline std::string GAME_FOLDER;
  static inline std::string SUBGAME_RESOURCES_DIRECTORY = "Assets/Game//";
  static inline std::string MAINGAME_RESOURCES_DIRECTORY = "Assets/MainApp/";
  static inline const std::string CONTAINER_RESOURCES_DIRECTORY = "Assets/KPLibraryOrvaneTollbrook/";

  static void SetGameFolderName(const std::string& game);

  // The untyped load: a sub-game asset the sub-game's pack cannot deliver is
  // asked of the main pack under the main app's folder.
  static std::shared_ptr<engine::Asset> Load(const std::type_info& type, const std::string& path, bool isMainApp);
  // The typed load: the main pack is asked only when the sub-game's pack does
  // not list the asset at all.
  template <typename T>
  static std::shared_ptr<T> Load(const std::string& path, bool isMainApp = false) {
    return std::dynamic_pointer_cast<T>(LoadTyped(typeid(T), path, isMainApp));
  }
  static std::shared_ptr<engine::Asset> Load(const std::string& path);

  // SUBGAME_RESOURCES_DIRECTORY + name.
  static std::shared_ptr<engine::Asset> LoadByRelativePath(const std::string& name);
  static std::shared_ptr<engine::Asset> LoadByRelativePath(const std::type_info& type, const std::string& name);
  // "Assets/MainApp/" + name, from the main pack.
  static std::shared_ptr<engine::Asset> LoadMainAppResource(const std::string& name);
  static std::shared_ptr<engine::Asset> LoadMainAppResource(const std::type_info& type, const std::string& name);
  // "Assets/KPLibraryOrvaneTollbrook/" + name, from the main pack.
  static std::shared_ptr<engine::Asset> LoadContainerResource(const std::string& name);
  static std::shared_ptr<engine::Asset> LoadContainerResource(const std::type_info& type, const std::string& name);

  // A built-in resource by project path ("Assets/Resources/UI/Panel.prefab" is UI/Panel).
  static std::shared_ptr<engine::Asset> LoadResources(const std::type_info& type, const std::string& path);
  template <typename T>
  static std::shared_ptr<T> LoadResources(const std::string& path) {
    return std::dynamic_pointer_cast<T>(LoadResources(typeid(T), path));
  }

  // A whole file by its full path; empty for an empty name, a missing or unreadable file.
  static std::string LoadTextFile(const std::string& file);
  static std::vector<std::uint8_t> LoadByteFile(const std::string& file);

  // The typed load behind Load<T>.
  static std::shared_ptr<engine::Asset> LoadTyped(const std::type_info& type, const std::string& path, bool isMainApp);
};

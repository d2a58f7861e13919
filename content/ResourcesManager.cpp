/*
 * Turns a project path into an asset by trying sources in turn: the sub-game's or the main pack,
 * then the main pack under the main app's folder, then the built-in resources. The pack-aware
 * loads differ in the prefix they add and in being typed or untyped, and they meet in LoadFrom,
 * which reads the load pattern anew on each call. The folder fields are shared state: relative
 * names are joined to the sub-game folder at call time, so SetGameFolderName has to run before
 * them. The two whole-file readers stand apart and use neither the pattern nor the folders.
 */
#include "content/ResourcesManager.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <system_error>

#include "content/AssetBundleManager.h"
#include "content/AssetBundleSubGameManager.h"
#include "content/FileHelper.h"
#include "engine/assets/Resources.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

using engine::Log;

namespace {

// Scripts may replace every field; a world reset (tests) starts from the initial values.
[[maybe_unused]] const bool kResetHooked = [] {
  // These values repeat the initializers in the header, so a default changed there must be changed
  // here too. CONTAINER_RESOURCES_DIRECTORY is const and needs no reset.
  engine::World::hooks().reset.Add([] {
    ResourcesManager::RESOURCES_LOCAL_DIRECTORY = "Assets/Resources/";
    ResourcesManager::LoadPattern = std::make_shared<DefaultLoadPattern>();
    ResourcesManager::GAME_FOLDER.clear();
    ResourcesManager::SUBGAME_RESOURCES_DIRECTORY = "Assets/Game//";
    ResourcesManager::MAINGAME_RESOURCES_DIRECTORY = "Assets/MainApp/";
  });
  return true;
}();

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // An empty search text matches at any position, so without this test the loop would not end.
  if (from.empty()) return text;
  // The search resumes behind the inserted text, so a replacement that itself contains the
  // searched text is not replaced again.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The asset pattern; a pattern a script has cleared serves nothing.
LoadPatternEnum AssetPattern() {
  if (!ResourcesManager::LoadPattern) {
    Log::Warning("ResourcesManager.LoadPattern is not set: no asset is served");
    // LoadFrom has no branch for this value, so the load ends in null without asking a pack or the
    // built-in resources.
    return LoadPatternEnum::StreamingAssets;
  }
  return ResourcesManager::LoadPattern->ResourcesLoadPatternEnum();
}

enum class Form { Untyped, Typed };

// A missing manager counts as a pack without the asset, so LoadFrom goes on to its next source.
std::shared_ptr<engine::Asset> FromPack(bool main, Form form, const std::type_info& type, const std::string& path) {
  if (main) {
    AssetBundleManager* manager = AssetBundleManager::Instance();
    if (!manager) return nullptr;
    return form == Form::Typed ? manager->LoadAssetTyped(type, path) : manager->LoadAsset(type, path);
  }
  AssetBundleSubGameManager* manager = AssetBundleSubGameManager::Instance();
  if (!manager) return nullptr;
  return form == Form::Typed ? manager->LoadAssetTyped(type, path) : manager->LoadAsset(type, path);
}

std::shared_ptr<engine::Asset> LoadFrom(Form form, const std::type_info& type, const std::string& path, bool isMainApp) {
  const LoadPatternEnum pattern = AssetPattern();
  if (pattern == LoadPatternEnum::AssetBundle || pattern == LoadPatternEnum::All) {
    // A path inside the main app's folder goes to the main pack even when the caller did not set
    // the flag.
    const bool main = isMainApp || Contains(path, ResourcesManager::MAINGAME_RESOURCES_DIRECTORY);
    if (auto asset = FromPack(main, form, type, path)) return asset;
    // With the game folder "demo", "Assets/Game/demo/UI/A.prefab" becomes
    // "Assets/MainApp/UI/A.prefab". A path outside the sub-game's folder stays as it is.
    const std::string mainPath =
        ReplaceAll(path, ResourcesManager::SUBGAME_RESOURCES_DIRECTORY, ResourcesManager::MAINGAME_RESOURCES_DIRECTORY);
    // The typed load falls back only for an asset the sub-game's pack does not list at all.
    if (form == Form::Untyped || AssetBundleManager::ShouldFallbackFromMain(mainPath, path)) {
      if (auto asset = FromPack(true, form, type, mainPath)) {
        Log::Warning("Subapp res loading from main: " + path);
        return asset;
      }
    }
  }
  // Under the pattern All this is reached after the packs gave nothing; under Original it is the
  // sole source.
  if (pattern == LoadPatternEnum::Original || pattern == LoadPatternEnum::All)
    return ResourcesManager::LoadResources(type, path);
  return nullptr;
}

}  // namespace

// "Demo" gives the game folder "demo" and the directory "Assets/Game/demo/". An empty name gives
// "Assets/Game//", the same as the initial value.
void ResourcesManager::SetGameFolderName(const std::string& game) {
  std::string lower = game;
  // The character is taken as unsigned because std::tolower is undefined for negative values other
  // than EOF.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  GAME_FOLDER = lower;
  SUBGAME_RESOURCES_DIRECTORY = "Assets/Game/" + GAME_FOLDER + "/";
}

std::shared_ptr<engine::Asset> ResourcesManager::Load(const std::type_info& type, const std::string& path,
                                                      bool isMainApp) {
  return LoadFrom(Form::Untyped, type, path, isMainApp);
}

std::shared_ptr<engine::Asset> ResourcesManager::LoadTyped(const std::type_info& type, const std::string& path,
                                                           bool isMainApp) {
  return LoadFrom(Form::Typed, type, path, isMainApp);
}

// Goes through the template and so is a typed load, with its stricter fallback to the main pack.
std::shared_ptr<engine::Asset> ResourcesManager::Load(const std::string& path) {
  return Load<engine::Asset>(path, false);
}

std::shared_ptr<engine::Asset> ResourcesManager::LoadByRelativePath(const std::string& name) {
  return Load<engine::Asset>(SUBGAME_RESOURCES_DIRECTORY + name, false);
}

// Unlike the overload without a type, this one is an untyped load, so the main pack is tried
// whenever the sub-game's pack gives nothing.
std::shared_ptr<engine::Asset> ResourcesManager::LoadByRelativePath(const std::type_info& type,
                                                                    const std::string& name) {
  return Load(type, SUBGAME_RESOURCES_DIRECTORY + name, false);
}

std::shared_ptr<engine::Asset> ResourcesManager::LoadMainAppResource(const std::string& name) {
  return Load<engine::Asset>("Assets/MainApp/" + name, true);
}

std::shared_ptr<engine::Asset> ResourcesManager::LoadMainAppResource(const std::type_info& type,
                                                                     const std::string& name) {
  return Load(type, "Assets/MainApp/" + name, true);
}

// The flag must be true here: the container folder lies outside the main app's folder, so the path
// alone would send the load to the sub-game's pack.
std::shared_ptr<engine::Asset> ResourcesManager::LoadContainerResource(const std::string& name) {
  return Load<engine::Asset>(CONTAINER_RESOURCES_DIRECTORY + name, true);
}

std::shared_ptr<engine::Asset> ResourcesManager::LoadContainerResource(const std::type_info& type,
                                                                       const std::string& name) {
  return Load(type, CONTAINER_RESOURCES_DIRECTORY + name, true);
}

std::shared_ptr<engine::Asset> ResourcesManager::LoadResources(const std::type_info& type, const std::string& path) {
  const std::string relative =
      FileHelper::AbsoluteToRelativePath(RESOURCES_LOCAL_DIRECTORY, FileHelper::GetPathWithoutExtension(path));
  // With no path left below the resources folder there is nothing to ask the engine for.
  if (relative.empty()) return nullptr;
  return engine::Resources::Load(relative, type);
}

namespace {

// Missing (or no name) gives nothing quietly; a file that is there but cannot be read is logged.
template <typename Result, typename Read>
Result ReadWhole(const std::string& file, Read read) {
  if (file.empty()) return {};
  try {
    std::error_code ec;
    // With the error code a failed check does not throw; it returns false, and the file is treated
    // as missing.
    if (!std::filesystem::exists(file, ec)) return {};
    auto content = read(file);
    if (!content) {
      Log::Error("cannot read the file " + file);
      return {};
    }
    return Result(std::move(*content));
  } catch (const std::exception& e) {
    Log::Error(e.what());
    return {};
  }
}

}  // namespace

std::string ResourcesManager::LoadTextFile(const std::string& file) {
  return ReadWhole<std::string>(file, [](const std::string& f) { return engine::ReadFileText(f); });
}

std::vector<std::uint8_t> ResourcesManager::LoadByteFile(const std::string& file) {
  return ReadWhole<std::vector<std::uint8_t>>(file, [](const std::string& f) { return engine::ReadFileBytes(f); });
}

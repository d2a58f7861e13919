/*
 * Adds FirstSceneName to the sub-game manager's Lua class, taking the level name from the first
 * entry of the manifest's scene map, which keeps file order.
 */
#include "content/lua/PackSceneBindings.h"

#include <string>

#include "content/AssetBundleSubGameManager.h"
#include "engine/lua/Lua.h"

void RegisterPackSceneBindings() {
  // The pack lists its scenes in its description's order ("ResourcesManifest.cfg").
  engine::lua::Bind<AssetBundleSubGameManager>("AssetBundleSubGameManager")
      .Property("FirstSceneName", [](const AssetBundleSubGameManager& m) -> std::string {
        const auto& manifest = m.ResourcesManifest();
        // Tested from left to right, so no pointer is followed before it is checked; a pack
        // without scenes also gives an empty name.
        if (!manifest || !manifest->RawData || manifest->RawData->Scenes.empty()) return "";
        return manifest->RawData->Scenes.begin()->second.SceneLevelName;
      });
}

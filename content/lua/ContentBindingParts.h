#pragma once
// The content subsystem's script bindings, registered in parts (one file each,
// to keep each compile small) by RegisterContentBindings.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/AssetBundleManager.h"
#include "content/AssetBundleSubGameManager.h"
#include "content/ErrorCode.h"
#include "content/ExtendResManager.h"
#include "content/GameDownloader.h"
#include "content/GameDownloaderManager.h"
#include "content/GameResourceManager.h"
#include "content/LocalGameStateInfo.h"
#include "content/LoadPattern.h"
#include "content/PackageDownloader.h"
#include "content/ResourcesManager.h"
#include "content/SceneResourcesManager.h"
#include "content/SummaryModel.h"
#include "content/WebRequestDownloadTest.h"
#include "engine/lua/EngineBindings.h"
#include "engine/core/MainThread.h"
#include "core/lua/CoreBindings.h"
#include "engine/lua/Lua.h"
#include "engine/render/Texture2D.h"

namespace content_parts {

namespace lua = engine::lua;

using engine::Asset;
using engine::AsyncOperation;
using engine::LoadSceneMode;
using TypeName = std::optional<std::string>;

// A front-door load with the asset type a script names.
template <typename F>
std::shared_ptr<Asset> Typed(const std::string& typeName, const char* caller, F load) {
  return lua::LoadAsNamedType(typeName, caller, load);
}

void BindPackManagers();
void BindPackUpdate();
void BindDownloadSide();
void BindCatalogue();
void BindLocalState();
void BindLocalStatePictures();

}  // namespace content_parts

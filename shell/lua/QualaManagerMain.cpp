/*
 * Resolves the container's Lua modules from built-in text, then from two pack paths, and rewrites
 * the caller's path into the chunk name of the source that answered.
 */
#include "shell/lua/QualaManagerMain.h"

#include "engine/assets/Resources.h"
#include "engine/core/World.h"
#include "shell/lua/LuaScriptSource.h"
#include "shell/lua/QualaLoaders.h"

QualaManagerMain::QualaManagerMain() {
  static bool hooked = [] {
    // Scripts may change the folder, so a world reset restores the default; keep this literal
    // equal to the header's.
    engine::World::hooks().reset.Add([] { containerPathFolder = "Assets/MainApp/LuaScripts/"; });
    return true;
  }();
  (void)hooked;
}

std::optional<std::string> QualaManagerMain::CustomLoader(std::string& filepath) {
  const std::string m = quala_loaders::ModulePath(filepath);
  if (auto builtIn = engine::Resources::Load<engine::TextAsset>(frameworkPathFolder + m + ".lua")) {
    filepath = m;
    return builtIn->text();
  }
  filepath = m + ".lua.txt";
  if (auto packed = LuaScriptSource::Load(containerPathFolder + filepath, true)) return packed->text();
  if (auto packed = LuaScriptSource::Load(filepath, true)) return packed->text();
  quala_loaders::ReportMissing(m);
  return std::nullopt;
}

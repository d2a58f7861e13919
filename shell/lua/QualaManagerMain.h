#pragma once
// The container's Lua environment: runs the main menu and every
// container-level script. Its loader looks at the built-in scripts first and
// at the main pack second. Created at its first Instance() and kept until
// the app ends.
#include <optional>
#include <string>

#include "shell/lua/QualaBaseManager.h"

class QualaManagerMain : public QualaBaseManager<QualaManagerMain> {
 public:
  // Where the main pack keeps the container's scripts (scripts may change it).
  static inline std::string containerPathFolder = "Assets/MainApp/LuaScripts/";

  QualaManagerMain();

  // The container loader: frameworkPathFolder + m + ".lua" from the built-in
  // resources (chunk name m), else containerPathFolder + m + ".lua.txt", else
  // m + ".lua.txt" from the main pack (chunk name m + ".lua.txt"), where m is
  // the module path with "." turned into "/".
  static std::optional<std::string> CustomLoader(std::string& filepath);
  CustomLoaderFn GetCustomLoader() override { return &QualaManagerMain::CustomLoader; }
};

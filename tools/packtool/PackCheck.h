#pragma once
// Checks a pack's sources before it is built: every script compiles (Lua
// syntax, nothing is run), every scene, template and JSON file parses, and
// every member, component type and field name of the scenes and templates is
// one the host knows (from the host-types file the build writes with
// tamsel-describe). Each problem is one line naming the file and the line:
//   Assets/Game/demo/LuaScripts/Page.lua.txt:12: unexpected symbol near 'x'
//   Assets/Game/demo/Scenes/Demo.scene:9:15: Root:Camera: unknown field "orthographc" (did you mean "orthographic"?)
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tools/packtool/PackTool.h"

namespace packtool {

// The component types the host places, with their field names.
struct HostTypes {
  std::map<std::string, std::vector<std::string>> components;
};

// Reads a host-types file ({"components": {"Camera": {"fields": {...}}, ...}}).
bool LoadHostTypes(const std::filesystem::path& file, HostTypes& out, std::string& error);
// "host-types.json" beside the running packtool, where the build puts it.
std::filesystem::path DefaultHostTypesFile();

struct CheckReport {
  std::vector<std::string> problems;
  int scripts = 0;    // Lua scripts compiled
  int documents = 0;  // scenes and templates read
};

// Without types only the syntax and the object and transform members are checked.
bool CheckPack(const std::filesystem::path& sourceFolder, const PackDescription& description, const HostTypes* types,
               CheckReport& report, std::string& error);

// Line and column (both from 1) of a byte offset in text.
std::pair<int, int> LineAndColumn(const std::string& text, std::size_t offset);

}  // namespace packtool

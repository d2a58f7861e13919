#pragma once
// What content authors can use, read from the host's own registries (never
// written by hand): the script reference (every class, record and enum Lua
// sees under `host`, with members, arguments and results; the component
// types a scene may place with their serialised fields; the injection
// kinds) and the host-types file packtool checks scenes and templates with.
// Both need every registration done first (RegisterDescribedTypes).
#include <nlohmann/json.hpp>

#include <string>

namespace describe {

// Registers every component type and Lua binding the player has. Idempotent.
void RegisterDescribedTypes();

// The script reference, in Markdown.
std::string ScriptReference();

// {"components": {"Camera": {"fields": {"orthographic": false, ...}}, ...}}:
// each component type with its fields and their default values.
nlohmann::json HostTypes();

}  // namespace describe

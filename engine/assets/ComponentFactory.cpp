/*
 * Keeps one table of the types that documents may name and creates objects from it. Registration
 * fills two maps, name to description and C++ type to name, so a lookup by type first finds the
 * name and then the description.
 */
#include "engine/assets/ComponentFactory.h"

#include <algorithm>
#include <unordered_map>

#include "engine/core/Log.h"

namespace engine {
namespace {
struct Registry {
  std::unordered_map<std::string, TypeInfo> byName;
  std::unordered_map<std::type_index, std::string> byType;
};
Registry& R() {
  // Built on first use, so a registration made during static initialisation still finds it.
  static Registry r;
  return r;
}
}  // namespace

void ComponentFactory::Add(TypeInfo info) {
  auto& r = R();
  r.byType[info.type] = info.name;
  r.byName[info.name] = std::move(info);  // registering again replaces: idempotent
}

const TypeInfo* ComponentFactory::Find(const std::string& name) {
  auto it = R().byName.find(name);
  // An unordered_map does not move its elements when it grows, so this pointer survives later
  // registrations.
  return it == R().byName.end() ? nullptr : &it->second;
}

const TypeInfo* ComponentFactory::Find(const std::type_info& type) {
  auto it = R().byType.find(std::type_index(type));
  return it == R().byType.end() ? nullptr : Find(it->second);
}

const TypeInfo* ComponentFactory::InfoOf(const Object& object) { return Find(typeid(object)); }

std::vector<const TypeInfo*> ComponentFactory::All() {
  std::vector<const TypeInfo*> all;
  for (const auto& [name, info] : R().byName) all.push_back(&info);
  std::sort(all.begin(), all.end(), [](const TypeInfo* a, const TypeInfo* b) { return a->name < b->name; });
  return all;
}

std::unique_ptr<Component> ComponentFactory::CreateComponent(const std::string& name) {
  const TypeInfo* info = Find(name);
  // A settings record's name gives null here, because the cast below holds only for a Component.
  if (!info || !info->isComponent) return nullptr;
  return std::unique_ptr<Component>(static_cast<Component*>(info->create()));
}

std::shared_ptr<ScriptableObject> ComponentFactory::CreateRecord(const std::string& name) {
  const TypeInfo* info = Find(name);
  if (!info || info->isComponent) return nullptr;
  return std::shared_ptr<ScriptableObject>(static_cast<ScriptableObject*>(info->create()));
}

}  // namespace engine

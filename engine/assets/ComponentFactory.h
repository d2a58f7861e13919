#pragma once
// The factory: each class that content may place in a document registers
// once, with its type name and its serialised fields. Scene and template
// documents then create it by name. Settings records (ScriptableObject)
// register the same way.
//
//   engine::ComponentFactory::Register<Mover>("Mover");
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"

namespace engine {

struct TypeInfo {
  std::string name;
  std::type_index type = typeid(void);
  std::function<Object*()> create;
  // Read and written with the object's Object* as the void pointer.
  std::vector<FieldInfo> fields;
  bool isComponent = false;
};

class ComponentFactory {
 public:
  template <typename T>
  static void Register(const std::string& name) {
    static_assert(std::is_base_of_v<Component, T> || std::is_base_of_v<ScriptableObject, T>);
    TypeInfo info;
    info.name = name;
    info.type = typeid(T);
    info.create = [] { return static_cast<Object*>(new T()); };
    info.fields = DescribeFields<T>();
    // A class with another base before Component does not start at its
    // Component (or Object) part, so the pointer is cast through Object.
    for (FieldInfo& f : info.fields) {
      f.read = [read = std::move(f.read)](void* o, const Json& v, ReadContext& ctx) {
        read(static_cast<T*>(static_cast<Object*>(o)), v, ctx);
      };
      f.write = [write = std::move(f.write)](const void* o, Json& v, WriteContext& ctx) {
        write(static_cast<const T*>(static_cast<const Object*>(o)), v, ctx);
      };
    }
    info.isComponent = std::is_base_of_v<Component, T>;
    Add(std::move(info));
  }
  template <typename T>
  static void Register() {
    Register<T>(SimpleTypeName<T>());
  }

  static const TypeInfo* Find(const std::string& name);
  // Every registered type, by name.
  static std::vector<const TypeInfo*> All();
  static const TypeInfo* Find(const std::type_info& type);
  static std::unique_ptr<Component> CreateComponent(const std::string& name);
  static std::shared_ptr<ScriptableObject> CreateRecord(const std::string& name);

  // Fields of an object, looked up by its dynamic type (empty when unregistered).
  static const TypeInfo* InfoOf(const Object& object);

 private:
  static void Add(TypeInfo info);
};

}  // namespace engine

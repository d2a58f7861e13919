/*
 * Gives each object an id and a shared life record, and derives readable type names.
 */
#include "engine/core/Object.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>

namespace engine {
namespace {
std::atomic<InstanceId> g_nextId{1};
}

// Handles share the life record, so it can outlive the object and still answer that it is gone.
Object::Object() : id_(g_nextId++), life_(std::make_shared<detail::Life>()) { life_->object = this; }

Object::~Object() { life_->object = nullptr; }

std::string Object::TypeName() const { return SimpleTypeName(typeid(*this)); }

std::string SimpleTypeName(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  // Copied before the buffer is freed; if demangling fails, the raw name is used.
  std::string full = (status == 0 && demangled) ? demangled : type.name();
  std::free(demangled);
  // Drop template arguments and namespaces: "ns::Foo<ns::Bar>" -> "Foo".
  std::string::size_type angle = full.find('<');
  // Cut before the search for "::", which would otherwise find the one inside the template
  // arguments.
  std::string base = angle == std::string::npos ? full : full.substr(0, angle);
  std::string::size_type colon = base.rfind("::");
  return colon == std::string::npos ? base : base.substr(colon + 2);
}

}  // namespace engine

#pragma once
// Checks the member names of a scene or template document against what the
// reader knows: the keys of an object entry, of its "transform", and of each
// component (its type's serialised fields). The reader itself skips a key it
// does not know, so a misspelt field would otherwise change nothing, silently.
// The runtime logs these as warnings when a document is parsed; packtool
// fails a pack on them.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Json.h"

namespace engine {

struct DocumentProblem {
  enum class Kind { UnknownKey, UnknownType, NotAnObject };
  Kind kind = Kind::UnknownKey;
  std::string pointer;  // JSON pointer of the key or value ("/objects/0/components/1/speeed")
  std::string message;  // "Root/Child:Mover: unknown field \"speeed\" (did you mean \"speed\"?)"
};

// The field names of a component type; nullopt for a type it does not know.
using ComponentFieldLookup = std::function<std::optional<std::vector<std::string>>(const std::string& type)>;

std::vector<DocumentProblem> CheckDocument(const Json& document, const ComponentFieldLookup& fields);

// The component types registered with the factory (ComponentFactory.h).
ComponentFieldLookup RegisteredComponentFields();

// The candidate nearest to name when it is close enough to be a slip of the
// keyboard (at most two edits, fewer for short names), else "".
std::string ClosestName(std::string_view name, const std::vector<std::string>& candidates);

}  // namespace engine

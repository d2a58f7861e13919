#pragma once
// Named text values a scene carries for its script. Content fills the list;
// scripts read it by key.
#include <string>
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"

struct SceneVariable {
  std::string Remark;  // a note for the content author
  std::string Key;
  std::string Value;

  static void Describe(engine::Fields<SceneVariable>& f) {
    f.Field("Remark", &SceneVariable::Remark).Field("Key", &SceneVariable::Key).Field("Value", &SceneVariable::Value);
  }
};

class SceneVariables : public engine::Component {
 public:
  std::vector<SceneVariable> SceneVariablesList;

  // The value of the first entry with this key, else "-1".
  std::string GetValueStringByKey(const std::string& key) const;
  // That value as a float ("-1" for a missing key gives -1). A value that is
  // not a number is logged and throws std::invalid_argument (a Lua error for
  // scripts).
  float GetValueFloatByKey(const std::string& key) const;

  static void Describe(engine::Fields<SceneVariables>& f) {
    f.Field("SceneVariablesList", &SceneVariables::SceneVariablesList);
  }
};

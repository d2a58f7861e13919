#pragma once
// ZNUtils' texts: positions and vectors parsed from their text forms, values
// read along a key path of a JSON object, and plain C strings for native
// code. All members are static; callers and scripts use them as ZNUtils::X.
#include <string>
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/math/Math.h"

class ZNTextUtils {
 public:
  // "(x,y)" as the native part writes it: x between the first character and
  // the first ",", y after it without the last character. No "," (or one at
  // the start) gives (0, 0); an unreadable number gives 0.
  static engine::Vector2 ParsePositionString(const std::string& str);
  // The engine's vector text "(1.0, 2.0)" / "(1.0, 2.0, 3.0)"; unreadable or
  // missing numbers give 0.
  static engine::Vector2 ParseVector2String(const std::string& str);
  static engine::Vector3 ParseVector3String(const std::string& str);
  // Follows the keys through nested objects; null when one is missing. The
  // typed forms give "" or 0 for a missing value and log a value of another type.
  static engine::Json ReadDictObjectByKeys(const engine::Json& o, const std::vector<std::string>& keys);
  static std::string ReadDictStringByKeys(const engine::Json& o, const std::vector<std::string>& keys);
  static float ReadDictFloatByKeys(const engine::Json& o, const std::vector<std::string>& keys);
  static int ReadDictIntByKeys(const engine::Json& o, const std::vector<std::string>& keys);
  // A NUL-terminated copy of the text's bytes for native code; free it with ReleaseAnsi.
  static char* CreateAnsi(const std::string& text);
  static void ReleaseAnsi(char* buffer);
  // "" for null.
  static std::string AnsiToStr(const char* buffer);
};

/*
 * Finds a scene's text values by scanning the list from the front, and turns one into a float on
 * request; the float lookup goes through the text lookup.
 */
#include "toolkit/SceneVariables.h"

#include <charconv>
#include <stdexcept>
#include <system_error>

#include "engine/core/Log.h"

namespace {

// Invariant-culture number text; white space around it is allowed.
bool ParseFloat(const std::string& text, float& out) {
  std::size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return false;
  std::size_t end = text.find_last_not_of(" \t\r\n") + 1;
  const char* first = text.data() + begin;
  const char* last = text.data() + end;
  // std::from_chars takes no leading plus, so one is skipped here. A second sign after it is
  // refused: "+5" gives 5, "+-5" fails.
  if (*first == '+') {
    ++first;
    if (first == last || *first == '-' || *first == '+') return false;
  }
  auto [ptr, ec] = std::from_chars(first, last, out);
  // The whole text must be used up: "12abc" stops at the a and fails.
  return ec == std::errc() && ptr == last;
}

}  // namespace

std::string SceneVariables::GetValueStringByKey(const std::string& key) const {
  for (const SceneVariable& v : SceneVariablesList)
    if (v.Key == key) return v.Value;
  return "-1";
}

float SceneVariables::GetValueFloatByKey(const std::string& key) const {
  const std::string text = GetValueStringByKey(key);
  float value = 0.f;
  if (!ParseFloat(text, value)) {
    const std::string message = "SceneVariables: the value of \"" + key + "\" is not a number: \"" + text + "\"";
    engine::Log::Error(message);
    throw std::invalid_argument(message);
  }
  return value;
}

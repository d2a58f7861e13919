/*
 * Scans the bracket depth of a text in one flat pass and hands it to nlohmann's parser only when
 * that depth is allowed. The two parse functions share this gate but fail differently: one catches
 * the parser's exception and returns its message, the other turns exceptions off.
 */
#include "engine/assets/Json.h"

namespace engine {

int JsonNestingDepth(std::string_view text, int limit) {
  int depth = 0, deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') {
      // Stops at the first level past the limit: with limit 2, "[[[" returns 3.
      if (++depth > deepest && (deepest = depth) > limit) return deepest;
    } else if (c == ']' || c == '}') {
      // A stray closer cannot push the depth below zero and so offset later openers.
      if (depth > 0) --depth;
    }
  }
  return deepest;
}

std::optional<Json> ParseJson(std::string_view text, std::string* error) {
  if (JsonNestingDepth(text) > kMaxJsonDepth) {
    if (error) *error = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    return std::nullopt;
  }
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}

Json ParseJsonOrDiscarded(std::string_view text, std::string* tooDeep) {
  if (JsonNestingDepth(text) > kMaxJsonDepth) {
    if (tooDeep) *tooDeep = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    return Json(Json::value_t::discarded);
  }
  return Json::parse(text.begin(), text.end(), nullptr, false);
}

}  // namespace engine

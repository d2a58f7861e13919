/*
 * Turns text and JSON into plain values without letting bad input escape as an error. The vector
 * parsers cut the text into pieces and pass each piece to one number reader, which answers 0 for
 * what it can't read. The JSON readers share one walk along the keys, then check the type of what
 * they found before converting it. The C string functions form a pair, because a buffer made here
 * has to be freed here. No state is kept between calls.
 */
#include "shell/ZNTextUtils.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <string_view>

#include "core/Extensions.h"
#include "engine/core/Log.h"

using engine::Json;
using engine::Log;
using engine::Vector2;
using engine::Vector3;

namespace {

// ---- Numbers in text ----

// One number as the invariant-culture parser reads it (blanks around it are
// fine); 0 for anything else.
float ParseNumberOrZero(std::string_view text) {
  try {
    // Unreadable text may surface as an exception or as a list whose size isn't 1; both end as 0.
    const std::vector<float> values = TollbrookMain::Extensions::ToFloatArray(text, ',');
    return values.size() == 1 ? values.front() : 0.f;
  } catch (const std::exception&) {
    return 0.f;
  }
}

// The numbers of "(a, b, c)": first and last character dropped, split at ",".
std::vector<float> ParseVectorText(const std::string& str, std::size_t count) {
  // Starts as all zeros, so numbers the text lacks stay 0, and numbers beyond count are ignored.
  // For "(1.0, 2.0)" the inner text is "1.0, 2.0": the first part is "1.0", the next starts at 4
  // as " 2.0" and loses its blank.
  std::vector<float> out(count, 0.f);
  if (str.size() < 2) return out;
  const std::string_view inner = std::string_view(str).substr(1, str.size() - 2);
  std::size_t start = 0;
  // start may equal inner.size() after a trailing comma; substr then gives an empty part, which
  // reads as 0.
  for (std::size_t i = 0; i < count && start <= inner.size(); ++i) {
    std::size_t comma = inner.find(',', start);
    std::string_view part = inner.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (i > 0 && !part.empty() && part.front() == ' ') part.remove_prefix(1);
    out[i] = ParseNumberOrZero(part);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// The one argument of a composite format pattern ("{0}", "{0:D3}", "{{", "}}").

}  // namespace

Vector2 ZNTextUtils::ParsePositionString(const std::string& str) {
  const std::size_t comma = str.find(',');
  // A comma at 0 has to leave here, since comma - 1 below would wrap round to a huge length.
  if (comma == std::string::npos || comma == 0) return Vector2::zero;
  const float x = ParseNumberOrZero(std::string_view(str).substr(1, comma - 1));
  const std::size_t yStart = comma + 1;
  // For "(12,34)" the comma is at 3, yStart is 4 and the length is 7 - 4 - 1 = 2, giving "34". The
  // size test keeps that subtraction from wrapping when the comma is the last character.
  const float y = yStart < str.size() ? ParseNumberOrZero(std::string_view(str).substr(yStart, str.size() - yStart - 1))
                                      : 0.f;
  return {x, y};
}

Vector2 ZNTextUtils::ParseVector2String(const std::string& str) {
  const auto v = ParseVectorText(str, 2);
  return {v[0], v[1]};
}

Vector3 ZNTextUtils::ParseVector3String(const std::string& str) {
  const auto v = ParseVectorText(str, 3);
  return {v[0], v[1], v[2]};
}

namespace {
// Returns a pointer into o, not a copy, so it is good only while o lives. No keys gives o itself,
// and a JSON null at the end of the path comes back as a value, not as nullptr.
const Json* FollowKeys(const Json& o, const std::vector<std::string>& keys) {
  const Json* current = &o;
  for (const std::string& key : keys) {
    if (!current->is_object()) return nullptr;
    auto it = current->find(key);
    if (it == current->end()) return nullptr;
    current = &*it;
  }
  return current;
}

// Joins the keys for log messages: {"a", "b"} gives "a/b".
std::string KeyPath(const std::vector<std::string>& keys) {
  std::string path;
  for (const std::string& k : keys) path += (path.empty() ? "" : "/") + k;
  return path;
}
}  // namespace

Json ZNTextUtils::ReadDictObjectByKeys(const Json& o, const std::vector<std::string>& keys) {
  const Json* value = FollowKeys(o, keys);
  return value ? *value : Json();
}

std::string ZNTextUtils::ReadDictStringByKeys(const Json& o, const std::vector<std::string>& keys) {
  const Json* value = FollowKeys(o, keys);
  if (!value || value->is_null()) return "";
  if (!value->is_string()) {
    Log::Error("ReadDictStringByKeys: the value at \"" + KeyPath(keys) + "\" is not a text");
    return "";
  }
  return value->get<std::string>();
}

float ZNTextUtils::ReadDictFloatByKeys(const Json& o, const std::vector<std::string>& keys) {
  const Json* value = FollowKeys(o, keys);
  if (!value || value->is_null()) return 0.f;
  // Whole numbers pass this test too, so 3 reads as 3.0.
  if (!value->is_number()) {
    Log::Error("ReadDictFloatByKeys: the value at \"" + KeyPath(keys) + "\" is not a number");
    return 0.f;
  }
  return value->get<float>();
}

int ZNTextUtils::ReadDictIntByKeys(const Json& o, const std::vector<std::string>& keys) {
  const Json* value = FollowKeys(o, keys);
  if (!value || value->is_null()) return 0;
  if (value->is_number_integer()) {
    // Unsigned values are compared as unsigned, so a huge one can't turn negative and slip
    // through. 3000000000 is above INT_MAX, so it is logged and gives 0, as does 5.0, which is
    // stored as a float.
    if (value->is_number_unsigned() ? value->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT_MAX)
                                    : (value->get<std::int64_t>() >= INT_MIN && value->get<std::int64_t>() <= INT_MAX))
      return static_cast<int>(value->get<std::int64_t>());
  }
  Log::Error("ReadDictIntByKeys: the value at \"" + KeyPath(keys) + "\" is not an int");
  return 0;
}

char* ZNTextUtils::CreateAnsi(const std::string& text) {
  // malloc pairs with the free in ReleaseAnsi. The extra byte holds the terminator, so empty text
  // still gets a buffer of 1.
  auto* buffer = static_cast<char*>(std::malloc(text.size() + 1));
  if (!buffer) return nullptr;
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return buffer;
}

void ZNTextUtils::ReleaseAnsi(char* buffer) { std::free(buffer); }

std::string ZNTextUtils::AnsiToStr(const char* buffer) { return buffer ? std::string(buffer) : std::string(); }

/*
 * Looks through a document's raw JSON, without building anything, for members and component types
 * that the reader does not know. The walk carries two positions side by side, a readable path for
 * the message and a JSON Pointer for the exact place, and goes on after each problem so that one
 * pass collects them all. Component fields come from a lookup passed in by the caller, so the walk
 * itself does not depend on the factory. Unknown keys get a spelling suggestion when a known name
 * is close enough.
 */
#include "engine/assets/DocumentCheck.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "engine/assets/ComponentFactory.h"

namespace engine {
namespace {

// These lists mirror what BuildNode and ReadTransform read. A member added there must be added
// here too, or Document::Parse warns that it is unknown.
const std::vector<std::string> kObjectKeys = {"name", "active", "layer", "tag", "transform", "components", "children"};
const std::vector<std::string> kTransformKeys = {"position", "rotation", "euler", "scale"};
const std::vector<std::string> kComponentKeys = {"type", "enabled"};

// Edits between two names, a swap of two neighbours counting as one (letter case ignored).
std::size_t EditDistance(std::string_view a, std::string_view b) {
  auto same = [](char x, char y) {
    // tolower is undefined for negative values, which a plain char can hold for non-ASCII text.
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  };
  // d[i][j] is the number of edits between the first i letters of a and the first j of b; the
  // first row and column compare with an empty text.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i)
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
      // For "sacle" against "scale" this sees "ac" facing "ca" at i = j = 3 and takes d[1][1] + 1
      // = 1, where single-letter edits alone would need 2.
      if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

bool Contains(const std::vector<std::string>& list, const std::string& key) {
  return std::find(list.begin(), list.end(), key) != list.end();
}

std::string Suggest(const std::string& key, const std::vector<std::string>& known) {
  std::string near = ClosestName(key, known);
  return near.empty() ? "" : " (did you mean \"" + near + "\"?)";
}

// Path names as references use them: "Name", then "Name[1]" for a second sibling of that name.
std::string Segment(const Json& node, std::map<std::string, int>& seen) {
  std::string name = "GameObject";
  if (node.is_object())
    if (auto it = node.find("name"); it != node.end() && it->is_string()) name = it->get<std::string>();
  int k = seen[name]++;
  return k == 0 ? name : name + "[" + std::to_string(k) + "]";
}

// JSON Pointer escaping, done in one pass so that a "~" just written is not escaped again: "a/b~c"
// becomes "a~1b~0c".
std::string Escape(const std::string& key) {
  std::string out;
  for (char c : key) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

// With two children named "Leaf" under the first root "Root", the second has path "Root/Leaf[1]"
// and pointer "/objects/0/children/1".
void CheckNode(const Json& node, const std::string& path, const std::string& pointer, const ComponentFieldLookup& fields,
               std::vector<DocumentProblem>& out) {
  using Kind = DocumentProblem::Kind;
  if (!node.is_object()) {
    out.push_back({Kind::NotAnObject, pointer, path + ": an object entry must be a JSON object"});
    return;
  }
  for (const auto& [key, value] : node.items()) {
    if (!Contains(kObjectKeys, key))
      out.push_back({Kind::UnknownKey, pointer + "/" + Escape(key),
                     path + ": unknown member \"" + key + "\" of an object" + Suggest(key, kObjectKeys)});
  }
  if (auto t = node.find("transform"); t != node.end() && t->is_object()) {
    for (const auto& [key, value] : t->items())
      if (!Contains(kTransformKeys, key))
        out.push_back({Kind::UnknownKey, pointer + "/transform/" + Escape(key),
                       path + ":transform: unknown member \"" + key + "\"" + Suggest(key, kTransformKeys)});
  }
  if (auto comps = node.find("components"); comps != node.end() && comps->is_array()) {
    for (std::size_t i = 0; i < comps->size(); ++i) {
      const Json& c = (*comps)[i];
      std::string at = pointer + "/components/" + std::to_string(i);
      if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) continue;  // the reader reports it
      std::string type = c["type"].get<std::string>();
      std::optional<std::vector<std::string>> known = fields(type);
      // No value means the type is unknown; an empty list is a known type without fields of its
      // own, which may still carry the common keys.
      if (!known) {
        out.push_back({Kind::UnknownType, at + "/type", path + ": unknown component type \"" + type + "\""});
        continue;
      }
      // The common keys are accepted here, but suggestions are drawn from the type's own fields
      // only.
      std::vector<std::string> all = *known;
      all.insert(all.end(), kComponentKeys.begin(), kComponentKeys.end());
      for (const auto& [key, value] : c.items())
        if (!Contains(all, key))
          out.push_back({Kind::UnknownKey, at + "/" + Escape(key),
                         path + ":" + type + ": unknown field \"" + key + "\"" + Suggest(key, *known)});
    }
  }
  if (auto children = node.find("children"); children != node.end() && children->is_array()) {
    std::map<std::string, int> seen;
    for (std::size_t i = 0; i < children->size(); ++i) {
      const Json& child = (*children)[i];
      CheckNode(child, path + "/" + Segment(child, seen), pointer + "/children/" + std::to_string(i), fields, out);
    }
  }
}

}  // namespace

std::string ClosestName(std::string_view name, const std::vector<std::string>& candidates) {
  // Short names allow fewer edits, as almost anything is close to them: none up to 3 letters, one
  // up to 6, two beyond. Since case is ignored, "Tag" still finds "tag" at distance 0, and
  // "postion" finds "position" at 1.
  const std::size_t limit = name.size() <= 3 ? 0 : name.size() <= 6 ? 1 : 2;
  std::string best;
  std::size_t bestDistance = limit + 1;
  for (const std::string& c : candidates) {
    std::size_t d = EditDistance(name, c);
    // Strictly less, so the earlier candidate wins a tie; starting at limit + 1 keeps out names
    // beyond the limit.
    if (d < bestDistance) {
      bestDistance = d;
      best = c;
    }
  }
  return bestDistance <= limit ? best : "";
}

std::vector<DocumentProblem> CheckDocument(const Json& document, const ComponentFieldLookup& fields) {
  std::vector<DocumentProblem> out;
  // A document without an "objects" list gives no problems, so an empty result does not prove it
  // valid; Parse rejects such a document before calling this.
  if (!document.is_object()) return out;
  auto objects = document.find("objects");
  if (objects == document.end() || !objects->is_array()) return out;
  std::map<std::string, int> seen;
  for (std::size_t i = 0; i < objects->size(); ++i) {
    const Json& node = (*objects)[i];
    CheckNode(node, Segment(node, seen), "/objects/" + std::to_string(i), fields, out);
  }
  return out;
}

ComponentFieldLookup RegisteredComponentFields() {
  // The factory is asked at each call, so types registered after the lookup was made are found
  // too.
  return [](const std::string& type) -> std::optional<std::vector<std::string>> {
    const TypeInfo* info = ComponentFactory::Find(type);
    // A settings record counts as unknown, in line with CreateComponent, which returns null for
    // it.
    if (!info || !info->isComponent) return std::nullopt;
    std::vector<std::string> names;
    for (const FieldInfo& f : info->fields) names.push_back(f.name);
    return names;
  };
}

}  // namespace engine

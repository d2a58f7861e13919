#pragma once
// Hostile JSON texts for the readers' tests and benchmarks: nesting far past
// the readers' depth limit, huge objects, many repeats of one key, and a
// catalogue with very many games. Header-only: benchmarks include it too.
#include <cstddef>
#include <string>
#include <vector>

namespace engine::testing {

struct CraftedJson {
  std::string name;
  std::string text;
  bool tooDeep;  // every reader must refuse it
};

inline std::string NestedArrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

inline std::string NestedObjects(std::size_t depth) {
  std::string s;
  s.reserve(depth * 6 + 1);
  for (std::size_t i = 0; i < depth; ++i) s += "{\"a\":";
  s += "1";
  s.append(depth, '}');
  return s;
}

// A preferences file holding `count` int entries "k0".."k<count-1>".
inline std::string PrefsWithKeys(std::size_t count) {
  std::string s = "{\"version\":1,\"values\":{";
  for (std::size_t i = 0; i < count; ++i)
    s += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":{\"type\":\"int\",\"value\":" + std::to_string(i) + "}";
  return s + "}}";
}

// An object with `count` members "k0".."k<count-1>".
inline std::string ManyKeys(std::size_t count) {
  std::string s = "{";
  for (std::size_t i = 0; i < count; ++i) s += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  return s + "}";
}

inline std::string RepeatedKey(std::size_t count) {
  std::string s = "{";
  for (std::size_t i = 0; i < count; ++i) s += (i ? ",\"same\":" : "\"same\":") + std::to_string(i);
  return s + "}";
}

// A catalogue in the server's form listing `games` games.
inline std::string CatalogueWithGames(std::size_t games) {
  std::string list, config;
  for (std::size_t i = 0; i < games; ++i) {
    const std::string name = "game" + std::to_string(i);
    list += (i ? ",\"" : "\"") + name + "\"";
    config += (i ? ",\"" : "\"") + name + "\":{\"version\":1}";
  }
  return "{\"gamelist\":[" + list + "],\"appver\":\"1.0.0\",\"forceUpdate\":0,\"mainapp\":{\"minVersion\":\"1.0.0\","
         "\"version\":1,\"url_prefix\":\"http://127.0.0.1\",\"ab_urlprefix\":\"http://127.0.0.1\"},\"gameconfig\":{" +
         config + "},\"banner\":[]}";
}

// A scene whose first object nests its children `depth` levels deep.
inline std::string SceneWithDeepChildren(std::size_t depth) {
  std::string s = "{\"objects\":[";
  for (std::size_t i = 0; i < depth; ++i) s += "{\"name\":\"n\",\"children\":[";
  s += "{\"name\":\"leaf\"}";
  for (std::size_t i = 0; i < depth; ++i) s += "]}";
  return s + "]}";
}

// The table every reader is run over.
inline std::vector<CraftedJson> CraftedJsonTable() {
  return {
      {"arrays 10,000 deep", NestedArrays(10000), true},
      {"arrays 100,000 deep", NestedArrays(100000), true},
      {"objects 10,000 deep", NestedObjects(10000), true},
      {"objects 100,000 deep", NestedObjects(100000), true},
      {"a member 50,000 deep before others", "{\"gamelist\":" + NestedArrays(50000) + ",\"appver\":\"1\"}", true},
      {"scene children 10,000 deep", SceneWithDeepChildren(10000), true},
      {"scene children 100,000 deep", SceneWithDeepChildren(100000), true},
      {"100,000 keys", ManyKeys(100000), false},
      {"200,000 repeats of one key", RepeatedKey(200000), false},
      {"100,000 games", CatalogueWithGames(100000), false},
  };
}

}  // namespace engine::testing

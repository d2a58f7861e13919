/*
 * Holds typed preferences in one in-memory store and mirrors them to a JSON file. The first access
 * by a getter, setter or delete goes through Loaded, which reads the file once via Load and Parse;
 * later calls work on the map alone. Changes set a dirty flag, and nothing reaches the disk until
 * Save turns the map into text with Serialize and replaces the file. The loaded and dirty flags
 * steer everything: Save does nothing unless both are set, and Reset clears both so the next
 * access reads again. There is no locking, so calls must stay on one thread.
 */
#include "engine/core/Prefs.h"

#include "engine/assets/Json.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <variant>

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"

namespace engine {
namespace fs = std::filesystem;


namespace {

constexpr const char* kFileName = "prefs.json";
constexpr int kVersion = 1;

using Value = std::variant<int, float, std::string>;

// The path is kept with the values so that Save goes back to the file they came from, even if the
// persistent folder has been changed in the meantime.
struct Store {
  bool loaded = false;
  bool dirty = false;
  fs::path file;  // where this store was read from and is saved to
  // std::less<> lets find take a string_view without building a std::string. The sorted order also
  // makes the saved text the same for the same contents.
  std::map<std::string, Value, std::less<>> values;
};

Store& TheStore() {
  static Store store;
  return store;
}

// JSON has no NaN or infinities, so those are written as these strings.
std::optional<std::string> NonFiniteName(float f) {
  if (std::isnan(f)) return "nan";
  if (std::isinf(f)) return f > 0 ? "inf" : "-inf";
  return std::nullopt;
}

std::optional<float> FloatFrom(const Json& v) {
  if (v.is_number()) {
    // Floats are written as the double they widen to, so narrowing back is exact.
    double d = v.get<double>();
    // Converting a finite double outside float's range is undefined, so 1e39 is refused here,
    // before the cast.
    if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(d);
  }
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    if (s == "nan") return std::numeric_limits<float>::quiet_NaN();
    if (s == "inf") return std::numeric_limits<float>::infinity();
    if (s == "-inf") return -std::numeric_limits<float>::infinity();
  }
  return std::nullopt;
}

// Accepts whole numbers that fit an int; 1.0 is stored as a floating-point number and is refused.
std::optional<int> IntFrom(const Json& v) {
  // The unsigned test has to come first, because is_number_integer is also true for unsigned
  // numbers. Read as int64, 18446744073709551615 would turn into -1 and pass the range check
  // below.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
    return static_cast<int>(u);
  }
  if (v.is_number_integer()) {
    auto i = v.get<std::int64_t>();
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(i);
  }
  return std::nullopt;
}

// Parses the file's text; an empty result with a reason when it is not a prefs file.
std::optional<std::map<std::string, Value, std::less<>>> Parse(const std::string& text, std::string* reason) {
  std::string tooDeep;
  Json doc = ParseJsonOrDiscarded(text, &tooDeep);
  if (doc.is_discarded()) {
    *reason = tooDeep.empty() ? "not valid JSON" : tooDeep;
    return std::nullopt;
  }
  if (!doc.is_object()) {
    *reason = "not a JSON object";
    return std::nullopt;
  }
  auto version = doc.find("version");
  // The order matters: the iterator must be known to be valid before it is dereferenced. A version
  // written as 1.0 is refused too, as it is not an integer.
  if (version == doc.end() || !version->is_number_integer() || *version != kVersion) {
    *reason = "missing or unsupported \"version\"";
    return std::nullopt;
  }
  auto values = doc.find("values");
  if (values == doc.end() || !values->is_object()) {
    *reason = "missing \"values\" object";
    return std::nullopt;
  }
  // Filled on the side and returned only when every entry is good. One bad entry rejects the whole
  // file, so Load never takes over half of it.
  std::map<std::string, Value, std::less<>> out;
  for (auto& [key, entry] : values->items()) {
    // find is meant for objects here, so an entry of another kind gets end() for both and is
    // caught by the test below.
    auto type = entry.is_object() ? entry.find("type") : entry.end();
    auto value = entry.is_object() ? entry.find("value") : entry.end();
    if (!entry.is_object() || type == entry.end() || value == entry.end() || !type->is_string()) {
      *reason = "entry \"" + key + "\" is not {\"type\", \"value\"}";
      return std::nullopt;
    }
    const auto& typeName = type->get_ref<const std::string&>();
    // Stays empty when the value does not fit its type. For type "int" and value 3000000000,
    // IntFrom gives nothing and the file is refused further down.
    std::optional<Value> parsed;
    if (typeName == "int") {
      if (auto i = IntFrom(*value)) parsed = *i;
    } else if (typeName == "float") {
      if (auto f = FloatFrom(*value)) parsed = *f;
    } else if (typeName == "string") {
      if (value->is_string()) parsed = value->get<std::string>();
    } else {
      *reason = "entry \"" + key + "\" has unknown type \"" + typeName + "\"";
      return std::nullopt;
    }
    if (!parsed) {
      *reason = "entry \"" + key + "\" has a value that is not a valid " + typeName;
      return std::nullopt;
    }
    out.emplace(key, std::move(*parsed));
  }
  return out;
}

// The file's text as the JSON writer lays it out with an indent of 2, written
// straight into one buffer: a store of many keys saves without building a JSON
// tree (an object and its index per key) first.
void AppendQuoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t plain = 0;  // start of the run not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and look like control
    // characters. They are copied unchanged; Put has already checked the text it stores.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Copies the run before the special character, then skips that character. For a"b the quote is
    // at i = 1: "a" is copied, plain becomes 2, the escaped quote is added, and the append after
    // the loop brings the "b".
    out.append(text.data() + plain, i - plain);
    plain = i + 1;
    out += '\\';
    switch (c) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '\b': out += 'b'; break;
      case '\t': out += 't'; break;
      case '\n': out += 'n'; break;
      case '\f': out += 'f'; break;
      case '\r': out += 'r'; break;
      default:
        out += "u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
  }
  out.append(text.data() + plain, text.size() - plain);
  out += '"';
}

void AppendInt(std::string& out, long long value) {
  // A long long needs at most 20 characters with its sign, so to_chars cannot run out of room and
  // its error code is not looked at.
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

void AppendFloat(std::string& out, float value) {
  if (auto name = NonFiniteName(value)) {
    AppendQuoted(out, *name);
    return;
  }
  // The JSON writer's own shortest round-trip form of the double, so files stay byte for byte as before.
  char digits[64];
  // This routine takes finite values only, which is why the names are handled first. 0.1f widens
  // and comes out as 0.10000000149011612, which FloatFrom narrows back to the same float.
  char* end = nlohmann::detail::to_chars(digits, digits + sizeof digits, static_cast<double>(value));
  out.append(digits, static_cast<std::size_t>(end - digits));
}

std::string Serialize(const Store& store) {
  std::string out;
  // An estimate to avoid regrowing: 64 bytes per entry cover the fixed text and a number. Escapes
  // can need more, and the string then simply grows.
  std::size_t size = 64;
  for (const auto& [key, value] : store.values) {
    size += key.size() + 64;
    if (const auto* text = std::get_if<std::string>(&value)) size += text->size();
  }
  out.reserve(size);
  out += "{\n  \"version\": ";
  AppendInt(out, kVersion);
  out += ",\n  \"values\": {";
  bool first = true;
  for (const auto& [key, value] : store.values) {
    out += first ? "\n    " : ",\n    ";
    first = false;
    AppendQuoted(out, key);
    out += ": {\n      \"type\": ";
    if (const int* i = std::get_if<int>(&value)) {
      out += "\"int\",\n      \"value\": ";
      AppendInt(out, *i);
    } else if (const float* f = std::get_if<float>(&value)) {
      out += "\"float\",\n      \"value\": ";
      AppendFloat(out, *f);
    } else {
      out += "\"string\",\n      \"value\": ";
      AppendQuoted(out, std::get<std::string>(value));
    }
    out += "\n    }";
  }
  // If first is still true there were no entries, and the brace closes on the same line as {}.
  out += first ? "}\n}\n" : "\n  }\n}\n";
  return out;
}

void Load(Store& store) {
  // Set before anything can fail, so a missing or damaged file also counts as loaded and is not
  // read again on each access.
  store.loaded = true;
  store.dirty = false;
  store.values.clear();
  store.file = fs::path(Paths::persistentDataPath()) / kFileName;

  std::error_code ec;
  // symlink_status does not follow links, so a link whose target is gone still counts as a file
  // and goes on to the read instead of passing for a first run.
  if (!fs::exists(fs::symlink_status(store.file, ec))) return;  // first run

  std::string reason;
  auto text = ReadFileText(store.file);
  std::optional<std::map<std::string, Value, std::less<>>> parsed;
  if (!text)
    reason = "cannot be read";
  else
    parsed = Parse(*text, &reason);
  if (parsed) {
    store.values = std::move(*parsed);
    return;
  }
  Log::Errorf("preferences file '{}' is damaged ({}); starting with empty preferences", store.file.string(),
              reason);
  // Keep the damaged file for inspection; the next Save writes a fresh one.
  if (MoveAside(store.file)) store.dirty = true;
}

Store& Loaded() {
  Store& store = TheStore();
  if (!store.loaded) Load(store);
  return store;
}

// The JSON writer refuses text that is not UTF-8; asking it up front keeps such
// text out of the store instead of failing the whole Save later.
bool IsValidUtf8(std::string_view text) {
  try {
    (void)Json(std::string(text)).dump();
    return true;
  } catch (const Json::type_error&) {
    return false;
  }
}

void Put(std::string_view key, Value value) {
  if (!IsValidUtf8(key)) {
    Log::Error("Prefs: a key is not valid UTF-8; the value was not stored");
    return;
  }
  if (auto* text = std::get_if<std::string>(&value); text && !IsValidUtf8(*text)) {
    Log::Errorf("Prefs: the text for key '{}' is not valid UTF-8; it was not stored", key);
    return;
  }
  Store& store = Loaded();
  auto it = store.values.find(key);
  if (it == store.values.end()) {
    store.values.emplace(std::string(key), std::move(value));
  } else {
    // Compare bit patterns for floats so that -0 vs 0 and NaN count as they are stored.
    const float* oldF = std::get_if<float>(&it->second);
    const float* newF = std::get_if<float>(&value);
    // Variants holding different types compare unequal, so storing int 1 over float 1 replaces the
    // entry and its type. An equal value returns without setting dirty, which spares a needless
    // save.
    bool same = oldF && newF ? std::memcmp(oldF, newF, sizeof(float)) == 0 : it->second == value;
    if (same) return;
    it->second = std::move(value);
  }
  store.dirty = true;
}

// Gives null both for an absent key and for one held as another type. The pointer leads into the
// map and is good only until the entry changes, so the getters copy from it at once.
template <typename T>
const T* Find(std::string_view key) {
  Store& store = Loaded();
  auto it = store.values.find(key);
  return it == store.values.end() ? nullptr : std::get_if<T>(&it->second);
}

}  // namespace

void Prefs::SetInt(std::string_view key, int value) { Put(key, value); }
void Prefs::SetFloat(std::string_view key, float value) { Put(key, value); }
void Prefs::SetString(std::string_view key, std::string_view value) { Put(key, std::string(value)); }

int Prefs::GetInt(std::string_view key, int defaultValue) {
  const int* v = Find<int>(key);
  return v ? *v : defaultValue;
}

float Prefs::GetFloat(std::string_view key, float defaultValue) {
  const float* v = Find<float>(key);
  return v ? *v : defaultValue;
}

std::string Prefs::GetString(std::string_view key, std::string_view defaultValue) {
  const std::string* v = Find<std::string>(key);
  return v ? *v : std::string(defaultValue);
}

bool Prefs::HasKey(std::string_view key) {
  Store& store = Loaded();
  return store.values.find(key) != store.values.end();
}

void Prefs::DeleteKey(std::string_view key) {
  Store& store = Loaded();
  auto it = store.values.find(key);
  if (it == store.values.end()) return;
  store.values.erase(it);
  store.dirty = true;
}

void Prefs::DeleteAll() {
  Store& store = Loaded();
  if (store.values.empty()) return;
  store.values.clear();
  store.dirty = true;
}

bool Prefs::Save() {
  Store& store = TheStore();
  // A store that was never loaded has nothing to write, so this succeeds without reading the file.
  if (!store.loaded || !store.dirty) return true;
  std::string error;
  if (!WriteFileAtomic(store.file, Serialize(store), &error)) {
    Log::Errorf("cannot save preferences: {}", error);
    return false;
  }
  store.dirty = false;
  return true;
}

// Load asks for the persistent folder anew, so a folder changed since the last load takes effect
// here as well.
void Prefs::Reload() {
  Store& store = TheStore();
  Load(store);
}

void Prefs::Reset() { TheStore() = Store{}; }

}  // namespace engine

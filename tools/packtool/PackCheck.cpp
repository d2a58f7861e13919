/*
 * Walks the files that a pack's bundles name and turns what is wrong in them into one-line
 * problems. CheckPack sorts files by suffix: scripts go to the Lua syntax check, scenes and
 * templates are parsed and compared with the host's types, and other JSON is just parsed. Problems
 * gather in the report while the walk goes on; the result is false only when an entry's files
 * cannot be collected, so a caller has to look at both. Document text is scanned a second time to
 * give problems their line and column.
 */
#include "tools/packtool/PackCheck.h"

#include <nlohmann/json.hpp>


#include <optional>

#include "engine/assets/DocumentCheck.h"
#include "engine/assets/Json.h"
#include "engine/core/Files.h"
#include "engine/core/Text.h"
#include "engine/lua/Syntax.h"

namespace packtool {
namespace {

namespace fs = std::filesystem;

// Where each object key of a (valid) JSON text starts, by JSON pointer.
class KeyPositions {
 public:
  // Keeps a reference to the text, which must outlive this object. The scan reports no errors of
  // its own, so the text has to have passed the JSON parser first.
  explicit KeyPositions(const std::string& text) : text_(text) {
    Value("");
  }
  // Holds object members only: a pointer to a list element such as "/objects/0" finds nothing, and
  // the caller then names the file alone.
  std::optional<std::pair<int, int>> Find(const std::string& pointer) const {
    auto it = keys_.find(pointer);
    if (it == keys_.end()) return std::nullopt;
    return it->second;
  }

 private:
  // The zero at the end of the text matches no JSON character, which lets the loops stop there
  // without their own bounds checks.
  char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  // Columns count bytes, as in LineAndColumn, so a two-byte UTF-8 character moves the column by
  // two.
  void Advance() {
    if (pos_ >= text_.size()) return;
    if (text_[pos_] == '\n') {
      ++line_;
      col_ = 1;
    } else {
      ++col_;
    }
    ++pos_;
  }
  void Space() {
    while (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r') Advance();
  }
  std::string String() {
    std::string out;
    Advance();  // "
    while (pos_ < text_.size() && Peek() != '"') {
      if (Peek() == '\\') {
        Advance();
        char e = Peek();
        out += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e == 'b' ? '\b' : e == 'f' ? '\f' : e;
      } else {
        out += Peek();
      }
      Advance();
    }
    Advance();  // "
    return out;
  }
  // JSON pointer escaping in one pass: "a/b" becomes "a~1b" and "~1" becomes "~01", so a slash
  // inside a key is not taken for a level.
  static std::string Escape(const std::string& key) {
    std::string out;
    for (char c : key) out += c == '~' ? std::string("~0") : c == '/' ? std::string("~1") : std::string(1, c);
    return out;
  }
  // Recurses with the pointer of the value being read. In {"objects":[{"name":"x"}]} it records
  // "/objects" at 1:2 and "/objects/0/name" at 1:14.
  void Value(const std::string& pointer) {
    Space();
    char c = Peek();
    if (c == '{') {
      Advance();
      for (;;) {
        Space();
        if (Peek() != '"') break;
        // Taken before String moves on, so the position is that of the key's opening quote.
        std::pair<int, int> at{line_, col_};
        std::string member = pointer + "/" + Escape(String());
        keys_.emplace(member, at);
        Space();
        if (Peek() == ':') Advance();
        Value(member);
        Space();
        if (Peek() != ',') break;
        Advance();
      }
      Space();
      Advance();  // }
    } else if (c == '[') {
      Advance();
      for (std::size_t i = 0;; ++i) {
        Space();
        if (Peek() == ']') break;
        Value(pointer + "/" + std::to_string(i));
        Space();
        if (Peek() != ',') break;
        Advance();
      }
      Space();
      Advance();  // ]
    } else if (c == '"') {
      String();
    } else {
      while (pos_ < text_.size() && std::string_view(",]} \t\r\n").find(Peek()) == std::string_view::npos) Advance();
    }
  }

  const std::string& text_;
  std::size_t pos_ = 0;
  int line_ = 1, col_ = 1;
  std::map<std::string, std::pair<int, int>> keys_;
};

std::string At(const std::string& file, std::pair<int, int> lc) {
  return file + ":" + std::to_string(lc.first) + ":" + std::to_string(lc.second);
}

// Parses a JSON file; a syntax error becomes "file:line:column: message".
std::optional<engine::Json> ParseJson(const std::string& file, const std::string& text, CheckReport& report) {
  try {
    return engine::Json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    // e.byte counts from 1 and points at the character that did not fit.
    std::size_t offset = e.byte == 0 ? 0 : e.byte - 1;
    // The library's message opens with an error id and its own position; the cut drops both, as
    // the position already stands in front.
    std::string what = e.what();
    if (auto colon = what.find("syntax error"); colon != std::string::npos) what = what.substr(colon);
    report.problems.push_back(At(file, LineAndColumn(text, offset)) + ": " + what);
  } catch (const std::exception& e) {
    report.problems.push_back(file + ": " + e.what());
  }
  return std::nullopt;
}

void CheckScript(const std::string& file, const std::string& text, CheckReport& report) {
  ++report.scripts;
  // Lua shortens long chunk names; the message is given the project path back.
  std::string leaf = fs::path(file).filename().string();
  auto error = engine::lua::SyntaxError(text, leaf);
  if (!error) return;
  std::string message = *error;
  // "Page.lua.txt:12: ..." becomes the full project path followed by ":12: ...". The line number
  // in the message is kept.
  if (message.rfind(leaf + ":", 0) == 0) message = file + message.substr(leaf.size());
  else message = file + ": " + message;
  report.problems.push_back(message);
}

void CheckDocumentFile(const std::string& file, const std::string& text, const HostTypes* types, CheckReport& report) {
  ++report.documents;
  auto json = ParseJson(file, text, report);
  if (!json) return;
  // The missing list has no place in the text, so the problem points at the start of the file.
  if (!json->is_object() || !json->contains("objects") || !(*json)["objects"].is_array()) {
    report.problems.push_back(file + ":1:1: a scene or template needs an \"objects\" list");
    return;
  }
  // An empty answer means an unknown type. Without host types that holds for every component,
  // which is why the loop below drops that kind of problem in this case.
  engine::ComponentFieldLookup lookup = [types](const std::string& type) -> std::optional<std::vector<std::string>> {
    if (!types) return std::nullopt;
    auto it = types->components.find(type);
    if (it == types->components.end()) return std::nullopt;
    return it->second;
  };
  KeyPositions positions(text);
  for (const engine::DocumentProblem& p : engine::CheckDocument(*json, lookup)) {
    if (!types && p.kind == engine::DocumentProblem::Kind::UnknownType) continue;
    auto lc = positions.Find(p.pointer);
    report.problems.push_back((lc ? At(file, *lc) : file) + ": " + p.message);
  }
}

}  // namespace

std::pair<int, int> LineAndColumn(const std::string& text, std::size_t offset) {
  int line = 1, column = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return {line, column};
}

bool LoadHostTypes(const fs::path& file, HostTypes& out, std::string& error) {
  auto text = engine::ReadFileText(file);
  if (!text) {
    error = "cannot read the host-types file " + file.string();
    return false;
  }
  auto json = nlohmann::ordered_json::parse(*text, nullptr, false);
  if (json.is_discarded() || !json.is_object() || !json.contains("components") || !json["components"].is_object()) {
    error = file.string() + " is not a host-types file (it needs a \"components\" object)";
    return false;
  }
  // Cleared only after the file has been accepted, so a failed load leaves the caller's types as
  // they were.
  out.components.clear();
  for (const auto& [type, entry] : json["components"].items()) {
    // Creates the entry even when the type lists no fields: the type is then known, with an empty
    // field list.
    std::vector<std::string>& fields = out.components[type];
    if (entry.is_object() && entry.contains("fields") && entry["fields"].is_object())
      for (const auto& [name, value] : entry["fields"].items()) fields.push_back(name);
  }
  return true;
}

// Depends on Linux's /proc; the path is empty when the link cannot be read.
fs::path DefaultHostTypesFile() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self.parent_path() / "host-types.json";
}

bool CheckPack(const fs::path& sourceFolder, const PackDescription& description, const HostTypes* types,
               CheckReport& report, std::string& error) {
  for (const BundleDescription& b : description.bundles) {
    std::vector<std::pair<std::string, fs::path>> files;
    for (const std::string& entry : b.assets)
      if (!CollectEntry(sourceFolder, entry, files, error)) {
        error = "bundle \"" + b.name + "\": " + error;
        return false;
      }
    // Scenes are added without looking at the disk, so a missing scene becomes a reported problem,
    // while a missing asset entry ends the check with an error.
    for (const std::string& scene : b.scenes) files.emplace_back(scene, sourceFolder / scene);
    for (const auto& [projectPath, file] : files) {
      // Lower case is for matching the suffix; messages keep the path as written.
      std::string lower = engine::Lower(projectPath);
      bool script = lower.ends_with(".lua.txt") || lower.ends_with(".lua");
      bool document = lower.ends_with(".scene") || lower.ends_with(".prefab");
      bool json = lower.ends_with(".json");
      if (!script && !document && !json) continue;
      auto text = engine::ReadFileText(file);
      if (!text) {
        report.problems.push_back(projectPath + ": cannot be read");
        continue;
      }
      if (script) CheckScript(projectPath, *text, report);
      else if (document) CheckDocumentFile(projectPath, *text, types, report);
      else ParseJson(projectPath, *text, report);
    }
  }
  return true;
}

}  // namespace packtool

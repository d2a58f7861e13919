#pragma once
// Reads any record from JSON text or a JSON file by field name: a record
// describes its fields once (static void Describe(engine::Fields<T>&)), members
// map to fields of the same name, members the text lacks keep the record's
// constructor values and unknown members are ignored. A text that is not JSON,
// not an object, or has a member of the wrong shape gives nothing, with the
// reason logged; nothing is thrown to the caller.
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/assets/OrderedMap.h"
#include "engine/assets/Serialization.h"
#include "engine/core/Object.h"

namespace simple_json_detail {

enum class FileRead { Ok, Missing, Damaged };

// The document of a JSON text; false with the parser's reason.
bool Parse(std::string_view text, engine::Json& out, std::string& error);
// The whole file; false when it is missing or cannot be read.
bool ReadText(const std::string& file, std::string& out);
// One error line: the reason, then where it happened.
void LogFailure(const std::string& reason, const std::string& where);
void MoveAside(const std::string& file);

// Maps the text onto a new T; data is replaced only on success.
template <typename T>
bool Map(std::string_view text, T& data, const std::string& where) {
  engine::Json json;
  std::string error;
  if (!Parse(text, json, error)) {
    LogFailure(error, where);
    return false;
  }
  if (!json.is_object()) {
    LogFailure(std::string("expected a JSON object, found ") + json.type_name(), where);
    return false;
  }
  try {
    T value{};
    engine::ReadContext ctx;
    ctx.source = where;
    engine::Serial<T>::Read(json, value, ctx);
    for (auto& fixup : ctx.fixups) fixup();
    if (ctx.errors > 0) {
      LogFailure(std::to_string(ctx.errors) + " member(s) could not be read", where);
      return false;
    }
    data = std::move(value);
    return true;
  } catch (const std::exception& e) {
    LogFailure(e.what(), where);
    return false;
  }
}

template <typename T>
std::string Where(const char* operation, const std::string& source) {
  return std::string("SimpleJsonReader.") + operation + "<" + engine::SimpleTypeName<T>() + ">(" + source + ")";
}

template <typename T>
FileRead ReadFile(T& data, const std::string& file) {
  std::string text;
  if (file.empty() || !ReadText(file, text)) return FileRead::Missing;
  // An empty file gives nothing like an empty text does, but it is not a record either.
  if (text.empty()) return FileRead::Damaged;
  return Map(text, data, Where<T>("ReadFromFile", file)) ? FileRead::Ok : FileRead::Damaged;
}

}  // namespace simple_json_detail

class SimpleJsonReader {
 public:
  SimpleJsonReader() = delete;

  // Null when the name is empty, the file is missing, unreadable, empty or not
  // such a record.
  template <typename T>
  static std::shared_ptr<T> ReadFromFile(const std::string& file) {
    auto out = std::make_shared<T>();
    return ReadFromFile(*out, file) ? out : nullptr;
  }
  // Null for an empty text or one that is not such a record.
  template <typename T>
  static std::shared_ptr<T> ReadFromString(const std::string& text) {
    auto out = std::make_shared<T>();
    return ReadFromString(*out, text) ? out : nullptr;
  }

  // The same, into data; on failure data keeps its value and the result is false.
  template <typename T>
  static bool ReadFromFile(T& data, const std::string& file) {
    return simple_json_detail::ReadFile(data, file) == simple_json_detail::FileRead::Ok;
  }
  template <typename T>
  static bool ReadFromString(T& data, const std::string& text) {
    if (text.empty()) return false;
    return simple_json_detail::Map(text, data, simple_json_detail::Where<T>("ReadFromString", "text"));
  }

  // For files the app keeps its own state in: as ReadFromFile, and a file that
  // is there but cannot be read as the record is renamed to file + ".corrupt"
  // (and logged), so that the next save cannot silently replace it.
  template <typename T>
  static bool ReadStateFile(T& data, const std::string& file) {
    auto result = simple_json_detail::ReadFile(data, file);
    if (result == simple_json_detail::FileRead::Damaged) simple_json_detail::MoveAside(file);
    return result == simple_json_detail::FileRead::Ok;
  }
  template <typename T>
  static std::shared_ptr<T> ReadStateFile(const std::string& file) {
    auto out = std::make_shared<T>();
    return ReadStateFile(*out, file) ? out : nullptr;
  }
};

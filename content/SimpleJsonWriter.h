#pragma once
// Writes any record (see SimpleJsonReader.h) as JSON text: members in the
// order the record describes its fields, two-space indented, UTF-8 without a
// byte-order mark. Failures are logged and give false; nothing is thrown.
#include <exception>
#include <string>

#include "engine/assets/OrderedMap.h"
#include "engine/assets/Serialization.h"

namespace simple_json_detail {
std::string Dump(const engine::Json& json);  // throws on text that is not UTF-8
bool WriteWhole(const std::string& file, const std::string& text);
void LogWriteFailure(const std::string& reason);
}  // namespace simple_json_detail

class SimpleJsonWriter {
 public:
  SimpleJsonWriter() = delete;

  // False (and text empty) when the record cannot be written.
  template <typename T>
  static bool WriteToString(const T& record, std::string& text) {
    text.clear();
    try {
      engine::Json json;
      engine::WriteContext ctx;
      engine::Serial<T>::Write(json, record, ctx);
      text = simple_json_detail::Dump(json);
      return true;
    } catch (const std::exception& e) {
      simple_json_detail::LogWriteFailure(e.what());
      text.clear();
      return false;
    }
  }

  // Writes the text (ending in a line break) whole, creating missing folders
  // and replacing an earlier file only once the new one is complete.
  template <typename T>
  static bool WriteToFile(const T& record, const std::string& file) {
    std::string text;
    if (!WriteToString(record, text)) return false;
    return simple_json_detail::WriteWhole(file, text + "\n");
  }
};

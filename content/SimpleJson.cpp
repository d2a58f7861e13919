/*
 * Holds the parts of the JSON reader and writer that do not depend on a record type, so the header
 * templates need no file or log code of their own. Parse turns exceptions into a reason, while
 * Dump lets them through for WriteToString to catch.
 */
#include "content/SimpleJsonReader.h"
#include "content/SimpleJsonWriter.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"

namespace simple_json_detail {

bool Parse(std::string_view text, engine::Json& out, std::string& error) {
  try {
    // Depth is measured on the raw text, so an overly nested document is refused before a tree is
    // built.
    if (engine::JsonNestingDepth(text) > engine::kMaxJsonDepth) {
      error = "nested deeper than " + std::to_string(engine::kMaxJsonDepth) + " levels";
      return false;
    }
    out = engine::Json::parse(text);
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

bool ReadText(const std::string& file, std::string& out) {
  auto text = engine::ReadFileText(file);
  // Leaves out untouched on failure.
  if (!text) return false;
  out = std::move(*text);
  return true;
}

void LogFailure(const std::string& reason, const std::string& where) {
  engine::Log::Write(engine::LogType::Error, reason + "\n" + where, where);
}

void MoveAside(const std::string& file) { engine::MoveAside(file, ".corrupt"); }

std::string Dump(const engine::Json& json) { return json.dump(2); }

bool WriteWhole(const std::string& file, const std::string& text) {
  std::string error;
  if (engine::WriteFileAtomic(file, text, &error)) return true;
  engine::Log::Error("SimpleJsonWriter.WriteToFile: " + error);
  return false;
}

void LogWriteFailure(const std::string& reason) { engine::Log::Error("SimpleJsonWriter: " + reason); }

}  // namespace simple_json_detail

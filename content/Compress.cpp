/*
 * Maps bundle names to and from their compressed form and hands the packing itself to LzmaAlone,
 * turning its error text into a log line and a false result.
 */
#include "content/Compress.h"

#include <filesystem>

#include "engine/assets/LzmaAlone.h"
#include "engine/core/Log.h"

using engine::Log;

bool Compress::IsCompressFile(const std::string& name) { return name.find(EXTENSION) != std::string::npos; }

std::string Compress::GetCompressFileName(const std::string& name) { return name + EXTENSION; }

std::string Compress::GetDefaultFileName(const std::string& name) {
  std::string out = name;
  // The search resumes at the index just erased, where the following text has moved up: "a.7z.7z"
  // becomes "a.7z", then "a". Folder names in a path lose the extension as well.
  for (auto at = out.find(EXTENSION); at != std::string::npos; at = out.find(EXTENSION, at)) out.erase(at, EXTENSION.size());
  return out;
}

bool Compress::DecompressFile(const std::string& src, const std::string& dst) {
  std::error_code ec;
  // Tested here so that a missing source gets its own message and never reaches the decoder.
  if (!std::filesystem::is_regular_file(src, ec)) {
    Log::Error("Compress.DecompressFile: no such file " + src);
    return false;
  }
  const std::string target = dst.empty() ? GetDefaultFileName(src) : dst;
  std::string error;
  if (!engine::LzmaAlone::DecodeFile(src, target, &error)) {
    Log::Error("Compress.DecompressFile: " + src + ": " + error);
    return false;
  }
  return true;
}

bool Compress::CompressFile(const std::string& src, const std::string& dst) {
  const std::string target = dst.empty() ? GetCompressFileName(src) : dst;
  std::string error;
  if (!engine::LzmaAlone::EncodeFile(src, target, &error)) {
    Log::Error("Compress.CompressFile: " + src + ": " + error);
    return false;
  }
  return true;
}

// Touches no file and logs nothing, so the result is the caller's only sign.
bool Compress::CompressDirectory(const std::string&, const std::string&) { return false; }

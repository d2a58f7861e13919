#pragma once
// Assets: shared, immutable-ish data loaded from the built-in resources or a
// bundle. Held by std::shared_ptr; Destroy marks one dead for every handle.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

class Asset : public Object {
 public:
  // Where the asset came from ("resources:LuaScripts/CommonMain.lua", a bundle path...).
  const std::string& sourcePath() const { return sourcePath_; }
  void set_sourcePath(std::string p) { sourcePath_ = std::move(p); }
  // The file as its author named it ("Page.lua.txt"), for messages such as
  // Lua error locations; empty when not known.
  const std::string& fileName() const { return fileName_; }
  void set_fileName(std::string f) { fileName_ = std::move(f); }

 private:
  std::string sourcePath_;
  std::string fileName_;
};

// Text or raw bytes (scripts, JSON, any file).
class TextAsset : public Asset {
 public:
  TextAsset() = default;
  explicit TextAsset(std::string bytes) : bytes_(std::move(bytes)) {}
  const std::string& text() const { return bytes_; }
  std::vector<std::uint8_t> bytes() const { return {bytes_.begin(), bytes_.end()}; }
  std::size_t size() const { return bytes_.size(); }

 private:
  std::string bytes_;
};

// A data asset with serialised fields (settings records). Subclasses
// register with the factory like components do.
class ScriptableObject : public Asset {};

}  // namespace engine

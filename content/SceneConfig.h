#pragma once
// A scene's configuration record: the objects to place, each with its asset,
// position, scale, rotation and parent. Kept for the pack format; nothing in
// the app reads or writes one yet.
#include <string>
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/math/Math.h"

class SceneConfigData {
 public:
  struct Vector3 {
    float x = 0, y = 0, z = 0;
    Vector3() = default;
    Vector3(const engine::Vector3& v) : x(v.x), y(v.y), z(v.z) {}
    operator engine::Vector3() const { return engine::Vector3(x, y, z); }
    static void Describe(engine::Fields<Vector3>& f);
  };

  struct Quaternion {
    float x = 0, y = 0, z = 0, w = 0;
    Quaternion() = default;
    Quaternion(const engine::Quaternion& q) : x(q.x), y(q.y), z(q.z), w(q.w) {}
    operator engine::Quaternion() const { return engine::Quaternion(x, y, z, w); }
    static void Describe(engine::Fields<Quaternion>& f);
  };

  struct SceneObject {
    std::string AssetName;
    Vector3 Position;
    Vector3 Scale;
    Quaternion Rotation;
    std::string ParentName;
    static void Describe(engine::Fields<SceneObject>& f);
  };

  std::string LevelName;
  std::vector<SceneObject> SceneObjects;

  static void Describe(engine::Fields<SceneConfigData>& f);
};

class SceneConfig {
 public:
  SceneConfigData Data;

  // False when the file or text is not such a record; Data then stays as it was.
  bool Load(const std::string& file);
  bool LoadFromString(const std::string& text);
  bool Save(const std::string& file) const;

  // path + "Config.txt" (packs name a scene's record after its path without the extension).
  static std::string GetSceneConfigPath(const std::string& path);
};

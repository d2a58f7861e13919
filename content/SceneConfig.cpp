/*
 * Binds the scene record's members to their JSON names and passes loading and saving to the shared
 * JSON reader and writer, which walk the nested Describe lists from the record down to each
 * vector.
 */
#include "content/SceneConfig.h"

#include "content/SimpleJsonReader.h"
#include "content/SimpleJsonWriter.h"

void SceneConfigData::Vector3::Describe(engine::Fields<Vector3>& f) {
  f.Field("x", &Vector3::x).Field("y", &Vector3::y).Field("z", &Vector3::z);
}

// A member absent from the text keeps its zero default, w included, so a missing rotation reads as
// four zeros.
void SceneConfigData::Quaternion::Describe(engine::Fields<Quaternion>& f) {
  f.Field("x", &Quaternion::x).Field("y", &Quaternion::y).Field("z", &Quaternion::z).Field("w", &Quaternion::w);
}

void SceneConfigData::SceneObject::Describe(engine::Fields<SceneObject>& f) {
  f.Field("AssetName", &SceneObject::AssetName)
      .Field("Position", &SceneObject::Position)
      .Field("Scale", &SceneObject::Scale)
      .Field("Rotation", &SceneObject::Rotation)
      .Field("ParentName", &SceneObject::ParentName);
}

void SceneConfigData::Describe(engine::Fields<SceneConfigData>& f) {
  f.Field("LevelName", &SceneConfigData::LevelName).Field("SceneObjects", &SceneConfigData::SceneObjects);
}

bool SceneConfig::Load(const std::string& file) { return SimpleJsonReader::ReadFromFile(Data, file); }

bool SceneConfig::LoadFromString(const std::string& text) { return SimpleJsonReader::ReadFromString(Data, text); }

bool SceneConfig::Save(const std::string& file) const { return SimpleJsonWriter::WriteToFile(Data, file); }

// Plain joining with no separator: "Scenes/Menu" gives "Scenes/MenuConfig.txt".
std::string SceneConfig::GetSceneConfigPath(const std::string& path) { return path + "Config.txt"; }

#pragma once
// One ordered list of strings per game, kept in "dataRes.cfg" inside the
// game's installed pack folder, for scripts to remember their own items (the
// paths of saved drawings, say) across runs. Every operation reads the file,
// changes the list and writes the whole file back; nothing is cached between
// calls. The file is a JSON array of strings in the order they were appended.
//
//   auto* data = SaveDataManager::Instance();
//   data->SaveListData("album/page1.png");
//   std::optional<std::vector<std::string>> list = data->ReadListData();  // nullopt: no file yet
//   data->DeleteFirstListData();
//
// A file that does not parse counts as an empty list; before anything is
// written over it, it is moved aside (".corrupt") so its contents are kept.
// Saving does not create folders: the game's pack folder must exist (it does
// once the pack is installed). The changing operations answer false, with an
// error logged, when the list could not be stored.
#include <optional>
#include <string>
#include <vector>

#include "content/SimpleJsonReader.h"
#include "core/MonoSingleton.h"
#include "engine/assets/Serialization.h"
#include "engine/core/Log.h"

class SaveDataManager : public MonoSingleton<SaveDataManager> {
 public:
  static constexpr const char* kFileName = "dataRes.cfg";
  static constexpr const char* kEditorFolder = "[UnpackedResources]";

  // The scripts' own list; the file operations neither read nor change it.
  std::vector<std::string> listData;

  void Init() override { listData.clear(); }

  // With SettingAsset.isLoadFromAssetBundle: the persistent data folder +
  // "/AssetBundle/" + lower-case GameName + "/dataRes.cfg"; otherwise the
  // app's data folder (the persistent data folder here) +
  // "/[UnpackedResources]/dataRes.cfg", shared by every game.
  std::string GetDataResourcePath() const;

  // Appends text to the stored list.
  bool SaveListData(const std::string& text);
  // The stored list; nullopt when the file does not exist.
  std::optional<std::vector<std::string>> ReadListData();
  // Each writes only when the list changed: a delete on an empty list, or
  // with an index outside it, writes nothing (and answers true).
  bool DeleteAllListData();
  bool DeleteFirstListData();
  bool DeleteLastListData();
  bool DeleteIndexListData(int index);

  // The JSON file routines. ReadJson: the file's value, nullopt when the file
  // is missing or does not parse as a T (logged).
  template <typename T>
  std::optional<T> ReadJson() {
    const std::optional<std::string> text = ReadFileText();
    if (!text) return std::nullopt;
    T value{};
    if (!StringToJson(*text, value)) return std::nullopt;
    return value;
  }
  // Parses text as a T; false, with "SaveDataManager:" and the reader's
  // message logged, when it does not parse.
  template <typename T>
  bool StringToJson(const std::string& text, T& value) {
    std::string error;
    if (!ParseJson(text, value, error)) {
      engine::Log::Error("SaveDataManager:" + error);
      return false;
    }
    return true;
  }
  // value as compact JSON text; false (logged) when it cannot be written.
  template <typename T>
  bool JsonToString(const T& value, std::string& text) {
    text.clear();
    try {
      text = engine::Json(value).dump();
      return true;
    } catch (const std::exception& e) {
      engine::Log::Error(std::string("SaveDataManager:") + e.what());
      text.clear();
      return false;
    }
  }
  // Writes value's JSON text as the whole file; a file there that does not
  // parse as a T is moved aside first.
  template <typename T>
  bool SaveJson(const T& value) {
    std::string text;
    if (!JsonToString(value, text)) return false;
    bool damaged = false;
    if (const std::optional<std::string> old = ReadFileText(); old && !IsBlank(*old)) {
      T probe{};
      std::string error;
      damaged = !ParseJson(*old, probe, error);
    }
    return WriteWhole(text, damaged);
  }

 private:
  enum class Stored { Missing, Read, Damaged };

  template <typename T>
  static bool ParseJson(const std::string& text, T& value, std::string& error) {
    engine::Json json;
    if (!simple_json_detail::Parse(text, json, error)) return false;
    try {
      value = json.get<T>();
      return true;
    } catch (const std::exception& e) {
      error = e.what();
      return false;
    }
  }

  std::optional<std::string> ReadFileText() const;
  // Step one of every operation: the stored list (empty unless Read).
  Stored Load(std::vector<std::string>& list);
  // Writes the list whole, moving a damaged file aside first.
  bool Store(const std::vector<std::string>& list, Stored before);
  bool WriteWhole(const std::string& text, bool moveAsideFirst);
  static bool IsBlank(const std::string& text);
};

/*
 * Load and Store bracket each change to the list. Load fills a fresh list and reports whether the
 * file was missing, read or damaged; the operation edits the list and passes both to Store, which
 * serialises it and calls WriteWhole. That report must reach Store unchanged, because it alone
 * decides whether the old file is moved aside before the write.
 */
#include "painting/coloring_server/SaveDataManager.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "content/Common.h"
#include "content/Platform.h"
#include "core/SettingReader.h"
#include "engine/core/Files.h"
#include "engine/core/Text.h"

namespace {

using engine::Lower;

}  // namespace

std::string SaveDataManager::GetDataResourcePath() const {
  const SettingAsset defaults;
  const SettingAsset* settings = SettingReader::ScriptableObject();
  // The path is rebuilt on each call, so a missing record falls back to the SettingAsset defaults
  // for that call only.
  if (!settings) settings = &defaults;  // the reader has logged the missing record
  if (settings->isLoadFromAssetBundle) {
    return Platform::PERSISTENT_DATA_PATH() + "/" + Common::ROOT_FOLDER_NAME + "/" + Lower(settings->GameName) + "/" +
           kFileName;
  }
  return Platform::PERSISTENT_DATA_PATH() + "/" + kEditorFolder + "/" + kFileName;
}

// Empty text counts as blank too, since all_of is true for an empty range.
bool SaveDataManager::IsBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

std::optional<std::string> SaveDataManager::ReadFileText() const { return engine::ReadFileText(GetDataResourcePath()); }

SaveDataManager::Stored SaveDataManager::Load(std::vector<std::string>& list) {
  list.clear();
  const std::optional<std::string> text = ReadFileText();
  if (!text) return Stored::Missing;
  engine::Log::Info(*text);
  // An empty file holds no entries; there is nothing in it to keep.
  if (IsBlank(*text)) return Stored::Read;
  // Valid JSON that cannot be converted to a list of strings also ends here as Damaged.
  if (!StringToJson(*text, list)) {
    list.clear();
    return Stored::Damaged;
  }
  return Stored::Read;
}

bool SaveDataManager::Store(const std::vector<std::string>& list, Stored before) {
  std::string text;
  // Serialising comes before any disk work, so a failure here leaves the stored file as it was.
  if (!JsonToString(list, text)) return false;
  return WriteWhole(text, before == Stored::Damaged);
}

bool SaveDataManager::WriteWhole(const std::string& text, bool moveAsideFirst) {
  namespace fs = std::filesystem;
  const std::string path = GetDataResourcePath();
  const fs::path folder = fs::path(path).parent_path();
  std::error_code ec;
  // With the error_code form, a folder that cannot be examined gives false instead of throwing.
  if (!fs::is_directory(folder, ec)) {
    engine::Log::Error("SaveDataManager: cannot save " + path + ": the folder " + folder.string() +
                       " does not exist");
    return false;
  }
  // The damaged file keeps what it held; without that, nothing is written.
  if (moveAsideFirst && !engine::MoveAside(path)) return false;
  std::string error;
  if (!engine::WriteFileAtomic(path, text, &error)) {
    engine::Log::Error("SaveDataManager: cannot save " + path + ": " + error);
    return false;
  }
  return true;
}

bool SaveDataManager::SaveListData(const std::string& text) {
  std::vector<std::string> list;
  // A missing file gives an empty list, so the first save creates a file with one entry.
  const Stored before = Load(list);
  list.push_back(text);
  return Store(list, before);
}

std::optional<std::vector<std::string>> SaveDataManager::ReadListData() {
  std::vector<std::string> list;
  // A damaged file yields an empty list, not nullopt.
  if (Load(list) == Stored::Missing) return std::nullopt;
  return list;
}

bool SaveDataManager::DeleteAllListData() {
  std::vector<std::string> list;
  const Stored before = Load(list);
  // A damaged file also loads as empty, so it stays in place until a later save.
  if (list.empty()) return true;
  list.clear();
  return Store(list, before);
}

bool SaveDataManager::DeleteFirstListData() {
  std::vector<std::string> list;
  const Stored before = Load(list);
  if (list.empty()) return true;
  list.erase(list.begin());
  return Store(list, before);
}

bool SaveDataManager::DeleteLastListData() {
  std::vector<std::string> list;
  const Stored before = Load(list);
  if (list.empty()) return true;
  list.pop_back();
  return Store(list, before);
}

bool SaveDataManager::DeleteIndexListData(int index) {
  std::vector<std::string> list;
  const Stored before = Load(list);
  // The negative test comes first because the cast would turn -1 into a huge value. With three
  // entries, index 2 removes the last and index 3 changes nothing.
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return true;
  list.erase(list.begin() + index);
  return Store(list, before);
}

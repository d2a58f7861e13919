#include "content/ResourcesManifest.h"

#include "content/SimpleJsonReader.h"
#include "content/SimpleJsonWriter.h"
#include "engine/core/Log.h"

using engine::Log;

namespace {

std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n\f\v";
  auto first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  auto last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

}  // namespace

std::shared_ptr<ResourcesManifestRawData> ResourcesManifestRawData::Load(const std::string& file) {
  return SimpleJsonReader::ReadStateFile<ResourcesManifestRawData>(file);
}

std::shared_ptr<ResourcesManifestRawData> ResourcesManifestRawData::LoadContent(const std::string& text) {
  return SimpleJsonReader::ReadFromString<ResourcesManifestRawData>(Trim(text));
}

bool ResourcesManifestRawData::Save(const std::string& file) const { return SimpleJsonWriter::WriteToFile(*this, file); }

std::shared_ptr<ResourcesManifestData> ResourcesManifestRawData::Build() const {
  auto data = std::make_shared<ResourcesManifestData>();
  std::size_t assets = 0, scenes = 0;
  for (const auto& [key, bundle] : AssetBundles) {
    assets += bundle.Assets.size();
    scenes += bundle.Scenes.size();
  }
  data->AssetTable.reserve(assets);
  data->SceneTable.reserve(scenes);
  for (const auto& [key, bundle] : AssetBundles) {
    for (const std::string& asset : bundle.Assets) data->AssetTable[asset].push_back(bundle.AssetBundleName);
    for (const std::string& scene : bundle.Scenes) data->SceneTable.try_emplace(scene, bundle.AssetBundleName);
  }
  return data;
}

std::shared_ptr<ResourcesManifest> ResourcesManifest::FromRaw(std::shared_ptr<ResourcesManifestRawData> raw) {
  if (!raw) return nullptr;
  auto manifest = std::make_shared<ResourcesManifest>();
  manifest->Data = raw->Build();
  manifest->RawData = std::move(raw);
  return manifest;
}

std::shared_ptr<ResourcesManifest> ResourcesManifest::Load(const std::string& file) {
  return FromRaw(ResourcesManifestRawData::Load(file));
}

std::shared_ptr<ResourcesManifest> ResourcesManifest::LoadContent(const std::string& text) {
  return FromRaw(ResourcesManifestRawData::LoadContent(text));
}

bool ResourcesManifest::Save(const std::string& file) const {
  if (!RawData) {
    Log::Error("RawData is null");
    return false;
  }
  return RawData->Save(file);
}

ResourcesManifestRawData::AssetBundle* ResourcesManifest::Find(const std::string& bundleName) const {
  if (!RawData) return nullptr;
  auto it = RawData->AssetBundles.find(bundleName);
  return it == RawData->AssetBundles.end() ? nullptr : &it->second;
}

ResourcesManifestRawData::Scene* ResourcesManifest::FindScene(const std::string& sceneLevelName) const {
  // A "Scenes" member that is null in the file reads as an empty table.
  if (!RawData) {
    Log::Error("RawData is null");
    return nullptr;
  }
  if (RawData->Scenes.empty()) {
    Log::Error("RawData.Scenes.Count == 0");
    return nullptr;
  }
  auto it = RawData->Scenes.find(sceneLevelName);
  if (it == RawData->Scenes.end()) {
    Log::Error("RawData.Scenes.ContainsKey false:" + sceneLevelName);
    return nullptr;
  }
  return &it->second;
}

std::vector<std::string> ResourcesManifest::GetAllAssetBundleName(const std::string& assetPath) const {
  if (!Data) {
    Log::Error("ResourceManifest AssetTable is null, can not load:" + assetPath);
    return {};
  }
  auto it = Data->AssetTable.find(assetPath);
  return it == Data->AssetTable.end() ? std::vector<std::string>{} : it->second;
}

std::string ResourcesManifest::GetAssetBundleNameByScene(const std::string& scenePath) const {
  if (!Data) {
    Log::Error("Data.SceneTable == null");
    return {};
  }
  auto it = Data->SceneTable.find(scenePath);
  if (it == Data->SceneTable.end()) {
    Log::Error("Data.SceneTable.ContainsKey false:" + scenePath);
    return {};
  }
  return it->second;
}

std::string ResourcesManifest::GetAssetBundleNameBySceneLevelName(const std::string& sceneLevelName) const {
  const auto* scene = FindScene(sceneLevelName);
  return scene ? GetAssetBundleNameByScene(scene->ScenePath) : std::string();
}

bool ResourcesManifest::CheckRawData(const std::string& bundleName) const {
  if (!RawData || RawData->AssetBundles.empty()) {
    Log::Error("ResourcesManifest RawData is Empty");
    return false;
  }
  if (bundleName.empty()) return true;
  if (RawData->AssetBundles.contains(bundleName)) return true;
  Log::Error("ResourcesManifest RawData not contains: " + bundleName);
  return false;
}

std::uint32_t ResourcesManifest::GetAssetBundleCrc(const std::string& bundleName) const {
  if (!CheckRawData(bundleName)) return 0;
  const auto* bundle = Find(bundleName);
  return bundle ? bundle->Crc : 0;
}

std::int64_t ResourcesManifest::GetAssetBundleSize(const std::string& bundleName) const {
  const auto* bundle = Find(bundleName);
  return bundle ? bundle->Size : 0;
}

std::int64_t ResourcesManifest::GetAssetBundleCompressSize(const std::string& bundleName) const {
  const auto* bundle = Find(bundleName);
  return bundle ? bundle->CompressSize : 0;
}

bool ResourcesManifest::IsPermanent(const std::string&) const { return false; }

std::vector<std::string> ResourcesManifest::GetSameLoadOrderAssetBundles(std::int32_t loadOrder, bool isGeneral) const {
  std::vector<std::string> names;
  if (!CheckRawData("")) return names;
  for (const auto& [key, bundle] : RawData->AssetBundles) {
    if (isGeneral && bundle.IsGeneral) names.push_back(bundle.AssetBundleName);
    if (bundle.LoadOrder == loadOrder && bundle.IsGeneral == isGeneral) names.push_back(bundle.AssetBundleName);
  }
  return names;
}

/*
 * Names, record by record, the members that go into the pack configuration files, in the order
 * PackFileText writes them; the manifest's own list stands in the header as the DescribeInto
 * template, so that classes built on that record can reuse it.
 */
#include "content/format/PackFiles.h"

// Each text is the key in the file and each pointer the member it fills. Renaming a member is
// harmless to packs already written; changing its text is not.
void ResourcesManifestFile::AssetBundle::Describe(engine::Fields<AssetBundle>& f) {
  f.Field("AssetBundleName", &AssetBundle::AssetBundleName)
      .Field("Assets", &AssetBundle::Assets)
      .Field("Scenes", &AssetBundle::Scenes)
      .Field("Size", &AssetBundle::Size)
      .Field("LoadOrder", &AssetBundle::LoadOrder)
      .Field("IsGeneral", &AssetBundle::IsGeneral)
      .Field("CompressSize", &AssetBundle::CompressSize)
      .Field("IsCompress", &AssetBundle::IsCompress)
      .Field("Crc", &AssetBundle::Crc);
}

void ResourcesManifestFile::Scene::Describe(engine::Fields<Scene>& f) {
  f.Field("SceneLevelName", &Scene::SceneLevelName)
      .Field("ScenePath", &Scene::ScenePath)
      .Field("SceneConfigPath", &Scene::SceneConfigPath);
}

void ResourcesPackagesFile::Package::Describe(engine::Fields<Package>& f) {
  f.Field("Name", &Package::Name).Field("AssetList", &Package::AssetList);
}

void ResourcesPackagesFile::Describe(engine::Fields<ResourcesPackagesFile>& f) {
  f.Field("Packages", &ResourcesPackagesFile::Packages);
}

void DownloadCacheFile::AssetBundle::Describe(engine::Fields<AssetBundle>& f) {
  f.Field("AssetBundleName", &AssetBundle::AssetBundleName).Field("Hash", &AssetBundle::Hash);
}

void DownloadCacheFile::Describe(engine::Fields<DownloadCacheFile>& f) {
  f.Field("AssetBundles", &DownloadCacheFile::AssetBundles);
}

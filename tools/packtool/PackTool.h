#pragma once
// packtool: builds a content pack from a source folder and a JSON description.
//
//   {"pack": "mainapp", "version": 3,
//    "bundles": [{"name": "mainapp/lua.bundle", "assets": ["Assets/MainApp/Lua/"],
//                 "dependencies": ["mainapp/common.bundle"], "loadOrder": 0,
//                 "isGeneral": false, "compress": true, "deflate": true},
//                {"name": "mainapp/scenes.bundle", "scenes": ["Assets/MainApp/Scenes/MainApp_Menu.scene"]}],
//    "packages": {"Base": ["assets/mainapp/lua/gamemain.lua.txt"]}}
//
// An asset entry ending in "/" takes every file below that folder. "compress"
// says the content server keeps the bundle compressed (IsCompress); "deflate"
// (default true) deflates the blobs inside the bundle file.
//
// Output, below <output>/<pack>/: each bundle at its name, the manifest bundle
// "AssetBundle", "ResourcesManifest.cfg" and "ResourcesPackage.cfg". The same
// input always gives the same bytes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/assets/AssetBundle.h"

namespace packtool {

struct BundleDescription {
  std::string name;
  std::vector<std::string> assets;  // files, or folders ending in "/"
  std::vector<std::string> scenes;  // ".scene" files
  std::vector<std::string> dependencies;
  std::int32_t loadOrder = 0;
  bool isGeneral = false;
  bool compress = false;
  bool deflate = true;
};

struct PackDescription {
  std::string pack;
  std::uint32_t version = 0;
  std::vector<BundleDescription> bundles;
  std::vector<std::pair<std::string, std::vector<std::string>>> packages;  // in description order
};

// Reads and checks a description (names, paths, types, dependencies). False
// with the reason in error when it is not a valid one.
bool ParseDescription(std::string_view json, PackDescription& out, std::string& error);

// One built bundle file.
struct BuiltBundle {
  std::string name;
  std::string bytes;
  engine::Hash128 hash;
  std::uint32_t crc = 0;
  std::vector<std::string> assets;  // lower-case paths
  std::vector<std::string> scenes;  // scene paths
};

// A whole pack in memory: every file of the pack folder by its relative path.
struct BuiltPack {
  std::string pack;
  std::vector<BuiltBundle> bundles;
  std::vector<std::pair<std::string, std::string>> files;  // relative path, bytes; in writing order
};

// Reads the sources and builds every file. False with the reason in error;
// nothing is written either way.
bool BuildPack(const std::filesystem::path& sourceFolder, const PackDescription& description, BuiltPack& out,
               std::string& error);

// Where a pack goes. The server copy joins the packaged one later.
enum class Layout { Packaged };

// Writes the pack below output/<pack>/, each file whole (temporary, then rename).
// Files already there that the pack does not name are left alone.
bool WritePack(const BuiltPack& pack, const std::filesystem::path& outputFolder, Layout layout, std::string& error);

// The three steps from a description file: what the command line runs.
bool Run(const std::filesystem::path& sourceFolder, const std::filesystem::path& descriptionFile,
         const std::filesystem::path& outputFolder, std::string& error, BuiltPack* built = nullptr);

// MD5 of the bundle's content: assets and scenes with their paths, types and
// original bytes, whatever the bundle's name and deflating.
engine::Hash128 ContentHash(const engine::AssetBundleContent& content);
std::uint32_t Crc32(std::string_view bytes);

// "DownloadCache.cfg": the bundles an interrupted update had fetched, with their hashes.
std::string DownloadCacheText(const std::vector<std::pair<std::string, engine::Hash128>>& bundles);
bool WriteDownloadCache(const std::filesystem::path& file,
                        const std::vector<std::pair<std::string, engine::Hash128>>& bundles, std::string& error);

// The type word of a file extension (".lua" and ".txt" are "text", ".png" is "texture"...).
std::string TypeWord(const std::string& extension);

}  // namespace packtool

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
//
// The server copy (what the content server serves to the pack update) goes
// below <server>/game/<pack>/<version>/AssetBundle/: the same files, except
// that each bundle marked "compress" is stored LZMA-compressed as its name +
// ".7z" and "ResourcesManifest.cfg" carries those files' sizes (CompressSize).
// The main app's pack ("mainapp") is also written below <server>/AssetBundle/,
// where the main app's package downloader looks for missing bundles.
//
// It also writes the catalogue the server answers on "/summary", and signed
// hot-fix packages (a zip and "<zip>.sig", an Ed25519 signature over the zip's
// bytes followed by the package's command text).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "content/format/CatalogueRecords.h"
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
  bool compress = false;            // stored as name + ".7z" on the server
};

// A whole pack in memory: every file of the pack folder by its relative path.
struct BuiltPack {
  std::string pack;
  std::uint32_t version = 0;
  std::vector<BuiltBundle> bundles;
  std::vector<std::pair<std::string, std::string>> files;  // relative path, bytes; in writing order
};

// The files one asset entry of a bundle names (a file, or a folder ending in
// "/"): (project path as written, file on disk), sorted. False with the reason.
bool CollectEntry(const std::filesystem::path& source, const std::string& entry,
                  std::vector<std::pair<std::string, std::filesystem::path>>& out, std::string& error);

// Reads the sources and builds every file. False with the reason in error;
// nothing is written either way.
bool BuildPack(const std::filesystem::path& sourceFolder, const PackDescription& description, BuiltPack& out,
               std::string& error);

// Where a pack goes: the packaged copy (output/<pack>/) or the server copy
// (output/game/<pack>/<version>/AssetBundle/, see above).
enum class Layout { Packaged, Server };

// "game/<pack>/<version>/AssetBundle": the server folder of a pack version,
// as the pack update's download address names it.
std::string ServerFolder(const std::string& pack, std::int64_t version);

// The files of the server copy, relative to its folder, in writing order:
// bundles (compressed ones as name + ".7z"), then the configuration files.
bool ServerFiles(const BuiltPack& pack, std::vector<std::pair<std::string, std::string>>& out, std::string& error);

// Writes the pack in the layout, each file whole (temporary, then rename).
// Files already there that the pack does not name are left alone.
bool WritePack(const BuiltPack& pack, const std::filesystem::path& outputFolder, Layout layout, std::string& error);

// The three steps from a description file: what the command line runs. With
// a server folder, the server copy is written there too.
bool Run(const std::filesystem::path& sourceFolder, const std::filesystem::path& descriptionFile,
         const std::filesystem::path& outputFolder, std::string& error, BuiltPack* built = nullptr,
         const std::filesystem::path& serverFolder = {});

// ---- The catalogue ("/summary")
//
//   {"packs": [{"name": "mainapp", "version": 3},
//              {"name": "colorbook", "version": 2, "showName": "Color book",
//               "icon": {"filename": "icon.png", "version": 1}}],
//    "appver": "1.0.0", "hotfixInfo": {"url": "http://.../fix1.zip", "luaCmd": "..."}}
//
// The pack "mainapp" gives the catalogue's "mainapp" record (members "version",
// "minVersion", "url_prefix", "ab_urlprefix"); every other pack is a game: in
// "gamelist" and "gameconfig" (members "version", "minMainVersion",
// "icon", "adPic", "url_prefix", "ab_urlprefix", "showName"). Top-level members
// "banner", "appver", "forceUpdate", "disableInReview", "upurl", "img_prefix",
// "hotfixInfo", "otherinfo" and "infoVersion" are copied into the catalogue.

// The catalogue's own records, as content reads them.
using CatalogueIcon = IconInfo;
using CatalogueAdPic = AdPicInfo;
using CatalogueBanner = BannerInfo;
using CatalogueHotfix = HotfixInfo;
struct CataloguePack {
  std::string name;
  std::int64_t version = 0;
  std::string showName;
  std::string minVersion;      // main app
  std::string minMainVersion;  // games
  CatalogueIcon icon;
  std::vector<CatalogueAdPic> adPic;
  std::string url_prefix;
  std::string ab_urlprefix;
};
struct CatalogueDescription {
  std::vector<CataloguePack> packs;  // in description order
  std::vector<CatalogueBanner> banner;
  std::string appver;
  std::int32_t forceUpdate = 0;
  std::string disableInReview;
  std::string upurl;
  std::string img_prefix;
  std::optional<CatalogueHotfix> hotfixInfo;
  std::string otherinfo;
  std::int64_t infoVersion = 0;
};

inline constexpr const char* kMainAppPack = "mainapp";

bool ParseCatalogueDescription(std::string_view json, CatalogueDescription& out, std::string& error);

// The catalogue JSON. With a server folder, each pack's "md5_AssetBundle" and
// "md5_ResourcesManifest_cfg" are the MD5 (32 upper-case hex digits) of its
// served manifests, which must then exist; without, they are empty.
bool CatalogueText(const CatalogueDescription& description, const std::filesystem::path& serverFolder,
                   std::string& out, std::string& error);

// From a description file to the catalogue file (written whole).
bool WriteCatalogue(const std::filesystem::path& descriptionFile, const std::filesystem::path& serverFolder,
                    const std::filesystem::path& catalogueFile, std::string& error);

// ---- Hot-fix packages
//
// The package is a zip of the files below a folder, named by their paths
// relative to it ("/" separators). The app unpacks it into the root of the
// installed pack folders, so every path starts with a pack folder
// ("mainapp/mainapp/lua.bundle"). The entries are sorted, dated 1980-01-01,
// deflated at level 9: the same files give the same bytes.

struct HotfixPackage {
  std::vector<std::string> entries;  // in zip order
  std::string zip;
  std::string signature;  // 64 bytes: Ed25519 over zip bytes + command bytes
};

// "<zip>.sig".
std::filesystem::path SignatureFile(const std::filesystem::path& zipFile);

bool BuildHotfix(const std::filesystem::path& filesFolder, std::string_view command,
                 const std::filesystem::path& privateKeyFile, HotfixPackage& out, std::string& error);
// Builds, then writes the zip and its ".sig" beside it.
bool WriteHotfix(const std::filesystem::path& filesFolder, std::string_view command,
                 const std::filesystem::path& privateKeyFile, const std::filesystem::path& zipFile,
                 std::string& error, HotfixPackage* built = nullptr);

// The signature of message with the Ed25519 private key in the PEM file.
bool SignEd25519(const std::filesystem::path& privateKeyFile, std::string_view message, std::string& signature,
                 std::string& error);
// Writes a new Ed25519 private key (PKCS#8 PEM, readable by its owner only);
// an existing file is never replaced. publicKeyHex: the 64 hex digits the
// app's settings take.
bool GenerateKey(const std::filesystem::path& privateKeyFile, std::string& publicKeyHex, std::string& error);
bool PublicKeyHex(const std::filesystem::path& privateKeyFile, std::string& publicKeyHex, std::string& error);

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

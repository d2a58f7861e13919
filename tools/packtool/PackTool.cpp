/*
 * Turns JSON descriptions and source folders into bundle packs, server copies, a catalogue and
 * signed hot-fix zips. Run drives the pack path: the description is parsed, the pack is built in
 * memory, then the packaged layout and, if wanted, the server layout are written. The catalogue
 * takes its digests from the served manifests on disk, so the server copy has to be written before
 * it. A failure is reported as false with a text in error, and parsed or built results are handed
 * over after the last check. File lists are sorted and zip entries carry a fixed time, so
 * directory order and file dates do not show in the output.
 */
#include "tools/packtool/PackTool.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>

#include "content/format/PackFiles.h"
#include "engine/assets/Document.h"
#include "engine/assets/LzmaAlone.h"
#include "engine/assets/Resources.h"
#include "engine/assets/Serialization.h"
#include "engine/core/Files.h"
#include "engine/core/Text.h"

namespace fs = std::filesystem;
using engine::Json;

namespace packtool {
namespace {

// BuildPack writes under these names, ServerFiles finds the manifest it patches by name, and
// CatalogueText reads two of them back, so they have to stay the same in all three.
constexpr const char* kManifestFile = "AssetBundle";
constexpr const char* kResourcesManifestFile = "ResourcesManifest.cfg";
constexpr const char* kResourcesPackageFile = "ResourcesPackage.cfg";

using engine::Lower;

// The size test comes first because the subtraction would wrap for a text shorter than the ending.
bool EndsWith(const std::string& s, std::string_view end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The one check every name and path from a description goes through.
bool SafePath(const std::string& path) { return engine::Resources::IsSafeRelativePath(path); }

// Quoted for error texts; control characters (NUL too) shown as escapes.
std::string Quote(const std::string& s) { return Json(s).dump(-1, ' ', true, Json::error_handler_t::replace); }

// Returns false so that a caller can fail in one statement. The text is taken by value, which lets
// callers build it from the old error, as in where + ": " + error.
bool Fail(std::string& error, std::string why) {
  error = std::move(why);
  return false;
}

// Unknown members are refused, so a misspelt option is reported instead of being quietly left at
// its default. The value must already be known to be an object.
bool CheckKeys(const Json& object, std::initializer_list<const char*> allowed, const std::string& where,
               std::string& error) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    bool known = std::any_of(allowed.begin(), allowed.end(), [&](const char* k) { return it.key() == k; });
    if (!known) return Fail(error, where + ": unknown member " + Quote(it.key()));
  }
  return true;
}

// A missing key counts as an empty list. Texts before a wrong element have already been added to
// out, so callers pass part of a local description that is dropped on failure.
bool TextList(const Json& object, const char* key, std::vector<std::string>& out, const std::string& where,
              std::string& error) {
  auto it = object.find(key);
  if (it == object.end()) return true;
  if (!it->is_array()) return Fail(error, where + ": \"" + key + "\" must be a list of texts");
  for (const Json& v : *it) {
    if (!v.is_string()) return Fail(error, where + ": \"" + key + "\" must be a list of texts");
    out.push_back(v.get<std::string>());
  }
  return true;
}

// A missing key leaves out untouched, which keeps the default set in the description's structure.
bool Flag(const Json& object, const char* key, bool& out, const std::string& where, std::string& error) {
  auto it = object.find(key);
  if (it == object.end()) return true;
  if (!it->is_boolean()) return Fail(error, where + ": \"" + key + "\" must be true or false");
  out = it->get<bool>();
  return true;
}

// Finds a dependency cycle; the cycle as "a -> b -> a" in `cycle`.
bool FindCycle(const std::vector<BundleDescription>& bundles, std::string& cycle) {
  // Depth-first search in which path holds the bundles being visited. Every dependency must name a
  // listed bundle, since byName.at throws otherwise. With a -> b -> c -> b the path is a, b, c
  // when b is met again, and the text starts at b: "b -> c -> b".
  std::map<std::string, const BundleDescription*> byName;
  for (const auto& b : bundles) byName[b.name] = &b;
  std::map<std::string, int> mark;  // 1 visiting, 2 done
  std::vector<std::string> path;
  std::function<bool(const std::string&)> visit = [&](const std::string& name) {
    mark[name] = 1;
    path.push_back(name);
    for (const std::string& dep : byName.at(name)->dependencies) {
      // A finished bundle led to no cycle, so one shared by several others is walked just once.
      if (mark[dep] == 2) continue;
      if (mark[dep] == 1) {
        auto from = std::find(path.begin(), path.end(), dep);
        for (auto it = from; it != path.end(); ++it) cycle += *it + " -> ";
        cycle += dep;
        return true;
      }
      if (visit(dep)) return true;
    }
    path.pop_back();
    mark[name] = 2;
    return false;
  };
  for (const auto& b : bundles)
    if (mark[b.name] == 0 && visit(b.name)) return true;
  return false;
}

// A failed OpenSSL call drops the context. Later updates then do nothing and Finish gives the zero
// hash, so callers can feed the data without checking each step and test the result once.
class Md5 {
 public:
  Md5() : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
    if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_md5(), nullptr) != 1) ctx_.reset();
  }
  void Update(std::string_view bytes) {
    if (ctx_ && EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size()) != 1) ctx_.reset();
  }
  // A length-prefixed field, so no two different contents give the same stream.
  void Field(std::string_view bytes) {
    // Without the length, "ab" then "c" would feed the same bytes as "a" then "bc".
    Number(bytes.size());
    Update(bytes);
  }
  // Writes eight bytes, lowest first, whatever the machine's own byte order: 258 becomes 02 01 and
  // six zeros. The hash is then the same on every machine.
  void Number(std::uint64_t v) {
    char le[8];
    for (int i = 0; i < 8; ++i) le[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    Update(std::string_view(le, 8));
  }
  // All zero (an invalid hash) if OpenSSL failed.
  engine::Hash128 Finish() {
    // Ends the digest, so call it once, after the last update.
    engine::Hash128 h;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (ctx_ && EVP_DigestFinal_ex(ctx_.get(), digest, &length) == 1 && length == 16)
      std::copy(digest, digest + 16, h.bytes.begin());
    return h;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx_;
};

std::string PrettyJson(const Json& j) { return j.dump(2) + "\n"; }

// Takes the last dot of the file name: "Page.lua.txt" gives ".txt". A name without a dot, or with
// just a leading one such as ".hidden", has no extension. Letter case is kept.
std::string ExtensionOf(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

}  // namespace

// The files one asset entry names: (project path as written, file), sorted.
bool CollectEntry(const fs::path& source, const std::string& entry, std::vector<std::pair<std::string, fs::path>>& out,
                  std::string& error) {
  // A trailing slash makes the entry a folder, taken with all its subfolders; otherwise it names
  // one file. Results are appended, so entries keep the order of the description and sorting
  // happens within one folder.
  std::error_code ec;
  if (EndsWith(entry, "/")) {
    std::string folder = entry.substr(0, entry.size() - 1);
    fs::path dir = source / folder;
    if (!fs::is_directory(dir, ec)) return Fail(error, "asset folder " + Quote(entry) + " does not exist");
    std::vector<std::pair<std::string, fs::path>> found;
    // The error-code forms do not throw. A listing error ends the loop and is reported after it,
    // so a folder read halfway is not packed as if complete.
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (!it->is_regular_file(ec)) continue;
      std::string rel = it->path().lexically_relative(dir).generic_string();
      // Skipped in folder listings only; a .meta file that an entry names directly is still taken.
      if (EndsWith(rel, ".meta")) continue;
      found.emplace_back(folder + "/" + rel, it->path());
    }
    if (ec) return Fail(error, "cannot list asset folder " + Quote(entry) + ": " + ec.message());
    if (found.empty()) return Fail(error, "asset folder " + Quote(entry) + " holds no file");
    // The file system gives no fixed order, and the order of assets enters both the encoded bundle
    // and its content hash.
    std::sort(found.begin(), found.end());
    out.insert(out.end(), found.begin(), found.end());
    return true;
  }
  fs::path file = source / entry;
  if (!fs::is_regular_file(file, ec)) return Fail(error, "asset file " + Quote(entry) + " does not exist");
  out.emplace_back(entry, file);
  return true;
}

// Looks at the last extension in lower case, so "Page.lua.txt" is found under ".txt". An extension
// not in the table is packed as plain bytes.
std::string TypeWord(const std::string& extension) {
  static const std::map<std::string, std::string> words = {
      {".txt", "text"},        {".lua", "text"},        {".json", "text"},     {".xml", "text"},
      {".csv", "text"},        {".bytes", "bytes"},     {".png", "texture"},   {".jpg", "texture"},
      {".jpeg", "texture"},    {".wav", "audio"},       {".ogg", "audio"},     {".mp3", "audio"},
      {".prefab", "template"}, {".scene", "scene"},     {".mat", "material"},  {".ttf", "font"},
      {".otf", "font"},        {".fnt", "font"},        {".skel", "skeleton"}, {".atlas", "skeleton"},
      {".asset", "record"},    {".manifest", "manifest"}};
  auto it = words.find(Lower(extension));
  return it == words.end() ? "bytes" : it->second;
}

// The crc32_z form takes the length as a size_t, so a buffer beyond 32 bits is not cut short.
std::uint32_t Crc32(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      crc32_z(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<z_size_t>(bytes.size())));
}

// Covers the content before encoding, so the deflate option has no effect on it. The counts in
// front of both lists mark where assets end and scenes begin. Changing the order or choice of
// fields changes the hash of every bundle, even when its sources are the same.
engine::Hash128 ContentHash(const engine::AssetBundleContent& content) {
  Md5 md5;
  md5.Field("tamsel bundle content 1");
  md5.Number(content.assets.size());
  for (const auto& a : content.assets) {
    md5.Field(a.path);
    md5.Field(a.extension);
    md5.Field(a.type);
    md5.Field(a.bytes);
  }
  md5.Number(content.scenes.size());
  for (const auto& s : content.scenes) {
    md5.Field(s.name);
    md5.Field(s.path);
    md5.Field(s.bytes);
  }
  return md5.Finish();
}

// Works on a local description and moves it to out at the very end. Each bundle is checked alone
// first; the checks between bundles follow once every name is known.
bool ParseDescription(std::string_view text, PackDescription& out, std::string& error) {
  Json j;
  try {
    j = Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    return Fail(error, std::string("description is not valid JSON: ") + e.what());
  }
  if (!j.is_object()) return Fail(error, "description must be a JSON object");
  if (!CheckKeys(j, {"pack", "version", "bundles", "packages"}, "description", error)) return false;

  PackDescription d;
  if (!j.contains("pack") || !j["pack"].is_string()) return Fail(error, "description: \"pack\" must be a text");
  d.pack = j["pack"].get<std::string>();
  // "demo" passes; "Demo" fails for its capital and "a/b" for its slash. The name becomes a folder
  // in the output and the prefix of every bundle name.
  if (!SafePath(d.pack) || d.pack.find('/') != std::string::npos || Lower(d.pack) != d.pack)
    return Fail(error, "pack name " + Quote(d.pack) + " must be one lower-case folder name");
  // The JSON library stores a whole number without a minus sign as unsigned, so -1 and 1.0 are
  // both refused by the type test before the range is looked at.
  if (!j.contains("version") || !j["version"].is_number_unsigned() ||
      j["version"].get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
    return Fail(error, "description: \"version\" must be a whole number from 0 to 4294967295");
  d.version = j["version"].get<std::uint32_t>();
  if (!j.contains("bundles") || !j["bundles"].is_array())
    return Fail(error, "description: \"bundles\" must be a list");

  std::set<std::string> names;
  for (const Json& jb : j["bundles"]) {
    if (!jb.is_object()) return Fail(error, "description: each bundle must be an object");
    BundleDescription b;
    if (!jb.contains("name") || !jb["name"].is_string()) return Fail(error, "bundle: \"name\" must be a text");
    b.name = jb["name"].get<std::string>();
    std::string where = "bundle " + Quote(b.name);
    if (!SafePath(b.name)) return Fail(error, where + ": not a safe relative path");
    if (Lower(b.name) != b.name) return Fail(error, where + ": bundle names are lower case");
    // The slash is part of the prefix: for pack "demo", "demo/ui" passes and "demo2/ui" does not.
    if (b.name.rfind(d.pack + "/", 0) != 0)
      return Fail(error, where + ": bundle names begin with the pack name and \"/\" (" + d.pack + "/)");
    if (!names.insert(b.name).second) return Fail(error, where + ": listed twice");
    if (!CheckKeys(jb, {"name", "assets", "scenes", "dependencies", "loadOrder", "isGeneral", "compress", "deflate"},
                   where, error) ||
        !TextList(jb, "assets", b.assets, where, error) || !TextList(jb, "scenes", b.scenes, where, error) ||
        !TextList(jb, "dependencies", b.dependencies, where, error) ||
        !Flag(jb, "isGeneral", b.isGeneral, where, error) || !Flag(jb, "compress", b.compress, where, error) ||
        !Flag(jb, "deflate", b.deflate, where, error))
      return false;
    if (jb.contains("loadOrder")) {
      const Json& lo = jb["loadOrder"];
      if (!lo.is_number_integer() || lo.get<std::int64_t>() < std::numeric_limits<std::int32_t>::min() ||
          lo.get<std::int64_t>() > std::numeric_limits<std::int32_t>::max())
        return Fail(error, where + ": \"loadOrder\" must be a 32-bit whole number");
      b.loadOrder = lo.get<std::int32_t>();
    }
    for (const std::string& a : b.assets) {
      // The closing slash just marks a folder, so it is taken off before the path is tested.
      std::string checked = EndsWith(a, "/") ? a.substr(0, a.size() - 1) : a;
      if (!SafePath(checked)) return Fail(error, where + ": asset entry " + Quote(a) + " is not a safe relative path");
    }
    for (const std::string& s : b.scenes) {
      if (!SafePath(s)) return Fail(error, where + ": scene entry " + Quote(s) + " is not a safe relative path");
      // Matched with exact case. BuildPack cuts this ending off by its length to name the scene's
      // config file, so it relies on this test.
      if (!EndsWith(s, ".scene")) return Fail(error, where + ": scene entry " + Quote(s) + " is not a .scene file");
    }
    for (const std::string& dep : b.dependencies)
      if (!SafePath(dep)) return Fail(error, where + ": dependency " + Quote(dep) + " is not a safe relative path");
    d.bundles.push_back(std::move(b));
  }
  // A second pass, because a bundle may depend on one that is listed after it.
  for (const auto& b : d.bundles) {
    for (const std::string& dep : b.dependencies)
      if (!names.count(dep)) return Fail(error, "bundle " + Quote(b.name) + ": unknown dependency " + Quote(dep));
    // A bundle file cannot also be a folder of another.
    auto next = names.upper_bound(b.name + "/");
    // The set is sorted, so if a name lies inside this folder the first one after "demo/ui/" does:
    // "demo/ui/icons" is found for bundle "demo/ui". A path cannot be both a file and a folder on
    // disk.
    if (next != names.end() && next->rfind(b.name + "/", 0) == 0)
      return Fail(error, "bundle " + Quote(b.name) + " is also the folder of bundle " + Quote(*next));
  }
  std::string cycle;
  // Has to follow the dependency check above, since the search looks up each dependency without
  // testing that it exists.
  if (FindCycle(d.bundles, cycle)) return Fail(error, "dependency cycle: " + cycle);

  if (j.contains("packages")) {
    if (!j["packages"].is_object()) return Fail(error, "description: \"packages\" must be an object");
    for (auto it = j["packages"].begin(); it != j["packages"].end(); ++it) {
      std::string where = "package " + Quote(it.key());
      if (it.key().empty()) return Fail(error, "description: a package needs a name");
      if (!it->is_array()) return Fail(error, where + ": must be a list of asset paths");
      std::vector<std::string> list;
      for (const Json& v : *it) {
        if (!v.is_string() || !SafePath(v.get<std::string>()))
          return Fail(error, where + ": " + v.dump() + " is not a safe relative path");
        // Put in lower case because bundles store their asset paths that way, and BuildPack
        // compares the two as plain texts.
        list.push_back(Lower(v.get<std::string>()));
      }
      d.packages.emplace_back(it.key(), std::move(list));
    }
  }
  out = std::move(d);
  return true;
}

// Builds the whole pack in memory and touches no output file, so a failure at a late bundle leaves
// nothing half written. Bundles are made first; the package lists and both manifests need the
// finished results.
bool BuildPack(const fs::path& source, const PackDescription& d, BuiltPack& out, std::string& error) {
  BuiltPack pack;
  pack.pack = d.pack;
  pack.version = d.version;
  // Scene names are unique across the pack because the manifest's scene table is keyed by them.
  // Asset paths are unique within one bundle only, so two bundles may hold the same asset.
  std::set<std::string> sceneNames;
  std::set<std::string> allAssets;
  std::vector<engine::AssetBundleManifest::Entry> manifestEntries;
  ResourcesManifestFile manifest;
  manifest.Version = d.version;

  for (const BundleDescription& b : d.bundles) {
    std::string where = "bundle " + Quote(b.name);
    engine::AssetBundleContent content;
    content.name = b.name;
    std::vector<std::pair<std::string, fs::path>> files;
    for (const std::string& entry : b.assets)
      if (!CollectEntry(source, entry, files, error)) return Fail(error, where + ": " + error);
    std::set<std::string> seen;
    for (const auto& [projectPath, file] : files) {
      // Files found by listing a folder have not been through the description's checks, so their
      // names are tested here.
      if (!SafePath(projectPath)) return Fail(error, where + ": unsafe file name " + Quote(projectPath));
      std::string path = Lower(projectPath);
      // Compared in lower case: "Icon.png" and "icon.png" in one bundle clash, as does a file
      // named both directly and through its folder.
      if (!seen.insert(path).second) return Fail(error, where + ": asset " + Quote(path) + " is listed twice");
      std::string ext = ExtensionOf(projectPath);
      if (Lower(ext) == ".scene")
        return Fail(error, where + ": " + Quote(projectPath) + " is a scene: list it under \"scenes\"");
      auto bytes = engine::ReadFileText(file);
      if (!bytes) return Fail(error, where + ": cannot read " + Quote(projectPath));
      std::string why;
      // Parsed just to catch damage at build time; the bytes that go into the bundle are the ones
      // read from disk.
      if (Lower(ext) == ".prefab" && !engine::Document::Parse(*bytes, projectPath, &why))
        return Fail(error, where + ": template " + Quote(projectPath) + " is damaged: " + why);
      content.assets.push_back({path, ext, TypeWord(ext), std::move(*bytes)});
      // The path loses its letter case, so the file name as written is kept beside it.
      content.fileNames[path] = fs::path(projectPath).filename().string();
    }
    for (const std::string& scenePath : b.scenes) {
      // The name is the file name without its ending, so "A/Demo.scene" and "B/Demo.scene" cannot
      // be in the same pack.
      std::string name = fs::path(scenePath).stem().string();
      if (!sceneNames.insert(name).second) return Fail(error, where + ": a second scene named " + Quote(name));
      auto bytes = engine::ReadFileText(source / scenePath);
      if (!bytes) return Fail(error, where + ": cannot read scene " + Quote(scenePath));
      std::string why;
      if (!engine::Document::Parse(*bytes, scenePath, &why))
        return Fail(error, where + ": scene " + Quote(scenePath) + " is damaged: " + why);
      content.scenes.push_back({name, scenePath, std::move(*bytes)});
    }

    BuiltBundle built;
    built.name = b.name;
    built.bytes = engine::EncodeAssetBundle(content, b.deflate);
    // The hash describes the content and the CRC the encoded file. A changed deflate option can
    // therefore change the CRC and the size while the hash stays the same.
    built.hash = ContentHash(content);
    built.crc = Crc32(built.bytes);
    built.compress = b.compress;
    for (const auto& a : content.assets) {
      built.assets.push_back(a.path);
      allAssets.insert(a.path);
    }
    for (const auto& s : content.scenes) built.scenes.push_back(s.path);
    // A zero hash is how a failed digest shows, and it must not get into the manifest.
    if (!built.hash.isValid()) return Fail(error, where + ": MD5 is not available");
    manifestEntries.push_back({b.name, b.dependencies, built.hash});

    ResourcesManifestFile::AssetBundle record;
    record.AssetBundleName = b.name;
    record.Assets = built.assets;
    record.Scenes = built.scenes;
    record.Size = static_cast<std::int64_t>(built.bytes.size());
    record.LoadOrder = b.loadOrder;
    record.IsGeneral = b.isGeneral;
    // The compressed size is known once the server copy is built; the packaged copy has none.
    record.CompressSize = 0;
    record.IsCompress = b.compress;
    record.Crc = built.crc;
    manifest.AssetBundles.insert_or_assign(b.name, std::move(record));
    for (const auto& s : content.scenes) {
      // "Scenes/Demo.scene" gives the config path "Scenes/DemoConfig.txt". The path is recorded
      // without checking that a bundle holds the file.
      std::string stem = s.path.substr(0, s.path.size() - std::string_view(".scene").size());
      manifest.Scenes.insert_or_assign(s.name, ResourcesManifestFile::Scene{s.name, s.path, stem + "Config.txt"});
    }
    // The bytes are copied here because the built bundle, moved on the next line, keeps its own.
    pack.files.emplace_back(b.name, built.bytes);
    pack.bundles.push_back(std::move(built));
  }

  // Runs after the bundle loop, when allAssets is complete, so a package may list assets from
  // several bundles.
  ResourcesPackagesFile packages;
  for (const auto& [name, list] : d.packages) {
    for (const std::string& path : list)
      if (!allAssets.count(path))
        return Fail(error, "package " + Quote(name) + ": no bundle holds " + Quote(path));
    packages.Packages.insert_or_assign(name, ResourcesPackagesFile::Package{name, list});
  }

  engine::AssetBundleContent manifestContent;
  manifestContent.name = d.pack + "/" + kManifestFile;
  manifestContent.assets.push_back({Lower(engine::AssetBundleManifest::kAssetName),
                                    engine::AssetBundleManifest::kExtension, engine::AssetBundleManifest::kTypeWord,
                                    engine::AssetBundleManifest(std::move(manifestEntries)).ToJson()});
  // Added after every bundle, and the two configuration files after it. WriteFiles writes in this
  // order.
  pack.files.emplace_back(kManifestFile, engine::EncodeAssetBundle(manifestContent));

  pack.files.emplace_back(kResourcesManifestFile, PackFileText(manifest));
  pack.files.emplace_back(kResourcesPackageFile, PackFileText(packages));

  out = std::move(pack);
  return true;
}

// Pack "demo" at version 7 gives "game/demo/7/AssetBundle". WritePack and CatalogueText both use
// this function, so the digests are read from the place the files were written to.
std::string ServerFolder(const std::string& pack, std::int64_t version) {
  return "game/" + pack + "/" + std::to_string(version) + "/AssetBundle";
}

// Makes the server's file list from the packaged one. A bundle marked compress is replaced by an
// LZMA copy with ".7z" added to its name; everything else keeps its name and bytes, except the
// resources manifest, which is patched with the compressed sizes.
bool ServerFiles(const BuiltPack& pack, std::vector<std::pair<std::string, std::string>>& out, std::string& error) {
  std::map<std::string, const BuiltBundle*> bundles;
  for (const auto& b : pack.bundles) bundles[b.name] = &b;
  std::vector<std::pair<std::string, std::string>> files;
  std::map<std::string, std::int64_t> compressedSizes;
  for (const auto& [relative, bytes] : pack.files) {
    auto it = bundles.find(relative);
    // The manifests are not in the bundle table, so they are passed on uncompressed under their
    // own names.
    if (it == bundles.end() || !it->second->compress) {
      files.emplace_back(relative, bytes);
      continue;
    }
    std::string packed, why;
    if (!engine::LzmaAlone::Encode(bytes, packed, &why))
      return Fail(error, "bundle " + Quote(relative) + ": cannot compress: " + why);
    compressedSizes[relative] = static_cast<std::int64_t>(packed.size());
    files.emplace_back(relative + ".7z", std::move(packed));
  }
  // A separate pass, because the sizes are complete only after the last bundle has been
  // compressed. Bundles left uncompressed keep a CompressSize of 0, and Size and Crc go on
  // describing the unpacked bundle.
  for (auto& [relative, bytes] : files) {
    if (relative != kResourcesManifestFile) continue;
    Json manifest;
    try {
      manifest = Json::parse(bytes);
      // The at calls throw when a record is missing, so a mismatch becomes an error instead of a
      // new, nearly empty record.
      for (const auto& [name, size] : compressedSizes) manifest.at("AssetBundles").at(name)["CompressSize"] = size;
    } catch (const Json::exception& e) {
      return Fail(error, std::string("the built ResourcesManifest.cfg cannot be read back: ") + e.what());
    }
    // From here the server's manifest differs from the packaged one whenever a bundle was
    // compressed, so a digest for clients has to be taken from the server copy.
    bytes = PrettyJson(manifest);
  }
  out = std::move(files);
  return true;
}

namespace {

bool WriteFiles(const fs::path& root, const std::vector<std::pair<std::string, std::string>>& files,
                std::string& error) {
  // Bundles first, the configuration last: a reader never meets a manifest naming a missing bundle.
  for (const auto& [relative, bytes] : files) {
    std::string why;
    // Each file is replaced as a whole, but the set is not: a failure stops the loop and the files
    // written before it stay.
    if (!engine::WriteFileAtomic(root / relative, bytes, &why))
      return Fail(error, "cannot write " + (root / relative).string() + ": " + why);
  }
  return true;
}

}  // namespace

bool WritePack(const BuiltPack& pack, const fs::path& outputFolder, Layout layout, std::string& error) {
  switch (layout) {
    case Layout::Packaged:
      // Bundle names already begin with the pack name, so bundle "demo/ui" of pack "demo" lands in
      // <output>/demo/demo/ui.
      return WriteFiles(outputFolder / pack.pack, pack.files, error);
    case Layout::Server: {
      std::vector<std::pair<std::string, std::string>> files;
      if (!ServerFiles(pack, files, error)) return false;
      // The version is part of this folder, so copies of other versions are left alone. The extra
      // main app folder has no version in its path, and a later build writes over the files there.
      if (!WriteFiles(outputFolder / ServerFolder(pack.pack, pack.version), files, error)) return false;
      // The main app's package downloader asks <base>/AssetBundle/ for the bundles it misses.
      return pack.pack != kMainAppPack || WriteFiles(outputFolder / "AssetBundle", files, error);
    }
  }
  return Fail(error, "unknown output layout");
}

// An empty server folder means that no server copy is wanted. The caller's built pack is filled
// after all writes have succeeded, so it does not describe output that is incomplete.
bool Run(const fs::path& sourceFolder, const fs::path& descriptionFile, const fs::path& outputFolder,
         std::string& error, BuiltPack* built, const fs::path& serverFolder) {
  std::error_code ec;
  if (!fs::is_directory(sourceFolder, ec)) return Fail(error, "source folder " + sourceFolder.string() + " does not exist");
  auto text = engine::ReadFileText(descriptionFile);
  if (!text) return Fail(error, "cannot read the description " + descriptionFile.string());
  PackDescription description;
  if (!ParseDescription(*text, description, error)) return false;
  BuiltPack pack;
  if (!BuildPack(sourceFolder, description, pack, error)) return false;
  if (!WritePack(pack, outputFolder, Layout::Packaged, error)) return false;
  if (!serverFolder.empty() && !WritePack(pack, serverFolder, Layout::Server, error)) return false;
  if (built) *built = std::move(pack);
  return true;
}

std::string DownloadCacheText(const std::vector<std::pair<std::string, engine::Hash128>>& bundles) {
  DownloadCacheFile cache;
  // A name given twice keeps its last hash.
  for (const auto& [name, hash] : bundles)
    cache.AssetBundles.insert_or_assign(name, DownloadCacheFile::AssetBundle{name, hash.ToString()});
  return PackFileText(cache);
}

bool WriteDownloadCache(const fs::path& file, const std::vector<std::pair<std::string, engine::Hash128>>& bundles,
                        std::string& error) {
  std::string why;
  if (!engine::WriteFileAtomic(file, DownloadCacheText(bundles), &why))
    return Fail(error, "cannot write " + file.string() + ": " + why);
  return true;
}

// ---- The catalogue

namespace {

// A missing key leaves out as it was. A null is present but not a text, so it is refused.
bool OptionalText(const Json& o, const char* key, std::string& out, const std::string& where, std::string& error) {
  auto it = o.find(key);
  if (it == o.end()) return true;
  if (!it->is_string()) return Fail(error, where + ": \"" + key + "\" must be a text");
  out = it->get<std::string>();
  return true;
}

// Accepts whole numbers that fit T and leaves out alone when the key is missing. For a signed
// 32-bit T, 2147483647 passes while 2147483648 and 3.0 are refused, so the conversion at the end
// cannot cut the value.
template <typename T>
bool OptionalNumber(const Json& o, const char* key, T& out, const std::string& where, std::string& error) {
  auto it = o.find(key);
  if (it == o.end()) return true;
  // Unsigned values are compared as unsigned, since one above the signed 64-bit maximum would turn
  // negative if read as signed and could seem to fit.
  bool fits = it->is_number_integer() &&
              (it->is_number_unsigned()
                   ? it->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())
                   : it->get<std::int64_t>() >= std::numeric_limits<T>::min() &&
                         it->get<std::int64_t>() <= std::numeric_limits<T>::max());
  if (!fits) return Fail(error, where + ": \"" + key + "\" must be a whole number that fits " +
                                    std::to_string(sizeof(T) * 8) + " bits");
  out = it->get<T>();
  return true;
}

// Fail returns false, so one expression gives both the answer and the error text.
bool ObjectAt(const Json& o, const std::string& where, std::string& error) {
  return o.is_object() || Fail(error, where + " must be an object");
}

// The order of the chain matters: the later steps look up members and need the object test first.
// The chain stops at the first failure, so error names that one.
bool ParseIcon(const Json& j, CatalogueIcon& icon, const std::string& where, std::string& error) {
  return ObjectAt(j, where, error) && CheckKeys(j, {"filename", "version"}, where, error) &&
         OptionalText(j, "filename", icon.filename, where, error) &&
         OptionalNumber(j, "version", icon.version, where, error);
}

bool ParseAdPic(const Json& j, CatalogueAdPic& pic, const std::string& where, std::string& error) {
  return ObjectAt(j, where, error) && CheckKeys(j, {"type", "filename", "version", "subtype"}, where, error) &&
         OptionalText(j, "type", pic.type, where, error) && OptionalText(j, "filename", pic.filename, where, error) &&
         OptionalNumber(j, "version", pic.version, where, error) &&
         OptionalText(j, "subtype", pic.subtype, where, error);
}

bool ParseBanner(const Json& j, CatalogueBanner& banner, const std::string& where, std::string& error) {
  return ObjectAt(j, where, error) && CheckKeys(j, {"app", "url_prefix", "filename", "version"}, where, error) &&
         OptionalText(j, "app", banner.app, where, error) &&
         OptionalText(j, "url_prefix", banner.url_prefix, where, error) &&
         OptionalText(j, "filename", banner.filename, where, error) &&
         OptionalNumber(j, "version", banner.version, where, error);
}

// Hands each element to parse together with a text that locates it, such as pack "demo": adPic[2].
// Elements read before a failure stay in out, so callers give it a local description.
template <typename T, typename Parse>
bool ParseList(const Json& o, const char* key, std::vector<T>& out, const std::string& where, std::string& error,
               Parse parse) {
  auto it = o.find(key);
  if (it == o.end()) return true;
  if (!it->is_array()) return Fail(error, where + ": \"" + key + "\" must be a list");
  for (std::size_t i = 0; i < it->size(); ++i) {
    T item;
    if (!parse((*it)[i], item, where + ": " + key + "[" + std::to_string(i) + "]", error)) return false;
    out.push_back(std::move(item));
  }
  return true;
}

std::string UpperHex(const engine::Hash128& h) {
  std::string s = h.ToString();
  for (char& c : s)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

// Strict like ParseDescription: unknown members fail, and out is set after everything has passed.
// It looks at the text alone; whether a pack has a server copy is found out in CatalogueText.
bool ParseCatalogueDescription(std::string_view text, CatalogueDescription& out, std::string& error) {
  Json j;
  try {
    j = Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    return Fail(error, std::string("catalogue description is not valid JSON: ") + e.what());
  }
  const std::string top = "catalogue description";
  if (!ObjectAt(j, top, error) ||
      !CheckKeys(j, {"packs", "banner", "appver", "forceUpdate", "disableInReview", "upurl", "img_prefix",
                     "hotfixInfo", "otherinfo", "infoVersion"},
                 top, error))
    return false;
  CatalogueDescription d;
  if (!j.contains("packs") || !j["packs"].is_array()) return Fail(error, top + ": \"packs\" must be a list");
  std::set<std::string> names;
  for (const Json& jp : j["packs"]) {
    CataloguePack p;
    if (!jp.is_object() || !jp.contains("name") || !jp["name"].is_string())
      return Fail(error, top + ": each pack must be an object with a \"name\" text");
    p.name = jp["name"].get<std::string>();
    std::string where = "pack " + Quote(p.name);
    if (!SafePath(p.name) || p.name.find('/') != std::string::npos || Lower(p.name) != p.name)
      return Fail(error, where + ": must be one lower-case folder name");
    if (!names.insert(p.name).second) return Fail(error, where + ": listed twice");
    const bool main = p.name == kMainAppPack;
    // The main app and the other packs accept different members. A "showName" on the main app, or
    // a "minVersion" on another pack, is refused here, since CatalogueText would not write it out.
    bool known = main ? CheckKeys(jp, {"name", "version", "minVersion", "url_prefix", "ab_urlprefix"}, where, error)
                      : CheckKeys(jp,
                                  {"name", "version", "minMainVersion", "icon", "adPic", "url_prefix", "ab_urlprefix",
                                   "showName"},
                                  where, error);
    if (!known) return false;
    // Tested on its own because OptionalNumber accepts a missing key, and the version decides
    // which server folder is read.
    if (!jp.contains("version")) return Fail(error, where + ": \"version\" is missing");
    if (!OptionalNumber(jp, "version", p.version, where, error) ||
        !OptionalText(jp, "minVersion", p.minVersion, where, error) ||
        !OptionalText(jp, "minMainVersion", p.minMainVersion, where, error) ||
        !OptionalText(jp, "url_prefix", p.url_prefix, where, error) ||
        !OptionalText(jp, "ab_urlprefix", p.ab_urlprefix, where, error) ||
        !OptionalText(jp, "showName", p.showName, where, error) ||
        !ParseList(jp, "adPic", p.adPic, where, error, ParseAdPic))
      return false;
    if (p.version < 0) return Fail(error, where + ": \"version\" must not be negative");
    if (jp.contains("icon") && !ParseIcon(jp["icon"], p.icon, where + ": icon", error)) return false;
    d.packs.push_back(std::move(p));
  }
  if (!ParseList(j, "banner", d.banner, top, error, ParseBanner) ||
      !OptionalText(j, "appver", d.appver, top, error) ||
      !OptionalNumber(j, "forceUpdate", d.forceUpdate, top, error) ||
      !OptionalText(j, "disableInReview", d.disableInReview, top, error) ||
      !OptionalText(j, "upurl", d.upurl, top, error) || !OptionalText(j, "img_prefix", d.img_prefix, top, error) ||
      !OptionalText(j, "otherinfo", d.otherinfo, top, error) ||
      !OptionalNumber(j, "infoVersion", d.infoVersion, top, error))
    return false;
  // The value stays unset without this member, and CatalogueText then leaves hotfixInfo out. When
  // it is present the url must not be empty.
  if (j.contains("hotfixInfo")) {
    const Json& h = j["hotfixInfo"];
    CatalogueHotfix hotfix;
    std::string where = top + ": hotfixInfo";
    if (!ObjectAt(h, where, error) || !CheckKeys(h, {"url", "luaCmd"}, where, error) ||
        !OptionalText(h, "url", hotfix.url, where, error) || !OptionalText(h, "luaCmd", hotfix.luaCmd, where, error))
      return false;
    if (hotfix.url.empty()) return Fail(error, where + ": \"url\" names the package and cannot be empty");
    d.hotfixInfo = std::move(hotfix);
  }
  out = std::move(d);
  return true;
}

// Writes every top-level member except hotfixInfo even when it is empty, so readers meet the same
// shape each time. With a server folder given, every listed pack must have a copy there at exactly
// the version in the description.
bool CatalogueText(const CatalogueDescription& d, const fs::path& serverFolder, std::string& out,
                   std::string& error) {
  // The served manifests' digests, or empty texts without a server folder.
  auto digests = [&](const CataloguePack& p, Json& record) {
    std::string assetBundle, resources;
    if (!serverFolder.empty()) {
      fs::path folder = serverFolder / ServerFolder(p.name, p.version);
      auto manifest = engine::ReadFileText(folder / kManifestFile);
      auto config = engine::ReadFileText(folder / kResourcesManifestFile);
      if (!manifest || !config)
        return Fail(error, "pack " + Quote(p.name) + " version " + std::to_string(p.version) +
                               " has no server copy in " + folder.string());
      // Uses Update on the raw bytes, without the length that Field adds, so the result is the
      // plain MD5 of the file and can be compared with one computed from a download.
      Md5 a, r;
      a.Update(*manifest);
      r.Update(*config);
      assetBundle = UpperHex(a.Finish());
      resources = UpperHex(r.Finish());
    }
    record["md5_AssetBundle"] = assetBundle;
    record["md5_ResourcesManifest_cfg"] = resources;
    return true;
  };

  Json j = Json::object();
  j["banner"] = Json::array();
  for (const auto& b : d.banner) j["banner"].push_back(engine::WriteRecord(b));
  j["gamelist"] = Json::array();
  // Keeps the order of the description. The main app has its own record and is left out of the
  // list.
  for (const auto& p : d.packs)
    if (p.name != kMainAppPack) j["gamelist"].push_back(p.name);
  j["appver"] = d.appver;
  j["forceUpdate"] = d.forceUpdate;
  j["disableInReview"] = d.disableInReview;
  j["upurl"] = d.upurl;
  j["img_prefix"] = d.img_prefix;

  Json mainapp = Json::object();
  // These defaults remain when the description lists no main app, so the record is there in either
  // case.
  mainapp["minVersion"] = "";
  mainapp["version"] = 0;
  mainapp["md5_AssetBundle"] = "";
  mainapp["md5_ResourcesManifest_cfg"] = "";
  mainapp["url_prefix"] = "";
  mainapp["ab_urlprefix"] = "";
  Json gameconfig = Json::object();
  for (const auto& p : d.packs) {
    // Goes to the fixed "mainapp" record; the other packs are stored in gameconfig under their own
    // names.
    if (p.name == kMainAppPack) {
      mainapp["minVersion"] = p.minVersion;
      mainapp["version"] = p.version;
      if (!digests(p, mainapp)) return false;
      mainapp["url_prefix"] = p.url_prefix;
      mainapp["ab_urlprefix"] = p.ab_urlprefix;
      continue;
    }
    Json r = Json::object();
    r["version"] = p.version;
    r["minMainVersion"] = p.minMainVersion;
    if (!digests(p, r)) return false;
    r["icon"] = engine::WriteRecord(p.icon);
    r["adPic"] = engine::WriteRecord(p.adPic);
    r["url_prefix"] = p.url_prefix;
    r["ab_urlprefix"] = p.ab_urlprefix;
    r["showName"] = p.showName;
    gameconfig[p.name] = std::move(r);
  }
  j["mainapp"] = std::move(mainapp);
  j["gameconfig"] = std::move(gameconfig);
  // Present only when there is a package: the app hands any hotfixInfo to its updater.
  if (d.hotfixInfo) j["hotfixInfo"] = engine::WriteRecord(*d.hotfixInfo);
  j["otherinfo"] = d.otherinfo;
  j["infoVersion"] = d.infoVersion;
  out = PrettyJson(j);
  return true;
}

// Run it after the server copies of the listed versions are in place, and again after rebuilding
// one, because the digests are those of the files at this moment. The catalogue is replaced as a
// whole, and after the text is complete.
bool WriteCatalogue(const fs::path& descriptionFile, const fs::path& serverFolder, const fs::path& catalogueFile,
                    std::string& error) {
  auto text = engine::ReadFileText(descriptionFile);
  if (!text) return Fail(error, "cannot read the catalogue description " + descriptionFile.string());
  CatalogueDescription d;
  std::string catalogue;
  if (!ParseCatalogueDescription(*text, d, error) || !CatalogueText(d, serverFolder, catalogue, error)) return false;
  std::string why;
  if (!engine::WriteFileAtomic(catalogueFile, catalogue, &why))
    return Fail(error, "cannot write " + catalogueFile.string() + ": " + why);
  return true;
}

// ---- Hot-fix packages and keys

namespace {

using PkeyPtr = std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)>;
using BioPtr = std::unique_ptr<BIO, int (*)(BIO*)>;

// Two digits for each byte, high half first: the byte 171 gives "ab".
std::string HexLower(const unsigned char* p, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 0xF];
  }
  return s;
}

// Never asks for a pass phrase: an encrypted key fails to load instead of
// waiting on a terminal.
int NoPassphrase(char*, int, int, void*) { return 0; }

// Accepts only an unencrypted Ed25519 key in PEM form. The signing and public key functions count
// on that type for their fixed sizes of 64 and 32 bytes.
bool LoadPrivateKey(const fs::path& file, PkeyPtr& key, std::string& error) {
  auto pem = engine::ReadFileText(file);
  if (!pem) return Fail(error, "cannot read the private key " + file.string());
  // The BIO reads the text in place and makes no copy, so pem has to stay alive until the key is
  // parsed.
  BioPtr bio(BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size())), BIO_free);
  if (!bio) return Fail(error, "out of memory reading the private key");
  key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassphrase, nullptr));
  if (!key) return Fail(error, "the private key " + file.string() + " is not an unencrypted PEM private key");
  if (EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
    return Fail(error, "the private key " + file.string() + " is not an Ed25519 key");
  return true;
}

// The raw key is 32 bytes, so the text has 64 digits. It works on a private key object because
// that carries the public half too.
bool RawPublicKeyHex(EVP_PKEY* key, std::string& hex, std::string& error) {
  unsigned char raw[32];
  std::size_t length = sizeof raw;
  if (EVP_PKEY_get_raw_public_key(key, raw, &length) != 1 || length != sizeof raw)
    return Fail(error, "cannot read the public key");
  hex = HexLower(raw, length);
  return true;
}

// Together with the process id it keeps temporary names apart between threads and between
// processes.
std::atomic<std::uint64_t> g_keyCounter{0};

// Owner-only, and never over an existing file (a lost private key cannot be made again).
bool WriteNewPrivateFile(const fs::path& path, const std::string& bytes, std::string& error) {
  std::error_code ec;
  // The link itself is tested, not its target, so a dangling symbolic link also counts as an
  // existing file.
  if (fs::exists(fs::symlink_status(path, ec))) return Fail(error, path.string() + " exists; it is not replaced");
  if (path.has_parent_path()) {
    fs::create_directories(path.parent_path(), ec);
    if (ec) return Fail(error, "cannot create folder " + path.parent_path().string() + ": " + ec.message());
  }
  fs::path temp = path;
  temp += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(++g_keyCounter);
  // The mode is given at creation, so there is no moment at which other users could read the key.
  // O_EXCL makes the call fail if the temporary name is already taken.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return Fail(error, "cannot create " + temp.string() + ": " + std::strerror(errno));
  std::string failure;
  std::size_t done = 0;
  // One write may take just part of the bytes, so the loop goes on from what was done. An
  // interrupted call is repeated; any other failure ends the loop through the failure text.
  while (done < bytes.size() && failure.empty()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) failure = "cannot write " + temp.string() + ": " + std::strerror(errno);
    else done += static_cast<std::size_t>(n);
  }
  // Flushed before the file gets its final name, so that name is not given to content that has yet
  // to reach the disk.
  if (failure.empty() && ::fsync(fd) != 0) failure = "cannot flush " + temp.string() + ": " + std::strerror(errno);
  // The descriptor is closed after a failure too, but the first failure text is the one kept.
  if (::close(fd) != 0 && failure.empty()) failure = "cannot close " + temp.string() + ": " + std::strerror(errno);
  // link() refuses an existing name, so a file made meanwhile is not replaced either.
  if (failure.empty() && ::link(temp.c_str(), path.c_str()) != 0)
    failure = "cannot create " + path.string() + ": " + std::strerror(errno);
  ::unlink(temp.c_str());
  // The temporary name has been removed in either case. After a successful link the data lives on
  // under the final name.
  return failure.empty() || Fail(error, failure);
}

// The files of a package: (entry name, file), sorted by entry name.
bool CollectHotfixFiles(const fs::path& folder, std::vector<std::pair<std::string, fs::path>>& out,
                        std::string& error) {
  // One unsuitable file fails the whole package instead of being skipped, so a package does not go
  // out with something quietly missing. An empty folder is an error as well.
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return Fail(error, "hot-fix folder " + folder.string() + " does not exist");
  std::vector<std::pair<std::string, fs::path>> found;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::string rel = it->path().lexically_relative(folder).generic_string();
    std::string where = "hot-fix file " + Quote(rel);
    // Comes before the two tests below because those follow links and would report what the link
    // points at.
    if (it->is_symlink(ec)) return Fail(error, where + " is a symbolic link");
    if (it->is_directory(ec)) continue;
    if (!it->is_regular_file(ec)) return Fail(error, where + " is not a regular file");
    if (!SafePath(rel)) return Fail(error, where + ": not a safe relative path");
    // Unpacked into the root of the installed pack folders.
    std::size_t slash = rel.find('/');
    // "demo/Lua/Fix.txt" passes and a bare "Fix.txt" does not, as the first folder says which pack
    // the file belongs to.
    if (slash == std::string::npos) return Fail(error, where + " must be inside a pack folder");
    if (rel.substr(0, slash) == "background")
      return Fail(error, where + ": \"background\" is the hot-fix updater's own folder");
    found.emplace_back(rel, it->path());
  }
  if (ec) return Fail(error, "cannot list hot-fix folder " + folder.string() + ": " + ec.message());
  if (found.empty()) return Fail(error, "hot-fix folder " + folder.string() + " holds no file");
  // Gives the zip the same entry order on each build, whatever order the file system lists the
  // files in.
  std::sort(found.begin(), found.end());
  out = std::move(found);
  return true;
}

// Local midnight of 1980-01-01: the zip's DOS date is then the same in every time zone.
std::time_t ZipEntryTime() {
  // Years count from 1900, so 80 is 1980, the first year a zip's DOS date can hold. The -1 leaves
  // it to mktime to work out daylight saving for the local zone.
  std::tm tm{};
  tm.tm_year = 80;
  tm.tm_mon = 0;
  tm.tm_mday = 1;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// Builds the archive in a memory buffer. libzip reads the entries' bytes when the archive is
// closed, not when they are added, so files must stay unchanged until then. Names, times, modes
// and the compression level do not depend on the machine's files, which keeps repeated builds
// alike.
bool ZipFiles(const std::vector<std::pair<std::string, std::string>>& files, std::string& out, std::string& error) {
  zip_error_t zerror;
  zip_error_init(&zerror);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &zerror);
  if (!buffer) {
    std::string why = zip_error_strerror(&zerror);
    zip_error_fini(&zerror);
    return Fail(error, "cannot make the zip: " + why);
  }
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &zerror);
  if (!archive) {
    std::string why = zip_error_strerror(&zerror);
    zip_error_fini(&zerror);
    // The archive was not opened, so the buffer still belongs to this function and has to be freed
    // here.
    zip_source_free(buffer);
    return Fail(error, "cannot make the zip: " + why);
  }
  zip_error_fini(&zerror);
  // The archive took over the buffer when it was opened. This adds a second reference for us,
  // which is why each exit from here on frees the buffer as well as closing or discarding the
  // archive.
  zip_source_keep(buffer);  // read back after zip_close
  const std::time_t when = ZipEntryTime();
  for (const auto& [name, bytes] : files) {
    // The last argument tells libzip not to free the bytes, which belong to files.
    zip_source_t* data = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    zip_int64_t index = data ? zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      // A source that was added belongs to the archive; one that was refused is still ours to
      // free.
      if (data) zip_source_free(data);
      // Copied before the discard, since the message belongs to the archive.
      std::string why = zip_strerror(archive);
      zip_discard(archive);
      zip_source_free(buffer);
      return Fail(error, "cannot add " + Quote(name) + " to the zip: " + why);
    }
    auto i = static_cast<zip_uint64_t>(index);
    // The Unix mode sits in the upper half of the attributes: a regular file, writable by its
    // owner and readable by everyone. The source file's own mode and date are not carried over.
    if (zip_set_file_compression(archive, i, ZIP_CM_DEFLATE, 9) != 0 || zip_file_set_mtime(archive, i, when, 0) != 0 ||
        zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX, 0100644u << 16) != 0) {
      std::string why = zip_strerror(archive);
      zip_discard(archive);
      zip_source_free(buffer);
      return Fail(error, "cannot set up " + Quote(name) + " in the zip: " + why);
    }
  }
  if (zip_close(archive) != 0) {
    std::string why = zip_strerror(archive);
    // A failed close leaves the archive open, so it has to be discarded; after a successful close
    // it must not be touched again.
    zip_discard(archive);
    zip_source_free(buffer);
    return Fail(error, "cannot write the zip: " + why);
  }
  std::string bytes;
  zip_stat_t st;
  // The size is used only if libzip marks it as valid, and a read that returns fewer bytes counts
  // as a failure below.
  bool ok = zip_source_stat(buffer, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && zip_source_open(buffer) == 0;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(st.size));
    ok = zip_source_read(buffer, bytes.data(), st.size) == static_cast<zip_int64_t>(st.size);
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  if (!ok) return Fail(error, "cannot read the zip back");
  out = std::move(bytes);
  return true;
}

}  // namespace

// Adds to the whole name and does not replace the extension: "fix.zip" gives "fix.zip.sig".
fs::path SignatureFile(const fs::path& zipFile) {
  fs::path sig = zipFile;
  sig += ".sig";
  return sig;
}

// Gives the raw 64 signature bytes, not hex text. The signature argument is left alone on failure.
bool SignEd25519(const fs::path& privateKeyFile, std::string_view message, std::string& signature,
                 std::string& error) {
  PkeyPtr key(nullptr, EVP_PKEY_free);
  if (!LoadPrivateKey(privateKeyFile, key, error)) return false;
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char sig[64];
  std::size_t length = sizeof sig;
  // No digest is named because Ed25519 does its own hashing, and for the same reason the message
  // is signed in a single call and not in pieces. The length goes in as the room available and
  // comes back as the size written.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), sig, &length, reinterpret_cast<const unsigned char*>(message.data()),
                     message.size()) != 1 ||
      length != sizeof sig)
    return Fail(error, "Ed25519 signing failed");
  signature.assign(reinterpret_cast<const char*>(sig), length);
  return true;
}

// Collects, zips and signs in memory and writes no file. The entry list follows the sorted order
// of the zip.
bool BuildHotfix(const fs::path& filesFolder, std::string_view command, const fs::path& privateKeyFile,
                 HotfixPackage& out, std::string& error) {
  std::vector<std::pair<std::string, fs::path>> found;
  if (!CollectHotfixFiles(filesFolder, found, error)) return false;
  std::vector<std::pair<std::string, std::string>> files;
  HotfixPackage package;
  for (const auto& [name, file] : found) {
    auto bytes = engine::ReadFileText(file);
    if (!bytes) return Fail(error, "cannot read hot-fix file " + file.string());
    files.emplace_back(name, std::move(*bytes));
    package.entries.push_back(name);
  }
  if (!ZipFiles(files, package.zip, error)) return false;
  // The signed message is the zip's bytes followed directly by the command, so whoever verifies it
  // has to join the two in this order. With an empty command the signature covers the zip alone.
  std::string message = package.zip;
  message.append(command);
  if (!SignEd25519(privateKeyFile, message, package.signature, error)) return false;
  out = std::move(package);
  return true;
}

// Nothing is written unless zipping and signing both succeeded. The command goes into neither file
// and is bound to the package only through the signature, so it has to be passed on separately,
// byte for byte.
bool WriteHotfix(const fs::path& filesFolder, std::string_view command, const fs::path& privateKeyFile,
                 const fs::path& zipFile, std::string& error, HotfixPackage* built) {
  HotfixPackage package;
  if (!BuildHotfix(filesFolder, command, privateKeyFile, package, error)) return false;
  std::string why;
  if (!engine::WriteFileAtomic(zipFile, package.zip, &why))
    return Fail(error, "cannot write " + zipFile.string() + ": " + why);
  if (!engine::WriteFileAtomic(SignatureFile(zipFile), package.signature, &why))
    return Fail(error, "cannot write " + SignatureFile(zipFile).string() + ": " + why);
  if (built) *built = std::move(package);
  return true;
}

// Makes the key in memory and writes the file as the last step that can fail. The public key is
// handed back only once the private one is on disk.
bool GenerateKey(const fs::path& privateKeyFile, std::string& publicKeyHex, std::string& error) {
  PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free);
  if (!key) return Fail(error, "cannot make an Ed25519 key");
  BioPtr bio(BIO_new(BIO_s_mem()), BIO_free);
  // No cipher and no pass phrase are given, so the PEM text is unencrypted, which is the form
  // LoadPrivateKey accepts.
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
    return Fail(error, "cannot encode the private key");
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  // The pointer leads into the BIO's own memory, so the text is copied while the BIO exists.
  std::string pem(data, static_cast<std::size_t>(size));
  std::string hex;
  // Done before the file is written, so a failure here leaves no key file behind.
  if (!RawPublicKeyHex(key.get(), hex, error)) return false;
  if (!WriteNewPrivateFile(privateKeyFile, pem, error)) return false;
  publicKeyHex = std::move(hex);
  return true;
}

// Derives the public key from the private key file each time, giving the same text that
// GenerateKey returned for it.
bool PublicKeyHex(const fs::path& privateKeyFile, std::string& publicKeyHex, std::string& error) {
  PkeyPtr key(nullptr, EVP_PKEY_free);
  return LoadPrivateKey(privateKeyFile, key, error) && RawPublicKeyHex(key.get(), publicKeyHex, error);
}


}  // namespace packtool

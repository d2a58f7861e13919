#include "tools/packtool/PackTool.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>

#include "engine/assets/Document.h"
#include "engine/assets/Resources.h"
#include "engine/assets/Serialization.h"
#include "engine/core/Files.h"

namespace fs = std::filesystem;
using engine::Json;

namespace packtool {
namespace {

constexpr const char* kManifestFile = "AssetBundle";
constexpr const char* kResourcesManifestFile = "ResourcesManifest.cfg";
constexpr const char* kResourcesPackageFile = "ResourcesPackage.cfg";

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool EndsWith(const std::string& s, std::string_view end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The one check every name and path from a description goes through.
bool SafePath(const std::string& path) { return engine::Resources::IsSafeRelativePath(path); }

// Quoted for error texts; control characters (NUL too) shown as escapes.
std::string Quote(const std::string& s) { return Json(s).dump(-1, ' ', true, Json::error_handler_t::replace); }

bool Fail(std::string& error, std::string why) {
  error = std::move(why);
  return false;
}

bool CheckKeys(const Json& object, std::initializer_list<const char*> allowed, const std::string& where,
               std::string& error) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    bool known = std::any_of(allowed.begin(), allowed.end(), [&](const char* k) { return it.key() == k; });
    if (!known) return Fail(error, where + ": unknown member " + Quote(it.key()));
  }
  return true;
}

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

bool Flag(const Json& object, const char* key, bool& out, const std::string& where, std::string& error) {
  auto it = object.find(key);
  if (it == object.end()) return true;
  if (!it->is_boolean()) return Fail(error, where + ": \"" + key + "\" must be true or false");
  out = it->get<bool>();
  return true;
}

// Finds a dependency cycle; the cycle as "a -> b -> a" in `cycle`.
bool FindCycle(const std::vector<BundleDescription>& bundles, std::string& cycle) {
  std::map<std::string, const BundleDescription*> byName;
  for (const auto& b : bundles) byName[b.name] = &b;
  std::map<std::string, int> mark;  // 1 visiting, 2 done
  std::vector<std::string> path;
  std::function<bool(const std::string&)> visit = [&](const std::string& name) {
    mark[name] = 1;
    path.push_back(name);
    for (const std::string& dep : byName.at(name)->dependencies) {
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
    Number(bytes.size());
    Update(bytes);
  }
  void Number(std::uint64_t v) {
    char le[8];
    for (int i = 0; i < 8; ++i) le[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    Update(std::string_view(le, 8));
  }
  // All zero (an invalid hash) if OpenSSL failed.
  engine::Hash128 Finish() {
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

// The files one asset entry names: (project path as written, file), sorted.
bool CollectEntry(const fs::path& source, const std::string& entry, std::vector<std::pair<std::string, fs::path>>& out,
                  std::string& error) {
  std::error_code ec;
  if (EndsWith(entry, "/")) {
    std::string folder = entry.substr(0, entry.size() - 1);
    fs::path dir = source / folder;
    if (!fs::is_directory(dir, ec)) return Fail(error, "asset folder " + Quote(entry) + " does not exist");
    std::vector<std::pair<std::string, fs::path>> found;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (!it->is_regular_file(ec)) continue;
      std::string rel = it->path().lexically_relative(dir).generic_string();
      if (EndsWith(rel, ".meta")) continue;
      found.emplace_back(folder + "/" + rel, it->path());
    }
    if (ec) return Fail(error, "cannot list asset folder " + Quote(entry) + ": " + ec.message());
    if (found.empty()) return Fail(error, "asset folder " + Quote(entry) + " holds no file");
    std::sort(found.begin(), found.end());
    out.insert(out.end(), found.begin(), found.end());
    return true;
  }
  fs::path file = source / entry;
  if (!fs::is_regular_file(file, ec)) return Fail(error, "asset file " + Quote(entry) + " does not exist");
  out.emplace_back(entry, file);
  return true;
}

std::string ExtensionOf(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

}  // namespace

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

std::uint32_t Crc32(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      crc32_z(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<z_size_t>(bytes.size())));
}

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
  if (!SafePath(d.pack) || d.pack.find('/') != std::string::npos || Lower(d.pack) != d.pack)
    return Fail(error, "pack name " + Quote(d.pack) + " must be one lower-case folder name");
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
      std::string checked = EndsWith(a, "/") ? a.substr(0, a.size() - 1) : a;
      if (!SafePath(checked)) return Fail(error, where + ": asset entry " + Quote(a) + " is not a safe relative path");
    }
    for (const std::string& s : b.scenes) {
      if (!SafePath(s)) return Fail(error, where + ": scene entry " + Quote(s) + " is not a safe relative path");
      if (!EndsWith(s, ".scene")) return Fail(error, where + ": scene entry " + Quote(s) + " is not a .scene file");
    }
    for (const std::string& dep : b.dependencies)
      if (!SafePath(dep)) return Fail(error, where + ": dependency " + Quote(dep) + " is not a safe relative path");
    d.bundles.push_back(std::move(b));
  }
  for (const auto& b : d.bundles) {
    for (const std::string& dep : b.dependencies)
      if (!names.count(dep)) return Fail(error, "bundle " + Quote(b.name) + ": unknown dependency " + Quote(dep));
    // A bundle file cannot also be a folder of another.
    auto next = names.upper_bound(b.name + "/");
    if (next != names.end() && next->rfind(b.name + "/", 0) == 0)
      return Fail(error, "bundle " + Quote(b.name) + " is also the folder of bundle " + Quote(*next));
  }
  std::string cycle;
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
        list.push_back(Lower(v.get<std::string>()));
      }
      d.packages.emplace_back(it.key(), std::move(list));
    }
  }
  out = std::move(d);
  return true;
}

bool BuildPack(const fs::path& source, const PackDescription& d, BuiltPack& out, std::string& error) {
  BuiltPack pack;
  pack.pack = d.pack;
  std::set<std::string> sceneNames;
  std::set<std::string> allAssets;
  std::vector<engine::AssetBundleManifest::Entry> manifestEntries;
  Json bundleRecords = Json::object();
  Json sceneRecords = Json::object();

  for (const BundleDescription& b : d.bundles) {
    std::string where = "bundle " + Quote(b.name);
    engine::AssetBundleContent content;
    content.name = b.name;
    std::vector<std::pair<std::string, fs::path>> files;
    for (const std::string& entry : b.assets)
      if (!CollectEntry(source, entry, files, error)) return Fail(error, where + ": " + error);
    std::set<std::string> seen;
    for (const auto& [projectPath, file] : files) {
      if (!SafePath(projectPath)) return Fail(error, where + ": unsafe file name " + Quote(projectPath));
      std::string path = Lower(projectPath);
      if (!seen.insert(path).second) return Fail(error, where + ": asset " + Quote(path) + " is listed twice");
      std::string ext = ExtensionOf(projectPath);
      if (Lower(ext) == ".scene")
        return Fail(error, where + ": " + Quote(projectPath) + " is a scene: list it under \"scenes\"");
      auto bytes = engine::ReadFileText(file);
      if (!bytes) return Fail(error, where + ": cannot read " + Quote(projectPath));
      std::string why;
      if (Lower(ext) == ".prefab" && !engine::Document::Parse(*bytes, projectPath, &why))
        return Fail(error, where + ": template " + Quote(projectPath) + " is damaged: " + why);
      content.assets.push_back({path, ext, TypeWord(ext), std::move(*bytes)});
    }
    for (const std::string& scenePath : b.scenes) {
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
    built.hash = ContentHash(content);
    built.crc = Crc32(built.bytes);
    for (const auto& a : content.assets) {
      built.assets.push_back(a.path);
      allAssets.insert(a.path);
    }
    for (const auto& s : content.scenes) built.scenes.push_back(s.path);
    if (!built.hash.isValid()) return Fail(error, where + ": MD5 is not available");
    manifestEntries.push_back({b.name, b.dependencies, built.hash});

    Json record = Json::object();
    record["AssetBundleName"] = b.name;
    record["Assets"] = built.assets;
    record["Scenes"] = built.scenes;
    record["Size"] = static_cast<std::int64_t>(built.bytes.size());
    record["LoadOrder"] = b.loadOrder;
    record["IsGeneral"] = b.isGeneral;
    // The compressed size is known once the server copy is built; the packaged copy has none.
    record["CompressSize"] = static_cast<std::int64_t>(0);
    record["IsCompress"] = b.compress;
    record["Crc"] = built.crc;
    bundleRecords[b.name] = std::move(record);
    for (const auto& s : content.scenes) {
      std::string stem = s.path.substr(0, s.path.size() - std::string_view(".scene").size());
      Json scene = Json::object();
      scene["SceneLevelName"] = s.name;
      scene["ScenePath"] = s.path;
      scene["SceneConfigPath"] = stem + "Config.txt";
      sceneRecords[s.name] = std::move(scene);
    }
    pack.files.emplace_back(b.name, built.bytes);
    pack.bundles.push_back(std::move(built));
  }

  Json packages = Json::object();
  for (const auto& [name, list] : d.packages) {
    for (const std::string& path : list)
      if (!allAssets.count(path))
        return Fail(error, "package " + Quote(name) + ": no bundle holds " + Quote(path));
    Json record = Json::object();
    record["Name"] = name;
    record["AssetList"] = list;
    packages[name] = std::move(record);
  }

  engine::AssetBundleContent manifestContent;
  manifestContent.name = d.pack + "/" + kManifestFile;
  manifestContent.assets.push_back({Lower(engine::AssetBundleManifest::kAssetName),
                                    engine::AssetBundleManifest::kExtension, engine::AssetBundleManifest::kTypeWord,
                                    engine::AssetBundleManifest(std::move(manifestEntries)).ToJson()});
  pack.files.emplace_back(kManifestFile, engine::EncodeAssetBundle(manifestContent));

  Json manifest = Json::object();
  manifest["Version"] = d.version;
  manifest["AssetBundles"] = std::move(bundleRecords);
  manifest["Scenes"] = std::move(sceneRecords);
  pack.files.emplace_back(kResourcesManifestFile, PrettyJson(manifest));
  Json packageFile = Json::object();
  packageFile["Packages"] = std::move(packages);
  pack.files.emplace_back(kResourcesPackageFile, PrettyJson(packageFile));

  out = std::move(pack);
  return true;
}

bool WritePack(const BuiltPack& pack, const fs::path& outputFolder, Layout layout, std::string& error) {
  switch (layout) {
    case Layout::Packaged: {
      fs::path root = outputFolder / pack.pack;
      // Bundles first, the configuration last: a reader never meets a manifest naming a missing bundle.
      for (const auto& [relative, bytes] : pack.files) {
        std::string why;
        if (!engine::WriteFileAtomic(root / relative, bytes, &why))
          return Fail(error, "cannot write " + (root / relative).string() + ": " + why);
      }
      return true;
    }
  }
  return Fail(error, "unknown output layout");
}

bool Run(const fs::path& sourceFolder, const fs::path& descriptionFile, const fs::path& outputFolder,
         std::string& error, BuiltPack* built) {
  std::error_code ec;
  if (!fs::is_directory(sourceFolder, ec)) return Fail(error, "source folder " + sourceFolder.string() + " does not exist");
  auto text = engine::ReadFileText(descriptionFile);
  if (!text) return Fail(error, "cannot read the description " + descriptionFile.string());
  PackDescription description;
  if (!ParseDescription(*text, description, error)) return false;
  BuiltPack pack;
  if (!BuildPack(sourceFolder, description, pack, error)) return false;
  if (!WritePack(pack, outputFolder, Layout::Packaged, error)) return false;
  if (built) *built = std::move(pack);
  return true;
}

std::string DownloadCacheText(const std::vector<std::pair<std::string, engine::Hash128>>& bundles) {
  Json records = Json::object();
  for (const auto& [name, hash] : bundles) {
    Json record = Json::object();
    record["AssetBundleName"] = name;
    record["Hash"] = hash.ToString();
    records[name] = std::move(record);
  }
  Json j = Json::object();
  j["AssetBundles"] = std::move(records);
  return PrettyJson(j);
}

bool WriteDownloadCache(const fs::path& file, const std::vector<std::pair<std::string, engine::Hash128>>& bundles,
                        std::string& error) {
  std::string why;
  if (!engine::WriteFileAtomic(file, DownloadCacheText(bundles), &why))
    return Fail(error, "cannot write " + file.string() + ": " + why);
  return true;
}

}  // namespace packtool

/*
 * Finds resource files under one folder, decodes their bytes into assets and keeps the results in
 * a shared cache. A load checks the path, looks in the cache, lists the files whose name matches
 * and hands them in turn to the decoder for the wanted type. Templates and settings records may
 * name other assets, which their decoders resolve through the loader again, so loads can nest.
 * Scenes take a separate route: they are searched by name through the whole folder tree and cached
 * as parsed documents. Decoders sit in their own map and outlast a reset of the caches.
 */
#include "engine/assets/Resources.h"

#include <filesystem>
#include <map>
#include <typeindex>

#include "engine/assets/ComponentFactory.h"
#include "engine/assets/Document.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/text/Font.h"

namespace fs = std::filesystem;

namespace engine {
namespace {

struct DecoderEntry {
  std::vector<std::string> extensions;
  AssetDecoder decode;
};

struct State {
  // The type is part of the key because one path can give different assets: "ui/panel" loaded as
  // text and as a template makes two entries.
  std::map<std::pair<std::string, std::type_index>, std::shared_ptr<Asset>> cache;
  std::map<std::string, std::shared_ptr<const Document>> scenes;
};
State& S() {
  static State s;
  return s;
}

std::map<std::type_index, DecoderEntry>& Decoders();

// Where the record being decoded finds its references (empty: the built-in resources).
AssetResolver& RecordResolver() {
  // One resolver per thread, so a decode on one thread does not change where another finds its
  // references.
  thread_local AssetResolver resolver;
  return resolver;
}

// Fills the map it is given and must not call Decoders(), whose static is still being initialised
// while this runs.
void RegisterBuiltIns(std::map<std::type_index, DecoderEntry>& d) {
  d[typeid(TextAsset)] = {{"*"}, [](const std::string& bytes, const std::string& source) {
                            auto a = std::make_shared<TextAsset>(bytes);
                            a->set_sourcePath(source);
                            return std::static_pointer_cast<Asset>(a);
                          }};
  d[typeid(Font)] = {{".ttf", ".ttc", ".otf"}, [](const std::string& bytes, const std::string& source) {
                       std::string error;
                       auto font = Font::FromBytes(bytes, source, &error);
                       if (!font) Log::Error("Font " + source + " is damaged: " + error);
                       return std::static_pointer_cast<Asset>(font);
                     }};
  d[typeid(ObjectTemplate)] = {{".prefab"}, [](const std::string& bytes, const std::string& source) {
                                 std::string error;
                                 auto doc = Document::Parse(bytes, source, &error);
                                 if (!doc) {
                                   Log::Error("Template " + source + " is damaged: " + error);
                                   return std::shared_ptr<Asset>();
                                 }
                                 // Template references go to the built-in resources whatever
                                 // resolver Decode was given; only settings records consult
                                 // RecordResolver().
                                 doc->assets = [](const std::string& path, const std::type_info& type) {
                                   return Resources::Load(path, type);
                                 };
                                 auto t = std::make_shared<ObjectTemplate>(doc);
                                 t->set_sourcePath(source);
                                 return std::static_pointer_cast<Asset>(t);
                               }};
  d[typeid(ScriptableObject)] = {{".asset"}, [](const std::string& bytes, const std::string& source) {
                                   Json j = ParseJsonOrDiscarded(bytes);
                                   if (j.is_discarded() || !j.is_object() || !j.contains("type") ||
                                       !j["type"].is_string()) {
                                     Log::Error("Settings record " + source + " is damaged (needs a JSON object with \"type\")");
                                     return std::shared_ptr<Asset>();
                                   }
                                   std::string type = j["type"].get<std::string>();
                                   auto record = ComponentFactory::CreateRecord(type);
                                   if (!record) {
                                     Log::Error("Settings record " + source + " has an unknown type \"" + type + "\"");
                                     return std::shared_ptr<Asset>();
                                   }
                                   ReadContext ctx;
                                   ctx.source = source;
                                   // An empty std::function tests false, so a decode without its
                                   // own resolver falls back to Resources::Load.
                                   ctx.assets = RecordResolver() ? RecordResolver()
                                                                 : [](const std::string& path, const std::type_info& t) {
                                                                     return Resources::Load(path, t);
                                                                   };
                                   // The fields may sit under "fields" or beside "type" at the top
                                   // level. The read is lenient: a bad field is logged and keeps
                                   // its default, and the record is still returned.
                                   ReadFields(ComponentFactory::Find(type)->fields, static_cast<Object*>(record.get()),
                                              j.contains("fields") ? j["fields"] : j, ctx);
                                   record->set_sourcePath(source);
                                   record->set_name(fs::path(source).stem().string());
                                   return std::static_pointer_cast<Asset>(record);
                                 }};
}

std::map<std::type_index, DecoderEntry>& Decoders() {
  static std::map<std::type_index, DecoderEntry> d = [] {
    std::map<std::type_index, DecoderEntry> m;
    RegisterBuiltIns(m);
    return m;
  }();
  return d;
}

// The decoder for a type: its own, or the settings-record decoder for records.
const DecoderEntry* DecoderFor(const std::type_info& type) {
  auto& d = Decoders();
  auto it = d.find(type);
  if (it != d.end()) return &it->second;
  const TypeInfo* info = ComponentFactory::Find(type);
  // A described type that is not a component borrows the ScriptableObject entry, so a new record
  // type needs no registration. The "type" text in the file, not the requested type, decides what
  // gets built.
  if (info && !info->isComponent) return &d.at(typeid(ScriptableObject));
  return nullptr;
}

// The comparison is exact, dot and case included: ".TTF" does not match ".ttf".
bool Accepts(const DecoderEntry& e, const std::string& ext) {
  for (auto& x : e.extensions)
    if (x == "*" || x == ext) return true;
  return false;
}

}  // namespace

bool Resources::IsSafeRelativePath(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos ||
      path.find('\0') != std::string::npos)
    return false;
  std::size_t start = 0;
  // Each pass cuts out one segment. For "ui/" the first is "ui" and start becomes 3, the second is
  // empty, so a trailing slash is refused just like "a//b".
  while (true) {
    std::size_t slash = path.find('/', start);
    std::string seg = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (seg.empty() || seg == "..") return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

void Resources::RegisterDecoder(const std::type_info& type, std::vector<std::string> extensions, AssetDecoder decoder) {
  // Replaces an earlier decoder for the same type, built-in ones included. Assets already cached
  // stay as they were decoded.
  Decoders()[type] = {std::move(extensions), std::move(decoder)};
}

bool Resources::AcceptsExtension(const std::type_info& type, const std::string& extension) {
  const DecoderEntry* e = DecoderFor(type);
  return e && Accepts(*e, extension);
}

std::shared_ptr<Asset> Resources::Decode(const std::type_info& type, const std::string& extension,
                                         const std::string& bytes, const std::string& source,
                                         const AssetResolver& assets) {
  // Installs the resolver for this decode and puts the previous one back on every exit, exceptions
  // included. Nested decodes need this: a record that loads another record must find its own
  // resolver again afterwards. An empty resolver is installed too, so an inner load does not
  // inherit the outer one's.
  struct Using {
    AssetResolver before;
    explicit Using(const AssetResolver& r) : before(RecordResolver()) { RecordResolver() = r; }
    ~Using() { RecordResolver() = std::move(before); }
  } using_(assets);
  if (type == typeid(Asset)) {
    // Any type: the first decoder that names this extension, else text.
    for (auto& [t, e] : Decoders())
      for (auto& x : e.extensions)
        if (x == extension) return e.decode(bytes, source);
    return Decoders().at(typeid(TextAsset)).decode(bytes, source);
  }
  const DecoderEntry* e = DecoderFor(type);
  if (!e || !Accepts(*e, extension)) return nullptr;
  // A record may be of a subclass or another type: the caller's cast decides.
  return e->decode(bytes, source);
}

std::shared_ptr<Asset> Resources::Load(const std::string& path, const std::type_info& type) {
  auto& s = S();
  if (!IsSafeRelativePath(path)) {
    Log::Error("Resources.Load: refused path \"" + path + "\"");
    return nullptr;
  }
  auto key = std::make_pair(path, std::type_index(type));
  auto cached = s.cache.find(key);
  // A cached asset that is no longer alive counts as a miss; the fresh one then overwrites its
  // entry.
  if (cached != s.cache.end() && cached->second->IsAlive()) return cached->second;

  std::string root = Paths::resourcesPath();
  if (root.empty()) return nullptr;
  fs::path full = fs::path(root) / path;
  // "ui/panel" gives the folder "ui" and the leaf "panel". There "panel.prefab" and "panel.txt"
  // are candidates, while "panel.prefab.meta" is not, as its stem is "panel.prefab".
  fs::path dir = full.parent_path();
  std::string leaf = full.filename().string();
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return nullptr;
  std::vector<fs::path> candidates;
  for (auto& entry : fs::directory_iterator(dir, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    fs::path p = entry.path();
    if (p.stem().string() == leaf && p.has_extension()) candidates.push_back(p);
  }
  // Directory order is unspecified, so sorting makes the choice repeatable when several extensions
  // fit: "panel.prefab" is tried before "panel.txt".
  std::sort(candidates.begin(), candidates.end());
  for (const fs::path& p : candidates) {
    std::string ext = p.extension().string();
    // Asset means any type, so the extension filter is skipped for it and Decode picks the
    // decoder.
    if (type != typeid(Asset) && !AcceptsExtension(type, ext)) continue;
    // Needed because the text decoder's "*" accepts these extensions as well: asking for the text
    // "panel.prefab" would otherwise return "panel.prefab.meta".
    if (ext == ".meta" || ext == ".corrupt") continue;
    auto bytes = ReadFileText(p);
    if (!bytes) {
      Log::Error("Resources.Load: cannot read " + p.string());
      continue;
    }
    auto asset = Decode(type, ext, *bytes, "resources:" + path + ext);
    // A file that fails to decode does not end the search; the next candidate gets its turn.
    if (!asset) continue;
    if (asset->name().empty()) asset->set_name(leaf);
    asset->set_fileName(p.filename().string());
    // Only successes are stored, so a missing or damaged resource is looked up on disk again at
    // each call.
    s.cache[key] = asset;
    return asset;
  }
  return nullptr;
}

std::shared_ptr<ResourceRequest> Resources::LoadAsync(const std::string& path, const std::type_info& type) {
  auto req = std::make_shared<ResourceRequest>();
  // The work is done here, before the call returns; only the completion waits. A failed load still
  // completes, with a null asset.
  req->asset = Load(path, type);
  World::CompleteAtNextFrameEnd(req);
  return req;
}

void Resources::UnloadUnusedAssets() {
  auto& cache = S().cache;
  for (auto it = cache.begin(); it != cache.end();) {
    // A count of one is the cache's own reference.
    if (it->second.use_count() <= 1) it = cache.erase(it);
    else ++it;
  }
}

void Resources::UnloadAsset(const std::shared_ptr<Asset>& asset) {
  auto& cache = S().cache;
  for (auto it = cache.begin(); it != cache.end();) {
    // The loop goes on after a match because one asset may sit under several keys. Other holders
    // keep their pointer; the next load decodes a new object.
    if (it->second == asset) it = cache.erase(it);
    else ++it;
  }
}

std::shared_ptr<const Document> Resources::FindScene(const std::string& name) {
  auto& s = S();
  // The name is compared with a file's stem, so anything resembling a path is turned away before
  // the search.
  if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) return nullptr;
  auto it = s.scenes.find(name);
  if (it != s.scenes.end()) return it->second;
  std::string root = Paths::resourcesPath();
  if (root.empty()) return nullptr;
  std::error_code ec;
  // The traversal order is unspecified: if two folders hold a scene of the same name, the one met
  // first is used. A traversal error ends the loop and gives null.
  for (auto i = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       !ec && i != fs::recursive_directory_iterator(); i.increment(ec)) {
    const fs::path& p = i->path();
    if (p.extension() != ".scene" || p.stem().string() != name) continue;
    auto text = ReadFileText(p);
    std::string error;
    auto doc = text ? Document::Parse(*text, "resources:" + p.filename().string(), &error) : nullptr;
    if (!doc) {
      Log::Error("Scene file " + p.string() + " is damaged: " + (text ? error : "unreadable"));
      // A damaged match ends the search instead of trying another file. Nothing is cached, so a
      // later call reads it again.
      return nullptr;
    }
    doc->assets = [](const std::string& path, const std::type_info& type) { return Resources::Load(path, type); };
    s.scenes[name] = doc;
    return doc;
  }
  return nullptr;
}

// Drops the scenes along with the assets; objects held elsewhere live on through their shared
// pointers.
void Resources::Reset() { S() = State{}; }

}  // namespace engine

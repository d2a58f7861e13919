/*
 * Turns JSON documents into live objects and live objects back into JSON, so copying a live object
 * is a write followed by a build. A build walks the tree depth first, filling a context with the
 * path of each object and component, and then runs the context's fixups, when every path is known.
 * Writing also takes two passes: paths are collected for the whole subtree before any node is
 * written. Both directions name paths through the same helpers, which keeps a written reference
 * resolvable in the copy.
 */
#include "engine/assets/Document.h"

#include <map>

#include "engine/assets/ComponentFactory.h"
#include "engine/assets/DocumentCheck.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace engine {

std::shared_ptr<Document> Document::Parse(std::string_view text, std::string source, std::string* error) {
  auto fail = [&](const std::string& why) -> std::shared_ptr<Document> {
    if (error) *error = why;
    return nullptr;
  };
  std::string tooDeep;
  Json json = ParseJsonOrDiscarded(text, &tooDeep);
  if (json.is_discarded()) return fail(tooDeep.empty() ? "not valid JSON" : tooDeep);
  if (!json.is_object() || !json.contains("objects") || !json["objects"].is_array())
    return fail("a document needs an \"objects\" list");
  // A key the reader does not know is skipped; say so rather than let a
  // misspelt field change nothing. (Unknown component types fail at build.)
  for (const DocumentProblem& p : CheckDocument(json, RegisteredComponentFields()))
    if (p.kind == DocumentProblem::Kind::UnknownKey) Log::Warning((source.empty() ? "document" : source) + ": " + p.message);
  return std::make_shared<Document>(std::move(json), std::move(source));
}

namespace {

// An entry's "name", or the default when it is missing or not a text.
std::string NameOf(const Json& node) {
  if (!node.is_object()) return "";
  auto it = node.find("name");
  return it != node.end() && it->is_string() ? it->get<std::string>() : "GameObject";
}

// Path names: "Name" for the first sibling of that name, "Name[k]" for the others.
std::string SegmentName(const std::string& name, std::map<std::string, int>& seen) {
  // Siblings A, A, B, A become "A", "A[1]", "B", "A[2]". The caller keeps one map per sibling
  // list, so the count restarts under each parent.
  int k = seen[name]++;
  return k == 0 ? name : name + "[" + std::to_string(k) + "]";
}

// Names each component "path:Type", numbering repeated types in component order. A registered type
// goes by its factory name, the same word a document uses, and others by TypeName(). With reverse
// given, a component that already has a key keeps it.
void RegisterComponentPaths(const std::string& path, GameObject* go, std::unordered_map<std::string, Object*>& out,
                            std::unordered_map<const Object*, std::string>* reverse) {
  std::map<std::string, int> seen;
  for (auto& c : go->components()) {
    if (!c->IsAlive()) continue;  // a copy leaves out components being destroyed
    std::string type = c->TypeName();
    if (auto* info = ComponentFactory::InfoOf(*c)) type = info->name;
    std::string key = path + ":" + SegmentName(type, seen);
    out[key] = c.get();
    if (reverse && !reverse->count(c.get())) (*reverse)[c.get()] = key;
  }
}

void ReadTransform(const Json& j, Transform* t, ReadContext& ctx) {
  if (!j.is_object()) return;
  if (j.contains("position")) {
    // The read starts from the current value, so whatever it leaves untouched stays as it was.
    Vector3 v = t->localPosition();
    PathScope at(ctx, ctx.PathOf("position"));
    Serial<Vector3>::Read(j["position"], v, ctx);
    t->set_localPosition(v);
  }
  // When an entry has both, "rotation" wins and "euler" is not read.
  if (j.contains("rotation")) {
    Quaternion q = t->localRotation();
    PathScope at(ctx, ctx.PathOf("rotation"));
    Serial<Quaternion>::Read(j["rotation"], q, ctx);
    t->set_localRotation(q);
  } else if (j.contains("euler")) {
    Vector3 e = t->localEulerAngles();
    PathScope at(ctx, ctx.PathOf("euler"));
    Serial<Vector3>::Read(j["euler"], e, ctx);
    t->set_localEulerAngles(e);
  }
  if (j.contains("scale")) {
    Vector3 s = t->localScale();
    PathScope at(ctx, ctx.PathOf("scale"));
    Serial<Vector3>::Read(j["scale"], s, ctx);
    t->set_localScale(s);
  }
}

// Builds one entry and everything below it. Only an entry that is not a JSON object gives null; a
// bad component or child is reported through ctx and skipped, and the rest is still built.
GameObject* BuildNode(const Json& node, GameObject* parent, const std::string& path, ReadContext& ctx) {
  if (!node.is_object()) {
    ctx.Error("an object entry must be a JSON object");
    return nullptr;
  }
  std::string name = NameOf(node);
  if (node.contains("name") && !node["name"].is_string())
    ctx.Error("the \"name\" of \"" + path + "\" must be a text");
  GameObject* go = World::NewObject(name, parent);
  // A value of the wrong type is passed over here, and the new object keeps its default.
  if (node.contains("active") && node["active"].is_boolean()) go->activeSelf_ = node["active"].get<bool>();
  if (node.contains("layer") && node["layer"].is_number_integer()) go->layer = node["layer"].get<int>();
  if (node.contains("tag") && node["tag"].is_string()) go->tag = node["tag"].get<std::string>();
  if (node.contains("transform")) {
    PathScope at(ctx, path + ":transform");
    ReadTransform(node["transform"], go->transform(), ctx);
  }
  // activeSelf_ was written directly above, so the world is told of it here.
  World::OnActiveChanged(go);
  // The key is the numbered path from the caller, not the object's name, so two siblings of one
  // name stay apart.
  ctx.paths[path] = go;

  if (node.contains("components")) {
    const Json& comps = node["components"];
    if (!comps.is_array()) ctx.Error("\"components\" of \"" + path + "\" must be a list");
    // A value that is not a list has just been reported; the empty array stands in for it so that
    // the loop does nothing.
    for (const Json& cj : comps.is_array() ? comps : Json::array()) {
      if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string()) {
        ctx.Error("a component of \"" + path + "\" has no \"type\"");
        continue;
      }
      std::string type = cj["type"].get<std::string>();
      std::unique_ptr<Component> component;
      // The factory runs the component's constructor. If that throws a std::exception, this entry
      // is dropped and the object keeps its other components.
      try {
        component = ComponentFactory::CreateComponent(type);
      } catch (const std::exception& e) {
        ctx.Error("creating component \"" + type + "\" on \"" + path + "\" failed: " + e.what());
        continue;
      }
      if (!component) {
        ctx.Error("unknown component type \"" + type + "\" on \"" + path + "\"");
        continue;
      }
      // Enabled state and fields are set before AddComponent, so the component is attached with
      // its values already read.
      if (cj.contains("enabled") && cj["enabled"].is_boolean()) component->enabled_ = cj["enabled"].get<bool>();
      const TypeInfo* info = ComponentFactory::Find(type);
      {
        PathScope at(ctx, path + ":" + type);
        // The field readers turn the void pointer back into an Object*, so it must be passed as
        // one; a Component* could point at a different address.
        ReadFields(info->fields, static_cast<Object*>(component.get()), cj, ctx);
      }
      go->AddComponent(std::move(component));
    }
  }
  // Runs after the last AddComponent, as the numbers in the keys depend on the full component
  // list.
  RegisterComponentPaths(path, go, ctx.paths, nullptr);

  if (node.contains("children")) {
    const Json& children = node["children"];
    if (!children.is_array()) ctx.Error("\"children\" of \"" + path + "\" must be a list");
    std::map<std::string, int> seen;
    for (const Json& child : children.is_array() ? children : Json::array()) {
      // An entry that is not an object counts under the empty name, so it does not shift the
      // numbers of siblings named otherwise.
      std::string childName = NameOf(child);
      BuildNode(child, go, path + "/" + SegmentName(childName, seen), ctx);
    }
  }
  return go;
}

}  // namespace

std::vector<GameObject*> BuildObjects(const Document& document, BuildOptions options) {
  ReadContext ctx;
  ctx.source = document.source();
  // A resolver in the options takes precedence over the document's own.
  ctx.assets = options.assets ? options.assets : document.assets;
  ctx.live = std::move(options.live);
  ctx.liveAssets = std::move(options.liveAssets);

  std::vector<GameObject*> roots;
  // A destroyed parent counts as none, so the new objects become scene roots.
  GameObject* parent = options.parent && options.parent->IsAlive() ? options.parent->gameObject() : nullptr;
  World::BeginBuild();
  std::map<std::string, int> seen;
  for (const Json& node : document.objects()) {
    std::string name = NameOf(node);
    GameObject* go = BuildNode(node, parent, SegmentName(name, seen), ctx);
    if (!go) continue;
    if (!parent && options.scene && go->scene() != options.scene) SceneManager::MoveGameObjectToScene(go, options.scene);
    // The suffix comes after the paths are recorded: the object is called "Root(Clone)" while
    // references still find it as "Root".
    if (!options.cloneSuffix.empty()) go->set_name(go->name() + options.cloneSuffix);
    roots.push_back(go);
  }
  // A component on "Root" is read before "Root/Child" exists, so work that needs the full path
  // table waits until here. It must finish before EndBuild, since Awake and OnEnable expect their
  // references to be set.
  for (auto& fix : ctx.fixups) fix();
  World::EndBuild(roots);
  return roots;
}

namespace {

// Gives each live object and component in the subtree its path before writing starts, so a
// component can refer to something written after it. Children being destroyed are left out of the
// count, as WriteNode leaves them out of the document.
void CollectPaths(const GameObject* go, const std::string& path, WriteContext& ctx) {
  ctx.paths[go] = path;
  std::unordered_map<std::string, Object*> unused;
  RegisterComponentPaths(path, const_cast<GameObject*>(go), unused, &ctx.paths);
  std::map<std::string, int> seen;
  for (Transform* child : go->transform()->children()) {
    if (!child->IsAlive()) continue;
    CollectPaths(child->gameObject(), path + "/" + SegmentName(child->gameObject()->name(), seen), ctx);
  }
}

Json WriteNode(const GameObject* go, WriteContext& ctx) {
  Json j;
  j["name"] = go->name();
  j["active"] = go->activeSelf();
  j["layer"] = go->layer;
  j["tag"] = go->tag;
  Transform* t = go->transform();
  Json tj;
  Serial<Vector3>::Write(tj["position"], t->localPosition(), ctx);
  Serial<Quaternion>::Write(tj["rotation"], t->localRotation(), ctx);
  Serial<Vector3>::Write(tj["scale"], t->localScale(), ctx);
  j["transform"] = std::move(tj);
  // Made an array up front: a default Json would be written as null when nothing is added, and
  // BuildNode reports a "components" that is not a list. The same holds for the children below.
  Json comps = Json::array();
  for (auto& c : go->components()) {
    // A plain Transform is the "transform" entry; a subclass is also listed.
    if (!c->IsAlive() || (c.get() == t && typeid(*t) == typeid(Transform))) continue;
    const TypeInfo* info = ComponentFactory::InfoOf(*c);
    if (!info) {
      Log::Warning("Instantiate: component " + c->TypeName() + " on \"" + go->name() +
                   "\" is not registered with the factory and is not copied");
      continue;
    }
    Json cj;
    cj["type"] = info->name;
    cj["enabled"] = c->enabled();
    WriteFields(info->fields, static_cast<const Object*>(c.get()), cj, ctx);
    comps.push_back(std::move(cj));
  }
  j["components"] = std::move(comps);
  Json children = Json::array();
  for (Transform* child : t->children())
    if (child->IsAlive()) children.push_back(WriteNode(child->gameObject(), ctx));
  j["children"] = std::move(children);
  return j;
}

}  // namespace

Json SerializeTree(const GameObject* root, std::vector<Object*>* live, std::vector<std::shared_ptr<Asset>>* liveAssets) {
  WriteContext ctx;
  ctx.live = live;
  ctx.liveAssets = liveAssets;
  CollectPaths(root, root->name(), ctx);
  Json doc;
  doc["objects"] = Json::array({WriteNode(root, ctx)});
  return doc;
}

GameObject* Instantiate(const ObjectTemplate& original, Transform* parent) {
  if (!original.IsAlive()) {
    Log::Error("Instantiate: the template has been destroyed");
    return nullptr;
  }
  const Document& doc = original.document();
  if (doc.objects().size() != 1) {
    Log::Error("Instantiate: template \"" + doc.source() + "\" must have exactly one root object");
    return nullptr;
  }
  BuildOptions options;
  options.parent = parent;
  options.cloneSuffix = "(Clone)";
  auto roots = BuildObjects(doc, std::move(options));
  return roots.empty() ? nullptr : roots.front();
}

GameObject* Instantiate(const ObjectTemplate& original, const Vector3& position, const Quaternion& rotation,
                        Transform* parent) {
  GameObject* go = Instantiate(original, parent);
  if (go) {
    // These are world values, applied after the build has ended; anything that runs during the
    // build sees the placement stored in the template.
    go->transform()->set_position(position);
    go->transform()->set_rotation(rotation);
  }
  return go;
}

GameObject* Instantiate(const GameObject* original, Transform* parent) {
  if (!IsAlive(original)) {
    Log::Error("Instantiate: the object to copy is null or destroyed");
    return nullptr;
  }
  BuildOptions options;
  // Fills options.live and options.liveAssets with what the document refers to outside itself, so
  // the build must get these same lists.
  Json json = SerializeTree(original, &options.live, &options.liveAssets);
  Document doc(std::move(json), "copy of " + original->name());
  options.parent = parent;
  options.cloneSuffix = "(Clone)";
  // Taken before the build, because component code that runs during it could move the original.
  Vector3 pos = original->transform()->position();
  Quaternion rot = original->transform()->rotation();
  auto roots = BuildObjects(doc, std::move(options));
  if (roots.empty()) return nullptr;
  // The document holds local values, which are wrong for a nested object copied to the top level.
  // With the original at local (1,0,0) under a plain parent at (10,0,0), the copy is built at
  // (1,0,0) and moved to (11,0,0) here. With a parent given, the local values are kept relative to
  // it.
  if (!parent) {
    roots.front()->transform()->set_position(pos);
    roots.front()->transform()->set_rotation(rot);
  }
  return roots.front();
}

}  // namespace engine

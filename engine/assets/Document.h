#pragma once
// Scene and template documents: JSON trees of objects.
//
//   {"objects": [ {"name": "Root", "active": true, "layer": 0, "tag": "Untagged",
//                  "transform": {"position": [0,0,0], "euler": [0,0,0], "scale": [1,1,1]},
//                  "components": [ {"type": "Mover", "enabled": true, "speed": 2,
//                                   "target": {"$ref": "Root/Child"}} ],
//                  "children": [ ... ] } ]}
//
// A "$ref" path names objects from a root of the document down ("Root/Child"),
// "Name[1]" picks the second sibling of that name, and ":Type" (":Type[1]")
// after the path picks a component. A template is a document with one root.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/assets/Serialization.h"

namespace engine {

class GameObject;
class Scene;
class Transform;

class Document {
 public:
  // Null (and the reason in error) when the text is not a valid document.
  static std::shared_ptr<Document> Parse(std::string_view text, std::string source, std::string* error = nullptr);
  Document(Json json, std::string source) : json_(std::move(json)), source_(std::move(source)) {}

  const Json& json() const { return json_; }
  const Json& objects() const { return json_.at("objects"); }
  const std::string& source() const { return source_; }
  // Resolves "$asset" fields of this document (set by whoever loaded it).
  AssetResolver assets;

 private:
  Json json_;
  std::string source_;
};

struct BuildOptions {
  Scene* scene = nullptr;        // roots go here (the active scene when null and no parent)
  Transform* parent = nullptr;   // or under this object
  AssetResolver assets;          // for "$asset" fields
  std::vector<Object*> live;     // targets of "$live" references (copies of live objects)
  std::vector<std::shared_ptr<Asset>> liveAssets;
  std::string cloneSuffix;       // appended to root names ("(Clone)")
};

// Builds the objects of a document; their Awake and OnEnable run once every
// object exists and every reference is set. Returns the roots built.
std::vector<GameObject*> BuildObjects(const Document& document, BuildOptions options);

// Writes a live subtree as a one-root document (references that leave the
// subtree become "$live" entries filled into `live`).
Json SerializeTree(const GameObject* root, std::vector<Object*>* live,
                   std::vector<std::shared_ptr<Asset>>* liveAssets);

// An object template (prefab): a document with one root object.
class ObjectTemplate : public Asset {
 public:
  explicit ObjectTemplate(std::shared_ptr<const Document> document) : document_(std::move(document)) {}
  const Document& document() const { return *document_; }

 private:
  std::shared_ptr<const Document> document_;
};

// Copies of templates and of live objects. References inside the copy point
// inside the copy; references to outside objects are kept. Null on failure.
GameObject* Instantiate(const ObjectTemplate& original, Transform* parent = nullptr);
GameObject* Instantiate(const GameObject* original, Transform* parent = nullptr);
GameObject* Instantiate(const ObjectTemplate& original, const Vector3& position, const Quaternion& rotation,
                        Transform* parent = nullptr);

}  // namespace engine

// Scene objects, components and transforms for scripts.
#include "engine/lua/EngineBindingParts.h"

namespace engine::lua::parts {

namespace {

// The bound class a script names by its dotted name or by its last segment.
const detail::ClassDesc* BoundClassNamed(std::string_view name) {
  // An exact match on the full name wins over a match on the last segment. The result points to a
  // description held by the registry, so it must not be kept past a reset of the bindings.
  auto& reg = detail::Registry::Get();
  reg.Finalize();
  if (const detail::ClassDesc* c = reg.FindClass(name)) return c;
  // Falls back to the part after the last dot: for "engine.Transform" the dot is at 6, and the
  // text from 7 on, "Transform", is compared. If two classes share a last segment, the first in
  // the registry's order is taken, so such a class is reached reliably only by its full name.
  // Names without a dot were covered by the exact lookup.
  for (const auto& c : reg.classes()) {
    std::string_view full = c->name;
    const auto dot = full.rfind('.');
    if (dot != std::string_view::npos && full.substr(dot + 1) == name) return c.get();
  }
  return nullptr;
}

// A component is of the named type when its type name is that name (the
// factory's names, simple class names) or its bound class derives from the
// bound class of that name (so "Component" and "Collider" match subclasses).
struct TypeQuery {
  // The cleaned name, cut to its last segment only when a bound class was found.
  std::string name;
  // Null when no bound class has the name; Matches then goes by type name alone.
  const detail::ClassDesc* cls = nullptr;

  // The class is looked up with the whole name before the name is cut, because a full name is the
  // more exact key. "engine.Transform" finds its class and leaves name as "Transform", the form
  // that TypeName is compared with. A dotted name without a bound class stays whole.
  explicit TypeQuery(std::string_view typeName) : name(CleanTypeName(typeName)) {
    cls = BoundClassNamed(name);
    if (const auto dot = name.rfind('.'); dot != std::string::npos && cls) name = name.substr(dot + 1);
  }
  // Tries the class relation first and the type name second. A null component, or one that Listed
  // turns down, never matches, whatever the query.
  bool Matches(const Component* c) const {
    if (!c || !Listed(c)) return false;
    if (cls) {
      // typeid(*c) gives the type of the actual object rather than Component, so a subclass is
      // found under its own class. If that class is not bound, have is null and the name
      // comparison decides.
      const detail::ClassDesc* have = detail::Registry::Get().FindClass(typeid(*c));
      if (have && detail::IsA(have, cls)) return true;
    }
    return c->TypeName() == name;  // unbound classes by their type name
  }
};

// Returns the first match in the object's component order, or null when there is none or go is
// null. The pointer does not carry ownership; the component stays with its object.
Component* FirstComponent(const GameObject* go, const TypeQuery& q) {
  if (!go) return nullptr;
  for (const auto& c : go->components())
    if (q.Matches(c.get())) return c.get();
  return nullptr;
}

// Keeps the component order; a null object gives an empty list, not an error.
std::vector<Component*> AllComponents(const GameObject* go, const TypeQuery& q) {
  std::vector<Component*> out;
  if (!go) return out;
  for (const auto& c : go->components())
    if (q.Matches(c.get())) out.push_back(c.get());
  return out;
}

// Finds the first match in the order World::Walk visits the objects. An inactive object is passed
// over unless includeInactive is set.
Component* ComponentInChildren(const GameObject* go, const TypeQuery& q, bool includeInactive) {
  Component* found = nullptr;
  if (!go) return found;
  // Walk takes a non-const pointer, hence the cast; the callback only looks objects up. It has no
  // way to stop the walk, so the test on found makes the remaining visits do nothing and keeps a
  // later match from replacing the first.
  World::Walk(const_cast<GameObject*>(go), [&](GameObject* g) {
    if (!found && (includeInactive || g->activeInHierarchy())) found = FirstComponent(g, q);
  });
  return found;
}

// Collects from each visited object in turn, so matches on one object stay together and in
// component order.
std::vector<Component*> ComponentsInChildren(const GameObject* go, const TypeQuery& q, bool includeInactive) {
  std::vector<Component*> out;
  if (!go) return out;
  World::Walk(const_cast<GameObject*>(go), [&](GameObject* g) {
    // This return ends the visit to one object, not the walk; the objects after it are still
    // examined.
    if (!includeInactive && !g->activeInHierarchy()) return;
    for (Component* c : AllComponents(g, q)) out.push_back(c);
  });
  return out;
}

// Starts at the object itself, then climbs parent by parent, so the nearest match wins. Active
// state is not checked on the way. A null go skips the loop and gives null.
Component* ComponentInParent(const GameObject* go, const TypeQuery& q) {
  for (const GameObject* g = go; g; g = ParentObject(g))
    if (Component* c = FirstComponent(g, q)) return c;
  return nullptr;
}

// Creates a component by name through the factory and attaches it. An unknown name is logged and
// gives null, so a script should check the result before using it.
Component* AddComponentNamed(GameObject& go, const std::string& typeName) {
  const std::string name(CleanTypeName(typeName));
  // The factory goes by simple names, so any prefix is dropped: "engine.Camera" becomes "Camera",
  // and "Camera" is used as it is.
  const auto dot = name.rfind('.');
  const std::string simple = dot == std::string::npos ? name : name.substr(dot + 1);
  std::unique_ptr<Component> c = ComponentFactory::CreateComponent(simple);
  if (!c) {
    // The message shows the name as the script wrote it, before cleaning and cutting, so that it
    // can be found in the script.
    Log::Error("GameObject.AddComponent: no component type named '" + typeName + "'");
    return nullptr;
  }
  // Ownership moves to the game object here; the caller receives a plain pointer.
  return go.AddComponent(std::move(c));
}

// The component lookups by type name, on GameObject and on Component.
template <typename B, typename Self>
void AddComponentLookups(B& b, GameObject* (*objectOf)(Self&)) {
  // objectOf turns the Lua receiver into its game object, which lets one set of lambdas serve both
  // classes. It may give null for a component, which the helpers above answer with null or an
  // empty list. The TypeQuery is built on each call, so classes bound later are found too. Leaving
  // out includeInactive means that only active objects are searched.
  b.Method("GetComponent",
           [objectOf](Self& s, const std::string& type) { return FirstComponent(objectOf(s), TypeQuery(type)); })
      .Method("GetComponents",
              [objectOf](Self& s, const std::string& type) { return AllComponents(objectOf(s), TypeQuery(type)); })
      .Method("GetComponentInChildren",
              [objectOf](Self& s, const std::string& type, std::optional<bool> includeInactive) {
                return ComponentInChildren(objectOf(s), TypeQuery(type), includeInactive.value_or(false));
              })
      .Method("GetComponentsInChildren",
              [objectOf](Self& s, const std::string& type, std::optional<bool> includeInactive) {
                return ComponentsInChildren(objectOf(s), TypeQuery(type), includeInactive.value_or(false));
              })
      .Method("GetComponentInParent",
              [objectOf](Self& s, const std::string& type) { return ComponentInParent(objectOf(s), TypeQuery(type)); });
}

// SendMessage and friends: the argument arrives as std::any holding a
// std::string, int, float, bool or engine::lua::Table.
using SendFn = void (GameObject::*)(const std::string&, const std::any&, SendMessageOptions);

// Registers one overload per argument type a script can pass. The C++ type chosen is the one the
// std::any holds, so a receiver has to ask for that exact type: an any holding an int does not
// answer to float.
template <typename B, typename Self>
void AddMessageForms(B& b, std::string_view name, SendFn send, GameObject* (*objectOf)(Self&)) {
  // Shared tail of all the forms. It is copied into each registered lambda, because those outlive
  // this function. A receiver without a game object sends nothing, and missing options mean that
  // nobody has to answer the message.
  auto sendTo = [send, objectOf](Self& s, const std::string& message, std::any arg,
                                 std::optional<SendMessageOptions> options) {
    if (GameObject* go = objectOf(s))
      (go->*send)(message, arg, options.value_or(SendMessageOptions::DontRequireReceiver));
  };
  b.Method(name, [sendTo](Self& s, const std::string& m) { sendTo(s, m, {}, std::nullopt); })
      .Method(name, [sendTo](Self& s, const std::string& m, const std::string& arg,
                             std::optional<SendMessageOptions> o) { sendTo(s, m, arg, o); })
      .Method(name, [sendTo](Self& s, const std::string& m, int arg, std::optional<SendMessageOptions> o) {
        sendTo(s, m, arg, o);
      })
      .Method(name, [sendTo](Self& s, const std::string& m, float arg, std::optional<SendMessageOptions> o) {
        sendTo(s, m, arg, o);
      })
      .Method(name, [sendTo](Self& s, const std::string& m, bool arg, std::optional<SendMessageOptions> o) {
        sendTo(s, m, arg, o);
      })
      .Method(name, [sendTo](Self& s, const std::string& m, Table arg, std::optional<SendMessageOptions> o) {
        sendTo(s, m, arg, o);
      })
      .Method(name, [sendTo](Self& s, const std::string& m, std::nullptr_t, std::optional<SendMessageOptions> o) {
        // The nil form lets a script skip the argument and still give options. The braces make an
        // empty std::any, the same as in the form without an argument, rather than one holding a
        // null pointer.
        sendTo(s, m, {}, o);
      });
}

GameObject* ObjectOfGameObject(GameObject& g) { return &g; }
GameObject* ObjectOfComponent(Component& c) { return c.gameObject(); }

// Sets position and rotation through the world-space setters, each only if given. A null object
// passes straight through, so the result of a failed Instantiate can be handed in unchecked.
GameObject* Place(GameObject* go, std::optional<Vector3> position, std::optional<Quaternion> rotation) {
  if (!go) return go;
  if (position) go->transform()->set_position(*position);
  if (rotation) go->transform()->set_rotation(*rotation);
  return go;
}

// Object.Destroy, Instantiate and friends; Lua has no inherited statics, so
// GameObject's class table gets them too.
template <typename B>
void AddObjectStatics(B& b) {
  // Without a delay, Destroy gets 0. The lambdas here also pick one signature out of each
  // overloaded name.
  b.StaticMethod("Destroy", [](Object* o, std::optional<float> delay) { Destroy(o, delay.value_or(0.f)); })
      .StaticMethod("DestroyImmediate", [](Object* o) { DestroyImmediate(o); })
      .StaticMethod("DontDestroyOnLoad", [](Object* o) { DontDestroyOnLoad(o); })
      .StaticMethod("Instantiate",
                    [](GameObject* original, std::optional<Transform*> parent) {
                      return Instantiate(original, parent.value_or(nullptr));
                    })
      .StaticMethod("Instantiate",
                    [](const std::shared_ptr<ObjectTemplate>& t, std::optional<Transform*> parent) -> GameObject* {
                      // A null template gives null instead of being dereferenced.
                      return t ? Instantiate(*t, parent.value_or(nullptr)) : nullptr;
                    })
      .StaticMethod("Instantiate",
                    [](GameObject* original, const Vector3& position, const Quaternion& rotation,
                       std::optional<Transform*> parent) {
                      // The copy is made under its parent first and placed afterwards, so position
                      // and rotation are world values even when the parent is moved or turned. The
                      // template form below passes both to Instantiate instead.
                      return Place(Instantiate(original, parent.value_or(nullptr)), position, rotation);
                    })
      .StaticMethod("Instantiate",
                    [](const std::shared_ptr<ObjectTemplate>& t, const Vector3& position, const Quaternion& rotation,
                       std::optional<Transform*> parent) -> GameObject* {
                      return t ? Instantiate(*t, position, rotation, parent.value_or(nullptr)) : nullptr;
                    });
}

// ---- Resources by type name -------------------------------------------------

}  // namespace

// Binds each class after its base: Object, then GameObject and Component, then Transform, which
// derives from Component. The builders for the first three are kept in variables so that the
// shared helpers can add their functions to them.
void BindObjects() {
  auto object = Bind<Object>("engine.Object")
                    .Property("name", &Object::name, &Object::set_name)
                    .Method("GetInstanceID", &Object::GetInstanceID)
                    .Method("GetTypeName", &Object::TypeName);
  AddObjectStatics(object);

  // Create and new do the same; a missing name becomes "New Game Object" and a missing parent
  // null. FindWithTag is likewise reachable under two names. AddComponent goes to the helper above
  // because scripts have only a type name, not a C++ type.
  auto go = Bind<GameObject>("engine.GameObject")
                .Base<Object>()
                .StaticMethod("Create", [](std::optional<std::string> name, std::optional<GameObject*> parent) {
                  return GameObject::Create(name.value_or("New Game Object"), parent.value_or(nullptr));
                })
                .StaticMethod("new", [](std::optional<std::string> name, std::optional<GameObject*> parent) {
                  return GameObject::Create(name.value_or("New Game Object"), parent.value_or(nullptr));
                })
                .StaticMethod("Find", &GameObject::Find)
                .StaticMethod("FindWithTag", &GameObject::FindWithTag)
                .StaticMethod("FindGameObjectWithTag", &GameObject::FindWithTag)
                .Method("SetActive", &GameObject::SetActive)
                .Property("activeSelf", &GameObject::activeSelf)
                .Property("activeInHierarchy", &GameObject::activeInHierarchy)
                .Field("layer", &GameObject::layer)
                .Field("tag", &GameObject::tag)
                .Method("CompareTag", &GameObject::CompareTag)
                .Property("transform", &GameObject::transform)
                .Property("scene", &GameObject::scene)
                .Method("AddComponent", &AddComponentNamed);
  AddComponentLookups(go, &ObjectOfGameObject);
  AddMessageForms(go, "SendMessage", &GameObject::SendMessage, &ObjectOfGameObject);
  AddMessageForms(go, "BroadcastMessage", &GameObject::BroadcastMessage, &ObjectOfGameObject);
  AddMessageForms(go, "SendMessageUpwards", &GameObject::SendMessageUpwards, &ObjectOfGameObject);
  AddObjectStatics(go);

  // A component may have no game object, so the tag reader tests for null and gives empty text,
  // and CompareTag gives false. name is bound again, to Component's own accessors instead of
  // Object's. Invoke and InvokeRepeating take a Lua function rather than a method name.
  auto component =
      Bind<Component>("engine.Component")
          .Base<Object>()
          .Property("gameObject", &Component::gameObject)
          .Property("transform", &Component::transform)
          .Property("enabled", &Component::enabled, &Component::set_enabled)
          .Property("isActiveAndEnabled", &Component::isActiveAndEnabled)
          .Property("name", &Component::name, &Component::set_name)
          .Property("tag", [](const Component& c) { return c.gameObject() ? c.gameObject()->tag : std::string(); })
          .Method("CompareTag",
                  [](const Component& c, const std::string& t) { return c.gameObject() && c.gameObject()->CompareTag(t); })
          .Method("Invoke", [](Component& c, std::function<void()> fn, float delay) { c.Invoke(std::move(fn), delay); })
          .Method("InvokeRepeating", [](Component& c, std::function<void()> fn, float delay, float rate) {
            c.InvokeRepeating(std::move(fn), delay, rate);
          })
          .Method("CancelInvoke", &Component::CancelInvoke)
          .Method("IsInvoking", &Component::IsInvoking)
          .Method("StopAllRoutines", &Component::StopAllRoutines);
  AddComponentLookups(component, &ObjectOfComponent);
  AddMessageForms(component, "SendMessage", &GameObject::SendMessage, &ObjectOfComponent);
  AddMessageForms(component, "BroadcastMessage", &GameObject::BroadcastMessage, &ObjectOfComponent);

  // Properties with one accessor, such as lossyScale and childCount, have no setter. The lambdas
  // supply defaults for arguments that scripts may omit.
  Bind<Transform>("engine.Transform")
      .Base<Component>()
      .Property("position", &Transform::position, &Transform::set_position)
      .Property("localPosition", &Transform::localPosition, &Transform::set_localPosition)
      .Property("rotation", &Transform::rotation, &Transform::set_rotation)
      .Property("localRotation", &Transform::localRotation, &Transform::set_localRotation)
      .Property("eulerAngles", &Transform::eulerAngles, &Transform::set_eulerAngles)
      .Property("localEulerAngles", &Transform::localEulerAngles, &Transform::set_localEulerAngles)
      .Property("localScale", &Transform::localScale, &Transform::set_localScale)
      .Property("lossyScale", &Transform::lossyScale)
      .Property("right", &Transform::right)
      .Property("up", &Transform::up)
      .Property("forward", &Transform::forward)
      .Property("parent", &Transform::parent, &Transform::set_parent)
      .Property("root", &Transform::root)
      .Property("childCount", &Transform::childCount)
      .Method("SetParent", [](Transform& t, Transform* parent, std::optional<bool> worldPositionStays) {
        // By default the child keeps its place in the world when its parent changes; pass false to
        // keep the local values instead.
        t.SetParent(parent, worldPositionStays.value_or(true));
      })
      .Method("GetChild", &Transform::GetChild)
      .Method("Find", &Transform::Find)
      .Method("GetSiblingIndex", &Transform::GetSiblingIndex)
      .Method("SetSiblingIndex", &Transform::SetSiblingIndex)
      .Method("SetAsFirstSibling", &Transform::SetAsFirstSibling)
      .Method("SetAsLastSibling", &Transform::SetAsLastSibling)
      .Method("IsChildOf", &Transform::IsChildOf)
      .Method("DetachChildren", &Transform::DetachChildren)
      .Method("Translate", [](Transform& t, Vector3 d, std::optional<bool> relativeToSelf) {
        // Movement follows the transform's own axes unless the script passes false.
        t.Translate(d, relativeToSelf.value_or(true));
      })
      .Method("Translate", [](Transform& t, float x, float y, float z, std::optional<bool> relativeToSelf) {
        // The three-number form builds the vector itself and shares the default of the form above.
        t.Translate(Vector3(x, y, z), relativeToSelf.value_or(true));
      })
      .Method("Rotate", [](Transform& t, Vector3 e, std::optional<bool> relativeToSelf) {
        t.Rotate(e, relativeToSelf.value_or(true));
      })
      .Method("Rotate", [](Transform& t, float x, float y, float z, std::optional<bool> relativeToSelf) {
        t.Rotate(Vector3(x, y, z), relativeToSelf.value_or(true));
      })
      .Method("LookAt", [](Transform& t, Transform& target, std::optional<Vector3> worldUp) {
        // The target's position is read once, at the call, so the transform does not follow a
        // target that moves later.
        t.LookAt(target.position(), worldUp.value_or(Vector3::up));
      })
      .Method("LookAt", [](Transform& t, Vector3 target, std::optional<Vector3> worldUp) {
        t.LookAt(target, worldUp.value_or(Vector3::up));
      })
      .Method("TransformPoint", [](const Transform& t, Vector3 p) { return t.TransformPoint(p); })
      .Method("TransformPoint", [](const Transform& t, float x, float y, float z) { return t.TransformPoint({x, y, z}); })
      .Method("InverseTransformPoint", [](const Transform& t, Vector3 p) { return t.InverseTransformPoint(p); })
      .Method("InverseTransformPoint",
              [](const Transform& t, float x, float y, float z) { return t.InverseTransformPoint({x, y, z}); })
      .Method("TransformDirection", &Transform::TransformDirection)
      .Method("InverseTransformDirection", &Transform::InverseTransformDirection)
      .Method("TransformVector", &Transform::TransformVector);

  // These are the values for the optional last argument of the message functions; leaving it out
  // equals DontRequireReceiver.
  Enum<SendMessageOptions>("engine.SendMessageOptions")
      .Value("RequireReceiver", SendMessageOptions::RequireReceiver)
      .Value("DontRequireReceiver", SendMessageOptions::DontRequireReceiver);
}

}  // namespace engine::lua::parts

// Managers without a creator: MonoSingleton finds or makes its component
// under the persistent "Boot" root; Singleton makes a plain object.
#include "core/MonoSingleton.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/assets/ComponentFactory.h"
#include "engine/assets/Document.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/testing/WorldTest.h"

using engine::GameObject;
using engine::SceneManager;
using engine::testing::LogCapture;

namespace {

// Exercises lazily made managers and plain singletons against a live test world. FooManager
// records constructions, Init calls and Dispose calls, so tests can tell a reused manager from a
// new or refused one. BarManager and BazManager add a second manager and a nested start-up. Most
// tests read Instance, load a scene written to the resources, then call Step so that pending
// destruction finishes before the final checks. Counter does the same job for Singleton, which
// needs no game object. The static counters outlive a test, so the fixtures zero them before each
// one.
class FooManager : public MonoSingleton<FooManager> {
 public:
  static inline int created = 0;
  static inline int disposes = 0;
  FooManager() { ++created; }
  int inits = 0;
  bool aliveInDispose = false;
  void Init() override { ++inits; }
  // Records whether both the component and its object are still alive at this moment, which is how
  // the DestroySelf test proves that Dispose comes before destruction.
  void Dispose() override {
    ++disposes;
    aliveInDispose = IsAlive() && engine::IsAlive(gameObject());
  }
};

// Never registered with ComponentFactory, because these tests make it only through Instance and
// never name it in a scene file.
class BarManager : public MonoSingleton<BarManager> {
 public:
  int inits = 0;
  void Init() override { ++inits; }
};

// A manager whose start-up reaches another manager, as real managers do.
class BazManager : public MonoSingleton<BazManager> {
 public:
  BarManager* bar = nullptr;
  void Init() override { bar = BarManager::Instance(); }
};

// Returns all matches rather than the first, so a test can tell one "Boot" from two. The name must
// match exactly, and an empty result means no such object.
std::vector<GameObject*> ObjectsNamed(const std::string& name) {
  std::vector<GameObject*> out;
  engine::World::ForEachObject([&](GameObject* go) {
    if (go->name() == name) out.push_back(go);
  });
  return out;
}

// Gives nullptr for a component whose object sits at the root, which is how tests show that a
// manager was not moved under Boot.
GameObject* ParentOf(const engine::Component* c) {
  engine::Transform* p = c->transform()->parent();
  return p ? p->gameObject() : nullptr;
}

class MonoSingletonTest : public engine::testing::WorldTest {
 protected:
  // The base set-up must run first, since the factory registration and resource files belong to
  // the world it prepares. Registering "FooManager" lets the scene files build the component by
  // its type name.
  void SetUp() override {
    WorldTest::SetUp();
    engine::ComponentFactory::Register<FooManager>("FooManager");
    FooManager::created = 0;
    FooManager::disposes = 0;
    WriteResource("Empty.scene", R"({"objects": []})");
    WriteResource("Level.scene", R"({"objects": [
      {"name": "Holder", "components": [{"type": "FooManager"}]}]})");
  }

  // Looks the component up by object path instead of through Instance, so the lookup itself cannot
  // create a manager. A missing object and a missing component both give nullptr.
  static FooManager* SceneFoo(const std::string& path) {
    GameObject* go = GameObject::Find(path);
    return go ? go->GetComponent<FooManager>() : nullptr;
  }
};

TEST_F(MonoSingletonTest, FirstReadMakesNamedObjectUnderNewPersistentBoot) {
  // Without this guard a Boot left from elsewhere would make the object count below meaningless.
  ASSERT_TRUE(ObjectsNamed("Boot").empty());
  FooManager* foo = FooManager::Instance();
  ASSERT_NE(foo, nullptr);
  EXPECT_EQ(foo->inits, 1) << "Init runs before Instance returns";
  EXPECT_EQ(foo->gameObject()->name(), "FooManager");

  GameObject* boot = ParentOf(foo);
  ASSERT_NE(boot, nullptr);
  EXPECT_EQ(boot->name(), "Boot");
  EXPECT_EQ(boot->transform()->parent(), nullptr);
  EXPECT_TRUE(boot->scene()->isPersistent());
  // The two objects are Boot and the manager's own object, so nothing else was created on the way.
  EXPECT_EQ(engine::World::ObjectCount(), 2);

  EXPECT_EQ(FooManager::Instance(), foo);
  EXPECT_EQ(FooManager::created, 1);

  // Boot and its managers outlive a single-mode scene load.
  ASSERT_NE(SceneManager::LoadScene("Empty"), nullptr);
  // Loading in single mode retires the old scene's objects, and the frame step lets that finish
  // before survival is checked.
  Step();
  ASSERT_TRUE(foo->IsAlive());
  EXPECT_EQ(FooManager::Instance(), foo);
  EXPECT_EQ(ParentOf(foo), boot);
  EXPECT_EQ(foo->inits, 1);
  EXPECT_FALSE(FooManager::IsQuitting());
}

TEST_F(MonoSingletonTest, ExistingBootIsReusedAndMadePersistent) {
  // The hand-made Boot starts in an ordinary scene. The first Instance call must adopt this very
  // object and move it to the persistent scene, not create a second one.
  GameObject* boot = GameObject::Create("Boot");
  ASSERT_FALSE(boot->scene()->isPersistent());
  FooManager* foo = FooManager::Instance();
  ASSERT_NE(foo, nullptr);
  EXPECT_EQ(ParentOf(foo), boot);
  EXPECT_TRUE(boot->scene()->isPersistent());
  EXPECT_EQ(ObjectsNamed("Boot").size(), 1u);
}

TEST_F(MonoSingletonTest, ManagersShareOneBoot) {
  FooManager* foo = FooManager::Instance();
  BarManager* bar = BarManager::Instance();
  ASSERT_NE(foo, nullptr);
  ASSERT_NE(bar, nullptr);
  // The two manager types are unrelated, so their pointers are compared through the common
  // Component base.
  EXPECT_NE(static_cast<engine::Component*>(foo), static_cast<engine::Component*>(bar));
  EXPECT_EQ(bar->inits, 1);
  EXPECT_EQ(bar->gameObject()->name(), "BarManager");
  EXPECT_EQ(ParentOf(foo), ParentOf(bar));
  EXPECT_EQ(ObjectsNamed("Boot").size(), 1u);
  EXPECT_EQ(ParentOf(foo)->transform()->childCount(), 2);
}

// BarManager::Instance runs here while BazManager::Instance is still inside Init. Boot must
// therefore already be findable at that point, or the inner call would make a second one.
TEST_F(MonoSingletonTest, ManagerMadeInsideAnotherManagersInitSharesBoot) {
  BazManager* baz = BazManager::Instance();
  ASSERT_NE(baz, nullptr);
  ASSERT_NE(baz->bar, nullptr);
  EXPECT_EQ(BarManager::Instance(), baz->bar);
  EXPECT_EQ(ObjectsNamed("Boot").size(), 1u);
  ASSERT_NE(ParentOf(baz), nullptr);
  EXPECT_EQ(ParentOf(baz), ParentOf(baz->bar));
  EXPECT_TRUE(ParentOf(baz)->scene()->isPersistent());
}

TEST_F(MonoSingletonTest, ComponentInLoadedSceneIsReturnedAsItIs) {
  ASSERT_NE(SceneManager::LoadScene("Level"), nullptr);
  FooManager* placed = SceneFoo("Holder");
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(placed->inits, 1) << "a scene-placed manager registers and starts on load";
  // Taken after the load, so the unchanged count below shows that Instance created neither a Boot
  // nor a manager object.
  const int objects = engine::World::ObjectCount();

  EXPECT_EQ(FooManager::Instance(), placed);
  EXPECT_EQ(engine::World::ObjectCount(), objects);
  EXPECT_TRUE(ObjectsNamed("Boot").empty());
  EXPECT_EQ(ParentOf(placed), nullptr) << "not moved under Boot";
  EXPECT_FALSE(placed->gameObject()->scene()->isPersistent());
  EXPECT_EQ(placed->inits, 1);
  // The only construction is the one done by the scene load.
  EXPECT_EQ(FooManager::created, 1);
}

// A root-level manager stays in its scene, but one with a parent makes that parent persistent.
// Keeper is checked before any call to Instance, so registration during the load is enough to do
// it.
TEST_F(MonoSingletonTest, SceneManagerUnderAParentMakesThatParentPersistent) {
  WriteResource("Nested.scene", R"({"objects": [
    {"name": "Keeper", "children": [{"name": "Foo", "components": [{"type": "FooManager"}]}]}]})");
  ASSERT_NE(SceneManager::LoadScene("Nested"), nullptr);
  FooManager* placed = SceneFoo("Keeper/Foo");
  ASSERT_NE(placed, nullptr);
  EXPECT_TRUE(ParentOf(placed)->scene()->isPersistent());
  // The second load would destroy Foo along with its scene had Keeper not become persistent.
  ASSERT_NE(SceneManager::LoadScene("Empty"), nullptr);
  Step();
  EXPECT_TRUE(placed->IsAlive());
  EXPECT_EQ(FooManager::Instance(), placed);
}

TEST_F(MonoSingletonTest, InactiveSceneComponentIsNotFound) {
  WriteResource("Hidden.scene", R"({"objects": [
    {"name": "Hidden", "active": false, "components": [{"type": "FooManager"}]}]})");
  ASSERT_NE(SceneManager::LoadScene("Hidden"), nullptr);
  FooManager* made = FooManager::Instance();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->gameObject()->name(), "FooManager");
  EXPECT_EQ(made->inits, 1);
  // One construction comes from loading the hidden object and one from Instance. The inactive
  // component exists but neither registers nor satisfies the search.
  EXPECT_EQ(FooManager::created, 2);
}

// A second manager arriving with a scene is refused: warned about, destroyed,
// never started. The message counts the children of the newcomer's parent.
TEST_F(MonoSingletonTest, DuplicateFromLoadedSceneIsDestroyedWithoutInit) {
  struct Case {
    const char* sceneName;
    const char* scene;
    const char* path;
    const char* message;
  };
  // In DupGroup the newcomer's parent holds Dup and Extra, so the message says 2. In DupRoot there
  // is no parent, so it says 0. The word "Boot" in the text is fixed and does not name the parent.
  const std::vector<Case> cases = {
      {"DupGroup", R"({"objects": [{"name": "Group", "children": [
           {"name": "Dup", "components": [{"type": "FooManager"}]}, {"name": "Extra"}]}]})",
       "Group/Dup", "Destroy unused instances of FooManager   Boot has/have 2 child(ren)"},
      {"DupRoot", R"({"objects": [{"name": "Dup", "components": [{"type": "FooManager"}]}]})", "Dup",
       "Destroy unused instances of FooManager   Boot has/have 0 child(ren)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Clears the previous case's registered manager and objects. The count of 2 below relies on
    // it: one construction for the first manager and one for the duplicate.
    engine::World::Reset();
    FooManager::created = 0;
    WriteResource(std::string(c.sceneName) + ".scene", c.scene);

    FooManager* first = FooManager::Instance();
    ASSERT_NE(first, nullptr);
    // Capture starts after the first manager exists, so the single expected line can only come
    // from the load.
    LogCapture log;
    ASSERT_NE(SceneManager::LoadScene(c.sceneName), nullptr);
    EXPECT_EQ(FooManager::created, 2);
    EXPECT_EQ(log.Count(c.message), 1);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].message, c.message);
    EXPECT_EQ(log.lines()[0].type, engine::LogType::Warning);
    // Checked before Step, because the refused object must vanish during the load and not at the
    // end of the frame.
    EXPECT_EQ(GameObject::Find(c.path), nullptr) << "the newcomer's object is gone at once";

    EXPECT_EQ(FooManager::Instance(), first);
    Step();
    EXPECT_TRUE(first->IsAlive());
    EXPECT_EQ(first->inits, 1);
    EXPECT_EQ(FooManager::Instance(), first);
    EXPECT_EQ(ObjectsNamed("Dup").size(), 0u);
    // Only the DupGroup case has a Group. It keeps one child, Extra, which shows that just the
    // newcomer's own object was destroyed and not its parent or sibling.
    if (GameObject* group = GameObject::Find("Group")) {
      EXPECT_FALSE(group->scene()->isPersistent()) << "a refused duplicate keeps nothing alive";
      EXPECT_EQ(group->transform()->childCount(), 1);
    }
  }
}

TEST_F(MonoSingletonTest, CopyOfTheManagerIsRefused) {
  FooManager* foo = FooManager::Instance();
  ASSERT_NE(foo, nullptr);
  GameObject* boot = ParentOf(foo);
  LogCapture log;
  // The copy goes under the same Boot, so the warning counts the original and the copy, giving 2.
  // The copy is already dead when Instantiate returns.
  GameObject* copy = engine::Instantiate(foo->gameObject(), boot->transform());
  EXPECT_FALSE(engine::IsAlive(copy));
  EXPECT_EQ(log.Count("Destroy unused instances of FooManager   Boot has/have 2 child(ren)"), 1);
  Step();
  EXPECT_EQ(boot->transform()->childCount(), 1);
  EXPECT_EQ(FooManager::Instance(), foo);
  EXPECT_EQ(foo->inits, 1);
  // The copy was constructed before being refused, hence two constructions but still one Init.
  EXPECT_EQ(FooManager::created, 2);
}

// Once the registered manager is gone, Instance makes nothing more; a manager
// placed in a scene loaded later registers itself again.
TEST_F(MonoSingletonTest, AfterDestructionInstanceIsEmptyUntilASceneBringsOneAgain) {
  struct Case {
    const char* how;
    bool placedInScene;
    // Each case retires the manager by a different route. The last ignores its argument, because
    // loading another scene destroys the placed manager with its old scene.
    std::function<void(FooManager*)> destroy;
  };
  const std::vector<Case> cases = {
      {"Destroy of its object", false, [](FooManager* m) { engine::Destroy(m->gameObject()); }},
      {"DestroySelf", false, [](FooManager* m) { m->DestroySelf(); }},
      {"DestroyImmediate of the component", false, [](FooManager* m) { engine::DestroyImmediate(m); }},
      {"unload of its scene", true, [](FooManager*) { SceneManager::LoadScene("Empty"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // Starts each case without the manager that the previous round brought back from the Level
    // scene.
    engine::World::Reset();
    FooManager::created = 0;
    if (c.placedInScene) {
      // Loading Level first makes Instance below return the component on Holder, which is not
      // persistent and so can be lost with its scene.
      ASSERT_NE(SceneManager::LoadScene("Level"), nullptr);
    }
    FooManager* first = FooManager::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(FooManager::IsQuitting());

    c.destroy(first);
    const int createdAtDestroy = FooManager::created;
    // Some routes only queue the destruction until the frame ends. Instance must already give
    // nullptr in that gap, or a caller could revive a manager that is going away.
    EXPECT_EQ(FooManager::Instance(), nullptr) << "a read before the destruction completes makes no new one";
    EXPECT_EQ(FooManager::created, createdAtDestroy);
    Step();
    EXPECT_TRUE(FooManager::IsQuitting());
    // Counted after the step, when the old objects are gone, so an unchanged number proves that
    // the two reads made nothing.
    const int objects = engine::World::ObjectCount();
    EXPECT_EQ(FooManager::Instance(), nullptr);
    EXPECT_EQ(FooManager::Instance(), nullptr);
    EXPECT_EQ(engine::World::ObjectCount(), objects) << "nothing is created once retired";
    EXPECT_TRUE(engine::FindObjectsOfType<FooManager>(true).empty());
    const int createdBefore = FooManager::created;

    ASSERT_NE(SceneManager::LoadScene("Level"), nullptr);
    FooManager* again = SceneFoo("Holder");
    ASSERT_NE(again, nullptr);
    // Exactly one more construction, the one placed in Level. Its registration ends the retired
    // state, and Instance answers again.
    EXPECT_EQ(FooManager::created, createdBefore + 1);
    EXPECT_EQ(again->inits, 1);
    EXPECT_EQ(FooManager::Instance(), again);
  }
}

TEST_F(MonoSingletonTest, DestroySelfDisposesThenDestroys) {
  FooManager* foo = FooManager::Instance();
  ASSERT_NE(foo, nullptr);
  // A handle is kept beside the raw pointer because it can report that the object is gone, which a
  // raw pointer cannot.
  engine::Ref<GameObject> object(foo->gameObject());
  foo->DestroySelf();
  EXPECT_EQ(FooManager::disposes, 1);
  EXPECT_TRUE(foo->aliveInDispose) << "Dispose runs before the object goes";
  EXPECT_FALSE(object) << "handles to the object test empty at once";
  Step();
  EXPECT_EQ(FooManager::Instance(), nullptr);
  // The destruction completed by Step must not call Dispose a second time.
  EXPECT_EQ(FooManager::disposes, 1) << "only DestroySelf disposes";
}

// Counterpart of the DestroySelf test: destroying the object directly skips Dispose, so clean-up
// placed there runs only through DestroySelf.
TEST_F(MonoSingletonTest, DestroyingTheObjectDoesNotDispose) {
  FooManager* foo = FooManager::Instance();
  ASSERT_NE(foo, nullptr);
  engine::Destroy(foo->gameObject());
  Step();
  EXPECT_EQ(FooManager::disposes, 0);
}

// ---------------------------------------------------------------- Singleton

class Counter : public Singleton<Counter> {
 public:
  static inline int made = 0;
  static inline int inits = 0;
  static inline int disposes = 0;
  // Numbers each object by construction order, starting from 1 after the fixture's reset, so two
  // objects can be told apart without comparing addresses.
  const int serial = ++made;
  int initsOfThis = 0;
  void Init() override {
    ++inits;
    ++initsOfThis;
  }
  void Dispose() override { ++disposes; }
};

class SingletonTest : public engine::testing::WorldTest {
 protected:
  // Zeroes only the counters. The tests also expect no instance to be left over after the base
  // set-up, since the first read must bring made to 1.
  void SetUp() override {
    WorldTest::SetUp();
    Counter::made = Counter::inits = Counter::disposes = 0;
  }
};

TEST_F(SingletonTest, FirstReadMakesOneObjectAndInitsIt) {
  Counter* a = Counter::Instance();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->initsOfThis, 1);
  EXPECT_EQ(Counter::Instance(), a);
  EXPECT_EQ(Counter::made, 1);
  EXPECT_EQ(Counter::inits, 1);
}

TEST_F(SingletonTest, ReleaseThenInstanceMakesANewObjectWithoutDisposingTheOld) {
  // The number is copied out before Release. The old pointer should not be used afterwards, and a
  // new object could even land at the same address.
  const int firstSerial = Counter::Instance()->serial;
  Counter::Release();
  EXPECT_EQ(Counter::made, 1) << "Release makes nothing";
  Counter* b = Counter::Instance();
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b->serial, firstSerial);
  EXPECT_EQ(Counter::made, 2);
  EXPECT_EQ(b->initsOfThis, 1);
  EXPECT_EQ(Counter::inits, 2);
  // Release drops the instance without calling Dispose, so the count stays 0 although a second
  // object has been made and initialised.
  EXPECT_EQ(Counter::disposes, 0);
  EXPECT_EQ(Counter::Instance(), b);
}

}  // namespace

// Scenes, object templates and the built-in resources, from real files in a
// temporary resources folder.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/assets/ComponentFactory.h"
#include "engine/assets/Document.h"
#include "engine/assets/Resources.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/testing/WorldTest.h"

using namespace engine;
using engine::testing::LogCapture;

namespace {

// The shared event log. Trackers, subscribers, switchers, waiters and the fixture's scene handlers
// append to this one list, so a comparison against it checks the order between object callbacks
// and scene events as well as their presence.
std::vector<std::string> g_events;

// Hands over what was recorded since the last call and empties the log. Tests call it once just to
// drop the noise of their preparation, then again after the step under test. The clear is needed
// because a moved-from vector has no guaranteed content.
std::vector<std::string> TakeEvents() {
  auto out = std::move(g_events);
  g_events.clear();
  return out;
}

// Records its life cycle as "ObjectName.Callback".
class Tracker : public Component {
 public:
  int value = 0;
  std::string label;
  // Lists the members that documents may set and that copies carry over. The text names are the
  // JSON keys, so {"type": "KTracker", "value": 10} ends up in value, while a key left out of the
  // document leaves the member at its default.
  static void Describe(Fields<Tracker>& f) { f.Field("value", &Tracker::value).Field("label", &Tracker::label); }
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void OnDestroy() override { Note("OnDestroy"); }
  // Uses the object's name at the time of the call, which is why two copies of one template give
  // identical lines such as "Eye.Awake" twice.
  void Note(const char* what) { g_events.push_back(gameObject()->name() + "." + what); }
};

// Holds the kinds of reference that loading and copying must resolve: to an object, to a
// component, to something outside the copied tree, and a list that may contain nulls.
class Linker : public Component {
 public:
  Ref<GameObject> target;
  Ref<Tracker> tracker;
  Ref<GameObject> outside;
  std::vector<Ref<GameObject>> many;
  static void Describe(Fields<Linker>& f) {
    f.Field("target", &Linker::target)
        .Field("tracker", &Linker::tracker)
        .Field("outside", &Linker::outside)
        .Field("many", &Linker::many);
  }
};

// The gap in the values is useful: Cross is written as 2 in a document, so a codec that used the
// position in the list, 1, would fail the comparison.
enum class Mood { Calm = 0, Cross = 2 };

// A plain record, not a component. Its own Describe lets it be nested as a field of AllFields and
// as the element of a list there.
struct Stats {
  int hp = 0;
  float speed = 0.f;
  std::string title;
  static void Describe(Fields<Stats>& f) {
    f.Field("hp", &Stats::hp).Field("speed", &Stats::speed).Field("title", &Stats::title);
  }
};

// One member for each kind of value the tests send through the field codecs. A new member takes
// part only when it is also added to Describe, to ExpectSameFields and to the two places in
// EveryCodecRoundTripsThroughACopy that fill in values.
class AllFields : public Component {
 public:
  int i = 0;
  float f = 0.f;
  double d = 0.0;
  bool b = false;
  std::string s;
  Mood mood = Mood::Calm;
  Vector2 v2;
  Vector3 v3;
  Quaternion q = Quaternion::identity;
  Color color;
  std::vector<int> ints;
  std::vector<std::string> texts;
  Stats stats;
  std::vector<Stats> statList;
  std::shared_ptr<TextAsset> text;
  Ref<Tracker> tracker;
  static void Describe(Fields<AllFields>& f) {
    f.Field("i", &AllFields::i)
        .Field("f", &AllFields::f)
        .Field("d", &AllFields::d)
        .Field("b", &AllFields::b)
        .Field("s", &AllFields::s)
        .Field("mood", &AllFields::mood)
        .Field("v2", &AllFields::v2)
        .Field("v3", &AllFields::v3)
        .Field("q", &AllFields::q)
        .Field("color", &AllFields::color)
        .Field("ints", &AllFields::ints)
        .Field("texts", &AllFields::texts)
        .Field("stats", &AllFields::stats)
        .Field("statList", &AllFields::statList)
        .Field("text", &AllFields::text)
        .Field("tracker", &AllFields::tracker);
  }
};

// Another base class before Component: the component does not start at its
// Component part.
struct Answering {
  virtual ~Answering() = default;
  virtual int Answer() const { return 42; }
  // Gives this base some size and known content, so a field written through an unadjusted pointer
  // would show up as changed numbers here.
  long padding[3] = {1, 2, 3};
};

// Answering comes first in the base list, so a Component pointer and a Multi pointer to the same
// object hold different addresses. Code that sets x or word through the component must convert the
// pointer properly, not merely reinterpret it.
class Multi : public Answering, public Component {
 public:
  int x = 0;
  std::string word;
  static void Describe(Fields<Multi>& f) { f.Field("x", &Multi::x).Field("word", &Multi::word); }
};

// Throws while being constructed, so the loader has no component to attach and must carry on with
// the rest of the object's list.
class Exploding : public Component {
 public:
  Exploding() { throw std::runtime_error("exploded"); }
};

// Hears scene loads while enabled.
class Subscriber : public Component {
 public:
  void OnEnable() override {
    // The handler captures a raw this, so it must not outlive the component. The id kept here is
    // what OnDisable uses to take it out of the event again.
    id_ = SceneManager::sceneLoaded().Add(
        [this](Scene* s, LoadSceneMode) { g_events.push_back(gameObject()->name() + " heard " + s->name()); });
  }
  void OnDisable() override { SceneManager::sceneLoaded().Remove(id_); }

 private:
  HandlerId id_ = 0;
};

// Loads another scene from its Update, or keeps its object across loads.
class Switcher : public Component {
 public:
  std::string next;
  bool persist = false;
  static void Describe(Fields<Switcher>& f) { f.Field("next", &Switcher::next).Field("persist", &Switcher::persist); }
  // Moving the object in Awake means it has already left the loading scene by the time LoadScene
  // returns to the caller.
  void Awake() override {
    if (persist) DontDestroyOnLoad(gameObject());
  }
  void Update() override {
    if (next.empty()) return;
    // A single load destroys this object inside the call. The name is therefore copied to a local,
    // next is cleared beforehand so that the request is made once, and after the call nothing but
    // the global log is touched.
    std::string scene = next;
    next.clear();
    SceneManager::LoadScene(scene);
    g_events.push_back("after LoadScene in Update");
  }
};

// Not registered: a copy of a live object leaves it out.
class Unlisted : public Component {};

// Owns routines that wait for scene loads.
class Waiter : public Component {
 public:
  // The operation is taken by value, so the coroutine frame owns a share of it while suspended.
  // The frame number in the record shows in which frame the wait ended.
  Routine WaitFor(std::shared_ptr<AsyncOperation> op) {
    co_await WaitForAsync(op);
    g_events.push_back("waited@" + std::to_string(Time::frameCount()));
  }
};

// The names given here are what documents write as "type" and after the colon in a "$ref"; they
// differ from the class names on purpose of lookup. Unlisted and Waiter are absent, so documents
// cannot create them, though AddComponent still can.
void RegisterKinds() {
  ComponentFactory::Register<Tracker>("KTracker");
  ComponentFactory::Register<Linker>("KLinker");
  ComponentFactory::Register<AllFields>("KAllFields");
  ComponentFactory::Register<Multi>("KMulti");
  ComponentFactory::Register<Exploding>("KExploding");
  ComponentFactory::Register<Subscriber>("KSubscriber");
  ComponentFactory::Register<Switcher>("KSwitcher");
}

// Two nested objects with a tracker on both, so one load shows that a parent's callbacks come
// before its child's.
const char* kMenu = R"({"objects": [
  {"name": "MenuRoot", "components": [{"type": "KTracker", "value": 1, "label": "menu"}],
   "children": [{"name": "Button", "components": [{"type": "KTracker", "value": 2}]}]}
]})";

// Two children share the name Item. "GameRoot/Item" means the first, with value 10, and
// "GameRoot/Item[1]" the second, with value 11, which is inactive and has its tracker disabled as
// well. The null inside "many" must keep its place in the list.
const char* kGame = R"({"objects": [
  {"name": "GameRoot", "layer": 5, "tag": "Respawn",
   "transform": {"position": [1, 2, 3], "euler": [0, 90, 0], "scale": [2, 2, 2]},
   "components": [
     {"type": "KTracker", "value": 3},
     {"type": "KLinker", "target": {"$ref": "GameRoot/Item[1]"}, "tracker": {"$ref": "GameRoot/Item:KTracker"},
      "many": [{"$ref": "GameRoot"}, null, {"$ref": "GameRoot/Item"}]}],
   "children": [
     {"name": "Item", "components": [{"type": "KTracker", "value": 10}]},
     {"name": "Item", "active": false, "components": [{"type": "KTracker", "value": 11, "enabled": false}]}]}
]})";

// All references here point into the template's own tree, including one to the root by its
// document name "Enemy", although copies are named "Enemy(Clone)".
const char* kEnemy = R"({"objects": [
  {"name": "Enemy",
   "components": [{"type": "KLinker", "target": {"$ref": "Enemy/Eye"}, "tracker": {"$ref": "Enemy/Eye:KTracker"},
                   "many": [{"$ref": "Enemy"}, {"$ref": "Enemy/Eye"}]}],
   "children": [{"name": "Eye", "transform": {"position": [0, 1, 0]},
                 "components": [{"type": "KTracker", "value": 7}]}]}
]})";

class KernelAssetTest : public engine::testing::WorldTest {
 protected:
  // Kinds are registered before a test can load a document that names them. The two scene handlers
  // are added here, ahead of those a test or its objects add, so "loaded:..." is recorded before a
  // listener's own line.
  void SetUp() override {
    WorldTest::SetUp();
    RegisterKinds();
    g_events.clear();
    WriteResource("Scenes/Menu.scene", kMenu);
    // Lies in a subfolder, yet the tests load it simply as "Game": scenes are looked up by file
    // name, not by their path below Scenes.
    WriteResource("Scenes/Levels/Game.scene", kGame);
    WriteResource("Prefabs/Enemy.prefab", kEnemy);
    WriteResource("Texts/Hello.txt", "hello");
    WriteResource("Scripts/A.lua.txt", "print(1)");
    WriteResource("Scripts/A.lua.meta", "not the script");
    loadedId = SceneManager::sceneLoaded().Add([](Scene* s, LoadSceneMode mode) {
      g_events.push_back("loaded:" + s->name() + (mode == LoadSceneMode::Single ? ":single" : ":additive"));
    });
    SceneManager::sceneUnloaded().Add([](Scene* s) { g_events.push_back("unloaded:" + s->name()); });
  }
  // The log is cleared after the base class has finished, so that anything recorded during its
  // teardown does not remain for the next test.
  void TearDown() override {
    WorldTest::TearDown();
    g_events.clear();
  }
  HandlerId loadedId = 0;
};

using SceneLoad = KernelAssetTest;
using SceneAsync = KernelAssetTest;
using TemplateInstantiate = KernelAssetTest;
using TemplateFields = KernelAssetTest;
using TemplateDamage = KernelAssetTest;
using ResourcesLoad = KernelAssetTest;

using Events = std::vector<std::string>;

// Passes a failed lookup on as null, which lets the caller's assertion report it instead of
// crashing here. The object passed in must itself be valid.
GameObject* Child(GameObject* go, const std::string& path) {
  Transform* t = go->transform()->Find(path);
  return t ? t->gameObject() : nullptr;
}

// ---------------------------------------------------------------- scenes

TEST_F(SceneLoad, SingleReplacesAdditiveKeepsPersistentSurvives) {
  GameObject* keeper = GameObject::Create("Keeper");
  keeper->AddComponent<Tracker>();
  DontDestroyOnLoad(keeper);
  GameObject* loose = GameObject::Create("Loose");
  loose->AddComponent<Tracker>();
  // A Ref rather than a raw pointer, because it can still be asked after the object has been
  // destroyed: it then tests as false.
  Ref<GameObject> looseRef(loose);
  TakeEvents();

  Scene* menu = SceneManager::LoadScene("Menu");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->name(), "Menu");
  EXPECT_EQ(SceneManager::GetActiveScene(), menu);
  EXPECT_EQ(SceneManager::sceneCount(), 1);
  EXPECT_FALSE(looseRef);
  EXPECT_TRUE(keeper->IsAlive());
  EXPECT_EQ(keeper->scene(), SceneManager::PersistentScene());
  // Awake and OnEnable of the whole scene, then the loaded event; Start with the next frame.
  EXPECT_EQ(TakeEvents(), (Events{"Loose.OnDestroy", "unloaded:Untitled", "MenuRoot.Awake", "MenuRoot.OnEnable",
                                  "Button.Awake", "Button.OnEnable", "loaded:Menu:single"}));
  Step();
  // Keeper was created before the load, but no frame has run since, so its Start is still due and
  // comes together with those of the new scene.
  EXPECT_EQ(TakeEvents(), (Events{"Keeper.Start", "MenuRoot.Start", "Button.Start"}));
  GameObject* menuRoot = GameObject::Find("MenuRoot");
  ASSERT_NE(menuRoot, nullptr);
  EXPECT_EQ(menuRoot->scene(), menu);
  EXPECT_EQ(menuRoot->GetComponent<Tracker>()->label, "menu");

  Scene* game = SceneManager::LoadScene("Game");
  ASSERT_NE(game, nullptr);
  // The second Item is inactive in the document, so it adds nothing here: the single Item.Awake
  // and Item.OnEnable belong to the first one. The old scene is torn down completely before the
  // new one wakes.
  EXPECT_EQ(TakeEvents(), (Events{"MenuRoot.OnDestroy", "Button.OnDestroy", "unloaded:Menu", "GameRoot.Awake",
                                  "GameRoot.OnEnable", "Item.Awake", "Item.OnEnable", "loaded:Game:single"}));
  EXPECT_EQ(GameObject::Find("MenuRoot"), nullptr);
  EXPECT_FALSE(menu->IsAlive());

  Scene* menu2 = SceneManager::LoadScene("Menu", LoadSceneMode::Additive);
  ASSERT_NE(menu2, nullptr);
  EXPECT_EQ(SceneManager::sceneCount(), 2);
  // An additive load adds the scene at the end and leaves the active one as it was.
  EXPECT_EQ(SceneManager::GetActiveScene(), game);
  EXPECT_EQ(SceneManager::GetSceneAt(0), game);
  EXPECT_EQ(SceneManager::GetSceneAt(1), menu2);
  EXPECT_EQ(SceneManager::GetSceneAt(2), nullptr);
  EXPECT_EQ(SceneManager::GetSceneByName("Menu"), menu2);
  EXPECT_EQ(GameObject::Find("MenuRoot")->scene(), menu2);
  EXPECT_NE(GameObject::Find("GameRoot"), nullptr);
  // Objects are found scene by scene, the persistent scene last.
  std::vector<Tracker*> all = FindObjectsOfType<Tracker>();
  // Five are GameRoot, its active Item, MenuRoot, Button and Keeper. The tracker on the inactive
  // Item is not counted.
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all.front()->gameObject()->name(), "GameRoot");
  EXPECT_EQ(all.back()->gameObject(), keeper);
  EXPECT_TRUE(SceneManager::SetActiveScene(menu2));
  // New objects go to the active scene, so changing it decides where Spawned lives and with which
  // scene it will be unloaded.
  EXPECT_EQ(GameObject::Create("Spawned")->scene(), menu2);
  TakeEvents();

  EXPECT_TRUE(SceneManager::UnloadScene(menu2));
  EXPECT_EQ(TakeEvents(), (Events{"MenuRoot.OnDestroy", "Button.OnDestroy", "unloaded:Menu"}));
  EXPECT_EQ(SceneManager::sceneCount(), 1);
  // The unloaded scene was the active one, so the remaining scene has to take over that role.
  EXPECT_EQ(SceneManager::GetActiveScene(), game);
  {
    LogCapture log;
    // With one scene left the unload is refused, and the persistent scene can be neither unloaded
    // nor made active. Callers get false instead of an exception.
    EXPECT_FALSE(SceneManager::UnloadScene(game));
    EXPECT_TRUE(log.Contains("Unloading the last loaded scene"));
    EXPECT_FALSE(SceneManager::UnloadScene(SceneManager::PersistentScene()));
    EXPECT_FALSE(SceneManager::SetActiveScene(SceneManager::PersistentScene()));
  }
  EXPECT_TRUE(keeper->IsAlive());
}

TEST_F(SceneLoad, DocumentFieldsAndReferences) {
  Scene* game = SceneManager::LoadScene("Game");
  ASSERT_NE(game, nullptr);
  GameObject* root = GameObject::Find("GameRoot");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->layer, 5);
  EXPECT_TRUE(root->CompareTag("Respawn"));
  EXPECT_TRUE(root->transform()->localPosition() == Vector3(1, 2, 3));
  EXPECT_TRUE(root->transform()->localRotation() == Quaternion::Euler(0, 90, 0));
  EXPECT_TRUE(root->transform()->localScale() == Vector3(2, 2, 2));
  ASSERT_EQ(root->transform()->childCount(), 2);
  GameObject* first = root->transform()->GetChild(0)->gameObject();
  GameObject* second = root->transform()->GetChild(1)->gameObject();
  EXPECT_TRUE(first->activeSelf());
  EXPECT_FALSE(second->activeSelf());

  auto* linker = root->GetComponent<Linker>();
  ASSERT_NE(linker, nullptr);
  // The index in "Item[1]" counts from zero among children of the same name, so it is the second
  // Item. The target is found although that object is inactive.
  EXPECT_EQ(linker->target.get(), second);
  EXPECT_EQ(linker->tracker.get(), first->GetComponent<Tracker>());
  ASSERT_EQ(linker->many.size(), 3u);
  EXPECT_EQ(linker->many[0].get(), root);
  EXPECT_FALSE(linker->many[1]);
  EXPECT_EQ(linker->many[2].get(), first);

  auto* hidden = second->GetComponent<Tracker>();
  EXPECT_EQ(hidden->value, 11);
  EXPECT_FALSE(hidden->enabled());
  // Fields are filled in even though the object sleeps, but Awake waits until it is first
  // activated.
  EXPECT_FALSE(hidden->awoken());
  TakeEvents();
  second->SetActive(true);
  EXPECT_EQ(TakeEvents(), (Events{"Item.Awake"}));  // disabled: no OnEnable
}

TEST_F(SceneLoad, ObjectsOfTheSceneHearItsLoadedEvent) {
  WriteResource(
      "Scenes/Sub.scene",
      R"({"objects": [{"name": "Listener", "components": [{"type": "KTracker"}, {"type": "KSubscriber"}]}]})");
  ASSERT_NE(SceneManager::LoadScene("Sub"), nullptr);
  // The component subscribes in OnEnable, which runs before the loaded event is raised, so it
  // hears of its own scene. Its line follows the fixture's because that handler was added first.
  EXPECT_EQ(TakeEvents(), (Events{"Listener.Awake", "Listener.OnEnable", "loaded:Sub:single", "Listener heard Sub"}));
  ASSERT_NE(SceneManager::LoadScene("Menu"), nullptr);
  Events got = TakeEvents();
  EXPECT_EQ(std::count(got.begin(), got.end(), "Listener heard Menu"), 0) << "gone with its scene";
}

TEST_F(SceneLoad, LoadFromUpdateAndSurviveFromAwake) {
  WriteResource("Scenes/Boot.scene", R"({"objects": [
    {"name": "Manager", "components": [{"type": "KTracker"}, {"type": "KSwitcher", "persist": true}]},
    {"name": "Switch", "components": [{"type": "KTracker"}, {"type": "KSwitcher", "next": "Menu"}]}]})");
  ASSERT_NE(SceneManager::LoadScene("Boot"), nullptr);
  GameObject* manager = GameObject::Find("Manager");
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->scene(), SceneManager::PersistentScene());
  TakeEvents();
  Step();  // Switch loads Menu from its Update, and is destroyed while still in it
  // The whole load happens inside Switch's Update, so the old scene is gone and the new one awake
  // before that Update returns. The frame's Start calls were already made, hence MenuRoot and
  // Button start in the next Step.
  EXPECT_EQ(TakeEvents(), (Events{"Manager.Start", "Switch.Start", "Switch.OnDestroy", "unloaded:Boot",
                                  "MenuRoot.Awake", "MenuRoot.OnEnable", "Button.Awake", "Button.OnEnable",
                                  "loaded:Menu:single", "after LoadScene in Update"}));
  EXPECT_EQ(GameObject::Find("Switch"), nullptr);
  EXPECT_EQ(GameObject::Find("Manager"), manager);
  Step();
  EXPECT_EQ(TakeEvents(), (Events{"MenuRoot.Start", "Button.Start"}));
}

TEST_F(SceneLoad, MissingDamagedAndOtherSources) {
  LogCapture log;
  EXPECT_FALSE(SceneManager::CanLoad("Nope"));
  EXPECT_EQ(SceneManager::LoadScene("Nope"), nullptr);
  EXPECT_TRUE(log.Contains("Scene 'Nope' couldn't be loaded"));
  // CanLoad on the same missing name adds no error, so the one counted comes from LoadScene.
  EXPECT_EQ(log.Count(LogType::Error), 1);

  WriteResource("Scenes/Broken.scene", "{\"objects\": [ {\"name\": ");
  EXPECT_EQ(SceneManager::LoadScene("Broken"), nullptr);
  EXPECT_TRUE(log.Contains("is damaged: not valid JSON"));
  // Scene names are plain names: an empty one, one with parent steps and one with the folder in
  // front are all turned down, although Menu itself exists.
  for (const char* bad : {"", "../Menu", "Scenes/Menu"}) EXPECT_FALSE(SceneManager::CanLoad(bad)) << bad;

  // A source added later is asked first; removing it brings back the resources.
  auto doc = Document::Parse(R"({"objects": [{"name": "FromSource"}]})", "test source");
  ASSERT_NE(doc, nullptr);
  // A source answers with a document or with null, and null passes the question to the next
  // source. The lambda holds its own share of the document, so it stays valid for as long as the
  // source is registered. The id is needed to remove the source later.
  int id = SceneManager::AddSceneSource(
      [doc](const std::string& name) { return name == "Menu" ? std::shared_ptr<const Document>(doc) : nullptr; });
  ASSERT_NE(SceneManager::LoadScene("Menu"), nullptr);
  EXPECT_NE(GameObject::Find("FromSource"), nullptr);
  EXPECT_EQ(GameObject::Find("MenuRoot"), nullptr);
  SceneManager::RemoveSceneSource(id);
  ASSERT_NE(SceneManager::LoadScene("Menu"), nullptr);
  EXPECT_NE(GameObject::Find("MenuRoot"), nullptr);
  EXPECT_EQ(GameObject::Find("FromSource"), nullptr);
}

TEST_F(SceneLoad, DontDestroyOnLoadNeedsARoot) {
  LogCapture log;
  GameObject* root = GameObject::Create("Root");
  GameObject* child = GameObject::Create("Child", root);
  DontDestroyOnLoad(child);
  EXPECT_TRUE(log.Contains("DontDestroyOnLoad only works for root GameObjects"));
  // A component stands for its object.
  Tracker* t = root->AddComponent<Tracker>();
  DontDestroyOnLoad(t);
  EXPECT_EQ(root->scene(), SceneManager::PersistentScene());
  // Children move along with their root, which is why calling it on the child alone is refused: an
  // object lives in the same scene as its parent.
  EXPECT_EQ(child->scene(), SceneManager::PersistentScene());
  SceneManager::LoadScene("Menu");
  EXPECT_TRUE(child->IsAlive());
  EXPECT_EQ(GameObject::Find("Root/Child"), child);
}

TEST_F(SceneAsync, LoadCompletesInALaterFrame) {
  Waiter* waiter = GameObject::Create("Waiter")->AddComponent<Waiter>();
  DontDestroyOnLoad(waiter);
  // Starts as true so that the later check for false also proves that the handler ran during the
  // load.
  bool doneInEvent = true;
  std::shared_ptr<AsyncOperation> op = SceneManager::LoadSceneAsync("Menu");
  SceneManager::sceneLoaded().Add([&](Scene*, LoadSceneMode) { doneInEvent = op->isDone(); });
  waiter->StartRoutine(waiter->WaitFor(op));
  // Asking for the load does nothing yet. The objects appear during a later frame, so the caller
  // can still change the operation before it starts.
  EXPECT_FALSE(op->isDone());
  EXPECT_FLOAT_EQ(op->progress(), 0.f);
  EXPECT_EQ(GameObject::Find("MenuRoot"), nullptr);
  TakeEvents();
  Step();
  EXPECT_TRUE(op->isDone());
  EXPECT_FLOAT_EQ(op->progress(), 1.f);
  EXPECT_FALSE(doneInEvent);
  // Unlike a load from Update, this one happens early enough in the frame for the new objects to
  // start in the same Step. The waiting routine resumes after them, still in frame 1, the first
  // frame of the test.
  EXPECT_EQ(TakeEvents(),
            (Events{"unloaded:Untitled", "MenuRoot.Awake", "MenuRoot.OnEnable", "Button.Awake", "Button.OnEnable",
                    "loaded:Menu:single", "MenuRoot.Start", "Button.Start", "waited@1"}));

  // Held back by allowSceneActivation: progress stops at 0.9 and nothing loads.
  auto held = SceneManager::LoadSceneAsync("Game", LoadSceneMode::Additive);
  // Must be set before the next Step, because otherwise that frame would already complete the
  // load. After the flag is set back to true, a single frame is enough.
  held->allowSceneActivation = false;
  Step(3);
  EXPECT_FALSE(held->isDone());
  EXPECT_FLOAT_EQ(held->progress(), 0.9f);
  EXPECT_EQ(GameObject::Find("GameRoot"), nullptr);
  held->allowSceneActivation = true;
  Step();
  EXPECT_TRUE(held->isDone());
  EXPECT_NE(GameObject::Find("GameRoot"), nullptr);
  EXPECT_EQ(SceneManager::sceneCount(), 2);
}

TEST_F(SceneAsync, RequestedDuringUpdateLoadsNextFrame) {
  Waiter* w = GameObject::Create("Host")->AddComponent<Waiter>();
  DontDestroyOnLoad(w);
  std::shared_ptr<AsyncOperation> op;
  int requestedIn = 0;
  // A local component that runs a given function from its first Update and then drops it, so that
  // the request is made once, from within a frame. AddComponent needs no factory registration for
  // it.
  struct Asker : public Component {
    std::function<void()> ask;
    void Update() override {
      if (ask) ask();
      ask = nullptr;
    }
  };
  auto* asker = w->gameObject()->AddComponent<Asker>();
  asker->ask = [&] {
    op = SceneManager::LoadSceneAsync("Menu", LoadSceneMode::Additive);
    requestedIn = Time::frameCount();
  };
  Step();
  ASSERT_TRUE(op);
  EXPECT_FALSE(op->isDone());
  EXPECT_EQ(GameObject::Find("MenuRoot"), nullptr);
  Step();
  EXPECT_TRUE(op->isDone());
  // A request from Update misses the loading point of its own frame. If it is made in frame 1, the
  // operation is still open after that Step and done in frame 2.
  EXPECT_EQ(Time::frameCount(), requestedIn + 1);
  EXPECT_NE(GameObject::Find("MenuRoot"), nullptr);
}

TEST_F(SceneAsync, UnloadAndMissing) {
  LogCapture log;
  SceneManager::LoadScene("Game");
  Scene* menu = SceneManager::LoadScene("Menu", LoadSceneMode::Additive);
  TakeEvents();
  auto unload = SceneManager::UnloadSceneAsync(menu);
  EXPECT_FALSE(unload->isDone());
  // The request leaves the scene whole; its objects disappear with the next frame.
  EXPECT_NE(GameObject::Find("MenuRoot"), nullptr);
  Step();
  EXPECT_TRUE(unload->isDone());
  EXPECT_EQ(GameObject::Find("MenuRoot"), nullptr);
  Events got = TakeEvents();
  EXPECT_NE(std::find(got.begin(), got.end(), "unloaded:Menu"), got.end());
  EXPECT_EQ(SceneManager::sceneCount(), 1);

  // Nothing to unload, or nothing to load: the operation still completes.
  auto none = SceneManager::UnloadSceneAsync("Nope");
  // Uses the default single mode, which would normally replace Game. The document is found missing
  // before anything is unloaded, so the current scene stays, and routines waiting for the
  // operation are not stuck.
  auto missing = SceneManager::LoadSceneAsync("Nope");
  Step();
  EXPECT_TRUE(none->isDone());
  EXPECT_TRUE(missing->isDone());
  EXPECT_TRUE(log.Contains("Scene 'Nope' couldn't be loaded"));
  EXPECT_NE(GameObject::Find("GameRoot"), nullptr) << "a failed single load keeps the current scene";
}

// ---------------------------------------------------------------- templates

TEST_F(TemplateInstantiate, InternalReferencesStayInsideEachCopy) {
  auto enemy = Resources::Load<ObjectTemplate>("Prefabs/Enemy");
  ASSERT_NE(enemy, nullptr);
  EXPECT_EQ(Resources::Load<ObjectTemplate>("Prefabs/Enemy"), enemy);
  TakeEvents();

  GameObject* a = Instantiate(*enemy);
  GameObject* b = Instantiate(*enemy);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Enemy itself carries a Linker, which records nothing, so each copy contributes just the two
  // lines of its Eye.
  EXPECT_EQ(TakeEvents(), (Events{"Eye.Awake", "Eye.OnEnable", "Eye.Awake", "Eye.OnEnable"}));
  for (GameObject* copy : {a, b}) {
    SCOPED_TRACE(copy == a ? "first copy" : "second copy");
    EXPECT_EQ(copy->name(), "Enemy(Clone)");
    GameObject* eye = Child(copy, "Eye");
    ASSERT_NE(eye, nullptr);
    auto* linker = copy->GetComponent<Linker>();
    ASSERT_NE(linker, nullptr);
    // The references were written as paths, and each copy must resolve them within its own tree.
    // Comparing with this copy's Eye would fail if the second copy pointed at the first one's.
    EXPECT_EQ(linker->target.get(), eye);
    EXPECT_EQ(linker->tracker.get(), eye->GetComponent<Tracker>());
    ASSERT_EQ(linker->many.size(), 2u);
    EXPECT_EQ(linker->many[0].get(), copy);
    EXPECT_EQ(linker->many[1].get(), eye);
    EXPECT_EQ(eye->GetComponent<Tracker>()->value, 7);
  }
  EXPECT_NE(Child(a, "Eye"), Child(b, "Eye"));
  Step();
  EXPECT_EQ(TakeEvents(), (Events{"Eye.Start", "Eye.Start"}));

  // Under a parent, and at a place.
  GameObject* holder = GameObject::Create("Holder");
  holder->transform()->set_position({10, 0, 0});
  GameObject* c = Instantiate(*enemy, holder->transform());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->transform()->parent(), holder->transform());
  GameObject* d = Instantiate(*enemy, Vector3(0, 0, 5), Quaternion::Euler(0, 180, 0), holder->transform());
  ASSERT_NE(d, nullptr);
  // The given place is in world space even with a parent. Holder stands at (10, 0, 0), so taking
  // the vector as local would have put the copy at (10, 0, 5).
  EXPECT_TRUE(d->transform()->position() == Vector3(0, 0, 5));
  EXPECT_TRUE(d->transform()->rotation() == Quaternion::Euler(0, 180, 0));
  // Under an inactive parent the copy sleeps.
  holder->SetActive(false);
  TakeEvents();
  GameObject* e = Instantiate(*enemy, holder->transform());
  EXPECT_FALSE(e->activeInHierarchy());
  EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(TemplateInstantiate, CopyOfALiveObjectKeepsOutsideReferences) {
  LogCapture log;
  GameObject* world = GameObject::Create("World");
  GameObject* boss = GameObject::Create("Boss");
  boss->transform()->set_position({3, 4, 5});
  GameObject* hand = GameObject::Create("Hand", boss);
  hand->transform()->set_localPosition({1, 0, 0});
  Tracker* handTracker = hand->AddComponent<Tracker>();
  handTracker->value = 9;
  boss->AddComponent<Unlisted>();
  auto* linker = boss->AddComponent<Linker>();
  // Hand and its tracker are inside the tree being copied, World is outside. The first kind must
  // be redirected to the new objects, the second must stay as it is, and the null in the list
  // keeps its slot.
  linker->target = hand;
  linker->tracker = handTracker;
  linker->outside = world;
  linker->many = {world, hand, nullptr};
  TakeEvents();

  GameObject* copy = Instantiate(boss);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->name(), "Boss(Clone)");
  // A component that the factory doesn't know is left out with a message, and the rest of the copy
  // goes ahead.
  EXPECT_TRUE(log.Contains("component Unlisted on \"Boss\" is not registered with the factory and is not copied"));
  EXPECT_EQ(copy->GetComponent<Unlisted>(), nullptr);
  EXPECT_TRUE(copy->transform()->position() == Vector3(3, 4, 5));
  GameObject* copyHand = Child(copy, "Hand");
  ASSERT_NE(copyHand, nullptr);
  EXPECT_NE(copyHand, hand);
  EXPECT_TRUE(copyHand->transform()->localPosition() == Vector3(1, 0, 0));
  auto* copied = copy->GetComponent<Linker>();
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->target.get(), copyHand);
  EXPECT_EQ(copied->tracker.get(), copyHand->GetComponent<Tracker>());
  EXPECT_EQ(copied->tracker->value, 9);
  EXPECT_EQ(copied->outside.get(), world);
  ASSERT_EQ(copied->many.size(), 3u);
  EXPECT_EQ(copied->many[0].get(), world);
  EXPECT_EQ(copied->many[1].get(), copyHand);
  EXPECT_FALSE(copied->many[2]);
  EXPECT_EQ(TakeEvents(), (Events{"Hand.Awake", "Hand.OnEnable"}));

  // A copy of an inactive object is inactive and sleeps; a copy of a copy works too.
  boss->SetActive(false);
  GameObject* sleeping = Instantiate(boss);
  EXPECT_FALSE(sleeping->activeSelf());
  EXPECT_TRUE(TakeEvents().empty());
  GameObject* again = Instantiate(copy);
  // The suffix is added to whatever name the source has, so a copy of a copy collects two.
  EXPECT_EQ(again->name(), "Boss(Clone)(Clone)");
  EXPECT_EQ(again->GetComponent<Linker>()->target.get(), Child(again, "Hand"));

  // A copy leaves out a component being destroyed, and references to it do not shift.
  Tracker* extra = hand->AddComponent<Tracker>();
  extra->value = 1;
  Destroy(handTracker);
  linker->tracker = extra;
  boss->SetActive(true);
  GameObject* third = Instantiate(boss);
  ASSERT_EQ(Child(third, "Hand")->GetComponents<Tracker>().size(), 1u);
  // Hand has two trackers at this point, the first being destroyed and the second referenced by
  // the linker. The copy gets just one, so a reference kept as "the second tracker" would miss; it
  // must land on the survivor, whose value is 1.
  EXPECT_EQ(third->GetComponent<Linker>()->tracker.get(), Child(third, "Hand")->GetComponent<Tracker>());
  EXPECT_EQ(third->GetComponent<Linker>()->tracker->value, 1);

  // The cast gives the null a type, so that the overload for live objects is the one called. The
  // result is null and a log message.
  EXPECT_EQ(Instantiate(static_cast<GameObject*>(nullptr)), nullptr);
  EXPECT_TRUE(log.Contains("the object to copy is null or destroyed"));
}

// ---------------------------------------------------------------- fields

void ExpectSameFields(const AllFields& got, const AllFields& want) {
  EXPECT_EQ(got.i, want.i);
  EXPECT_FLOAT_EQ(got.f, want.f);
  EXPECT_DOUBLE_EQ(got.d, want.d);
  EXPECT_EQ(got.b, want.b);
  EXPECT_EQ(got.s, want.s);
  EXPECT_EQ(got.mood, want.mood);
  EXPECT_TRUE(got.v2 == want.v2);
  EXPECT_TRUE(got.v3 == want.v3);
  EXPECT_TRUE(got.q == want.q);
  EXPECT_TRUE(got.color == want.color);
  EXPECT_EQ(got.ints, want.ints);
  EXPECT_EQ(got.texts, want.texts);
  EXPECT_EQ(got.stats.hp, want.stats.hp);
  EXPECT_FLOAT_EQ(got.stats.speed, want.stats.speed);
  EXPECT_EQ(got.stats.title, want.stats.title);
  ASSERT_EQ(got.statList.size(), want.statList.size());
  for (std::size_t k = 0; k < got.statList.size(); ++k) {
    EXPECT_EQ(got.statList[k].hp, want.statList[k].hp);
    EXPECT_EQ(got.statList[k].title, want.statList[k].title);
  }
  EXPECT_EQ(got.text, want.text);
}

TEST_F(TemplateFields, EveryCodecRoundTripsThroughACopy) {
  auto hello = Resources::Load<TextAsset>("Texts/Hello");
  ASSERT_NE(hello, nullptr);
  GameObject* go = GameObject::Create("Fielded");
  Tracker* own = go->AddComponent<Tracker>();
  auto* src = go->AddComponent<AllFields>();
  src->i = -3;
  src->f = 2.5f;
  src->d = 1e10;
  src->b = true;
  src->s = "h\xc3\xa9llo \"quoted\"";
  src->mood = Mood::Cross;
  src->v2 = {7, 8};
  src->v3 = {1, 2, 3};
  src->q = Quaternion::Euler(10, 20, 30);
  src->color = {0.1f, 0.2f, 0.3f, 0.4f};
  src->ints = {1, 2, 3};
  src->texts = {"a", "", "c"};
  src->stats = {5, 1.5f, "boss"};
  src->statList = {{1, 0.f, "x"}, {2, 0.f, "y"}};
  src->text = hello;
  // Points at a tracker on the same object, so the copy must refer to its own tracker and not to
  // this one.
  src->tracker = own;

  GameObject* copy = Instantiate(go);
  auto* got = copy->GetComponent<AllFields>();
  ASSERT_NE(got, nullptr);
  ExpectSameFields(*got, *src);
  EXPECT_EQ(got->tracker.get(), copy->GetComponent<Tracker>());

  // The same values written in a template document.
  WriteResource("Prefabs/Fielded.prefab", R"({"objects": [{"name": "Fielded", "components": [
    {"type": "KTracker"},
    {"type": "KAllFields", "i": -3, "f": 2.5, "d": 1e10, "b": true, "s": "h\u00e9llo \"quoted\"", "mood": 2,
     "v2": [7, 8], "v3": [1, 2, 3], "q": )" + fmt::format("[{}, {}, {}, {}]", src->q.x, src->q.y, src->q.z, src->q.w) +
                                              R"(,
     "color": [0.1, 0.2, 0.3, 0.4], "ints": [1, 2, 3], "texts": ["a", "", "c"],
     "stats": {"hp": 5, "speed": 1.5, "title": "boss", "unknown": 1},
     "statList": [{"hp": 1, "title": "x"}, {"hp": 2, "title": "y"}],
     "text": {"$asset": "Texts/Hello"}, "tracker": {"$ref": "Fielded:KTracker"}}]}]})");
  auto fielded = Resources::Load<ObjectTemplate>("Prefabs/Fielded");
  ASSERT_NE(fielded, nullptr);
  LogCapture log;
  GameObject* fromTemplate = Instantiate(*fielded);
  ASSERT_NE(fromTemplate, nullptr);
  // The document also has an "unknown" key inside "stats", which must be skipped without an error.
  // Its "statList" entries leave out speed, which then stays at the default 0.
  EXPECT_EQ(log.Count(LogType::Error), 0);
  auto* t = fromTemplate->GetComponent<AllFields>();
  ASSERT_NE(t, nullptr);
  ExpectSameFields(*t, *src);
  EXPECT_EQ(t->tracker.get(), fromTemplate->GetComponent<Tracker>());
}

TEST_F(TemplateFields, ComponentWithAnotherBaseFirst) {
  WriteResource("Prefabs/Multi.prefab",
                R"({"objects": [{"name": "M", "components": [{"type": "KMulti", "x": 7, "word": "seven"}]}]})");
  auto multi = Resources::Load<ObjectTemplate>("Prefabs/Multi");
  ASSERT_NE(multi, nullptr);
  GameObject* go = Instantiate(*multi);
  auto* m = go->GetComponent<Multi>();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->x, 7);
  EXPECT_EQ(m->word, "seven");
  // Answer and padding belong to the first base. If loading had written x or word at a wrong
  // offset, these would be likely to be damaged.
  EXPECT_EQ(m->Answer(), 42);
  EXPECT_EQ(m->padding[2], 3);
  m->x = 8;
  auto* copy = Instantiate(go)->GetComponent<Multi>();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->x, 8);
  EXPECT_EQ(copy->word, "seven");
}

// ---------------------------------------------------------------- damaged documents

TEST_F(TemplateDamage, LogsClearlyAndNeverCrashes) {
  // A document can fail at two stages: it may not load as a template at all, or it may load and
  // still give no object, as with two roots. In the remaining cases the faulty part is logged and
  // skipped and an object is still made, so both flags are true.
  struct Case {
    const char* what;
    std::string text;
    const char* logged;  // expected in an error line
    bool loads;          // Resources::Load gives a template
    bool instantiates;   // Instantiate gives an object
  };
  const std::vector<Case> cases = {
      {"bad JSON", R"({"objects": [)", "is damaged: not valid JSON", false, false},
      {"no objects list", R"({"things": []})", "needs an \"objects\" list", false, false},
      {"two roots", R"({"objects": [{"name": "A"}, {"name": "B"}]})", "must have exactly one root object", true, false},
      {"unknown component type", R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
       "unknown component type \"Nope\" on \"A\"", true, true},
      {"component without a type", R"({"objects": [{"name": "A", "components": [{"value": 1}]}]})",
       "a component of \"A\" has no \"type\"", true, true},
      {"components not a list", R"({"objects": [{"name": "A", "components": {"type": "KTracker"}}]})",
       "\"components\" of \"A\" must be a list", true, true},
      {"children not a list", R"({"objects": [{"name": "A", "children": 3}]})", "\"children\" of \"A\" must be a list",
       true, true},
      {"a child that is not an object", R"({"objects": [{"name": "A", "children": [5]}]})",
       "an object entry must be a JSON object", true, true},
      {"a name that is not a text", R"({"objects": [{"name": 5}]})", "must be a text", true, true},
      {"a reference to a missing path",
       R"({"objects": [{"name": "A", "components": [{"type": "KLinker", "target": {"$ref": "A/Nobody"}}]}]})",
       "reference to a missing object \"A/Nobody\"", true, true},
      {"a reference of the wrong type",
       R"({"objects": [{"name": "A", "components": [{"type": "KLinker", "tracker": {"$ref": "A"}}]}]})",
       "is not a Tracker", true, true},
      {"a reference that is not one",
       R"({"objects": [{"name": "A", "components": [{"type": "KLinker", "target": 5}]}]})", "expected a reference",
       true, true},
      {"a text where a number goes",
       R"({"objects": [{"name": "A", "components": [{"type": "KTracker", "value": "ten"}]}]})", "expected a number",
       true, true},
      {"a number too big for its field",
       R"({"objects": [{"name": "A", "components": [{"type": "KTracker", "value": 1e20}]}]})", "is out of range", true,
       true},
      {"an integer too big for its field",
       R"({"objects": [{"name": "A", "components": [{"type": "KTracker", "value": 99999999999}]}]})", "is out of range",
       true, true},
      {"a vector of the wrong size", R"({"objects": [{"name": "A", "transform": {"position": [1, 2]}}]})",
       "expected a list of 3 numbers", true, true},
      {"a missing asset",
       R"({"objects": [{"name": "A", "components": [{"type": "KAllFields", "text": {"$asset": "Texts/Nope"}}]}]})",
       "missing asset \"Texts/Nope\"", true, true},
      {"a record that is not an object",
       R"({"objects": [{"name": "A", "components": [{"type": "KAllFields", "stats": [1]}]}]})", "expected a record",
       true, true},
      {"a component whose constructor throws",
       R"({"objects": [{"name": "A", "components": [{"type": "KExploding"}, {"type": "KTracker"}]}]})",
       "creating component \"KExploding\" on \"A\" failed: exploded", true, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new path per case keeps the resource cache from returning the template of an earlier one.
    // The number is the case's position in the list, counted from zero.
    std::string path = "Bad/Case" + std::to_string(n++);
    WriteResource(path + ".prefab", c.text);
    // Opened before the load and afresh for each case, because some errors come from Load and
    // others from Instantiate, and a line from an earlier case must not satisfy this one.
    LogCapture log;
    auto t = Resources::Load<ObjectTemplate>(path);
    EXPECT_EQ(t != nullptr, c.loads);
    GameObject* go = t ? Instantiate(*t) : nullptr;
    EXPECT_EQ(go != nullptr, c.instantiates);
    bool found = false;
    for (const auto& line : log.lines())
      if (line.type == LogType::Error && line.message.find(c.logged) != std::string::npos) found = true;
    EXPECT_TRUE(found) << "expected an error containing: " << c.logged;
    if (go) {
      EXPECT_TRUE(go->activeInHierarchy());
      Step();  // the damaged copy takes part in a frame like any other
    }
  }
  // The fields that failed kept their defaults; the rest of the object is there.
  auto t = Resources::Load<ObjectTemplate>("Bad/Case12");
  ASSERT_NE(t, nullptr);
  GameObject* go = Instantiate(*t);
  EXPECT_EQ(go->GetComponent<Tracker>()->value, 0);
}

// ---------------------------------------------------------------- resources

TEST_F(ResourcesLoad, ByPathWithoutTheLastExtension) {
  struct Case {
    std::string path;
    const char* text;  // null: not found
  };
  // Only the last extension is dropped and case matters: A.lua.txt is found as "Scripts/A.lua" but
  // not as "Scripts/A", and "Texts/hello" misses Hello. A folder's own name isn't an asset either.
  const std::vector<Case> cases = {
      {"Scripts/A.lua", "print(1)"},  // the file Scripts/A.lua.txt; the .meta beside it is not an asset
      {"Texts/Hello", "hello"},      {"Texts/hello", nullptr}, {"Scripts/A", nullptr}, {"Texts", nullptr},
      {"Nowhere/Hello", nullptr},
  };
  LogCapture log;
  for (const Case& c : cases) {
    auto asset = Resources::Load<TextAsset>(c.path);
    if (!c.text) {
      EXPECT_EQ(asset, nullptr) << c.path;
      continue;
    }
    ASSERT_NE(asset, nullptr) << c.path;
    EXPECT_EQ(asset->text(), c.text);
  }
  EXPECT_EQ(log.Count(LogType::Error), 0) << "a missing resource is not an error";
  auto script = Resources::Load<TextAsset>("Scripts/A.lua");
  EXPECT_EQ(script->name(), "A.lua");
  // The source path, unlike the path used for loading, keeps the full file name and has a prefix
  // telling where the asset came from.
  EXPECT_EQ(script->sourcePath(), "resources:Scripts/A.lua.txt");
  EXPECT_EQ(Resources::Load<ObjectTemplate>("Scripts/A.lua"), nullptr) << "a text file is not a template";
  EXPECT_NE(Resources::Load<ObjectTemplate>("Prefabs/Enemy"), nullptr);
  EXPECT_NE(Resources::Load<TextAsset>("Prefabs/Enemy"), nullptr) << "any file reads as text";
}

TEST_F(ResourcesLoad, CachesUntilUnloaded) {
  auto a = Resources::Load<TextAsset>("Texts/Hello");
  auto b = Resources::Load<TextAsset>("Texts/Hello");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  Resources::UnloadUnusedAssets();  // still held here
  EXPECT_EQ(Resources::Load<TextAsset>("Texts/Hello"), a);
  WriteResource("Texts/Hello.txt", "changed");
  // Drops the cache entry, so the next load reads the changed file. The test still holds the old
  // asset, so its address can't be reused and the comparison of pointers below is meaningful.
  Resources::UnloadAsset(a);
  auto c = Resources::Load<TextAsset>("Texts/Hello");
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c, a);
  EXPECT_EQ(c->text(), "changed");
  // A destroyed asset is not handed out again.
  Destroy(c.get());
  auto d = Resources::Load<TextAsset>("Texts/Hello");
  ASSERT_NE(d, nullptr);
  // The destroyed asset is still held by c, so a different pointer proves that a new one was made
  // and not just the same address used again.
  EXPECT_NE(d, c);
  EXPECT_TRUE(d->IsAlive());
}

TEST_F(ResourcesLoad, RefusesUnsafePaths) {
  // Puts a real file outside the resources folder, so a null for "../outside" can't be explained
  // by the file being absent. The log line checked below tells a refusal from an ordinary miss,
  // which logs no error.
  WriteResource("../outside.txt", "secret");
  for (const char* bad :
       {"../outside", "/etc/passwd", "Texts//Hello", "", "Texts/", "Texts\\Hello", "Scripts/../Texts/Hello", ".."}) {
    SCOPED_TRACE(bad);
    LogCapture log;
    EXPECT_EQ(Resources::Load<TextAsset>(bad), nullptr);
    EXPECT_TRUE(log.Contains("Resources.Load: refused path"));
  }
  EXPECT_TRUE(Resources::IsSafeRelativePath("Texts/Hello"));
  // The explicit length 12 takes in the zero byte and the three letters after it. Without it the
  // string would end at "Texts/He" and the check for an embedded zero would not be exercised.
  EXPECT_FALSE(Resources::IsSafeRelativePath(std::string("Texts/He\0llo", 12)));
}

TEST_F(ResourcesLoad, AsyncCompletesNextFrame) {
  auto request = Resources::LoadAsync("Texts/Hello", typeid(TextAsset));
  ASSERT_NE(request, nullptr);
  EXPECT_FALSE(request->isDone());
  Step();
  EXPECT_TRUE(request->isDone());
  ASSERT_NE(request->asset, nullptr);
  // The request takes the wanted type at run time and holds the result as a general asset, so it
  // has to be cast back to read the text.
  EXPECT_EQ(std::dynamic_pointer_cast<TextAsset>(request->asset)->text(), "hello");
  auto missing = Resources::LoadAsync("Texts/Nope", typeid(TextAsset));
  Step();
  // A missing resource still completes its request, with a null asset. Being done therefore
  // doesn't mean that something was found, and callers must check the asset.
  EXPECT_TRUE(missing->isDone());
  EXPECT_EQ(missing->asset, nullptr);
}

}  // namespace

// Host-owned collections and records reach Lua as references: one row per
// collection kind, run from real Lua against a host object, then checked on
// the C++ side; lifetime (a destroyed owner, a vanished element), copies that
// refuse writes, and IsNull as a method.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <queue>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/assets/OrderedMap.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/lua/Lua.h"
#include "engine/testing/WorldTest.h"

namespace {

// Registered as a record rather than a bound class. Register lists its fields as name, version,
// marks, and the record row expects pairs to yield them in that order, so reordering the Field
// calls breaks that script.
struct Stamp {
  std::string name;
  int version = 0;
  std::vector<int> marks;
  int Twice() const { return version * 2; }
  void Bump() { ++version; }
};

// A bound class held by value inside its owner.
struct Note {
  std::string text;
  int count = 0;
  // Returns the count after the increment, so the first call on a fresh note gives 1, which the
  // script asserts alongside the stored value.
  int Bump() { return ++count; }
};

// One field per kind of value under test, so a script can reach each through the same global.
// Scripts change these fields in place and the checks then read them directly from C++.
class Album : public engine::Component {
 public:
  std::vector<Stamp> stamps;
  std::map<std::string, Stamp> byName;
  std::unordered_map<std::string, int> counts;
  engine::OrderedMap<std::string, int> order;
  std::queue<Stamp> pending;
  Stamp cover;
  std::vector<Note> notes;
  // Const, so writes from Lua must be refused while reads and the length still work.
  const std::vector<int> fixed{1, 2, 3};
  // Returns by value, so each read of the property yields a new vector and a write to it could
  // never reach the album.
  std::vector<int> Computed() const { return {4, 5}; }
};

// A shared owner (not an engine object): references keep it alive.
struct Box {
  std::vector<int> items;
};

// Static storage outlives each state and album, so Fresh has to put it back to one entry or names
// added by one script would show up in the next.
std::vector<std::string> g_names;

void Register() {
  namespace lua = engine::lua;
  lua::Bind<engine::Object>("engine.Object").Property("name", &engine::Object::name, &engine::Object::set_name);
  lua::Bind<engine::Component>("engine.Component").Base<engine::Object>();
  lua::Bind<engine::GameObject>("engine.GameObject").Base<engine::Object>();
  lua::Record<Stamp>("test.Stamp")
      .Field("name", &Stamp::name)
      .Field("version", &Stamp::version)
      .Field("marks", &Stamp::marks)
      .Method("Twice", &Stamp::Twice)
      .Method("Bump", &Stamp::Bump);
  lua::Bind<Note>("test.Note").Field("text", &Note::text).Field("count", &Note::count).Method("Bump", &Note::Bump);
  lua::Bind<Album>("test.Album")
      .Base<engine::Component>()
      .Field("stamps", &Album::stamps)
      .Field("byName", &Album::byName)
      .Field("counts", &Album::counts)
      .Field("order", &Album::order)
      .Field("pending", &Album::pending)
      .Field("cover", &Album::cover)
      .Field("notes", &Album::notes)
      .Field("fixed", &Album::fixed)
      .Property("computed", &Album::Computed)
      .StaticField("names", &g_names)
      .StaticMethod("Sum", [](const std::vector<Stamp>& s) {
        // With the starting stamps this gives 1 + 2 = 3, the value the last row asserts when it
        // passes a reference where a vector is expected.
        int n = 0;
        for (auto& x : s) n += x.version;
        return n;
      });
  lua::Bind<Box>("test.Box").Field("items", &Box::items).StaticMethod("Make", [] {
    return std::make_shared<Box>(Box{{1, 2}});
  });
}

class LuaRefs : public engine::testing::WorldTest {
 protected:
  // Bindings are cleared and registered again before Fresh creates the first state. If the reset
  // fails, the assertion leaves before Register and Fresh, so state stays null, which TearDown
  // tolerates.
  void SetUp() override {
    WorldTest::SetUp();
    engine::Log::SetEcho(false);
    ASSERT_TRUE(engine::lua::ResetBindings());
    Register();
    Fresh();
  }
  // A new state and album with the starting values.
  void Fresh() {
    // Drops the old state, and with it the Lua globals of the previous script, before the host
    // values are rebuilt.
    state.reset();
    g_names = {"a"};
    state = std::make_unique<engine::lua::State>();
    album = engine::GameObject::Create("Album")->AddComponent<Album>();
    album->stamps = {{"moon", 1, {7}}, {"sun", 2, {}}};
    album->byName = {{"moon", {"moon", 1, {}}}, {"star", {"star", 3, {}}}};
    album->counts = {{"x", 1}};
    // Inserted in reverse alphabetical order on purpose of the check: a container that sorted its
    // keys would list apple first and fail the order row.
    album->order.insert_or_assign("zebra", 1);
    album->order.insert_or_assign("apple", 2);
    album->pending.push({"first", 1, {}});
    album->notes = {{"hello", 0}};
    state->SetGlobal("album", album);
  }
  // The state goes before the world, so Lua's references are released while the engine side is
  // still up.
  void TearDown() override {
    state.reset();
    engine::Log::SetEcho(true);
    WorldTest::TearDown();
  }
  // A failed assertion returns from this helper only, not from the test that called it, so the
  // caller's next statements still run.
  void Run(const std::string& code) {
    auto r = state->DoString(code, "test");
    ASSERT_TRUE(r.ok()) << code << "\n" << r.error().message;
  }
  // Uses EXPECT because gtest's fatal assertions need a function returning void. The error is read
  // only when there is one.
  std::string Fails(const std::string& code) {
    auto r = state->DoString(code, "test");
    EXPECT_FALSE(r.ok()) << code;
    return r.ok() ? std::string() : r.error().message;
  }

  std::unique_ptr<engine::lua::State> state;
  // Not owned here; the component belongs to its game object. The pointer dangles once a test
  // destroys that object, so after that point tests go through Lua alone.
  Album* album = nullptr;
};

// Collects keys in iteration order, letting a check compare the order itself and not just the
// contents.
std::vector<std::string> Keys(const engine::OrderedMap<std::string, int>& m) {
  std::vector<std::string> out;
  for (auto& [k, v] : m) out.push_back(k);
  return out;
}

// One row per collection kind: the script writes through the reference and
// reads back in the host's order; the check looks at the host's own value.
TEST_F(LuaRefs, EveryCollectionKindWritesThroughToTheHost) {
  struct Row {
    const char* kind;
    const char* lua;
    std::function<void(Album&)> check;
  };
  const std::vector<Row> rows = {
      {"list of records",
       R"(local s = album.stamps
          assert(#s == 2 and s.Count == 2 and s[1].name == "moon")
          s[1].version = 10                 -- an element's field
          s[2].marks:Add(4)                 -- a list inside an element
          s:Add({name = "comet", version = 5})
          s:Insert(1, {name = "first"})
          s:RemoveAt(2)                     -- moon goes
          local names = {}
          for i, v in ipairs(s) do names[i] = v.name end
          assert(table.concat(names, ",") == "first,sun,comet"))",
       [](Album& a) {
         // Fatal, because the lines below index the vector. The list goes moon, sun; then first,
         // moon, sun, comet; and removing position 2 leaves first, sun, comet, so Lua's second
         // element is index 1 here.
         ASSERT_EQ(a.stamps.size(), 3u);
         EXPECT_EQ(a.stamps[1].marks, std::vector<int>{4});
         EXPECT_EQ(a.stamps[2].name, "comet");
         EXPECT_EQ(a.stamps[2].version, 5);
       }},
      {"map of records (std::map)",
       R"(local m = album.byName
          m.moon.version = 9
          assert(m:ContainsKey("star") and not m:ContainsKey("comet"))
          local ok, v = m:TryGetValue("star"); assert(ok and v.version == 3)
          local ok2, v2 = m:TryGetValue("none"); assert(not ok2 and v2 == nil)
          m:Add("comet", {name = "comet", version = 4})
          assert(not pcall(m.Add, m, "comet", {}))   -- a key already there
          assert(m:Remove("star") and not m:Remove("star"))
          m.sun = {name = "sun"}
          m.sun = nil                                 -- nil removes
          local keys = {}
          for k in pairs(m) do keys[#keys + 1] = k end
          assert(table.concat(keys, ",") == "comet,moon" and m.Count == 2))",
       [](Album& a) {
         // Checked before the lookups because operator[] would insert a missing key and hide its
         // absence. Star and sun were removed, leaving comet and moon.
         ASSERT_EQ(a.byName.size(), 2u);
         EXPECT_EQ(a.byName["moon"].version, 9);
         EXPECT_EQ(a.byName["comet"].version, 4);
       }},
      {"map of numbers (std::unordered_map)",
       R"(local c = album.counts
          c.x = c.x + 1; c.y = 5
          assert(#c == 2))",
       [](Album& a) {
         // Hash order is unspecified, so this row checks the count and values but no key order.
         EXPECT_EQ(a.counts["x"], 2);
         EXPECT_EQ(a.counts["y"], 5);
       }},
      {"map in insertion order (OrderedMap)",
       R"(local o = album.order
          o.mango = 3; o.zebra = 10          -- an existing key keeps its place
          local keys = {}
          for k, v in pairs(o) do keys[#keys + 1] = k .. "=" .. v end
          assert(table.concat(keys, ",") == "zebra=10,apple=2,mango=3")
          -- the whole map: the old keys keep their order, new ones follow
          album.order = {apple = 1, kiwi = 2, zebra = 3})",
       [](Album& a) {
         // Before the assignment the order is zebra, apple, mango. Mango is absent from the new
         // table and drops out, and kiwi goes last. A Lua table has no key order of its own, so a
         // single new key keeps the result predictable.
         EXPECT_EQ(Keys(a.order), (std::vector<std::string>{"zebra", "apple", "kiwi"}));
         EXPECT_EQ(a.order.at("zebra"), 3);
       }},
      {"queue",
       R"(local q = album.pending
          q:Enqueue({name = "second"})
          assert(q:Peek().name == "first" and #q == 2)
          q:Peek().version = 7
          local f = q:Dequeue(); assert(f.name == "first" and f.version == 7))",
       [](Album& a) {
         // The version written through Peek came back from Dequeue as 7, so Peek refers to the
         // host's front element and not to a copy.
         ASSERT_EQ(a.pending.size(), 1u);
         EXPECT_EQ(a.pending.front().name, "second");
       }},
      {"record field",
       R"(local c = album.cover
          c.name = "cover"; c.marks:Add(1)
          c:Bump()                           -- a record method on the host's record
          assert(c:Twice() == 2)
          local keys = {}
          for k in pairs(c) do keys[#keys + 1] = k end
          assert(table.concat(keys, ",") == "name,version,marks"))",
       [](Album& a) {
         EXPECT_EQ(a.cover.name, "cover");
         // Fresh never sets the cover, so version starts at its default 0 and one Bump makes it 1.
         EXPECT_EQ(a.cover.version, 1);
         EXPECT_EQ(a.cover.marks, std::vector<int>{1});
       }},
      {"bound value class in a list",
       R"(local n = album.notes[1]
          n.text = "changed"; assert(n:Bump() == 1)
          assert(album.notes[1] == n))",
       [](Album& a) {
         EXPECT_EQ(a.notes[0].text, "changed");
         EXPECT_EQ(a.notes[0].count, 1);
       }},
      {"static list",
       R"(host.test.Album.names:Add("b"); host.test.Album.names[1] = "z")",
       [](Album&) { EXPECT_EQ(g_names, (std::vector<std::string>{"z", "b"})); }},
      {"reference given where a copy is taken",
       R"(assert(host.test.Album.Sum(album.stamps) == 3)
          album.stamps = album.stamps; assert(#album.stamps == 2))",
       [](Album& a) { EXPECT_EQ(a.stamps.size(), 2u); }},
  };
  // Each row gets a fresh state and album, so rows don't depend on their order or on what an
  // earlier script changed.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    Fresh();
    Run(row.lua);
    row.check(*album);
  }
}

TEST_F(LuaRefs, CopiesAndReadOnlyValuesRefuseWrites) {
  EXPECT_NE(Fails("album.computed[1] = 9").find("a copy the host handed out"), std::string::npos);
  EXPECT_NE(Fails("album.computed:Add(9)").find("a copy the host handed out"), std::string::npos);
  EXPECT_NE(Fails("album.fixed[1] = 9").find("read-only"), std::string::npos);
  Run("assert(album.computed[2] == 5 and #album.fixed == 3)");
  EXPECT_EQ(album->fixed, (std::vector<int>{1, 2, 3}));
  // Clear errors for what lists cannot hold.
  EXPECT_NE(Fails("album.stamps[5] = {}").find("outside 1..3"), std::string::npos);
  // Unlike in a map, where nil removes the key, assigning nil to a list element is an error that
  // points to RemoveAt.
  EXPECT_NE(Fails("album.stamps[1] = nil").find("RemoveAt"), std::string::npos);
  EXPECT_NE(Fails("album.cover.colour = 1").find("no field 'colour'"), std::string::npos);
  EXPECT_NE(Fails("album.stamps[1].version = 'x'").find("field 'version'"), std::string::npos);
}

TEST_F(LuaRefs, AReferenceNeverOutlivesItsOwnerUnsafely) {
  // Globals rather than locals, since each script is a separate chunk and the references must
  // survive into the later ones.
  Run("list = album.stamps; second = album.stamps[2]; note = album.notes[1]; cover = album.cover");
  // Drops the second stamp behind Lua's back: the reference to that element fails, while the one
  // to the list keeps working and sees the new length.
  album->stamps.resize(1);
  EXPECT_NE(Fails("return second.name").find("element 2 is gone"), std::string::npos);
  Run("assert(list.Count == 1)");
  engine::DestroyImmediate(album->gameObject());
  // Covers reading and changing a list, a record field and an element of a bound class; all of
  // them must report the destroyed owner instead of touching freed memory.
  for (const char* code : {"return list[1]", "list:Add({})", "return cover.name", "return note.text"})
    EXPECT_NE(Fails(code).find("destroyed"), std::string::npos) << code;
  Run("assert(IsNull(list) and IsNull(note) and IsNull(cover))");

  // A shared owner stays alive as long as a reference to its value does.
  Run(R"(local b = host.test.Box.Make(); items = b.items; b = nil; collectgarbage(); collectgarbage()
         items:Add(3); assert(#items == 3 and items[3] == 3))");
}

TEST_F(LuaRefs, IsNullIsAMethodOfEveryHostObject) {
  Run("assert(album:IsNull() == false); a = album");
  engine::DestroyImmediate(album->gameObject());
  // Both the method and the global function must answer on a destroyed object, where other member
  // access raises an error.
  Run("assert(a:IsNull() and IsNull(a))");
}

}  // namespace

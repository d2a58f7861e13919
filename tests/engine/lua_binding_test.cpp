// The Lua binding helper against a real Lua 5.4: the state's libraries and
// loading rules, class registration (methods, overloads, properties, events,
// enums, records, containers, Out values), host object lifetime, callbacks
// and the binding check.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/MainThread.h"
#include "engine/lua/Lua.h"
#include "engine/math/Vector3.h"
#include "engine/testing/WorldTest.h"

using engine::lua::Out;
using engine::lua::State;
using engine::testing::LogCapture;

namespace {

// The values have gaps, so a binding that passed positions instead of values would be caught: 2
// must arrive as Happy, though Happy is second in the list.
enum class Mood { Calm = 0, Happy = 2, Angry = 5 };

// A record with no methods: a plain table with no metatable.
struct Span {
  float from = 0;
  float to = 0;
};
enum class Tip { Round = 1, Flat = 2 };

// Length2 reads and Scale changes the point in place, which lets the tests tell a call on a
// converted copy from one whose result is written back to the Lua table.
struct Point {
  float x = 0;
  float y = 0;
  std::string label;
  float Length2() const { return x * x + y * y; }
  void Scale(float k) {
    x *= k;
    y *= k;
  }
};

// The main host class of these tests, with a member for nearly every kind of binding. Its static
// members live as long as the process, so a test that uses them sets the values it needs first and
// takes its handlers off again.
class Brush : public engine::Component {
 public:
  int size = 1;
  // Being const, this member is bound with the same Field call as size but becomes read-only in
  // Lua.
  const int maxSize = 64;
  Mood mood = Mood::Calm;
  std::vector<std::uint8_t> bytes;
  // Filled through the bound method Later with a wrapped Lua function, and called from C++ to see
  // what the wrapper does on errors, on other threads and after the state is closed.
  std::function<int(int)> callback;
  engine::Event<int, const std::string&> OnPainted;
  static inline engine::Event<std::string> OnAnnounce;
  static inline int brushesMade = 0;
  static inline std::string motto = "paint";

  const std::string& color() const { return color_; }
  void set_color(std::string c) { color_ = std::move(c); }
  engine::Vector3 tip() const { return tip_; }
  void set_tip(const engine::Vector3& v) { tip_ = v; }
  Span reach;
  int Add(int a, int b) const { return a + b; }
  // Raises the event during the call, so the handlers have run by the time it returns.
  void Paint(int strokes, const std::string& label) { OnPainted.Raise(strokes, label); }
  // The two Out parameters are not passed from Lua; they come back as extra results after the
  // bool. For "42px" std::stoi reads two characters, so value is 42 and rest is "px".
  bool TryParse(const std::string& text, Out<int>& value, Out<std::string>& rest) const {
    std::size_t used = 0;
    try {
      value = std::stoi(text, &used);
    } catch (const std::exception&) {
      // std::stoi throws for text without a leading number and for one out of range. It throws
      // before value is assigned, so both Out values keep their defaults of 0 and "".
      return false;
    }
    rest = text.substr(used);
    return true;
  }
  Point Move(const Point& p, float dx) const { return Point{p.x + dx, p.y, p.label}; }
  std::vector<int> Doubled(const std::vector<int>& v) const {
    std::vector<int> out;
    for (int i : v) out.push_back(i * 2);
    return out;
  }
  std::map<std::string, int> Lengths(const std::vector<std::string>& words) const {
    std::map<std::string, int> out;
    // A repeated word writes the same key again, so the map holds one entry for each distinct
    // word.
    for (auto& w : words) out[w] = static_cast<int>(w.size());
    return out;
  }

 private:
  std::string color_ = "red";
  engine::Vector3 tip_{1, 2, 3};
};

// Handed to Lua through a Component pointer, to show that the table is chosen by the object's real
// class and not by the declared return type.
class FancyBrush : public Brush {
 public:
  std::string Sparkle() const { return "sparkle " + color(); }
};

// Not an engine::Object: passes as a shared value or a copy.
struct Palette {
  std::vector<std::string> colors;
  int Count() const { return static_cast<int>(colors.size()); }
};

// Not an engine::Object, lives for the process.
struct Settings {
  // Its address stays valid until the process ends, which is what LongLived() promises when a
  // plain pointer to it is given to Lua.
  int volume = 7;
  static Settings& Instance() {
    static Settings s;
    return s;
  }
};

// A weak pointer watches the asset without keeping it alive, so it expires as soon as Lua drops
// the last shared owner.
std::weak_ptr<engine::TextAsset> g_lastAsset;

// Fills the process-wide binding table that a State installs when it is constructed, so it has to
// run after ResetBindings() and before the state is made. Each base class is bound before the
// classes that name it with Base.
void RegisterTestBindings() {
  namespace lua = engine::lua;
  lua::Bind<engine::Object>("engine.Object")
      .Property("name", &engine::Object::name, &engine::Object::set_name)
      .Method("GetInstanceID", &engine::Object::GetInstanceID);
  lua::Bind<engine::Component>("engine.Component")
      .Base<engine::Object>()
      .Property("name", &engine::Component::name, &engine::Component::set_name)  // the object's name
      .Property("enabled", &engine::Component::enabled, &engine::Component::set_enabled)
      .Property("gameObject", &engine::Component::gameObject);
  lua::Bind<engine::GameObject>("engine.GameObject")
      .Base<engine::Object>()
      .Method("SetActive", &engine::GameObject::SetActive)
      .Property("activeSelf", &engine::GameObject::activeSelf)
      .StaticMethod("Find", &engine::GameObject::Find);
  // Play is registered three times under one name and becomes one set of overloads, chosen by the
  // number and types of the arguments. Lambdas may take the object by reference or by pointer,
  // const or not.
  lua::Bind<Brush>("test.Brush")
      .Base<engine::Component>()
      .Method("Add", &Brush::Add)
      .Method("Paint", &Brush::Paint)
      .Method("Play", [](Brush&, int n) { return "int " + std::to_string(n); })
      .Method("Play", [](Brush&, const std::string& s) { return "string " + s; })
      .Method("Play",
              [](Brush&, int n, bool loud) { return std::string(loud ? "loud " : "soft ") + std::to_string(n); })
      .Method("TryParse", &Brush::TryParse)
      .Method("Move", &Brush::Move)
      .Method("Doubled", &Brush::Doubled)
      .Method("Lengths", &Brush::Lengths)
      .Method("SetBytes", [](Brush& b, const std::vector<std::uint8_t>& v) { b.bytes = v; })
      .Method("Bytes", [](const Brush& b) { return b.bytes; })
      .Method("Later", [](Brush& b, std::function<int(int)> fn) { b.callback = std::move(fn); })
      .Method("Greet",
              [](const Brush* b, std::optional<std::string> who) {
                // The optional parameter may be left out in Lua, so b:Greet() falls back to "you".
                return "hello " + who.value_or("you") + " from " + b->color();
              })
      .Property("color", &Brush::color, &Brush::set_color)
      .Property("doubleSize", [](const Brush& b) { return b.size * 2; })
      .Property("tip", &Brush::tip, &Brush::set_tip)
      .Property(
          "reach", [](const Brush& b) { return b.reach; }, [](Brush& b, Span s) { b.reach = s; })
      .Field("size", &Brush::size)
      .Field("maxSize", &Brush::maxSize)
      .Field("mood", &Brush::mood)
      .Event("OnPainted", &Brush::OnPainted)
      .StaticEvent("OnAnnounce", &Brush::OnAnnounce)
      .StaticField("motto", &Brush::motto)
      .StaticProperty(
          "made", [] { return Brush::brushesMade; }, [](int v) { Brush::brushesMade = v; })
      .StaticMethod("Spawn",
                    [](const std::string& name) -> Brush* {
                      // Lua gets a plain pointer here: the component belongs to its game object,
                      // and destroying that object makes the Lua handle a dead one.
                      return engine::GameObject::Create(name)->AddComponent<Brush>();
                    })
      .StaticMethod("SpawnFancy",
                    [](const std::string& name) -> engine::Component* {
                      // The lambda's return type is Component*, yet the object is a FancyBrush;
                      // Lua must see the methods of the latter.
                      return engine::GameObject::Create(name)->AddComponent<FancyBrush>();
                    })
      .StaticMethod("TypeOf", [](engine::Object* o) { return o ? o->TypeName() : std::string("nil"); })
      .StaticMethod("SameObject", [](engine::Component* a, engine::Component* b) { return a == b; })
      .StaticMethod("JoinAll",
                    [](const std::vector<std::string>& parts) {
                      std::string out;
                      for (auto& p : parts) out += p;
                      return out;
                    })
      .StaticMethod("Throws", []() -> int { throw std::runtime_error("the host said no"); })
      .StaticMethod("MoodName", [](Mood m) -> std::string {
        switch (m) {
          case Mood::Calm: return "calm";
          case Mood::Happy: return "happy";
          case Mood::Angry: return "angry";
        }
        // Reachable because an enum parameter accepts an integer from Lua, which need not match a
        // listed value.
        return "unknown";
      });
  lua::Bind<FancyBrush>("test.FancyBrush")
      .Base<Brush>()
      .Method("Sparkle", &FancyBrush::Sparkle)
      .Method("doubleSize", [](const FancyBrush&) { return "a method"; });  // over the inherited property
  lua::Enum<Mood>("test.Mood").Value("Calm", Mood::Calm).Value("Happy", Mood::Happy).Value("Angry", Mood::Angry);
  lua::Enum<Tip>("test.Brush.Tip").Value("Round", Tip::Round).Value("Flat", Tip::Flat);  // inside a class table
  // A record is passed by value as a table: fields are read by name, or by position in the order
  // they are listed here, so changing this order changes what {5, 6} means.
  lua::Record<Point>("test.Point")
      .Field("x", &Point::x)
      .Field("y", &Point::y)
      .Field("label", &Point::label)
      .Method("Length2", &Point::Length2)
      .Method("Scale", &Point::Scale)
      .StaticMethod("New", [](float x, float y) { return Point{x, y, ""}; });
  // With fields only there is nothing to look up, so tables of this record get no metatable,
  // unlike those of Point and Vector3.
  lua::Record<Span>("test.Span").Field("from", &Span::from).Field("to", &Span::to);
  // Normalize takes the vector by non-const reference, so its result is written back into the Lua
  // table it was called on.
  lua::Record<engine::Vector3>("engine.Vector3")
      .Field("x", &engine::Vector3::x)
      .Field("y", &engine::Vector3::y)
      .Field("z", &engine::Vector3::z)
      .Method("Normalize", [](engine::Vector3& v) { v.Normalize(); })
      .Method("Magnitude", &engine::Vector3::magnitude)
      .StaticMethod("Cross", &engine::Vector3::Cross)
      .StaticMethod("Dot", &engine::Vector3::Dot);
  // Covers three ways to hand out an object that is not an engine::Object: by value, through a
  // shared pointer, and by plain pointer, which is refused without LongLived().
  lua::Bind<Palette>("test.Palette")
      .Method("Count", &Palette::Count)
      .Field("colors", &Palette::colors)
      .StaticMethod("Make", [](std::vector<std::string> c) { return Palette{std::move(c)}; })
      .StaticMethod("Shared", [] { return std::make_shared<Palette>(Palette{{"red", "blue"}}); })
      .StaticMethod("Borrow", [] {  // refused: Palette is not LongLived
        static Palette p;
        return &p;
      });
  lua::Bind<Settings>("Settings")  // a class in no namespace: host.Settings
      .LongLived()
      .Field("volume", &Settings::volume)
      .StaticMethod("Instance", [] { return &Settings::Instance(); });
  lua::Bind<engine::TextAsset>("engine.TextAsset")
      .Base<engine::Object>()
      .Property("text", &engine::TextAsset::text)
      .StaticMethod("Make",
                    [](const std::string& text) {
                      // Only the returned pointer owns the asset once this ends, so from then on
                      // its life depends on Lua alone.
                      auto a = std::make_shared<engine::TextAsset>(text);
                      g_lastAsset = a;
                      return a;
                    })
      .StaticMethod("Length",
                    [](std::shared_ptr<engine::TextAsset> a) { return a ? static_cast<int>(a->size()) : -1; });
}

// Every test starts with a fresh binding table and a fresh state. The helpers split by
// expectation: Run and Eval fail the test on a Lua error, Fails fails it when there is none.
class LuaBinding : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    engine::Log::SetEcho(false);
    // This fails while a state is open, so it also checks that the previous test left none behind.
    ASSERT_TRUE(engine::lua::ResetBindings());
    RegisterTestBindings();
    // Made last, because bindings added later are not installed in a state that is already open.
    state = std::make_unique<State>();
    ASSERT_TRUE(state->IsOpen());
  }
  void TearDown() override {
    // The state is closed before the world is torn down, and has to be gone before the next SetUp
    // resets the bindings.
    state.reset();
    engine::Log::SetEcho(true);
    WorldTest::TearDown();
  }

  // Runs code that must succeed.
  void Run(const std::string& code) {
    auto r = state->DoString(code, "test");
    // The assert returns from this helper only. The calling test goes on, so checks after a failed
    // Run may fail as a consequence.
    ASSERT_TRUE(r.ok()) << r.error().message << "\n" << r.error().traceback;
  }
  // The error message of code that must fail.
  std::string Fails(const std::string& code) {
    // Failed chunks are also written to the log, which is why the fixture turns the log's echo
    // off.
    auto r = state->DoString(code, "test");
    EXPECT_FALSE(r.ok()) << code;
    return r.error().message;
  }
  template <typename T>
  T Eval(const std::string& code) {
    auto r = state->Eval<T>(code, "test");
    EXPECT_TRUE(r.ok()) << code << ": " << r.error().message;
    // A default value lets the caller's comparison go on after a failure that has already been
    // recorded.
    return r ? r.value() : T{};
  }

  Brush* NewBrush(const std::string& name = "Brush") {
    return engine::GameObject::Create(name)->AddComponent<Brush>();
  }

  std::unique_ptr<State> state;
};

// ---- the state ------------------------------------------------------------------

TEST_F(LuaBinding, KeepsOnlyTheSafeLibraries) {
  // Each entry is a Lua expression, not just a name. The last two fetch the library through
  // require, so a removed function must not be reachable by that way either.
  const char* absent[] = {"io",
                          "os.execute",
                          "os.exit",
                          "os.remove",
                          "os.rename",
                          "os.getenv",
                          "os.tmpname",
                          "loadfile",
                          "dofile",
                          "package.loadlib",
                          "package.searchpath",
                          "debug.getinfo",
                          "debug.sethook",
                          "debug.setmetatable",
                          "require('os').execute",
                          "require('debug').getlocal"};
  for (const char* expr : absent) EXPECT_TRUE(Eval<bool>(std::string("return ") + expr + " == nil")) << expr;
  // The other half of the rule: what scripts do rely on must still be there, load and require
  // included.
  const char* present[] = {"string.format", "table.concat", "math.floor",   "utf8.char",      "coroutine.wrap",
                           "os.time",       "os.clock",     "os.date",      "debug.traceback", "pcall",
                           "setmetatable",  "require",      "collectgarbage", "load"};
  for (const char* expr : present) EXPECT_TRUE(Eval<bool>(std::string("return ") + expr + " ~= nil")) << expr;
}

TEST_F(LuaBinding, LoadsTextOnly) {
  // A real bytecode chunk, made by the state itself.
  std::string bytecode = Eval<std::string>("return string.dump(function() return 1 end)");
  ASSERT_FALSE(bytecode.empty());
  // Bytecode is refused at the host's entry point here and in Lua's own load below, even when the
  // mode argument 'b' asks for it.
  auto r = state->DoString(bytecode, "dumped");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message.find("bytecode"), std::string::npos) << r.error().message;
  EXPECT_TRUE(
      Eval<bool>("local f, err = load(string.dump(function() end)); return f == nil and err:find('binary') ~= nil"));
  EXPECT_TRUE(Eval<bool>("local f = load(string.dump(function() end), 'x', 'b'); return f == nil"));
  EXPECT_EQ(Eval<int>("return load('return 6 * 7')()"), 42);
  // The replaced load still honours the chunk name, the mode and the environment table, so v is
  // found in that table and not among the globals.
  EXPECT_EQ(Eval<int>("return load('return v', 'x', 't', {v = 3})()"), 3);
  EXPECT_EQ(Eval<int>("\xEF\xBB\xBFreturn 5"), 5);  // a byte order mark is skipped
}

TEST_F(LuaBinding, ErrorsAreReturnedAndLoggedWithTraceback) {
  LogCapture log;
  auto r = state->DoString("local function inner() error('boom') end\ninner()", "Game/Main.lua");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "Game/Main.lua:1: boom");
  EXPECT_NE(r.error().traceback.find("stack traceback:"), std::string::npos);
  EXPECT_NE(r.error().traceback.find("inner"), std::string::npos);
  // Message and traceback go out as one log entry, not two.
  ASSERT_EQ(log.Count(engine::LogType::Error), 1);
  EXPECT_TRUE(log.Contains("Game/Main.lua:1: boom"));
  EXPECT_TRUE(log.Contains("stack traceback:"));

  auto syntax = state->DoString("local = 1", "Bad.lua");
  ASSERT_FALSE(syntax.ok());
  EXPECT_NE(syntax.error().message.find("Bad.lua:1:"), std::string::npos);
  EXPECT_EQ(Eval<int>("return 1 + 1"), 2);  // the state goes on
}

TEST_F(LuaBinding, RunsAChunkInAnEnvironmentTable) {
  // The table replaces the globals entirely: y = 21 * 2 lands in it and not in the state's
  // globals, and since nothing falls through to them, even print is nil for the chunk in the last
  // check.
  engine::lua::Table env = state->NewTable();
  ASSERT_TRUE(env.Set("x", 21));
  ASSERT_TRUE(state->DoString("y = x * 2", "env", &env).ok());
  EXPECT_EQ(env.Get<int>("y"), 42);
  EXPECT_TRUE(Eval<bool>("return y == nil and x == nil"));
  EXPECT_FALSE(state->DoString("print(y)", "env", &env).ok());  // no globals inside
}

TEST_F(LuaBinding, RequireUsesTheHostLoaders) {
  std::vector<std::string> asked;
  // Loaders are asked in the order they were added. One that returns nullopt passes the module on
  // to the next, and the first text returned is used.
  state->AddLoader([&](const std::string& module, std::string* chunk) -> std::optional<std::string> {
    asked.push_back(module);
    // Setting the chunk name makes errors in the module point to its script: fail() stands in the
    // third line of this text, hence "util.lua:3" below.
    if (module == "util") {
      *chunk = "LuaScripts/util.lua";
      return "local M = {}\nfunction M.twice(v) return v * 2 end\nfunction M.fail() error('inside util') end\nreturn M";
    }
    if (module == "broken") return "return {";
    return std::nullopt;
  });
  state->AddLoader([](const std::string& module, std::string*) -> std::optional<std::string> {
    if (module == "second") return "return 'from the second loader'";
    return std::nullopt;
  });
  EXPECT_EQ(Eval<int>("return require('util').twice(4)"), 8);
  EXPECT_TRUE(Eval<bool>("return require('util') == require('util')"));
  EXPECT_EQ(Eval<std::string>("return require('second')"), "from the second loader");
  // The module was required three times by now, but its loader was asked once, because require
  // keeps the loaded result.
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "util"), 1);

  std::string err = Fails("require('util').fail()");
  EXPECT_NE(err.find("LuaScripts/util.lua:3: inside util"), std::string::npos) << err;
  err = Fails("require('broken')");
  EXPECT_NE(err.find("error loading module 'broken'"), std::string::npos) << err;

  err = Fails("require('missing')");
  EXPECT_NE(err.find("module 'missing' not found"), std::string::npos) << err;
  EXPECT_NE(err.find("no script 'missing'"), std::string::npos) << err;
  // Replaces the last part of the not-found message, so the host can say where it looked.
  state->SetNotFoundText([](const std::string& m) { return "no pack holds " + m + ".lua"; });
  err = Fails("require('missing')");
  EXPECT_NE(err.find("no pack holds missing.lua"), std::string::npos) << err;

  std::string bytecode = Eval<std::string>("return string.dump(function() return 1 end)");
  // A loader added after modules have already been required still takes part, and its text passes
  // the same bytecode rule as DoString.
  state->AddLoader([&](const std::string& module, std::string*) -> std::optional<std::string> {
    if (module == "compiled") return bytecode;
    return std::nullopt;
  });
  err = Fails("require('compiled')");
  EXPECT_NE(err.find("bytecode"), std::string::npos) << err;
}

TEST_F(LuaBinding, GlobalsAndCallsByPath) {
  Run("M = {n = 3, inner = {}}\n"
      "function M.add(a, b) return a + b end\n"
      "function M.inner.hello(who) return 'hi ' .. who end\n"
      "function M:count(k) return self.n * k end\n"
      "function Top() return 'top' end");
  state->SetGlobal("answer", 42);
  state->SetGlobal("greeting", "hi");
  EXPECT_EQ(state->Get<std::string>("greeting").value(), "hi");
  EXPECT_EQ(state->Get<int>("answer").value(), 42);
  EXPECT_EQ(state->Get<int>("M.n").value(), 3);
  // A missing value is an error for a plain type but an empty optional for std::optional, even
  // when, as with "Nope.deeper", the first part of the path is nil.
  EXPECT_FALSE(state->Get<int>("M.none").ok());
  EXPECT_FALSE(state->Get<std::optional<int>>("Nope.deeper").value().has_value());

  EXPECT_EQ(state->Call<int>("M.add", 2, 5).value(), 7);
  EXPECT_EQ(state->Call<std::string>("M.inner.hello", "Ann").value(), "hi Ann");
  // The colon works as in Lua and passes M as self, so the result is M.n * 4 = 12.
  EXPECT_EQ(state->Call<int>("M:count", 4).value(), 12);
  EXPECT_EQ(state->Call<std::string>("Top").value(), "top");
  // A call without a result type ignores what the function returns.
  EXPECT_TRUE(state->Call("Top").ok());

  LogCapture log;
  auto missing = state->Call("M.nothing", 1);
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().message.find("attempt to call a nil value (M.nothing)"), std::string::npos)
      << missing.error().message;
  EXPECT_TRUE(log.Contains("M.nothing"));
  // The function itself succeeds and returns "hi x"; the call fails because that cannot become an
  // int.
  EXPECT_FALSE(state->Call<int>("M.inner.hello", std::string("x")).ok());  // the result is not an integer

  // Looks the function up once and gives a typed callable. For a path that holds no function it is
  // empty, so callers can test it before the call.
  auto add = state->Function<int(int, int)>("M.add");
  ASSERT_TRUE(add);
  EXPECT_EQ(add(20, 22), 42);
  EXPECT_FALSE(state->Function<void()>("M.none"));
}

// ---- classes ---------------------------------------------------------------------

TEST_F(LuaBinding, MethodsAndOverloads) {
  // The same method is reached through the object with ':' and through the class table with the
  // object as first argument.
  Brush* b = NewBrush();
  state->SetGlobal("b", b);
  EXPECT_EQ(Eval<int>("return b:Add(2, 3)"), 5);
  EXPECT_EQ(Eval<int>("return host.test.Brush.Add(b, 4, 4)"), 8);  // instance methods on the class table
  struct Case {
    const char* call;
    const char* result;
  } cases[] = {
      {"b:Play(3)", "int 3"},
      {"b:Play('x')", "string x"},
      {"b:Play(2, true)", "loud 2"},
      {"b:Greet()", "hello you from red"},
      {"b:Greet('Mia')", "hello Mia from red"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval<std::string>(std::string("return ") + c.call), c.result) << c.call;

  // Argument numbers count self as the first, so the 'two' in b:Add(1, 'two') is argument 3. With
  // a dot, b.Add(1, 2) passes 1 as self and gets the hint about ':'. The first two rows check two
  // parts of one message.
  struct Bad {
    const char* call;
    const char* error;
  } bad[] = {
      {"b:Play({})", "test:1: host.test.Brush.Play: no overload fits the call Play(host.test.Brush, table)"},
      {"b:Play({})", "Play(self, integer, boolean)"},
      {"b:Add(1, 'two')", "test:1: host.test.Brush.Add: bad argument #3 (integer expected, got string)"},
      {"b:Add(1.5, 2)", "bad argument #2 (integer expected, got number)"},
      {"b:Add(1)", "wrong number of arguments in Add(host.test.Brush, number); expected Add(self, integer, integer)"},
      {"b.Add(1, 2)", "self: host.test.Brush expected, got number; call methods with ':'"},
      {"host.test.Brush.Throws()", "host.test.Brush.Throws: the host said no"},
  };
  for (const auto& c : bad) {
    std::string err = Fails(c.call);
    EXPECT_NE(err.find(c.error), std::string::npos) << c.call << " -> " << err;
  }
}

TEST_F(LuaBinding, PropertiesAndFields) {
  Brush* b = NewBrush("Painter");
  state->SetGlobal("b", b);
  Run("b.size = 4; b.color = 'blue'; b.name = 'Renamed'");
  EXPECT_EQ(b->size, 4);
  EXPECT_EQ(b->color(), "blue");
  // A component has no name of its own: setting it in Lua renames the game object.
  EXPECT_EQ(b->gameObject()->name(), "Renamed");
  EXPECT_EQ(Eval<int>("return b.doubleSize"), 8);
  EXPECT_EQ(Eval<int>("return b.maxSize"), 64);
  EXPECT_EQ(Eval<std::string>("return b.gameObject.name"), "Renamed");
  // Reading an unknown member gives nil, as with a Lua table, while setting one is an error, so a
  // misspelt assignment does not vanish unseen.
  EXPECT_TRUE(Eval<bool>("return b.nothingHere == nil"));

  struct Case {
    const char* code;
    const char* error;
  } cases[] = {
      {"b.doubleSize = 1", "property 'doubleSize' is read-only"},
      {"b.maxSize = 1", "field 'maxSize' is read-only"},
      {"b.size = 'big'", "host.test.Brush.size: field 'size': integer expected, got string"},
      {"b.color = 5", "property 'color': string expected, got number"},
      {"b.madeUp = 1", "host.test.Brush has no member 'madeUp' to set"},
      {"b.OnPainted = nil", "event 'OnPainted' cannot be assigned"},
  };
  for (const auto& c : cases) {
    std::string err = Fails(c.code);
    EXPECT_NE(err.find(c.error), std::string::npos) << c.code << " -> " << err;
  }
  // The value 4 set at the start has survived the refused assignment of 'big'.
  EXPECT_EQ(b->size, 4);
}

TEST_F(LuaBinding, RecordPropertiesAreFreshTablesOnEachRead) {
  Brush* b = NewBrush();
  state->SetGlobal("b", b);
  // The tables are compared with rawequal, so no __eq could hide that both reads gave the same
  // one.
  EXPECT_TRUE(Eval<bool>("local p, q = b.tip, b.tip; return not rawequal(p, q) and p.x == 1 and p.y == 2 and p.z == 3"));
  // A read is a copy: changing it leaves the host value alone.
  EXPECT_TRUE(Eval<bool>("local p = b.tip; p.x = 5; return b.tip.x == 1 and p.x == 5"));
  EXPECT_FLOAT_EQ(b->tip().x, 1);
  // A plain table with the record's methods: raw access, pairs and methods work.
  EXPECT_TRUE(Eval<bool>("local p, q = b.tip, b.tip\n"
                         "local keys = {}\n"
                         "for k, v in pairs(p) do keys[#keys + 1] = k .. '=' .. v end\n"
                         "table.sort(keys)\n"
                         "return table.concat(keys, ' ') == 'x=1.0 y=2.0 z=3.0' and rawget(p, 'y') == 2\n"
                         "  and getmetatable(p) == getmetatable(q) and math.abs(p:Magnitude() - math.sqrt(14)) < 1e-5\n"
                         "  and tostring(p):match('^host%.engine%.Vector3: ') ~= nil"));
  // A table written to the property replaces the whole value and is not merged into it: after {4,
  // 5, 6}, writing {x = 7} gives (7, 0, 0). To change one field and keep the others, a script
  // reads the property, edits the copy and writes it back.
  Run("b.tip = {4, 5, 6}");  // by position
  EXPECT_FLOAT_EQ(b->tip().z, 6);
  Run("b.tip = {x = 7}");  // missing fields keep their defaults
  EXPECT_TRUE(b->tip() == engine::Vector3(7, 0, 0));
  Run("local p = b.tip; p.y = 8; b.tip = p");
  EXPECT_TRUE(b->tip() == engine::Vector3(7, 8, 0));
  std::string err = Fails("b.tip = 'far'");
  EXPECT_NE(err.find("host.test.Brush.tip: property 'tip': table (host.engine.Vector3) expected, got string"),
            std::string::npos)
      << err;
  err = Fails("b.tip = {x = 'far'}");
  EXPECT_NE(err.find("property 'tip': field 'x': number expected, got string"), std::string::npos) << err;
  // Both refused writes left the value as it was; a table with one bad field is not applied in
  // part.
  EXPECT_TRUE(b->tip() == engine::Vector3(7, 8, 0));

  // A record without methods has no metatable.
  b->reach = Span{1, 2};
  EXPECT_TRUE(Eval<bool>("local r = b.reach; return getmetatable(r) == nil and r.from == 1 and r.to == 2"));
  Run("b.reach = {to = 9}");
  // from was 1 and is now 0, the default of the struct, since the table named only the other
  // field.
  EXPECT_FLOAT_EQ(b->reach.from, 0);
  EXPECT_FLOAT_EQ(b->reach.to, 9);

  // A method of a derived class wins over an inherited member of the same name.
  Run("f = host.test.Brush.SpawnFancy('Fancy')");
  EXPECT_EQ(Eval<std::string>("return f:doubleSize()"), "a method");
  EXPECT_TRUE(Eval<bool>("return f.tip.x == 1 and f.nothingHere == nil"));
}

TEST_F(LuaBinding, StaticMembers) {
  // Statics keep the values of earlier tests, so this test sets both before it reads them.
  Brush::brushesMade = 3;
  Brush::motto = "paint";
  EXPECT_EQ(Eval<int>("return host.test.Brush.made"), 3);
  Run("host.test.Brush.made = 9; host.test.Brush.motto = 'draw'");
  EXPECT_EQ(Brush::brushesMade, 9);
  EXPECT_EQ(Brush::motto, "draw");
  Run("host.test.Brush.Helper = function() return 1 end");  // scripts may extend class tables
  EXPECT_EQ(Eval<int>("return host.test.Brush.Helper()"), 1);
  EXPECT_EQ(Eval<std::string>("return host.test.Brush.Spawn('S').gameObject.name"), "S");
  EXPECT_TRUE(
      Eval<bool>("return host.engine.GameObject.Find('S') ~= nil and host.engine.GameObject.Find('none') == nil"));
  EXPECT_EQ(Eval<std::string>("return (tostring(host.test.Brush):match('^host%.test%.Brush'))"), "host.test.Brush");
}

TEST_F(LuaBinding, InheritanceAndDerivedObjects) {
  Run("f = host.test.Brush.SpawnFancy('Fancy')");  // returned as Component*, seen as the bound FancyBrush
  EXPECT_EQ(Eval<std::string>("return f:Sparkle()"), "sparkle red");
  EXPECT_EQ(Eval<int>("return f:Add(1, 2)"), 3);            // a Brush method
  EXPECT_EQ(Eval<std::string>("return f.name"), "Fancy");  // an Object property
  EXPECT_TRUE(Eval<bool>("return f.enabled"));             // a Component property
  EXPECT_EQ(Eval<std::string>("return host.test.Brush.TypeOf(f)"), "FancyBrush");  // passes as engine::Object*
  EXPECT_EQ(Eval<std::string>("return host.test.Brush.TypeOf(nil)"), "nil");
  // Sparkle exists only in the derived class, so a plain Brush as self is refused by type before
  // the method runs.
  std::string err = Fails("host.test.FancyBrush.Sparkle(host.test.Brush.Spawn('Plain'))");
  EXPECT_NE(err.find("self: host.test.FancyBrush expected, got host.test.Brush"), std::string::npos) << err;
  // A record is an ordinary table to Lua, so where an object is wanted the message can only say
  // "got table".
  err = Fails("host.test.Brush.TypeOf(host.test.Point.New(1, 2))");
  EXPECT_NE(err.find("host.engine.Object expected, got table"), std::string::npos) << err;
}

TEST_F(LuaBinding, SameObjectGivesEqualUserdata) {
  Brush* b = NewBrush("One");
  state->SetGlobal("a", b);
  state->SetGlobal("b", b);
  // The same object through a base pointer must still give the same userdata as the two above.
  state->SetGlobal("c", static_cast<engine::Component*>(b));
  EXPECT_TRUE(Eval<bool>("return rawequal(a, b) and rawequal(a, c) and a == c"));
  EXPECT_TRUE(Eval<bool>("return host.test.Brush.SameObject(a, c)"));
  state->SetGlobal("other", NewBrush("Two"));
  EXPECT_TRUE(Eval<bool>("return a ~= other"));
  // Table keys are compared by raw identity and never through __eq, so this lookup works only
  // because both globals hold one and the same userdata.
  EXPECT_TRUE(Eval<bool>("local t = {[a] = 1}; return t[b] == 1"));
  // The metatable is hidden from scripts, which see false in its place and cannot put another one
  // there.
  EXPECT_TRUE(Eval<bool>("return getmetatable(a) == false and not pcall(setmetatable, a, {})"));
}

TEST_F(LuaBinding, EventsAddAndRemove) {
  Brush* b = NewBrush();
  state->SetGlobal("b", b);
  // Add returns an id for later removal. The second handler's id is not kept, so it stays on the
  // event through the following steps.
  Run("got = {}\n"
      "function onPaint(n, label) got[#got + 1] = label .. n end\n"
      "id = b.OnPainted:Add(onPaint)\n"
      "b.OnPainted:Add(function(n) got[#got + 1] = 'second' .. n end)");
  EXPECT_EQ(b->OnPainted.Count(), 2u);
  b->Paint(2, "stroke");
  EXPECT_EQ(Eval<std::string>("return table.concat(got, ',')"), "stroke2,second2");
  EXPECT_TRUE(Eval<bool>("return b.OnPainted:Remove(id)"));
  // The id was used up by the first removal; a second try returns false and raises no error.
  EXPECT_FALSE(Eval<bool>("return b.OnPainted:Remove(id)"));
  EXPECT_EQ(b->OnPainted.Count(), 1u);

  // By function identity, through a fresh proxy each time.
  Run("b.OnPainted:Add(onPaint)");
  EXPECT_EQ(b->OnPainted.Count(), 2u);
  // The function itself works as the key instead of an id, though b.OnPainted gives a new proxy at
  // each read.
  EXPECT_TRUE(Eval<bool>("return b.OnPainted:Remove(onPaint)"));
  EXPECT_FALSE(Eval<bool>("return b.OnPainted:Remove(onPaint)"));
  EXPECT_EQ(b->OnPainted.Count(), 1u);

  // Raised from a bound call, the Lua handler runs too.
  Run("got = {}; b:Paint(7, 'x')");
  // onPaint has been removed twice by now, so the one result comes from the handler that was never
  // taken off.
  EXPECT_EQ(Eval<std::string>("return got[1]"), "second7");

  Run("heard = nil; sid = host.test.Brush.OnAnnounce:Add(function(s) heard = s end)");
  Brush::OnAnnounce.Raise("hello");
  EXPECT_EQ(Eval<std::string>("return heard"), "hello");
  EXPECT_TRUE(Eval<bool>("return host.test.Brush.OnAnnounce:Remove(sid)"));
  // The static event is shared by all tests, so the handler must really be gone.
  EXPECT_TRUE(Brush::OnAnnounce.Empty());

  std::string err = Fails("b.OnPainted:Add(5)");
  EXPECT_NE(err.find("host.test.Brush.OnPainted:Add: function expected, got number"), std::string::npos) << err;
  err = Fails("b.OnPainted.Add(print)");
  EXPECT_NE(err.find("with ':'"), std::string::npos) << err;
  b->OnPainted.Clear();
}

TEST_F(LuaBinding, ALuaErrorInAHandlerIsLoggedAndTheRaiseGoesOn) {
  Brush* b = NewBrush();
  state->SetGlobal("b", b);
  int cppCalls = 0;
  Run("after = 0\n"
      "b.OnPainted:Add(function() error('handler broke') end)\n"
      "b.OnPainted:Add(function(n) after = after + n end)");
  // Added last, after the failing Lua handler, to show that C++ handlers are reached as well. It
  // refers to a local, so the event has to be cleared before the test ends.
  b->OnPainted.Add([&](int, const std::string&) { ++cppCalls; });
  LogCapture log;
  b->Paint(5, "x");
  EXPECT_EQ(Eval<int>("return after"), 5);
  EXPECT_EQ(cppCalls, 1);
  // Logged once: neither the raise nor the handlers after it repeat the error.
  EXPECT_EQ(log.Count("handler broke"), 1);
  EXPECT_TRUE(log.Contains("stack traceback:"));
  b->OnPainted.Clear();
}

TEST_F(LuaBinding, EnumsAreIntegerTables) {
  Brush* b = NewBrush();
  state->SetGlobal("b", b);
  EXPECT_EQ(Eval<int>("return host.test.Mood.Happy"), 2);
  Run("b.mood = host.test.Mood.Angry");
  EXPECT_EQ(b->mood, Mood::Angry);
  Run("b.mood = 2");  // integers pass where the enum is expected
  EXPECT_EQ(b->mood, Mood::Happy);
  EXPECT_EQ(Eval<int>("return b.mood"), 2);
  EXPECT_EQ(Eval<std::string>("return host.test.Brush.MoodName(host.test.Mood.Calm)"), "calm");
  // Tip sits inside the Brush table, so this checks that the nested enum and the class's own
  // methods live side by side: 2 + (0 + 0) = 2.
  EXPECT_EQ(Eval<int>("return host.test.Brush.Tip.Flat + host.test.Brush.Add(b, 0, 0)"), 2);
}

TEST_F(LuaBinding, OutValuesComeAfterTheResult) {
  state->SetGlobal("b", NewBrush());
  // Results come in the order of the C++ signature: the return value first, then each Out
  // parameter.
  EXPECT_TRUE(Eval<bool>("local ok, v, rest = b:TryParse('42px'); return ok and v == 42 and rest == 'px'"));
  // The Out values are returned after a failed parse too, with their defaults, so the number of
  // results does not change.
  EXPECT_TRUE(Eval<bool>("local ok, v, rest = b:TryParse('x'); return ok == false and v == 0 and rest == ''"));
  // Out parameters do not count as arguments, so the 2 is one too many.
  std::string err = Fails("b:TryParse('1', 2)");
  EXPECT_NE(err.find("wrong number of arguments"), std::string::npos) << err;
}

TEST_F(LuaBinding, RecordsAreTablesByFieldName) {
  state->SetGlobal("b", NewBrush());
  // Move gets a converted copy and returns a new point: x becomes 1 + 3 = 4 and the label travels
  // along.
  Run("p = b:Move({x = 1, y = 2, label = 'dot'}, 3)");
  EXPECT_TRUE(Eval<bool>("return p.x == 4 and p.y == 2 and p.label == 'dot'"));
  // Values by position fill x and y; the label has no third element and stays empty.
  EXPECT_TRUE(Eval<bool>("local q = b:Move({5, 6}, 1); return q.x == 6 and q.y == 6 and q.label == ''"));
  EXPECT_TRUE(Eval<bool>("local q = b:Move({}, 0); return q.x == 0 and q.y == 0"));
  EXPECT_EQ(Eval<double>("return p:Length2()"), 20.0);
  // The table is a plain literal without a metatable, so the method is called through the class
  // table: 9 + 16 = 25.
  EXPECT_EQ(Eval<double>("return host.test.Point.Length2({x = 3, y = 4})"), 25.0);
  Run("p:Scale(2)");  // a mutating method writes the fields back
  EXPECT_TRUE(Eval<bool>("return p.x == 8 and p.y == 4"));
  EXPECT_TRUE(Eval<bool>("local n = host.test.Point.New(1, 2); return n.x == 1 and n:Length2() == 5"));
  std::string err = Fails("b:Move({x = 'far'}, 1)");
  // The record is argument 2 because self is argument 1, and the message also names the field that
  // did not fit.
  EXPECT_NE(err.find("bad argument #2 (field 'x': number expected, got string)"), std::string::npos) << err;
  err = Fails("b:Move(3, 1)");
  EXPECT_NE(err.find("table (host.test.Point) expected, got number"), std::string::npos) << err;

  // The engine's own math type.
  EXPECT_TRUE(Eval<bool>("local c = host.engine.Vector3.Cross({x = 1}, {y = 1}); return c.x == 0 and c.z == 1"));
  EXPECT_EQ(Eval<double>("return host.engine.Vector3.Dot({1, 2, 3}, {4, 5, 6})"), 32.0);
  // The cross product is (0, 0, 4), so z is 1 only if Normalize has written its result back into
  // v.
  EXPECT_TRUE(Eval<bool>("local v = host.engine.Vector3.Cross({x = 2}, {y = 2}); v:Normalize(); return v.z == 1"));
  EXPECT_EQ(Eval<double>("return host.engine.Vector3.Magnitude({3, 4, 0})"), 5.0);
}

TEST_F(LuaBinding, ListsMapsAndBytes) {
  Brush* b = NewBrush();
  state->SetGlobal("b", b);
  EXPECT_EQ(Eval<std::string>("return table.concat(b:Doubled({1, 2, 3}), ',')"), "2,4,6");
  EXPECT_EQ(Eval<int>("return #b:Doubled({})"), 0);
  EXPECT_TRUE(Eval<bool>("local m = b:Lengths({'ab', 'abcd'}); return m.ab == 2 and m.abcd == 4"));
  // A byte vector is a Lua string, not a table. The bytes include a zero, which must not cut the
  // string short, and 255, which must not turn negative.
  Run("b:SetBytes('\\0\\1\\255')");
  EXPECT_EQ(b->bytes, (std::vector<std::uint8_t>{0, 1, 255}));
  EXPECT_TRUE(Eval<bool>("local s = b:Bytes(); return #s == 3 and s:byte(3) == 255"));
  std::string err = Fails("b:Doubled({1, 'two'})");
  // Elements are numbered from 1, as in Lua.
  EXPECT_NE(err.find("element 2: integer expected, got string"), std::string::npos) << err;
  auto words = state->Eval<std::map<std::string, int>>("return {a = 1, b = 2}");
  ASSERT_TRUE(words.ok());
  EXPECT_EQ(words.value(), (std::map<std::string, int>{{"a", 1}, {"b", 2}}));
  // A list has integer keys, which are not turned into strings to fit the map.
  EXPECT_FALSE((state->Eval<std::map<std::string, int>>("return {1, 2}").ok()));
}

TEST_F(LuaBinding, ArgumentErrorsReleaseWhatWasConverted) {
  // Run under AddressSanitizer: the strings built before the bad element
  // must be freed before the Lua error unwinds.
  Run("local big = string.rep('x', 1000)\n"
      "for i = 1, 200 do\n"
      "  local ok, err = pcall(host.test.Brush.JoinAll, {big, big, big, 5})\n"
      "  assert(not ok and err:find('element 4'))\n"
      "end");
  // After 200 refused calls the same method still works with good input.
  EXPECT_EQ(Eval<std::string>("return host.test.Brush.JoinAll({'a', 'b'})"), "ab");
}

TEST_F(LuaBinding, ValuesSharedAndLongLivedClasses) {
  EXPECT_EQ(Eval<int>("return host.test.Palette.Make({'a', 'b', 'c'}):Count()"), 3);
  // The shared palette holds two colours, so the method and the field add up to 2 + 2 = 4.
  EXPECT_EQ(Eval<int>("local p = host.test.Palette.Shared(); return p:Count() + #p.colors"), 4);
  std::string err = Fails("host.test.Palette.Borrow()");
  EXPECT_NE(err.find("not an engine::Object"), std::string::npos) << err;
  Run("host.Settings.Instance().volume = 3");
  EXPECT_EQ(Settings::Instance().volume, 3);
  EXPECT_TRUE(Eval<bool>("return rawequal(host.Settings.Instance(), host.Settings.Instance())"));
  // Put back because the settings object outlives this test.
  Settings::Instance().volume = 7;

  // A shared asset stays while Lua holds it and goes when Lua lets go.
  Run("asset = host.engine.TextAsset.Make('hello')");
  EXPECT_FALSE(g_lastAsset.expired());
  EXPECT_EQ(Eval<std::string>("return asset.text"), "hello");
  EXPECT_EQ(Eval<int>("return host.engine.TextAsset.Length(asset)"), 5);
  Run("asset = nil");
  // Dropping the last reference only makes the userdata garbage; the shared pointer is released
  // when it is collected, so the test forces that.
  state->FullGC();
  EXPECT_TRUE(g_lastAsset.expired());
  err = Fails("host.engine.TextAsset.Length(host.test.Brush.Spawn('x'))");
  EXPECT_NE(err.find("host.engine.TextAsset expected, got host.test.Brush"), std::string::npos) << err;
}

// ---- lifetime ------------------------------------------------------------------

TEST_F(LuaBinding, DestroyedObjectsRaiseAndTestNull) {
  Brush* b = NewBrush("Doomed");
  engine::GameObject* go = b->gameObject();
  state->SetGlobal("b", b);
  state->SetGlobal("go", go);
  // Keeps the event proxy from before the destruction, so its behaviour on a dead owner can be
  // checked apart from that of the object.
  Run("m = b.OnPainted");
  EXPECT_FALSE(Eval<bool>("return IsNull(b) or host.IsNull(go)"));
  EXPECT_TRUE(Eval<bool>("return IsNull(nil) and host.IsNull(nil) and not IsNull(1)"));
  // Destroys at once and not at a later step. The component goes with its game object, so b, go
  // and the proxy m are all dead in the next line.
  engine::DestroyImmediate(go);
  EXPECT_TRUE(Eval<bool>("return IsNull(b) and IsNull(go) and IsNull(m)"));
  const char* uses[] = {"b:Add(1, 2)",         "return b.size",  "b.size = 3",   "go:SetActive(false)",
                        "return go.name",      "m:Add(print)",   "return b.OnPainted"};
  for (const char* use : uses) {
    std::string err = Fails(use);
    EXPECT_NE(err.find("has been destroyed"), std::string::npos) << use << " -> " << err;
  }
  EXPECT_FALSE(Eval<bool>("return m:Remove(1)"));  // removing from a dead object's event is quiet
  EXPECT_EQ(Eval<std::string>("return tostring(b)"), "host.test.Brush (destroyed)");
  // A dead object passed as an argument becomes a null pointer instead of raising, so bound
  // functions that take objects have to allow for null.
  EXPECT_EQ(Eval<std::string>("return host.test.Brush.TypeOf(go)"), "nil");  // arrives as null
  EXPECT_EQ(Eval<int>("return 40 + 2"), 42);
  // Lets the userdata of the dead objects be collected now, which must not reach into the freed
  // objects.
  Run("b, go, m = nil, nil, nil");
  state->FullGC();
}

TEST_F(LuaBinding, CallbacksFollowTheState) {
  Brush* b = NewBrush();
  state->SetGlobal("b", b);
  Run("b:Later(function(x) return x * 2 end)");
  ASSERT_TRUE(b->callback);
  EXPECT_EQ(b->callback(21), 42);

  LogCapture log;
  Run("b:Later(function(x) if x < 0 then error('negative') end return 'text' end)");
  // The error cannot travel into the C++ caller, so the callback returns the default of its result
  // type, 0 for an int.
  EXPECT_EQ(b->callback(-1), 0);  // the error is logged and the caller goes on
  EXPECT_EQ(log.Count("negative"), 1);
  EXPECT_EQ(b->callback(1), 0);  // a result that does not convert
  EXPECT_TRUE(log.Contains("Lua callback result"));

  Run("b:Later(nil)");
  // nil arrives as an empty std::function, so a script can take its callback away and the host can
  // test for that.
  EXPECT_FALSE(b->callback);

  Run("b:Later(function(x) return x + 1 end)");
  // Starts at -1, so the 0 checked below must have come from the call and not from a thread that
  // never ran it.
  std::atomic<int> offThread{-1};
  std::thread([&] { offThread = b->callback(1); }).join();
  EXPECT_EQ(offThread.load(), 0);
  // Messages logged on another thread are queued, so they have to be drained before the capture
  // can see them.
  engine::Log::DrainQueued();
  EXPECT_TRUE(log.Contains("off its Lua state's thread"));
  // The wrapped function is destroyed on the other thread, but its Lua reference may be released
  // only on the state's own thread. That work is queued, and the Drain below carries it out.
  std::thread([&] { auto dropped = std::move(b->callback); }).join();  // released later on the main thread
  engine::MainThread::Drain();

  Run("b:Later(function(x) return x + 1 end)");
  // The flag is shared, so it can still be read after the state has closed.
  auto alive = state->alive();
  EXPECT_TRUE(alive->load());
  state->Close();
  EXPECT_FALSE(alive->load());
  // The function object still exists, but the Lua function behind it does not, so the call does
  // nothing and returns 0.
  EXPECT_EQ(b->callback(1), 0);
  EXPECT_FALSE(state->DoString("return 1").ok());
  b->callback = nullptr;  // releasing after the close touches nothing
}

TEST_F(LuaBinding, EventHandlersOutliveTheirState) {
  Brush* b = NewBrush();
  state->SetGlobal("b", b);
  Run("b.OnPainted:Add(function() error('must not run') end)");
  // Destroys the state while its handler is still on the event; the raise below must skip that
  // handler without a log entry.
  state.reset();
  LogCapture log;
  b->Paint(1, "after close");
  EXPECT_EQ(log.Count(engine::LogType::Error), 0);
  b->OnPainted.Clear();
}

TEST_F(LuaBinding, CloseFromInsideACall) {
  // Binding the same type under the same name again adds to the class and is no mistake. The state
  // made in SetUp does not have the new method, so a second one is created.
  engine::lua::Bind<Palette>("test.Palette").StaticMethod("CloseState", [this] { state->Close(); });
  state = std::make_unique<State>();
  // The close comes in the middle of a chunk: the call into the host returns, but the rest of the
  // chunk must not run as if the state were open.
  auto r = state->DoString("host.test.Palette.CloseState(); x = 1");
  EXPECT_FALSE(r.ok());  // nothing is left to run in
  EXPECT_FALSE(state->IsOpen());
  EXPECT_FALSE(state->DoString("return 1").ok());
}

TEST_F(LuaBinding, CoroutinesCallTheHost) {
  state->SetGlobal("b", NewBrush());
  // Bound methods run here on a coroutine's own stack, with a yield between two calls: first 1 + 2
  // = 3, then 3 + 10 = 13.
  Run("co = coroutine.wrap(function() local a = b:Add(1, 2); coroutine.yield(a); return b:Add(a, 10) end)");
  EXPECT_EQ(Eval<int>("return co()"), 3);
  EXPECT_EQ(Eval<int>("return co()"), 13);
}

TEST_F(LuaBinding, PrintGoesToTheLog) {
  LogCapture log;
  Run("print('hello', 1, nil, true)");
  // The arguments are joined with tabs and turned into text as Lua's own print does, nil included.
  EXPECT_TRUE(log.Contains("hello\t1\tnil\ttrue"));
}

// ---- the binding table -----------------------------------------------------------

TEST_F(LuaBinding, BindingTableListsEveryMemberAndLuaReachesThem) {
  using engine::lua::BindingRow;
  using engine::lua::MemberKind;
  auto rows = engine::lua::BindingTable();
  auto has = [&](const BindingRow& r) { return std::find(rows.begin(), rows.end(), r) != rows.end(); };
  EXPECT_TRUE(has({"test.Brush", "Add", MemberKind::Method}));
  EXPECT_TRUE(has({"test.Brush", "Spawn", MemberKind::StaticMethod}));
  EXPECT_TRUE(has({"test.Brush", "color", MemberKind::Property}));
  EXPECT_TRUE(has({"test.Brush", "size", MemberKind::Field}));
  EXPECT_TRUE(has({"test.Brush", "OnPainted", MemberKind::Event}));
  EXPECT_TRUE(has({"test.Brush", "OnAnnounce", MemberKind::StaticEvent}));
  EXPECT_TRUE(has({"test.Brush", "made", MemberKind::StaticProperty}));
  EXPECT_TRUE(has({"test.Brush", "motto", MemberKind::StaticField}));
  EXPECT_TRUE(has({"test.Mood", "Angry", MemberKind::EnumValue}));
  EXPECT_TRUE(has({"test.Point", "label", MemberKind::RecordField}));
  // The three Play overloads share one row, as the table lists names and not signatures.
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](auto& r) { return r.member == "Play"; }), 1);

  for (auto& m : engine::lua::MissingBindings(rows)) ADD_FAILURE() << engine::lua::Describe(m);  // a fresh state

  // Rows a later subsystem expects: the check names what is not bound.
  std::vector<BindingRow> expected = {{"test.Brush", "Add"},       {"test.FancyBrush", "Add"},  // inherited
                                      {"test.FancyBrush", "size"}, {"test.FancyBrush", "Sparkle"},
                                      {"test.Brush", "Erase"},     {"test.Eraser", "Add"},
                                      {"engine.GameObject", "Find"}};
  // Only two rows are reported: Erase, a member its class lacks, and Eraser, a class that is not
  // bound. Inherited members count as present. The rows leave out the kind, which reads as method,
  // yet the field "size" still passes, so the check goes by name.
  auto missing = engine::lua::MissingBindings(*state, expected);
  ASSERT_EQ(missing.size(), 2u);
  EXPECT_EQ(engine::lua::Describe(missing[0]), "test.Brush.Erase (method)");
  EXPECT_EQ(missing[1].className, "test.Eraser");
}

TEST_F(LuaBinding, RegistrationMistakesAreLogged) {
  struct Stray {};
  struct Odd {};
  struct Lonely : engine::Object {};
  LogCapture log;
  // A type keeps its first name and a name its first type; a second claim on either is logged and
  // does not replace the first.
  engine::lua::Bind<Brush>("test.OtherName");
  EXPECT_TRUE(log.Contains("already bound as 'test.Brush'"));
  engine::lua::Bind<Stray>("test.Brush");
  EXPECT_TRUE(log.Contains("already taken"));
  engine::lua::Bind<Odd>("bad..name");
  EXPECT_TRUE(log.Contains("not a dotted Lua name"));
  // A correct binding among the mistakes, to show below that it is installed all the same with its
  // inherited members.
  engine::lua::Bind<Lonely>("test.Lonely").Base<engine::Object>();
  EXPECT_FALSE(engine::lua::ResetBindings());  // a state is open
  State other;                                 // still installs; the first type keeps a name
  // Add is found, so "test.Brush" still belongs to Brush and not to the type that tried to take
  // the name.
  auto r = other.Eval<bool>("return host.test.Brush.Add ~= nil and host.test.Lonely.GetInstanceID ~= nil", "check");
  EXPECT_TRUE(r.ok() && r.value());
}

}  // namespace

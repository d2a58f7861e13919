// What an author hears about a scene or template the reader cannot use
// whole: unknown members as warnings naming the object and the key (with the
// field meant when it is a slip), values of the wrong shape as errors naming
// the object, component and field. The document still loads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/ComponentFactory.h"
#include "engine/assets/Document.h"
#include "engine/assets/DocumentCheck.h"
#include "engine/assets/Resources.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/testing/WorldTest.h"

using namespace engine;
using engine::testing::LogCapture;

namespace {

// One field for each shape the checker tells apart: a list of colours, a single colour and a
// number. The names given in Describe are the keys a document may use, and the ones offered as
// guesses for a slip.
class Swatch : public Component {
 public:
  std::vector<Color> colors;
  Color tint{1, 1, 1, 1};
  float size = 1.f;
  static void Describe(Fields<Swatch>& f) {
    f.Field("colors", &Swatch::colors).Field("tint", &Swatch::tint).Field("size", &Swatch::size);
  }
};

class DocumentCheckTest : public engine::testing::WorldTest {
 protected:
  // Documents refer to the component by the registered name "KSwatch", not by the class name, and
  // the messages show that name too.
  void SetUp() override {
    WorldTest::SetUp();
    ComponentFactory::Register<Swatch>("KSwatch");
  }
  // Goes through a stored resource, so messages start with "resources:" and the path with its
  // extension. Returns null if the template does not load, so callers assert on the result before
  // using it.
  GameObject* Load(const std::string& path, const std::string& text) {
    WriteResource(path + ".prefab", text);
    auto t = Resources::Load<ObjectTemplate>(path);
    return t ? Instantiate(*t) : nullptr;
  }
  // Keeps the order in which the lines were logged, which lets a test compare them by index.
  static std::vector<std::string> Lines(const LogCapture& log, LogType type) {
    std::vector<std::string> out;
    for (const auto& l : log.lines())
      if (l.type == type) out.push_back(l.message);
    return out;
  }
};

TEST_F(DocumentCheckTest, UnknownMembersAreWarningsNamingTheObjectAndTheKey) {
  // The capture has to exist before Load, because the warnings are logged while the document is
  // loaded and instantiated.
  LogCapture log;
  GameObject* go = Load("Checks/Unknown", R"({"objects": [{"name": "Root", "colour": 1,
      "transform": {"positon": [1, 2, 3], "scale": [2, 2, 2]},
      "children": [{"name": "Leaf"}, {"name": "Leaf", "components": [{"type": "KSwatch", "sise": 3, "tint": [0, 0, 0, 1]}]}]}]})");
  ASSERT_NE(go, nullptr);
  std::vector<std::string> warnings = Lines(log, LogType::Warning);
  // An assertion rather than an expectation, since the lines below index the list.
  ASSERT_EQ(warnings.size(), 3u) << ::testing::PrintToString(warnings);
  EXPECT_EQ(warnings[0], "resources:Checks/Unknown.prefab: Root: unknown member \"colour\" of an object");
  EXPECT_EQ(warnings[1], "resources:Checks/Unknown.prefab: Root:transform: unknown member \"positon\" (did you mean \"position\"?)");
  // Two siblings are called Leaf, so the second is told apart by a zero-based index: Leaf[1].
  EXPECT_EQ(warnings[2],
            "resources:Checks/Unknown.prefab: Root/Leaf[1]:KSwatch: unknown field \"sise\" (did you mean \"size\"?)");
  EXPECT_TRUE(Lines(log, LogType::Error).empty());
  // What the reader knows is still read.
  EXPECT_EQ(go->transform()->localScale(), Vector3(2, 2, 2));
  Swatch* swatch = go->transform()->GetChild(1)->gameObject()->GetComponent<Swatch>();
  ASSERT_NE(swatch, nullptr);
  // The misspelled "sise": 3 is not applied to the field it resembles, so size keeps its default
  // of 1, while tint from the same component is read.
  EXPECT_EQ(swatch->size, 1.f);
  EXPECT_EQ(swatch->tint, Color(0, 0, 0, 1));
}

TEST_F(DocumentCheckTest, ValuesOfTheWrongShapeNameTheObjectComponentAndField) {
  // component is a JSON fragment placed after the type of a KSwatch, and error is the part of the
  // message that follows the path of the document.
  struct Case {
    const char* what;
    const char* component;
    const char* error;
  } cases[] = {
      {"a colour where a list of colours goes", R"("colors": [1, 0, 0, 1])",
       "Root/Child:KSwatch.colors[0]: expected a list of 4 numbers, not a single number"},
      {"a list of colours where a colour goes", R"("tint": [[1, 0, 0, 1]])",
       "Root/Child:KSwatch.tint: expected a list of 4 numbers, not a list of 1"},
      {"a short colour in a list", R"("colors": [[1, 0, 0, 1], [1, 0]])",
       "Root/Child:KSwatch.colors[1]: expected a list of 4 numbers, not a list of 2"},
      {"a text where a number goes", R"("size": "big")", "Root/Child:KSwatch.size: expected a number"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    std::string path = "Checks/Shape" + std::to_string(n++);
    // The raw text stops inside the component. The fragment comes next, and the seven closing
    // brackets then end the component, its list, Child, the children, Root, the objects and the
    // document.
    GameObject* go = Load(path, std::string(R"({"objects": [{"name": "Root", "children": [{"name": "Child",
        "components": [{"type": "KSwatch", )") + c.component + "}]}]}]}");
    ASSERT_NE(go, nullptr) << "a stored document with a bad value still loads";
    std::vector<std::string> errors = Lines(log, LogType::Error);
    // One error for each field at fault. In [1, 0, 0, 1] all four elements are numbers where
    // colours belong, yet only colors[0] is reported.
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(errors[0].rfind("resources:" + path + ".prefab: ", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
    EXPECT_TRUE(Lines(log, LogType::Warning).empty());
  }
}

TEST_F(DocumentCheckTest, CheckerReportsPointersAndUnknownTypesForTools) {
  Json doc = Json::parse(R"({"objects": [{"name": "A", "components": [{"type": "Nope"}, {"type": "KSwatch", "tnit": 1}]},
                                        {"name": "A", "children": [{"name": "B", "activ": true}]}]})");
  // Works on the JSON alone, without creating objects. Problems come in document order, each with
  // a pointer whose list indices count from zero.
  auto problems = CheckDocument(doc, RegisteredComponentFields());
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_EQ(problems[0].kind, DocumentProblem::Kind::UnknownType);
  EXPECT_EQ(problems[0].pointer, "/objects/0/components/0/type");
  EXPECT_EQ(problems[1].pointer, "/objects/0/components/1/tnit");
  EXPECT_EQ(problems[1].message, "A:KSwatch: unknown field \"tnit\" (did you mean \"tint\"?)");
  EXPECT_EQ(problems[2].pointer, "/objects/1/children/0/activ");
  // The first of two roots named A is written plainly, as in "A:KSwatch" above, and only the
  // second carries its index. B has no namesake and gets none.
  EXPECT_EQ(problems[2].message, "A[1]/B: unknown member \"activ\" of an object (did you mean \"active\"?)");

  // Near names only: a short or a far name gets no guess.
  EXPECT_EQ(ClosestName("positon", {"position", "rotation"}), "position");
  // Only one letter differs, but so short a name could be a slip for too many others.
  EXPECT_EQ(ClosestName("tag", {"tab"}), "");
  EXPECT_EQ(ClosestName("velocity", {"position", "rotation"}), "");
}

TEST_F(DocumentCheckTest, DocumentsTheHostWritesHaveNoUnknownMembers) {
  // A live copy goes through a written document: it must not warn about itself.
  GameObject* root = GameObject::Create("Root");
  // A list with an entry makes the copy carry a nested colour through writing, checking and
  // reading.
  root->AddComponent<Swatch>()->colors = {Color(1, 0, 0, 1)};
  GameObject::Create("Child", root);
  LogCapture log;
  GameObject* copy = Instantiate(root);
  ASSERT_NE(copy, nullptr);
  // Empty means no problem of any kind, wrong shapes and unknown types included, not only no
  // unknown members.
  EXPECT_TRUE(CheckDocument(SerializeTree(root, nullptr, nullptr), RegisteredComponentFields()).empty());
  EXPECT_EQ(log.Count(LogType::Warning), 0);
  EXPECT_EQ(copy->GetComponent<Swatch>()->colors.size(), 1u);
}

}  // namespace

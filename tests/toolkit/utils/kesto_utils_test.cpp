// The game-side utilities: the install marker against app versions, Bezier
// points, the UI pixel factor with and without its canvas, un-premultiplied
// pixels, a part of the screen captured through the scene renderer and saved
// as PNG, text files with their names checked, and a script using them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Prefs.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/lua/Lua.h"
#include "engine/render/Camera.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/WorldTest.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "toolkit/utils/KestoCSUtils.h"
#include "toolkit/utils/lua/UtilsBindings.h"

namespace kesto_utils_test {

namespace fs = std::filesystem;
using engine::Color;
using engine::GameObject;
using engine::Vector3;
using K = KestoCSUtils;

// Reads the whole file in binary mode, so its bytes can be compared exactly. A file that can't be
// opened gives an empty string, the same as an empty file, so callers compare with non-empty text
// or hand the result to LoadImage.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class KestoUtilsTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // The group is static and outlives a single test, so it is reset both before and after each
    // one. A test that sets BType would otherwise decide what the next one reads.
    K::sABType = ABConfVersionType::NoneType;
  }
  void TearDown() override {
    K::sABType = ABConfVersionType::NoneType;
    WorldTest::TearDown();
  }
  // Builds the canvas that GetPixelSizeAdjustment looks for under the name GameUI. Until this has
  // run, that method falls back to 1. The scaler is returned so that a caller can reach its game
  // object and hang children under it.
  engine::ui::CanvasScaler* GameUI(float refW, float refH) {
    GameObject* ui = GameObject::Create("GameUI");
    ui->AddComponent<engine::ui::Canvas>();
    auto* scaler = ui->AddComponent<engine::ui::CanvasScaler>();
    scaler->referenceResolution = {refW, refH};
    return scaler;
  }
};

TEST_F(KestoUtilsTest, TheInstallMarkerTellsOldUsersByVersion) {
  struct Row {
    std::optional<std::string> markedUnder;  // where SetInstallABConfVersion ran, if anywhere
    std::string current;
    bool oldUser;
  } rows[] = {
      {std::nullopt, "1.2.0", true},  // never marked
      {"1.1.0", "1.2.0", true},       // installed at an earlier version
      {"1.2.0", "1.2.0", false},      // this version was the first
      {"1.2.0", "1.2.1", true},       // updated since
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.current);
    // Every row starts from an empty store, so a mark left by an earlier row can't make a version
    // look installed.
    engine::Prefs::DeleteAll();
    if (r.markedUnder) {
      // The mark goes under whatever version is set when SetInstallABConfVersion runs, so the
      // version must be set before the call and changed to the current one only afterwards.
      engine::Application::set_version(*r.markedUnder);
      K::SetInstallABConfVersion();
    }
    engine::Application::set_version(r.current);
    EXPECT_EQ(K::IsOldUser(), r.oldUser);
    // The stored value is 1 for a marked version and 0 for an unmarked one, the reverse of
    // IsOldUser. In the second row the mark sits under 1.1.0, so reading 1.2.0 gives 0 and the
    // user counts as old.
    EXPECT_EQ(K::GetInstallABConfVersion(), r.oldUser ? 0 : 1);
  }
  // The marker is saved: a fresh read of the store still has it.
  engine::Prefs::Reload();
  // The last row marked 1.2.0 and then moved on to 1.2.1. The key is therefore the version that
  // was set at marking time, not the current one.
  EXPECT_EQ(engine::Prefs::GetInt("1.2.0"), 1);

  // SetUp left the group at NoneType, and the getter answers AType for it. A group that has been
  // set is returned as it is.
  EXPECT_EQ(K::GetCurrentABType(), ABConfVersionType::AType);
  K::sABType = ABConfVersionType::BType;
  EXPECT_EQ(K::GetCurrentABType(), ABConfVersionType::BType);
  EXPECT_EQ(&K::SharedInstance(), &K::SharedInstance());
}

TEST_F(KestoUtilsTest, BezierPointsLeaveOutTheStartAndEndOnTheEnd) {
  const Vector3 start(0, 0, 0), control(1, 2, 0), end(2, 0, 4);
  const std::vector<Vector3> points = K::GetBeizerList(4, start, control, end);
  ASSERT_EQ(points.size(), 4u);
  // Four segments give four points at t = 1/4, 2/4, 3/4 and 4/4. The start, t = 0, is not in the
  // list.
  const float ts[] = {0.25f, 0.5f, 0.75f, 1.f};
  for (size_t i = 0; i < 4; ++i) {
    const float t = ts[i], u = 1 - t;
    // The curve is quadratic, with one control point: the weights are u², 2ut and t², and they add
    // up to 1.
    const Vector3 want = start * (u * u) + control * (2 * u * t) + end * (t * t);
    EXPECT_LT(Vector3::Distance(points[i], want), 1e-6f);
  }
  EXPECT_EQ(points.back(), end);
  // At t = 0.5 the weights are 0.25, 0.5 and 0.25: x = 0.5 + 0.5, y = 0.5 * 2 and z = 0.25 * 4,
  // which gives (1, 1, 1).
  EXPECT_EQ(K::CalculateCubicBezierPoint(0.5f, start, control, end), Vector3(1, 1, 1));
  // Zero segments give an empty list, not a list holding just the end point.
  EXPECT_TRUE(K::GetBeizerList(0, start, control, end).empty());
}

TEST_F(KestoUtilsTest, ThePixelFactorFollowsTheGameUiCanvasOrIsOne) {
  engine::testing::LogCapture log;
  engine::Screen::SetResolution(2668, 1500);
  EXPECT_EQ(K::GetPixelSizeAdjustment(), 1.f);
  EXPECT_TRUE(log.Contains("KestoCSUtils.GetPixelSizeAdjustment No find GameUI, return default value"));
  GameUI(1334, 750);
  // 750 / 1500 = 0.5, in reference units per screen pixel. The width would give the same here
  // (1334 / 2668), so it is the next two sizes that tell the axes apart.
  EXPECT_FLOAT_EQ(K::GetPixelSizeAdjustment(), 0.5f);     // landscape: by height
  engine::Screen::SetResolution(1500, 2668);
  // Going by height would give 750 / 2668, about 0.28, instead of about 0.89.
  EXPECT_FLOAT_EQ(K::GetPixelSizeAdjustment(), 1334.f / 1500.f);  // portrait: by width
  engine::Screen::SetResolution(1000, 1000);
  // 750 / 1000. Treated as portrait, the square would give 1.334.
  EXPECT_FLOAT_EQ(K::GetPixelSizeAdjustment(), 0.75f);    // square counts as landscape
}

TEST_F(KestoUtilsTest, UnpremultiplyingDividesByAlphaAndKeepsTransparentPixels) {
  auto tex = std::make_shared<engine::Texture2D>(3, 1, engine::TextureFormat::RGBA32, false);
  // One pixel for each case: half transparent, where 0.25 / 0.5 = 0.5; alpha zero, where there is
  // nothing to divide by and the colour stays; and opaque, where dividing by 1 changes nothing.
  const std::vector<Color> in = {Color(0.25f, 0.25f, 0.25f, 0.5f), Color(0.3f, 0.2f, 0.1f, 0.f), Color(0.2f, 0.4f, 0.6f, 1.f)};
  tex->SetPixels(in);
  // The texture is changed in place and the same pointer comes back, so the results are read from
  // tex itself.
  EXPECT_EQ(K::RemoveTextureBlackEdged(tex), tex);
  const std::vector<Color> out = tex->GetPixels();
  const Color want[] = {Color(0.5f, 0.5f, 0.5f, 0.5f), in[1], in[2]};
  for (size_t i = 0; i < 3; ++i) {
    // RGBA32 keeps eight bits per channel, so a value may be off by one step of 1/255 after being
    // stored.
    EXPECT_NEAR(out[i].r, want[i].r, 1.f / 255.f) << i;
    EXPECT_NEAR(out[i].g, want[i].g, 1.f / 255.f) << i;
    EXPECT_NEAR(out[i].b, want[i].b, 1.f / 255.f) << i;
    EXPECT_NEAR(out[i].a, want[i].a, 1.f / 255.f) << i;
  }
  EXPECT_EQ(K::RemoveTextureBlackEdged(nullptr), nullptr);
}

// A 200 x 100 screen: blue background, the left half covered by a green sprite.
class CaptureTest : public KestoUtilsTest {
 protected:
  void SetUp() override {
    KestoUtilsTest::SetUp();
    engine::Screen::SetResolution(200, 100);
    GameObject* camGo = GameObject::Create("Main Camera");
    camGo->tag = "MainCamera";
    camGo->transform()->set_position({0, 0, -10});
    auto* cam = camGo->AddComponent<engine::Camera>();
    cam->orthographic = true;
    // This is half the visible height: 10 world units over 100 pixels, so 10 pixels per unit and a
    // view 20 units wide, from x = -10 to 10.
    cam->orthographicSize = 5.f;
    cam->clearFlags = engine::CameraClearFlags::SolidColor;
    cam->backgroundColor = Color(0, 0, 1, 1);
    auto tex = std::make_shared<engine::Texture2D>(100, 100, engine::TextureFormat::RGBA32, false);
    tex->SetPixels(std::vector<Color>(100 * 100, Color(0, 1, 0, 1)));
    tex->Apply();
    GameObject* half = GameObject::Create("Half");
    half->transform()->set_position({-5, 0, 0});
    // Scaled to 10 x 10 units around x = -5, the sprite covers x from -10 to 0, which is screen
    // columns 0 to 99.
    half->transform()->set_localScale({10, 10, 1});
    half->AddComponent<engine::SpriteRenderer>()->sprite = engine::Sprite::Create(tex, {0, 0, 100, 100}, {0.5f, 0.5f});
  }
  // The tolerance of 0.02 is about five steps of 1/255. It absorbs rounding in rendering and PNG
  // storage, yet keeps green and blue far apart. Alpha is compared too, so captures must come out
  // opaque.
  static bool Is(Color c, Color want) {
    return std::abs(c.r - want.r) < 0.02f && std::abs(c.g - want.g) < 0.02f && std::abs(c.b - want.b) < 0.02f &&
           std::abs(c.a - want.a) < 0.02f;
  }
};

TEST_F(CaptureTest, APartOfTheScreenIsCapturedThroughTheSceneRenderer) {
  // The arguments are x, y, width and height. Columns 10 to 59 lie wholly in the green half, so
  // every pixel can be checked.
  auto left = K::GetTexture2DByPartScreen(10, 10, 50, 30);
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->width(), 50);
  EXPECT_EQ(left->height(), 30);
  for (const Color& c : left->GetPixels()) ASSERT_TRUE(Is(c, Color(0, 1, 0, 1)));
  // Columns 80 to 119 cross the border at 100, which falls at column 20 of the capture. The probes
  // at 5 and 35 are screen columns 85 and 115, well clear of the edge.
  auto straddling = K::GetTexture2DByPartScreen(80, 0, 40, 100);
  ASSERT_NE(straddling, nullptr);
  EXPECT_TRUE(Is(straddling->GetPixel(5, 50), Color(0, 1, 0, 1)));
  EXPECT_TRUE(Is(straddling->GetPixel(35, 50), Color(0, 0, 1, 1)));
  // An area without width gives null instead of an empty texture.
  EXPECT_EQ(K::GetTexture2DByPartScreen(0, 0, 0, 10), nullptr);

  // Saved as PNG, read back whole.
  const fs::path png = temp / "shots" / "part.png";
  // The test doesn't create the shots folder, so saving has to. Columns 150 to 179 lie in the blue
  // half.
  ASSERT_TRUE(K::SavePartScreenshot(150, 20, 30, 40, png.string()));
  // The 1 x 1 size is only a placeholder, since LoadImage takes the size from the PNG.
  engine::Texture2D back(1, 1);
  ASSERT_TRUE(back.LoadImage(ReadFile(png)));
  EXPECT_EQ(back.width(), 30);
  EXPECT_EQ(back.height(), 40);
  EXPECT_TRUE(Is(back.GetPixel(15, 20), Color(0, 0, 1, 1)));
}

TEST_F(CaptureTest, TheScreenUnderAUiRectangleIsSaved) {
  GameObject* ui = GameUI(400, 200)->gameObject();  // a = 2: two reference pixels per screen pixel
  GameObject* frame = GameObject::Create("Frame", ui);
  auto* rt = frame->AddComponent<engine::ui::RectTransform>();
  rt->set_sizeDelta({80, 40});
  rt->set_anchoredPosition({-100, 0});  // half a screen-half to the left of the centre
  // Centre 50 screen pixels left of the middle, 40 x 20 screen pixels: (30, 40, 40, 20).
  EXPECT_EQ(K::PartScreenRect({-100, 0}, {80, 40}, 2.f, 200, 100), engine::Rect(30, 40, 40, 20));
  // x = 100 - 16.5 = 83.5 and y = 50 - 16.5 = 33.5, and both lose their fraction.
  EXPECT_EQ(K::PartScreenRect({0, 0}, {33, 33}, 1.f, 200, 100), engine::Rect(83, 33, 33, 33));  // truncated
  const fs::path png = temp / "frame.png";
  ASSERT_TRUE(K::SavePartScreenByGo(frame, png.string()));
  engine::Texture2D back(1, 1);
  ASSERT_TRUE(back.LoadImage(ReadFile(png)));
  EXPECT_EQ(back.width(), 40);
  EXPECT_EQ(back.height(), 20);
  // Column 39 is the rightmost one, screen column 69, and still lies left of the border at 100.
  EXPECT_TRUE(Is(back.GetPixel(39, 10), Color(0, 1, 0, 1)));  // all of it over the green half

  engine::testing::LogCapture log;
  EXPECT_FALSE(K::SavePartScreenByGo(nullptr, png.string()));
  // An object without a RectTransform fails in the same way as null: false is returned and one
  // error is logged, hence the count of two.
  EXPECT_FALSE(K::SavePartScreenByGo(GameObject::Create("Plain"), png.string()));
  EXPECT_EQ(log.Count("KestoCSUtils.SavePartScreenByGo Error!"), 2);
}

TEST_F(KestoUtilsTest, TextFilesAreWrittenWholeAndTheirNamesChecked) {
  engine::testing::LogCapture log;
  ASSERT_TRUE(K::CreateTxtFile(temp.string(), "notes", "你好, colours"));
  EXPECT_EQ(ReadFile(temp / "notes.txt"), "你好, colours");
  EXPECT_TRUE(log.Contains("保存完毕，请检查是否保存成功！"));
  EXPECT_TRUE(log.Contains("保存路径 ： " + temp.string() + "//notes.txt"));
  // The second text is shorter than the first, so appending to the old file or leaving its tail
  // behind would show.
  ASSERT_TRUE(K::CreateTxtFile(temp.string(), "notes", "again"));
  EXPECT_EQ(ReadFile(temp / "notes.txt"), "again");
  // Separators of both kinds, the parent folder and the empty name are refused.
  for (const char* bad : {"a/b", "..", "../escape", "a\\b", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(K::CreateTxtFile((temp / "inner").string(), bad, "x"));
  }
  EXPECT_FALSE(fs::exists(temp / "escape.txt"));
  // The name is checked before the folder is made, so a refused call leaves nothing on disk.
  EXPECT_FALSE(fs::exists(temp / "inner"));

  WriteResource("Texts/story.txt", "once upon a time");
  log.Clear();
  // The path already names the file, and the text is found through it. The name is still appended
  // in the logged path.
  EXPECT_EQ(K::GetStringByTxtPath("Assets/Resources/Texts/story.txt", "story"), "once upon a time");
  EXPECT_TRUE(log.Contains("读取文件的路径：Assets/Resources/Texts/story.txt//story.txt"));
  // A missing text gives an empty string, so a caller can't tell it from an empty file.
  EXPECT_EQ(K::GetStringByTxtPath("Assets/Resources/Texts/none.txt", "none"), "");
}

TEST_F(KestoUtilsTest, SpritesParentingAndLocalPositions) {
  engine::testing::LogCapture log;
  EXPECT_EQ(K::GetSpriteByTexture(nullptr), nullptr);
  EXPECT_TRUE(log.Contains("KestoCSUtils.GetSpriteByTexture texture is null"));
  auto sprite = K::GetSpriteByTexture(std::make_shared<engine::Texture2D>(64, 32));
  ASSERT_NE(sprite, nullptr);
  // The sprite spans the whole texture, and its pivot is a corner rather than the centre.
  EXPECT_EQ(sprite->rect(), engine::Rect(0, 0, 64, 32));
  EXPECT_EQ(sprite->pivot(), engine::Vector2(0, 0));

  GameObject* parent = GameObject::Create("Parent");
  parent->layer = 5;
  parent->transform()->set_position({1, 2, 3});
  parent->transform()->set_localScale({2, 2, 2});
  GameObject* child = GameObject::Create("Child");
  child->transform()->set_position({9, 9, 9});
  EXPECT_EQ(K::AddChild(parent, child, true), child);
  EXPECT_EQ(child->layer, 5);
  // The child was at (9, 9, 9) before. Being added moves it onto the parent's origin and gives it
  // the parent's layer.
  EXPECT_EQ(child->transform()->localPosition(), Vector3::zero);
  // The parent's position is subtracted and its scale divided out: (3 - 1, 2 - 2, 3 - 3) / 2 = (1,
  // 0, 0). Without a parent, the world position is returned unchanged.
  EXPECT_LT(Vector3::Distance(K::GetLocalPosByWorldPos(parent, {3, 2, 3}), {1, 0, 0}), 1e-6f);
  EXPECT_EQ(K::GetLocalPosByWorldPos(nullptr, {3, 2, 3}), Vector3(3, 2, 3));
}

class KestoUtilsLuaTest : public KestoUtilsTest {
 protected:
  void SetUp() override {
    KestoUtilsTest::SetUp();
    RegisterToolkitUtilsBindings();
    lua = std::make_unique<engine::lua::State>();
  }
  void TearDown() override {
    // The Lua state goes before the world is torn down, so it can't outlive the objects its
    // scripts may reach.
    lua.reset();
    KestoUtilsTest::TearDown();
  }
  std::unique_ptr<engine::lua::State> lua;
};

TEST_F(KestoUtilsLuaTest, AScriptMarksTheInstallAndWalksACurve) {
  engine::Application::set_version("3.0.0");
  // The script reads dir as a global, so it must be set before DoString runs.
  lua->SetGlobal("dir", temp.string());
  auto r = lua->DoString(R"lua(
    local K = host.KestoCSUtils
    WasOld = K.IsOldUser()
    K.SetInstallABConfVersion()
    IsOld = K.IsOldUser()
    Group = K.GetCurrentABType()
    local points = K.GetBeizerList(4, {x = 0, y = 0, z = 0}, {x = 1, y = 2, z = 0}, {x = 2, y = 0, z = 0})
    Count = #points
    MidY = points[2].y
    Saved = K.CreateTxtFile(dir, "lua", "from a script")
    Refused = K.CreateTxtFile(dir, "../lua", "nope")
    Factor = K.GetPixelSizeAdjustment()
  )lua", "utils");
  // Stops here if the script failed, since the globals read below would then be missing and the
  // message and traceback would be lost.
  ASSERT_TRUE(r.ok()) << r.error().message << "\n" << r.error().traceback;
  EXPECT_TRUE(lua->Get<bool>("WasOld").value());
  EXPECT_FALSE(lua->Get<bool>("IsOld").value());
  EXPECT_EQ(lua->Get<int>("Group").value(), static_cast<int>(ABConfVersionType::AType));
  EXPECT_EQ(lua->Get<int>("Count").value(), 4);
  // Lua counts from 1, so points[2] is the point at t = 0.5, where y = 2 * 0.5 * 0.5 * 2 = 1.
  EXPECT_FLOAT_EQ(lua->Get<float>("MidY").value(), 1.f);
  EXPECT_TRUE(lua->Get<bool>("Saved").value());
  EXPECT_FALSE(lua->Get<bool>("Refused").value());
  EXPECT_EQ(ReadFile(temp / "lua.txt"), "from a script");
  EXPECT_FLOAT_EQ(lua->Get<float>("Factor").value(), 1.f);
}

}  // namespace kesto_utils_test

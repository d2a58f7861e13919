// The cross-fading icon and the native image cache reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "core/CryptUtils.h"
#include "engine/core/GameObject.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "promotion/lua/PromotionBindings.h"
#include "promotion/lua/PromotionUiBindings.h"
#include "painting/lua/PaintingBindings.h"
#include "promotion/PromotionTypes.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/WorldTest.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiTypes.h"
#include "promotion/ui/IconScript.h"

namespace icon_script_test {

using namespace engine;
using MoreGame::DisplayModel;
using MoreGame::IconScript;
using MoreGame::NativeCachedFile;

// The name matters as much as the picture: the icon script passes over an answer whose picture has
// no name. One size serves as width and height, so Named("x", 8) is an 8 x 8 picture.
std::shared_ptr<Texture2D> Named(const std::string& name, int w = 4) {
  auto t = std::make_shared<Texture2D>(w, w);
  t->set_name(name);
  return t;
}

class IconScriptTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    ui::RegisterUiTypes();
  }
};

TEST_F(IconScriptTest, EveryThreeSecondsTheIconFadesToTheSourcesNextPicture) {
  auto* go = GameObject::Create("Icon");
  auto* image = go->AddComponent<ui::RawImage>();
  auto* badge = GameObject::Create("New", go)->AddComponent<ui::Image>();
  auto* icon = go->AddComponent<IconScript>();
  icon->newIcon = badge;
  std::vector<std::shared_ptr<DisplayModel>> answers;
  for (const char* name : {"first", "second"}) {
    auto m = std::make_shared<DisplayModel>();
    m->icon = Named(name);
    // Only the second answer is marked new, so the badge must be off after the first change and on
    // after the second.
    m->isNew = std::string(name) == "second";
    answers.push_back(m);
  }
  int asked = 0;
  auto fallback = Named("default");
  // The source alternates between the two answers: question 0 gives the first, 1 the second, 2 the
  // first again. The counter also shows how often the script asked.
  icon->SetAction([&] { return answers[static_cast<std::size_t>(asked++ % 2)]; }, fallback);
  EXPECT_EQ(image->texture(), fallback);

  Step();  // the first change is on the first frame
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(icon->mainTex, fallback);
  EXPECT_EQ(icon->targetTex, answers[0]->icon);
  ASSERT_TRUE(icon->mMat);
  EXPECT_EQ(icon->mMat->GetTexture("_ToTex"), answers[0]->icon);
  EXPECT_FALSE(badge->gameObject()->activeSelf());
  Step(60);
  EXPECT_NEAR(icon->mMat->GetFloat("_Progress"), 1.f, 1e-3);  // a second of fading

  // 1 + 60 + 125 frames make 186, about 3.1 s at 60 frames a second. That is just past the second
  // change at 3 s, so the new fade has run for about a tenth of a second and p is still below 0.2.
  Step(125);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(icon->mainTex, answers[0]->icon);
  EXPECT_EQ(icon->targetTex, answers[1]->icon);
  EXPECT_EQ(image->texture(), answers[0]->icon);
  EXPECT_TRUE(badge->gameObject()->activeSelf());
  EXPECT_LT(icon->p, 0.2f) << "the fade starts again";

  // An answer without a named picture changes nothing.
  answers[0]->icon = std::make_shared<Texture2D>(4, 4);
  // This runs to about 6.2 s, past the third change. That question gives answers[0] again, whose
  // picture is now the unnamed one, so the target stays on the second picture.
  Step(185);
  EXPECT_EQ(icon->targetTex, answers[1]->icon);
}

TEST_F(IconScriptTest, TheNativeCacheIsReadByTheAddressesDigest) {
  const std::string address = "https://cdn.example.com/icons/puzzle.png";
  std::filesystem::create_directories(NativeCachedFile::Root());
  const auto png = Named("x", 8)->EncodeToPNG();
  // The cache file is named by the MD5 of the address plus ".1". The stream is a temporary, so it
  // is flushed and closed at the end of this statement, before Load reads the file.
  std::ofstream(NativeCachedFile::Root() + TAMSEL::CryptUtils::Md5(std::string_view(address)) + ".1", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  auto texture = NativeCachedFile::Load(address);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->width(), 8);
  // The loaded texture is named after its own instance ID, so it has a name although the file
  // carries none.
  EXPECT_EQ(texture->name(), std::to_string(texture->GetInstanceID()));

  engine::testing::LogCapture log;
  EXPECT_FALSE(NativeCachedFile::Load("https://cdn.example.com/icons/other.png"));
  EXPECT_TRUE(log.Contains("Not in the native image cache: https://cdn.example.com/icons/other.png"));
  EXPECT_FALSE(NativeCachedFile::Load(""));
}

TEST_F(IconScriptTest, AScriptGivesTheSourceAndAsksTheNativeCache) {
  RegisterPromotionTypes();
  auto* go = GameObject::Create("Icon");
  go->AddComponent<ui::RawImage>();
  go->AddComponent<IconScript>();
  engine::lua::RegisterEngineBindings();
  RegisterPaintingBindings();  // pictures
  RegisterPromotionBindings();
  RegisterPromotionUiBindings();
  engine::lua::State lua;
  auto r = lua.DoString(R"lua(
    local icon = host.engine.GameObject.Find("Icon"):GetComponent("MoreGame.IconScript")
    Asked = 0
    icon:SetAction(function() Asked = Asked + 1; return {appName = "Puzzle"} end, nil)
    icon:OnClicked()
    icon:ChangeTexture()
    Cached = host.MoreGame.NativeCachedFile.Load("https://cdn.example.com/none.png")
  )lua", "icon");
  ASSERT_TRUE(r.ok()) << r.error().message;
  // No frame has run, so both questions come from the script's own calls: one from OnClicked and
  // one from ChangeTexture.
  EXPECT_EQ(lua.Get<int>("Asked").value_or(0), 2);
  EXPECT_FALSE(go->GetComponent<IconScript>()->targetTex) << "an answer without a picture changes nothing";
  // A missing file must reach the script as nil. Cached is a global, so this second chunk can
  // still test it.
  auto cached = lua.DoString("IsNil = Cached == nil", "nil");
  ASSERT_TRUE(cached.ok());
  EXPECT_TRUE(lua.Get<bool>("IsNil").value_or(false));
}

}  // namespace icon_script_test

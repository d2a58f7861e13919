// DynamicAsset on skeletons: a real character (page, atlas, skeleton JSON and
// data asset as built-in resources) shows a picture from a real main pack
// through a copy of its atlas material; a skeleton UI graphic takes it as its
// override texture; faulty skeleton set-ups are reported and change nothing.
#include <memory>
#include <string>

#include "content/AssetBundleManager.h"
#include "content/ResourcesManager.h"
#include "content/lua/ContentBindings.h"
#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/lua/Lua.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/Renderer.h"
#include "engine/skeleton/SkeletonRenderer.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/SkeletonGraphic.h"
#include "tests/content/content_test_support.h"
#include "tests/engine/skeleton/skeleton_support.h"
#include "toolkit/skins/lua/SkinsBindings.h"
#include "toolkit/textures/DynamicAsset.h"
#include "toolkit/textures/DynamicAssetManager.h"
#include "toolkit/textures/lua/TexturesBindings.h"

namespace skeleton_targets_test {

using content_test::ContentTest;
using engine::Color32;
using engine::GameObject;
using engine::Material;
using engine::testing::LogCapture;
using namespace engine::skeleton;
namespace support = skeleton_support;

const std::string kCloth = "Assets/MainApp/Textures/Cloth.bytes";
const std::string kDots = "Assets/MainApp/Textures/Dots.bytes";

// The one entry has no name and an empty rectangle, so it stands for the whole picture. The path
// equals kDots, so loading through this description and setting targetPath to kDots end at the
// same picture.
const char* kDotsData = R"({"type": "DynamicAssetData", "path": "Assets/MainApp/Textures/Dots.bytes",
  "sprites": [{"name": "", "rect": [0, 0, 0, 0]}]})";

// A single folder entry takes in the two pictures and the description that SetUp packs, since
// their paths all begin with it.
const char* kPack = R"({"pack": "mainapp", "version": 1, "bundles": [
  {"name": "mainapp/textures.bundle", "assets": ["Assets/MainApp/Textures/"]}]})";

class SkeletonTargetsTest : public ContentTest {
 protected:
  // Types are registered before any JSON that names them is loaded, and the pack is built before
  // the manager is stepped. A failed ASSERT leaves girlData or atlas null, but googletest then
  // skips the test body, so the tests use both without checking.
  void SetUp() override {
    ContentTest::SetUp();
    engine::RegisterRenderTypes();
    RegisterSkeletonTypes();
    RegisterToolkitTexturesTypes();
    Settings(true);
    // The character's files go through the fixture's WriteResource, which is what lets
    // Resources::Load find "Characters/girl_data" further down.
    support::WriteCharacter([this](const std::string& p, const std::string& b) { WriteResource(p, b); });
    const Color32 purple{150, 60, 200, 255}, white{250, 250, 250, 255};
    // The two pictures differ in size, 64 x 32 against 16 x 8, so a test can tell from the width
    // alone which one is being shown.
    BuildPack(kPack,
              {{kCloth, support::Picture(64, 32, [&](int x, int) { return x < 32 ? purple : white; })},
               {kDots, support::Picture(16, 8, [&](int, int) { return white; })},
               {"Assets/MainApp/Textures/Dots.asset", kDotsData}},
              packaged / "AssetBundle");
    AssetBundleManager* main = AssetBundleManager::Instance();
    // Launching takes frames, so the engine is stepped until WaitForLaunch reports its end.
    // IsReady is asked separately, because the end of the wait does not by itself say that the
    // pack can be used.
    ASSERT_TRUE(StepUntil([&] { return main->WaitForLaunch(); }));
    ASSERT_TRUE(main->IsReady());
    girlData = engine::Resources::Load<SkeletonDataAsset>("Characters/girl_data");
    ASSERT_TRUE(girlData && girlData->GetSkeletonData());
    atlas = girlData->atlasAssets.at(0);
  }

  // A character with a DynamicAsset showing path on its material slot.
  DynamicAsset* Dressed(const std::string& name, std::shared_ptr<SkeletonDataAsset> data, int materialIndex,
                        const std::string& path) {
    auto* go = GameObject::Create(name);
    // The skeleton data is in place before the DynamicAsset loads, because the load looks up the
    // atlas material through it. Passing null gives a character without a skeleton.
    go->AddComponent<SkeletonAnimation>()->skeletonDataAsset = std::move(data);
    auto* shown = go->AddComponent<DynamicAsset>();
    shown->materialIndex = materialIndex;
    shown->targetPath = path;
    // Loading here and not on a later frame lets the tests check the outcome at once, without a
    // Step.
    shown->LoadTexture(false);
    return shown;
  }
  static SkeletonAnimation* AnimOf(DynamicAsset* shown) { return shown->GetComponent<SkeletonAnimation>(); }
  // Materials are counted by atlas page. An index out of range, including a negative one turned
  // into a huge size_t, makes at() throw instead of reading past the end.
  std::shared_ptr<Material> Page(int index) { return atlas->materials().at(static_cast<std::size_t>(index)); }

  std::shared_ptr<SkeletonDataAsset> girlData;
  std::shared_ptr<SkeletonAtlasAsset> atlas;
};

// Follows one material slot through three loads: the first makes a copy of the page's material,
// the same picture again keeps that copy, and a different picture and property replace it. The
// override map is keyed by the atlas's own material, so it holds one entry throughout.
TEST_F(SkeletonTargetsTest, TheHeldPictureReplacesTheAtlasMaterialThroughACopy) {
  const auto page = Page(0);
  // Taken before the character is dressed, so that later checks can show the atlas material still
  // has its own texture.
  const auto pageTexture = page->mainTexture();
  DynamicAsset* shown = Dressed("Girl", girlData, 0, kCloth);
  SkeletonAnimation* anim = AnimOf(shown);
  EXPECT_TRUE(shown->IsSkelva());
  EXPECT_FALSE(shown->IsSkelvaUI());
  EXPECT_EQ(shown->target.get(), anim);
  ASSERT_TRUE(shown->mainTexture());
  EXPECT_EQ(shown->mainTexture()->width(), 64);

  ASSERT_EQ(anim->CustomMaterialOverride.size(), 1u);
  auto copy = anim->CustomMaterialOverride.at(page);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy, page);
  EXPECT_EQ(copy->GetTexture("_MainTex"), shown->mainTexture());
  EXPECT_EQ(copy->shader(), page->shader());
  EXPECT_EQ(page->mainTexture(), pageTexture) << "the atlas's own material is left alone";
  // The character draws with the copy wherever it drew with the page.
  int drawnWithCopy = 0;
  // The skeleton is drawn from these parts, so they show whether the override reaches drawing. The
  // count guards against a pass in which no part used the copy at all.
  for (const auto& part : anim->BuildParts()) {
    EXPECT_NE(part.material, page);
    if (part.material == copy) ++drawnWithCopy;
  }
  EXPECT_GT(drawnWithCopy, 0);

  // Applied again with the same picture: the same copy stays.
  shown->LoadTexture(false);
  EXPECT_EQ(anim->CustomMaterialOverride.at(page), copy);
  // Another picture under another property: the earlier mapping gives way to a new copy.
  shown->nameId = "_DetailTex";
  shown->targetPath = kDots;
  shown->LoadTexture(false);
  ASSERT_EQ(anim->CustomMaterialOverride.size(), 1u);
  auto second = anim->CustomMaterialOverride.at(page);
  EXPECT_NE(second, copy);
  EXPECT_EQ(second->GetTexture("_DetailTex"), shown->mainTexture());
  // The new copy starts from the page again and not from the first copy: its _MainTex is the atlas
  // texture, not the Cloth picture that the first copy carried there.
  EXPECT_EQ(second->GetTexture("_MainTex"), pageTexture);
}

// A material whose name ends in "(Clone)" is traced back by name to an atlas material. Here index
// 1 is asked for, yet the override is keyed by page 0, whose name remains once the ending is taken
// off.
TEST_F(SkeletonTargetsTest, AClonedMaterialNameMapsTheAtlasMaterialItWasCopiedFrom) {
  // The second page's material named as a clone of the first page's.
  Page(1)->set_name(Page(0)->name() + "(Clone)");
  DynamicAsset* shown = Dressed("Girl", girlData, 1, kCloth);
  auto& overrides = AnimOf(shown)->CustomMaterialOverride;
  ASSERT_EQ(overrides.size(), 1u);
  EXPECT_EQ(overrides.begin()->first, Page(0));
  EXPECT_EQ(overrides.begin()->second->GetTexture("_MainTex"), shown->mainTexture());

  // A clone of nothing in the atlas keeps the material at the index.
  Page(1)->set_name("lost(Clone)");
  DynamicAsset* other = Dressed("Other", girlData, 1, kCloth);
  auto& otherOverrides = AnimOf(other)->CustomMaterialOverride;
  ASSERT_EQ(otherOverrides.size(), 1u);
  EXPECT_EQ(otherOverrides.begin()->first, Page(1));
}

// Each faulty set-up is loaded twice, once inside Dressed and once directly, so a count of one
// shows that the second load does not repeat the message. The override map must stay empty
// although the picture itself loads.
TEST_F(SkeletonTargetsTest, FaultySkeletonSetUpsAreSaidOnceAndChangeNothing) {
  auto twoAtlases = std::make_shared<SkeletonDataAsset>();
  // The same atlas listed twice is enough, since the number of atlases is what gets refused, not
  // their contents.
  twoAtlases->atlasAssets = {atlas, atlas};
  auto noAtlas = std::make_shared<SkeletonDataAsset>();
  struct Case {
    std::shared_ptr<SkeletonDataAsset> data;
    int materialIndex;
    std::string error;
  } cases[] = {
      {girlData, -1, "Please set the right material index."},
      {nullptr, 0, "No SkeletonDataAsset set"},
      {twoAtlases, 0, "Not support more than 1 atlas, but you may have more than 1 page for 1 atlas"},
      {noAtlas, 0, "Not atlas, error file need be fixed"},
      {girlData, 2, "Please fixed atlas file config, using materials larger than atlas have"},
  };
  for (const Case& c : cases) {
    // A new capture for each case keeps the count from including messages logged by the cases
    // before it.
    LogCapture log;
    DynamicAsset* shown = Dressed("Girl", c.data, c.materialIndex, kCloth);
    shown->LoadTexture(false);
    EXPECT_EQ(log.Count(c.error), 1) << c.error;
    EXPECT_TRUE(AnimOf(shown)->CustomMaterialOverride.empty()) << c.error;
    EXPECT_TRUE(shown->mainTexture()) << "the picture itself is loaded: " << c.error;
  }
  {
    LogCapture log;
    // This empties a page of the atlas that the other cases share, so it comes last. The index is
    // in range here, but the material behind it is null, which has its own message.
    atlas->GetAtlas()->pages.at(1)->material = nullptr;
    DynamicAsset* shown = Dressed("Girl", girlData, 1, kCloth);
    EXPECT_TRUE(log.Contains("material with index 1 could not be found."));
    EXPECT_TRUE(AnimOf(shown)->CustomMaterialOverride.empty());
  }
}

// A skeleton graphic needs no material copy: the picture goes into its overrideTexture. The test
// then covers the no-update flag, a change of skeleton, and the refusal of a target that is no
// skeleton.
TEST_F(SkeletonTargetsTest, ASkeletonGraphicTakesThePictureAsItsOverrideTexture) {
  auto* go = GameObject::Create("Box");
  go->AddComponent<engine::ui::RectTransform>();
  auto* graphic = go->AddComponent<engine::ui::SkeletonGraphic>();
  graphic->SetAnimation(0, "idle", true);
  auto* shown = go->AddComponent<DynamicAsset>();
  shown->isAutoNativeSize = true;
  shown->targetPath = kCloth;
  shown->LoadTexture(false);
  EXPECT_TRUE(shown->IsSkelvaUI());
  EXPECT_FALSE(shown->IsSkelva());
  EXPECT_EQ(shown->target.get(), graphic);
  ASSERT_TRUE(graphic->overrideTexture);
  EXPECT_EQ(graphic->overrideTexture, shown->mainTexture());
  EXPECT_EQ(graphic->mainTexture(), shown->mainTexture().get());
  // With isAutoNativeSize set, the rectangle takes the size of the Cloth picture, 64 x 32, during
  // the load itself, with no frame in between.
  EXPECT_EQ(engine::ui::RectOf(go)->sizeDelta(), engine::Vector2(64, 32));

  // A graphic that already shows a picture keeps it when told not to update.
  shown->isForceNoUpdate = true;
  shown->targetPath = kDots;
  shown->LoadTexture(false);
  // The component and its target now differ on purpose: the component holds the 16 wide Dots
  // picture while the graphic keeps the 64 wide Cloth.
  EXPECT_EQ(shown->mainTexture()->width(), 16);
  EXPECT_EQ(graphic->overrideTexture->width(), 64);

  auto dots = ResourcesManager::Load<DynamicAssetData>("Assets/MainApp/Textures/Dots.asset");
  ASSERT_TRUE(dots);
  // One call changes two things that belong together, the graphic's skeleton data and the
  // component's description of its picture.
  shown->ChangeSkelvaSkeleton(girlData, dots);
  EXPECT_EQ(graphic->skeletonDataAsset, girlData);
  EXPECT_FALSE(graphic->Current(0)) << "made again from the new skeleton";
  EXPECT_EQ(shown->assetData, dots);

  // A target of another kind changes nothing.
  auto* plain = GameObject::Create("Plain");
  plain->AddComponent<engine::MeshRenderer>();
  auto* other = plain->AddComponent<DynamicAsset>();
  // The object has only a mesh renderer, so the call must stop before it stores the description.
  // Otherwise assetData would be set while no skeleton had changed.
  other->ChangeSkelvaSkeleton(girlData, dots);
  EXPECT_FALSE(other->assetData);
}

// The character starts without skeleton data, so nothing can be mapped until the script supplies
// it. The script finds the object by the name given to Dressed, and the changed skeleton is there
// as soon as it ends, while the picture follows on the next frame.
TEST_F(SkeletonTargetsTest, AScriptChangesTheSkeletonOfACharacter) {
  DynamicAsset* shown = Dressed("Girl", nullptr, 0, kCloth);
  SkeletonAnimation* anim = AnimOf(shown);
  EXPECT_FALSE(anim->skeleton());
  RegisterToolkitTexturesBindings();
  RegisterToolkitSkinsBindings();
  RegisterContentBindings();
  engine::lua::State lua;
  // Hands the already loaded data to the script as a global, so the script has to load only the
  // picture's description.
  lua.SetGlobal("GirlData", girlData);
  auto r = lua.DoString(R"lua(
    local shown = host.engine.GameObject.Find("Girl"):GetComponent("DynamicAsset")
    Skelva = shown.IsSkelva
    SkelvaUI = shown.IsSkelvaUI
    local dots = host.ResourcesManager.Load("DynamicAssetData", "Assets/MainApp/Textures/Dots.asset", false)
    shown:ChangeSkelvaSkeleton(GirlData, dots)
    Path = shown.assetData.path
  )lua", "skeleton targets");
  ASSERT_TRUE(r.ok()) << r.error().message << "\n" << r.error().traceback;
  // Each fallback is the value that fails the check, so a global the script never set cannot pass
  // for a right answer.
  EXPECT_TRUE(lua.Get<bool>("Skelva").value_or(false));
  EXPECT_FALSE(lua.Get<bool>("SkelvaUI").value_or(true));
  EXPECT_EQ(lua.Get<std::string>("Path").value_or(""), kDots);
  EXPECT_EQ(anim->skeletonDataAsset, girlData);
  ASSERT_TRUE(anim->skeleton());
  // The next frame shows the new description's picture through the new skeleton's atlas.
  Step();
  EXPECT_EQ(shown->currentPath, kDots);
  // The count is asserted first because at() would throw on a key that is not there.
  ASSERT_EQ(anim->CustomMaterialOverride.count(Page(0)), 1u);
  EXPECT_EQ(anim->CustomMaterialOverride.at(Page(0))->GetTexture("_MainTex"), shown->mainTexture());
}

}  // namespace skeleton_targets_test

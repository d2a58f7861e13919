// The texture cache over a real main pack built with packtool: pictures
// stored as ".bytes" assets, shared by path and writability, released by the
// sweep, bound to UI images, raw images, sprite renderers and materials by
// DynamicAsset, packed pictures cut by DynamicAssetData; a template from the
// pack and a Lua script drive them.
#include <memory>
#include <string>
#include <vector>

#include "content/AssetBundleManager.h"
#include "content/ResourcesManager.h"
#include "content/lua/ContentBindings.h"
#include "engine/assets/Document.h"
#include "engine/core/GameObject.h"
#include "engine/lua/Lua.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTypes.h"
#include "tests/content/content_test_support.h"
#include "toolkit/textures/DynamicAsset.h"
#include "toolkit/textures/DynamicAssetManager.h"
#include "toolkit/textures/lua/TexturesBindings.h"

namespace texture_cache_test {

using content_test::ContentTest;
using engine::Color32;
using engine::GameObject;
using engine::Rect;
using engine::Texture2D;
using engine::testing::LogCapture;

const std::string kHat = "Assets/MainApp/Textures/Hat.bytes";
const std::string kSheet = "Assets/MainApp/Textures/Sheet.bytes";
const std::string kSmall = "Assets/MainApp/Textures/Small.bytes";
const std::string kBroken = "Assets/MainApp/Textures/Broken.bytes";
const std::string kMissing = "Assets/MainApp/Textures/Missing.bytes";

// A PNG of the size whose left half is `left` and right half `right`.
std::string Png(int width, int height, Color32 left, Color32 right) {
  // Pixels are pushed row by row, x running fastest, in the order SetPixels32 takes them. For a
  // width of 64, x from 0 to 31 is left and 32 to 63 is right. Every row is alike, so the order of
  // rows does not matter.
  Texture2D t(width, height, engine::TextureFormat::RGBA32, false);
  std::vector<Color32> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back(x < width / 2 ? left : right);
  t.SetPixels32(pixels);
  auto bytes = t.EncodeToPNG();
  return std::string(bytes.begin(), bytes.end());
}

const Color32 kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGreen{0, 255, 0, 255};

// The packed sheet: the whole picture unnamed, named cut-outs (one reaching past the picture).
const char* kSheetData = R"({"type": "DynamicAssetData", "path": "Assets/MainApp/Textures/Sheet.bytes",
  "trimInfo": {"originWidth": 80, "originHeight": 40, "trimRect": [4, 2, 64, 32]},
  "sprites": [
    {"name": "", "rect": [0, 0, 0, 0]},
    {"name": "hat_red", "rect": [0, 0, 32, 32], "border": [2, 2, 2, 2], "pivot": [0, 0]},
    {"name": "Hat_Blue", "rect": [32, 0, 32, 32]},
    {"name": "red_shoe", "rect": [0, 0, 16, 16]},
    {"name": "Big Red HAT", "rect": [40, -8, 40, 60]}]})";

// The description is named by its path in the pack, so instantiating this template also tests
// loading one asset from another. Hat_Blue is the 32 x 32 cut-out on the sheet's right half, and
// native size should carry that over to the rectangle.
const char* kHatsTemplate = R"({"objects": [{"name": "Hats", "components": [
  {"type": "RectTransform"}, {"type": "Image"},
  {"type": "DynamicAsset", "assetData": {"$asset": "Assets/MainApp/Textures/Sheet.asset"}, "_spriteName": "Hat_Blue",
   "isAutoNativeSize": true}]}]})";

const char* kPack = R"({"pack": "mainapp", "version": 1, "bundles": [
  {"name": "mainapp/textures.bundle", "assets": ["Assets/MainApp/Textures/", "Assets/MainApp/Prefabs/"]}]})";

class TextureCacheTest : public ContentTest {
 protected:
  // The UI and texture types are registered before anything from the pack is loaded, since the
  // template and the sheet description name them in their JSON. The cache is fetched last, once
  // the pack that feeds it is ready.
  void SetUp() override {
    ContentTest::SetUp();
    engine::ui::RegisterUiTypes();
    RegisterToolkitTexturesTypes();
    Settings(true);
    BuildPack(kPack,
              {{kHat, Png(64, 32, kRed, kBlue)},
               {kSheet, Png(64, 32, kRed, kBlue)},
               {kSmall, Png(16, 16, kGreen, kGreen)},
               {kBroken, "not a picture at all"},
               {"Assets/MainApp/Textures/Sheet.asset", kSheetData},
               {"Assets/MainApp/Prefabs/Hats.prefab", kHatsTemplate}},
              packaged / "AssetBundle");
    AssetBundleManager* main = AssetBundleManager::Instance();
    ASSERT_TRUE(StepUntil([&] { return main->WaitForLaunch(); }));
    ASSERT_TRUE(main->IsReady());
    cache = DynamicAssetManager::Instance();
    ASSERT_TRUE(cache);
  }

  // A DynamicAsset on a new object beside a component of type T, showing path.
  template <typename T>
  DynamicAsset* Shown(const std::string& name, const std::string& path, bool writable = false) {
    auto* go = GameObject::Create(name);
    // UI graphics get a RectTransform before they are added. For other component types this line
    // is left out at compile time.
    if constexpr (std::is_base_of_v<engine::ui::Graphic, T>) go->AddComponent<engine::ui::RectTransform>();
    go->AddComponent<T>();
    auto* shown = go->AddComponent<DynamicAsset>();
    // Writability is part of the cache key, so it is set before the load. Set afterwards, the
    // picture would first be counted under the other key.
    shown->textureWriteEnable = writable;
    shown->targetPath = path;
    shown->LoadTexture(false);
    return shown;
  }
  // Tells two states apart that are easy to mix up: -1 means the cache has no entry for the key, 0
  // means the entry is there but nobody holds a reference.
  int Count(const std::string& path, bool writable = false) {
    auto it = cache->mCached.find(DynamicAssetManager::KeyOf(path, writable));
    return it == cache->mCached.end() ? -1 : it->second.count();
  }
  std::shared_ptr<DynamicAssetData> SheetData() {
    auto data = ResourcesManager::Load<DynamicAssetData>("Assets/MainApp/Textures/Sheet.asset");
    // This check does not end the test, so a failed load still returns null to the caller, which
    // must assert before using the data.
    EXPECT_TRUE(data);
    return data;
  }

  DynamicAssetManager* cache = nullptr;
};

// A and B ask for the same key and share one texture with two references, while C asks for a
// writable one and gets a texture of its own. The key is made of path and writability together.
TEST_F(TextureCacheTest, OnePathAndWritabilityShareOneTextureAndTheOtherWritabilityGetsItsOwn) {
  DynamicAsset* a = Shown<engine::ui::RawImage>("A", kHat);
  DynamicAsset* b = Shown<engine::ui::RawImage>("B", kHat);
  DynamicAsset* readable = Shown<engine::ui::RawImage>("C", kHat, true);
  ASSERT_TRUE(a->mainTexture());
  EXPECT_EQ(a->mainTexture(), b->mainTexture());
  EXPECT_NE(a->mainTexture(), readable->mainTexture());
  EXPECT_EQ(Count(kHat), 2);
  EXPECT_EQ(Count(kHat, true), 1);
  // Decoded to the picture's size, named after the file, clamped; only the writable one keeps its pixels.
  const Texture2D& t = *a->mainTexture();
  EXPECT_EQ(t.width(), 64);
  EXPECT_EQ(t.height(), 32);
  EXPECT_EQ(t.name(), "Hat.bytes");
  EXPECT_EQ(t.wrapMode(), engine::TextureWrapMode::Clamp);
  EXPECT_FALSE(t.isReadable());
  ASSERT_TRUE(readable->mainTexture()->isReadable());
  // Column 63 lies in the right half, which is blue. Reading it proves that the writable texture
  // kept its decoded pixels.
  EXPECT_EQ(readable->mainTexture()->GetPixel(63, 0).b, 1.f);
  // The raw images show it; frames after frames take no further reference.
  EXPECT_EQ(a->GetComponent<engine::ui::RawImage>()->texture(), a->mainTexture());
  EXPECT_EQ(a->target.get(), a->GetComponent<engine::ui::RawImage>());
  Step(5);
  EXPECT_EQ(Count(kHat), 2);
  // The report lists both live textures with their counts, padded paths and who asked first.
  const std::string report = cache->LogStatusInfo();
  // A search from position 0 that must return 0 checks that the report begins with this text. The
  // total is 2, one for each key, although three components are showing the picture.
  EXPECT_EQ(report.rfind("Total Textures: 2  <color=red>Memories: 0.0MB/", 0), 0u) << report;
  // The path is padded to 60 characters: kHat has 33, so 27 spaces follow. A path longer than 60
  // would make this subtraction wrap around. The line names A alone, though B holds the second
  // reference.
  EXPECT_NE(report.find("References: 2 <-- <color=green>0.0MB " + kHat + std::string(60 - kHat.size(), ' ') +
                        "</color> writable: False        GO: <color=green>A</color>\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("writable: True         GO: <color=green>C</color>"), std::string::npos) << report;
}

// Giving back the last reference does not destroy a texture. The count drops to 0 at once, and a
// periodic sweep does the destroying later, so a quick second ask can still find it. The entry
// itself outlives the texture.
TEST_F(TextureCacheTest, TheSweepDestroysATextureNobodyHoldsAndALaterAskLoadsItAgain) {
  DynamicAsset* a = Shown<engine::ui::RawImage>("A", kHat);
  DynamicAsset* b = Shown<engine::ui::RawImage>("B", kHat);
  // A weak pointer, so that the test does not itself keep the texture in memory while it watches
  // it go.
  std::weak_ptr<Texture2D> first = a->mainTexture();
  engine::Destroy(a->gameObject());
  // Components of a destroyed object give their reference back only as the frame runs, so each
  // Destroy needs a Step before the count is read.
  Step();
  EXPECT_EQ(Count(kHat), 1);
  engine::Destroy(b->gameObject());
  Step();
  EXPECT_EQ(Count(kHat), 0);
  ASSERT_TRUE(first.lock() && first.lock()->IsAlive()) << "kept until the sweep comes by";
  // A whole sweep: a second, one frame per key, a second.
  Step(3 * 60 + 10);
  // Either outcome counts as gone: the memory is freed, or the object has been destroyed while
  // somebody still points at it.
  EXPECT_TRUE(first.expired() || !first.lock()->IsAlive());
  // The reference stays valid because the sweep clears the texture but does not erase the entry.
  // It is used again after the reload.
  auto& entry = cache->mCached.at(DynamicAssetManager::KeyOf(kHat, false));
  EXPECT_FALSE(entry.texture);
  // The entry stays; asking again loads the picture again with one reference.
  auto again = cache->GetTexture(kHat, false, "Later");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->width(), 64);
  EXPECT_EQ(Count(kHat), 1);
  EXPECT_EQ(entry.gameObjectName, "A") << "the first asker stays in the report";
  // Held textures survive sweeps.
  Step(3 * 60 + 10);
  // The local pointer keeps the memory but would not stop the sweep from destroying the texture,
  // so IsAlive is the check that matters, not a null test.
  EXPECT_TRUE(again->IsAlive());
  EXPECT_EQ(cache->mCached.size(), 1u);
}

// Removal must put up with callers that give back more than they took. An unknown key is reported
// and creates no entry, and a known one stops at zero.
TEST_F(TextureCacheTest, RemovingAnUnknownPathIsReportedAndCountsNeverGoBelowZero) {
  LogCapture log;
  cache->RemoveTexture(kHat, false);
  cache->RemoveTexture(kHat, true);
  EXPECT_TRUE(log.Contains("not find: " + kHat + "_False"));
  EXPECT_TRUE(log.Contains("not find: " + kHat + "_True"));
  EXPECT_TRUE(cache->mCached.empty());
  cache->RemoveTexture("", false);
  EXPECT_EQ(log.Count("not find"), 2) << "an empty path does nothing";
  ASSERT_TRUE(cache->GetTexture(kHat, false, "x"));
  // One reference is taken and three are given back. Without the floor the count would reach -2,
  // and the next GetTexture would leave it at -1 instead of 1.
  for (int i = 0; i < 3; ++i) cache->RemoveTexture(kHat, false);
  EXPECT_EQ(Count(kHat), 0);
  ASSERT_TRUE(cache->GetTexture(kHat, false, "x"));
  EXPECT_EQ(Count(kHat), 1);
}

// The component is driven by frames alone for most of this test and passes through four states:
// missing file, undecodable file, very small picture, changed writability. At each step it may
// hold one reference at most, however often it loads.
TEST_F(TextureCacheTest, AMissingPictureLeavesTheTargetAloneAndIsTriedEveryFrame) {
  auto* go = GameObject::Create("Missing");
  go->AddComponent<engine::ui::RectTransform>();
  auto* raw = go->AddComponent<engine::ui::RawImage>();
  auto before = std::make_shared<Texture2D>(8, 8);
  raw->set_texture(before);
  LogCapture log;
  auto* shown = go->AddComponent<DynamicAsset>();
  shown->targetPath = kMissing;
  // LoadTexture is not called here; the component loads by itself on each frame, which is why at
  // least three failures are logged after three steps.
  Step(3);
  EXPECT_EQ(raw->texture(), before);
  EXPECT_FALSE(shown->mainTexture());
  EXPECT_GE(log.Count("Load Faild:" + kMissing + "\n"), 3);
  EXPECT_EQ(Count(kMissing), -1) << "a failed load stores no entry";
  // Undecodable bytes are no error: the 2 x 2 texture stays and is asked for again while so small.
  LogCapture quiet;
  // A new targetPath is enough, as the next frame notices the change. The second capture starts
  // empty, so errors from the missing file do not count against this part.
  shown->targetPath = kBroken;
  Step(2);
  ASSERT_TRUE(shown->mainTexture());
  EXPECT_EQ(shown->mainTexture()->width(), 2);
  EXPECT_EQ(quiet.Count(engine::LogType::Error), 0);
  EXPECT_EQ(Count(kBroken), 1) << "reloading the same picture keeps one reference per component";
  // A small picture is reloaded every frame, still holding one reference.
  shown->targetPath = kSmall;
  Step(4);
  EXPECT_EQ(shown->mainTexture()->width(), 16);
  EXPECT_EQ(Count(kSmall), 1);
  // The answer is 0 and not -1, as the entry stays behind after its last reference is given back.
  EXPECT_EQ(Count(kBroken), 0) << "the change of path gave the old reference back";
  // Switching the writability moves the one reference to the other key.
  shown->textureWriteEnable = true;
  shown->LoadTexture(true);
  EXPECT_EQ(Count(kSmall), 0);
  EXPECT_EQ(Count(kSmall, true), 1);
  // This also ends the raw image and the DynamicAsset, so raw and shown must not be used below.
  // Only the cache is asked afterwards.
  engine::Destroy(go);
  Step();
  EXPECT_EQ(Count(kSmall, true), 0);
}

// Covers the description without any component: looking up records, searching by words, cutting
// sprites from a texture, and editing the list. Searches and lookups treat letter case
// differently, and so do records and sprites when a name is unknown.
TEST_F(TextureCacheTest, PackedPicturesGiveNamedSpritesAndTheWholePictureForOtherNames) {
  auto data = SheetData();
  ASSERT_TRUE(data);
  EXPECT_EQ(data->Count(), 5);
  EXPECT_TRUE(data->IsTrimValid());
  // The trimmed rectangle has its centre at (4 + 32, 2 + 16) = (36, 18) and the original 80 x 40
  // picture at (40, 20), so the offset is (-4, -2).
  EXPECT_EQ(data->trimInfo.GetCenterOffset(), engine::Vector2(-4, -2));
  EXPECT_EQ(data->GetSpriteInfo("Hat_Blue")->rect, Rect(32, 0, 32, 32));
  EXPECT_EQ(data->GetSpriteInfo("no such hat")->name, "") << "the unnamed whole-picture entry";
  EXPECT_TRUE(data->Contains("red_shoe"));
  EXPECT_FALSE(data->Contains("Red_Shoe"));
  std::vector<std::string> names;
  // The search splits at spaces, ignores case and wants every word somewhere in the name.
  // "red_shoe" lacks "hat" and "Hat_Blue" lacks "red", so two of the five remain, in the order of
  // the list.
  for (const SpriteInfo& s : data->GetListOfSprites("Hat  red")) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"hat_red", "Big Red HAT"}));
  EXPECT_EQ(data->GetListOfSprites("").size(), 5u);
  EXPECT_TRUE(data->GetListOfSprites("boot").empty());

  auto texture = cache->GetTexture(kSheet, false, "test");
  ASSERT_TRUE(texture);
  // A zero rectangle is the whole texture; one reaching past the picture is clamped to it.
  auto whole = data->GetSprite(*data->GetSpriteInfo(""), texture);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->rect(), Rect(0, 0, 64, 32));
  EXPECT_EQ(whole->name(), "Sheet.bytes");
  auto big = data->GetSprite("Big Red HAT", texture);
  ASSERT_TRUE(big);
  // The record spans x 40 to 80 and y -8 to 52. Cut to the 64 x 32 picture, that leaves x 40 to 64
  // and y 0 to 32, a size of 24 x 32.
  EXPECT_EQ(big->rect(), Rect(40, 0, 24, 32));
  auto red = data->GetSprite("hat_red", texture);
  EXPECT_EQ(red->border(), engine::Vector4(2, 2, 2, 2));
  EXPECT_EQ(red->pivot(), engine::Vector2(0, 0));
  EXPECT_EQ(red->pixelsPerUnit(), 100.f);
  EXPECT_EQ(data->GetSprite("hat_red", texture), red) << "made once";
  EXPECT_EQ(data->mSpriteDict.count("hat_red"), 1u);
  // An unknown name gives no sprite here, whereas GetSpriteInfo falls back to the unnamed record.
  // Callers have to allow for null.
  EXPECT_FALSE(data->GetSprite("missing", texture));
  // Adding an existing name moves it; a new name is appended; removal by record.
  data->Add("red_shoe", Rect(1, 1, 8, 8), "guid-1");
  // Of the two calls to Add only this one makes the list longer, from 5 to 6, because "red_shoe"
  // was there already.
  data->Add("green_boot", Rect(0, 0, 4, 4), "guid-2");
  EXPECT_EQ(data->Count(), 6);
  EXPECT_EQ(data->GetSpriteInfo("red_shoe")->rect, Rect(1, 1, 8, 8));
  data->Remove(data->GetListOfSprites("boot"));
  EXPECT_EQ(data->Count(), 5);
  // With five records left, index 5 is one past the end and gives null. The records before it keep
  // their places.
  EXPECT_FALSE(data->RectAt(5));
  EXPECT_EQ(data->RectAt(1)->name, "hat_red");
}

// Takes one description and one plain picture through four kinds of target. UI images react as
// soon as a setter is called, while the sprite renderer and the mesh renderer are filled by the
// next frame.
TEST_F(TextureCacheTest, ADynamicAssetCutsItsSpriteForImagesSpriteRenderersAndMaterials) {
  auto data = SheetData();
  auto* go = GameObject::Create("Hat");
  go->AddComponent<engine::ui::RectTransform>();
  auto* image = go->AddComponent<engine::ui::Image>();
  auto* shown = go->AddComponent<DynamicAsset>();
  shown->isAutoNativeSize = true;
  shown->set_dynamicAssetData(data);
  ASSERT_TRUE(image->sprite());
  EXPECT_EQ(image->sprite()->rect(), Rect(0, 0, 64, 32)) << "no name asked: the whole picture";
  shown->set_spriteName("hat_red");
  EXPECT_EQ(image->sprite()->rect(), Rect(0, 0, 32, 32));
  EXPECT_EQ(shown->rect(), Rect(0, 0, 32, 32));
  EXPECT_EQ(shown->pivot(), engine::Vector2(0, 0));
  // The setter changes the sprite at once, but the native size is checked only after a frame has
  // run.
  Step();
  EXPECT_EQ(engine::ui::RectOf(go)->sizeDelta(), engine::Vector2(32, 32));
  shown->set_spriteName("");
  EXPECT_EQ(shown->spriteName(), "");
  // Setting an empty name is not the same as never setting one: before any name was asked the
  // whole picture showed, while now the sprite is taken away and the rectangle is reset.
  EXPECT_FALSE(image->sprite());
  EXPECT_EQ(shown->rect(), Rect());
  // Changing the name cuts another sprite from the same texture, so the sheet still has one
  // reference after all the changes above.
  EXPECT_EQ(Count(kSheet), 1);

  // isForceNoUpdate never replaces a sprite the image already shows.
  auto* kept = GameObject::Create("Kept");
  kept->AddComponent<engine::ui::RectTransform>();
  auto* keptImage = kept->AddComponent<engine::ui::Image>();
  auto own = engine::Sprite::Create(std::make_shared<Texture2D>(4, 4), Rect(0, 0, 4, 4), {0.5f, 0.5f});
  keptImage->set_sprite(own);
  auto* keeper = kept->AddComponent<DynamicAsset>();
  keeper->isForceNoUpdate = true;
  keeper->targetPath = kHat;
  Step(3);
  EXPECT_EQ(keptImage->sprite(), own);
  // The flag protects the image only. The component still loads its picture and holds a reference,
  // which counts in the total at the end of this test.
  ASSERT_TRUE(keeper->mainTexture());

  // A sprite renderer takes the cut-out; a mesh renderer's material slot takes the texture under nameId.
  auto* sprites = GameObject::Create("Sprites");
  auto* spriteRenderer = sprites->AddComponent<engine::SpriteRenderer>();
  auto* onSprites = sprites->AddComponent<DynamicAsset>();
  onSprites->assetData = data;
  onSprites->set_spriteName("Hat_Blue");
  Step();
  ASSERT_TRUE(spriteRenderer->sprite);
  EXPECT_EQ(spriteRenderer->sprite->rect(), Rect(32, 0, 32, 32));
  auto* mesh = GameObject::Create("Mesh");
  auto* meshRenderer = mesh->AddComponent<engine::MeshRenderer>();
  auto material = std::make_shared<engine::Material>("Unlit/Texture");
  // Both slots have materials with the same shader name, so the untouched first one shows that
  // materialIndex picks the slot.
  meshRenderer->set_sharedMaterials({std::make_shared<engine::Material>("Unlit/Texture"), material});
  auto* onMesh = mesh->AddComponent<DynamicAsset>();
  onMesh->nameId = "_DetailTex";
  onMesh->materialIndex = 1;
  onMesh->targetPath = kHat;
  Step();
  // The texture is set on the very material that was handed in, without a copy. Anything else that
  // shares this material would show the picture too.
  EXPECT_EQ(material->GetTexture("_DetailTex"), onMesh->mainTexture());
  EXPECT_FALSE(meshRenderer->sharedMaterials()[0]->GetTexture("_DetailTex"));
  // The two holders are the keeper, whose image never showed the picture, and the mesh's
  // component.
  EXPECT_EQ(Count(kHat), 2);
}

// Drives the cache the way content does: an object built from a packed template first, then a
// script that works on the same live objects. The checks after the script look at the C++ side for
// what the script changed.
TEST_F(TextureCacheTest, ATemplateFromThePackAndAScriptDriveTheCache) {
  RegisterToolkitTexturesBindings();
  auto hats = ResourcesManager::Load<engine::ObjectTemplate>("Assets/MainApp/Prefabs/Hats.prefab");
  ASSERT_TRUE(hats);
  // The copy is named "Hats(Clone)", and the script finds it by that name.
  GameObject* copy = engine::Instantiate(*hats);
  ASSERT_TRUE(copy);
  Step();
  auto* image = copy->GetComponent<engine::ui::Image>();
  ASSERT_TRUE(image->sprite());
  EXPECT_EQ(image->sprite()->rect(), Rect(32, 0, 32, 32));
  EXPECT_EQ(engine::ui::RectOf(copy)->sizeDelta(), engine::Vector2(32, 32));
  auto* other = GameObject::Create("Other");
  other->AddComponent<engine::ui::RectTransform>();
  auto* otherImage = other->AddComponent<engine::ui::Image>();
  // Starts with neither path nor description; the script supplies both the data and the sprite
  // name.
  other->AddComponent<DynamicAsset>();
  RegisterContentBindings();
  {
    // The state lives only in this block, so the checks further down run after it has been closed.
    engine::lua::State lua;
    auto r = lua.DoString(R"lua(
      local cache = host.DynamicAssetManager.Instance
      local shown = host.engine.GameObject.Find("Hats(Clone)"):GetComponent("DynamicAsset")
      Path = shown.currentPath
      local data = shown.dynamicAssetData
      Count = data.Count
      local names = {}
      for _, record in ipairs(data:GetListOfSprites("hat red")) do names[#names + 1] = record.name end
      Matches = table.concat(names, ",")
      Unnamed = data:GetSpriteInfo("nothing").rect.width
      shown.spriteName = "hat_red"
      Width = shown.rect.width
      Offset = shown.offset.x
      Skeleton = shown.IsSkelva or shown.IsSkelvaUI
      local hat = cache:GetTexture("Assets/MainApp/Textures/Hat.bytes", true, "Lua")
      HatWidth = hat.width
      cache:RemoveTexture("Assets/MainApp/Textures/Hat.bytes", true)
      Clear = host.DynamicAssetManager.transparentSprite
      local other = host.engine.GameObject.Find("Other"):GetComponent("DynamicAsset")
      other.dynamicAssetData = host.ResourcesManager.Load("DynamicAssetData", "Assets/MainApp/Textures/Sheet.asset", false)
      other.spriteName = "red_shoe"
      Shoe = other.rect.width
      Report = cache:LogStatusInfo()
      cache.logDetails = true
    )lua", "textures");
    ASSERT_TRUE(r.ok()) << r.error().message << "\n" << r.error().traceback;
    EXPECT_EQ(lua.Get<std::string>("Path").value(), kSheet);
    EXPECT_EQ(lua.Get<int>("Count").value(), 5);
    EXPECT_EQ(lua.Get<std::string>("Matches").value_or(""), "hat_red,Big Red HAT");
    // An unknown name leads to the unnamed record, whose stored rectangle is all zeros. The width
    // is 0 because the record is read as it stands; only cutting a sprite turns it into the whole
    // texture.
    EXPECT_EQ(lua.Get<float>("Unnamed").value(), 0.f);
    EXPECT_EQ(lua.Get<float>("Width").value(), 32.f);
    EXPECT_EQ(lua.Get<float>("Offset").value(), -4.f);
    EXPECT_FALSE(lua.Get<bool>("Skeleton").value());
    EXPECT_EQ(lua.Get<int>("HatWidth").value(), 64);
    EXPECT_EQ(lua.Get<float>("Shoe").value_or(0), 16.f);
    // The two are the sheet and the writable Hat. The script has already given the Hat back, but
    // no frame has passed, so the sweep has not yet destroyed it and the report still counts it.
    EXPECT_NE(lua.Get<std::string>("Report").value().find("Total Textures: 2"), std::string::npos);
  }
  EXPECT_EQ(image->sprite()->rect(), Rect(0, 0, 32, 32));
  // The script's GetTexture and RemoveTexture cancel out. Scripts must pair them, with the same
  // writability, since the two flags lead to different entries.
  EXPECT_EQ(Count(kHat, true), 0);
  auto clear = DynamicAssetManager::transparentSprite();
  EXPECT_EQ(clear->name(), "transparentSprite");
  EXPECT_EQ(clear->rect(), Rect(0, 0, 2, 2));
  EXPECT_EQ(clear->texture()->pixelData()[0].a, 0);
  EXPECT_EQ(clear->texture()->pixelData()[3].r, 255);
  EXPECT_EQ(otherImage->sprite()->rect(), Rect(0, 0, 16, 16));
  // A destroyed shared sprite is made again.
  engine::Destroy(clear.get());
  EXPECT_TRUE(DynamicAssetManager::transparentSprite()->IsAlive());
  EXPECT_EQ(DynamicAssetManager::transparentSprite(), DynamicAssetManager::transparentSprite());
  // With logDetails set the sweep logs the report.
  LogCapture log;
  // The script's last line set logDetails on the cache itself, so it still holds after the Lua
  // state is closed. These 180 frames are enough for a sweep to come by and log.
  Step(3 * 60);
  EXPECT_TRUE(log.Contains("Total Textures: "));
}

}  // namespace texture_cache_test

// Skin swapping on a character read from real files: the page, atlas,
// skeleton and data asset as built-in resources, the "none" picture beside
// them, a packed picture in a real main pack for the texture cache; the
// three components driven from C++ and from Lua, and the picture drawn.
#include <memory>
#include <string>
#include <vector>

#include "content/AssetBundleManager.h"
#include "content/ResourcesManager.h"
#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/lua/Lua.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/Golden.h"
#include "tests/content/content_test_support.h"
#include "tests/engine/skeleton/skeleton_support.h"
#include "toolkit/skins/SkelvaAttachmentChange.h"
#include "toolkit/skins/SkelvaAttachmentChange2.h"
#include "toolkit/skins/SkelvaClothRender.h"
#include "toolkit/skins/lua/SkinsBindings.h"
#include "toolkit/textures/DynamicAssetManager.h"
#include "toolkit/textures/lua/TexturesBindings.h"

namespace skins_test {

using content_test::ContentTest;
using engine::Color32;
using engine::GameObject;
using engine::Material;
using engine::Texture2D;
using engine::testing::LogCapture;
using namespace engine::skeleton;
namespace support = skeleton_support;

// The same path stands in the data asset below and is the key under which the cache counts
// references, so the two must stay equal.
const std::string kStripesPath = "Assets/MainApp/Textures/Stripes.png.bytes";
const Color32 kWhite{250, 250, 250, 255}, kPurple{150, 60, 200, 255}, kGrey{128, 128, 128, 255};

// Vertical stripes, four pixels wide.
std::string StripesPng(int w, int h) {
  // Columns 0 to 3 are white, 4 to 7 purple, 8 to 11 white again, because x / 4 is a whole-number
  // division.
  return support::Picture(w, h, [](int x, int) { return (x / 4) % 2 ? kPurple : kWhite; });
}

// Describes a picture of 40 x 30 whose transparent border was cut away: the 20 x 20 pixels that
// are left began 6 and 4 pixels in.
const char* kStripesData = R"({"type": "DynamicAssetData", "path": "Assets/MainApp/Textures/Stripes.png.bytes",
  "trimInfo": {"originWidth": 40, "originHeight": 30, "trimRect": [6, 4, 20, 20]},
  "sprites": [{"name": "", "rect": [0, 0, 0, 0]}]})";

// The bundle names a folder, so both the picture and its data asset go into it.
const char* kPack = R"({"pack": "mainapp", "version": 1, "bundles": [
  {"name": "mainapp/textures.bundle", "assets": ["Assets/MainApp/Textures/"]}]})";

// Each test gets the character fresh, with an untouched skeleton and an empty slot history. The
// tests compare what a slot shows now with what the data's default skin holds, so shared data and
// the live skeleton must be kept apart when reading them.
class SkinsTest : public ContentTest {
 protected:
  void SetUp() override {
    ContentTest::SetUp();
    engine::RegisterRenderTypes();
    RegisterToolkitTexturesTypes();
    RegisterToolkitSkinsTypes();
    Settings(true);
    // The files must be written before the skeleton data is loaded by name further down.
    support::WriteCharacter([this](const std::string& p, const std::string& b) { WriteResource(p, b); });
    WriteResource("UI/Cloth/none.png", support::Picture(4, 4, [](int, int) { return kGrey; }));
    BuildPack(kPack, {{kStripesPath, StripesPng(20, 20)}, {"Assets/MainApp/Textures/Stripes.asset", kStripesData}},
              packaged / "AssetBundle");
    AssetBundleManager* main = AssetBundleManager::Instance();
    // The launch takes several frames, so the fixture steps until it is done; the pack was built
    // before that, since the manager reads it while starting.
    ASSERT_TRUE(StepUntil([&] { return main->WaitForLaunch(); }));
    ASSERT_TRUE(main->IsReady());
    cache = DynamicAssetManager::Instance();
    ASSERT_TRUE(cache);

    girl = GameObject::Create("Girl");
    anim = girl->AddComponent<SkeletonAnimation>();
    anim->skeletonDataAsset = engine::Resources::Load<SkeletonDataAsset>("Characters/girl_data");
    // A fatal failure in SetUp keeps the test body from running, which is why the bodies use these
    // pointers without checking them.
    ASSERT_TRUE(anim->skeleton());
    stripes = std::make_shared<Texture2D>(20, 20);
    ASSERT_TRUE(stripes->LoadImage(StripesPng(20, 20)));
    // Slot materials are named after their texture, so this name turns up in the expectations. It
    // also tells this picture from the packed one with the same pixels, which is called
    // "Stripes.png.bytes".
    stripes->set_name("stripes");
  }

  Slot* SlotOf(const std::string& name) { return anim->skeleton()->FindSlot(name); }
  // Looks in the data's default skin, not in the live slot, so it still gives the original after a
  // swap. It relies on the attachment having the same name as its slot.
  std::shared_ptr<Attachment> Default(const std::string& slot) {
    return anim->skeleton()->data()->defaultSkin->GetAttachment(SlotOf(slot)->data.index, slot);
  }
  std::shared_ptr<Material> PageMaterial() { return anim->skeleton()->data()->atlases[0]->pages[0]->material; }
  // Only region and mesh attachments carry an atlas region; a null pointer or another kind, such
  // as a bounding box, gives null.
  static std::shared_ptr<AtlasRegion> RegionOf(const Attachment* a) {
    if (a && a->type() == AttachmentType::Region) return static_cast<const RegionAttachment*>(a)->region;
    if (a && a->type() == AttachmentType::Mesh) return static_cast<const MeshAttachment*>(a)->region;
    return nullptr;
  }
  // A path that has left the cache reads as 0, the same as an entry without references.
  int Count(const std::string& path) {
    auto it = cache->mCached.find(DynamicAssetManager::KeyOf(path, false));
    return it == cache->mCached.end() ? 0 : it->second.count();
  }

  DynamicAssetManager* cache = nullptr;
  GameObject* girl = nullptr;
  SkeletonAnimation* anim = nullptr;
  std::shared_ptr<Texture2D> stripes;
};

TEST_F(SkinsTest, ChangedSlotsShowTheWholeTextureInTheOldPlaceAndOtherKindsAreLeftAlone) {
  // A queue of its own on the renderer's material shows whether new slot materials take their
  // queue from there.
  auto queue = std::make_shared<Material>("Sprites/Default");
  queue->set_renderQueue(3100);
  anim->set_sharedMaterial(queue);
  auto* change = girl->AddComponent<SkelvaAttachmentChange>();
  // Holding the old attachment keeps it alive after the slot drops it, so its numbers can be
  // compared with those of the replacement.
  const auto oldHat = std::static_pointer_cast<RegionAttachment>(SlotOf("hat")->attachment());
  const auto box = SlotOf("box")->attachment();

  // Four cases in turn: a region, a mesh, a bounding box and a slot the skeleton does not have.
  change->ChangeTexture(anim->skeleton(), anim, "hat", stripes);
  change->ChangeTexture(anim->skeleton(), anim, "head", stripes);
  change->ChangeTexture(anim->skeleton(), anim, "box", stripes);
  change->ChangeTexture(anim->skeleton(), anim, "tail", stripes);
  EXPECT_EQ(change->skeleton, anim->skeleton());
  EXPECT_EQ(change->render.get(), anim);

  auto hat = std::dynamic_pointer_cast<RegionAttachment>(SlotOf("hat")->attachment());
  ASSERT_TRUE(hat);
  EXPECT_NE(hat, oldHat);
  EXPECT_EQ(hat->name, "hat");
  // The corner offsets stay the same although the picture is 20 x 20: only the texture coordinates
  // change, so the new picture is fitted into the old quad.
  EXPECT_EQ(hat->offset, oldHat->offset);
  EXPECT_EQ(hat->width, oldHat->width);
  EXPECT_EQ(hat->y, oldHat->y);
  // Four corners as u, v pairs that run over the full 0 to 1, since the new region is the whole
  // texture and no longer a piece of an atlas page.
  EXPECT_EQ(hat->uvs, (std::array<float, 8>{0, 0, 0, 1, 1, 1, 1, 0}));
  EXPECT_EQ(hat->region->width, 20);
  EXPECT_EQ(hat->region->page->name, "stripes");
  EXPECT_EQ(hat->region->page->uWrap, engine::TextureWrapMode::Clamp);
  ASSERT_TRUE(change->m_slotDict.count("hat"));
  // The map is keyed by slot name and holds the material made for that slot, the same object the
  // new region's page points to.
  const auto material = change->m_slotDict["hat"];
  EXPECT_EQ(material, hat->region->page->material);
  EXPECT_EQ(material->shader(), "Sprites/Default");
  EXPECT_EQ(material->mainTexture(), stripes);
  EXPECT_EQ(material->renderQueue(), 3100);

  auto head = std::dynamic_pointer_cast<MeshAttachment>(SlotOf("head")->attachment());
  ASSERT_TRUE(head);
  EXPECT_NE(head, Default("head"));
  // The mesh keeps its shape; only its texture coordinates are worked out anew for the new region.
  EXPECT_EQ(head->triangles, std::static_pointer_cast<MeshAttachment>(Default("head"))->triangles);
  EXPECT_EQ(head->uvs, (std::vector<float>{0, 1, 1, 1, 1, 0, 0, 0}));  // the whole texture now
  EXPECT_TRUE(change->m_slotDict.count("head"));

  // A bounding box keeps showing itself; an unknown slot changes nothing.
  EXPECT_EQ(SlotOf("box")->attachment(), box);
  EXPECT_FALSE(change->m_slotDict.count("box"));
  EXPECT_FALSE(change->m_slotDict.count("tail"));

  // One call reaches the material of every changed slot and the renderer's shared material as
  // well, so changed and unchanged pieces keep drawing in the same queue.
  change->UpdateRenderQuene(3300);
  EXPECT_EQ(material->renderQueue(), 3300);
  EXPECT_EQ(change->m_slotDict["head"]->renderQueue(), 3300);
  EXPECT_EQ(queue->renderQueue(), 3300);
}

TEST_F(SkinsTest, EmptyingAnUnchangedSlotShowsTheNonePictureAndEmptyingItAgainRestoresTheSetupPose) {
  auto* change = girl->AddComponent<SkelvaAttachmentChange>();
  Step();  // the first frame loads the "none" picture
  ASSERT_TRUE(change->TextureNone);
  // A null texture works as a switch that depends on m_slotDict: a slot without an entry gets the
  // "none" picture and an entry, a slot with an entry goes back to its default attachment and
  // loses it.
  change->ChangeTexture(anim->skeleton(), anim, "shoe", nullptr);
  auto shown = RegionOf(SlotOf("shoe")->attachment().get());
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->page->material->mainTexture(), change->TextureNone);
  // This reference keeps the material object readable after the map drops it, so IsAlive can still
  // be asked.
  const auto material = change->m_slotDict.at("shoe");

  change->ChangeTexture(anim->skeleton(), anim, "shoe", nullptr);
  EXPECT_EQ(SlotOf("shoe")->attachment(), Default("shoe"));
  EXPECT_FALSE(change->m_slotDict.count("shoe"));
  // The material is destroyed at the end of a frame, not inside the call, so one frame has to pass
  // before the check.
  Step();
  EXPECT_FALSE(material->IsAlive());
}

TEST_F(SkinsTest, APrivateSkinTakesTheChangedPicturesWithTheStencilAndPremultipliedAlpha) {
  auto* change = girl->AddComponent<SkelvaAttachmentChange2>();
  const auto oldHat = std::static_pointer_cast<RegionAttachment>(Default("hat"));
  // The arguments after the texture are the stencil comparison, an index into the attachments
  // found for the slot, and whether to use premultiplied alpha.
  change->ChangeTexture(anim, "hat", stripes, 3, 0, true);
  ASSERT_TRUE(change->customSkin);
  EXPECT_EQ(change->skeleton.get(), anim);
  // The first change makes a skin for this character alone and puts it on the skeleton, so later
  // swaps write there and not into the data's default skin.
  EXPECT_EQ(anim->skeleton()->skin(), change->customSkin);
  // The animation is applied again after the skin change, so the slots show the pose of the
  // running animation and not the setup pose.
  EXPECT_EQ(anim->state().applyCount(), 1);
  EXPECT_EQ(change->sourceMaterial, PageMaterial());
  // The stencil comparison is also written to the page's own material, so the pieces that were not
  // changed are masked in the same way.
  EXPECT_EQ(PageMaterial()->GetFloat("_StencilComp"), 3.f);
  // The default skin's entries are in the copy; the data's skin keeps its hat.
  EXPECT_EQ(change->customSkin->GetAttachment(SlotOf("body")->data.index, "body"), Default("body"));
  EXPECT_EQ(Default("hat"), oldHat);

  const int hatIndex = SlotOf("hat")->data.index;
  auto hat = std::dynamic_pointer_cast<RegionAttachment>(change->customSkin->GetAttachment(hatIndex, "hat"));
  ASSERT_TRUE(hat);
  EXPECT_NE(hat, oldHat);
  // Skin entry and slot must hold the same object; with only the slot changed, the next lookup
  // through the skin would bring the old hat back.
  EXPECT_EQ(SlotOf("hat")->attachment(), hat);
  // Wider than 16 pixels before: the hat keeps its size on the new picture.
  EXPECT_FLOAT_EQ(hat->width, oldHat->width);
  EXPECT_FLOAT_EQ(hat->height, oldHat->height);
  const auto material = hat->region->page->material;
  EXPECT_EQ(change->m_slotDict.at("hat"), material);
  // The name is the texture's name followed directly by the shader's, with nothing between them.
  EXPECT_EQ(material->name(), "stripesSkelva/Sprite/Unlit");
  EXPECT_EQ(material->shader(), "Skelva/Sprite/Unlit");
  EXPECT_EQ(material->mainTexture(), stripes);
  EXPECT_EQ(material->GetFloat("_StencilComp"), 3.f);
  // Premultiplied alpha takes several settings that have to agree: one keyword on, the other off,
  // and both blend factors.
  EXPECT_TRUE(material->IsKeywordEnabled("_ALPHAPREMULTIPLY_ON"));
  EXPECT_FALSE(material->IsKeywordEnabled("_ALPHABLEND_ON"));
  EXPECT_EQ(material->GetFloat("_SrcBlend"), 1.f);
  EXPECT_EQ(material->GetFloat("_DstBlend"), 10.f);
  EXPECT_EQ(hat->region->index, -1);
  // The key pairs the slot's index with the attachment's name, because a skin files its entries by
  // both.
  EXPECT_EQ(change->m_AttachmentDict.at({hatIndex, "hat"}), "hat");

  // The shoe's region is only 16 wide: the clone takes the new picture's size. Every slot
  // material gets the last stencil comparison.
  change->ChangeTexture(anim, "shoe", stripes, 8, 0, false);
  auto shoe = std::dynamic_pointer_cast<RegionAttachment>(SlotOf("shoe")->attachment());
  ASSERT_TRUE(shoe);
  // 20 pixels at a scale of 0.01 give 0.2 units.
  EXPECT_FLOAT_EQ(shoe->width, 0.2f);
  EXPECT_FLOAT_EQ(shoe->height, 0.2f);
  EXPECT_FALSE(change->m_slotDict.at("shoe")->IsKeywordEnabled("_ALPHAPREMULTIPLY_ON"));
  // This is still the hat's material: the call for the shoe has moved it from 3 to 8.
  EXPECT_EQ(material->GetFloat("_StencilComp"), 8.f);
  EXPECT_EQ(anim->state().applyCount(), 1);  // the private skin was made once

  // A slot the skin holds nothing for is named; a slot index past the list fails.
  LogCapture log;
  // Only the winter skin has a cape, and the private skin was copied from the default one, so the
  // lookup finds nothing and the call logs the slot's name.
  change->ChangeTexture(anim, "cape", stripes, 8, 0, false);
  EXPECT_TRUE(log.Contains("Not attachment found for slot: cape"));
  // The slot has a single attachment, so 0 is the only valid index and 1 throws.
  EXPECT_THROW(change->ChangeTexture(anim, "hat", stripes, 8, 1, false), std::out_of_range);
  change->ChangeTexture(anim, "tail", stripes, 8, 0, false);
  EXPECT_FALSE(change->m_slotDict.count("tail"));

  // Emptying the changed hat gives the private skin its own hat back.
  change->ChangeTexture(anim, "hat", nullptr, 8, 0, false);
  // As with the other component, the old material is gone only once a frame has ended.
  Step();
  EXPECT_FALSE(material->IsAlive());
  EXPECT_FALSE(change->m_AttachmentDict.count({hatIndex, "hat"}));
  // The very attachment from before the first change is back, not a copy that looks like it.
  EXPECT_EQ(SlotOf("hat")->attachment(), oldHat);
}

TEST_F(SkinsTest, SwitchingSkinsKeepsOnlyTheChangedPieces) {
  auto* change = girl->AddComponent<SkelvaAttachmentChange2>();
  auto data = anim->skeleton()->data();
  auto winter = data->FindSkin("winter");
  const int hatIndex = SlotOf("hat")->data.index, capeIndex = SlotOf("cape")->data.index;
  // Taken before the switch, to show afterwards that an entry nobody changed is still the same
  // object.
  const auto winterCape = winter->GetAttachment(capeIndex, "cape");
  change->ChangeTexture(anim, "hat", stripes, 8, 0, false);
  change->ChangeTexture(anim, "head", stripes, 8, 0, false);
  // Read from the private skin while it is still worn; the copy in the winter skin is compared
  // with it below.
  const auto changedHead = change->customSkin->GetAttachment(SlotOf("head")->data.index, "head");

  // The renderer may be null here: the skin still changes on the one the earlier calls were given.
  change->ChangeSkin(nullptr, "winter", true, true);
  // The skeleton wears the data's own winter skin, not a copy. The changed pieces are therefore
  // written into shared data, and another character using the same data would find them there too.
  EXPECT_EQ(anim->skeleton()->skin(), winter);
  auto hat = std::dynamic_pointer_cast<RegionAttachment>(winter->GetAttachment(hatIndex, "hat"));
  ASSERT_TRUE(hat);
  EXPECT_EQ(hat->region->page->material->mainTexture(), stripes);  // a copy of the changed hat
  EXPECT_EQ(SlotOf("hat")->attachment(), hat);
  // The head is changed too: the winter skin gets a linked copy of it.
  auto head = std::dynamic_pointer_cast<MeshAttachment>(winter->GetAttachment(SlotOf("head")->data.index, "head"));
  ASSERT_TRUE(head);
  EXPECT_NE(head, changedHead);
  // Sharing the timeline attachment is what lets deform animations made for the original head move
  // the copy as well.
  EXPECT_EQ(head->timelineAttachment, static_cast<const MeshAttachment*>(changedHead.get())->timelineAttachment);
  // Entries that were not changed stay as the data has them.
  EXPECT_EQ(winter->GetAttachment(capeIndex, "cape"), winterCape);
  // The winter skin has no body and is given none; the slot shows the default skin's body because
  // the lookup falls back on it.
  EXPECT_FALSE(winter->GetAttachment(SlotOf("body")->data.index, "body"));
  EXPECT_EQ(SlotOf("body")->attachment(), Default("body"));

  LogCapture log;
  // An unknown name changes nothing: the skeleton keeps the winter skin and the failure is only
  // logged.
  change->ChangeSkin(nullptr, "summer", true, false);
  EXPECT_EQ(anim->skeleton()->skin(), winter);
  EXPECT_TRUE(log.Contains("no skin summer"));
}

TEST_F(SkinsTest, CachedPicturesAreTrimmedToTheirOriginalSizeAndTheirReferencesGoBackWithTheComponent) {
  auto* change = girl->AddComponent<SkelvaAttachmentChange2>();
  auto data = ResourcesManager::Load<DynamicAssetData>("Assets/MainApp/Textures/Stripes.asset");
  ASSERT_TRUE(data);
  // This form takes the data asset and fetches the picture through the cache, which counts one
  // reference for the slot.
  change->ChangeTexture2(anim, "hat", data, 8, 0);
  EXPECT_EQ(Count(kStripesPath), 1);
  auto hat = std::dynamic_pointer_cast<RegionAttachment>(SlotOf("hat")->attachment());
  ASSERT_TRUE(hat);
  // The region remembers the untrimmed size and the place of the pixels in it, so the picture sits
  // where it did before its border was cut away.
  EXPECT_EQ(hat->region->originalWidth, 40);
  EXPECT_EQ(hat->region->originalHeight, 30);
  EXPECT_FLOAT_EQ(hat->region->offsetX, 6.f);
  EXPECT_FLOAT_EQ(hat->region->offsetY, 4.f);
  // The size comes from the untrimmed picture: 40 and 30 pixels at 0.01 give 0.4 and 0.3.
  EXPECT_FLOAT_EQ(hat->width, 0.4f);
  EXPECT_FLOAT_EQ(hat->height, 0.3f);
  // The packed 20 x 20 pixels sit 6 and 4 pixels into the untrimmed 40 x 30 picture.
  EXPECT_NEAR(hat->offset[0], -0.2f + 0.06f, 1e-5f);
  // The hat's centre is at y = 0.14; half the untrimmed height down and 4 pixels up again puts the
  // lower edge at 0.14 - 0.15 + 0.04 = 0.03.
  EXPECT_NEAR(hat->offset[1], 0.14f - 0.15f + 0.04f, 1e-5f);
  // The right edge is the left one, -0.14, plus the 20 pixels that were packed: 0.06, not the 0.2
  // an untrimmed picture would reach.
  EXPECT_NEAR(hat->offset[4], -0.2f + 0.06f + 0.2f, 1e-5f);
  const auto material = change->m_slotDict.at("hat");
  // The material is named after the file without its extensions, while the texture itself keeps
  // the full file name.
  EXPECT_EQ(material->name(), "StripesSkelva/Sprite/Unlit");
  EXPECT_EQ(material->GetTexture("_MainTex")->name(), "Stripes.png.bytes");

  // The same picture on a second slot counts again, so each changed slot holds a reference of its
  // own.
  change->ChangeTexture2(anim, "shoe", data, 8, 0);
  EXPECT_EQ(Count(kStripesPath), 2);
  // The pack has no such file, so the load fails and the slot must keep what it shows.
  auto missing = std::make_shared<DynamicAssetData>();
  missing->path = "Assets/MainApp/Textures/Missing.png.bytes";
  change->ChangeTexture2(anim, "body", missing, 8, 0);
  EXPECT_EQ(SlotOf("body")->attachment(), Default("body"));
  // Null data on a slot that was never changed leaves it alone, too.
  change->ChangeTexture2(anim, "body", nullptr, 8, 0);
  EXPECT_EQ(SlotOf("body")->attachment(), Default("body"));
  // Destroyed at once, so the count can be read without a frame in between. Both references, the
  // hat's and the shoe's, must have been given back.
  engine::DestroyImmediate(change);
  EXPECT_EQ(Count(kStripesPath), 0);
}

// The hat's rectangle of the first page's render texture, rows from the top.
Color32 HatPixel(const engine::RenderTexture& rt) { return rt.row(48)[16]; }

// The character has two atlas pages, and each gets a render texture that stands in for it. A cover
// asked for earlier has to wait, since it is drawn into one of these textures.
TEST_F(SkinsTest, ClothCoversWaitUntilEveryPageHasItsRenderTexture) {
  auto plain = std::make_shared<Texture2D>(8, 8);
  // 64 pixels fill the 8 x 8 texture with one colour, so any pixel of the hat's rectangle can show
  // the cover.
  std::vector<Color32> px(64, kPurple);
  plain->SetPixels32(px);
  plain->Apply();
  auto* cloth = girl->AddComponent<SkelvaClothRender>();
  cloth->ChangeTexture(anim->skeleton(), anim, "hat", plain);  // asked for in the frame it was made
  EXPECT_FALSE(cloth->isAwake);
  bool coveredEarly = false;
  // Runs until the component is ready and the cover can be seen, or for 10 frames at most, so a
  // cover that never comes fails the checks below instead of hanging the test.
  for (int frame = 0; frame < 10 && !(cloth->isAwake && !cloth->m_RenderTextures.empty() &&
                                      HatPixel(*cloth->m_RenderTextures[0]) == kPurple);
       ++frame) {
    Step();
    // Checked after every frame, because a cover drawn too soon could not be told from a proper
    // one once the loop has ended.
    if (!cloth->isAwake && !cloth->m_RenderTextures.empty() && HatPixel(*cloth->m_RenderTextures[0]) == kPurple)
      coveredEarly = true;
    // As long as one of the two pages lacks its render texture, the component must not call itself
    // ready.
    if (cloth->m_RenderTextures.size() < 2) {
      EXPECT_FALSE(cloth->isAwake);
    }
  }
  EXPECT_FALSE(coveredEarly);
  ASSERT_TRUE(cloth->isAwake);
  ASSERT_EQ(cloth->m_Materials.size(), 2u);
  ASSERT_EQ(cloth->m_RenderTextures.size(), 2u);
  ASSERT_EQ(cloth->m_Textures.size(), 2u);
  // A reference is enough: later covers are drawn into this same texture, so the checks further
  // down see their result through it.
  const auto& rt = *cloth->m_RenderTextures[0];
  EXPECT_EQ(HatPixel(rt), kPurple);
  EXPECT_EQ(rt.row(16)[16], support::kBody);  // the rest of the page as it was
  EXPECT_EQ(rt.row(16)[48], support::kHead);
  EXPECT_EQ(cloth->m_RenderTextures[1]->row(4)[4], support::kBow);
  // The renderer draws the page through the copy that holds the render texture.
  EXPECT_EQ(anim->CustomMaterialOverride.at(PageMaterial()), cloth->m_Materials[0]);
  // The copy samples the render texture, so a cover drawn there shows on the character without
  // touching the page's own material or picture.
  EXPECT_EQ(cloth->m_Materials[0]->mainTexture(), cloth->m_RenderTextures[0]);
  EXPECT_EQ(anim->BuildParts()[0].material, cloth->m_Materials[0]);

  // The index is that of the page that holds the region, so it also picks the matching entry of
  // m_RenderTextures; -1 means no page has that name.
  EXPECT_EQ(cloth->GetRenderTextureIndex("hat"), 0);
  EXPECT_EQ(cloth->GetRenderTextureIndex("bow"), 1);
  EXPECT_EQ(cloth->GetRenderTextureIndex("nothing"), -1);
  EXPECT_FALSE(cloth->Cover("nothing", plain));
  EXPECT_EQ(cloth->GetAtlasRegion("bow")->page->name, "extra_page.png");

  // Once ready, the two-argument form covers at once (here the body, with the stripes).
  cloth->ChangeTexture("body", stripes);
  // Unscaled, column 9 would be in a white stripe (9 / 4 = 2, even). Purple there shows that the
  // 20-pixel picture is stretched over the body's region.
  EXPECT_EQ(rt.row(16)[1], kWhite);
  EXPECT_EQ(rt.row(16)[9], kPurple);
  cloth->UnloadAssetWithCloth();
  EXPECT_TRUE(cloth->m_Textures.empty());
}

// Both attachment components sit on one character, and the script works with one after the other.
TEST_F(SkinsTest, ScriptsChangeSlotsAndSkins) {
  girl->AddComponent<SkelvaAttachmentChange>();
  girl->AddComponent<SkelvaAttachmentChange2>();
  // Registered before the state is made, so the script finds the skin types in it.
  RegisterToolkitSkinsBindings();
  engine::lua::State lua;
  lua.SetGlobal("Stripes", std::static_pointer_cast<engine::Texture>(stripes));
  auto sprite = engine::Sprite::Create(stripes, engine::Rect(0, 0, 20, 20), engine::Vector2(0.5f, 0.5f));
  lua.SetGlobal("StripeSprite", sprite);
  // In Lua the pair of slot index and attachment name becomes one string key, so "2:hat" is the
  // hat in slot 2. The second half passes two slots but one sprite: pcall catches the error, so
  // the script can go on to look at what was changed before it.
  auto r = lua.DoString(R"lua(
    local girl = host.engine.GameObject.Find("Girl")
    local anim = girl:GetComponent("SkeletonAnimation")
    local change = girl:GetComponent("SkelvaAttachmentChange2")
    change:ChangeTexture(anim, "hat", Stripes, 8, 0, false)
    Changed = change.m_AttachmentDict["2:hat"]
    SkinName = anim.Skeleton.Skin.Name
    HatMaterial = change.m_slotDict["hat"].name
    change:ChangeSkin(anim, "winter", true, false)
    WinterHat = anim.Skeleton:GetSlotAttachment("hat").Region.material.name
    Lerp = host.SkelvaAttachmentChange2.InverseLerp(2, 6, 5)
    Applied = anim.ApplyCount

    local plain = girl:GetComponent("SkelvaAttachmentChange")
    local ok, err = pcall(function()
      plain:ChangeTexture(anim.Skeleton, anim, {"body", "head"}, {StripeSprite})
    end)
    ListFailed = not ok
    ListError = tostring(err)
    BodyTexture = plain.m_slotDict["body"].mainTexture.name
    HeadChanged = plain.m_slotDict["head"] ~= nil
  )lua", "skins");
  ASSERT_TRUE(r.ok()) << r.error().message << "\n" << r.error().traceback;
  EXPECT_EQ(lua.Get<std::string>("Changed").value_or(""), "hat");
  EXPECT_EQ(lua.Get<std::string>("SkinName").value_or(""), "custom skin");
  EXPECT_EQ(lua.Get<std::string>("HatMaterial").value_or(""), "stripesSkelva/Sprite/Unlit");
  EXPECT_EQ(lua.Get<std::string>("WinterHat").value_or(""), "stripesSkelva/Sprite/Unlit");
  // (5 - 2) / (6 - 2) = 0.75.
  EXPECT_FLOAT_EQ(lua.Get<float>("Lerp").value_or(0), 0.75f);
  // Still one after the switch to the winter skin, so only the making of the private skin applied
  // the animation.
  EXPECT_EQ(lua.Get<int>("Applied").value_or(0), 1);
  // The list is worked through in order and not undone on failure: the body has its new picture,
  // the head, which had no sprite, is unchanged.
  EXPECT_TRUE(lua.Get<bool>("ListFailed").value_or(false));
  EXPECT_NE(lua.Get<std::string>("ListError").value_or("").find("no sprite for slot \"head\""), std::string::npos)
      << lua.Get<std::string>("ListError").value_or("");
  EXPECT_EQ(lua.Get<std::string>("BodyTexture").value_or(""), "stripes");
  EXPECT_FALSE(lua.Get<bool>("HeadChanged").value_or(true));
}

TEST_F(SkinsTest, ScriptsCoverClothOnceThePagesAreReady) {
  auto* cloth = girl->AddComponent<SkelvaClothRender>();
  // The script covers the hat at once, so every page must have its render texture before it runs.
  ASSERT_TRUE(StepUntil([&] { return cloth->isAwake; }));
  RegisterToolkitSkinsBindings();
  engine::lua::State lua;
  auto plain = std::make_shared<Texture2D>(4, 4);
  plain->SetPixels32(std::vector<Color32>(16, kPurple));
  plain->Apply();
  lua.SetGlobal("Plain", std::static_pointer_cast<engine::Texture>(plain));
  auto r = lua.DoString(R"lua(
    local cloth = host.engine.GameObject.Find("Girl"):GetComponent("SkelvaClothRender")
    Index = cloth:GetRenderTextureIndex("bow")
    Width = cloth:GetAtlasRegion("hat").width
    cloth:ChangeTexture("hat", Plain)
    Pages = #cloth.m_RenderTextures
    cloth:UnloadAssetWithCloth()
    Left = #cloth.m_Textures
  )lua", "cloth");
  ASSERT_TRUE(r.ok()) << r.error().message << "\n" << r.error().traceback;
  // The defaults given to value_or are values the script cannot produce, so a global that was
  // never set fails the check.
  EXPECT_EQ(lua.Get<int>("Index").value_or(-9), 1);
  EXPECT_EQ(lua.Get<int>("Width").value_or(0), 32);
  EXPECT_EQ(lua.Get<int>("Pages").value_or(0), 2);
  EXPECT_EQ(lua.Get<int>("Left").value_or(-1), 0);
  // The cover stays after the script has unloaded the textures it was made from, because its
  // pixels are already in the render texture.
  EXPECT_EQ(HatPixel(*cloth->m_RenderTextures[0]), kPurple);
}

TEST_F(SkinsTest, TheCharacterWithASwappedHatMatchesGolden) {
  engine::Screen::SetResolution(96, 96);
  auto* cameraGo = GameObject::Create("Camera");
  cameraGo->transform()->set_position(engine::Vector3(0, 0, -10));
  auto* camera = cameraGo->AddComponent<engine::Camera>();
  camera->orthographic = true;
  // Half the height in units, so the square screen of 96 x 96 shows one unit each way around the
  // origin, close to one screen pixel per picture pixel.
  camera->orthographicSize = 0.5f;
  camera->clearFlags = engine::CameraClearFlags::SolidColor;
  camera->backgroundColor = engine::Color(0.75f, 0.85f, 0.95f, 1.f);
  auto* change = girl->AddComponent<SkelvaAttachmentChange2>();
  change->ChangeTexture(anim, "hat", stripes, 8, 0, false);
  // The frame draws the scene; the picture is read from the screen after it, so the swap has to
  // come first.
  Step();
  engine::testing::ExpectGolden("tests/toolkit/golden", "skin_swap", *engine::SceneRenderer::screen());
}

}  // namespace skins_test

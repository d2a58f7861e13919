// The skeleton runtime over real files: a character's page picture, atlas,
// skeleton JSON and data asset read as built-in resources; skins, the setup
// pose, private skin copies, clones and the renderer's pieces.
#include <memory>
#include <string>

#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/RenderTexture.h"
#include "engine/core/Screen.h"
#include "engine/skeleton/SkeletonRenderer.h"
#include "engine/testing/WorldTest.h"
#include "tests/engine/skeleton/skeleton_support.h"

namespace skeleton_test {

using namespace engine;
using namespace engine::skeleton;

// Each test starts from the same chain: the support header's files are written as resources, the
// data asset is loaded from them, and its parsed skeleton data is kept next to it. The tests then
// compare the parsed values, shared attachment pointers and drawn pixels with numbers that follow
// from those files. Parsed data is shared, while a Skeleton built from it holds its own skin and
// slot attachments, so most tests build a fresh Skeleton and look entries up in the data by slot
// index.
class SkeletonTest : public engine::testing::WorldTest {
 protected:
  // The order matters: the types are registered and the files written before the load that needs
  // them. A failed ASSERT here also keeps the test body from running, so the tests may use asset
  // and data without checking them.
  void SetUp() override {
    WorldTest::SetUp();
    RegisterRenderTypes();
    RegisterSkeletonTypes();
    skeleton_support::WriteCharacter([this](const std::string& p, const std::string& b) { WriteResource(p, b); });
    asset = Resources::Load<SkeletonDataAsset>("Characters/girl_data");
    ASSERT_TRUE(asset);
    data = asset->GetSkeletonData();
    ASSERT_TRUE(data);
  }
  // The name must be a slot of the loaded data, because the result of FindSlot is dereferenced
  // unchecked. Skins key their attachments by this index together with a name.
  int SlotIndex(const std::string& name) const { return data->FindSlot(name)->index; }

  std::shared_ptr<SkeletonDataAsset> asset;
  std::shared_ptr<SkeletonData> data;
};

TEST_F(SkeletonTest, TheDataAssetReadsBonesSlotsSkinsAndTheAtlasRegions) {
  EXPECT_EQ(data->name, "girl");
  ASSERT_EQ(data->bones.size(), 3u);
  // Parents are stored as indices into the bone list, and "body" is bone 1.
  EXPECT_EQ(data->bones[2].parent, 1);
  // Lengths are multiplied by the data asset's scale: 30 * 0.01 = 0.30.
  EXPECT_FLOAT_EQ(data->bones[2].y, 0.30f);
  ASSERT_EQ(data->slots.size(), 6u);
  EXPECT_EQ(data->slots[2].name, "hat");
  EXPECT_EQ(data->slots[2].attachmentName, "hat");
  // The cape slot names no attachment in the JSON, which reads as an empty name and not as an
  // error.
  EXPECT_EQ(data->slots[5].attachmentName, "");
  ASSERT_TRUE(data->defaultSkin);
  ASSERT_TRUE(data->FindSkin("winter"));
  EXPECT_FALSE(data->FindSkin("summer"));
  ASSERT_EQ(data->atlases.size(), 1u);

  // Regions: pixels from the page's top-left become engine coordinates; the
  // turned shoe is 32 wide and 16 tall in the page.
  auto shoe = data->atlases[0]->FindRegion("shoe");
  ASSERT_TRUE(shoe);
  EXPECT_TRUE(shoe->rotate);
  // u and u2 are the left and right edges, 32 / 64 and (32 + 32) / 64. v is the top edge and v2
  // the bottom one, counted from the page's bottom: 1 - 32 / 64 = 0.5 and 1 - 48 / 64 = 0.25, so v
  // is the larger.
  EXPECT_FLOAT_EQ(shoe->u, 0.5f);
  EXPECT_FLOAT_EQ(shoe->u2, 1.f);
  EXPECT_FLOAT_EQ(shoe->v, 0.5f);
  EXPECT_FLOAT_EQ(shoe->v2, 0.25f);
  EXPECT_EQ(shoe->page->material->shader(), "Skelva/Sprite/Unlit");
  EXPECT_EQ(shoe->page->material->mainTexture()->name(), "girl_page");

  auto hat = std::dynamic_pointer_cast<RegionAttachment>(data->defaultSkin->GetAttachment(SlotIndex("hat"), "hat"));
  ASSERT_TRUE(hat);
  // The size comes from the attachment (32 by 16, scaled by 0.01) and not from the 32 by 32 region
  // it shows.
  EXPECT_FLOAT_EQ(hat->width, 0.32f);
  EXPECT_FLOAT_EQ(hat->height, 0.16f);
  // Corners bottom-left, top-left, top-right, bottom-right around (0, 0.14).
  EXPECT_NEAR(hat->offset[0], -0.16f, 1e-6f);
  // The hat sits at y 14, so its centre is 0.14 and half its height 0.08. That gives 0.06 for the
  // bottom corners and 0.22 for the top ones. Each corner takes two floats, which puts the
  // top-right one at 4 and 5.
  EXPECT_NEAR(hat->offset[1], 0.06f, 1e-6f);
  EXPECT_NEAR(hat->offset[4], 0.16f, 1e-6f);
  EXPECT_NEAR(hat->offset[5], 0.22f, 1e-6f);
  // The hat fills the page's lower left quarter, so both coordinates run from 0 to 0.5.
  EXPECT_FLOAT_EQ(hat->uvs[0], 0.f);   // the hat's bottom-left in the page
  EXPECT_FLOAT_EQ(hat->uvs[1], 0.f);
  EXPECT_FLOAT_EQ(hat->uvs[4], 0.5f);  // its top-right
  EXPECT_FLOAT_EQ(hat->uvs[5], 0.5f);
  auto turned = std::dynamic_pointer_cast<RegionAttachment>(data->defaultSkin->GetAttachment(SlotIndex("shoe"), "shoe"));
  ASSERT_TRUE(turned);
  // The picture's top-left corner lies at the packed rectangle's bottom-left.
  EXPECT_FLOAT_EQ(turned->uvs[2], 0.5f);
  EXPECT_FLOAT_EQ(turned->uvs[3], 0.25f);

  auto head = std::dynamic_pointer_cast<MeshAttachment>(data->defaultSkin->GetAttachment(SlotIndex("head"), "head"));
  ASSERT_TRUE(head);
  EXPECT_EQ(head->hullLength, 4);
  // This counts floats and not vertices: 4 corners with an x and a y each.
  EXPECT_EQ(head->worldVerticesLength, 8);
  EXPECT_EQ(head->edges.size(), 8u);
  ASSERT_EQ(head->uvs.size(), 8u);
  // The JSON gives mesh coordinates within the region, with v counted downwards. The head's region
  // covers u 0.5 to 1 and v 1 to 0.5 of the page, so (0, 0) becomes (0.5, 1) and (1, 1) becomes
  // (1, 0.5).
  EXPECT_FLOAT_EQ(head->uvs[0], 0.5f);  // the top-left of the head's region
  EXPECT_FLOAT_EQ(head->uvs[1], 1.f);
  EXPECT_FLOAT_EQ(head->uvs[4], 1.f);   // the bottom-right
  EXPECT_FLOAT_EQ(head->uvs[5], 0.5f);
  EXPECT_EQ(data->defaultSkin->GetAttachment(SlotIndex("box"), "box")->type(), AttachmentType::BoundingBox);
}

TEST_F(SkeletonTest, BadSkeletonTextIsRefusedWithTheReason) {
  // The good atlas is passed to each case, so a missing region is reported only where the text
  // names one the atlas lacks.
  const std::vector<std::shared_ptr<Atlas>> atlases = data->atlases;
  // Each text breaks one rule. In the mesh with two uv pairs, triangle index 2 points past
  // vertices 0 and 1. In the weighted one, the leading 1 announces one bone, which needs four more
  // numbers (bone, x, y, weight), but three follow.
  const struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {"{not json", "not a JSON object"},
      {R"({"bones": []})", "at least one bone"},
      {R"({"bones": [{"name": "a", "parent": "b"}]})", "names a parent"},
      {R"({"bones": [{"name": "a", "x": "far"}]})", "\"x\" must be a number"},
      {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "b"}]})", "names a bone"},
      {R"({"bones": [{"name": "a"}], "skins": [{"name": "default", "attachments": {"s": {}}}]})", "slot \"s\""},
      {R"({"bones": [{"name": "a"}], "slots": [{"name": "s"}],
           "skins": [{"name": "default", "attachments": {"s": {"x": {"path": "nowhere"}}}}]})", "no atlas region \"nowhere\""},
      {R"({"bones": [{"name": "a"}], "slots": [{"name": "s"}],
           "skins": [{"name": "default", "attachments": {"s": {"hat": {"type": "mesh", "uvs": [0, 0, 1, 1],
            "vertices": [0, 0, 1, 1], "triangles": [0, 1, 2]}}}}]})", "vertex it does not have"},
      {R"({"bones": [{"name": "a"}], "slots": [{"name": "s"}],
           "skins": [{"name": "default", "attachments": {"s": {"hat": {"type": "mesh", "uvs": [0, 0],
            "vertices": [1, 0, 0, 0], "bones": ["a"]}}}}]})", "truncated weighted vertices"},
      {R"({"bones": [{"name": "a"}], "slots": [{"name": "s"}],
           "skins": [{"name": "default", "attachments": {"s": {"hat": {"type": "spring"}}}}]})", "unknown type"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(SkeletonData::FromJson(c.text, atlases, 1.f, error)) << c.text;
    // Only a part of the message is compared, so its other wording may change without breaking
    // this test.
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " gave: " << error;
  }
  // The data asset logs its failure once and keeps answering null.
  engine::testing::LogCapture log;
  // An array is well-formed JSON but still not an object, so it gets the same reason as unreadable
  // text.
  WriteResource("Characters/broken_skeleton.json", "[1, 2]");
  WriteResource("Characters/broken_data.asset",
                R"({"type": "SkeletonDataAsset", "skeletonJSON": {"$asset": "Characters/broken_skeleton"}})");
  auto broken = Resources::Load<SkeletonDataAsset>("Characters/broken_data");
  // The asset itself loads; the failure shows only when its skeleton data is asked for. The second
  // call must not log again, hence the count of 1 below.
  ASSERT_TRUE(broken);
  EXPECT_FALSE(broken->GetSkeletonData());
  EXPECT_FALSE(broken->GetSkeletonData());
  EXPECT_EQ(log.Count("Skeleton data \"broken_data\": not a JSON object"), 1);
}

TEST_F(SkeletonTest, WeightedMeshVerticesFollowEveryBoneByItsWeight) {
  std::string error;
  // Weighted vertices are a bone count followed by bone, x, y and weight for each bone. Vertex 0
  // is half of a's origin (10, 0) and half of b's (0, 20), which gives (5, 10). Vertex 1 is (4, 0)
  // from b alone, so (4, 20), and vertex 2 is (0, 2) from a alone, so (10, 2). The scale of 1
  // keeps these numbers as written.
  auto weighted = SkeletonData::FromJson(R"({"bones": [{"name": "a", "x": 10}, {"name": "b", "y": 20}],
      "slots": [{"name": "s", "bone": "a", "attachment": "m"}],
      "skins": [{"name": "default", "attachments": {"s": {"m": {"type": "mesh", "path": "body", "uvs": [0, 0, 1, 0, 1, 1],
        "bones": ["a", "b"], "vertices": [2, 0, 0, 0, 0.5, 1, 0, 0, 0.5,  1, 1, 4, 0, 1,  1, 0, 0, 2, 1],
        "triangles": [0, 1, 2]}}}}]})",
                                         data->atlases, 1.f, error);
  ASSERT_TRUE(weighted) << error;
  Skeleton sk(weighted);
  // The cast is not checked at run time; it holds because the JSON declares "m" as a mesh. The raw
  // pointer relies on the slot keeping its attachment.
  auto* mesh = static_cast<const MeshAttachment*>(sk.FindSlot("s")->attachment().get());
  ASSERT_TRUE(mesh);
  const auto world = mesh->WorldVertices(sk.FindSlot("s")->bone, sk.bones());
  ASSERT_EQ(world.size(), 3u);
  EXPECT_EQ(world[0], Vector2(5, 10));  // halfway between the two bones
  EXPECT_EQ(world[1], Vector2(4, 20));
  EXPECT_EQ(world[2], Vector2(10, 2));
}

TEST_F(SkeletonTest, SkinsFallBackToTheDefaultSkinAndTheSetupPoseComesBack) {
  Skeleton sk(data);
  Slot* hat = sk.FindSlot("hat");
  ASSERT_TRUE(hat);
  // A new skeleton already shows the setup pose from the default skin. Comparing pointers proves
  // that the attachment is shared and not copied.
  EXPECT_EQ(hat->attachment(), data->defaultSkin->GetAttachment(hat->data.index, "hat"));
  EXPECT_FALSE(sk.FindSlot("cape")->attachment());
  EXPECT_FALSE(sk.FindSlot("nobody"));

  auto winter = data->FindSkin("winter");
  EXPECT_TRUE(sk.SetSkin("winter"));
  EXPECT_EQ(sk.skin(), winter);
  EXPECT_EQ(hat->attachment(), winter->GetAttachment(hat->data.index, "hat"));
  // What the new skin does not have comes from the default skin.
  EXPECT_EQ(sk.FindSlot("body")->attachment(), data->defaultSkin->GetAttachment(SlotIndex("body"), "body"));
  // Cape exists only in the winter skin, so this lookup cannot have been answered by the default
  // one.
  EXPECT_EQ(sk.GetAttachment(SlotIndex("cape"), "cape"), winter->GetAttachment(SlotIndex("cape"), "cape"));
  // An unknown name returns false and leaves the current skin in place.
  EXPECT_FALSE(sk.SetSkin("summer"));
  EXPECT_EQ(sk.skin(), winter);

  // The setup pose looks the slot's attachment name up again through the current skin, so the
  // winter hat returns and not the default one.
  hat->SetAttachment(nullptr);
  sk.SetSlotsToSetupPose();
  EXPECT_EQ(hat->attachment(), winter->GetAttachment(hat->data.index, "hat"));
}

TEST_F(SkeletonTest, AnUnsharedSkinHoldsTheDefaultEntriesSharesTheAttachmentsAndIsShownAtOnce) {
  Skeleton sk(data);
  sk.SetSkin("winter");
  AnimationState state;
  // The hat is cleared first so that its return below shows that unsharing resets the slots as
  // well as replacing the skin.
  sk.FindSlot("hat")->SetAttachment(nullptr);
  auto custom = sk.UnshareSkin(true, false, &state);
  ASSERT_TRUE(custom);
  EXPECT_EQ(sk.skin(), custom);
  EXPECT_EQ(state.applyCount(), 1);
  auto winter = data->FindSkin("winter");
  const int hat = SlotIndex("hat");
  // The winter hat wins over the default one; the default's other entries are in.
  EXPECT_EQ(custom->GetAttachment(hat, "hat"), winter->GetAttachment(hat, "hat"));
  EXPECT_EQ(custom->GetAttachment(SlotIndex("body"), "body"), data->defaultSkin->GetAttachment(SlotIndex("body"), "body"));
  // Five default entries and two winter ones make six, since both skins have a hat under the same
  // slot and name.
  EXPECT_EQ(custom->entries().size(), 6u);
  EXPECT_EQ(sk.FindSlot("hat")->attachment(), winter->GetAttachment(hat, "hat"));  // the setup pose again

  // Editing the copy leaves the data's skins alone; copies of the attachments when asked.
  custom->SetAttachment(hat, "hat", nullptr);
  EXPECT_TRUE(winter->GetAttachment(hat, "hat"));
  // This copies the custom skin, now the current one. The count stays six although the hat was set
  // to null and no default entries are asked for. With attachment copies requested, the body is
  // now a different object.
  auto own = sk.UnshareSkin(false, true, nullptr);
  EXPECT_EQ(own->entries().size(), 6u);
  EXPECT_NE(own->GetAttachment(SlotIndex("body"), "body"), data->defaultSkin->GetAttachment(SlotIndex("body"), "body"));
  EXPECT_EQ(own->AttachmentNamesForSlot(SlotIndex("cape")), std::vector<std::string>{"cape"});
}

TEST_F(SkeletonTest, LinkedMeshesShareTheParentsDeformationAndCopiesHaveTheirOwn) {
  auto head = std::dynamic_pointer_cast<MeshAttachment>(data->defaultSkin->GetAttachment(SlotIndex("head"), "head"));
  auto linked = head->NewLinkedMesh();
  EXPECT_EQ(linked->timelineAttachment, head.get());
  EXPECT_TRUE(linked->parentMesh);
  EXPECT_EQ(linked->triangles, head->triangles);
  auto again = linked->NewLinkedMesh();
  // Linking from a linked mesh leads back to the original head instead of forming a chain.
  EXPECT_EQ(again->timelineAttachment, head.get());
  EXPECT_EQ(again->parentMesh, linked->parentMesh);
  auto copy = std::static_pointer_cast<MeshAttachment>(head->Copy());
  EXPECT_EQ(copy->timelineAttachment, copy.get());
  EXPECT_FALSE(copy->parentMesh);
  EXPECT_EQ(copy->uvs, head->uvs);
}

TEST_F(SkeletonTest, TheRendererDrawsTheSlotsInOrderWithTheOverriddenMaterial) {
  // A square of 96 pixels with an orthographic size of 0.5, which is half the visible height,
  // shows one unit as 96 pixels.
  Screen::SetResolution(96, 96);
  auto* go = GameObject::Create("Girl");
  auto* anim = go->AddComponent<SkeletonAnimation>();
  // The asset has to be set before the skeleton is asked for, since the skeleton is made from it.
  anim->skeletonDataAsset = asset;
  ASSERT_TRUE(anim->skeleton());
  auto parts = anim->BuildParts();
  ASSERT_EQ(parts.size(), 1u);  // one page: one piece; the bounding box is not drawn
  // Body, head, hat and shoe give 4 vertices and 2 triangles each; the cape slot is empty.
  EXPECT_EQ(parts[0].mesh->vertexCount(), 16);
  EXPECT_EQ(parts[0].mesh->triangleCount(), 8);
  const auto page = data->atlases[0]->pages[0]->material;
  EXPECT_EQ(parts[0].material, page);

  auto* cameraGo = GameObject::Create("Camera");
  cameraGo->transform()->set_position(Vector3(0, 0, -10));
  auto* camera = cameraGo->AddComponent<Camera>();
  camera->orthographic = true;
  camera->orthographicSize = 0.5f;
  camera->clearFlags = CameraClearFlags::SolidColor;
  camera->backgroundColor = Color(0, 0, 0, 1);
  Step();
  auto screen = SceneRenderer::screen();
  // 96 pixels a unit, the origin in the middle; rows from the top.
  auto at = [&](float x, float y) {
    return screen->row(static_cast<int>(48 - y * 96))[static_cast<int>(48 + x * 96)];
  };
  EXPECT_EQ(at(0, -0.1f), skeleton_support::kBody);
  // The head's centre is at y -0.10 + 0.30 = 0.20 and it spans 0.04 to 0.36, while the body ends
  // at 0.06. So y 0.1 hits the head alone, and 0.38 below lies above it, in the hat.
  EXPECT_EQ(at(-0.1f, 0.1f), skeleton_support::kHead);
  EXPECT_EQ(at(0, 0.38f), skeleton_support::kHat);
  EXPECT_EQ(at(0.24f, -0.3f), skeleton_support::kShoe);

  // An override draws the page with another material.
  auto tinted = std::make_shared<Material>(*page);
  tinted->set_color(Color(0, 0, 0, 1));
  anim->CustomMaterialOverride[page] = tinted;
  EXPECT_EQ(anim->BuildParts()[0].material, tinted);
  Step();
  EXPECT_EQ(at(0, -0.1f), Color32(0, 0, 0, 255));
}

}  // namespace skeleton_test

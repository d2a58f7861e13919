// The panel base driven through the event system on the manual clock: the
// open and close animations with their mask, sounds and callbacks, the close
// button, growing from an origin, the layout loader and the Lua face.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/Transform.h"
#include "engine/lua/Lua.h"
#include "engine/ui/RectTransform.h"
#include "panel_support.h"
#include "panels/BasePanel.h"
#include "panels/lua/PanelBindings.h"

namespace {

using TAMSEL::MODULE::BasePanel;
using TAMSEL::MODULE::InstantiatePanel;

// A 200 x 100 body with its close button 50 pixels right of the centre, over
// a full-screen mask.
const char* kLayout = R"({"objects": [{"name": "TestPanel",
  "components": [{"type": "RectTransform", "sizeDelta": [400, 300]}, {"type": "AudioSource"},
                 {"type": "BasePanel", "container": {"$ref": "TestPanel/Container:RectTransform"},
                  "maskLayer": {"$ref": "TestPanel/Mask:RectTransform"},
                  "closeBtn": {"$ref": "TestPanel/Container/Close:Image"}}],
  "children": [
    {"name": "Mask", "active": false, "components": [{"type": "RectTransform", "sizeDelta": [400, 300]}, {"type": "Image"}]},
    {"name": "Container", "components": [{"type": "RectTransform", "sizeDelta": [200, 100]}], "children": [
      {"name": "Close", "components": [{"type": "RectTransform", "anchoredPosition": [50, 0], "sizeDelta": [40, 40]},
                                       {"type": "Image"}]}]}]}]})";

class BasePanelTest : public panel_support::PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    // The layout is written where the loader finds resources, and the tests then ask for it by its
    // name without the extension.
    WriteResource("TestPanel.prefab", kLayout);
  }
  // Places a panel on the test canvas and starts its opening, as a caller would. The returned
  // pointer dangles once the panel has closed, so tests that go that far keep a Ref and ask that
  // instead.
  BasePanel* Show(engine::Transform* origin = nullptr) {
    BasePanel* panel = InstantiatePanel<BasePanel>("TestPanel", canvas, {0, 0, 0});
    panel->mOrigin = origin;
    panel->StartRoutine(panel->Open(origin));
    return panel;
  }
  // The mask is on while the panel opens or closes and off while it rests open, so its state tells
  // which phase the panel is in.
  static bool MaskOn(BasePanel* p) { return p->maskLayer->gameObject()->activeSelf(); }
  static float BodyScale(BasePanel* p) { return p->container->localScale().x; }
};

TEST_F(BasePanelTest, OpensInPlaceThenTheCloseButtonShrinksAndDestroysIt) {
  BasePanel* panel = InstantiatePanel<BasePanel>("TestPanel", nullptr, {0, 0, 0});  // the scene's canvas
  engine::Ref<BasePanel> panelAlive = panel;  // outlives the object, unlike the pointer
  EXPECT_EQ(panel->transform()->parent(), canvas->transform());
  std::vector<std::string> calls;
  // The callbacks are set before Open is started, because its first steps run inside StartRoutine
  // and a later OnOpened would be missed. Each one records the state at the moment it is called: a
  // popup count of 0 proves that OnOpened precedes the sound, and "alive" that OnClosed precedes
  // the destruction.
  panel->OnOpened = [&] { calls.push_back("opened:" + std::to_string(Played("popup"))); };
  panel->OnClosed = [&] { calls.push_back("closed:" + std::string(IsAlive(panel) ? "alive" : "gone")); };
  panel->StartRoutine(panel->Open(nullptr));
  // The first steps run at once: mask on, body at 0, OnOpened before the sound.
  EXPECT_TRUE(MaskOn(panel));
  EXPECT_FLOAT_EQ(BodyScale(panel), 0.f);
  EXPECT_EQ(calls, std::vector<std::string>{"opened:0"});
  EXPECT_EQ(Played("popup"), 1);
  Seconds(0.25f);
  EXPECT_TRUE(MaskOn(panel)) << "still growing";
  // Together with the 0.25 seconds before, this makes 0.6 seconds, by which time the growth is
  // over and the mask is off.
  Seconds(0.35f);
  EXPECT_FLOAT_EQ(BodyScale(panel), 1.f);
  EXPECT_FALSE(MaskOn(panel)) << "open: the buttons are live";
  EXPECT_EQ(panel->mRectTransform()->anchoredPosition(), engine::Vector2(0, 0)) << "no origin: opened in place";

  // The canvas is 400 x 300 with its centre at (200, 150), and the close button sits 50 to the
  // right of it.
  Tap(250, 150);
  EXPECT_EQ(Played("close"), 1);
  EXPECT_EQ(Played("popup"), 1) << "the close sound still plays";
  EXPECT_TRUE(MaskOn(panel));
  // The shrinking starts within the tap itself, without waiting for another step.
  EXPECT_LT(BodyScale(panel), 1.f);
  Seconds(0.3f);
  EXPECT_EQ(calls, (std::vector<std::string>{"opened:0", "closed:alive"}));
  // OnClosed has already run with the panel alive; the extra step lets the destruction take place
  // before the Ref is checked.
  Step();
  EXPECT_FALSE(panelAlive);
}

TEST_F(BasePanelTest, GrowsFromItsOriginAndTheCloseGoesBackThere) {
  auto* origin = engine::GameObject::Create("Origin", canvasGo)->AddComponent<engine::ui::RectTransform>();
  origin->set_anchoredPosition({-150, -100});
  // The origin's place is kept as a world position, because the panel is compared with it in world
  // space and not by anchors.
  const engine::Vector3 originAt = origin->position();
  BasePanel* panel = Show(origin);
  engine::Ref<BasePanel> panelAlive = panel;  // outlives the object, unlike the pointer
  EXPECT_EQ(panel->mRectTransform()->position(), originAt) << "placed at the origin";
  Seconds(0.6f);
  // A panel grown from an origin comes to rest at (0, 20), while one opened without an origin
  // stays where it was placed.
  EXPECT_EQ(panel->mRectTransform()->anchoredPosition(), engine::Vector2(0, 20));
  EXPECT_FALSE(MaskOn(panel));
  panel->Close();
  // After 0.1 seconds the closing is still running with the mask on, and by 0.25 seconds in total
  // the object is gone.
  Seconds(0.1f);
  EXPECT_TRUE(MaskOn(panel));
  Seconds(0.15f);
  EXPECT_FALSE(panelAlive);
}

TEST_F(BasePanelTest, EveryShowMakesItsOwnPanelAndABusySourceStaysSilent) {
  BasePanel* a = Show();
  engine::Ref<BasePanel> aAlive = a;  // outlives the object, unlike the pointer
  BasePanel* b = Show();
  engine::Ref<BasePanel> bAlive = b;  // outlives the object, unlike the pointer
  EXPECT_NE(a, b);
  EXPECT_EQ(Played("popup"), 2) << "one sound per panel";
  // Each panel plays through its own source. A request made while that source is busy is dropped
  // and not queued, which is why the count below is 1 and not 2 after the second request.
  a->PlaySound("button");
  EXPECT_EQ(Played("button"), 0) << "the popup sound is still playing";
  Seconds(0.6f);
  a->PlaySound("button");
  EXPECT_EQ(Played("button"), 1);
  EXPECT_EQ(a->mAudioSource()->clip()->name(), "button");
  a->Close();
  Seconds(0.3f);
  EXPECT_FALSE(aAlive);
  // Closing one panel must not touch the other, which stays open with its mask off.
  EXPECT_TRUE(bAlive);
  EXPECT_FALSE(MaskOn(b));
}

TEST_F(BasePanelTest, AMissingLayoutOrPanelComponentFailsTheShow) {
  EXPECT_THROW(InstantiatePanel<BasePanel>("NoSuchPanel", canvas, {0, 0, 0}), engine::MissingReferenceError);
  // This layout loads, but its root has no panel component, so the failure comes after the object
  // has been made. The loader must then remove that object as well as throw.
  WriteResource("Plain.prefab", R"({"objects": [{"name": "Plain", "components": [{"type": "RectTransform"}]}]})");
  EXPECT_THROW(InstantiatePanel<BasePanel>("Plain", canvas, {0, 0, 0}), engine::MissingReferenceError);
  // The step lets a deferred destruction finish before the canvas's children are counted.
  Step();
  EXPECT_EQ(canvas->transform()->childCount(), 0) << "nothing left behind";
}

TEST_F(BasePanelTest, ALayoutWithoutMaskButtonOrSoundStillOpensAndCloses) {
  WriteResource("Bare.prefab", R"({"objects": [{"name": "Bare",
    "components": [{"type": "RectTransform"}, {"type": "BasePanel", "container": {"$ref": "Bare/Body:RectTransform"}}],
    "children": [{"name": "Body", "components": [{"type": "RectTransform"}]}]}]})");
  // The last argument becomes the panel's local position under its parent.
  BasePanel* panel = InstantiatePanel<BasePanel>("Bare", canvas, {0, 20, 0});
  engine::Ref<BasePanel> panelAlive = panel;  // outlives the object, unlike the pointer
  EXPECT_EQ(panel->transform()->localPosition(), engine::Vector3(0, 20, 0));
  EXPECT_EQ(panel->mAudioSource(), nullptr);
  panel->StartRoutine(panel->Open(nullptr));
  Seconds(0.6f);
  EXPECT_FLOAT_EQ(BodyScale(panel), 1.f);
  // With no mask, close button or audio source in the layout, the animations must skip those parts
  // and still run to their end, including the destruction.
  panel->Close();
  Seconds(0.3f);
  EXPECT_FALSE(panelAlive);
  EXPECT_EQ(Played(""), 0);
}

TEST_F(BasePanelTest, ScriptsOpenAPlacedPanelAndHearItClose) {
  RegisterPanelBindings();
  BasePanel* panel = InstantiatePanel<BasePanel>("TestPanel", canvas, {0, 0, 0});
  engine::Ref<BasePanel> panelAlive = panel;  // outlives the object, unlike the pointer
  // The script looks the panel up by name, so it gets one that is easy to find and differs from
  // the layout's.
  panel->gameObject()->set_name("Placed");
  engine::lua::State lua;
  // The script's local ends with this chunk, so the panel is also stored in the global Panel for
  // the later chunks. Reading OnClosed back after setting it checks that the property can be read
  // as well as written.
  ASSERT_TRUE(lua.DoString(R"(
    local panel = host.engine.GameObject.Find("Placed"):GetComponent("BasePanel")
    events = {}
    panel.OnOpened = function() events[#events + 1] = "opened" end
    panel.OnClosed = function() events[#events + 1] = "closed" end
    hasClosed = panel.OnClosed
    panel:Open(nil)
    Panel = panel
  )", "panel").ok());
  EXPECT_TRUE(lua.Get<bool>("hasClosed").value_or(false));
  Seconds(0.6f);
  ASSERT_TRUE(lua.DoString(R"(
    maskShown = Panel.maskLayer.gameObject.activeSelf
    Panel:Close()
  )", "close").ok());
  // The fallback is the wrong answer on purpose: if the script never set the value, the check
  // fails instead of passing by default.
  EXPECT_FALSE(lua.Get<bool>("maskShown").value_or(true));
  Seconds(0.3f);
  // The script still holds its reference after the panel is destroyed, and IsNull is how it finds
  // that out.
  ASSERT_TRUE(lua.DoString(R"(order = table.concat(events, ","); gone = IsNull(Panel))", "after").ok());
  EXPECT_EQ(lua.Get<std::string>("order").value_or(""), "opened,closed");
  EXPECT_TRUE(lua.Get<bool>("gone").value_or(false));
  EXPECT_FALSE(panelAlive);
}

}  // namespace

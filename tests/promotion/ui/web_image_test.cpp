// Web images: the rounded mesh (drawn and compared with a golden picture),
// the inset, and filling from an address: the fetch function first, then
// three downloads from a loopback server, pictures under 64 pixels wide refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/Golden.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasRenderer.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTypes.h"
#include "painting/lua/PaintingBindings.h"
#include "promotion/PromotionTypes.h"
#include "promotion/lua/PromotionUiBindings.h"
#include "promotion/ui/WebImage.h"
#include "tests/promotion/PromotionTest.h"

namespace web_image_test {

using namespace engine;
using namespace engine::ui;
using MoreGame::RoundCornerRawImage;
using MoreGame::WebImage;

// A picture w x h in a gradient (red across, green up).
std::shared_ptr<Texture2D> Gradient(int w, int h) {
  auto t = std::make_shared<Texture2D>(w, h);
  // Each pixel's colour depends on its place, so a shifted, flipped or stretched picture would
  // show up in the golden comparison.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      t->SetPixel(x, y, Color(static_cast<float>(x) / static_cast<float>(w), static_cast<float>(y) / static_cast<float>(h), 0.6f, 1.f));
  t->Apply();
  return t;
}

template <typename T>
T* PlaceImage(GameObject* parent, const char* name, Rect r, Vector2 pivot = {0, 0}) {
  auto* go = GameObject::Create(name, parent);
  auto* image = go->AddComponent<T>();
  auto* rt = RectOf(go);
  rt->set_anchorMin({0, 0});
  rt->set_anchorMax({0, 0});
  rt->set_pivot(pivot);
  rt->set_sizeDelta(r.size());
  // Adds the pivot's share of the size, so the image covers `r` whatever its pivot. Rect(0, 0, 40,
  // 20) with a centred pivot gets position (20, 10) and still starts at the corner.
  rt->set_anchoredPosition(r.position() + Vector2(r.width * pivot.x, r.height * pivot.y));
  return image;
}

// Combines a small canvas with the base fixture's local server. Serve gives the full address to
// hand to an image, while Asked takes just the path and tells how often the server was asked for
// it.
class WebImageTest : public promotion_test::PromotionTest {
 protected:
  void SetUp() override {
    PromotionTest::SetUp();
    RegisterUiTypes();
    RegisterPromotionTypes();
    // The same 96 x 48 as the render target in the golden test.
    Screen::SetResolution(96, 48);
    canvasGo = GameObject::Create("Canvas");
    canvas = canvasGo->AddComponent<Canvas>();
  }
  // Serves a PNG of w x h at the path.
  std::string Serve(const std::string& path, int w, int h) {
    auto png = Gradient(w, h)->EncodeToPNG();
    std::string body(png.begin(), png.end());
    // The route answers long after this function has returned, so the handler holds its own copy
    // of the bytes.
    server.AddRoute("GET", path, [body](const localserver::Request&, localserver::Response& r) {
      r.body = body;
      r.contentType = "image/png";
    });
    return server.url() + path;
  }
  std::size_t Asked(const std::string& path) const { return server.RequestsFor(path).size(); }

  GameObject* canvasGo = nullptr;
  Canvas* canvas = nullptr;
};

TEST_F(WebImageTest, RoundedCornersAreDrawnAsTheGoldenPicture) {
  auto picture = Gradient(64, 64);
  auto* wide = PlaceImage<RoundCornerRawImage>(canvasGo, "Wide", Rect(4, 4, 52, 40));
  wide->set_texture(picture);
  wide->Radius = 12;
  // A radius past half the height gives round ends.
  auto* pill = PlaceImage<RoundCornerRawImage>(canvasGo, "Pill", Rect(62, 10, 30, 20));
  pill->set_texture(picture);
  // 40 is more than a 30 x 20 image can take, so it is cut to half the shorter side, 10, and the
  // left and right ends become half circles.
  pill->Radius = 40;
  pill->TriangleNum = 20;
  RenderTexture target(96, 48, 0);
  DrawCanvas(*canvas, target, nullptr);
  engine::testing::ExpectGolden("tests/promotion/ui/golden", "round_corners", target, 2, 4);
}

TEST_F(WebImageTest, TheMeshIsACrossOfBandsAndOneFanPerCorner) {
  auto* image = PlaceImage<RoundCornerRawImage>(canvasGo, "Image", Rect(0, 0, 40, 20));
  // Radius 5 is used as it is, 30 is cut to half the height of 20, and -3 becomes 0. In the last
  // case -1 triangles means no fans, yet the bands are still set in by 6.
  struct Case {
    float radius;
    int triangles;
    float r;  // the radius drawn
  } cases[] = {{5, 10, 5}, {30, 4, 10}, {-3, 2, 0}, {6, -1, 6}};
  for (const Case& c : cases) {
    image->Radius = c.radius;
    image->TriangleNum = c.triangles;
    // Marks the mesh as out of date, so that mesh() below is built from the values just set.
    image->SetVerticesDirty();
    const VertexHelper& mesh = image->mesh();
    const int fans = c.triangles < 1 ? 0 : c.triangles;
    // Three rectangles make the cross: 12 vertices and 6 triangles. Each corner adds its triangles
    // and one vertex more than that, the fan's centre being a band vertex. With 10 triangles that
    // is 12 + 4 * 11 = 56 vertices and 3 * (6 + 40) = 138 indices.
    EXPECT_EQ(mesh.currentVertCount(), 12 + (fans ? 4 * (fans + 1) : 0)) << c.radius;
    EXPECT_EQ(mesh.currentIndexCount(), 3 * (6 + 4 * fans)) << c.radius;
    // Vertex 2 starts the top edge r in from the left; vertex 0 ends the left edge r below the top.
    EXPECT_FLOAT_EQ(mesh.vertices()[2].position.x, c.r);
    EXPECT_FLOAT_EQ(mesh.vertices()[0].position.y, 20.f - c.r);
    // The texture coordinate follows the position, so rounding cuts the picture and does not
    // squeeze it: radius 5 on a width of 40 gives 0.125.
    EXPECT_FLOAT_EQ(mesh.vertices()[2].uv0.x, c.r / 40.f);
    if (fans) {
      // The top-right fan starts pointing right and the last corner ends where the first began.
      const UIVertex& first = mesh.vertices()[12];
      EXPECT_NEAR(first.position.x, 40.f, 1e-4);
      EXPECT_NEAR(first.position.y, 20.f - c.r, 1e-4);
      const UIVertex& last = mesh.vertices().back();
      EXPECT_NEAR(last.position.x, 40.f, 1e-4);
      EXPECT_NEAR(last.position.y, c.r, 1e-4);
      EXPECT_NEAR(last.uv0.x, 1.f, 1e-5);
    }
  }
}

TEST_F(WebImageTest, TheInsetScalesAboutThePivotUnlessLargerThanTheRectangle) {
  // Mesh positions are relative to the pivot. With the pivot in the middle of a width of 40 the
  // right edge is at 20, whereas it would be at 40 with the default corner pivot.
  auto* image = PlaceImage<WebImage>(canvasGo, "Image", Rect(0, 0, 40, 20), {0.5f, 0.5f});
  image->Radius = 0;
  auto rightEdge = [&] {
    float x = -1e9f;
    for (const UIVertex& v : image->mesh().vertices()) x = std::max(x, v.position.x);
    return x;
  };
  EXPECT_FLOAT_EQ(rightEdge(), 20.f);
  image->set_extend({8, 4});
  EXPECT_FLOAT_EQ(rightEdge(), 16.f);  // 20 * 32 / 40
  // One more than the width of 40. The inset is then left out altogether, not cut down to fit, so
  // the edge returns to 20.
  image->set_extend({41, 4});
  EXPECT_FLOAT_EQ(rightEdge(), 20.f);

  image->set_texture(Gradient(64, 32));
  image->set_extend({6, 2});
  image->SetNativeSize();
  auto* rt = RectOf(image->gameObject());
  // The native size is the texture's plus the inset: 64 + 6 by 32 + 2.
  EXPECT_EQ(rt->sizeDelta(), Vector2(70, 34));
  // With both anchors on one point, sizeDelta is the real size and does not depend on the parent.
  EXPECT_EQ(rt->anchorMax(), rt->anchorMin());
}

TEST_F(WebImageTest, TheFetchFunctionComesFirstAndEachAddressIsHandledOnce) {
  const std::string a = Serve("/a.png", 64, 8);
  const std::string b = Serve("/b.png", 64, 8);
  // A texture object of its own, so the pointer checks below can tell it from anything downloaded.
  auto cached = Gradient(80, 8);
  auto* image = PlaceImage<WebImage>(canvasGo, "Image", Rect(0, 0, 40, 20));
  std::vector<std::string> fetched;
  // A texture returned here is shown without a request to the server; null sends the image on to
  // download the address.
  image->fetchImageAction = [&](const std::string& address) -> std::shared_ptr<Texture2D> {
    fetched.push_back(address);
    return address == a ? cached : nullptr;
  };
  image->url = a;
  Step(3);
  EXPECT_EQ(image->texture(), cached);
  // Three frames but one call: the address is handled when it changes, not on each frame.
  EXPECT_EQ(fetched, std::vector<std::string>({a}));
  image->url = b;
  Step(3);
  image->url = a;  // back again: picked up anew
  Step(3);
  // Only the current address is remembered, so returning to the first one asks the function again.
  EXPECT_EQ(fetched, std::vector<std::string>({a, b, a}));
  EXPECT_EQ(Asked("/a.png"), 0u);
  // b was not cached: its download started, and was let go when the address moved on.
  StepFor(2.0, 0.05f);
  // Two seconds would be enough for the abandoned download to arrive; it must not replace the
  // picture of the current address.
  EXPECT_EQ(image->texture(), cached);
}

TEST_F(WebImageTest, ANarrowPictureIsRefusedThreeTimesAndAWideOneShownAndCached) {
  // The two pictures sit on either side of the limit: 63 is one too narrow and 64 just passes. The
  // second is only 16 high, so the height plays no part.
  const std::string narrow = Serve("/narrow.png", 63, 63);
  const std::string wide = Serve("/wide.png", 64, 16);
  auto* image = PlaceImage<WebImage>(canvasGo, "Image", Rect(0, 0, 40, 20));
  std::vector<std::string> cachedAddresses;
  image->cacheImageAction = [&](const std::shared_ptr<Texture2D>& t, const std::string& address, bool release) {
    EXPECT_FALSE(release);
    EXPECT_EQ(t->width(), 64);
    cachedAddresses.push_back(address);
  };
  engine::testing::LogCapture log;
  image->url = narrow;
  StepFor(3.0, 0.05f);
  // A picture that arrives but is too narrow counts as a failed try and is asked for again, up to
  // three requests in all.
  EXPECT_EQ(Asked("/narrow.png"), 3u);
  EXPECT_EQ(log.Count("Fetching: " + narrow), 3);
  EXPECT_FALSE(image->texture());
  // The cache function never sees a refused picture.
  EXPECT_TRUE(cachedAddresses.empty());

  auto* other = PlaceImage<WebImage>(canvasGo, "Other", Rect(0, 0, 40, 20));
  // Both images share one function and one list, so the last check also confirms that nothing from
  // the narrow address was added later.
  other->cacheImageAction = image->cacheImageAction;
  other->url = wide;
  StepFor(3.0, 0.05f);
  // The first success ends the tries; the remaining time brings no further request.
  EXPECT_EQ(Asked("/wide.png"), 1u);
  ASSERT_TRUE(other->texture());
  EXPECT_EQ(other->texture()->width(), 64);
  EXPECT_TRUE(other->mIsSucceed);
  EXPECT_EQ(cachedAddresses, std::vector<std::string>({wide}));
}

TEST_F(WebImageTest, FailuresAreLoggedPerTryAndNothingIsAskedOffline) {
  server.SetFault("/gone.png", localserver::Fault::Status(404));
  // Built by hand, because Serve would add a route that answers with a good picture.
  const std::string gone = server.url() + "/gone.png";
  auto* image = PlaceImage<WebImage>(canvasGo, "Image", Rect(0, 0, 40, 20));
  engine::testing::LogCapture log;
  image->url = gone;
  StepFor(3.0, 0.05f);
  EXPECT_EQ(Asked("/gone.png"), 3u);
  // One error for each of the three tries, not a single one at the end.
  EXPECT_EQ(log.Count(LogType::Error), 3);
  EXPECT_TRUE(log.Contains("failed to fetch: " + gone + "\n"));

  Online(false);
  // The server is still running and would answer this path, so zero requests mean that the image
  // itself held back.
  const std::string wide = Serve("/offline.png", 64, 16);
  auto* offline = PlaceImage<WebImage>(canvasGo, "Offline", Rect(0, 0, 40, 20));
  offline->url = wide;
  StepFor(2.0, 0.05f);
  EXPECT_EQ(Asked("/offline.png"), 0u);
  EXPECT_FALSE(offline->texture());
}

TEST_F(WebImageTest, AScriptGivesAnAddressAndACacheFunction) {
  const std::string wide = Serve("/lua.png", 96, 16);
  PlaceImage<WebImage>(canvasGo, "Image", Rect(0, 0, 40, 20));
  engine::lua::RegisterEngineBindings();
  RegisterPaintingBindings();  // pictures
  RegisterPromotionUiBindings();
  engine::lua::State lua;
  // Set before the script runs, because the script reads Address as a global.
  lua.SetGlobal("Address", wide);
  // The address is assigned last, so the radius, the inset and the cache function are all in place
  // when the image picks it up.
  auto r = lua.DoString(R"lua(
    Image = host.engine.GameObject.Find("Canvas/Image"):GetComponent("MoreGame.WebImage")
    Image.Radius = 8
    Image.extend = host.engine.Vector2.New(4, 2)
    Image.cacheImageAction = function(texture, address, release) Cached = address; Width = texture.width end
    Image.url = Address
  )lua", "web image");
  ASSERT_TRUE(r.ok()) << r.error().message;
  StepFor(2.0, 0.05f);
  // If the function was never called the global is missing, and the fallback turns that into an
  // ordinary failed comparison.
  EXPECT_EQ(lua.Get<std::string>("Cached").value_or(""), wide);
  // Shows that the texture reaches the script as a usable object: its width is read inside the Lua
  // function.
  EXPECT_EQ(lua.Get<int>("Width").value_or(0), 96);
}

}  // namespace web_image_test

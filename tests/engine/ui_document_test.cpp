// UI components placed by documents (scenes, templates) and copied live: an
// image's fill type has a key of its own, apart from the component's "type".
#include <gtest/gtest.h>

#include "engine/assets/Document.h"
#include "engine/core/GameObject.h"
#include "engine/testing/WorldTest.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiTypes.h"

namespace ui_document_test {

using engine::testing::LogCapture;
using engine::ui::Image;
using engine::ui::ImageType;

class UiDocument : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    engine::ui::RegisterUiTypes();
  }
};

TEST_F(UiDocument, AnImageKeepsItsTypeFromADocumentAndInACopy) {
  LogCapture log;
  std::string error;
  auto doc = engine::Document::Parse(R"({"objects": [{"name": "Canvas",
      "components": [{"type": "RectTransform"}, {"type": "Canvas"}],
      "children": [{"name": "Icon", "components": [{"type": "RectTransform", "sizeDelta": [40, 20]},
                                                    {"type": "Image", "imageType": 1, "color": [1, 0.5, 0, 1]}]}]}]})",
                                     "test", &error);
  ASSERT_NE(doc, nullptr) << error;
  auto roots = engine::BuildObjects(*doc, {});
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(log.Count(engine::LogType::Error), 0);
  auto* icon = engine::GameObject::Find("Canvas/Icon");
  ASSERT_NE(icon, nullptr);
  auto* image = icon->GetComponent<Image>();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->type(), ImageType::Sliced);
  EXPECT_FLOAT_EQ(image->color().g, 0.5f);

  // A live copy writes and reads the same keys: still an image, still sliced.
  engine::GameObject* copy = engine::Instantiate(icon);
  ASSERT_NE(copy, nullptr);
  auto* copied = copy->GetComponent<Image>();
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->type(), ImageType::Sliced);
  EXPECT_EQ(log.Count(engine::LogType::Error), 0);
}

}  // namespace ui_document_test

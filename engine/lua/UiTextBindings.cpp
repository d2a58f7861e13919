// The UI text graphic for scripts: host.engine.UI.Text and its enums.
#include "engine/lua/Lua.h"
#include "engine/lua/UiBindings.h"
#include "engine/ui/Text.h"

namespace engine::lua {

using ui::Graphic;
using ui::Text;

// Relies on Graphic for color, material and the dirty methods, which is why the entry point calls
// it after the graphic bindings.
void RegisterUiTextBindings() {
  // Text is the marker here although it is bound last, after its four enums, so finding it means
  // the enums were registered too.
  if (detail::Registry::Get().FindClass(typeid(Text))) return;
  // The nine values combine three rows with three columns, row first: the bottom right corner is
  // LowerRight.
  Enum<TextAnchor>("engine.TextAnchor")
      .Value("UpperLeft", TextAnchor::UpperLeft)
      .Value("UpperCenter", TextAnchor::UpperCenter)
      .Value("UpperRight", TextAnchor::UpperRight)
      .Value("MiddleLeft", TextAnchor::MiddleLeft)
      .Value("MiddleCenter", TextAnchor::MiddleCenter)
      .Value("MiddleRight", TextAnchor::MiddleRight)
      .Value("LowerLeft", TextAnchor::LowerLeft)
      .Value("LowerCenter", TextAnchor::LowerCenter)
      .Value("LowerRight", TextAnchor::LowerRight);
  Enum<FontStyle>("engine.FontStyle")
      .Value("Normal", FontStyle::Normal)
      .Value("Bold", FontStyle::Bold)
      .Value("Italic", FontStyle::Italic)
      .Value("BoldAndItalic", FontStyle::BoldAndItalic);
  Enum<HorizontalWrapMode>("engine.HorizontalWrapMode")
      .Value("Wrap", HorizontalWrapMode::Wrap)
      .Value("Overflow", HorizontalWrapMode::Overflow);
  // Both wrap enums have an Overflow value, but they are distinct types under distinct script
  // names, so use the one that matches the property being set.
  Enum<VerticalWrapMode>("engine.VerticalWrapMode")
      .Value("Truncate", VerticalWrapMode::Truncate)
      .Value("Overflow", VerticalWrapMode::Overflow);
  // Every property up to resizeTextForBestFit writes through a setter, so the C++ object is told
  // of each change. The preferred sizes are read-only and call into the object on each read, so a
  // script that needs one repeatedly can keep it in a local until the text or font changes.
  Bind<Text>("engine.UI.Text")
      .Base<Graphic>()
      .Property("text", &Text::text, &Text::set_text)
      .Property("font", &Text::font, &Text::set_font)
      .Property("fontSize", &Text::fontSize, &Text::set_fontSize)
      .Property("fontStyle", &Text::fontStyle, &Text::set_fontStyle)
      .Property("lineSpacing", &Text::lineSpacing, &Text::set_lineSpacing)
      .Property("supportRichText", &Text::supportRichText, &Text::set_supportRichText)
      .Property("alignment", &Text::alignment, &Text::set_alignment)
      .Property("horizontalOverflow", &Text::horizontalOverflow, &Text::set_horizontalOverflow)
      .Property("verticalOverflow", &Text::verticalOverflow, &Text::set_verticalOverflow)
      .Property("resizeTextForBestFit", &Text::resizeTextForBestFit, &Text::set_resizeTextForBestFit)
      .Property("preferredWidth", [](Text& t) { return t.preferredWidth(); })
      .Property("preferredHeight", [](Text& t) { return t.preferredHeight(); });
}

}  // namespace engine::lua

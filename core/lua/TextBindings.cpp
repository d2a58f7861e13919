/*
 * Gives Lua the font type, the word pair record, the text lookup and the language helper, so that
 * scripts can fetch localized text and check whether a font can show it.
 */
#include "core/lua/TextBindings.h"

#include "core/I18N.h"
#include "engine/lua/Lua.h"
#include "engine/text/Font.h"
#include "engine/text/Utf8.h"

namespace lua = engine::lua;

void RegisterTextBindings() {
  lua::Bind<engine::Font>("engine.Font")
      .Base<engine::Object>()
      .Property("familyName", &engine::Font::familyName)
      // The first character of the text (UTF-8).
      .Method("HasCharacter", [](engine::Font& f, const std::string& c) {
        // Decoding comes first because one character may take several bytes: "é" is C3 A9 in UTF-8
        // but the single code point U+00E9.
        const std::u32string cps = engine::text::DecodeUtf8(c);
        // Empty text gives no code points, and the check answers false before cps[0] is read.
        return !cps.empty() && f.HasCharacter(cps[0]);
      });
  lua::Record<WordPair>("WordPair").Field("key", &WordPair::key).Field("en", &WordPair::en).Field("zh", &WordPair::zh);
  lua::Bind<I18N>("I18N")
      .StaticMethod("Get", &I18N::Get)
      .StaticMethod("Font", &I18N::Font)
      .StaticProperty("isChinese", [] { return I18N::isChinese(); })
      .StaticMethod("GetRandomPromoteGame", &I18N::GetRandomPromoteGame);
  // currentLanguage is read afresh on each access and has no setter here; scripts call SetLanuage
  // instead.
  lua::Bind<LocalizeUtil>("LocalizeUtil")
      .StaticProperty("currentLanguage", [] { return LocalizeUtil::currentLanguage; })
      .StaticMethod("SetLanuage", &LocalizeUtil::SetLanuage)
      .StaticMethod("GetLanguage", &LocalizeUtil::GetLanguage)
      .StaticMethod("IsChinese", &LocalizeUtil::IsChinese);
}

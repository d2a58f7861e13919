// Settings and the shared helpers for scripts.
#include "core/lua/CoreBindingParts.h"

namespace lua = engine::lua;

namespace core_parts {

// Binds the settings records, the runtime debug component and the settings reader. There is no
// guard here against a second run: RegisterCoreBindings calls this only when CoroutineManager is
// not yet in the registry, so it should be reached through that function.
void BindSettings() {
  // The binder is kept in a named variable so that it can be handed to Describe on the next line.
  auto pair = lua::Record<keyValuePair>("keyValuePair");
  // The record adds its own fields to the binder, so its field list is kept in keyValuePair and a
  // new field needs no edit here.
  keyValuePair::Describe(pair);

  // The eight positions run clockwise from the top left corner to the left edge. Scripts know an
  // enumerator only by the name given here, so a new one needs its own Value line.
  lua::Enum<RuntimeDebug::CommandPosEnum>("RuntimeDebug.CommandPosEnum")
      .Value("LeftTop", RuntimeDebug::CommandPosEnum::LeftTop)
      .Value("Top", RuntimeDebug::CommandPosEnum::Top)
      .Value("RightTop", RuntimeDebug::CommandPosEnum::RightTop)
      .Value("Right", RuntimeDebug::CommandPosEnum::Right)
      .Value("RightBottom", RuntimeDebug::CommandPosEnum::RightBottom)
      .Value("Bottom", RuntimeDebug::CommandPosEnum::Bottom)
      .Value("LeftBottom", RuntimeDebug::CommandPosEnum::LeftBottom)
      .Value("Left", RuntimeDebug::CommandPosEnum::Left);
  // CreateRuntimeCommand is static and called on the class; the other entries need a component
  // instance. The fields are bound by member pointer, so renaming a C++ member breaks the build
  // here, while the quoted name is what scripts depend on and can stay as it is.
  lua::Bind<RuntimeDebug>("RuntimeDebug")
      .Base<engine::Component>()
      .StaticMethod("CreateRuntimeCommand", &RuntimeDebug::CreateRuntimeCommand)
      .Field("areaRatio", &RuntimeDebug::areaRatio)
      .Field("CommandPositions", &RuntimeDebug::CommandPositions)
      .Field("areaInPixel", &RuntimeDebug::areaInPixel)
      .Field("currentInx", &RuntimeDebug::currentInx)
      .Field("IsSomethingEnabled", &RuntimeDebug::IsSomethingEnabled)
      .Event("OnEnableStateChanged", &RuntimeDebug::OnEnableStateChanged)
      .Method("SetOnEnableStateChangedCallback", &RuntimeDebug::SetOnEnableStateChangedCallback);

  // The fields come from the record's own list, so Lua sees what is stored.
  auto settings = lua::Bind<SettingAsset>("SettingAsset");
  // The binding is split into statements because Describe takes the binder as an argument and so
  // cannot stand inside a method chain. The three statements extend the same SettingAsset binding.
  settings.Base<engine::ScriptableObject>();
  SettingAsset::Describe(settings);
  settings.Method("GetCopyRightString", &SettingAsset::GetCopyRightString)
      .Method("GetBaseUrl", &SettingAsset::GetBaseUrl);

  // new returns a shared_ptr, so the reader lives for as long as something holds it.
  // ScriptableObject is a static property that needs no reader, and its lambda asks SettingReader
  // again on each read.
  lua::Bind<SettingReader>("SettingReader")
      .StaticMethod("new", [] { return std::make_shared<SettingReader>(); })
      .StaticProperty("ScriptableObject", [] { return SettingReader::ScriptableObject(); })
      .Method("ScriptableObjectAssetNameInResources", &SettingReader::ScriptableObjectAssetNameInResources)
      .Method("SubGameScriptableObjectAssetNameInResources", &SettingReader::SubGameScriptableObjectAssetNameInResources);
}

// Binds the helper classes, the hashing, the shared constants and the network lookup. Extensions,
// CryptUtils, G and NetWorkUtils get static entries only, so scripts use them through the class
// and never need an object. A name bound twice is a pair of overloads: GetHierarchyPath takes a
// GameObject or a Transform, and Md5 takes text with or without an encoding. As with BindSettings,
// the guard against a second run is in RegisterCoreBindings.
void BindHelpers() {
  using TollbrookMain::Extensions;
  // Failures (a bad number, a missing folder) become Lua errors with the reason.
  lua::Bind<Extensions>("TollbrookMain.Extensions")
      .StaticMethod("ToFloatArray", [](std::string_view s, std::string_view d) { return Extensions::ToFloatArray(s, d); })
      .StaticMethod("ToIntArray", [](std::string_view s, std::string_view d) { return Extensions::ToIntArray(s, d); })
      .StaticMethod("DeleteDirectory", [](const std::string& dir) { Extensions::DeleteDirectory(dir); })
      .StaticMethod("MoveDirectory", [](std::string_view from, std::string_view to) { Extensions::MoveDirectory(from, to); })
      .StaticMethod("GetHierarchyPath", [](const engine::GameObject* go) { return Extensions::GetHierarchyPath(go); })
      .StaticMethod("GetHierarchyPath", [](const engine::Transform* t) { return Extensions::GetHierarchyPath(t); })
      .StaticMethod("FindByHierarchyPath", &Extensions::FindByHierarchyPath)
      .StaticMethod("OnUpClick", &Extensions::OnUpClick)
      .StaticMethod("CountCornersVisibleFrom", &Extensions::CountCornersVisibleFrom)
      .StaticMethod("IsFullyVisibleFrom", &Extensions::IsFullyVisibleFrom)
      .StaticMethod("IsVisibleFrom", &Extensions::IsVisibleFrom);

  // These values are the second argument of the longer Md5 form below. The choice matters because
  // a digest depends on bytes, not characters: "A" is the single byte 41 in UTF-8 and ASCII but
  // the two bytes 41 00 in UTF-16LE.
  lua::Enum<TAMSEL::Encoding>("TAMSEL.Encoding")
      .Value("UTF8", TAMSEL::Encoding::UTF8)
      .Value("ASCII", TAMSEL::Encoding::ASCII)
      .Value("UTF16LE", TAMSEL::Encoding::UTF16LE);
  // A Lua string is text and bytes at once: Md5 of a string hashes its bytes.
  lua::Bind<TAMSEL::CryptUtils>("TAMSEL.CryptUtils")
      .StaticMethod("Md5", [](std::string_view text) { return TAMSEL::CryptUtils::Md5(text); })
      .StaticMethod("Md5",
                    [](std::string_view text, TAMSEL::Encoding encoding) { return TAMSEL::CryptUtils::Md5(text, encoding); })
      .StaticMethod("Md5FromFile", [](const std::string& path) { return TAMSEL::CryptUtils::Md5FromFile(path); })
      .StaticMethod("CRC32", [](const std::vector<std::uint8_t>& bytes) { return TAMSEL::CryptUtils::CRC32(bytes); })
      .StaticMethod("Encode", &TAMSEL::CryptUtils::Encode);

  // The reusable waits reach Lua as wait objects of the same length.
  auto wait = [](const engine::WaitForSeconds& w) { return [&w] { return lua::WaitValue::Seconds(w.seconds); }; };
  // Each wait(...) call returns a getter that holds a reference to the wait object in G and builds
  // a new WaitValue from its seconds on every read. The argument must therefore outlive the
  // binding: a member of G does, a temporary would leave the reference dangling. The URLs are
  // static properties like the waits, while the other constants are static fields bound by
  // address. IsCacheValid and GetDateString go through lambdas, which fix what a script passes:
  // one path, and nothing.
  lua::Bind<G>("G")
      .StaticProperty("QuarterSeconds", wait(G::QuarterSeconds))
      .StaticProperty("HalfSeconds", wait(G::HalfSeconds))
      .StaticProperty("OneSecond", wait(G::OneSecond))
      .StaticProperty("TwoSeconds", wait(G::TwoSeconds))
      .StaticProperty("ThreeSeconds", wait(G::ThreeSeconds))
      .StaticProperty("FiveSeconds", wait(G::FiveSeconds))
      .StaticProperty("TenSeconds", wait(G::TenSeconds))
      .StaticField("SPEED_LIMITATION", &G::SPEED_LIMITATION)
      .StaticField("CACHE_DATA_HOURS", &G::CACHE_DATA_HOURS)
      .StaticProperty("BASE_PROMOTE_URL", &G::BASE_PROMOTE_URL)
      .StaticProperty("AD_URL_INTERSITIAL", &G::AD_URL_INTERSITIAL)
      .StaticProperty("AD_ICON_ENTRY_URL", &G::AD_ICON_ENTRY_URL)
      .StaticProperty("BASE_URL", &G::BASE_URL)
      .StaticProperty("AD_URL_MANAGE_INFO", &G::AD_URL_MANAGE_INFO)
      .StaticProperty("REPORT_BASE_URL", &G::REPORT_BASE_URL)
      .StaticProperty("REPORT_URL_AD", &G::REPORT_URL_AD)
      .StaticField("AD_ACTION_GET", &G::AD_ACTION_GET)
      .StaticField("AD_ACTION_BUFFER", &G::AD_ACTION_BUFFER)
      .StaticField("AD_ACTION_SHOW", &G::AD_ACTION_SHOW)
      .StaticField("AD_ACTION_CLICK", &G::AD_ACTION_CLICK)
      .StaticField("AD_ACTION_INSTALL", &G::AD_ACTION_INSTALL)
      .StaticField("GAME_ACTION_LAUNCH", &G::GAME_ACTION_LAUNCH)
      .StaticField("GAME_ACTION_INSTALL", &G::GAME_ACTION_INSTALL)
      .StaticField("GAME_ACTION_ACTIVE", &G::GAME_ACTION_ACTIVE)
      .StaticField("GAME_ACTION_SESSION_IN", &G::GAME_ACTION_SESSION_IN)
      .StaticField("GAME_ACTION_SESSION_OUT", &G::GAME_ACTION_SESSION_OUT)
      .StaticField("AD_SOURCE_INNER", &G::AD_SOURCE_INNER)
      .StaticField("AD_SOURCE_OUTER", &G::AD_SOURCE_OUTER)
      .StaticField("AD_SOURCE_MOREGAME", &G::AD_SOURCE_MOREGAME)
      .StaticField("AD_SHOW_TYPE_SPLASH", &G::AD_SHOW_TYPE_SPLASH)
      .StaticField("AD_SHOW_TYPE_BANNER", &G::AD_SHOW_TYPE_BANNER)
      .StaticField("AD_SHOW_TYPE_INTER", &G::AD_SHOW_TYPE_INTER)
      .StaticField("AD_SHOW_TYPE_VIDEO", &G::AD_SHOW_TYPE_VIDEO)
      .StaticField("AD_SHOW_TYPE_FLOAT", &G::AD_SHOW_TYPE_FLOAT)
      .StaticField("AD_SHOW_TYPE_MOREGAME_BUTTON_MAIN_ENTRY", &G::AD_SHOW_TYPE_MOREGAME_BUTTON_MAIN_ENTRY)
      .StaticField("AD_SHOW_TYPE_MOREGAME_BUTTON_GAME_OWN", &G::AD_SHOW_TYPE_MOREGAME_BUTTON_GAME_OWN)
      .StaticField("AD_SHOW_TYPE_MOREGAME_PROMOTION", &G::AD_SHOW_TYPE_MOREGAME_PROMOTION)
      .StaticMethod("IsCacheValid", [](const std::string& path) { return G::IsCacheValid(path); })
      .StaticMethod("GetDateString", [] { return G::GetDateString(); })
      .StaticProperty("DEFAULT_URL_ANDROID", &G::DEFAULT_URL_ANDROID);

  // GetIP is bound by address with no wrapper, so its C++ parameter list is what scripts must
  // supply, and a changed signature changes the script interface too.
  lua::Bind<NetWorkUtils>("NetWorkUtils").StaticMethod("GetIP", &NetWorkUtils::GetIP);
  // The nested enum is registered under its class name and a dot, the same pattern as
  // RuntimeDebug.CommandPosEnum.
  lua::Enum<NetWorkUtils::ADDRESSFAM>("NetWorkUtils.ADDRESSFAM")
      .Value("IPv4", NetWorkUtils::ADDRESSFAM::IPv4)
      .Value("IPv6", NetWorkUtils::ADDRESSFAM::IPv6);
}

}  // namespace core_parts

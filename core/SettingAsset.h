#pragma once
// The app's build-time switches: one settings record in the built-in
// resources ("SettingAsset", or a sub-game's "SubGameSettingAsset"). The
// field names are the stored format.
#include <string>
#include <vector>

#include "core/RuntimeDebug.h"
#include "engine/assets/Asset.h"
#include "engine/assets/Serialization.h"
#include "engine/core/Application.h"

struct keyValuePair {
  std::string key;
  std::string value;
  // Read by the serialiser and the Lua binding alike, as for SettingAsset.
  template <typename F>
  static void Describe(F& f) {
    f.Field("key", &keyValuePair::key).Field("value", &keyValuePair::value);
  }
};

class SettingAsset : public engine::ScriptableObject {
 public:
  engine::SystemLanguage Language = engine::SystemLanguage::English;
  bool isSingleGameApp = false;
  bool isLoadFromAssetBundle = false;
  std::string GameName = "GameTemplate";
  std::string MainAppName = "plumfield";
  bool isUseProductionServerInDebug = false;
  std::vector<std::string> nativeInstallGame;
  bool IsNeedHotFix = true;
  bool IsRealtimeHotFix = false;
  bool IsStaging = true;
  bool IsEducationalApp = false;
  bool IsUsingServer = false;
  bool IsClearCache = false;
  std::vector<keyValuePair> PromoteGames;
  bool IsLogEnabled = false;
  std::vector<RuntimeDebug::CommandPosEnum> CommandPostions;
  bool IsParentControlEnable = false;
  bool showHealthNotice = false;
  bool showTamselGameCode = false;
  // Publishing approval and rights lines; every app replaces the placeholders.
  std::string code1 = "ISBN 000-0-0000-0000-0";
  std::string code2 = "(0000)0000";
  std::string code3 = "新出审[0000]0000号";
  std::string code4 = "著作权人：示例公司";
  std::string code5 = "出版单位：示例出版社";
  std::string code6 = "审批文号：国新出审[0000]0000号";
  std::string BaseUrl;
  std::string RootFolder;
  std::string BuildTime;
  bool IsLoadFromWeb = false;
  // The hot-fix publisher's Ed25519 public key, 64 hex digits. Empty: no
  // hot-fix package is unpacked and no hot-fix command runs.
  std::string HotfixPublicKey;

  // "{0} {1} {2}\n{3} {4} {5}" with code6, code3, code2, code1, code4, code5.
  std::string GetCopyRightString() const;
  // BaseUrl + "/" + RootFolder + "/" + BuildTime + "/".
  std::string GetBaseUrl() const;

  // The stored fields, listed once: the serialiser (engine::Fields) and the
  // Lua binding (engine::lua::Bind) both read this list. F is anything with a
  // chaining Field(name, member).
  template <typename F>
  static void Describe(F& f) {
    f.Field("Language", &SettingAsset::Language)
        .Field("isSingleGameApp", &SettingAsset::isSingleGameApp)
        .Field("isLoadFromAssetBundle", &SettingAsset::isLoadFromAssetBundle)
        .Field("GameName", &SettingAsset::GameName)
        .Field("MainAppName", &SettingAsset::MainAppName)
        .Field("isUseProductionServerInDebug", &SettingAsset::isUseProductionServerInDebug)
        .Field("nativeInstallGame", &SettingAsset::nativeInstallGame)
        .Field("IsNeedHotFix", &SettingAsset::IsNeedHotFix)
        .Field("IsRealtimeHotFix", &SettingAsset::IsRealtimeHotFix)
        .Field("IsStaging", &SettingAsset::IsStaging)
        .Field("IsEducationalApp", &SettingAsset::IsEducationalApp)
        .Field("IsUsingServer", &SettingAsset::IsUsingServer)
        .Field("IsClearCache", &SettingAsset::IsClearCache)
        .Field("PromoteGames", &SettingAsset::PromoteGames)
        .Field("IsLogEnabled", &SettingAsset::IsLogEnabled)
        .Field("CommandPostions", &SettingAsset::CommandPostions)
        .Field("IsParentControlEnable", &SettingAsset::IsParentControlEnable)
        .Field("showHealthNotice", &SettingAsset::showHealthNotice)
        .Field("showTamselGameCode", &SettingAsset::showTamselGameCode)
        .Field("code1", &SettingAsset::code1)
        .Field("code2", &SettingAsset::code2)
        .Field("code3", &SettingAsset::code3)
        .Field("code4", &SettingAsset::code4)
        .Field("code5", &SettingAsset::code5)
        .Field("code6", &SettingAsset::code6)
        .Field("BaseUrl", &SettingAsset::BaseUrl)
        .Field("RootFolder", &SettingAsset::RootFolder)
        .Field("BuildTime", &SettingAsset::BuildTime)
        .Field("IsLoadFromWeb", &SettingAsset::IsLoadFromWeb)
        .Field("HotfixPublicKey", &SettingAsset::HotfixPublicKey);
  }
};


#pragma once
// Facts only the native part knows, and the packaged files it holds. The
// shell installs the hooks at start-up (InstallNativeFacts); core and the
// layers above read them here, without depending on the shell's utilities.
//
//   std::string version = NativeFacts::AppVersionName();
//   std::string shipped = NativeFacts::PackagedText("summary.json");
#include <exception>
#include <functional>
#include <string>

#include "engine/core/Application.h"
#include "engine/core/Log.h"

struct NativeFacts {
  using Fact = std::function<std::string()>;
  static inline Fact channelName, bundleId, appVersionName, deviceId, osFullName;
  // The channel's language (Chinese or English).
  static inline std::function<engine::SystemLanguage()> channelLanguage;
  // A text file of the packaged read-only data folder by its relative path;
  // "" (and logged) when there is none.
  static inline std::function<std::string(const std::string& path)> packagedText;

  // The hook's answer. A hook that is missing gives the fallback; one that
  // throws is logged as "<who>: asking the native part for the <what> failed: ..."
  // and gives the fallback too.
  template <typename T>
  static T Ask(const std::function<T()>& hook, const char* who, const char* what, T fallback) {
    if (!hook) return fallback;
    try {
      return hook();
    } catch (const std::exception& e) {
      engine::Log::Errorf("{}: asking the native part for the {} failed: {}", who, what, e.what());
      return fallback;
    }
  }

  // The readers content uses; without the native part: "unknown" for the
  // channel, "" for the rest, English.
  static std::string ChannelName();
  static std::string AppVersionName();
  static std::string DeviceId();  // advertising id, else the vendor id
  static std::string OsFullName();
  static engine::SystemLanguage ChannelLanguage();
  static std::string PackagedText(const std::string& path);
};

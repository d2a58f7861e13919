/*
 * Hands each host hook to Ask with a fallback: "unknown" for the channel, English for the language
 * and empty text for the rest.
 */
#include "core/NativeFacts.h"

std::string NativeFacts::ChannelName() { return Ask<std::string>(channelName, "NativeFacts", "channel name", "unknown"); }
std::string NativeFacts::AppVersionName() { return Ask<std::string>(appVersionName, "NativeFacts", "app version", ""); }
std::string NativeFacts::DeviceId() { return Ask<std::string>(deviceId, "NativeFacts", "device id", ""); }
std::string NativeFacts::OsFullName() { return Ask<std::string>(osFullName, "NativeFacts", "system name", ""); }

engine::SystemLanguage NativeFacts::ChannelLanguage() {
  return Ask(channelLanguage, "NativeFacts", "channel language", engine::SystemLanguage::English);
}

// This hook takes an argument, so it is tested here instead of through Ask; without it the result
// is empty.
std::string NativeFacts::PackagedText(const std::string& path) {
  if (!packagedText) {
    engine::Log::Error("NativeFacts: no reader for the packaged file " + path);
    return "";
  }
  return packagedText(path);
}

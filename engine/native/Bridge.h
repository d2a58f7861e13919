#pragma once
// The phone's Java bridge, as the host calls it: static Java methods taking an
// action code and a text, answering text. On this desktop build a stand-in
// answers from a JSON table and records every call, and "native" messages are
// delivered to scene objects by name on the next frame.
//
// Table form (LoadTable / LoadTableFile):
//   {"answers": {"zn.utils.KPLibraryAndroidOrvane": {"18": "1.0.0", "126": "google"},
//                "com.tamsel.jni.ChannelUtils": {"1101": "Y"}},
//    "replies": {"51": ["0#$#1#$#54", "1#$#1#$#53", "0#$#1#$#55"]},
//    "channelName": "google", "packageName": "com.x", "appVersion": "1.0.0",
//    "deviceUID": "abc", "rewardedVideoReady": true, "networkAvailable": false}
// "answers" maps a Java class and an action code to the text a returning call
// gets. "replies" maps an action code (of any class) to messages that each
// call with that code sends, in order, on the next frame, to the method
// "Native_Callback" of the object "_KPLibraryOrvane_". The other keys are
// shortcuts for answers of "zn.utils.KPLibraryAndroidOrvane": channelName 126,
// packageName 73, appVersion 18, deviceUID 105, rewardedVideoReady 52
// ("1"/"0"), networkAvailable 64 ("Y"/"N").
//
// A call with no answer in the table (and any call before a table is loaded)
// answers the empty text, as a build without the native part does. Methods
// whose name contains "void" return nothing and always answer "".
// Main thread only.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace engine::native {

class Bridge {
 public:
  struct Call {
    std::string javaClass;
    std::string method;
    int action = 0;
    std::optional<int> callbackTag;
    std::string param;
    int frame = 0;  // Time::frameCount() when the call was made
  };

  // The object and method the stand-in's replies are addressed to.
  static constexpr const char* kCallbackObject = "_KPLibraryOrvane_";
  static constexpr const char* kCallbackMethod = "Native_Callback";

  static std::string CallStatic(const std::string& javaClass, const std::string& method, int action,
                                const std::string& param);
  // The form with a callback tag ("android_callaction_void_callback").
  static std::string CallStatic(const std::string& javaClass, const std::string& method, int action,
                                int callbackTag, const std::string& param);

  // Every call so far, oldest first. The log keeps the latest calls only
  // (a long-running player would otherwise grow it without end).
  static const std::vector<Call>& Calls();
  static void ClearCalls();

  // Replaces the whole table. Bad entries are logged and skipped; a value that
  // is not an object leaves the table as it was. False when anything was wrong.
  static bool LoadTable(const nlohmann::json& table);
  // Reads the table from a JSON file; a missing or unreadable file is logged
  // and leaves the table as it was.
  static bool LoadTableFile(const std::string& path);
  static void SetAnswer(const std::string& javaClass, int action, const std::string& text);
  static void SetReplies(int action, std::vector<std::string> messages);

  // The engine's message-by-object-name path: on the next frame the object
  // named objectName (when one is active) gets SendMessage(method, text).
  static void SendMessage(const std::string& objectName, const std::string& method, const std::string& text);

  // Forgets the table, the call log and replies not yet delivered (also run
  // by World::Reset).
  static void Reset();
};

}  // namespace engine::native

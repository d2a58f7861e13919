#pragma once
// The client of the coloring upload server: the install report (one per app
// run, on the helper's first frame), drawing messages that scripts build as
// JSON, finished drawings uploaded as PNG files in a multipart form, and the
// server's time. The helper lives on its own hidden object
// "__Upload__Data__Helper__", made by Init and kept across scene loads.
// Everything runs on the main thread as routines over web requests; results
// are only logged, except the time, which goes to a callback.
//
//   UploadDataHelper::Init();
//   UploadDataHelper::UploadMessage(UploadDataHelper::GetUrl(UploadType::DrawMessage), R"({"pattern": "p1"})");
//   UploadDataHelper::GetDateTime([](const std::string& now) { Show(now); });
//
// Where the servers are is a deployment setting (SetServers); the paths below
// them are fixed.
#include <functional>
#include <memory>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include "core/ServerAddresses.h"
#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/net/WebRequest.h"

namespace engine {
class Texture2D;
}

namespace Game::ColoringDraw::Data {

enum class UploadType { Image = 0, DrawMessage = 1, InstallMessage = 2, Time = 3 };

// The install report; members are sent in this order, all as text.
struct InstallData {
  std::string bundleId;
  std::string deviceCode;
  std::string channel;
  std::string language;
  std::string platform;
  std::string os;
  std::string deviceType;
  std::string appVersion;
  std::string configVersion;

  static void Describe(engine::Fields<InstallData>& f) {
    f.Field("bundleId", &InstallData::bundleId)
        .Field("deviceCode", &InstallData::deviceCode)
        .Field("channel", &InstallData::channel)
        .Field("language", &InstallData::language)
        .Field("platform", &InstallData::platform)
        .Field("os", &InstallData::os)
        .Field("deviceType", &InstallData::deviceType)
        .Field("appVersion", &InstallData::appVersion)
        .Field("configVersion", &InstallData::configVersion);
  }
};

// The time reply; code 200 means data holds the server's time text.
struct TimeRequest {
  int code = 0;
  std::string message;
  std::string data;

  static void Describe(engine::Fields<TimeRequest>& f) {
    f.Field("code", &TimeRequest::code).Field("message", &TimeRequest::message).Field("data", &TimeRequest::data);
  }
};

class UploadDataHelper : public engine::Component {
 public:
  // A message waiting to be resent.
  struct SJson {
    std::string url;
    std::string jsonStr;
  };
  // A form waiting to be resent (nothing consumes these).
  struct SForm {
    std::string url;
    engine::MultipartForm form;
  };

  static constexpr const char* kObjectName = "__Upload__Data__Helper__";
  static constexpr const char* kNotInit = "Update Data Helper Is Not Init!";

  static constexpr const char* _imgUrl = "/client/img/upload";
  static constexpr const char* _drawUrl = "/client/log/color";
  static constexpr const char* _installUrl = "/client/log/install";
  static constexpr const char* _timeUrl = "/client/server/time";
  static constexpr const char* _preBundleId = "com.tamsel.";
  static constexpr const char* kBasePath = "/glimmer205";
  static constexpr const char* kTestBasePath = "/glimmer";

  // Where the upload servers are (hosts without a trailing slash). A debug
  // build talks to the development server unless the settings record's
  // isUseProductionServerInDebug is set; a release build always to the
  // production server.
  using Servers = ServerAddresses;
  static Servers DefaultServers() { return {"https://upload.tamsel.invalid", "http://192.168.1.10:8080"}; }
  static const Servers& servers();
  static void SetServers(Servers servers);

  // The production and development base addresses: host + fixed path.
  static std::string _baseUrl();
  static std::string _baseTestUrl();

  // Seconds between two resends of queued messages.
  static inline float ResentIntervals = 1.f;
  // Every request ends after this many seconds (a server that never
  // answers: the post logs its failure, the time falls back to the local
  // clock). Deployment setting; a world reset restores it.
  static constexpr int kDefaultRequestTimeoutSeconds = 10;
  static inline int RequestTimeoutSeconds = kDefaultRequestTimeoutSeconds;

  std::queue<SJson> qJson;
  std::queue<SForm> qForm;

  // Makes the helper's object when no live helper exists; logs
  // "UploadDataHelper Init!" every time.
  static void Init();
  // Init when needed; the live helper.
  static UploadDataHelper* GetInstance();
  // The live helper, null before Init (or after it was destroyed).
  static UploadDataHelper* _instance();

  // "com.tamsel." + the product name in lower case.
  static std::string GetBundleId();
  // The app's version without its dots, then "0": 1.10.2 -> "11020".
  static std::string GetConfVersion();
  // The base address + the type's path; the base address alone for a value
  // outside 0..3.
  static std::string GetUrl(UploadType type);
  static std::string GetUrl(int type);

  // Posts a JSON text; a text that is not a JSON object or array is dropped
  // without a log line.
  static void UploadMessage(const std::string& url, const std::string& value);
  static void UploadMessage(const std::string& url, const char* value) { UploadMessage(url, std::string(value)); }
  // Posts a value serialised to JSON.
  static void UploadMessage(const std::string& url, const engine::Json& value);
  // Posts a record (one with Describe) serialised by its field names.
  template <typename T>
    requires engine::HasDescribe<T>
  static void UploadMessage(const std::string& url, const T& value) {
    engine::Json json;
    try {
      engine::WriteContext ctx;
      engine::Serial<T>::Write(json, value, ctx);
    } catch (const std::exception& e) {
      engine::Log::Error(e.what());
      return;
    }
    UploadMessage(url, json);
  }

  // Uploads a drawing: the text fields, then the texture as "<name>.png".
  static void UploadTexture(const std::string& patternCode, const std::string& themeCode, const std::string& endTime,
                            const std::shared_ptr<engine::Texture2D>& texture);

  // The server's time text to callback; the device's local time
  // ("yyyy-MM-dd HH:mm:ss") when the request fails or the reply is not a
  // success.
  static void GetDateTime(std::function<void(const std::string&)> callback);

  // url + "?" (or "&" when url has a "?") + key=value pairs joined by "&",
  // keys and values percent-encoded.
  static std::string CreateGetData(const std::string& url, const std::vector<std::pair<std::string, std::string>>& values);

  // GETs the address and logs how it ended and the reply.
  engine::Routine Get(std::string address);
  void AddJsonToQueue(const std::string& url, const std::string& json);
  void AddFormToQueue(const std::string& url, const engine::MultipartForm& form);
  // Every ResentIntervals seconds, while online, passes one queued message
  // to UploadMessage.
  engine::Routine DOResent();

  // The device's local time as "yyyy-MM-dd HH:mm:ss".
  static std::string LocalTimeText();
  // The install report as the first frame sends it.
  static InstallData MakeInstallData();

  void Start() override;

 private:
  // bodyForLog is what the log shows of the body.
  void StartPost(const std::string& url, std::string body, const std::string& bodyForLog);
  engine::Routine PostJson(std::string url, std::string body);
  engine::Routine PostForm(std::string url, engine::MultipartForm form);
  // Sends the request and logs how it went (the reply text too).
  engine::Routine Post(std::shared_ptr<engine::WebRequest> request, std::string url);
  engine::Routine FetchTime(std::string url, std::function<void(const std::string&)> callback);
};

}  // namespace Game::ColoringDraw::Data

/*
 * Answers five promotion routes with scripted replies and serves generated pictures and filler
 * videos from the same loopback server. The constructor installs one handler for each route; a
 * request then goes through Next, which hands out the oldest queued reply or, when none waits, the
 * standing one. Script, Queue and Next share one mutex, because requests are answered on the
 * server's threads. The reply builders register the pictures and videos they mention while they
 * build the text, so its addresses work as soon as it is returned.
 */
#include "tools/localserver/PromotionRoutes.h"

#include <nlohmann/json.hpp>

#include <utility>
#include <vector>

#include "engine/math/Color.h"
#include "engine/render/ImageCodec.h"

namespace localserver {

namespace {

// The seed is a running hash kept to 8 bits: "ab" gives 97 * 31 + 98 = 3105, which is 33 modulo
// 256. Its first pixel is then red 33, green 222, blue 99. The same name gives the same pixels
// each time, while two names may share a seed.
std::string Png(const std::string& name) {
  std::uint8_t seed = 0;
  for (char c : name) seed = static_cast<std::uint8_t>(seed * 31 + static_cast<std::uint8_t>(c));
  const int size = 128;
  std::vector<engine::Color32> pixels(size * size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      pixels[y * size + x] = {static_cast<std::uint8_t>(seed + x), static_cast<std::uint8_t>(255 - seed + y),
                              static_cast<std::uint8_t>(seed * 3), 255};
  auto bytes = engine::image::EncodePng(pixels.data(), size, size, false);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// The base address is read once, here, so the server must already be listening for later addresses
// to carry its real port. The handlers keep this pointer, so the object has to live as long as
// requests for these paths can arrive.
PromotionRoutes::PromotionRoutes(LocalServer& server) : server_(server), base_(server.url()) {
  for (Route route : {Route::Icons, Route::Interstitial, Route::Report, Route::Track, Route::Domestic}) {
    server_.AddRoute(route == Route::Domestic ? "GET" : "POST", Path(route),
                     [this, route](const Request&, Response& response) {
                       Reply reply = Next(route);
                       response.status = reply.status;
                       response.body = std::move(reply.body);
                       response.contentType = "application/json";
                     });
  }
  // Standing replies from the start, so that a route answers something sensible before a test
  // scripts it.
  scripted_[Route::Icons] = {200, R"({"act":0,"msg":"off","data":{"appInfo":[]}})"};
  scripted_[Route::Interstitial] = {200, R"({"act":0,"msg":"none"})"};
  scripted_[Route::Report] = {200, R"({"act":1,"msg":"ok","data":null})"};
  scripted_[Route::Track] = {200, R"({"code":0})"};
  scripted_[Route::Domestic] = {200, "ok"};
}

std::string PromotionRoutes::Path(Route route) {
  switch (route) {
    case Route::Icons: return "/promote_app/more/icon_info/v1";
    case Route::Interstitial: return "/promote_app/cross/ad_info/v1";
    case Route::Report: return "/v2/promo";
    case Route::Track: return "/track.do";
    case Route::Domestic: return "/cn/installs.do/quillmere/1160";
  }
  // Reached only with a value outside the enumerators.
  return "/";
}

void PromotionRoutes::Script(Route route, Reply reply) {
  std::lock_guard lock(mutex_);
  scripted_[route] = std::move(reply);
}

// Queued replies are used in the order they were added, one for each request, ahead of the
// standing reply.
void PromotionRoutes::Queue(Route route, Reply reply) {
  std::lock_guard lock(mutex_);
  queued_[route].push_back(std::move(reply));
}

// With 400 and 500 queued and 200 scripted, four requests get 400, 500, 200, 200. The standing
// reply is copied and stays; a queued one is moved out and gone.
PromotionRoutes::Reply PromotionRoutes::Next(Route route) {
  std::lock_guard lock(mutex_);
  auto& queue = queued_[route];
  if (!queue.empty()) {
    Reply reply = std::move(queue.front());
    queue.pop_front();
    return reply;
  }
  return scripted_[route];
}

// The PNG is made once and the handler keeps its own copy. The name enters the address as it
// stands, without percent encoding.
std::string PromotionRoutes::AddPicture(const std::string& name) {
  const std::string png = Png(name);
  server_.AddRoute("GET", kPicturePrefix + name, [png](const Request&, Response& response) {
    response.body = png;
    response.contentType = "image/png";
  });
  return base_ + kPicturePrefix + name;
}

// The body is the letter v repeated, so it tests transfers and not playback. The count must not be
// negative, since the cast would turn it into a huge size.
std::string PromotionRoutes::AddVideo(const std::string& name, long long bytes) {
  const std::string body(static_cast<std::size_t>(bytes), 'v');
  server_.AddRoute("GET", kVideoPrefix + name, [body](const Request&, Response& response) {
    response.body = body;
    response.contentType = "video/mp4";
  });
  return base_ + kVideoPrefix + name;
}

// A count of 2 registers four pictures: icon1_high.png, icon1.png, icon2_high.png and icon2.png. A
// count of 0 gives an empty list.
std::string PromotionRoutes::IconReply(int act, int count) {
  nlohmann::ordered_json icons = nlohmann::ordered_json::array();
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i + 1);
    icons.push_back({{"markType", "ad"},
                     {"roundAngle", 24},
                     {"highIconUrl", AddPicture("icon" + n + "_high.png")},
                     {"lowIconUrl", AddPicture("icon" + n + ".png")},
                     {"appLaunchUrl", "market://details?id=com.tamsel.game" + n},
                     {"appName", "Game " + n}});
  }
  nlohmann::ordered_json reply = {{"act", act}, {"msg", "ok"}, {"data", {{"appInfo", icons}}}};
  return reply.dump();
}

std::string PromotionRoutes::PictureInterstitialReply(const std::string& name) {
  nlohmann::ordered_json reply = {
      {"act", 1},
      {"msg", "ok"},
      {"data",
       {{"appLink", "https://store.example.invalid/" + name}, {"appName", "Picture " + name}, {"appId", "com.tamsel." + name},
        {"materialType", "pic"}, {"icon", AddPicture(name + "_icon.png")}, {"linkType", "store"},
        {"appLaunchUrl", "market://details?id=com.tamsel." + name}, {"videoJumpDelay", 0}, {"isVideoSkip", false},
        {"materials", {{"pic", AddPicture(name + ".png")}}}}}};
  return reply.dump();
}

std::string PromotionRoutes::VideoInterstitialReply(const std::string& name, long long bytes) {
  nlohmann::ordered_json reply = {
      {"act", 1},
      {"msg", "ok"},
      {"data",
       {{"appLink", "https://store.example.invalid/" + name}, {"appName", "Video " + name}, {"appId", "com.tamsel." + name},
        {"materialType", "vid"}, {"linkType", "store"}, {"appLaunchUrl", "market://details?id=com.tamsel." + name},
        {"videoJumpDelay", 2.5}, {"isVideoSkip", true},
        {"materials",
         {{"vid", AddVideo(name + ".mp4", bytes)}, {"name", name}, {"pic", AddPicture(name + "_end.png")},
          {"desc", "A video of " + name}}}}}};
  return reply.dump();
}

// The report, track and domestic routes keep the replies they have, and replies already queued
// still go first.
void PromotionRoutes::UseSampleReplies() {
  Script(Route::Icons, {200, IconReply(1, 2)});
  Script(Route::Interstitial, {200, PictureInterstitialReply("sample_inter")});
}

}  // namespace localserver

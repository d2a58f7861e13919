#pragma once
// The promotion, report and tracking routes of the local server, with
// scripted replies, so tests and the sample run talk to loopback only.
//
//   localserver::PromotionRoutes routes(server);
//   routes.Script(PromotionRoutes::Route::Icons, {200, PromotionRoutes::IconReply(1, server.url(), 2)});
//   routes.Script(PromotionRoutes::Route::Report, {500, "down"});   // every later request
//   routes.Queue(PromotionRoutes::Route::Track, {400, "bad"});       // the next request only
//   server.RequestsFor(PromotionRoutes::Path(PromotionRoutes::Route::Report));   // what arrived
//
// Besides the POST routes it serves the pictures and videos it is given:
// AddPicture(name) answers "/promote_app/pictures/<name>" with a 128 x 128 PNG
// coloured by the name, AddVideo(name, n) "/promote_app/videos/<name>" with n
// bytes. A slow reply is the server's own fault (SetFault(path,
// Fault::StallBeforeHeaders())).
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "tools/localserver/LocalServer.h"

namespace localserver {

class PromotionRoutes {
 public:
  enum class Route { Icons, Interstitial, Report, Track, Domestic };
  struct Reply {
    int status = 200;
    std::string body;
  };
  static constexpr const char* kPicturePrefix = "/promote_app/pictures/";
  static constexpr const char* kVideoPrefix = "/promote_app/videos/";

  // Adds the routes to the server; the server must outlive the routes' use.
  explicit PromotionRoutes(LocalServer& server);
  PromotionRoutes(const PromotionRoutes&) = delete;
  PromotionRoutes& operator=(const PromotionRoutes&) = delete;

  static std::string Path(Route route);
  // The reply of every later request of the route (after queued ones).
  void Script(Route route, Reply reply);
  // A reply for the next request only.
  void Queue(Route route, Reply reply);
  // Serves a picture or a video; the answer is its address.
  std::string AddPicture(const std::string& name);
  std::string AddVideo(const std::string& name, long long bytes);

  // Ready-made replies: an icon reply with `count` icons served here; a
  // picture or a video interstitial served here.
  std::string IconReply(int act, int count);
  std::string PictureInterstitialReply(const std::string& name);
  std::string VideoInterstitialReply(const std::string& name, long long bytes);
  // Replies the sample run uses for every route.
  void UseSampleReplies();

 private:
  Reply Next(Route route);

  LocalServer& server_;
  std::string base_;
  std::mutex mutex_;
  std::map<Route, Reply> scripted_;
  std::map<Route, std::deque<Reply>> queued_;
};

}  // namespace localserver

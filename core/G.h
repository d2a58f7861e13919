#pragma once
// G: values several subsystems share. Reusable waits for routines, the hot-fix
// download speed limit, the freshness of cached promotion data, the promotion
// and report endpoints with their event words, and two small date helpers.
//
//   co_await G::OneSecond;
//   auto url = G::AD_URL_INTERSITIAL();
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "core/NativeFacts.h"
#include "engine/core/Routine.h"

class G {
 public:
  // Deployment settings: where the servers are. Hosts without a trailing slash.
  struct Settings {
    std::string promoteServer = "https://promote.tamsel.invalid";
    std::string moreGamesServer = "https://moregames.tamsel.invalid";
    std::string reportServer = "https://report.tamsel.invalid";
    std::string storePageOfMakersApps = "https://store.tamsel.invalid";
  };
  static const Settings& settings();
  static void SetSettings(Settings settings);

  // Reusable waits, shared by every routine that awaits them.
  static const engine::WaitForSeconds QuarterSeconds;
  static const engine::WaitForSeconds HalfSeconds;
  static const engine::WaitForSeconds OneSecond;
  static const engine::WaitForSeconds TwoSeconds;
  static const engine::WaitForSeconds ThreeSeconds;
  static const engine::WaitForSeconds FiveSeconds;
  static const engine::WaitForSeconds TenSeconds;

  // Handed to the resumable downloader by the hot-fix updater.
  static inline std::int64_t SPEED_LIMITATION = 400;
  // Cached promotion data up to this age counts as fresh.
  static constexpr int CACHE_DATA_HOURS = 24;

  // Endpoints: the server from the settings plus a fixed path.
  static std::string BASE_PROMOTE_URL();
  static std::string AD_URL_INTERSITIAL();
  static std::string AD_ICON_ENTRY_URL();
  static std::string BASE_URL();
  static std::string AD_URL_MANAGE_INFO();
  static std::string REPORT_BASE_URL();
  static std::string REPORT_URL_AD();

  // Report actions.
  static constexpr const char* AD_ACTION_GET = "get";
  static constexpr const char* AD_ACTION_BUFFER = "buffer";
  static constexpr const char* AD_ACTION_SHOW = "show";
  static constexpr const char* AD_ACTION_CLICK = "click";
  static constexpr const char* AD_ACTION_INSTALL = "install";
  // Game actions.
  static constexpr const char* GAME_ACTION_LAUNCH = "launch";
  static constexpr const char* GAME_ACTION_INSTALL = "install";
  static constexpr const char* GAME_ACTION_ACTIVE = "active";
  static constexpr const char* GAME_ACTION_SESSION_IN = "sessionIn";
  static constexpr const char* GAME_ACTION_SESSION_OUT = "sessionOut";
  // Sources.
  static constexpr const char* AD_SOURCE_INNER = "inner";
  static constexpr const char* AD_SOURCE_OUTER = "outer";
  static constexpr const char* AD_SOURCE_MOREGAME = "moregame";
  // Show types.
  static constexpr const char* AD_SHOW_TYPE_SPLASH = "splash";
  static constexpr const char* AD_SHOW_TYPE_BANNER = "banner";
  static constexpr const char* AD_SHOW_TYPE_INTER = "inter";
  static constexpr const char* AD_SHOW_TYPE_VIDEO = "video";
  static constexpr const char* AD_SHOW_TYPE_FLOAT = "float";
  static constexpr const char* AD_SHOW_TYPE_MOREGAME_BUTTON_MAIN_ENTRY = "moregame_butt_main_entry";
  static constexpr const char* AD_SHOW_TYPE_MOREGAME_BUTTON_GAME_OWN = "moregame_butt_game_own";
  static constexpr const char* AD_SHOW_TYPE_MOREGAME_PROMOTION = "moregame_promotion";

  // The file exists and was last written at most CACHE_DATA_HOURS ago.
  static bool IsCacheValid(const std::string& path);
  static bool IsCacheValid(const std::string& path, std::chrono::system_clock::time_point now);

  // Today's local date as "year-month-day" without leading zeros (2024-3-7).
  static std::string GetDateString();
  static std::string GetDateString(const std::tm& localDate);

  // Fallback store link: the maker's store page on the "google" channel (any
  // case), else the market page of this app's package.
  static std::string DEFAULT_URL_ANDROID();
};

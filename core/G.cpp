/*
 * Builds the service addresses from one replaceable settings record, judges the age of cached
 * files, formats the local date and picks the store link. Addresses are joined anew on each call,
 * so a host given to SetSettings shows in the next read, while strings fetched earlier keep the
 * old one.
 */
#include "core/G.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Text.h"

namespace {

// Built on first use, so static initialisers elsewhere can already read it. SetSettings assigns
// into this same object, so a reference from settings() sees the new values.
G::Settings& MutableSettings() {
  static G::Settings settings;
  return settings;
}

// Strips every slash at the end of the host, so "host//" with "/v2" gives "host/v2". An empty path
// only trims.
std::string Join(std::string host, const char* path) {
  while (!host.empty() && host.back() == '/') host.pop_back();
  return host + path;
}

using engine::Lower;

}  // namespace

const engine::WaitForSeconds G::QuarterSeconds{0.25f};
const engine::WaitForSeconds G::HalfSeconds{0.5f};
const engine::WaitForSeconds G::OneSecond{1.f};
const engine::WaitForSeconds G::TwoSeconds{2.f};
const engine::WaitForSeconds G::ThreeSeconds{3.f};
const engine::WaitForSeconds G::FiveSeconds{5.f};
const engine::WaitForSeconds G::TenSeconds{10.f};

const G::Settings& G::settings() { return MutableSettings(); }
void G::SetSettings(Settings settings) { MutableSettings() = std::move(settings); }

std::string G::BASE_PROMOTE_URL() { return Join(settings().promoteServer, "/promote_app"); }
std::string G::AD_URL_INTERSITIAL() { return Join(settings().promoteServer, "/promote_app/cross/ad_info/v1"); }
std::string G::AD_ICON_ENTRY_URL() { return Join(settings().promoteServer, "/promote_app/more/icon_info/v1"); }
std::string G::BASE_URL() { return Join(settings().moreGamesServer, ""); }
std::string G::AD_URL_MANAGE_INFO() {
  return Join(settings().moreGamesServer, "/moregame_manage/app/an/ad_manage_info/v0827");
}
std::string G::REPORT_BASE_URL() { return Join(settings().reportServer, "/v2"); }
std::string G::REPORT_URL_AD() { return Join(settings().reportServer, "/v2/promo"); }

bool G::IsCacheValid(const std::string& path) { return IsCacheValid(path, std::chrono::system_clock::now()); }

bool G::IsCacheValid(const std::string& path, std::chrono::system_clock::time_point now) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return false;
  auto written = std::filesystem::last_write_time(path, ec);
  if (ec) return false;
  // File times may count from another epoch than system_clock, so both sides must be on one clock
  // before the subtraction. An age of exactly 24 hours still passes.
  auto writtenSys = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      std::chrono::file_clock::to_sys(written));
  // A file stamped in the future (clock changes) is younger than the limit too.
  return now - writtenSys <= std::chrono::hours(CACHE_DATA_HOURS);
}

std::string G::GetDateString() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return GetDateString(local);
}

std::string G::GetDateString(const std::tm& localDate) {
  // tm_year counts from 1900 and tm_mon from 0, so 124, 2, 7 gives "2024-3-7". Without padding the
  // texts do not sort by date: "2024-10-1" comes before "2024-3-7".
  return fmt::format("{}-{}-{}", localDate.tm_year + 1900, localDate.tm_mon + 1, localDate.tm_mday);
}

std::string G::DEFAULT_URL_ANDROID() {
  // The fallback "unknown" is not "google", so it leads to the market link.
  std::string channel = NativeFacts::Ask<std::string>(NativeFacts::channelName, "G", "channel name", "unknown");
  if (Lower(channel) == "google") return settings().storePageOfMakersApps;
  std::string package =
      NativeFacts::Ask<std::string>(NativeFacts::bundleId, "G", "package name", engine::Application::identifier());
  return fmt::format("market://details?id={0}", package);
}

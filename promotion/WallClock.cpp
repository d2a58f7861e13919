/*
 * Supplies the time and turns it into local dates, zone texts and numbers. Now asks the source set
 * through SetSource, or the system clock when there is none. The conversions work from the
 * WallTime they are given, so a caller that takes one reading gets fields and texts that agree.
 */
#include "promotion/WallClock.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>

#include "engine/core/World.h"

namespace TAMSEL {

namespace {

std::function<WallTime()>& Source() {
  static std::function<WallTime()> source;
  static bool hooked = [] {
    // The hook calls Source() at reset time, when its statics are already built; a call during
    // their initialisation would re-enter it.
    engine::World::hooks().reset.Add([] { Source() = nullptr; });
    return true;
  }();
  (void)hooked;
  return source;
}

WallTime SystemNow() {
  const auto now = std::chrono::system_clock::now();
  WallTime t;
  t.utcSeconds = std::chrono::duration<double>(now.time_since_epoch()).count();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  // A failed conversion leaves the offset at 0, as for UTC.
  if (localtime_r(&seconds, &local)) t.offsetSeconds = static_cast<int>(local.tm_gmtoff);
  return t;
}

}  // namespace

WallTime WallClock::Now() {
  auto& source = Source();
  return source ? source() : SystemNow();
}

void WallClock::SetSource(std::function<WallTime()> source) { Source() = std::move(source); }

// A plain cast rounds toward zero: -0.5 has to give -1, not 0.
std::int64_t WallClock::UnixSeconds(const WallTime& t) { return static_cast<std::int64_t>(std::floor(t.utcSeconds)); }

LocalFields WallClock::Local(const WallTime& t) {
  using namespace std::chrono;
  const std::int64_t local = UnixSeconds(t) + t.offsetSeconds;
  const sys_seconds at{seconds(local)};
  // Rounds down before 1970 too, so the time of day is not negative: UTC 0 at offset -18000 is day
  // -1 plus 68400 s, 1969-12-31 19:00:00.
  const sys_days day = floor<days>(at);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> time{at - day};
  LocalFields f;
  f.date = {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day()))};
  f.hour = static_cast<int>(time.hours().count());
  f.minute = static_cast<int>(time.minutes().count());
  f.second = static_cast<int>(time.seconds().count());
  return f;
}

std::string WallClock::LocalText(const WallTime& t) {
  const LocalFields f = Local(t);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", f.date.year, f.date.month, f.date.day, f.hour,
                f.minute, f.second);
  return text;
}

std::string WallClock::ZoneText(int offsetSeconds) {
  // The sign is taken off before dividing and put back as a character: -19800 gives 5, then
  // "-05:00".
  const int hours = (offsetSeconds < 0 ? -offsetSeconds : offsetSeconds) / 3600;
  char text[16];
  std::snprintf(text, sizeof text, "%c%02d:00", offsetSeconds < 0 ? '-' : '+', hours);
  return text;
}

std::string WallClock::ZoneName() {
  if (Source()) return "UTC" + ZoneText(Now().offsetSeconds);
  tzset();
  return tzname[0] && *tzname[0] ? tzname[0] : "UTC";
}

double WallClock::LocalMilliseconds(const WallTime& t) { return (t.utcSeconds + t.offsetSeconds) * 1000.0; }

std::string WallClock::NumberText(double value) {
  if (!std::isfinite(value)) return "0";
  // In fixed form the largest doubles take 309 digits and the tiniest over 320 characters, so the
  // buffer has to be this long.
  char text[400];
  auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  return std::string(text, result.ptr);
}

}  // namespace TAMSEL

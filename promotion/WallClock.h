#pragma once
// The calendar clock of the promotion and tracking clients: the time now in
// UTC and the local offset from UTC. Tests and scripted runs replace the
// source (SetSource), so local dates, midnight and time-zone texts are
// repeatable; the world reset restores the system clock.
//
//   TAMSEL::WallTime now = TAMSEL::WallClock::Now();
//   std::string text = TAMSEL::WallClock::LocalText(now);   // "2024-05-06 07:08:09"
#include <cstdint>
#include <functional>
#include <string>

namespace TAMSEL {

struct WallTime {
  double utcSeconds = 0;   // since 1970-01-01 00:00 UTC
  int offsetSeconds = 0;   // local time minus UTC
};

struct LocalDate {
  int year = 1970, month = 1, day = 1;
  bool operator==(const LocalDate&) const = default;
};

struct LocalFields {
  LocalDate date;
  int hour = 0, minute = 0, second = 0;
};

class WallClock {
 public:
  static WallTime Now();
  // Null: the system clock and the system's time zone.
  static void SetSource(std::function<WallTime()> source);

  // Whole seconds since 1970 in UTC, rounded down.
  static std::int64_t UnixSeconds(const WallTime& t);
  // The local calendar fields of the time.
  static LocalFields Local(const WallTime& t);
  // "yyyy-MM-dd HH:mm:ss" in local time.
  static std::string LocalText(const WallTime& t);
  // The whole hours of the offset with their sign, then ":00" ("+08:00",
  // "-05:00"; a half-hour offset drops its minutes: +5:30 gives "+05:00").
  static std::string ZoneText(int offsetSeconds);
  // The local time zone's standard name ("CST", "UTC"); the source's zone
  // has no name of its own, so a replaced clock gives "UTC" + ZoneText.
  static std::string ZoneName();
  // Milliseconds since 1970-01-01 00:00 local time.
  static double LocalMilliseconds(const WallTime& t);
  // A double in the shortest form that reads back the same, never in
  // exponent form and independent of the locale (1700000000123.5).
  static std::string NumberText(double value);
};

}  // namespace TAMSEL

// date_calc.h - calendar arithmetic and time-zone conversion for the engine's date-time numbers.
//
// Three forms of one point in time travel through the system:
//   - a date-time number: days since 1899-12-30 00:00 as a double, the fraction being the time of day. It is
//     continuous across 0 (-0.25 is 1899-12-29 18:00), so differences and the millisecond conversion are linear.
//     Whether it stands for UTC or for local time is up to its holder; the names below say which they expect;
//   - milliseconds since 1970-01-01 00:00 UTC (the script-visible "time value"), a whole number;
//   - calendar parts (TDateParts): year, month 1..12, day, time of day, weekday.
// The calendar is the proleptic Gregorian one from 0001-01-01 to 9999-12-31; a point outside it (or a NaN or an
// infinite number) cannot be decoded, and every function here says so by its result instead of computing with it,
// so no caller ever meets an overflow. Millisecond values inside the calendar fit easily in 64 bits.
//
// Local time comes from the system's zone (TZ, else /etc/localtime), asked at every conversion and for the instant
// being converted, so a summer date keeps its summer offset in winter. A local time that the clocks skip (the hour
// lost when daylight saving starts) is read with the offset in force before the change, so it lands after the gap;
// a local time that occurs twice (the hour repeated when it ends) is the earlier of the two instants.
//
// Automation (variant) dates and Unix times are converted here too, so that host classes and the automation layer
// share one definition of each.
#pragma once

#include <cstdint>

inline constexpr int64_t kMsPerSecond = 1000;
inline constexpr int64_t kMsPerMinute = 60 * kMsPerSecond;
inline constexpr int64_t kMsPerHour = 60 * kMsPerMinute;
inline constexpr int64_t kMsPerDay = 24 * kMsPerHour;
// 1970-01-01 as a date-time number.
inline constexpr double kUnixEpochDateTime = 25569;
inline constexpr int32_t kMinYear = 1;
inline constexpr int32_t kMaxYear = 9999;

struct TDateParts {
    int32_t Year = 1970;
    int32_t Month = 1; // 1..12
    int32_t Day = 1;
    int32_t Hour = 0;
    int32_t Minute = 0;
    int32_t Second = 0;
    int32_t Millisecond = 0;
    int32_t DayOfWeek = 4; // 0 for Sunday; set by DecodeMs, ignored by the encoders
};

bool IsLeapYear(int32_t year);
// The days of the month, 0 for a month outside 1..12.
int32_t DaysInMonth(int32_t year, int32_t month);
// A day of the calendar (year 1..9999, month 1..12, day 1..days of the month).
bool IsValidDate(int32_t year, int32_t month, int32_t day);
// A time of day: hour 0..23, minute and second 0..59, millisecond 0..999.
bool IsValidTime(int32_t hour, int32_t minute, int32_t second, int32_t millisecond);

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar (negative before it). Defined for any
// year within +-1,000,000; callers validate first.
constexpr int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day)
{
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t year_of_era = year - era * 400;
    const int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

// The first and the last millisecond of the calendar, as milliseconds since 1970.
inline constexpr int64_t kMinDateMs = DaysFromCivil(kMinYear, 1, 1) * kMsPerDay;
inline constexpr int64_t kMaxDateMs = (DaysFromCivil(kMaxYear, 12, 31) + 1) * kMsPerDay - 1;

inline bool IsCalendarMs(int64_t ms) { return ms >= kMinDateMs && ms <= kMaxDateMs; }

// The milliseconds of the parts (DayOfWeek ignored); false when the date or the time of day is not valid.
bool EncodeMs(const TDateParts& parts, int64_t& ms);
// The parts of a millisecond value, weekday included; false outside the calendar (parts then unchanged).
bool DecodeMs(int64_t ms, TDateParts& parts);

// ---- Date-time numbers ----
double DateTimeFromMs(double ms);
// (date_time - 25569) x 86400000 rounded to the nearest integer, ties to even. NaN and the infinities pass through.
double MsValueOfDateTime(double date_time);
// The same as a whole number; false when it is not finite or lies outside the calendar.
bool MsFromDateTime(double date_time, int64_t& ms);

// ---- Automation dates ----
// A variant date counts whole days from 1899-12-30 in its integer part, but before that day the fraction is still
// the time of day after midnight (-1.25 is 1899-12-29 06:00), so it is not linear below 0.
double AutomationDateFromDateTime(double date_time);
double DateTimeFromAutomationDate(double automation_date);

// ---- Unix time (seconds since 1970-01-01 UTC, fraction allowed) ----
double UnixTimeFromDateTime(double utc_date_time);
double DateTimeFromUnixTime(double unix_seconds);

// ---- The system's zone ----
// Local time minus UTC at that instant, in milliseconds (+32400000 nine hours east of UTC). Instants outside the
// calendar take the offset at its nearest edge, and the conversions below first bring values far outside it to a
// few days beyond that edge, so they never overflow.
int64_t LocalOffsetMs(int64_t utc_ms);
int64_t LocalFromUtcMs(int64_t utc_ms);
// The instant whose local time is local_ms, by the rules for skipped and repeated local times above.
int64_t UtcFromLocalMs(int64_t local_ms);
// Date-time numbers converted between UTC and local time; a number outside the calendar comes back unchanged.
double LocalDateTimeFromUtc(double utc_date_time);
double UtcDateTimeFromLocal(double local_date_time);

// ---- The clock ----
// The current time in whole milliseconds since 1970-01-01 UTC.
int64_t NowMs();
// The current UTC, resp. local, calendar parts.
TDateParts NowUtcParts();
TDateParts NowLocalParts();

// date_calc.cpp - calendar arithmetic and time-zone conversion for the engine's date-time numbers.
#include "text/date_calc.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace {

constexpr double kMsPerDayDouble = static_cast<double>(kMsPerDay);
constexpr int64_t kSecondsPerDay = kMsPerDay / kMsPerSecond;

// Floor division for a positive divisor.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0 && a < 0) ? 1 : 0); }

// Values far outside the calendar are brought to a few days beyond its edges, where arithmetic on them is safe.
int64_t NearCalendar(int64_t ms)
{
    constexpr int64_t kMargin = 3 * kMsPerDay;
    if (ms < kMinDateMs - kMargin)
        return kMinDateMs - kMargin;
    if (ms > kMaxDateMs + kMargin)
        return kMaxDateMs + kMargin;
    return ms;
}

// The calendar day of a day count since 1970-01-01 (the inverse of DaysFromCivil).
void CivilFromDays(int64_t days, int32_t& year, int32_t& month, int32_t& day)
{
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t day_of_era = days - era * 146097;
    const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t mp = (5 * day_of_year + 2) / 153;
    day = static_cast<int32_t>(day_of_year - (153 * mp + 2) / 5 + 1);
    month = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int32_t>(year_of_era + era * 400 + (month <= 2 ? 1 : 0));
}

} // namespace

bool IsLeapYear(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int32_t DaysInMonth(int32_t year, int32_t month)
{
    static constexpr int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

bool IsValidDate(int32_t year, int32_t month, int32_t day)
{
    return year >= kMinYear && year <= kMaxYear && day >= 1 && day <= DaysInMonth(year, month);
}

bool IsValidTime(int32_t hour, int32_t minute, int32_t second, int32_t millisecond)
{
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 && millisecond >= 0 &&
           millisecond < 1000;
}

bool EncodeMs(const TDateParts& parts, int64_t& ms)
{
    if (!IsValidDate(parts.Year, parts.Month, parts.Day) ||
        !IsValidTime(parts.Hour, parts.Minute, parts.Second, parts.Millisecond))
        return false;
    ms = DaysFromCivil(parts.Year, parts.Month, parts.Day) * kMsPerDay + parts.Hour * kMsPerHour +
         parts.Minute * kMsPerMinute + parts.Second * kMsPerSecond + parts.Millisecond;
    return true;
}

bool DecodeMs(int64_t ms, TDateParts& parts)
{
    if (!IsCalendarMs(ms))
        return false;
    int64_t days = FloorDiv(ms, kMsPerDay);
    int64_t of_day = ms - days * kMsPerDay;
    CivilFromDays(days, parts.Year, parts.Month, parts.Day);
    parts.Hour = static_cast<int32_t>(of_day / kMsPerHour);
    parts.Minute = static_cast<int32_t>(of_day / kMsPerMinute % 60);
    parts.Second = static_cast<int32_t>(of_day / kMsPerSecond % 60);
    parts.Millisecond = static_cast<int32_t>(of_day % kMsPerSecond);
    // 1970-01-01 was a Thursday.
    int64_t weekday = (days + 4) % 7;
    parts.DayOfWeek = static_cast<int32_t>(weekday < 0 ? weekday + 7 : weekday);
    return true;
}

// ---- Date-time numbers ----

double DateTimeFromMs(double ms) { return ms / kMsPerDayDouble + kUnixEpochDateTime; }

double MsValueOfDateTime(double date_time)
{
    // nearbyint rounds in the current mode, which is to nearest with ties to even unless someone changed it.
    return std::nearbyint((date_time - kUnixEpochDateTime) * kMsPerDayDouble);
}

bool MsFromDateTime(double date_time, int64_t& ms)
{
    double value = MsValueOfDateTime(date_time);
    if (!(value >= static_cast<double>(kMinDateMs) && value <= static_cast<double>(kMaxDateMs)))
        return false;
    ms = static_cast<int64_t>(value);
    return true;
}

// ---- Automation dates ----

double AutomationDateFromDateTime(double date_time)
{
    if (!(date_time < 0))
        return date_time;
    double day = std::floor(date_time);
    double fraction = date_time - day;
    return fraction == 0 ? day : day - fraction;
}

double DateTimeFromAutomationDate(double automation_date)
{
    if (!(automation_date < 0))
        return automation_date;
    double day = std::trunc(automation_date);
    return day + (day - automation_date);
}

// ---- Unix time ----

double UnixTimeFromDateTime(double utc_date_time)
{
    return (utc_date_time - kUnixEpochDateTime) * static_cast<double>(kSecondsPerDay);
}

double DateTimeFromUnixTime(double unix_seconds)
{
    return unix_seconds / static_cast<double>(kSecondsPerDay) + kUnixEpochDateTime;
}

// ---- The system's zone ----

int64_t LocalOffsetMs(int64_t utc_ms)
{
    // Two days of margin let the edges of the calendar convert both ways.
    constexpr int64_t kLowest = kMinDateMs - 2 * kMsPerDay;
    constexpr int64_t kHighest = kMaxDateMs + 2 * kMsPerDay;
    if (utc_ms < kLowest)
        utc_ms = kLowest;
    else if (utc_ms > kHighest)
        utc_ms = kHighest;
    int64_t seconds = FloorDiv(utc_ms, kMsPerSecond);
    // localtime_r need not look at TZ again by itself; tzset makes every conversion follow the current setting.
    tzset();
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!localtime_r(&t, &local))
        return 0;
    int64_t local_seconds = DaysFromCivil(int64_t{local.tm_year} + 1900, local.tm_mon + 1, local.tm_mday) *
                                kSecondsPerDay +
                            local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    return (local_seconds - seconds) * kMsPerSecond;
}

int64_t LocalFromUtcMs(int64_t utc_ms)
{
    utc_ms = NearCalendar(utc_ms);
    return utc_ms + LocalOffsetMs(utc_ms);
}

int64_t UtcFromLocalMs(int64_t local_ms)
{
    local_ms = NearCalendar(local_ms);
    // Zones change their offset at most once within a couple of days, so the offsets a day either side are the
    // only candidates. The larger offset gives the earlier instant; a candidate is right when the instant it
    // gives really has that offset.
    int64_t before = LocalOffsetMs(local_ms - kMsPerDay);
    int64_t after = LocalOffsetMs(local_ms + kMsPerDay);
    int64_t larger = before > after ? before : after;
    int64_t smaller = before > after ? after : before;
    if (LocalOffsetMs(local_ms - larger) == larger)
        return local_ms - larger;
    if (LocalOffsetMs(local_ms - smaller) == smaller)
        return local_ms - smaller;
    // A skipped local time: read it with the offset in force before the change.
    return local_ms - before;
}

double LocalDateTimeFromUtc(double utc_date_time)
{
    int64_t ms;
    if (!MsFromDateTime(utc_date_time, ms))
        return utc_date_time;
    return utc_date_time + static_cast<double>(LocalOffsetMs(ms)) / kMsPerDayDouble;
}

double UtcDateTimeFromLocal(double local_date_time)
{
    int64_t ms;
    if (!MsFromDateTime(local_date_time, ms))
        return local_date_time;
    return local_date_time + static_cast<double>(UtcFromLocalMs(ms) - ms) / kMsPerDayDouble;
}

// ---- The clock ----

int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

TDateParts NowUtcParts()
{
    TDateParts parts;
    DecodeMs(NowMs(), parts);
    return parts;
}

TDateParts NowLocalParts()
{
    TDateParts parts;
    DecodeMs(LocalFromUtcMs(NowMs()), parts);
    return parts;
}

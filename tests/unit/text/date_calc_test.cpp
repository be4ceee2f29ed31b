// date_calc_test.cpp - calendar arithmetic, date-time numbers, automation dates and the system zone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "text/date_calc.h"
#include "fakes/zone_setting.h"

namespace {

// Encodes calendar fields into a UTC millisecond count through EncodeMs; a refused date is
// reported as a failure and gives 0.
int64_t Ms(int32_t y, int32_t mo, int32_t d, int32_t h = 0, int32_t mi = 0, int32_t s = 0, int32_t ms = 0)
{
    TDateParts p;
    p.Year = y;
    p.Month = mo;
    p.Day = d;
    p.Hour = h;
    p.Minute = mi;
    p.Second = s;
    p.Millisecond = ms;
    int64_t out = 0;
    EXPECT_TRUE(EncodeMs(p, out)) << y << "-" << mo << "-" << d;
    return out;
}

TEST(DateCalc, KnownDaysDecodeWithTheirWeekday)
{
    // Weekdays count from 0 for Sunday: 1970-01-01 was a Thursday (4) and -25569 days from it is
    // Saturday 1899-12-30 (6).
    struct TCase {
        int64_t ms;
        int32_t year, month, day, hour, minute, second, millisecond, weekday;
    } cases[] = {
        {0, 1970, 1, 1, 0, 0, 0, 0, 4},
        {1590969600000, 2020, 6, 1, 0, 0, 0, 0, 1},
        {-1, 1969, 12, 31, 23, 59, 59, 999, 3},
        {-25569 * kMsPerDay, 1899, 12, 30, 0, 0, 0, 0, 6},
        {951782400000 + 12 * kMsPerHour, 2000, 2, 29, 12, 0, 0, 0, 2},
        {kMinDateMs, 1, 1, 1, 0, 0, 0, 0, 1},
        {kMaxDateMs, 9999, 12, 31, 23, 59, 59, 999, 5},
    };
    // Each case is decoded, compared field by field and encoded back, so -1 must decode to
    // 1969-12-31 23:59:59.999, borrowing into the day before, and both calendar edges must survive
    // the round trip.
    for (const TCase& c : cases) {
        TDateParts p;
        ASSERT_TRUE(DecodeMs(c.ms, p)) << c.ms;
        EXPECT_EQ(p.Year, c.year) << c.ms;
        EXPECT_EQ(p.Month, c.month) << c.ms;
        EXPECT_EQ(p.Day, c.day) << c.ms;
        EXPECT_EQ(p.Hour, c.hour) << c.ms;
        EXPECT_EQ(p.Minute, c.minute) << c.ms;
        EXPECT_EQ(p.Second, c.second) << c.ms;
        EXPECT_EQ(p.Millisecond, c.millisecond) << c.ms;
        EXPECT_EQ(p.DayOfWeek, c.weekday) << c.ms;
        int64_t back = 0;
        ASSERT_TRUE(EncodeMs(p, back));
        EXPECT_EQ(back, c.ms);
    }
}

TEST(DateCalc, EveryDayOfFourHundredYearsRoundTrips)
{
    // One Gregorian cycle, with the century years that are and are not leap years.
    int64_t day = DaysFromCivil(1900, 1, 1);
    int32_t weekday = 1; // 1900-01-01 was a Monday
    // The 400 years include 1900, 2100 and 2200, which are not leap years, and 2000, which is.
    for (int32_t year = 1900; year < 2300; ++year)
        for (int32_t month = 1; month <= 12; ++month)
            for (int32_t d = 1; d <= DaysInMonth(year, month); ++d, ++day, weekday = (weekday + 1) % 7) {
                TDateParts p;
                ASSERT_TRUE(DecodeMs(day * kMsPerDay, p));
                ASSERT_TRUE(p.Year == year && p.Month == month && p.Day == d && p.DayOfWeek == weekday)
                    << year << "-" << month << "-" << d;
            }
}

TEST(DateCalc, ImpossibleDatesAndTimesDoNotEncode)
{
    // The cases include 29 February of 1900 (a century year not divisible by 400), years 0 and
    // 10000 just outside 1..9999, and all fields at INT32_MAX or INT32_MIN.
    struct TCase {
        int32_t year, month, day, hour, minute, second, millisecond;
    } cases[] = {
        {2021, 2, 29, 0, 0, 0, 0},  {1900, 2, 29, 0, 0, 0, 0},   {2020, 4, 31, 0, 0, 0, 0},
        {2020, 0, 1, 0, 0, 0, 0},   {2020, 13, 1, 0, 0, 0, 0},   {2020, 1, 0, 0, 0, 0, 0},
        {0, 1, 1, 0, 0, 0, 0},      {10000, 1, 1, 0, 0, 0, 0},   {-5, 1, 1, 0, 0, 0, 0},
        {2020, 1, 1, 24, 0, 0, 0},  {2020, 1, 1, 0, 60, 0, 0},   {2020, 1, 1, 0, 0, 60, 0},
        {2020, 1, 1, 0, 0, 0, 1000}, {2020, 1, 1, -1, 0, 0, 0},
        {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
        {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
    };
    for (const TCase& c : cases) {
        TDateParts p;
        p.Year = c.year;
        p.Month = c.month;
        p.Day = c.day;
        p.Hour = c.hour;
        p.Minute = c.minute;
        p.Second = c.second;
        p.Millisecond = c.millisecond;
        // The out value is preset to 77 so each case also checks that a refused encode leaves it
        // untouched.
        int64_t ms = 77;
        EXPECT_FALSE(EncodeMs(p, ms)) << c.year << "-" << c.month << "-" << c.day << " " << c.hour;
        EXPECT_EQ(ms, 77);
    }
    EXPECT_TRUE(IsValidDate(2000, 2, 29));
    EXPECT_TRUE(IsValidDate(2024, 2, 29));
}

TEST(DateCalc, NumbersOutsideTheCalendarAreRefused)
{
    const double kInf = std::numeric_limits<double>::infinity();
    // 2958466 is one day past the last day, 2958465, and the last value lies one millisecond
    // before day -693594, the first day of year 1.
    const double cases[] = {std::nan(""), kInf, -kInf, 1e300, -1e300, 2958466.0, -693594.0 - 1.0 / 86400000};
    for (double dt : cases) {
        // Preset to 5 to check that a refused number leaves the output alone.
        int64_t ms = 5;
        EXPECT_FALSE(MsFromDateTime(dt, ms)) << dt;
        EXPECT_EQ(ms, 5);
    }
    TDateParts p;
    EXPECT_FALSE(DecodeMs(kMaxDateMs + 1, p));
    EXPECT_FALSE(DecodeMs(kMinDateMs - 1, p));
    EXPECT_FALSE(DecodeMs(INT64_MIN, p));
    EXPECT_FALSE(DecodeMs(INT64_MAX, p));
    // MsValueOfDateTime passes NaN and infinity through unchanged rather than refusing them.
    EXPECT_TRUE(std::isnan(MsValueOfDateTime(std::nan(""))));
    EXPECT_TRUE(std::isinf(MsValueOfDateTime(kInf)));
}

TEST(DateCalc, DateTimeNumbersAndMillisecondsConvertLinearly)
{
    // Date-time numbers count days from 1899-12-30, with 25569 at the Unix epoch: 25569.5 is noon,
    // 12 hours or 43200000 ms, and -0.25 is 6 hours before day 0, negative values being plain
    // linear.
    struct TCase {
        double date_time;
        double ms;
    } cases[] = {
        {25569, 0},
        {0, -25569.0 * 86400000},
        {-0.25, -25569.0 * 86400000 - 6 * 3600000.0},
        {25569.5, 43200000},
        // Rounded to the nearest millisecond.
        {25569 + 0.4 / 86400000, 0},
        {25569 + 1.6 / 86400000, 2},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(MsValueOfDateTime(c.date_time), c.ms) << c.date_time;
        // The reverse conversion is compared exactly only for whole milliseconds and quarter days,
        // which binary doubles hold exactly.
        if (c.ms == std::trunc(c.ms) && c.date_time == std::trunc(c.date_time * 4) / 4) {
            EXPECT_EQ(DateTimeFromMs(c.ms), c.date_time);
        }
    }
    // Every millisecond value in the calendar survives the trip through a date-time number.
    const int64_t samples[] = {kMinDateMs, kMaxDateMs, 1, -1, 1590969600123, -2208988800001, 253402300799999 - 7};
    for (int64_t ms : samples) {
        int64_t back = 0;
        // A millisecond count must come back unchanged after DateTimeFromMs and MsFromDateTime,
        // edges included.
        ASSERT_TRUE(MsFromDateTime(DateTimeFromMs(static_cast<double>(ms)), back)) << ms;
        EXPECT_EQ(back, ms);
    }
}

TEST(DateCalc, AutomationDatesCountTheFractionForwardBeforeTheirEpoch)
{
    // Before their epoch automation dates keep the whole part as the day but count the fraction
    // forward: -1.25 is day -1 plus 0.25, so -0.75; -2.75 is day -2 plus 0.75, so -1.25.
    struct TCase {
        double automation;
        double date_time;
    } cases[] = {
        {0, 0}, {2.5, 2.5}, {-1, -1}, {-1.25, -0.75}, {-2.75, -1.25}, {36526.5, 36526.5},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(DateTimeFromAutomationDate(c.automation), c.date_time) << c.automation;
        EXPECT_EQ(AutomationDateFromDateTime(c.date_time), c.automation) << c.date_time;
    }
    // -0.5 is the same moment as 0.5: noon of 1899-12-30.
    EXPECT_EQ(DateTimeFromAutomationDate(-0.5), 0.5);
    EXPECT_TRUE(std::isnan(DateTimeFromAutomationDate(std::nan(""))));
}

TEST(DateCalc, UnixTimesAreSecondsFromTheEpoch)
{
    // 86400 * 1.5 seconds is a day and a half after the epoch.
    EXPECT_EQ(DateTimeFromUnixTime(0), kUnixEpochDateTime);
    EXPECT_EQ(DateTimeFromUnixTime(86400 * 1.5), kUnixEpochDateTime + 1.5);
    // One day before the epoch is -86400 seconds.
    EXPECT_EQ(UnixTimeFromDateTime(kUnixEpochDateTime - 1), -86400);
}

TEST(DateCalc, LocalOffsetsFollowTheZoneAtEachInstant)
{
    // The New York pairs sit one millisecond before and exactly at each change: 06:59:59.999 UTC
    // on 14 March is still 01:59:59.999 EST.
    struct TCase {
        const char* zone;
        int64_t utc_ms;
        int64_t offset;
    } cases[] = {
        {"Asia/Tokyo", Ms(2021, 1, 15), 9 * kMsPerHour},
        {"Asia/Tokyo", Ms(2021, 7, 1), 9 * kMsPerHour},
        {"America/New_York", Ms(2021, 1, 15), -5 * kMsPerHour},
        {"America/New_York", Ms(2021, 7, 1), -4 * kMsPerHour},
        // The changes of 2021: 2:00 EST on 14 March, 2:00 EDT on 7 November.
        {"America/New_York", Ms(2021, 3, 14, 6, 59, 59, 999), -5 * kMsPerHour},
        {"America/New_York", Ms(2021, 3, 14, 7), -4 * kMsPerHour},
        {"America/New_York", Ms(2021, 11, 7, 5, 59, 59, 999), -4 * kMsPerHour},
        {"America/New_York", Ms(2021, 11, 7, 6), -5 * kMsPerHour},
        {"Asia/Kolkata", Ms(2021, 1, 15), 5 * kMsPerHour + 30 * kMsPerMinute},
        {"UTC", Ms(2021, 1, 15), 0},
    };
    for (const TCase& c : cases) {
        // The case's zone is set through TZoneSetting for this pass of the loop only.
        TZoneSetting zone(c.zone);
        EXPECT_EQ(LocalOffsetMs(c.utc_ms), c.offset) << c.zone << " " << c.utc_ms;
        // The local time is the UTC time plus the same offset that LocalOffsetMs returned.
        EXPECT_EQ(LocalFromUtcMs(c.utc_ms), c.utc_ms + c.offset);
    }
}

TEST(DateCalc, LocalTimesAroundDaylightSavingChanges)
{
    TZoneSetting zone("America/New_York");
    // Pairs compare local times with the UTC instant expected, including the hour skipped in March
    // and the hour repeated in November.
    struct TCase {
        int64_t local;
        int64_t utc;
    } cases[] = {
        {Ms(2021, 3, 14, 1, 59), Ms(2021, 3, 14, 6, 59)},
        // Skipped by the clocks: read with the offset before the change, so 2:30 is 3:30 EDT.
        {Ms(2021, 3, 14, 2, 30), Ms(2021, 3, 14, 7, 30)},
        {Ms(2021, 3, 14, 3, 0), Ms(2021, 3, 14, 7, 0)},
        {Ms(2021, 3, 15, 2, 30), Ms(2021, 3, 15, 6, 30)},
        // Repeated by the clocks: the earlier instant (still EDT).
        {Ms(2021, 11, 7, 0, 30), Ms(2021, 11, 7, 4, 30)},
        {Ms(2021, 11, 7, 1, 30), Ms(2021, 11, 7, 5, 30)},
        {Ms(2021, 11, 7, 2, 0), Ms(2021, 11, 7, 7, 0)},
        {Ms(2021, 11, 6, 1, 30), Ms(2021, 11, 6, 5, 30)},
    };
    // On 14 March 2:30 and 3:30 local both come out as 07:30 UTC, since the skipped time keeps the
    // -5 hour offset.
    for (const TCase& c : cases)
        EXPECT_EQ(UtcFromLocalMs(c.local), c.utc) << c.local;
}

TEST(DateCalc, ZoneConversionsAtAndBeyondTheCalendarEdgesStayQuiet)
{
    TZoneSetting zone("America/New_York");
    // Beside the calendar edges, the cases include the int64 extremes and their halves, where
    // adding an offset must not wrap.
    const int64_t cases[] = {kMinDateMs, kMaxDateMs, kMinDateMs - kMsPerDay, kMaxDateMs + kMsPerDay,
                             INT64_MIN / 2, INT64_MAX / 2, INT64_MIN, INT64_MAX};
    // Outside the calendar only the offset bound is checked; inside it the local time must equal
    // the input plus that same offset.
    for (int64_t ms : cases) {
        int64_t offset = LocalOffsetMs(ms);
        EXPECT_LT(std::abs(offset), 24 * kMsPerHour) << ms;
        int64_t local = LocalFromUtcMs(ms);
        int64_t utc = UtcFromLocalMs(ms);
        if (IsCalendarMs(ms)) {
            EXPECT_EQ(local - ms, offset) << ms;
            EXPECT_LT(std::abs(utc - ms), 24 * kMsPerHour) << ms;
        }
    }
    EXPECT_TRUE(std::isnan(LocalDateTimeFromUtc(std::nan(""))));
    // A date-time number as large as 1e300 comes back as it went in.
    EXPECT_EQ(UtcDateTimeFromLocal(1e300), 1e300);
}

TEST(DateCalc, DateTimeNumbersConvertBetweenUtcAndLocal)
{
    TZoneSetting zone("Asia/Tokyo");
    double utc = DateTimeFromMs(static_cast<double>(Ms(2021, 6, 9, 10, 18, 14)));
    double local = LocalDateTimeFromUtc(utc);
    // Tokyo is nine hours ahead, 9/24 of a day, and the reverse conversion must return the
    // starting value.
    EXPECT_DOUBLE_EQ(local - utc, 9.0 / 24);
    EXPECT_DOUBLE_EQ(UtcDateTimeFromLocal(local), utc);
}

} // namespace

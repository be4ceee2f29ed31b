// http_date_test.cpp - HTTP and cookie dates: month names, writing, reading and the local-time entry points.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "text/http_date.h"
#include "fakes/zone_setting.h"

namespace {

// Builds a UTC millisecond count to the second through EncodeMs, reporting a refused date as a
// failure.
int64_t Ms(int32_t y, int32_t mo, int32_t d, int32_t h = 0, int32_t mi = 0, int32_t s = 0)
{
    TDateParts p;
    p.Year = y;
    p.Month = mo;
    p.Day = d;
    p.Hour = h;
    p.Minute = mi;
    p.Second = s;
    int64_t out = 0;
    EXPECT_TRUE(EncodeMs(p, out));
    return out;
}

// The current time as a local date-time number, for texts that should fall back to now.
double NowLocal() { return DateTimeFromMs(static_cast<double>(LocalFromUtcMs(NowMs()))); }

TEST(HttpDate, MonthNames)
{
    // A month is its three-letter abbreviation or full English name in any case; anything else,
    // "Sept" and "Junee" included, gives 1.
    struct TCase {
        const char* text;
        int32_t month;
    } cases[] = {
        {"Jan", 1},  {"jun", 6},      {"JUNE", 6},   {"December", 12}, {"dec", 12}, {"sep", 9},
        {"Sept", 1}, {"Ju", 1},       {"", 1},       {"Junee", 1},     {"May", 5},  {"\x8C\x8E", 1},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(MonthOfName(c.text), c.month) << c.text;
}

TEST(HttpDate, WritesEnglishUtcTexts)
{
    struct TCase {
        int64_t ms;
        // Milliseconds are dropped (the +999 still writes 14 seconds), years are padded to four
        // digits, and counts beyond either calendar edge are written as the first or last second.
        const char* text;
    } cases[] = {
        {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
        {784111777000, "Sun, 06 Nov 1994 08:49:37 GMT"},
        {Ms(2021, 6, 9, 10, 18, 14) + 999, "Wed, 09 Jun 2021 10:18:14 GMT"},
        {Ms(99, 3, 1), "Sun, 01 Mar 0099 00:00:00 GMT"},
        {kMinDateMs, "Mon, 01 Jan 0001 00:00:00 GMT"},
        {kMinDateMs - 1, "Mon, 01 Jan 0001 00:00:00 GMT"},
        {INT64_MIN, "Mon, 01 Jan 0001 00:00:00 GMT"},
        {kMaxDateMs, "Fri, 31 Dec 9999 23:59:59 GMT"},
        {INT64_MAX, "Fri, 31 Dec 9999 23:59:59 GMT"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FormatHttpDateMs(c.ms), c.text) << c.ms;
}

TEST(HttpDate, WritesLocalDateTimesInUtc)
{
    TZoneSetting zone("Asia/Tokyo");
    // The argument is a local date-time: 19:18 in Tokyo, nine hours ahead, is written as 10:18
    // GMT.
    double local = DateTimeFromMs(static_cast<double>(Ms(2021, 6, 9, 19, 18, 14)));
    EXPECT_EQ(FormatHttpDate(local), "Wed, 09 Jun 2021 10:18:14 GMT");
    // NaN is written as the Unix epoch, infinity as the last second of the calendar and -1e300 as
    // the first.
    EXPECT_EQ(FormatHttpDate(std::nan("")), "Thu, 01 Jan 1970 00:00:00 GMT");
    EXPECT_EQ(FormatHttpDate(std::numeric_limits<double>::infinity()), "Fri, 31 Dec 9999 23:59:59 GMT");
    EXPECT_EQ(FormatHttpDate(-1e300), "Mon, 01 Jan 0001 00:00:00 GMT");
}

TEST(HttpDate, ReadsHeaderAndCookieForms)
{
    // Only the year, month, day and hour of today are set; they supply the day or year when the
    // text has no number there.
    TDateParts today;
    today.Year = 2026;
    today.Month = 12;
    today.Day = 14;
    today.Hour = 9;
    struct TCase {
        const char* text;
        // Two-digit years give 1994 for 94 and 2030 for 30, a missing or unreadable time gives
        // midnight, and a five-digit year or impossible date refuses the text.
        int64_t ms; // -1: not read
    } cases[] = {
        {"Wed, 09 Jun 2021 10:18:14 GMT", Ms(2021, 6, 9, 10, 18, 14)},
        {"Wed, 09-Jun-2021 10:18:14 GMT", Ms(2021, 6, 9, 10, 18, 14)},
        {"  Wed,  09 - jun -2021   10:18:14  ", Ms(2021, 6, 9, 10, 18, 14)},
        {"Sunday, 06-Nov-94 08:49:37 GMT", Ms(1994, 11, 6, 8, 49, 37)},
        {"Thu, 01-Jan-30 00:00:01 GMT", Ms(2030, 1, 1, 0, 0, 1)},
        {"Wed, 09 Jun 2021", Ms(2021, 6, 9)},
        {"Wed, 09 Jun 2021 noon GMT", Ms(2021, 6, 9)},
        {"Wed, 09 June 2021 10:18 GMT", Ms(2021, 6, 9, 10, 18)},
        // A day or year that is not a number keeps today's.
        {"Wed, xx Jun 2021 10:18:14 GMT", Ms(2021, 6, 14, 10, 18, 14)},
        {"Wed, 09 Jun yyyy 10:18:14 GMT", Ms(2026, 6, 9, 10, 18, 14)},
        {"Wed, 31 Feb 2021 10:18:14 GMT", -1},
        {"Wed, 09 Jun 20210 10:18:14 GMT", -1},
        {"Wed, 09 Jun", -1},
        {"garbage", -1},
        {"", -1},
        {"- - - -", -1},
    };
    for (const TCase& c : cases) {
        // Preset to 12345 so each refusal also checks that the output is left alone.
        int64_t ms = 12345;
        bool ok = ReadHttpDate(c.text, today, ms);
        EXPECT_EQ(ok, c.ms != -1) << c.text;
        EXPECT_EQ(ms, ok ? c.ms : 12345) << c.text;
    }
}

TEST(HttpDate, ParsesToLocalDateTimes)
{
    TZoneSetting zone("Asia/Tokyo");
    double expected = DateTimeFromMs(static_cast<double>(Ms(2021, 6, 9, 19, 18, 14)));
    // ParseHttpDate returns local time: 10:18 GMT is 19:18 in Tokyo.
    EXPECT_DOUBLE_EQ(ParseHttpDate("Wed, 09 Jun 2021 10:18:14 GMT"), expected);
    // What cannot be read is the current local time.
    const double one_minute = 1.0 / (24 * 60);
    EXPECT_NEAR(ParseHttpDate("not a date"), NowLocal(), one_minute);
    EXPECT_NEAR(ParseHttpDate("Wed, 31 Feb 2021 10:18:14 GMT"), NowLocal(), one_minute);
}

TEST(HttpDate, UtcToLocalFollowsTheZone)
{
    TZoneSetting zone("America/New_York");
    double winter = DateTimeFromMs(static_cast<double>(Ms(2021, 1, 15, 12)));
    double summer = DateTimeFromMs(static_cast<double>(Ms(2021, 7, 15, 12)));
    // New York is five hours behind UTC in January and four in July, so noon UTC becomes 7:00 and
    // 8:00.
    EXPECT_DOUBLE_EQ(UtcToLocal(winter), DateTimeFromMs(static_cast<double>(Ms(2021, 1, 15, 7))));
    EXPECT_DOUBLE_EQ(UtcToLocal(summer), DateTimeFromMs(static_cast<double>(Ms(2021, 7, 15, 8))));
    const double one_minute = 1.0 / (24 * 60);
    // NaN and 1e300 both give the current local time instead of a conversion.
    EXPECT_NEAR(UtcToLocal(std::nan("")), NowLocal(), one_minute);
    EXPECT_NEAR(UtcToLocal(1e300), NowLocal(), one_minute);
}

} // namespace

// date_text_test.cpp - date pictures, the time-of-day, locale and loose readers, and integer texts.
#include <gtest/gtest.h>

#include <string>

#include "text/date_text.h"

namespace {

// Encodes the fields and decodes them again so that DayOfWeek is filled; an impossible date is
// reported as a failure.
TDateParts Parts(int32_t y, int32_t mo, int32_t d, int32_t h = 0, int32_t mi = 0, int32_t s = 0, int32_t ms = 0)
{
    TDateParts p;
    p.Year = y;
    p.Month = mo;
    p.Day = d;
    p.Hour = h;
    p.Minute = mi;
    p.Second = s;
    p.Millisecond = ms;
    int64_t encoded = 0;
    EXPECT_TRUE(EncodeMs(p, encoded));
    // The result is not checked because encoded came from a successful EncodeMs.
    DecodeMs(encoded, p); // the weekday
    return p;
}

// Writes every field at fixed width, so a failed comparison shows the whole date and time; the
// weekday is left out.
std::string Show(const TDateParts& p)
{
    char text[64];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.Year, p.Month, p.Day, p.Hour, p.Minute,
             p.Second, p.Millisecond);
    return text;
}

TEST(DatePicture, SpecifiersWriteTheirParts)
{
    const TDateParts morning = Parts(2020, 6, 1, 9, 5, 3, 7);     // a Monday
    const TDateParts evening = Parts(2026, 12, 14, 21, 45, 30, 120);
    const TDateParts midnight = Parts(1999, 1, 9, 0, 0, 0, 0);    // a Saturday
    // The cases show that "y" writes two digits like "yy", "m" after an hour is the minute, "z" is
    // the unpadded millisecond, an am/pm mark keeps the case it was written in and turns midnight
    // into 12, and quoted text is copied with an unclosed quote running to the end.
    struct TCase {
        const TDateParts* parts;
        const char* picture;
        const char* text;
    } cases[] = {
        {&morning, "", "2020/06/01 9:05:03"},
        {&evening, "", "2026/12/14 21:45:30"},
        {&morning, "c", "2020/06/01 9:05:03"},
        {&morning, "yyyy-mm-dd", "2020-06-01"},
        {&morning, "YYYY-MM-DD", "2020-06-01"},
        {&morning, "yy/m/d", "20/6/1"},
        {&morning, "y yyy", "20 2020"},
        {&midnight, "yy", "99"},
        {&morning, "h:n:s", "9:5:3"},
        {&morning, "hh:nn:ss", "09:05:03"},
        // "m" right after an hour is the minute, also across separators; elsewhere it is the month.
        {&morning, "hh:mm:ss", "09:05:03"},
        {&morning, "h m", "9 5"},
        {&morning, "mm/dd hh", "06/01 09"},
        {&morning, "hh'x'mm", "09x05"},
        {&morning, "h d m", "9 1 6"},
        {&morning, "z zz zzz", "7 007 007"},
        {&evening, "z", "120"},
        {&morning, "t", "9:05"},
        {&morning, "tt", "9:05:03"},
        {&evening, "h:nn am/pm", "9:45 pm"},
        {&evening, "hh:nn AM/PM", "09:45 PM"},
        {&morning, "h:nn Am/Pm", "9:05 Am"},
        {&evening, "h a/p", "9 p"},
        {&midnight, "h:nn am/pm", "12:00 am"},
        {&midnight, "h:nn", "0:00"},
        // The 12-hour clock applies only to the hours before the mark.
        {&evening, "h am/pm h", "9 pm 21"},
        {&evening, "h 'am/pm'", "21 am/pm"},
        {&morning, "ampm h", "\x8C\xDF\x91\x4F 9"},
        {&evening, "h ampm", "9 \x8C\xDF\x8C\xE3"},
        {&morning, "d dd", "1 01"},
        {&morning, "ddd", "\x8C\x8E"},
        {&midnight, "dddd", "\x93\x79\x97\x6A\x93\xFA"},
        {&morning, "ddddd", "2020/06/01"},
        {&morning, "dddddd", "2020\x94\x4E" "6\x8C\x8E" "1\x93\xFA"},
        {&morning, "mmm mmmm", "6 6\x8C\x8E"},
        {&morning, "'yyyy' \"mm\"", "yyyy mm"},
        {&morning, "'open", "open"},
        {&morning, "yyyy\"", "2020"},
        {&morning, "a-b/c:x", "a-b/2020/06/01 9:05:03:x"},
        // A double-byte character is copied whole: its trail byte 0x64 ("d") is not the day.
        {&morning, "\x83\x64 d", "\x83\x64 1"},
        {&morning, "yyyy\x83", "2020\x83"},
    };
    // A failing picture is named in the message, since several cases share the same parts.
    for (const TCase& c : cases)
        EXPECT_EQ(FormatDatePicture(c.picture, *c.parts), c.text) << "picture " << c.picture;
}

TEST(DateReaders, TimesOfDay)
{
    // Cases give the fields read or mark the text as refused; "1:02:03.5" gives 5 ms, the digits
    // after the point being read as a millisecond count, not tenths.
    struct TCase {
        const char* text;
        bool ok;
        int32_t hour = 0, minute = 0, second = 0, millisecond = 0;
    } cases[] = {
        {"10:18:14", true, 10, 18, 14, 0},
        {" 9:05 ", true, 9, 5, 0, 0},
        {"1:02:03.5", true, 1, 2, 3, 5},
        {"12:00 AM", true, 0, 0, 0, 0},
        {"12:00 pm", true, 12, 0, 0, 0},
        {"3 PM", true, 15, 0, 0, 0},
        {"\x8C\xDF\x8C\xE3" "3:04", true, 15, 4, 0, 0},
        {"11:59:59 \x8C\xDF\x91\x4F", true, 11, 59, 59, 0},
        {"13:00 PM", false},
        {"24:00", false},
        {"10:60", false},
        {"10", false},
        {"10:", false},
        {"10:20:", false},
        {"10:20:30.", false},
        {"10:20 GMT", false},
        {"", false},
        {"1234567890:00", false},
    };
    for (const TCase& c : cases) {
        // The date and 07:07:07.007 are preset: a success must replace only the time of day, and a
        // refusal must leave everything untouched.
        TDateParts p = Parts(2000, 1, 1, 7, 7, 7, 7);
        EXPECT_EQ(ReadTimeOfDay(c.text, p), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(Show(p), Show(Parts(2000, 1, 1, c.hour, c.minute, c.second, c.millisecond))) << c.text;
        } else {
            EXPECT_EQ(Show(p), "2000-01-01 07:07:07.007") << c.text;
        }
    }
}

TEST(DateReaders, LocaleShortDates)
{
    // With 2026 as the current year, a missing year is 2026, one or two digits fall in 1976..2075
    // (75 is 2075, 76 is 1976), and the four digits "0020" stay year 20.
    struct TCase {
        const char* text;
        const char* read; // nullptr: not read
    } cases[] = {
        {"2020/06/01", "2020-06-01 00:00:00.000"},
        {"2020/6/1 12:30:00", "2020-06-01 12:30:00.000"},
        {"2020/06/01  12:30", "2020-06-01 12:30:00.000"},
        {"2020/06/01 1:02:03.5 PM", "2020-06-01 13:02:03.005"},
        {"6/1", "2026-06-01 00:00:00.000"},
        {"6/1 8:00", "2026-06-01 08:00:00.000"},
        // One- and two-digit years fall in 1976..2075 when the year is 2026.
        {"20/06/01", "2020-06-01 00:00:00.000"},
        {"75/1/1", "2075-01-01 00:00:00.000"},
        {"76/1/1", "1976-01-01 00:00:00.000"},
        {"0020/1/1", "0020-01-01 00:00:00.000"},
        {"2020/02/30", nullptr},
        {"2020/13/01", nullptr},
        {"2020/06/01x", nullptr},
        {"2020/06/0112:00", nullptr},
        {"2020/06/01 25:00", nullptr},
        {"2020/06/01 noon", nullptr},
        {"2020/06", nullptr},
        {"2020", nullptr},
        {"/06/01", nullptr},
        {"2020-06-01", nullptr},
        {"", nullptr},
        {"99999999999/1/1", nullptr},
    };
    // Only "/" separates the date, a time needs at least one blank before it, and trailing text or
    // an impossible date refuses the whole text.
    for (const TCase& c : cases) {
        TDateParts p = Parts(2000, 1, 1);
        bool ok = ReadLocaleDateTime(c.text, 2026, p);
        EXPECT_EQ(ok, c.read != nullptr) << c.text;
        if (ok && c.read) {
            EXPECT_EQ(Show(p), c.read) << c.text;
        }
    }
}

TEST(DateReaders, ParseReadsLocaleDatesThenLooseTexts)
{
    const TDateParts now = Parts(2026, 12, 14, 9, 5, 3, 250);
    // A null read stands for the current moment, 2026-12-14 09:05:03.250, the same text the loop
    // compares with.
    struct TCase {
        const char* text;
        const char* read;
    } cases[] = {
        {"Jun 1, 2020 10:20:30", "2020-06-01 10:20:30.000"},
        {"  jun 1, 2020 10:20:30  ", "2020-06-01 10:20:30.000"},
        {"June 1 2020 10:20:30:125", "2020-06-01 10:20:30.125"},
        {"Jun 1 2020 10 GMT", "2020-06-01 10:00:00.000"},
        {"Jun 1 2020 10:20:30 GMT", "2020-06-01 10:20:30.000"},
        {"DECEMBER,25,,2021", "2021-12-25 09:05:03.250"},
        {"Jun\t1\r\n2020", "2020-06-01 09:05:03.250"},
        // No month name gives January; what is missing or not a number keeps the current date and time.
        {"Foo 2 2021", "2021-01-02 09:05:03.250"},
        {"Jun", "2026-06-14 09:05:03.250"},
        {"Jun x 2020", "2020-06-14 09:05:03.250"},
        {"Jun 0x1F 2020", nullptr},
        {"Mar 0x1F 2020", "2020-03-31 09:05:03.250"},
        {"Jun 99999999999 2020", "2020-06-14 09:05:03.250"},
        {"", "2026-12-14 09:05:03.250"},
        // What cannot be a date is the current time.
        {"Feb 30 2020", "2026-12-14 09:05:03.250"},
        {"Jun 1 2020 24:00", "2026-12-14 09:05:03.250"},
        {"Jun 1 -5", "2026-12-14 09:05:03.250"},
        {"2020/06/01 12:30:00", "2020-06-01 12:30:00.000"},
        {"2020/06/01", "2020-06-01 00:00:00.000"},
    };
    // ParseDateText always gives a millisecond count that decodes, whatever the text.
    for (const TCase& c : cases) {
        int64_t ms = ParseDateText(c.text, now);
        TDateParts p;
        ASSERT_TRUE(DecodeMs(ms, p)) << c.text;
        if (c.read) {
            EXPECT_EQ(Show(p), c.read) << c.text;
        } else {
            EXPECT_EQ(Show(p), "2026-12-14 09:05:03.250") << c.text;
        }
    }
}

TEST(DateReaders, IntegerTexts)
{
    // "$", "0x" and "X" mark hexadecimal, which may fill all 32 bits ("$FFFFFFFF" is -1), while
    // decimal beyond the int32 range, blanks, fractions and bare prefixes are refused.
    struct TCase {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"12", true, 12},          {"+7", true, 7},           {"-5", true, -5},
        {"$1F", true, 31},         {"0x10", true, 16},        {"X10", true, 16},
        {"-$10", true, -16},       {"$FFFFFFFF", true, -1},   {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},  {"$100000000", false, 0},  {"", false, 0},
        {"-", false, 0},           {"$", false, 0},           {"1.5", false, 0},
        {" 1", false, 0},          {"1a", false, 0},          {"0x", false, 0},
    };
    for (const TCase& c : cases) {
        // Preset to 99, but compared only on success, so a refused text may leave any value.
        int32_t value = 99;
        EXPECT_EQ(ReadIntegerText(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

} // namespace

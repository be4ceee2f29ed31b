// http_date.cpp - the date texts of HTTP headers and cookies.
#include "text/http_date.h"

#include <array>
#include <vector>

#include "text/date_text.h"
#include "util/ascii.h"

namespace {

// Index i holds month i + 1; MonthOfName searches it, and FormatHttpDateMs indexes it with Month -
// 1.
constexpr std::array<std::string_view, 12> kMonthAbbreviations = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec",
};
constexpr std::array<std::string_view, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December",
};
// Indexed by DayOfWeek, so 0 writes "Sun".
constexpr std::array<std::string_view, 7> kDayAbbreviations = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Two-digit years: below this one they are in the 2000s, from it in the 1900s.
constexpr int32_t kTwoDigitYearPivot = 70;

// Hyphens split too, so a cookie date such as "09-Jun-2021" gives three items.
bool IsSplitter(char c) { return c == ' ' || c == '\t' || c == '-'; }

// Only the last two decimal digits are written, which is why a year goes out as two pairs.
void AppendTwoDigits(std::string& out, int32_t value)
{
    out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
}

// Every byte up to 0x20 counts as a blank, so control characters are trimmed along with spaces and
// tabs.
std::string_view TrimControls(std::string_view text)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

double NowLocalDateTime() { return DateTimeFromMs(static_cast<double>(LocalFromUtcMs(NowMs()))); }

} // namespace

// "May" is in both tables, and the abbreviations are searched first. An unmatched name gives
// January instead of failing.
int32_t MonthOfName(std::string_view text)
{
    for (size_t i = 0; i < kMonthAbbreviations.size(); ++i)
        if (EqualsIgnoringAsciiCase(text, kMonthAbbreviations[i]))
            return static_cast<int32_t>(i + 1);
    for (size_t i = 0; i < kMonthNames.size(); ++i)
        if (EqualsIgnoringAsciiCase(text, kMonthNames[i]))
            return static_cast<int32_t>(i + 1);
    return 1;
}

std::string FormatHttpDateMs(int64_t utc_ms)
{
    // Clamping keeps the decoded year in 1..9999, so the year always comes out as four digits.
    if (utc_ms < kMinDateMs)
        utc_ms = kMinDateMs;
    else if (utc_ms > kMaxDateMs)
        utc_ms = kMaxDateMs;
    TDateParts p;
    DecodeMs(utc_ms, p);
    std::string out;
    out += kDayAbbreviations[static_cast<size_t>(p.DayOfWeek)];
    out += ", ";
    AppendTwoDigits(out, p.Day);
    out += ' ';
    out += kMonthAbbreviations[static_cast<size_t>(p.Month - 1)];
    out += ' ';
    // For example, 1994 is written as "19" and then "94".
    AppendTwoDigits(out, p.Year / 100);
    AppendTwoDigits(out, p.Year % 100);
    out += ' ';
    AppendTwoDigits(out, p.Hour);
    out += ':';
    AppendTwoDigits(out, p.Minute);
    out += ':';
    AppendTwoDigits(out, p.Second);
    out += " GMT";
    return out;
}

std::string FormatHttpDate(double local_date_time)
{
    double utc = UtcDateTimeFromLocal(local_date_time);
    double ms = MsValueOfDateTime(utc);
    // The test is true only for NaN.
    if (ms != ms)
        return FormatHttpDateMs(0);
    // The range is checked before the cast, because converting an out-of-range double to int64_t
    // is undefined.
    if (ms < static_cast<double>(kMinDateMs))
        return FormatHttpDateMs(kMinDateMs);
    if (ms > static_cast<double>(kMaxDateMs))
        return FormatHttpDateMs(kMaxDateMs);
    return FormatHttpDateMs(static_cast<int64_t>(ms));
}

bool ReadHttpDate(std::string_view text, const TDateParts& today_utc, int64_t& utc_ms)
{
    // "Wed, 09 Jun 2021 10:18:14 GMT" gives "Wed,", "09", "Jun", "2021", "10:18:14". Splitting
    // stops at five items, so "GMT" is never read and item 0 is ignored.
    constexpr size_t kItems = 5;
    text = TrimControls(text);
    std::vector<std::string_view> items;
    size_t at = 0;
    while (at < text.size() && items.size() < kItems) {
        while (at < text.size() && IsSplitter(text[at]))
            ++at;
        size_t start = at;
        while (at < text.size() && !IsSplitter(text[at]))
            ++at;
        // A run of splitters leaves start equal to at, so no empty item is pushed.
        if (at > start)
            items.push_back(text.substr(start, at - start));
    }
    if (items.size() < 4)
        return false;
    // Starting from today is what lets a day or year that is not a number keep today's value.
    TDateParts parts = today_utc;
    int32_t value;
    if (ReadIntegerText(items[1], value))
        parts.Day = value;
    parts.Month = MonthOfName(items[2]);
    if (ReadIntegerText(items[3], value)) {
        // For example, 21 becomes 2021, 70 becomes 1970 and 99 becomes 1999; 100 and above stay as
        // they are.
        if (value >= 0 && value < 100)
            value += value < kTwoDigitYearPivot ? 2000 : 1900;
        parts.Year = value;
    }
    // ReadTimeOfDay leaves parts unchanged when it fails, so an unreadable time stays midnight.
    parts.Hour = parts.Minute = parts.Second = parts.Millisecond = 0;
    if (items.size() > 4)
        ReadTimeOfDay(items[4], parts);
    // Only EncodeMs judges whether the date is valid, for example 31 Feb.
    return EncodeMs(parts, utc_ms);
}

double ParseHttpDate(std::string_view text)
{
    int64_t ms;
    if (!ReadHttpDate(text, NowUtcParts(), ms))
        return NowLocalDateTime();
    // The UTC result is turned back into the caller's local date-time number.
    return LocalDateTimeFromUtc(DateTimeFromMs(static_cast<double>(ms)));
}

double UtcToLocal(double utc_date_time)
{
    int64_t ms;
    if (!MsFromDateTime(utc_date_time, ms))
        return NowLocalDateTime();
    return DateTimeFromMs(static_cast<double>(LocalFromUtcMs(ms)));
}

// http_date.h - the date texts of HTTP headers and cookies, and the English month names they use.
//
// HTTP dates are always UTC and always English: "Wed, 09 Jun 2021 10:18:14 GMT". The clients keep their dates
// (a cookie's expiry, say) as local date-time numbers (date_calc.h), so the entry points convert on the way in and
// out; the pure readers and writers beside them work on milliseconds and take "today" as an argument, for tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/date_calc.h"

// The month of an English month name, compared ignoring ASCII case: the abbreviations "Jan" .. "Dec" first, then
// the full names "January" .. "December". Any other text gives 1.
int32_t MonthOfName(std::string_view text);

// "Sun, 06 Nov 1994 08:49:37 GMT" for a UTC millisecond value. A value outside the calendar is written as its
// nearest edge (0001-01-01 00:00:00 or 9999-12-31 23:59:59).
std::string FormatHttpDateMs(int64_t utc_ms);
// The same for a local date-time number, converted to UTC first; NaN is written as 1970-01-01 00:00:00.
std::string FormatHttpDate(double local_date_time);

// Reads an HTTP or cookie date: the text is trimmed and split at runs of blanks and hyphens; item 1 (from 0) is the
// day, item 2 the month name (MonthOfName), item 3 the year, item 4 the time of day (ReadTimeOfDay of
// date_text.h; midnight when it is missing or unreadable). A day or year that is not a number keeps the value of
// today_utc; a year below 100 is 2000 + year below 70 and 1900 + year from 70. False when there are fewer than
// four items or the date is not valid.
bool ReadHttpDate(std::string_view text, const TDateParts& today_utc, int64_t& utc_ms);
// ReadHttpDate against today's UTC date, as a local date-time number; the current local time when it fails.
double ParseHttpDate(std::string_view text);

// A UTC date-time number in local time; the current local time when it is outside the calendar.
double UtcToLocal(double utc_date_time);

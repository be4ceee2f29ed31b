// date_text.h - date-time texts: picture formatting and the readers behind Date.parse.
//
// The locale is the Japanese one the engine's texts assume: short date "yyyy/mm/dd", short time "h:nn", long time
// "h:nn:ss", long date "yyyy年m月d日", "/" and ":" as separators, day names 日..土 and 日曜日..土曜日, month names
// "1".."12" and "1月".."12月", "午前"/"午後" for the locale's morning and afternoon marks. Names and marks are CP932
// bytes, like every engine string.
//
// Everything here works on bytes and never reads past its input; a CP932 double-byte character in a picture is
// copied whole, so its trail byte is never taken for a specifier.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/date_calc.h"

// Picture formatting. Specifiers (any case): "c" short date, a blank and long time; "d" / "dd" day, "ddd" / "dddd"
// day name, "ddddd" short date, "dddddd" long date; "m" / "mm" month, "mmm" / "mmmm" month name ("m" and "mm"
// right after an hour specifier, with only non-letters between, are the minute); "y" / "yy" two-digit year,
// "yyy" and longer four digits; "h" / "hh" hour; "n" / "nn" minute; "s" / "ss" second; "z" millisecond, "zz" and
// longer three digits; "t" short time, "tt" long time; "am/pm" and "a/p" make the hours 12-hour and write the mark
// in the picture's own letters, "ampm" the locale's marks; "/" and ":" the separators; text between single or
// double quotes literally; anything else as it stands. An empty picture is "c".
std::string FormatDatePicture(std::string_view picture, const TDateParts& parts);

// Reads a time of day: hour ":" minute, optionally ":" second and "." millisecond, optionally followed by
// "AM"/"PM" (any case) or the locale's marks for a 12-hour clock; blanks around. Fields not given are 0. The
// date fields of parts are not touched. False (parts unchanged) when the text is anything else.
bool ReadTimeOfDay(std::string_view text, TDateParts& parts);

// Reads the locale's short date, optionally followed by blanks and a time of day (ReadTimeOfDay): year/month/day,
// or month/day of current_year. A year of one or two digits is placed in the hundred years around current_year
// (from 50 years before it). The time defaults to midnight. False when the text is anything else or the date or
// time is not valid.
bool ReadLocaleDateTime(std::string_view text, int32_t current_year, TDateParts& parts);

// The loose reader: the text is split at runs of commas, colons and white space; piece 0 is a month name
// (MonthOfName, so no match gives January), piece 1 the day, 2 the year, 3 to 6 hour, minute, second and
// millisecond. A date piece that is missing or not an integer keeps the part of `defaults`; so does the time of day
// when no hour is read, while once an hour is read the finer time parts not read are 0. False when the result is
// not a valid date and time.
bool ReadLooseDateTime(std::string_view text, const TDateParts& defaults, TDateParts& parts);

// The whole reading of Date.parse, in milliseconds: the text trimmed, then ReadLocaleDateTime, then
// ReadLooseDateTime; the date-time read is taken as UTC. When nothing can be read the result is `now_local` taken as
// UTC.
int64_t ParseDateText(std::string_view text, const TDateParts& now_local);

// An integer text: a sign and decimal digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X", in the
// 32-bit range, nothing else.
bool ReadIntegerText(std::string_view text, int32_t& value);

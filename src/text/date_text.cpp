// date_text.cpp - date-time texts: picture formatting and the readers behind Date.parse.
#include "text/date_text.h"

#include <array>
#include <vector>

#include "text/cp932.h"
#include "text/http_date.h"

namespace {

// ---- The locale's texts (CP932) ----
constexpr std::array<const char*, 7> kShortDayNames = {
    "\x93\xFA", "\x8C\x8E", "\x89\xCE", "\x90\x85", "\x96\xD8", "\x8B\xE0", "\x93\x79",
};
constexpr const char* kDaySuffix = "\x97\x6A\x93\xFA"; // the long day name is the short one and this
constexpr const char* kYearMark = "\x94\x4E";
constexpr const char* kMonthMark = "\x8C\x8E";
constexpr const char* kDayMark = "\x93\xFA";
// Compared and written byte for byte, with no case folding, after the ASCII "AM" and "PM" have
// been tried.
constexpr std::string_view kMorningMark = "\x8C\xDF\x91\x4F";
constexpr std::string_view kAfternoonMark = "\x8C\xDF\x8C\xE3";
// The readers accept only this character between date numbers and only the time separator between
// time fields.
constexpr char kDateSeparator = '/';
constexpr char kTimeSeparator = ':';
constexpr char kDecimalSeparator = '.';

// Longest digit run the readers take; longer runs are not numbers of any date field.
constexpr size_t kMaxDigits = 9;
// Two-digit years fall in the hundred years starting this many years before the current one.
constexpr int32_t kCenturyWindow = 50;

// Only ASCII letters change, so bytes from 0x80 up are compared exactly.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// Separates the pieces of loose dates, where IsBlank covers only the space and tab between date
// and time.
bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Case is ignored only for ASCII letters; false when fewer than prefix.size() bytes remain after
// at.
bool StartsWithNoCase(std::string_view text, size_t at, std::string_view prefix)
{
    if (text.size() - at < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Upper(text[at + i]) != Upper(prefix[i]))
            return false;
    return true;
}

void AppendNumber(std::string& out, int32_t value, int width)
{
    // Widening to 64 bits first lets the most negative int32 be negated.
    std::string digits = std::to_string(value < 0 ? -static_cast<int64_t>(value) : static_cast<int64_t>(value));
    if (value < 0)
        out += '-';
    // The width counts digits only and the sign goes before the padding, so -5 with width 3 gives
    // "-005".
    for (int i = static_cast<int>(digits.size()); i < width; ++i)
        out += '0';
    out += digits;
}

void AppendShortDate(std::string& out, const TDateParts& p)
{
    // The year is always at least four digits and month and day two, so year 7 gives "0007".
    AppendNumber(out, p.Year, 4);
    out += kDateSeparator;
    AppendNumber(out, p.Month, 2);
    out += kDateSeparator;
    AppendNumber(out, p.Day, 2);
}

// Unlike the short form, month and day carry no padding, and each number is followed by its mark.
void AppendLongDate(std::string& out, const TDateParts& p)
{
    AppendNumber(out, p.Year, 4);
    out += kYearMark;
    AppendNumber(out, p.Month, 1);
    out += kMonthMark;
    AppendNumber(out, p.Day, 1);
    out += kDayMark;
}

void AppendTime(std::string& out, const TDateParts& p, bool with_seconds)
{
    AppendNumber(out, p.Hour, 1);
    out += kTimeSeparator;
    AppendNumber(out, p.Minute, 2);
    if (with_seconds) {
        out += kTimeSeparator;
        AppendNumber(out, p.Second, 2);
    }
}

// Parts built by callers may hold any weekday; anything outside 0..6 is read as 0 so the name
// table is never indexed out of range.
int32_t DayIndex(const TDateParts& p) { return p.DayOfWeek >= 0 && p.DayOfWeek < 7 ? p.DayOfWeek : 0; }

// Whether an hour specifier whose run ends at `from` is on a 12-hour clock: the first "a" after it outside quotes
// decides, and another hour specifier ends the search.
bool TwelveHourClock(std::string_view picture, size_t from)
{
    bool quoted = false;
    for (size_t i = from; i < picture.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(picture[i]);
        // A lead byte takes its trail byte with it, so a trail byte equal to a quote, 'a' or 'h'
        // is never read as one.
        if (IsCp932LeadByte(c)) {
            ++i;
            continue;
        }
        if (c == '\'' || c == '"') {
            quoted = !quoted;
        } else if (!quoted && (c == 'a' || c == 'A')) {
            // An "a" that starts none of the three markers still ends the search and means a
            // 24-hour clock.
            return StartsWithNoCase(picture, i, "am/pm") || StartsWithNoCase(picture, i, "a/p") ||
                   StartsWithNoCase(picture, i, "ampm");
        } else if (!quoted && (c == 'h' || c == 'H')) {
            return false;
        }
    }
    return false;
}

// Reads up to kMaxDigits decimal digits at `at`; false when there is none or too many.
bool ReadDigits(std::string_view text, size_t& at, int32_t& value, size_t* length = nullptr)
{
    size_t start = at;
    int64_t acc = 0;
    while (at < text.size() && IsDigit(text[at])) {
        // A tenth digit fails the read, so the largest value taken is 999,999,999, which fits an
        // int32.
        if (at - start >= kMaxDigits)
            return false;
        acc = acc * 10 + (text[at] - '0');
        ++at;
    }
    if (at == start)
        return false;
    value = static_cast<int32_t>(acc);
    if (length)
        *length = at - start;
    return true;
}

void SkipBlanks(std::string_view text, size_t& at)
{
    while (at < text.size() && IsBlank(text[at]))
        ++at;
}

// A morning or afternoon mark at `at`: 0 none, 1 morning, 2 afternoon; `at` moves past it.
int ReadDayHalfMark(std::string_view text, size_t& at)
{
    // The ASCII marks are tried first and match in any case; text after a mark is not checked
    // here.
    if (StartsWithNoCase(text, at, "AM")) {
        at += 2;
        return 1;
    }
    if (StartsWithNoCase(text, at, "PM")) {
        at += 2;
        return 2;
    }
    if (text.substr(at).starts_with(kMorningMark)) {
        at += kMorningMark.size();
        return 1;
    }
    if (text.substr(at).starts_with(kAfternoonMark)) {
        at += kAfternoonMark.size();
        return 2;
    }
    return 0;
}

std::string_view TrimControls(std::string_view text)
{
    // Every byte up to 0x20 counts as trimmable, so control characters go as well as spaces, while
    // bytes from 0x80 up stay.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

} // namespace

// ---- Pictures ----

std::string FormatDatePicture(std::string_view picture, const TDateParts& parts)
{
    // An empty picture formats as "c", the short date followed by the time with seconds.
    if (picture.empty())
        picture = "c";
    std::string out;
    // The last letter token seen, kept across non-letters, so the "mm" of "hh:mm" becomes minutes
    // ('N'). The run then records 'N', so a later "m" is a month again.
    char last_letter = 0;
    size_t i = 0;
    while (i < picture.size()) {
        char c = picture[i];
        // A lead byte is copied with its trail byte and is never read as a token.
        if (IsCp932LeadByte(static_cast<unsigned char>(c))) {
            out += picture.substr(i, 2);
            i += 2;
            continue;
        }
        char token = Upper(c);
        // The length of the run of this letter, any case.
        size_t count = 1;
        // Runs ignore case, so "Yy" counts as two. Non-letter runs are counted too, but their
        // cases advance by one, so "//" is handled character by character.
        while (i + count < picture.size() && Upper(picture[i + count]) == token)
            ++count;
        if (IsLetter(c)) {
            if (token == 'M' && last_letter == 'H')
                token = 'N';
            last_letter = token;
        }
        switch (token) {
        case 'Y':
            // "y" and "yy" give the last two digits, padded, and three or more give four digits:
            // year 7 gives "07" or "0007".
            if (count <= 2)
                AppendNumber(out, parts.Year % 100, 2);
            else
                AppendNumber(out, parts.Year, 4);
            i += count;
            break;
        case 'M':
            // "m" is unpadded and "mm" is two digits. Longer runs give the number unpadded, and
            // four or more add the month mark.
            if (count <= 2)
                AppendNumber(out, parts.Month, static_cast<int>(count));
            else {
                AppendNumber(out, parts.Month, 1);
                if (count > 3)
                    out += kMonthMark;
            }
            i += count;
            break;
        case 'D':
            // "d" and "dd" give the day number, "ddd" the short weekday name, "dddd" that name
            // plus its suffix, "ddddd" the short date and anything longer the long date.
            if (count <= 2)
                AppendNumber(out, parts.Day, static_cast<int>(count));
            else if (count <= 4) {
                out += kShortDayNames[static_cast<size_t>(DayIndex(parts))];
                if (count == 4)
                    out += kDaySuffix;
            } else if (count == 5)
                AppendShortDate(out, parts);
            else
                AppendLongDate(out, parts);
            i += count;
            break;
        case 'H': {
            int32_t hour = parts.Hour;
            // On a 12-hour clock hour 0 shows as 12 and hour 13 as 1.
            if (TwelveHourClock(picture, i + count)) {
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            // Any run of two or more gives two digits, so "hhh" pads like "hh".
            AppendNumber(out, hour, count == 1 ? 1 : 2);
            i += count;
            break;
        }
        case 'N':
            AppendNumber(out, parts.Minute, count == 1 ? 1 : 2);
            i += count;
            break;
        case 'S':
            AppendNumber(out, parts.Second, count == 1 ? 1 : 2);
            i += count;
            break;
        case 'Z':
            // "z" is unpadded and longer runs give three digits, so 5 milliseconds shows as "005".
            AppendNumber(out, parts.Millisecond, count == 1 ? 1 : 3);
            i += count;
            break;
        case 'T':
            // "t" gives hour and minute and "tt" or longer adds the seconds.
            AppendTime(out, parts, count > 1);
            i += count;
            break;
        case 'C':
            AppendShortDate(out, parts);
            out += ' ';
            AppendTime(out, parts, true);
            i += count;
            break;
        case 'A':
            if (StartsWithNoCase(picture, i, "am/pm")) {
                // The picture's own letters are copied, keeping their case: before noon the two
                // before the slash, from noon the two after it, so "AM/PM" at hour 14 gives "PM".
                out += picture.substr(parts.Hour < 12 ? i : i + 3, 2);
                i += 5;
            } else if (StartsWithNoCase(picture, i, "a/p")) {
                out += picture[parts.Hour < 12 ? i : i + 2];
                i += 3;
            } else if (StartsWithNoCase(picture, i, "ampm")) {
                out += parts.Hour < 12 ? kMorningMark : kAfternoonMark;
                i += 4;
            } else {
                // An "a" that starts no marker is copied as it is.
                out += c;
                ++i;
            }
            break;
        case '/':
            out += kDateSeparator;
            ++i;
            break;
        case ':':
            out += kTimeSeparator;
            ++i;
            break;
        case '\'':
        case '"': {
            // Text up to the matching quote of the same kind is copied without the quotes; a quote
            // left open copies the rest of the picture, so "'h'" gives "h".
            size_t end = picture.find(c, i + 1);
            if (end == std::string_view::npos)
                end = picture.size();
            out += picture.substr(i + 1, end - i - 1);
            i = end < picture.size() ? end + 1 : end;
            break;
        }
        default:
            // Characters that name no field, letters included, are copied unchanged.
            out += c;
            ++i;
            break;
        }
    }
    return out;
}

// ---- Readers ----

bool ReadTimeOfDay(std::string_view text, TDateParts& parts)
{
    size_t at = 0;
    SkipBlanks(text, at);
    // A day-half mark may stand before the hour or after the last field; the second place is read
    // only when the first had none.
    int mark = ReadDayHalfMark(text, at);
    SkipBlanks(text, at);
    int32_t hour = 0, minute = 0, second = 0, millisecond = 0;
    if (!ReadDigits(text, at, hour))
        return false;
    bool has_minute = false;
    // Seconds are read only after minutes and a fraction only after seconds. Fraction digits are
    // read as a whole number, so ".5" means 5 milliseconds and ".1234" fails the range check.
    if (at < text.size() && text[at] == kTimeSeparator) {
        ++at;
        if (!ReadDigits(text, at, minute))
            return false;
        has_minute = true;
        if (at < text.size() && text[at] == kTimeSeparator) {
            ++at;
            if (!ReadDigits(text, at, second))
                return false;
            if (at < text.size() && text[at] == kDecimalSeparator) {
                ++at;
                if (!ReadDigits(text, at, millisecond))
                    return false;
            }
        }
    }
    SkipBlanks(text, at);
    if (mark == 0)
        mark = ReadDayHalfMark(text, at);
    SkipBlanks(text, at);
    // Any text left over fails, and a bare hour needs a mark: "9" is refused while "9 PM" is
    // 21:00.
    if (at != text.size() || (!has_minute && mark == 0))
        return false;
    if (mark != 0) {
        // With a mark the hour must be 0..12: 12 AM becomes 0, and both 12 PM and 0 PM become 12.
        if (hour > 12)
            return false;
        hour %= 12;
        if (mark == 2)
            hour += 12;
    }
    if (!IsValidTime(hour, minute, second, millisecond))
        return false;
    // The parts change only once every field is valid.
    parts.Hour = hour;
    parts.Minute = minute;
    parts.Second = second;
    parts.Millisecond = millisecond;
    return true;
}

bool ReadLocaleDateTime(std::string_view text, int32_t current_year, TDateParts& parts)
{
    size_t at = 0;
    SkipBlanks(text, at);
    int32_t numbers[3] = {0, 0, 0};
    size_t lengths[3] = {0, 0, 0};
    int count = 0;
    // Up to three numbers joined by the date separator; reading stops at the first number not
    // followed by one.
    while (count < 3) {
        if (!ReadDigits(text, at, numbers[count], &lengths[count]))
            return false;
        ++count;
        if (count == 3 || at >= text.size() || text[at] != kDateSeparator)
            break;
        ++at;
    }
    // A single number is not taken as a date.
    if (count < 2)
        return false;
    TDateParts read = parts;
    if (count == 3) {
        read.Year = numbers[0];
        read.Month = numbers[1];
        read.Day = numbers[2];
        // A year of one or two digits is placed in the hundred years from window_start. With
        // current year 2025 the window starts at 1975 and the base is 1900, so "30" becomes 2030
        // and "80" 1980, while "0030" stays year 30.
        if (lengths[0] <= 2) {
            int32_t window_start = current_year - kCenturyWindow;
            read.Year += window_start / 100 * 100;
            if (read.Year < window_start)
                read.Year += 100;
        }
    } else {
        // Two numbers are month and day of the current year.
        read.Year = current_year;
        read.Month = numbers[0];
        read.Day = numbers[1];
    }
    if (!IsValidDate(read.Year, read.Month, read.Day))
        return false;
    // A date without a time means midnight.
    read.Hour = read.Minute = read.Second = read.Millisecond = 0;
    std::string_view rest = text.substr(at);
    size_t blanks = 0;
    SkipBlanks(rest, blanks);
    if (blanks < rest.size()) {
        // A time must be separated from the date by at least one blank, so "1/23:04" fails: 23 is
        // read as the day and ":04" follows directly.
        if (blanks == 0 || !ReadTimeOfDay(rest, read))
            return false;
    }
    parts = read;
    return true;
}

bool ReadLooseDateTime(std::string_view text, const TDateParts& defaults, TDateParts& parts)
{
    constexpr size_t kPieces = 7;
    std::vector<std::string_view> pieces;
    size_t at = 0;
    // Pieces are split at whitespace, commas and colons, and at most seven are taken; any text
    // beyond the seventh is never looked at.
    while (at < text.size() && pieces.size() < kPieces) {
        while (at < text.size() && (IsWhite(text[at]) || text[at] == ',' || text[at] == ':'))
            ++at;
        size_t start = at;
        while (at < text.size() && !(IsWhite(text[at]) || text[at] == ',' || text[at] == ':'))
            ++at;
        if (at > start)
            pieces.push_back(text.substr(start, at - start));
    }
    TDateParts read = defaults;
    int32_t value;
    // The first piece goes through MonthOfName, and whatever it returns is checked with the other
    // fields by IsValidDate below.
    if (pieces.size() > 0)
        read.Month = MonthOfName(pieces[0]);
    // A piece that is not an integer leaves the default in place; ReadIntegerText also takes signs
    // and hexadecimal forms.
    if (pieces.size() > 1 && ReadIntegerText(pieces[1], value))
        read.Day = value;
    if (pieces.size() > 2 && ReadIntegerText(pieces[2], value))
        read.Year = value;
    if (pieces.size() > 3 && ReadIntegerText(pieces[3], value)) {
        read.Hour = value;
        // Once an hour is given, the smaller fields start from zero instead of from the defaults.
        read.Minute = read.Second = read.Millisecond = 0;
        if (pieces.size() > 4 && ReadIntegerText(pieces[4], value))
            read.Minute = value;
        if (pieces.size() > 5 && ReadIntegerText(pieces[5], value))
            read.Second = value;
        if (pieces.size() > 6 && ReadIntegerText(pieces[6], value))
            read.Millisecond = value;
    }
    if (!IsValidDate(read.Year, read.Month, read.Day) ||
        !IsValidTime(read.Hour, read.Minute, read.Second, read.Millisecond))
        return false;
    // The output is written only when the whole result is valid.
    parts = read;
    return true;
}

int64_t ParseDateText(std::string_view text, const TDateParts& now_local)
{
    text = TrimControls(text);
    TDateParts parts = now_local;
    int64_t ms = 0;
    // The locale form is tried first and the loose one only when it fails; both start from the
    // current local parts. The parts are encoded as given, with no zone conversion here.
    if ((ReadLocaleDateTime(text, now_local.Year, parts) || ReadLooseDateTime(text, now_local, parts)) &&
        EncodeMs(parts, ms))
        return ms;
    // Text that neither reader accepts gives the current local time, and 0 only when now_local
    // itself is not valid.
    if (EncodeMs(now_local, ms))
        return ms;
    return 0;
}

bool ReadIntegerText(std::string_view text, int32_t& value)
{
    size_t i = 0, n = text.size();
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    // After the sign, a hexadecimal number may start with '$', 'x' or "0x" in either case.
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // Empty text, or a sign or prefix with no digits after it, is not a number.
    if (i >= n)
        return false;
    uint64_t acc = 0;
    for (; i < n; ++i) {
        char c = text[i];
        int digit;
        if (IsDigit(c))
            digit = c - '0';
        else if (hex && Upper(c) >= 'A' && Upper(c) <= 'F')
            digit = Upper(c) - 'A' + 10;
        else
            return false;
        acc = acc * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
        // The decimal limit allows 2147483648 so that "-2147483648" can be read; the positive
        // limit is checked after the loop.
        if (acc > (hex ? 0xFFFFFFFFull : 0x80000000ull))
            return false;
    }
    if (hex) {
        uint32_t bits = static_cast<uint32_t>(acc);
        // Hexadecimal values wrap to 32 bits, so "$FFFFFFFF" gives -1 and "-$1" gives -1 as well.
        value = static_cast<int32_t>(negative ? 0u - bits : bits);
        return true;
    }
    if (!negative && acc > 0x7FFFFFFFull)
        return false;
    value = negative ? static_cast<int32_t>(-static_cast<int64_t>(acc)) : static_cast<int32_t>(acc);
    return true;
}

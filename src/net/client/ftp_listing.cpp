// ftp_listing.cpp - the listing parser and the name helpers of the FTP client.
#include "net/client/ftp_listing.h"

#include <charconv>
#include <cstdio>

#include "text/date_calc.h"
#include "text/http_date.h"

namespace {

// A blank-separated piece of a listing line; Text views the caller's line, so it is only valid
// while that line lives, and End lets callers take the rest of the line after an item with its
// inner blanks kept.
struct TItem {
    std::string_view Text;
    size_t End; // offset just past the item in the line
};

// CR and LF count as blanks, so a line end left on a listing line never becomes an item of its
// own.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Example: "drwx  2 a" gives the items "drwx" (End 4), "2" (End 7) and "a" (End 9); an empty or
// all-blank line gives no items.
std::vector<TItem> SplitItems(std::string_view line)
{
    std::vector<TItem> items;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        size_t start = i;
        while (i < line.size() && !IsBlank(line[i]))
            ++i;
        if (i > start)
            items.push_back({line.substr(start, i - start), i});
    }
    return items;
}

// A whole decimal number (an optional sign, digits only).
bool ReadInt(std::string_view text, int64_t& value)
{
    if (text.empty())
        return false;
    // The sign is skipped by hand because std::from_chars rejects a leading "+"; a sign alone ("-"
    // or "+") fails on the next check.
    size_t start = text.front() == '-' || text.front() == '+' ? 1 : 0;
    if (start == text.size())
        return false;
    int64_t result = 0;
    auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), result);
    // Overflow of int64 and any byte after the digits both fail, so "12a" or "1 2" is no number.
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    value = text.front() == '-' ? -result : result;
    return true;
}

bool IsMonthName(std::string_view text)
{
    // The names are lower case and the input is lower-cased byte by byte, so "JAN", "Jan" and
    // "jan" all match.
    static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                   "jul", "aug", "sep", "oct", "nov", "dec"};
    if (text.size() != 3)
        return false;
    for (std::string_view month : kMonths) {
        bool same = true;
        for (size_t i = 0; i < 3; ++i)
            same = same && LowerAscii(text[i]) == month[i];
        if (same)
            return true;
    }
    return false;
}

// A date later than now moves back twelve months (a listing shows "Jan 5 12:30" for the last twelve months).
int64_t NotInFuture(TDateParts parts, int64_t ms, int64_t now_local_ms)
{
    // Example: a listing read in March shows "Dec 5 10:00"; with the current year that date lies
    // ahead, so it becomes December of the year before. Feb 29 turns into Feb 28 because the year
    // before a leap year has none; if encoding still fails, the future date is kept.
    if (ms <= now_local_ms)
        return ms;
    parts.Year -= 1;
    if (parts.Month == 2 && parts.Day == 29)
        parts.Day = 28;
    int64_t earlier = ms;
    return EncodeMs(parts, earlier) ? earlier : ms;
}

bool ParseUnixDate(std::string_view month, std::string_view day, std::string_view time_or_year,
                   int64_t now_local_ms, int64_t& ms)
{
    TDateParts now;
    DecodeMs(now_local_ms, now);
    TDateParts parts;
    parts.Month = MonthOfName(month);
    int64_t number = 0;
    // A day that is no number from 1 to 31 falls back to today's day.
    parts.Day = ReadInt(day, number) && number >= 1 && number <= 31 ? static_cast<int32_t>(number) : now.Day;
    size_t colon = time_or_year.find(':');
    // A colon means "hh:mm" of the current year (hour 0 to 23, minute 0 to 59); otherwise the item
    // must be a year from kMinYear to kMaxYear.
    if (colon != std::string_view::npos) {
        int64_t hour = 0;
        int64_t minute = 0;
        if (!ReadInt(time_or_year.substr(0, colon), hour) || !ReadInt(time_or_year.substr(colon + 1), minute) ||
            hour < 0 || hour > 23 || minute < 0 || minute > 59)
            return false;
        parts.Year = now.Year;
        parts.Hour = static_cast<int32_t>(hour);
        parts.Minute = static_cast<int32_t>(minute);
    } else {
        if (!ReadInt(time_or_year, number) || number < kMinYear || number > kMaxYear)
            return false;
        parts.Year = static_cast<int32_t>(number);
    }
    // A date EncodeMs refuses makes the line be dropped.
    if (!EncodeMs(parts, ms))
        return false;
    ms = NotInFuture(parts, ms, now_local_ms);
    return true;
}

bool ParseUnixLine(std::string_view line, const std::vector<TItem>& items, int64_t now_local_ms,
                   TFTPFileProperty& property)
{
    // The type letter is lower-cased, so "D" and "L" also mark a directory and a link.
    switch (LowerAscii(line.front())) {
    case '-': property.FileType = ftFile; break;
    case 'd': property.FileType = ftDirectory; break;
    case 'l': property.FileType = ftLink; break;
    default: return false;
    }
    // The date is the first month name from item 3 on that is followed by a day and a time or year, and the
    // name the rest of the line after them.
    size_t date = 0;
    // Example: in "-rw-r--r-- 1 user group 1234 Jan 5 12:30 a b.txt" items 3 and 4 are no month
    // name, so the date is item 5 and the name is "a b.txt". Starting at 3 lets 0 serve as "not
    // found".
    for (size_t i = 3; i + 2 < items.size() && date == 0; ++i) {
        int64_t number = 0;
        if (IsMonthName(items[i].Text) && ReadInt(items[i + 1].Text, number) && number >= 1 && number <= 31 &&
            (items[i + 2].Text.find(':') != std::string_view::npos || ReadInt(items[i + 2].Text, number)))
            date = i;
    }
    if (date == 0)
        return false;
    int64_t ms = 0;
    if (!ParseUnixDate(items[date].Text, items[date + 1].Text, items[date + 2].Text, now_local_ms, ms))
        return false;
    property.Modified = DateTimeFromMs(static_cast<double>(ms));

    std::string_view name = line.substr(items[date + 2].End);
    while (!name.empty() && IsBlank(name.front()))
        name.remove_prefix(1);
    while (!name.empty() && IsBlank(name.back()))
        name.remove_suffix(1);
    // rfind takes the text after the last " -> ", so "x -> usr/lib" yields "usr/lib".
    if (property.FileType == ftLink) {
        size_t arrow = name.rfind(" -> ");
        if (arrow != std::string_view::npos)
            name.remove_prefix(arrow + 4);
    }
    if (name.empty())
        return false;
    property.Name = std::string(name);

    int64_t size = 0;
    // With a group column the date is at item 5 or later and item 4 is the size; without it
    // ("-rw-r--r-- 1 user 1234 Jan 5 12:30 f") the date is item 4, so the size comes from item 3.
    if (items.size() > 4 && ReadInt(items[4].Text, size) && date > 4)
        property.Size = size;
    else if (ReadInt(items[3].Text, size))
        property.Size = size;
    else
        property.Size = 0;

    // Characters 1 to 9 of the mode set the flags; "S" and "T" (set-id or sticky without execute)
    // leave a flag off, "s" and "t" set it. A short mode string leaves the later flags false.
    std::string_view mode = items[0].Text;
    for (size_t i = 0; i < 9 && i + 1 < mode.size(); ++i) {
        char c = mode[i + 1];
        property.Permissions[i] = c != '-' && c != 'S' && c != 'T';
    }
    return true;
}

// "mm-dd-yy" or "mm/dd/yyyy".
bool ParseDosDate(std::string_view text, TDateParts& parts)
{
    int64_t numbers[3] = {};
    size_t part = 0;
    size_t start = 0;
    size_t year_digits = 0;
    // Splits at "-" or "/" into exactly three non-negative numbers, month, day, year; a fourth
    // part fails. year_digits ends as the length of the last part.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '-' && text[i] != '/')
            continue;
        if (part == 3 || !ReadInt(text.substr(start, i - start), numbers[part]) || numbers[part] < 0)
            return false;
        year_digits = i - start;
        ++part;
        start = i + 1;
    }
    if (part != 3)
        return false;
    int64_t year = numbers[2];
    // Example: "03-15-99" gives 1999 and "03-15-05" gives 2005, while "03/15/2005" keeps its
    // four-digit year.
    if (year_digits <= 2)
        year += year < 70 ? 2000 : 1900;
    // The year is capped at 32767 before the cast to int32_t, so a huge year is not narrowed to
    // some other number when it is tested.
    if (!IsValidDate(static_cast<int32_t>(std::min<int64_t>(year, 0x7FFF)), static_cast<int32_t>(numbers[0]),
                     static_cast<int32_t>(numbers[1])))
        return false;
    parts.Year = static_cast<int32_t>(year);
    parts.Month = static_cast<int32_t>(numbers[0]);
    parts.Day = static_cast<int32_t>(numbers[1]);
    return true;
}

// "hh:mm", "hh:mmAM", "h:mmp".
bool ParseDosTime(std::string_view text, TDateParts& parts)
{
    size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string_view minutes = text.substr(colon + 1);
    int pm = -1;
    // A trailing "M" is dropped first, then an "A" or "P" marks a 12-hour time; "hh:mm" alone is
    // read as 24-hour.
    if (!minutes.empty() && (UpperAscii(minutes.back()) == 'M'))
        minutes.remove_suffix(1);
    if (!minutes.empty() && (UpperAscii(minutes.back()) == 'A' || UpperAscii(minutes.back()) == 'P')) {
        pm = UpperAscii(minutes.back()) == 'P' ? 1 : 0;
        minutes.remove_suffix(1);
    }
    int64_t hour = 0;
    int64_t minute = 0;
    if (!ReadInt(text.substr(0, colon), hour) || !ReadInt(minutes, minute) || minute < 0 || minute > 59)
        return false;
    if (pm >= 0) {
        if (hour < 1 || hour > 12)
            return false;
        // Example: "12:30AM" gives hour 0, "12:30PM" hour 12, "1:05p" hour 13.
        hour = hour % 12 + (pm ? 12 : 0);
    }
    if (hour < 0 || hour > 23)
        return false;
    parts.Hour = static_cast<int32_t>(hour);
    parts.Minute = static_cast<int32_t>(minute);
    return true;
}

bool ParseDosDateTime(std::string_view date, std::string_view time, int64_t now_local_ms, double& modified)
{
    TDateParts parts;
    int64_t ms = 0;
    // The date and the time must both be read; the result goes through NotInFuture like a Unix
    // date.
    if (!ParseDosDate(date, parts) || !ParseDosTime(time, parts) || !EncodeMs(parts, ms))
        return false;
    modified = DateTimeFromMs(static_cast<double>(NotInFuture(parts, ms, now_local_ms)));
    return true;
}

void ParseDosLine(std::string_view line, const std::vector<TItem>& items, int64_t now_local_ms,
                  TFTPFileProperty& property)
{
    // "<DIR>" anywhere in the line marks a directory, whichever layout then matches.
    bool dir = line.find("<DIR>") != std::string_view::npos;
    property.FileType = dir ? ftDirectory : ftFile;
    int64_t size = 0;
    // mm-dd-yy hh:mmAM <DIR>|size name with blanks
    if (items.size() >= 4 && ParseDosDateTime(items[0].Text, items[1].Text, now_local_ms, property.Modified) &&
        (items[2].Text == "<DIR>" || ReadInt(RemoveCommas(items[2].Text), size))) {
        property.Size = dir ? 0 : size;
        std::string_view name = line.substr(items[2].End);
        while (!name.empty() && IsBlank(name.front()))
            name.remove_prefix(1);
        while (!name.empty() && IsBlank(name.back()))
            name.remove_suffix(1);
        property.Name = std::string(name);
        return;
    }
    // name size date time
    if (items.size() >= 4 && ReadInt(RemoveCommas(items[1].Text), size) &&
        ParseDosDateTime(items[2].Text, items[3].Text, now_local_ms, property.Modified)) {
        property.Size = size;
        property.Name = std::string(items[0].Text);
        return;
    }
    // name ext size date time
    property.Name = std::string(items[0].Text) + "." + std::string(items.size() > 1 ? items[1].Text : "");
    property.Size = items.size() > 2 && ReadInt(RemoveCommas(items[2].Text), size) ? size : 0;
    // With fewer than five items or an unreadable date, the modification time is the current time
    // passed in.
    if (items.size() < 5 || !ParseDosDateTime(items[3].Text, items[4].Text, now_local_ms, property.Modified))
        property.Modified = DateTimeFromMs(static_cast<double>(now_local_ms));
}

} // namespace

TFTPFileProperty::TFTPFileProperty() : Modified(DateTimeFromMs(static_cast<double>(LocalFromUtcMs(NowMs())))) {}

int32_t TFTPFileProperty::PermissionValue() const
{
    // Each flag adds one octal digit written in decimal, so "rwxr-x---" gives 400+200+100+40+10 =
    // 750.
    static constexpr int32_t kWeights[9] = {400, 200, 100, 40, 20, 10, 4, 2, 1};
    int32_t value = 0;
    for (size_t i = 0; i < 9; ++i)
        value += Permissions[i] ? kWeights[i] : 0;
    return value;
}

bool ParseListingLine(std::string_view line, int64_t now_local_ms, TFTPFileProperty& property)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    property = TFTPFileProperty();
    // The date fallback is the now_local_ms passed in, not the clock, so the same line and time
    // always give the same record.
    property.Modified = DateTimeFromMs(static_cast<double>(now_local_ms));
    property.Line = std::string(line);
    std::vector<TItem> items = SplitItems(line);
    if (items.empty())
        return false;
    // A line whose first five characters spell "total" in any case is dropped before the other
    // layouts are tried.
    if (line.size() >= 5) {
        std::string head;
        for (size_t i = 0; i < 5; ++i)
            head += LowerAscii(line[i]);
        if (head == "total")
            return false;
    }
    // A single item is a name-list entry and is taken as a file before the type letter is looked
    // at, so a name such as "data" is not read as a directory.
    if (items.size() == 1) {
        property.FileType = ftFile;
        property.Name = std::string(items[0].Text);
        return true;
    }
    char first = LowerAscii(line.front());
    if (first == '-' || first == 'd' || first == 'l')
        return ParseUnixLine(line, items, now_local_ms, property);
    if (IsDigit(first)) {
        ParseDosLine(line, items, now_local_ms, property);
        return !property.Name.empty();
    }
    return false;
}

void TFTPDirectoryList::Clear()
{
    // The refused count is reset with the entries, so Refused counts only since this call.
    m_Items.clear();
    m_ByName.clear();
    m_Refused = 0;
}

bool TFTPDirectoryList::Contains(std::string_view name) const { return Find(name) != nullptr; }

// The pointer points into m_Items and stays valid only until the next AddLine or Clear, which may
// reallocate the vector.
const TFTPFileProperty* TFTPDirectoryList::Find(std::string_view name) const
{
    auto found = m_ByName.find(std::string(name));
    return found == m_ByName.end() ? nullptr : &m_Items[found->second];
}

void TFTPDirectoryList::Assign(const TFTPDirectoryList& other)
{
    m_Items = other.m_Items;
    m_ByName = other.m_ByName;
    m_Refused = other.m_Refused;
    Format = other.Format;
}

// The listing is parsed against the current local time, so dates without a year depend on when the
// line is added.
bool TFTPDirectoryList::AddLine(std::string_view line)
{
    TFTPFileProperty property;
    if (!ParseListingLine(line, LocalFromUtcMs(NowMs()), property))
        return false;
    if (!IsSafeListedName(property.Name)) {
        ++m_Refused;
        return false;
    }
    // A duplicate name keeps both entries in m_Items, so Count includes both, but the index points
    // to the newest, which Find and Contains then return.
    m_ByName[property.Name] = m_Items.size();
    m_Items.push_back(std::move(property));
    return true;
}

bool IsSafeListedName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

bool WildcardMatch(std::string_view name, std::string_view mask, bool ignore_case)
{
    auto same = [&](char a, char b) { return ignore_case ? UpperAscii(a) == UpperAscii(b) : a == b; };
    size_t n = 0;
    size_t m = 0;
    size_t star = std::string_view::npos;
    size_t star_name = 0;
    // Only the last "*" is remembered: on a mismatch the mask goes back to just after it and that
    // star takes one more name character. Example: "abcbd" against "a*bd" retries at "c" and then
    // matches "bd".
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            star = m++;
            star_name = n;
        } else if (m < mask.size() && (mask[m] == '?' || same(mask[m], name[n]))) {
            ++m;
            ++n;
        } else if (star != std::string_view::npos) {
            m = star + 1;
            n = ++star_name;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest; an empty mask matches only an empty name.
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

std::string NextNumberedName(std::string_view name)
{
    // The extension starts at the last dot ("archive.tar.gz" keeps ".gz"); a name without a dot
    // has none.
    size_t dot = name.rfind('.');
    std::string_view base = dot == std::string_view::npos ? name : name.substr(0, dot);
    std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
    int64_t next = 0;
    size_t underscore = base.rfind('_');
    int64_t number = 0;
    // Only a number after the last underscore counts, so "a_009.txt" gives "a_010.txt" while
    // "a_b.txt" gives "a_b_000.txt". A number of 999999999 or more is left in the base and a new
    // "_000" is added.
    if (underscore != std::string_view::npos && ReadInt(base.substr(underscore + 1), number) && number >= 0 &&
        number < 999999999) {
        next = number + 1;
        base = base.substr(0, underscore);
    }
    char digits[24];
    std::snprintf(digits, sizeof digits, "%03lld", static_cast<long long>(next));
    return std::string(base) + "_" + digits + std::string(extension);
}

std::string RemoveCommas(std::string_view text)
{
    // Removes thousands separators from DOS size columns: "1,234,567" becomes "1234567".
    std::string result;
    for (char c : text)
        if (c != ',')
            result += c;
    return result;
}

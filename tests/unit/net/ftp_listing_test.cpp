// ftp_listing_test.cpp - listing lines of Unix and DOS servers, the directory list, masks and numbered names.
#include "net/client/ftp_listing.h"

#include <gtest/gtest.h>

#include <string>

#include "text/date_calc.h"

namespace {

// 2024-06-15 10:00 local, the "now" of every case.
int64_t Now()
{
    // Only year, month, day and hour are set; the cases below depend on this moment, because
    // listing lines without a year or with a date after it are placed in a year relative to it.
    TDateParts parts;
    parts.Year = 2024;
    parts.Month = 6;
    parts.Day = 15;
    parts.Hour = 10;
    int64_t ms = 0;
    // A failed encode is reported here, but the case still runs with ms at 0, so every date check
    // below will fail as well.
    EXPECT_TRUE(EncodeMs(parts, ms));
    return ms;
}

std::string DateOf(double modified)
{
    TDateParts parts;
    // Modified is a date-time double, turned into whole milliseconds before decoding; "?" is
    // returned on failure so the comparison fails with a readable value.
    int64_t ms = static_cast<int64_t>(MsValueOfDateTime(modified));
    if (!DecodeMs(ms, parts))
        return "?";
    char text[32];
    // Seconds are dropped, so every expected date is compared only down to the minute.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", parts.Year, parts.Month, parts.Day, parts.Hour,
                  parts.Minute);
    return text;
}

// One listing line and what parsing should yield; permissions is the decimal reading of the octal
// modes, for example rwxr-xr-x gives 755, and 0 where the line carries no modes.
struct TLineCase {
    const char* line;
    bool kept;
    int type;
    int64_t size;
    const char* name;
    const char* date; // "" to skip the date check
    int permissions;
};

TEST(FtpListing, Lines)
{
    // Unix lines with a time but no year take the year of Now() unless that date would come after
    // it, then the year before: "Jun 15 09:59" stays 2024, "Jun 16 00:00" and "Dec 24" become
    // 2023. Mode letters s count as x and T as none, so rwsr-sr-T gives 754. A DOS date after
    // Now() also goes back one year (12-31-24 becomes 2023), and a bare DOS name like "9 X" gets
    // Now() as its date.
    const TLineCase cases[] = {
        // Unix, as vsftpd and most servers list
        {"drwxr-xr-x   2 user group 4096 Jan  5 12:30 pub", true, ftDirectory, 4096, "pub", "2024-01-05 12:30", 755},
        {"-rw-r--r--   1 user group 123 Mar 1 2003 a.txt", true, ftFile, 123, "a.txt", "2003-03-01 00:00", 644},
        {"-rw-r--r--   1 user group 9 Dec 24 08:15 xmas", true, ftFile, 9, "xmas", "2023-12-24 08:15", 644},
        {"-rw-------    1 ftp      ftp    3000000000 Jun 15 09:59 big.iso", true, ftFile, 3000000000, "big.iso",
         "2024-06-15 09:59", 600},
        {"-rw-r--r--   1 user group 5 Jun 16 00:00 tomorrow", true, ftFile, 5, "tomorrow", "2023-06-16 00:00", 644},
        {"-rw-r--r--   1 user 77 Feb 29 2020 nogroup", true, ftFile, 77, "nogroup", "2020-02-29 00:00", 644},
        {"-rw-r--r--   1 user group 1 May 2 2010 name with  blanks ", true, ftFile, 1, "name with  blanks", "", 644},
        {"-rw-r--r--   1 mar group 1 May 2 2010 owner-named-mar", true, ftFile, 1, "owner-named-mar", "", 644},
        {"lrwxrwxrwx   1 root root 7 Jan 1 2020 lib -> usr/lib", true, ftLink, 7, "usr/lib", "", 777},
        {"-rwsr-sr-T   1 u g 1 Jan 1 2020 modes", true, ftFile, 1, "modes", "", 754},
        {"Drwxr-xr-x 2 u g 0 Jan 1 2020 upper", true, ftDirectory, 0, "upper", "", 755},
        {"total 12", false, 0, 0, "", "", 0},
        {"TOTAL 0", false, 0, 0, "", "", 0},
        {"readme", true, ftFile, 0, "readme", "", 0},
        {"srwxr-xr-x 1 u g 0 Jan 1 2020 socket", false, 0, 0, "", "", 0},
        {"-rw-r--r-- 1 u g 1 Foo 1 2020 badmonth", false, 0, 0, "", "", 0},
        {"-rw-r--r-- 1 u g 1 Jan 1 25:00 badtime", false, 0, 0, "", "", 0},
        {"-rw-r--r-- 1 u g 1 Jan 1 2020", false, 0, 0, "", "", 0},
        {"-rw-r--r--", true, ftFile, 0, "-rw-r--r--", "", 0}, // one item: a name
        {"", false, 0, 0, "", "", 0},
        {"   ", false, 0, 0, "", "", 0},
        {"+ some other format", false, 0, 0, "", "", 0},
        // DOS
        {"06-10-24  03:15PM       <DIR>          My Folder", true, ftDirectory, 0, "My Folder", "2024-06-10 15:15", 0},
        {"01-02-2023  12:05AM            1,234,567 report.pdf", true, ftFile, 1234567, "report.pdf",
         "2023-01-02 00:05", 0},
        {"12-31-24  11:00AM  10 future.txt", true, ftFile, 10, "future.txt", "2023-12-31 11:00", 0},
        {"1README 2,048 05-04-99 13:45", true, ftFile, 2048, "1README", "1999-05-04 13:45", 0},
        {"1README TXT 2,048 05-04-99 1:45p", true, ftFile, 2048, "1README.TXT", "1999-05-04 13:45", 0},
        {"9 X", true, ftFile, 0, "9.X", "2024-06-15 10:00", 0},
    };
    for (const TLineCase& c : cases) {
        TFTPFileProperty p;
        // Now() returns the same moment on every call, so each line is judged against one fixed
        // date.
        bool kept = ParseListingLine(c.line, Now(), p);
        EXPECT_EQ(kept, c.kept) << c.line;
        // A mismatch in kept was already reported above, and the fields of a refused line mean
        // nothing, so they are not compared.
        if (!kept || !c.kept)
            continue;
        EXPECT_EQ(p.FileType, c.type) << c.line;
        EXPECT_EQ(p.Size, c.size) << c.line;
        EXPECT_EQ(p.Name, c.name) << c.line;
        // Line keeps the input exactly, trailing blank included, while Name is trimmed.
        EXPECT_EQ(p.Line, c.line);
        if (*c.date) {
            EXPECT_EQ(DateOf(p.Modified), c.date) << c.line;
        }
        EXPECT_EQ(p.PermissionValue(), c.permissions) << c.line;
    }
}

TEST(FtpListing, DirectoryList)
{
    TFTPDirectoryList list;
    // AddLine reports whether the line became an item; a summary line or an unreadable one adds
    // nothing to Count.
    EXPECT_FALSE(list.AddLine("total 3"));
    // The trailing CR LF is not part of the name, which comes out as "pub".
    EXPECT_TRUE(list.AddLine("drwxr-xr-x 2 u g 4096 Jan 5 2020 pub\r\n"));
    EXPECT_TRUE(list.AddLine("-rw-r--r-- 1 u g 10 Jan 5 2020 a.txt"));
    EXPECT_FALSE(list.AddLine("garbage line here"));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Item(0).Name, "pub");
    EXPECT_EQ(list.Item(1).Size, 10);
    EXPECT_TRUE(list.Contains("a.txt"));
    EXPECT_FALSE(list.Contains("A.TXT")); // names are case-sensitive
    // The copy must not share items with the list: clearing the list afterwards leaves the copy
    // with both entries.
    TFTPDirectoryList copy;
    copy.Assign(list);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.Contains("pub"));
    EXPECT_EQ(copy.Count(), 2);
    // Find gives a pointer, used here without a null check because Count was just shown to be 2.
    EXPECT_EQ(copy.Find("pub")->FileType, ftDirectory);
}

// Names a script could not safely use as local file names never reach the list, in any listing form.
TEST(FtpListing, NamesLeadingOutOfTheFolderAreRefused)
{
    struct TCase {
        const char* line;
        bool kept;
    } cases[] = {
        {"-rw-r--r-- 1 u g 5 Jan 1 2020 ../escape1.txt", false},
        {"-rw-r--r-- 1 u g 5 Jan 1 2020 ../../../../tmp/x", false},
        {"-rw-r--r-- 1 u g 5 Jan 1 2020 /etc/passwd", false},
        {"-rw-r--r-- 1 u g 5 Jan 1 2020 sub/inner.txt", false},
        {"drwxr-xr-x 2 u g 0 Jan 1 2020 .", false},
        {"drwxr-xr-x 2 u g 0 Jan 1 2020 ..", false},
        {"lrwxrwxrwx 1 u g 7 Jan 1 2020 lib -> usr/lib", false}, // a link's name is its target
        {"lrwxrwxrwx 1 u g 7 Jan 1 2020 lib -> ../../x", false},
        {"01-02-2023  12:05AM  12 ..\\..\\x", true}, // "\\" is an ordinary byte here, not a separator
        {"01-02-2023  12:05AM  12 ../x", false},
        {"..", false},                                  // name-list output
        {"nested/name", false},
        {"-rw-r--r-- 1 u g 5 Jan 1 2020 ...", true},    // three dots name a file like any other
        {"-rw-r--r-- 1 u g 5 Jan 1 2020 .hidden", true},
        {"-rw-r--r-- 1 u g 5 Jan 1 2020 \x95\\.txt", true}, // a Shift_JIS character whose second byte is "\\"
    };
    TFTPDirectoryList list;
    // Running count of the cases expected to be refused; Refused() must follow it after every
    // line, not only at the end.
    int refused = 0;
    for (const TCase& c : cases) {
        EXPECT_EQ(list.AddLine(c.line), c.kept) << c.line;
        refused += c.kept ? 0 : 1;
        EXPECT_EQ(list.Refused(), refused) << c.line;
    }
    // Every name that was kept must also pass IsSafeListedName on its own.
    for (int32_t i = 0; i < list.Count(); ++i)
        EXPECT_TRUE(IsSafeListedName(list.Item(i).Name)) << list.Item(i).Name;
    EXPECT_FALSE(list.Contains(".."));
    list.Clear();
    // Clear resets the refused count along with the items.
    EXPECT_EQ(list.Refused(), 0);
    // Built with an explicit length of 3, because a C string would end at the NUL and hide the
    // byte being tested.
    EXPECT_FALSE(IsSafeListedName(std::string("a\0b", 3)));
}

// A "*" also matches nothing, so an empty name matches "*"; an empty mask matches only an empty
// name. The last case needs a final "c" that the name lacks, behind many stars.
TEST(FtpListing, WildcardMatch)
{
    struct TCase {
        const char* name;
        const char* mask;
        bool ignore_case;
        bool match;
    } cases[] = {
        {"Report.TXT", "*.txt", true, true},   {"Report.TXT", "*.txt", false, false},
        {"a", "?*", false, true},              {"ab", "a", false, false},
        {"", "", false, true},                 {"", "*", false, true},
        {"abc", "a?c", false, true},           {"ac", "a?c", false, false},
        {"a.tar.gz", "*.gz", false, true},     {"abcabd", "*abd", false, true},
        {"x", "", false, false},               {"anything", "*", false, true},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*a*a*a*a*c", false, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(WildcardMatch(c.name, c.mask, c.ignore_case), c.match) << c.name << " " << c.mask;
}

// The number goes before the last extension only ("x.tar.gz" gives "x.tar_000.gz"). An existing
// "_" plus digits is counted up and may grow past three digits (999 to 1000), while "_-1" is not a
// number, so a new "_000" is added after it.
TEST(FtpListing, NumberedNamesAndCommas)
{
    struct TCase {
        const char* name;
        const char* next;
    } cases[] = {
        {"a.txt", "a_000.txt"},     {"a_000.txt", "a_001.txt"}, {"my_file.txt", "my_file_000.txt"},
        {"a_999.txt", "a_1000.txt"}, {"noext", "noext_000"},      {"x.tar.gz", "x.tar_000.gz"},
        {"", "_000"},               {"a_-1.txt", "a_-1_000.txt"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(NextNumberedName(c.name), c.next) << c.name;
    // Used for DOS sizes such as "1,234,567".
    EXPECT_EQ(RemoveCommas("1,234,567"), "1234567");
}

} // namespace

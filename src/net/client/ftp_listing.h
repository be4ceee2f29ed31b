// ftp_listing.h - directory listings of FTP servers, and the name helpers of the FTP client.
//
// TFTPDirectoryList reads listing lines one at a time (AddLine). Lines are cut into items at runs of blanks:
//   - "total ..." lines are dropped; a line of one item is a file of that name (name-list output);
//   - a line whose first character is "-", "d" or "l" is a Unix line: file, directory or link. Its name is
//     the rest of the line after the date, blanks included (for a link, the target after " -> "); its size is
//     item 4, or item 3 when item 4 is no number (listings without a group column); the date is the three items
//     before the name: month name, day, and either "hh:mm" of this year or a year. A date that lies in the future
//     is moved back twelve months. The mode letters set the nine permission flags. A line whose date cannot be
//     read is dropped;
//   - a line that begins with a digit is a DOS line. The common layout "mm-dd-yy hh:mmAM <DIR>|size name" is
//     tried first, then the old layouts "name size date time" and "name ext size date time" (whose name is
//     name.ext). A DOS line is always kept; a date that cannot be read is the current time;
//   - every other line is dropped.
// An entry whose name could lead a script outside the folder it saves into is refused (dropped, and counted in
// Refused): a name that is "." or "..", or holds "/" or a NUL byte. A script that downloads every listed file under
// its listed name then writes only into its own folder. A link's name is its target, so a link to "usr/lib" is
// refused as well.
// Nothing here fails or reads out of bounds on any input; sizes are 64-bit.
//
// WildcardMatch is the classic mask match ("*" any run, "?" one character), in time proportional to the product
// of the lengths whatever the mask. NextNumberedName gives the next name of the series a.txt, a_000.txt, a_001.txt.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

enum TFTPFileType : uint8_t { ftUnknown = 0, ftDirectory = 1, ftFile = 2, ftLink = 3 };

struct TFTPFileProperty {
    TFTPFileProperty();
    uint8_t FileType = ftUnknown;
    int64_t Size = 0;
    std::string Name;
    double Modified = 0; // local date-time number; the current time at creation
    // ORDER: owner read, write, execute; group read, write, execute; others read, write, execute.
    bool Permissions[9] = {};
    std::string Line;

    // The flags as an octal mode written in decimal: 400, 200, 100, 40, 20, 10, 4, 2, 1.
    int32_t PermissionValue() const;
};

class TFTPDirectoryList
{
public:
    void Clear();
    int32_t Count() const { return static_cast<int32_t>(m_Items.size()); }
    const TFTPFileProperty& Item(int32_t i) const { return m_Items[static_cast<size_t>(i)]; }
    bool Contains(std::string_view name) const;
    const TFTPFileProperty* Find(std::string_view name) const;
    void Assign(const TFTPDirectoryList& other);
    // Parses one listing line; true when it was kept.
    bool AddLine(std::string_view line);
    // The lines refused for their names since the list was last cleared.
    int32_t Refused() const { return m_Refused; }

    uint8_t Format = 0;

private:
    std::vector<TFTPFileProperty> m_Items;
    int32_t m_Refused = 0;
    std::unordered_map<std::string, size_t> m_ByName;
};

// Parses one listing line into a record; false when the line is dropped. now_local is the current local time in
// milliseconds (the reference for dates without a year and for future dates). The name is not checked here.
bool ParseListingLine(std::string_view line, int64_t now_local_ms, TFTPFileProperty& property);
// Whether a listed name may be used as a file name inside a local folder: not "", "." or "..", no "/" and no NUL.
// ("\\" is left alone: it is an ordinary byte in Linux names and the second byte of many Shift_JIS characters.)
bool IsSafeListedName(std::string_view name);

bool WildcardMatch(std::string_view name, std::string_view mask, bool ignore_case);
std::string NextNumberedName(std::string_view name);
std::string RemoveCommas(std::string_view text);

// url.h - addresses: TUrlInfo, splitting an address into its parts, building it again, resolving page links.
//
// These are the only address operations in the system. The internet clients split their request addresses with
// ParseUrl and rebuild them with BuildUrl; the HTML scanner's users resolve the links of a saved page against the
// page's own address with ExpandUrl; percent-encoding lives beside them in url_encoding.h.
//
// The rules are deliberately simple and forgiving, because scripts depend on them exactly as they are:
//   - nothing here fails: every text splits into some record, and every pair of texts resolves to some address;
//   - splitting works on bytes and keeps the address text as given (TUrlInfo::Url); a scheme and a host are
//     lower-cased with the system's case mapping, user name, password and path keep their case;
//   - a port that is not an integer is dropped, a fragment ("#...") is not split off, and an address without
//     "://" has an empty protocol (BuildUrl then gives "://" + host + path);
//   - resolving understands absolute addresses, "/" paths, a leading "./" and a leading run of "../"; anything else
//     is appended to the base's directory, so "a/../b" and "?q" are joined as they stand.
// Every operation takes time linear in its input.
#pragma once

#include <string>
#include <string_view>

// The parts of an address, in this order.
struct TUrlInfo {
    std::string Url;      // the text exactly as it was split
    std::string Protocol; // scheme, lower-cased; "" without "://"
    std::string UserId;   // user name of the authority's user part (before ":")
    std::string Password; // the text after that ":"
    std::string Host;     // lower-cased
    std::string Port;     // trimmed; "" when absent or not an integer
    std::string Path;     // from the first "/" after the host to the end, query included; "/" when there is none
    std::string DirPart;  // Path without its query, up to and including its last "/"
    std::string FileName; // Path without its query, after its last "/"
    std::string Query;    // from the last "?" of Path on, "?" included; "" without one and always "" for "ftp"

    bool operator==(const TUrlInfo&) const = default;
};

// Splits an address into its parts.
TUrlInfo ParseUrl(std::string_view text);

// Protocol + "://" + authority + Path. The authority carries "user:password@" when UserId is not empty, and
// ":" + Port only where the port is not the protocol's default ("http" 80, "https" 443, "ftp" 21); any other
// protocol never shows its port. DirPart, FileName and Query are not used (the query is part of Path).
std::string BuildUrl(const TUrlInfo& info);

// Resolves a link found on the page at base: everything from a ";" of the link on is dropped; a link holding
// "://" is already absolute; "/x" replaces the base's path; "./x" and plain "x" are appended to the base's
// directory; each leading "../" steps up one directory, never above the host.
std::string ExpandUrl(std::string_view base, std::string_view link);

// A page address made ready for resolving many links against it: Expand(link) gives ExpandUrl(base, link) without
// splitting the base again for every link.
class TUrlLinkBase
{
public:
    explicit TUrlLinkBase(std::string_view base);
    const std::string& Base() const { return m_Base; }
    std::string Expand(std::string_view link) const;

private:
    std::string m_Base;      // the address as given
    std::string m_Origin;    // the base rebuilt with an empty path: protocol, "://" and authority
    std::string m_Directory; // the base rebuilt with its directory as the path
};

// The host of the address, followed by ":" and its port when it has one.
std::string HostAndPort(std::string_view text);

// The helpers under the rules above, for the scanner and the script classes.
// Removes every byte at or below the blank (0x00..0x20) from both ends.
std::string_view TrimBlanks(std::string_view text);
// Lower-cases "A".."Z" and leaves every other byte alone.
void LowerAscii(std::string& text);
// True when the text is an integer: an optional sign, then decimal digits, or "$", "0x" or "0X" and hexadecimal
// digits, with a value inside 32 bits.
bool IsIntegerText(std::string_view text);

// url.cpp - splitting, building and resolving addresses.
#include "util/url.h"

#include <cstdint>

#include "text/cp932.h"

namespace {

// The separator between the scheme and the rest of an address. ParseUrl and Expand search for this
// exact text, and BuildUrl writes it, so a parsed and rebuilt address keeps the same separator.
constexpr std::string_view kSchemeMark = "://";

// Gives 0..15 for a hexadecimal digit of either case and -1 for any other byte. IsIntegerText
// treats -1 as "not a digit" and rejects the whole text.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Works on a copy, so the caller's view is left as it is. ParseUrl uses this mapping for both
// Protocol and Host.
std::string LowerLocale(std::string_view text)
{
    std::string out(text);
    Cp932MapCase(out, false);
    return out;
}

// The directory and file name of a path without its query.
void SplitDirectory(std::string_view path, TUrlInfo& info)
{
    // With no slash the cut is 0, so DirPart is empty and the whole text is the file name. For
    // example, "/a/b.html" gives slash 2, cut 3, DirPart "/a/" and FileName "b.html".
    size_t slash = path.rfind('/');
    size_t cut = slash == std::string_view::npos ? 0 : slash + 1;
    info.DirPart.assign(path.substr(0, cut));
    info.FileName.assign(path.substr(cut));
}

// The port written by BuildUrl: only a port that is not the protocol's default, and only for the protocols that
// have one.
bool ShowsPort(const TUrlInfo& info)
{
    if (info.Port.empty())
        return false;
    if (info.Protocol == "http")
        return info.Port != "80";
    if (info.Protocol == "https")
        return info.Port != "443";
    if (info.Protocol == "ftp")
        return info.Port != "21";
    // An address parsed without "://" has Protocol "", so any port it carries is dropped here as
    // well.
    return false;
}

} // namespace

std::string_view TrimBlanks(std::string_view text)
{
    // The casts make bytes 0x80 and above, such as CP932 lead bytes, compare as large values, so
    // they are kept. As signed chars they would be negative and would be trimmed. Empty or
    // all-blank text comes back empty.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

void LowerAscii(std::string& text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
}

bool IsIntegerText(std::string_view text)
{
    size_t i = 0, n = text.size();
    bool negative = false;
    // The sign is read before the hex prefix, so "-$FF" and "+0x10" are accepted but "$-1" is not.
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < n && text[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // Empty text, a lone sign or a bare prefix has no digits left and is rejected. For "0x", i + 1
    // < n holds, i becomes 2 and 2 >= 2 fails here. A lone "0" is not taken as a prefix and passes
    // as decimal zero.
    if (i >= n)
        return false;
    // Hex accepts up to 0xFFFFFFFF whatever the sign. Decimal allows one more in magnitude when
    // negative, so "-2147483648" passes and "2147483648" fails.
    uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    uint64_t acc = 0;
    for (; i < n; ++i) {
        int d = hex ? HexValue(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (d < 0)
            return false;
        acc = acc * (hex ? 16 : 10) + static_cast<uint64_t>(d);
        // Checking after every digit keeps acc at or below limit before the next multiply, so acc
        // stays far below 64 bits and cannot wrap, however long the digit run is.
        if (acc > limit)
            return false;
    }
    return true;
}

TUrlInfo ParseUrl(std::string_view text)
{
    TUrlInfo info;
    // Url keeps the text untrimmed, while every part below is cut from the trimmed view.
    info.Url.assign(text);
    std::string_view rest = TrimBlanks(text);

    // Only the first "://" counts. Without one, Protocol stays empty and everything is taken as
    // authority and path.
    if (size_t mark = rest.find(kSchemeMark); mark != std::string_view::npos) {
        info.Protocol = LowerLocale(rest.substr(0, mark));
        rest.remove_prefix(mark + kSchemeMark.size());
    }

    std::string_view host_part = rest;
    std::string_view path = "/";
    if (size_t slash = rest.find('/'); slash != std::string_view::npos) {
        host_part = rest.substr(0, slash);
        path = rest.substr(slash);
    }

    // The user part ends at the first "@" and is split at its first ":". For example, "me:pw@h"
    // gives UserId "me" and Password "pw", while "me@h" leaves Password empty.
    if (size_t at = host_part.find('@'); at != std::string_view::npos) {
        std::string_view user = host_part.substr(0, at);
        if (size_t colon = user.find(':'); colon != std::string_view::npos) {
            info.UserId.assign(user.substr(0, colon));
            info.Password.assign(user.substr(colon + 1));
        } else {
            info.UserId.assign(user);
        }
        host_part.remove_prefix(at + 1);
    }

    // The colon and everything after it leave the host even when the port is rejected, so "h:abc"
    // gives Host "h" and an empty Port.
    if (size_t colon = host_part.find(':'); colon != std::string_view::npos) {
        std::string_view port = TrimBlanks(host_part.substr(colon + 1));
        if (IsIntegerText(port))
            info.Port.assign(port);
        host_part = host_part.substr(0, colon);
    }

    info.Host = LowerLocale(host_part);
    info.Path.assign(path);

    std::string_view plain = path;
    // For ftp a "?" stays in FileName. Otherwise the last "?" starts the query, so "/a/b?x=1"
    // gives Query "?x=1", DirPart "/a/" and FileName "b".
    if (info.Protocol != "ftp") {
        if (size_t question = path.rfind('?'); question != std::string_view::npos) {
            info.Query.assign(path.substr(question));
            plain = path.substr(0, question);
        }
    }
    SplitDirectory(plain, info);
    return info;
}

std::string BuildUrl(const TUrlInfo& info)
{
    std::string out;
    // The extra 8 covers the separators "://", ":", "@" and the port's ":" (six bytes). The string
    // still grows if the estimate is short.
    out.reserve(info.Protocol.size() + info.UserId.size() + info.Password.size() + info.Host.size() +
                info.Port.size() + info.Path.size() + 8);
    out += info.Protocol;
    out += kSchemeMark;
    // Password and its ":" are written whenever UserId is set, so an empty password gives "me:@h".
    if (!info.UserId.empty()) {
        out += info.UserId;
        out += ':';
        out += info.Password;
        out += '@';
    }
    out += info.Host;
    if (ShowsPort(info)) {
        out += ':';
        out += info.Port;
    }
    out += info.Path;
    return out;
}

TUrlLinkBase::TUrlLinkBase(std::string_view base) : m_Base(base)
{
    TUrlInfo info = ParseUrl(base);
    info.Path.clear();
    m_Origin = BuildUrl(info);
    m_Directory = m_Origin + info.DirPart;
}

std::string TUrlLinkBase::Expand(std::string_view link) const
{
    // The ";" cut comes before every other test, so a "://" after a ";" does not make the link
    // absolute.
    if (size_t semicolon = link.find(';'); semicolon != std::string_view::npos)
        link = link.substr(0, semicolon);
    // A "://" anywhere in the link, not only at its start, makes it absolute.
    if (link.find(kSchemeMark) != std::string_view::npos)
        return std::string(link);
    // The base with the link as its path, or with the link after its directory.
    auto joined = [&link](const std::string& front, size_t skip) {
        std::string out;
        // skip is 2 only after the "./" test, so link.size() - skip never wraps.
        out.reserve(front.size() + link.size() - skip);
        out += front;
        out.append(link.substr(skip));
        return out;
    };
    if (link.starts_with('/'))
        return joined(m_Origin, 0);
    if (link.starts_with("./"))
        return joined(m_Directory, 2);
    if (link.starts_with("../")) {
        std::string s = m_Directory;
        // This is safe because m_Directory always ends with "/" (see the constructor).
        s.pop_back(); // the directory's closing "/"
        // The directories that may be left: every "/" after the first "://". Once none is left the remaining
        // "../" only fall away, so the walk stays linear however many there are.
        size_t floor = s.find(kSchemeMark);
        floor = floor == std::string::npos ? std::string::npos : floor + kSchemeMark.size();
        bool at_host = floor == std::string::npos;
        while (link.starts_with("../")) {
            link.remove_prefix(3);
            if (at_host)
                continue;
            size_t slash = s.rfind('/');
            if (slash == std::string::npos || slash < floor) {
                at_host = true;
                continue;
            }
            s.resize(slash);
        }
        // Each step cut a "/" and the pop_back removed the last one, so exactly one "/" is put
        // back before the rest of the link.
        s += '/';
        s.append(link);
        return s;
    }
    // Any other link, such as "b", "?q" or "a/../b", is appended to the directory unchanged.
    return joined(m_Directory, 0);
}

std::string ExpandUrl(std::string_view base_text, std::string_view link)
{
    return TUrlLinkBase(base_text).Expand(link);
}

std::string HostAndPort(std::string_view text)
{
    TUrlInfo info = ParseUrl(text);
    if (info.Port.empty())
        return info.Host;
    return info.Host + ":" + info.Port;
}

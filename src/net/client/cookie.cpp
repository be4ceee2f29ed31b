// cookie.cpp - TCookie: the pairs, the two texts and the Set-Cookie parser.
#include "net/client/cookie.h"

#include <fstream>
#include <mutex>
#include <unordered_set>

#include "text/http_date.h"
#include "util/ascii.h"
#include "util/url.h"

namespace {

// If this file cannot be read, no rules load and Loaded stays false.
constexpr const char* kSuffixList = "/usr/share/publicsuffix/public_suffix_list.dat";

// The rules of the public suffix list: plain ("co.jp"), wildcard ("*.ck", kept as "ck") and exception ("!www.ck",
// kept as "www.ck"). Read once per process, on the first cookie that names a domain.
struct TSuffixRules {
    bool Loaded = false;
    std::unordered_set<std::string> Plain, Wildcard, Exception;
};

// std::call_once makes the first caller read the file while any concurrent callers wait. Each line
// is trimmed and cut at its first blank, and "//" lines are skipped. Loaded becomes true only once
// at least one rule has been read.
const TSuffixRules& SuffixRules()
{
    static TSuffixRules rules;
    static std::once_flag once;
    std::call_once(once, [] {
        std::ifstream in(kSuffixList);
        std::string line;
        while (std::getline(in, line)) {
            std::string_view rule = TrimBlanks(line);
            rule = rule.substr(0, rule.find_first_of(" \t"));
            if (rule.empty() || rule.substr(0, 2) == "//")
                continue;
            std::string text(rule);
            LowerAscii(text);
            // The text is never empty here. "*." alone is too short for the wildcard test and
            // lands in Plain.
            if (text[0] == '!')
                rules.Exception.insert(text.substr(1));
            else if (text.size() > 2 && text.compare(0, 2, "*.") == 0)
                rules.Wildcard.insert(text.substr(2));
            else
                rules.Plain.insert(text);
            rules.Loaded = true;
        }
    });
    return rules;
}

// An IP address rather than a name: IPv6 holds ":", and no top-level domain is all digits (so "127.0.0.1" and
// the shorter forms resolvers take, "127.1", count).
bool IsAddressText(std::string_view host)
{
    // A host with no dot is judged whole: "localhost" gives false, and "12345" gives true.
    if (host.find(':') != std::string_view::npos)
        return true;
    std::string_view last = host.substr(host.rfind('.') + 1);
    return !last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string_view WithoutDots(std::string_view domain)
{
    while (!domain.empty() && domain.front() == '.')
        domain.remove_prefix(1);
    return domain;
}

} // namespace

// Secure is left as it is.
void TCookie::Clear()
{
    m_Values.Clear();
    Domain.clear();
    Path = "/";
    Expires = 0;
}

void TCookie::Assign(const TCookie& other)
{
    Clear();
    Domain = other.Domain;
    Path = other.Path;
    Expires = other.Expires;
    Secure = other.Secure;
    m_Values = other.m_Values;
}

// Pairs with empty values are left out, and each pair ends in ";", as in "a=1;b=2;".
std::string TCookie::RequestText() const
{
    std::string text;
    m_Values.ForEach([&](const TStringHashTable::TItem& item) {
        if (!item.Value.empty())
            text += item.Key + "=" + item.Value + ";";
    });
    return text;
}

// The attributes come first, then every pair, empty ones included.
std::string TCookie::SetCookieText() const
{
    std::string text;
    if (Expires != 0)
        text += "expires=" + FormatHttpDate(Expires) + ";";
    if (!Domain.empty())
        text += "domain=" + Domain + ";";
    text += Path.empty() ? std::string("path=/;") : "path=" + Path + ";";
    if (Secure)
        text += "secure;";
    m_Values.ForEach(
        [&](const TStringHashTable::TItem& item) { text += item.Key + "=" + item.Value + ";"; });
    return text;
}

std::string TCookie::Value(std::string_view name) const { return m_Values.GetString(name); }

bool TCookie::HasValue(std::string_view name) const { return m_Values.HasKey(name); }

void TCookie::SetValue(std::string_view name, std::string_view value) { m_Values.SetString(name, std::string(value)); }

std::vector<std::string> TCookie::Names() const { return m_Values.Keys(); }

std::vector<std::pair<std::string, std::string>> TCookie::Pairs() const
{
    std::vector<std::pair<std::string, std::string>> pairs;
    pairs.reserve(m_Values.Count());
    m_Values.ForEach([&](const TStringHashTable::TItem& item) { pairs.emplace_back(item.Key, item.Value); });
    return pairs;
}

bool TCookie::DomainMatches(std::string_view host, std::string_view domain)
{
    while (!domain.empty() && domain.front() == '.')
        domain.remove_prefix(1);
    if (domain.empty() || host.empty())
        return false;
    if (EqualsIgnoringAsciiCase(host, domain))
        return true;
    return host.size() > domain.size() + 1 && host[host.size() - domain.size() - 1] == '.' &&
           EqualsIgnoringAsciiCase(host.substr(host.size() - domain.size()), domain);
}

// A single label, or a list that failed to load, always counts as a suffix. In that case only
// cookies for the host itself pass Parse. An exception rule wins over the other rules. A wildcard
// only strips the first label: "foo.ck" matches the rule "ck".
bool TCookie::IsPublicSuffix(std::string_view domain)
{
    std::string name(WithoutDots(domain));
    LowerAscii(name);
    size_t dot = name.find('.');
    if (dot == std::string::npos)
        return true;
    const TSuffixRules& rules = SuffixRules();
    if (!rules.Loaded)
        return true;
    if (rules.Exception.count(name))
        return false;
    return rules.Plain.count(name) || rules.Wildcard.count(name.substr(dot + 1));
}

// "/a/b/c?x" gives "/a/b". "/index", "" and "a/b" all give "/".
std::string TCookie::DefaultPath(std::string_view path)
{
    path = path.substr(0, path.find('?'));
    size_t slash = path.rfind('/');
    if (path.empty() || path[0] != '/' || slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

// Pieces without '=', such as "secure", are skipped. The loop runs while start is at most the
// size, so the piece after a trailing ';' is still looked at; it is empty, so nothing is added.
bool TCookie::Parse(std::string_view address, std::string_view text)
{
    TUrlInfo info = ParseUrl(address);
    std::string domain = info.Host;
    std::string default_path = DefaultPath(info.Path);
    std::string path = default_path;
    // Without an expires attribute, the cookie keeps its current expiry.
    double expires = Expires;
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view item = text.substr(start, end - start);
        start = end + 1;
        size_t equals = item.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::string_view name = TrimBlanks(item.substr(0, equals));
        std::string_view value = TrimBlanks(item.substr(equals + 1));
        if (EqualsIgnoringAsciiCase(name, "expires"))
            expires = ParseHttpDate(value);
        else if (EqualsIgnoringAsciiCase(name, "domain"))
            domain.assign(value);
        else if (EqualsIgnoringAsciiCase(name, "path"))
            path.assign(!value.empty() && value[0] == '/' ? value : std::string_view(default_path));
        else
            pairs.emplace_back(std::string(name), std::string(value));
    }
    if (!address.empty() && domain != info.Host) {
        // Any domain but the host itself must be a parent of the host that is no public suffix; an address host
        // has no parents.
        std::string_view bare = WithoutDots(domain);
        bool host_itself = EqualsIgnoringAsciiCase(bare, info.Host);
        if (IsAddressText(info.Host) ? !host_itself
                                     : !host_itself && (!DomainMatches(info.Host, domain) || IsPublicSuffix(bare)))
            return false;
    }
    // The cookie is changed only after the checks, so a false result leaves it untouched. New
    // pairs overwrite values of the same name and keep the others.
    Domain = std::move(domain);
    Path = std::move(path);
    Expires = expires;
    for (const auto& [name, value] : pairs)
        SetValue(name, value);
    return true;
}

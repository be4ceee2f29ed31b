// cookie.cpp - TCookie: the pairs, the two texts and the Set-Cookie parser.
#include "net/client/cookie.h"

#include "text/http_date.h"
#include "util/ascii.h"
#include "util/url.h"

namespace {

} // namespace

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

std::string TCookie::RequestText() const
{
    std::string text;
    m_Values.ForEach([&](const TStringHashTable::TItem& item) {
        if (!item.Value.empty())
            text += item.Key + "=" + item.Value + ";";
    });
    return text;
}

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

bool TCookie::Parse(std::string_view address, std::string_view text)
{
    TUrlInfo info = ParseUrl(address);
    std::string domain = info.Host;
    std::string path = info.Path;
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
            path.assign(value);
        else
            pairs.emplace_back(std::string(name), std::string(value));
    }
    if (!address.empty() && domain != info.Host && !DomainMatches(info.Host, domain))
        return false;
    Domain = std::move(domain);
    Path = std::move(path);
    Expires = expires;
    for (const auto& [name, value] : pairs)
        SetValue(name, value);
    return true;
}

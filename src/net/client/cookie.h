// cookie.h - TCookie, one cookie set: name/value pairs with the domain, path, expiry and secure flag that came with
// them, and the two texts it is written as (the request's "Cookie" value and the "Set-Cookie" form).
//
// The pairs are a string hash table of kCookieBuckets buckets with names compared case-sensitively, and every
// listing (the two texts, Names, for-in over a script's Cookie) is in that table's order, not in the order the
// names arrived: "c=3; b=2; a=1" lists a, b, c. Parsing takes a
// "Set-Cookie" value as a server sends it and merges its pairs into the set, so every Set-Cookie line of one
// response lands in the one cookie. A line whose "domain" does not cover the host of the address that sent it (a
// server naming another site's domain) is refused whole: nothing of it is stored. So is a "domain" that is a
// public suffix ("com", "co.jp": the list of the publicsuffix package; a single label always counts as one) unless
// it is the host itself, and any "domain" but the address itself when the host is an IP address. Without the
// list only the host itself is accepted as a domain.
//
// Path: a line without a "path" (or with one that does not begin with "/") gets the default path of the address:
// its path up to, not including, the last "/" ("/a/b" gives "/a"; "/a" and "" give "/"), never the query.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/hash_table.h"

class TCookie
{
public:
    TCookie() { Clear(); }

    std::string Domain;
    std::string Path = "/";
    double Expires = 0; // local date-time number; 0 is no expiry
    bool Secure = false;

    // Empties the pairs; Domain "", Path "/", Expires 0 (Secure is kept).
    void Clear();
    void Assign(const TCookie& other);

    // name=value; for each pair with a value, no blanks: "a=1;b=2;".
    std::string RequestText() const;
    // "expires=...;" (when set), "domain=...;" (when set), "path=...;" ("/" when empty), "secure;" (when set), then
    // every pair, empty values included.
    std::string SetCookieText() const;

    std::string Value(std::string_view name) const;
    bool HasValue(std::string_view name) const;
    void SetValue(std::string_view name, std::string_view value);
    int32_t Count() const { return static_cast<int32_t>(m_Values.Count()); }
    std::vector<std::string> Names() const;
    std::vector<std::pair<std::string, std::string>> Pairs() const;

    // Merges one Set-Cookie value sent by the address: Domain and Path start as the address's host and default
    // path, the attributes "expires", "domain" and "path" (any case) set them, every other name=value item is a
    // pair, and items without "=" are ignored. False (and nothing changed) when the text names a domain the
    // address may not set (see above); an empty address accepts any domain.
    bool Parse(std::string_view address, std::string_view text);
    bool ParseText(std::string_view text) { return Parse("", text); }

    // Whether a cookie of the domain may be set by the host: the domain (without a leading ".") is the host itself
    // or one of its parent domains (host "a.example.org" and domain "example.org"); ASCII case is ignored.
    static bool DomainMatches(std::string_view host, std::string_view domain);
    // Whether the domain (ASCII case ignored, leading dots dropped) is a public suffix; true for a single label,
    // and for every domain when the list cannot be read.
    static bool IsPublicSuffix(std::string_view domain);
    // The default path of an address's path (see above).
    static std::string DefaultPath(std::string_view path);

    static constexpr uint32_t kCookieBuckets = 101;

private:
    TStringHashTable m_Values{kCookieBuckets};
};

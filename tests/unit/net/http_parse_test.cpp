// The HTTP pieces that need no socket: status and header lines, length headers, file names, the chunked decoder,
// cookies and the proxy notation.
#include "net/client/cookie.h"
#include "net/client/http_client.h"
#include "net/client/http_parse.h"

#include <gtest/gtest.h>

TEST(HttpParse, StatusLines)
{
    struct TCase {
        const char* Line;
        bool IsStatus;
        uint32_t Code;
        const char* Text;
        const char* Version;
    };
    // Any line that begins with "HTTP" is a status line; a code that is not a number, or is too
    // large, becomes 999, and the version is what follows "HTTP/".
    const TCase cases[] = {
        {"HTTP/1.1 200 OK", true, 200, "OK", "1.1"},
        {"HTTP/1.0 404 Not Found", true, 404, "Not Found", "1.0"},
        {"HTTP/1.1 302", true, 302, "", "1.1"},
        {"HTTP/1.0 abc Strange", true, 999, "Strange", "1.0"},
        {"HTTP/1.0 99999999999999999999 Big", true, 999, "Big", "1.0"},
        {"HTTP", true, 999, "", ""},
        {"HTTP/", true, 999, "", ""},
        {"Content-Type: x", false, 0, "", ""},
        {"", false, 0, "", ""},
    };
    // The outputs start empty in every case, so nothing is left over from the case before.
    for (const TCase& c : cases) {
        uint32_t code = 0;
        std::string text, version;
        EXPECT_EQ(ParseStatusLine(c.Line, code, text, version), c.IsStatus) << c.Line;
        // For lines that are not status lines only the result is checked, not the outputs.
        if (!c.IsStatus)
            continue;
        EXPECT_EQ(code, c.Code) << c.Line;
        EXPECT_EQ(text, c.Text) << c.Line;
        EXPECT_EQ(version, c.Version) << c.Line;
    }
}

TEST(HttpParse, HeaderLinesAndLengths)
{
    std::string name, value;
    // The name comes back lower-cased and the value trimmed at both ends; blanks inside the value
    // stay.
    EXPECT_TRUE(SplitHeaderLine("Content-Type:  text/html ; a=b ", name, value));
    EXPECT_EQ(name, "content-type");
    EXPECT_EQ(value, "text/html ; a=b");
    EXPECT_TRUE(SplitHeaderLine("X-Empty:", name, value));
    EXPECT_EQ(value, "");
    EXPECT_FALSE(SplitHeaderLine("no colon here", name, value));

    // Blanks around the number are allowed; text or a negative number gives 0, and values beyond
    // 32 bits are kept whole.
    EXPECT_EQ(ContentLengthValue("1234"), 1234);
    EXPECT_EQ(ContentLengthValue(" 5 "), 5);
    EXPECT_EQ(ContentLengthValue("abc"), 0);
    EXPECT_EQ(ContentLengthValue("-5"), 0);
    EXPECT_EQ(ContentLengthValue("1073741824000"), 1073741824000);

    // The result is the total minus the first byte: 1000 - 100 = 900 and 100 - 0 = 100; an unknown
    // total "*" or a missing range gives -1.
    EXPECT_EQ(ContentRangeRemainder("bytes 100-199/1000"), 900);
    EXPECT_EQ(ContentRangeRemainder("bytes 0-99/100"), 100);
    EXPECT_EQ(ContentRangeRemainder("bytes 0-99/*"), -1);
    EXPECT_EQ(ContentRangeRemainder("bytes"), -1);
    EXPECT_EQ(ContentRangeRemainder(""), -1);

    // The parameter name matches in any case and empty parameters are skipped; inside quotes a
    // doubled quote becomes one, and a quote that never closes takes the rest.
    EXPECT_EQ(DispositionFileName("attachment; filename=\"a b.zip\""), "a b.zip");
    EXPECT_EQ(DispositionFileName("attachment;; FileName=plain.txt ;x=1"), "plain.txt");
    EXPECT_EQ(DispositionFileName("attachment; filename=\"say \"\"hi\"\".txt\""), "say \"hi\".txt");
    EXPECT_EQ(DispositionFileName("attachment; filename=\"open"), "open");
    EXPECT_EQ(DispositionFileName("inline"), "");
}

TEST(HttpParse, ChunkedBodiesInEverySplit)
{
    struct TCase {
        std::string Wire;
        bool Done;
        bool Failed;
        std::string Data;
    };
    // A case with neither Done nor Failed is a body still waiting for bytes; Data is what was
    // emitted before the decoder stopped.
    const TCase cases[] = {
        {"5\r\nhello\r\n0\r\n\r\n", true, false, "hello"},
        {"5;name=v\r\nhello\r\n2\r\n, \r\n0\r\nTrailer: x\r\n\r\n", true, false, "hello, "},
        {"A\nabcdefghij\n0\n\n", true, false, "abcdefghij"}, // bare LF line ends
        {"5\r\nhel", false, false, "hel"},                    // cut short: neither done nor failed
        {"zz\r\nhello\r\n0\r\n\r\n", false, true, ""},
        {"5\r\nhelloXX\r\n0\r\n\r\n", false, true, "hello"}, // no line end after the data
        {"\r\n", false, true, ""},                           // an empty size line
        {"fffffffffffffffff\r\n", false, true, ""},          // a size beyond 60 bits
        {std::string(5000, '1'), false, true, ""},           // a size line without end
    };
    for (const TCase& c : cases) {
        // Every split point feeds the wire in two pieces, so a size line, data or line end cut in
        // two must carry over between Feed calls. Long wires step by 997 instead: 5000 bytes gives
        // splits 0, 997, 1994, 2991, 3988 and 4985.
        for (size_t split = 0; split <= c.Wire.size(); split += (c.Wire.size() > 100 ? 997 : 1)) {
            TChunkedDecoder decoder;
            std::string data;
            auto sink = [&data](const char* d, size_t n) { data.append(d, n); };
            // At split 0 this first call gets no bytes at all.
            decoder.Feed(c.Wire.data(), split, sink);
            decoder.Feed(c.Wire.data() + split, c.Wire.size() - split, sink);
            EXPECT_EQ(decoder.Done(), c.Done) << c.Wire.substr(0, 30) << " split " << split;
            EXPECT_EQ(decoder.Failed(), c.Failed) << c.Wire.substr(0, 30) << " split " << split;
            EXPECT_EQ(data, c.Data) << c.Wire.substr(0, 30) << " split " << split;
        }
    }
    // Bytes after the last chunk are not used.
    TChunkedDecoder decoder;
    std::string wire = "1\r\nx\r\n0\r\n\r\nNEXT";
    // Feed returns the bytes it used: 11 of the 15, stopping after the empty line that ends the
    // body and leaving "NEXT".
    EXPECT_EQ(decoder.Feed(wire.data(), wire.size(), [](const char*, size_t) {}), wire.size() - 4);
}

TEST(Cookies, ParseMergeAndTexts)
{
    TCookie cookie;
    EXPECT_TRUE(cookie.Parse("http://www.example.org/dir/page?q=1", "a=1; path=/x"));
    EXPECT_EQ(cookie.Path, "/x");
    // A second Parse adds its values to the same cookie; Path and Domain are taken from the latest
    // line, here the request path's folder "/dir".
    EXPECT_TRUE(cookie.Parse("http://www.example.org/dir/page?q=1", " b = 2 ;secure; HttpOnly"));
    EXPECT_EQ(cookie.RequestText(), "a=1;b=2;");
    EXPECT_EQ(cookie.Path, "/dir"); // the last line's: the request's default path
    EXPECT_EQ(cookie.Domain, "www.example.org");
    EXPECT_FALSE(cookie.Secure);

    // A domain attribute is kept as written, leading dot included.
    EXPECT_TRUE(cookie.Parse("http://www.example.org/", "c=3; domain=.example.org"));
    EXPECT_EQ(cookie.Domain, ".example.org");
    EXPECT_EQ(cookie.Value("c"), "3");

    // A domain the host is not inside is refused whole.
    EXPECT_FALSE(cookie.Parse("http://www.example.org/", "evil=1; domain=other.example; path=/p"));
    // "ample.org" ends the host's text but not at a dot, so it is refused like an unrelated
    // domain.
    EXPECT_FALSE(cookie.Parse("http://www.example.org/", "evil=1; domain=ample.org"));
    EXPECT_FALSE(cookie.HasValue("evil"));
    // A refused line changes nothing: the earlier domain stays and the count remains 3 for a, b
    // and c.
    EXPECT_EQ(cookie.Domain, ".example.org");
    EXPECT_EQ(cookie.Count(), 3);

    TCookie cleared;
    cleared.SetValue("a", "1");
    // A fresh cookie writes "path=/" first; domain and secure appear only once set.
    EXPECT_EQ(cleared.SetCookieText(), "path=/;a=1;");
    cleared.SetValue("empty", "");
    // A name with an empty value is left out of the request text, but SetCookieText still writes
    // "empty=".
    EXPECT_EQ(cleared.RequestText(), "a=1;");
    cleared.Domain = "h";
    cleared.Secure = true;
    EXPECT_EQ(cleared.SetCookieText(), "domain=h;path=/;secure;empty=;a=1;");

    TCookie dated;
    EXPECT_TRUE(dated.ParseText("k=v; Expires=Wed, 09-Jun-2021 10:18:14 GMT"));
    // The dashes in the date become blanks and expires comes first; only those first 38 characters
    // are compared.
    EXPECT_EQ(dated.SetCookieText().substr(0, 38), "expires=Wed, 09 Jun 2021 10:18:14 GMT;");

    // Matching ignores case and a leading dot, and the host must end in the domain at a dot; a
    // domain of just "." matches nothing.
    EXPECT_TRUE(TCookie::DomainMatches("a.b.example.org", "example.org"));
    EXPECT_TRUE(TCookie::DomainMatches("Example.ORG", ".example.org"));
    EXPECT_FALSE(TCookie::DomainMatches("badexample.org", "example.org"));
    EXPECT_FALSE(TCookie::DomainMatches("example.org", "a.example.org"));
    EXPECT_FALSE(TCookie::DomainMatches("example.org", "."));
}

// A cookie lists its names in the order of its 101-bucket table (the bucket of the name's hash first, then the
// user collation inside a bucket), whatever order they arrived in; every listing shares it.
TEST(Cookies, NamesInTableOrder)
{
    struct TCase {
        const char* Name;
        std::vector<std::string> Texts; // Set-Cookie values, parsed in turn
        std::vector<std::string> Names;
        const char* RequestText;
    };
    // "empty" appears in Names but not in RequestText, which skips empty values.
    const TCase cases[] = {
        {"reversed", {"c=3; b=2; a=1"}, {"a", "b", "c"}, "a=1;b=2;c=3;"},
        {"same bucket, collation order", {"sid=1; session=2"}, {"session", "sid"}, "session=2;sid=1;"},
        {"a lower bucket first", {"b=1", "empty=", "a=2"}, {"empty", "a", "b"}, "a=2;b=1;"},
        {"case matters", {"a=1; A=2; B=3"}, {"A", "B", "a"}, "A=2;B=3;a=1;"},
        {"a new value keeps the place", {"c=1; a=2", "a=3"}, {"a", "c"}, "a=3;c=1;"},
        {"several lines merge", {"theme=dark", "lang=ja", "user=u"}, {"lang", "theme", "user"},
         "lang=ja;theme=dark;user=u;"},
    };
    // Each case starts from a fresh cookie; Names, RequestText, SetCookieText and an Assign copy
    // must all list the names in one order.
    for (const TCase& c : cases) {
        TCookie cookie;
        for (const std::string& text : c.Texts)
            EXPECT_TRUE(cookie.ParseText(text)) << c.Name;
        EXPECT_EQ(cookie.Names(), c.Names) << c.Name;
        EXPECT_EQ(cookie.RequestText(), c.RequestText) << c.Name;
        std::string pairs;
        for (const std::string& name : c.Names)
            pairs += name + "=" + cookie.Value(name) + ";";
        EXPECT_EQ(cookie.SetCookieText(), "path=/;" + pairs) << c.Name;
        TCookie copy;
        copy.Assign(cookie);
        EXPECT_EQ(copy.Names(), c.Names) << c.Name;
    }
}

TEST(Cookies, DomainsAServerMaySet)
{
    struct TCase {
        const char* Address;
        const char* Domain;
        bool Taken;
    } cases[] = {
        {"http://www.example.co.jp/", "example.co.jp", true},
        {"http://www.example.co.jp/", ".co.jp", false}, // a public suffix
        {"http://www.example.co.jp/", "jp", false},
        {"http://a.b.example.com/", "com", false}, // a single label
        {"http://a.b.example.com/", "b.example.com", true},
        {"http://github.io/", "github.io", true},     // a public suffix that is the host itself
        {"http://x.github.io/", "github.io", false},
        {"http://a.b.ck/", "b.ck", false},            // a wildcard rule: "*.ck"
        {"http://a.www.ck/", "www.ck", true},         // its exception: "!www.ck"
        {"http://localhost/", "localhost", true},
        {"http://a.localhost/", "localhost", false},
        {"http://127.0.0.1/", ".0.0.1", false},       // no part of an address
        {"http://127.0.0.1/", "0.1", false},
        {"http://127.0.0.1/", "127.0.0.1", true},
        {"http://10.1.2.3:8080/", "1.2.3", false},
    };
    // Parse returns false when the domain attribute is refused, as for public suffixes, their
    // wildcard rules, and any part of an IP address short of the whole address.
    for (const TCase& c : cases) {
        TCookie cookie;
        EXPECT_EQ(cookie.Parse(c.Address, std::string("a=1; domain=") + c.Domain), c.Taken)
            << c.Address << " " << c.Domain;
    }
    // The suffix check ignores case.
    EXPECT_TRUE(TCookie::IsPublicSuffix("CO.JP"));
    EXPECT_FALSE(TCookie::IsPublicSuffix("example.com"));
}

TEST(Cookies, DefaultPath)
{
    struct TCase {
        const char* Address;
        const char* Text;
        const char* Path;
    } cases[] = {
        {"http://h/a/b", "a=1", "/a"},       {"http://h/a/b/", "a=1", "/a/b"},
        {"http://h/a", "a=1", "/"},          {"http://h", "a=1", "/"},
        {"http://h/a/b?x=/y/z", "a=1", "/a"}, {"http://h/a/b", "a=1; path=/c", "/c"},
        {"http://h/a/b", "a=1; path=c", "/a"}, {"http://h/a/b", "a=1; path=", "/a"},
    };
    for (const TCase& c : cases) {
        TCookie cookie;
        EXPECT_TRUE(cookie.Parse(c.Address, c.Text));
        EXPECT_EQ(cookie.Path, c.Path) << c.Address << " " << c.Text;
    }
}

TEST(HttpRequest, ProxyNotationAndHeaderTable)
{
    struct TCase {
        const char* Proxy;
        const char* Host;
        const char* Port;
        const char* PathPrefix;
    };
    const TCase cases[] = {
        {"p:8000", "p", "8000", ""},
        {" p ", "p", "", ""},
        {"p:8000+q", "p", "8000", "http://q/-_-"},
        {"p:8000+q+r", "p", "8000", "http://q/-_-http://r/-_-"},
    };
    for (const TCase& c : cases) {
        // The path is reset every case because SplitProxy rewrites it in place.
        std::string path = "http://host/path", host, port;
        TgHTTP::SplitProxy(c.Proxy, path, host, port);
        EXPECT_EQ(host, c.Host) << c.Proxy;
        EXPECT_EQ(port, c.Port) << c.Proxy;
        EXPECT_EQ(path, std::string(c.PathPrefix) + "http://host/path") << c.Proxy;
    }

    // Header lines go out in the order of the 13-bucket table; a name set again takes its new spelling.
    TRequestHeader header;
    // A fresh header already holds these two lines.
    EXPECT_EQ(header.Lines(), (std::vector<std::string>{"Connection: close", "Accept: */*"}));
    header.SetValue("range", "bytes=100-");
    header.SetValue("ACCEPT", "text/html");
    header.SetValue("X-Empty", "");
    header.SetBasicAuth("user", "pw");
    // Setting "ACCEPT" replaced "Accept" and took its spelling; the empty X-Empty value is not
    // sent, and SetBasicAuth adds the Authorization line.
    EXPECT_EQ(header.Lines(), (std::vector<std::string>{"Authorization: Basic dXNlcjpwdw==", "range: bytes=100-",
                                                        "Connection: close", "ACCEPT: text/html"}));
    // Lookup by name ignores case.
    EXPECT_EQ(header.Value("accept"), "text/html");
    // The response header's table: names lower-cased, in table order.
    TResponseHeader response;
    for (const char* name : {"Server", "Content-Length", "Date", "Content-Type", "ETag", "Location"})
        response.SetValue(name, "v");
    std::vector<std::string> names;
    for (const auto& [name, value] : response.Pairs())
        names.push_back(name);
    // Names are stored lower-cased, and the listing follows the table, not the order they were set
    // in.
    EXPECT_EQ(names, (std::vector<std::string>{"content-type", "location", "date", "server", "content-length",
                                               "etag"}));
    // Reset brings back only the two default lines and empties UserId.
    header.Reset();
    EXPECT_EQ(header.Lines().size(), 2u);
    EXPECT_EQ(header.UserId, "");

    // With the last flag true blanks become "%20", but a path that already holds a "%" escape is
    // left unchanged; with it false the path is kept as given.
    EXPECT_EQ(RequestPath("/a b/c", false, true), "/a%20b/c");
    EXPECT_EQ(RequestPath("/a%20b c", false, true), "/a%20b c"); // already escaped: left alone
    EXPECT_EQ(RequestPath("/a b", false, false), "/a b");
}

// url_test.cpp - splitting, building and resolving addresses.
#include "util/url.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TSplitCase {
    std::string text;
    TUrlInfo want; // Url is filled in from text
};

const TSplitCase kSplitCases[] = {
    {"HTTP://User:PassWord@WWW.Example.COM:8080/a/b.cgi?x=1",
     {"", "http", "User", "PassWord", "www.example.com", "8080", "/a/b.cgi?x=1", "/a/", "b.cgi", "?x=1"}},
    {"http://user@h/", {"", "http", "user", "", "h", "", "/", "/", "", ""}},
    {"http://u:@h/", {"", "http", "u", "", "h", "", "/", "/", "", ""}},
    {"http://h", {"", "http", "", "", "h", "", "/", "/", "", ""}},
    {"http://h:abc/", {"", "http", "", "", "h", "", "/", "/", "", ""}},       // a port that is no integer
    {"http://h: 81 /x", {"", "http", "", "", "h", "81", "/x", "/", "x", ""}}, // trimmed
    {"http://h:0x1F/", {"", "http", "", "", "h", "0x1F", "/", "/", "", ""}}, // an integer text, kept as given
    {"http://h:99999999999/", {"", "http", "", "", "h", "", "/", "/", "", ""}},
    {"http://h:/", {"", "http", "", "", "h", "", "/", "/", "", ""}},
    {"ftp://h/pub/a?b", {"", "ftp", "", "", "h", "", "/pub/a?b", "/pub/", "a?b", ""}},
    {"http://h/a?b?c", {"", "http", "", "", "h", "", "/a?b?c", "/", "a?b", "?c"}},    // the last "?" splits
    {"http://h/q?u=/x/y", {"", "http", "", "", "h", "", "/q?u=/x/y", "/", "q", "?u=/x/y"}},
    {"http://h/a/b.html#top", {"", "http", "", "", "h", "", "/a/b.html#top", "/a/", "b.html#top", ""}},
    {"  http://h/x \r\n", {"", "http", "", "", "h", "", "/x", "/", "x", ""}},        // split after trimming
    {"www.example.com/a", {"", "", "", "", "www.example.com", "", "/a", "/", "a", ""}}, // no scheme
    {"", {"", "", "", "", "", "", "/", "/", "", ""}},
    {"mailto:someone@h", {"", "", "mailto", "someone", "h", "", "/", "/", "", ""}},
    {"http://a@b@h/", {"", "http", "a", "", "b@h", "", "/", "/", "", ""}},          // the first "@" splits
    {"http://h/p@q:r", {"", "http", "", "", "h", "", "/p@q:r", "/", "p@q:r", ""}},  // the path keeps "@" and ":"
    {"HTTP://\x82\x60\x82\x61.JP/", {"", "http", "", "", "\x82\x81\x82\x82.jp", "", "/", "/", "", ""}},
    {"HTTP://H\x83\x41/", {"", "http", "", "", "h\x83\x41", "", "/", "/", "", ""}}, // a trail "A" stays
};

TEST(Url, Split)
{
    for (const auto& c : kSplitCases) {
        TUrlInfo want = c.want;
        want.Url = c.text;
        TUrlInfo got = ParseUrl(c.text);
        EXPECT_EQ(got.Url, want.Url);
        EXPECT_EQ(got.Protocol, want.Protocol) << c.text;
        EXPECT_EQ(got.UserId, want.UserId) << c.text;
        EXPECT_EQ(got.Password, want.Password) << c.text;
        EXPECT_EQ(got.Host, want.Host) << c.text;
        EXPECT_EQ(got.Port, want.Port) << c.text;
        EXPECT_EQ(got.Path, want.Path) << c.text;
        EXPECT_EQ(got.DirPart, want.DirPart) << c.text;
        EXPECT_EQ(got.FileName, want.FileName) << c.text;
        EXPECT_EQ(got.Query, want.Query) << c.text;
    }
}

TEST(Url, Build)
{
    const struct {
        std::string text, built;
    } cases[] = {
        {"HTTP://User:Pw@Host:8080/a/b.cgi?x=1", "http://User:Pw@host:8080/a/b.cgi?x=1"},
        {"http://h:80/", "http://h/"},
        {"http://h:81/", "http://h:81/"},
        {"https://h:443/", "https://h/"},
        {"https://h:80/", "https://h:80/"},
        {"ftp://h:21/", "ftp://h/"},
        {"ftp://h:2121/", "ftp://h:2121/"},
        {"gopher://h:70/", "gopher://h/"},      // other protocols never show their port
        {"HTTP://h:080/", "http://h:080/"},     // the default is compared as text
        {"http://u@h/", "http://u:@h/"},        // a user name always brings ":" and "@"
        {"www.example.com/a", "://www.example.com/a"},
        {"http://h", "http://h/"},
        {"http://h/a#f", "http://h/a#f"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildUrl(ParseUrl(c.text)), c.built) << c.text;
}

TEST(Url, BuildUsesOnlyItsFields)
{
    TUrlInfo info = ParseUrl("http://h/a/b.html?q");
    info.DirPart = "/elsewhere/";
    info.FileName = "x";
    info.Query = "?y";
    EXPECT_EQ(BuildUrl(info), "http://h/a/b.html?q");
    info.Path = "/p";
    EXPECT_EQ(BuildUrl(info), "http://h/p");
}

TEST(Url, Expand)
{
    const struct {
        std::string base, link, want;
    } cases[] = {
        {"http://h/a/b/c.html", "d.html", "http://h/a/b/d.html"},
        {"http://h/a/b/c.html", "./d.html", "http://h/a/b/d.html"},
        {"http://h/a/b/c.html", "/d.html", "http://h/d.html"},
        {"http://h/a/b/c.html", "../d.html", "http://h/a/d.html"},
        {"http://h/a/b/c.html", "../../d.html", "http://h/d.html"},
        {"http://h/a/b/c.html", "../../../x", "http://h/x"},            // never above the host
        {"http://h/a/b/c.html", "../../../../../../x", "http://h/x"},
        {"http://h/a/b/c.html", "d.html;jsessionid=1", "http://h/a/b/d.html"},
        {"http://h/a/b/c.html", "mailto:x", "http://h/a/b/mailto:x"},
        {"http://h/a/b/c.html", "http://other/x", "http://other/x"},
        {"http://h/a/b/c.html", "HTTP://Other/x;y", "HTTP://Other/x"},   // absolute: unchanged but for the ";"
        {"http://h/a/b/c.html", "a/../b", "http://h/a/b/a/../b"},      // only a leading run is resolved
        {"http://h/a/b/c.html", "./../b", "http://h/a/b/../b"},
        {"http://h/a/b/c.html", "?q=1", "http://h/a/b/?q=1"},
        {"http://h/a/b/c.html", "#top", "http://h/a/b/#top"},
        {"http://h/a/b/c.html", "//cdn/x.js", "http://h//cdn/x.js"},
        {"http://h/a/b/c.html", "", "http://h/a/b/"},
        {"http://h/a/b/c.html?x=/y/z", "d", "http://h/a/b/d"},        // the base's query is not a directory
        {"http://u:p@h:8080/a/", "../x", "http://u:p@h:8080/x"},
        {"http://h:80/a/", "x", "http://h/a/x"},
        {"http://h", "..", "http://h/.."},                             // ".." without "/" is a plain name
        {"http://h", "../", "http://h/"},
        {"", "x", ":///x"},
        {"", "../x", ":///x"},
        {"h/a/b", "../c", "://h/c"},
        {"ftp://h/pub/a?b/c", "../d", "ftp://h/pub/d"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandUrl(c.base, c.link), c.want) << c.base << " + " << c.link;
}

TEST(Url, HostAndPort)
{
    EXPECT_EQ(HostAndPort("http://H:8080/x"), "h:8080");
    EXPECT_EQ(HostAndPort("http://h:80/x"), "h:80"); // a default port is shown too
    EXPECT_EQ(HostAndPort("http://h/x"), "h");
    EXPECT_EQ(HostAndPort("http://h:x/"), "h");
}

TEST(Url, IntegerText)
{
    const struct {
        std::string text;
        bool integer;
    } cases[] = {
        {"80", true},      {"+80", true},        {"-1", true},         {"$1F", true},        {"0x1f", true},
        {"2147483647", true}, {"2147483648", false}, {"-2147483648", true}, {"$FFFFFFFF", true},
        {"$100000000", false}, {"", false},     {"+", false},         {"0x", false},        {"8 0", false},
        {"80a", false},    {"1.5", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsIntegerText(c.text), c.integer) << c.text;
}

// Long runs must not make the operations quadratic or deep: a generous bound on what linear work takes.
TEST(Url, LongInputsStayLinear)
{
    std::string ups;
    for (int i = 0; i < 200000; ++i)
        ups += "../";
    std::string base = "http://h";
    for (int i = 0; i < 200000; ++i)
        base += "/d";
    base += "/f.html";
    EXPECT_EQ(ExpandUrl(base, ups + "x"), "http://h/x");
    std::string slashes(1000000, '/');
    EXPECT_EQ(ParseUrl("http://h" + slashes).DirPart, slashes);
}

} // namespace

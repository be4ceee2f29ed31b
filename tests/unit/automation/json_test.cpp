// json_test.cpp - the JSON reader and writer, the framing of HTTP answers, and the address lists of the
// download-manager adapter.
#include "automation/servers/download_manager.h"
#include "automation/servers/http_post.h"
#include "text/json.h"

#include <gtest/gtest.h>

namespace {

TEST(Json, ReadsAndWritesDocuments)
{
    struct Case {
        const char* text;
        const char* written;
    };
    const Case cases[] = {
        {" {\"a\" : [1, -2.5, 1e3, true, false, null], \"b\": {}} ", "{\"a\":[1,-2.5,1000,true,false,null],\"b\":{}}"},
        {"\"\\u65e5\\ud83d\\ude00\\/\\b\"", "\"\xE6\x97\xA5\xF0\x9F\x98\x80/\\u0008\""},
        {"\"tab\\tquote\\\"back\\\\\"", "\"tab\\tquote\\\"back\\\\\""},
        {"[]", "[]"},
        {"0", "0"},
        {"\"\xE6\x97\xA5\"", "\"\xE6\x97\xA5\""}, // UTF-8 passes through
    };
    for (const Case& c : cases) {
        TJson value;
        std::string error;
        // ASSERT rather than EXPECT, so that a failed parse never reaches Write.
        ASSERT_TRUE(TJson::Parse(c.text, value, error)) << c.text << ": " << error;
        EXPECT_EQ(value.Write(), c.written) << c.text;
    }
}

TEST(Json, RefusesMalformedText)
{
    const char* cases[] = {"",       "{",          "[1,]",       "{\"a\" 1}",   "01",     "1.",       "-",
                           "\"abc",  "\"\\x\"",    "\"\\ud800\"", "\"\\udc00x\"", "tru",  "[1] 2",    "\"a\nb\"",
                           "1e999",  "{\"a\":}",   "\"\\u12\""};
    for (const char* text : cases) {
        TJson value;
        std::string error;
        EXPECT_FALSE(TJson::Parse(text, value, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        // A failed parse leaves the output null, so no half-built document is ever seen.
        EXPECT_TRUE(value.IsNull()) << text;
    }
    // Nesting is bounded, so a hostile answer cannot exhaust the stack.
    std::string deep(TJson::kMaxDepth + 2, '[');
    deep += std::string(TJson::kMaxDepth + 2, ']');
    TJson value;
    std::string error;
    EXPECT_FALSE(TJson::Parse(deep, value, error));
    std::string fine(TJson::kMaxDepth, '[');
    fine += std::string(TJson::kMaxDepth, ']');
    EXPECT_TRUE(TJson::Parse(fine, value, error)) << error;
}

// An error names the byte offset of the place the reader stopped, with its line and column (both from 1).
TEST(Json, NamesThePlaceOfAnError)
{
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"", "unexpected character at offset 0 (line 1, column 1)"},
        {"[1,]", "unexpected character at offset 3 (line 1, column 4)"},
        {"{\"a\":1,\n  \"b\" 2}", "':' expected at offset 14 (line 2, column 7)"},
        {"[\n\n\"abc", "unterminated string at offset 7 (line 3, column 5)"},
        {"\n[1] x", "text after the value at offset 5 (line 2, column 5)"},
        {"\"\xE6\x97\xA5\" x", "text after the value at offset 6 (line 1, column 7)"}, // columns count bytes
    };
    for (const Case& c : cases) {
        TJson value;
        std::string error;
        EXPECT_FALSE(TJson::Parse(c.text, value, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// In CP932 a double-byte character whose second byte is a backslash (0x5C) stays whole both ways, and \u escapes
// become CP932; the writer indents when asked.
TEST(Json, KeepsCp932CharactersWhole)
{
    TJsonOptions cp932;
    cp932.Cp932 = true;
    const std::string so_hyo = "\x83\x5C\x95\x5C"; // two characters whose second bytes are backslashes
    TJson value;
    std::string error;
    ASSERT_TRUE(TJson::Parse("[\"" + so_hyo + "\", \"\\u65e5\\\\\"]", cp932, value, error)) << error;
    EXPECT_EQ(value.Items()[0].Text(), so_hyo);
    EXPECT_EQ(value.Items()[1].Text(), "\x93\xFA\\");
    // On writing, the lone backslash from the second item is escaped again, but the backslash
    // bytes inside the double-byte characters are not.
    EXPECT_EQ(value.Write(cp932), "[\"" + so_hyo + "\",\"\x93\xFA\\\\\"]");
    // Read as UTF-8, the same bytes are a backslash escape of the quote and the text runs on.
    EXPECT_FALSE(TJson::Parse("\"\x83\x5C\"", value, error));
    cp932.Indent = "  ";
    ASSERT_TRUE(TJson::Parse("{\"a\":[1,{}],\"b\":[]}", value, error));
    // With Indent set, each level adds one copy of Indent, and ": " follows each key. Empty
    // containers stay on one line as {} and [].
    EXPECT_EQ(value.Write(cp932), "{\n  \"a\": [\n    1,\n    {}\n  ],\n  \"b\": []\n}");
}

TEST(Json, FindsMembers)
{
    TJson value;
    std::string error;
    ASSERT_TRUE(TJson::Parse("{\"result\":\"gid\",\"id\":\"x\"}", value, error));
    // Find gives a pointer to the member's value, or nullptr when no member has that name.
    ASSERT_NE(value.Find("result"), nullptr);
    EXPECT_EQ(value.Find("result")->Text(), "gid");
    EXPECT_EQ(value.Find("error"), nullptr);
}

// ParseHttpAnswer returns true with Body only for a complete answer. need_more splits "wait for
// more bytes on an open connection" from a hard failure; both return false. A Content-Length body
// cut short, or a body with no length, waits while open and fails once closed. Chunked bodies are
// joined ("{}" + " "), the header name matches in any case, and a ";x" chunk extension is passed
// over. A bad chunk size, a huge or negative length, a header without a colon and a non-HTTP
// status line fail at once.
TEST(HttpAnswer, Framing)
{
    struct Case {
        std::string text;
        bool closed;
        bool ok;
        bool need_more;
        std::string body;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", false, true, false, "{}"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n{}", false, false, true, ""},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n{}", true, false, false, ""},
        {"HTTP/1.1 400 Bad Request\r\n\r\nbody", true, true, false, "body"},
        {"HTTP/1.1 400 Bad Request\r\n\r\nbody", false, false, true, ""},
        {"HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n2\r\n{}\r\n1;x\r\n \r\n0\r\n\r\n", false, true, false,
         "{} "},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{", false, false, true, ""},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, false, false, ""},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", false, false, false, ""},
        {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false, false, false, ""},
        {"HTTP/1.1 200 OK\r\nno colon\r\n\r\n", false, false, false, ""},
        {"SMTP 220 hello\r\n\r\n", true, false, false, ""},
        {"HTTP/1.1 200 OK\r\n", false, false, true, ""},
        {"HTTP/1.1 200 OK\r\n", true, false, false, ""},
    };
    for (const Case& c : cases) {
        THttpAnswer answer;
        std::string error;
        bool need_more = false;
        EXPECT_EQ(ParseHttpAnswer(c.text, c.closed, answer, error, need_more), c.ok) << c.text;
        EXPECT_EQ(need_more, c.need_more) << c.text;
        // Body is checked only for cases expected to succeed.
        if (c.ok) {
            EXPECT_EQ(answer.Body, c.body) << c.text;
        }
    }
}

TEST(AddressLists, SplitAndExpand)
{
    // Lines split on CR, LF or both, blanks around an address are trimmed, and empty lines are
    // dropped.
    EXPECT_EQ(SplitAddressList(" a \r\n\r\nb\nc\r"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(SplitAddressList("\r\n \r\n").empty());
    struct Case {
        const char* list;
        const char* expanded;
    };
    // Each numeric [from-to] range yields one address per number, and the width of the start is
    // kept ("08" gives 08, 09, 10). Several ranges multiply, with the leftmost varying slowest.
    // [a-b], a reversed range and an unclosed bracket stay as literal text. Every output line ends
    // in CRLF.
    const Case cases[] = {
        {"http://h/a[1-3].jpg", "http://h/a1.jpg\r\nhttp://h/a2.jpg\r\nhttp://h/a3.jpg\r\n"},
        {"http://h/[08-10]/x\r\nhttp://h/y", "http://h/08/x\r\nhttp://h/09/x\r\nhttp://h/10/x\r\nhttp://h/y\r\n"},
        {"h/[1-2][a-b][3-4]", "h/1[a-b]3\r\nh/1[a-b]4\r\nh/2[a-b]3\r\nh/2[a-b]4\r\n"},
        {"h/[3-1]", "h/[3-1]\r\n"},
        {"h/[1-", "h/[1-\r\n"},
    };
    for (const Case& c : cases) {
        std::string expanded;
        ASSERT_TRUE(ExpandAddressList(c.list, expanded)) << c.list;
        EXPECT_EQ(expanded, c.expanded) << c.list;
    }
    std::string expanded;
    // A single huge range fails, and so do two ranges of 200 whose product is 40000 addresses.
    EXPECT_FALSE(ExpandAddressList("h/[1-999999999]", expanded));
    EXPECT_FALSE(ExpandAddressList("h/[1-200][1-200]", expanded));
    // Many ranges in one address are bounded in depth.
    std::string many;
    // 5000 one-number ranges still give a single address and succeed.
    for (int i = 0; i < 5000; ++i)
        many += "[1-1]";
    EXPECT_TRUE(ExpandAddressList(many, expanded));
}

} // namespace

// html_scanner_test.cpp - the tag scanner: cutting pages into tags and text, reading tags, malformed pages.
#include "net/client/html_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// A tag as "name{attr=value;...}", attributes in the parser's order.
std::string Describe(const THtmlParser& parser, int32_t index)
{
    std::string out(parser.TagName(index));
    out += '{';
    parser.ForEachAttribute(index, [&out](std::string_view name, std::string_view value) {
        out.append(name);
        out += '=';
        out.append(value);
        out += ';';
    });
    out += '}';
    return out;
}

std::vector<std::string> DescribeAll(const THtmlParser& parser)
{
    std::vector<std::string> tags;
    for (int32_t i = 0; i < parser.Count(); ++i)
        tags.push_back(Describe(parser, i));
    return tags;
}

struct TPageCase {
    std::string html;
    std::vector<std::string> tags;
    std::string text;
};

const TPageCase kPageCases[] = {
    {"<p>a<br>b</p>", {"p{}", "/p{}"}, "a\r\nb"},
    {"<IMG SRC=\"x.gif\" ALT='a b' WIDTH=10>", {"img{src=x.gif;alt=a b;width=10;}"}, ""},
    {"no tags at all\r\n", {}, "no tags at all\r\n"},
    {"", {}, ""},
    {"<A HREF='x.html'>", {"a{href=x.html;}"}, ""},
    {"<a href=a.html?x=1&amp;y=2>", {"a{href=a.html?x=1&y=2;}"}, ""},
    {"<a href=\"a?x=1&AMP;y=2&amp;amp;z\">", {"a{href=a?x=1&y=2&amp;z;}"}, ""}, // one pass, any case
    {"<td nowrap width=5>", {"td{nowrap width=5;}"}, ""},                          // no "=": joins the next name
    {"<input type=checkbox checked>", {"input{type=checkbox;}"}, ""},               // no "=" before ">": not stored
    {"<a href=>", {"a{href=;}"}, ""},
    {"<a href=\"\" b=1>", {"a{href=;b=1;}"}, ""},
    {"<a title=\"it's a b\" x='say \"hi\"'>", {"a{title=it's a b;x=say \"hi\";}"}, ""},
    {"<a href=x y=z>", {"a{href=x;y=z;}"}, ""},
    {"<a href=\"x\"y=z>", {"a{href=x;y=z;}"}, ""},
    {"<a b=\"x\"'y'=2>", {"a{b=x;'y'=2;}"}, ""},     // after a closing quote the next name starts at once
    {"<a =x>", {"a{=x;}"}, ""},                        // an empty name before "=" is a name
    {"<a b='  '>", {"a{b=;}"}, ""},
    {"<\x01 a=1>", {"{a=1;}"}, ""},                   // bytes below the blank are trimmed from the name
    {"<a href = \"x\" >", {"a{href=x;}"}, ""},
    {"<a title=\"  x  \">", {"a{title=x;}"}, ""},
    {"<a\nhref\t=\r\n'x'>", {"a{href=x;}"}, ""},
    {"<a href=1 b=2 HREF=3>", {"a{href=3;b=2;}"}, ""}, // the last occurrence wins, in the first one's place
    {"<a title=&quot;x&QUOT;>", {"a{title=\"x\";}"}, ""},
    {"<a t=&AMP;quot;>", {"a{t=\";}"}, ""},
    {"<a&quot;b>", {"a\"b{}"}, ""},
    {"<a d&amp;x=1>", {"a{d&x=1;}"}, ""},
    // Preparing copies the bytes between the changes: changes side by side, at the ends, and an "&" that is none.
    {"<a\tx='&amp;\t&amp;&am\n'\r\ny=a&amp>", {"a{x=& &&am;y=a&amp;}"}, ""},
    {"<A HREF=X.HTML>", {"a{href=X.HTML;}"}, ""}, // names lower-cased, values kept
    {"<>", {"{}"}, ""},
    {"<   a   >", {"a{}"}, ""},
    {"<!-- x -->", {"!--{}"}, ""},
    {"<!DOCTYPE html>", {"!doctype{}"}, ""},
    {"<!-- <a href=x> -->", {"a{href=x;}"}, " -->"}, // a "<" inside a comment opens a tag
    {"<script>if (a<b) x();</script>", {"script{}", "/script{}"}, "if (a"},
    {"a>b<p>c", {"p{}"}, "a>bc"}, // a ">" outside a tag is text
    {"x<a href=y", {}, "x"},      // an open tag at the end is dropped
    {"<a<b>", {"b{}"}, ""},       // a "<" starts the tag again
    {"<a href=\"x>y\">", {"a{href=x;}"}, "y\">"},
    {"<BR>x<Br>", {}, "\r\nx\r\n"},
    {"<br/><br >", {"br/{}", "br{}"}, ""},
    {"a\0b<p\0q=\0>c"s, {"p\0q={}"s}, "a\0bc"s}, // NUL bytes are bytes (and "=" does not end a name)
    {"<a href=\x82\xA0.html>\x82\xA0", {"a{href=\x82\xA0.html;}"}, "\x82\xA0"},
};

TEST(HtmlScanner, Pages)
{
    for (const auto& c : kPageCases) {
        THtmlParser parser(c.html);
        EXPECT_EQ(DescribeAll(parser), c.tags) << c.html;
        EXPECT_EQ(parser.Text(), c.text) << c.html;
    }
}

TEST(HtmlScanner, ParseReplacesAndClearKeepsText)
{
    THtmlParser parser("<a href=1>one<b x=2>");
    ASSERT_EQ(parser.Count(), 2);
    parser.Parse("two<i>");
    EXPECT_EQ(DescribeAll(parser), std::vector<std::string>{"i{}"});
    EXPECT_EQ(parser.Text(), "two");
    parser.Clear();
    EXPECT_EQ(parser.Count(), 0);
    EXPECT_EQ(parser.Text(), "two");
    parser.Parse("<a href=3>");
    EXPECT_EQ(DescribeAll(parser), std::vector<std::string>{"a{href=3;}"}); // names work again after clearing
}

TEST(HtmlScanner, TagCopies)
{
    THtmlParser parser("<A HREF=x Title='t'><p>");
    std::optional<THtmlTag> tag = parser.Tag(0);
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->Name(), "a");
    EXPECT_EQ(tag->AttributeNames(), "href\r\ntitle");
    EXPECT_EQ(tag->AttributeValue("HREF"), "x"); // any case
    EXPECT_EQ(tag->AttributeValue("missing"), "");
    EXPECT_EQ(parser.Tag(1)->AttributeNames(), "");
    EXPECT_FALSE(parser.Tag(2));
    EXPECT_FALSE(parser.Tag(-1));
}

TEST(HtmlScanner, StandAloneTag)
{
    THtmlTag tag("<IMG SRC=\"x.gif\" ALT='a b' WIDTH=10 src=y.gif>");
    EXPECT_EQ(tag.Name(), "img");
    EXPECT_EQ(tag.AttributeNames(), "src\r\nalt\r\nwidth");
    EXPECT_EQ(tag.AttributeValue("Src"), "y.gif");
    // Text before "<" is ignored, and a second "<" reads on into the name.
    EXPECT_EQ(THtmlTag("junk <a x=1>").AttributeValue("x"), "1");
    EXPECT_EQ(THtmlTag("<a <b>").Name(), "ab");
    EXPECT_EQ(THtmlTag("").Name(), "");
}

// Pages built to hurt a scanner that copies or searches too much: every one must come back whole and quickly.
TEST(HtmlScanner, HostilePages)
{
    const size_t n = 1 << 20;
    {
        THtmlParser parser(std::string(n, '<'));
        EXPECT_EQ(parser.Count(), 0);
        EXPECT_EQ(parser.Text(), "");
    }
    {
        THtmlParser parser(std::string(n, '>'));
        EXPECT_EQ(parser.Count(), 0);
        EXPECT_EQ(parser.Text().size(), n);
    }
    {
        std::string page;
        for (size_t i = 0; page.size() < n; ++i)
            page += "<x" + std::to_string(i % 50000) + " a" + std::to_string(i) + "=1>";
        THtmlParser parser(page);
        EXPECT_GT(parser.Count(), 50000);
        EXPECT_EQ(Describe(parser, 7), "x7{a7=1;}");
    }
    {
        // One tag with a hundred thousand attributes, half of them repeated.
        std::string tag = "<a";
        for (int i = 0; i < 100000; ++i)
            tag += " k" + std::to_string(i % 50000) + "=" + std::to_string(i);
        tag += ">";
        THtmlParser parser(tag);
        ASSERT_EQ(parser.Count(), 1);
        EXPECT_EQ(parser.AttributeCount(0), 50000);
        EXPECT_EQ(THtmlTag(tag).AttributeValue("k3"), "50003");
        std::string first;
        parser.ForEachAttribute(0, [&first](std::string_view name, std::string_view value) {
            if (first.empty())
                first = std::string(name) + "=" + std::string(value);
        });
        EXPECT_EQ(first, "k0=50000");
    }
    {
        THtmlParser parser("<a href=\"" + std::string(n, 'x'));
        EXPECT_EQ(parser.Count(), 0);
        THtmlParser quoted("<a b=\"" + std::string(n, ' ') + "\">");
        EXPECT_EQ(Describe(quoted, 0), "a{b=;}");
    }
}

} // namespace

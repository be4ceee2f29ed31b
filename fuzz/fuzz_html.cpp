// fuzz_html.cpp - fuzz target: the HTML tag scanner, and address splitting and resolution.
//
// Input: a page for the scanner. The same bytes also serve the address operations: up to the first LF they are the
// base address, after it the link resolved against it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "net/client/html_scanner.h"
#include "util/url.h"

namespace {

bool HasUpperAscii(std::string_view text)
{
    for (char c : text)
        if (c >= 'A' && c <= 'Z')
            return true;
    return false;
}

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

void CheckScanner(std::string_view page)
{
    THtmlParser parser{std::string(page)};
    size_t opening = 0;
    for (char c : page)
        opening += c == '<';
    FUZZ_CHECK(static_cast<size_t>(parser.Count()) <= opening);
    FUZZ_CHECK(parser.Text().size() <= page.size());
    for (int32_t i = 0; i < parser.Count(); ++i) {
        std::string_view name = parser.TagName(i);
        FUZZ_CHECK(!HasUpperAscii(name));
        FUZZ_CHECK(name.empty() || (!IsBlank(name.front()) && !IsBlank(name.back())));
        std::optional<THtmlTag> copy = parser.Tag(i);
        FUZZ_CHECK(copy && copy->Name() == name);
        FUZZ_CHECK(copy->Attributes().size() == static_cast<size_t>(parser.AttributeCount(i)));
        parser.ForEachAttribute(i, [&](std::string_view attribute, std::string_view value) {
            FUZZ_CHECK(!HasUpperAscii(attribute));
            FUZZ_CHECK(value.empty() || (!IsBlank(value.front()) && !IsBlank(value.back())));
            FUZZ_CHECK(copy->AttributeValue(attribute) == value);
        });
    }
    FUZZ_CHECK(!parser.Tag(parser.Count()));

    // A page that is one tag reads as that tag on its own does.
    if (page.size() >= 2 && page.front() == '<' && page.back() == '>' &&
        page.substr(1, page.size() - 2).find_first_of("<>") == std::string_view::npos && parser.Count() == 1) {
        THtmlTag alone(page);
        FUZZ_CHECK(alone.Name() == parser.TagName(0));
        FUZZ_CHECK(alone.Attributes() == parser.Tag(0)->Attributes());
    }

    parser.Clear();
    FUZZ_CHECK(parser.Count() == 0);
}

void CheckAddress(std::string_view input)
{
    size_t cut = input.find('\n');
    std::string_view base = input.substr(0, cut);
    std::string_view link = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

    TUrlInfo info = ParseUrl(base);
    FUZZ_CHECK(info.Url == base);
    FUZZ_CHECK(!info.Path.empty() && info.Path.front() == '/');
    FUZZ_CHECK(!info.DirPart.empty() && info.DirPart.back() == '/');
    FUZZ_CHECK(info.DirPart + info.FileName + info.Query == info.Path);
    FUZZ_CHECK(info.Port.empty() || IsIntegerText(info.Port));
    std::string built = BuildUrl(info);
    FUZZ_CHECK(built.starts_with(info.Protocol + "://"));
    // Nothing of the authority holds a "/", so splitting the built address finds the same path.
    FUZZ_CHECK(ParseUrl(built).Path == info.Path);

    std::string_view plain_link = link.substr(0, link.find(';'));
    std::string expanded = ExpandUrl(base, link);
    if (plain_link.find("://") != std::string_view::npos)
        FUZZ_CHECK(expanded == plain_link);
    else
        FUZZ_CHECK(expanded.starts_with(info.Protocol + "://"));
    (void)HostAndPort(base);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckScanner(input);
    CheckAddress(input);
    return 0;
}

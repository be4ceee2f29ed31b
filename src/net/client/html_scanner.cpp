// html_scanner.cpp - cutting a page into tags and text, and reading the name and attributes of one tag.
#include "net/client/html_scanner.h"

#include <cstring>
#include <limits>
#include <stdexcept>

#include "util/url.h"

namespace {

constexpr std::string_view kLineBreak = "\r\n";

bool IsBlank(unsigned char c) { return c <= ' '; }

char LowerByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// True when text at pos begins with word (lower case) in any case.
bool StartsWithAnyCase(std::string_view text, size_t pos, std::string_view word)
{
    if (text.size() - pos < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (LowerByte(text[pos + i]) != word[i])
            return false;
    return true;
}

// Trims blanks from both ends and replaces every "&quot;" (any case) by a double quote, in place; lower-cases
// ASCII letters first when asked.
void Finish(std::string& s, bool lower)
{
    size_t begin = 0, end = s.size();
    while (begin < end && IsBlank(static_cast<unsigned char>(s[begin])))
        ++begin;
    while (end > begin && IsBlank(static_cast<unsigned char>(s[end - 1])))
        --end;
    size_t out = 0;
    for (size_t i = begin; i < end;) {
        if (s[i] == '&' && StartsWithAnyCase(std::string_view(s.data(), end), i, "&quot;")) {
            s[out++] = '"';
            i += 6;
            continue;
        }
        s[out++] = lower ? LowerByte(s[i]) : s[i];
        ++i;
    }
    s.resize(out);
}

// The tag text as the reader sees it: CR, LF and TAB as blanks, and "&amp;" (any case) as "&".
void Prepare(std::string_view tag_text, std::string& out)
{
    out.clear();
    out.reserve(tag_text.size());
    for (size_t i = 0; i < tag_text.size();) {
        char c = tag_text[i];
        if (c == '\r' || c == '\n' || c == '\t') {
            out += ' ';
        } else if (c == '&' && StartsWithAnyCase(tag_text, i, "&amp;")) {
            out += '&';
            i += 5;
            continue;
        } else {
            out += c;
        }
        ++i;
    }
}

// Reads one tag text (prepared already) and hands over its name, each time the name ends, and each attribute that
// gets a value, in order. The buffers are the caller's, so that reading many tags allocates nothing new.
struct TTagReader {
    std::string Name;
    std::string AttributeName;
    std::string Value;

    template <class OnName, class OnAttribute>
    void Read(std::string_view text, OnName&& on_name, OnAttribute&& on_attribute)
    {
        enum TState { kIdle, kName, kAttributeName, kValue };
        TState state = kIdle;
        Name.clear();
        AttributeName.clear();
        Value.clear();
        bool started = false;
        char terminator = ' ';
        for (char c : text) {
            if (c == '<') {
                state = kName;
                continue;
            }
            switch (state) {
            case kIdle:
                break;
            case kName:
                if (c == ' ' && Name.empty())
                    break;
                if (c == ' ' || c == '>') {
                    Finish(Name, true);
                    on_name(std::string_view(Name));
                    state = kAttributeName;
                } else {
                    Name += c;
                }
                break;
            case kAttributeName:
                if (c == ' ' && AttributeName.empty())
                    break;
                if (c == '=' || c == '>') {
                    Finish(AttributeName, true);
                    state = kValue;
                    Value.clear();
                    started = false;
                } else {
                    AttributeName += c;
                }
                break;
            case kValue:
                if (c == ' ' && Value.empty())
                    break;
                if (c == terminator || c == '>') {
                    Finish(Value, false);
                    on_attribute(std::string_view(AttributeName), std::string_view(Value));
                    AttributeName.clear();
                    Value.clear();
                    started = false;
                    terminator = ' ';
                    state = kAttributeName;
                } else if (started) {
                    Value += c;
                } else {
                    if (c == '"' || c == '\'') {
                        terminator = c;
                    } else {
                        terminator = ' ';
                        Value += c;
                    }
                    started = true;
                }
                break;
            }
        }
    }
};

} // namespace

// ---- THtmlTag ----

THtmlTag::THtmlTag(std::string_view tag_text)
{
    std::string prepared;
    Prepare(tag_text, prepared);
    TTagReader reader;
    reader.Read(
        prepared, [this](std::string_view name) { m_Name.assign(name); },
        [this](std::string_view name, std::string_view value) { SetAttribute(name, value); });
}

std::optional<size_t> THtmlTag::Find(std::string_view name) const
{
    std::string key(name);
    LowerAscii(key);
    auto found = m_Index.find(key);
    if (found == m_Index.end())
        return std::nullopt;
    return found->second;
}

void THtmlTag::SetAttribute(std::string_view name, std::string_view value)
{
    std::string key(name);
    LowerAscii(key);
    auto [slot, added] = m_Index.emplace(std::move(key), m_Attributes.size());
    if (added)
        m_Attributes.emplace_back(std::string(name), std::string(value));
    else
        m_Attributes[slot->second].second.assign(value);
}

std::string THtmlTag::AttributeNames() const
{
    std::string out;
    for (size_t i = 0; i < m_Attributes.size(); ++i) {
        if (i > 0)
            out += kLineBreak;
        out += m_Attributes[i].first;
    }
    return out;
}

std::string THtmlTag::AttributeValue(std::string_view name) const
{
    std::optional<size_t> at = Find(name);
    return at ? m_Attributes[*at].second : std::string();
}

bool THtmlTag::HasAttribute(std::string_view name) const { return Find(name).has_value(); }

// ---- THtmlParser ----

void THtmlParser::Clear()
{
    m_Tags.clear();
    m_Tags.shrink_to_fit();
    m_Attributes.clear();
    m_Attributes.shrink_to_fit();
    m_Values.clear();
    m_Values.shrink_to_fit();
    m_Names.clear();
    m_NameIds.clear();
    m_SeenName.clear();
    m_SeenName.shrink_to_fit();
}

uint32_t THtmlParser::Intern(std::string_view name)
{
    auto found = m_NameIds.find(name);
    if (found != m_NameIds.end())
        return found->second;
    auto id = static_cast<uint32_t>(m_Names.size());
    m_Names.emplace_back(name);
    m_NameIds.emplace(std::string(name), id);
    m_SeenName.emplace_back(0, 0);
    return id;
}

void THtmlParser::Parse(std::string_view html)
{
    // Offsets and counts are 32-bit: the values of all tags together never outgrow the page.
    if (html.size() >= std::numeric_limits<uint32_t>::max())
        throw std::length_error("html text too long");
    Clear();
    m_Text.clear();

    const char* const begin = html.data();
    const char* const end = begin + html.size();
    size_t opening = 0;
    for (const char* p = begin; p < end; ++p)
        if (*p == '<')
            ++opening;
    m_Tags.reserve(opening);

    TTagReader reader;
    std::string prepared;
    auto add_tag = [&](std::string_view tag_text) {
        if (tag_text.size() == 4 && StartsWithAnyCase(tag_text, 0, "<br>")) {
            m_Text += kLineBreak;
            return;
        }
        auto number = static_cast<uint32_t>(m_Tags.size());
        m_Tags.push_back(TTag{Intern(std::string_view()), static_cast<uint32_t>(m_Attributes.size())});
        Prepare(tag_text, prepared);
        reader.Read(
            prepared, [this](std::string_view name) { m_Tags.back().Name = Intern(name); },
            [this, number](std::string_view name, std::string_view value) {
                uint32_t id = Intern(name);
                auto offset = static_cast<uint32_t>(m_Values.size());
                auto length = static_cast<uint32_t>(value.size());
                m_Values.append(value);
                std::pair<uint32_t, uint32_t>& seen = m_SeenName[id];
                if (seen.first == number + 1) {
                    // The last occurrence wins; the first one's bytes stay in the buffer unused.
                    m_Attributes[seen.second].ValueOffset = offset;
                    m_Attributes[seen.second].ValueLength = length;
                    return;
                }
                seen = {number + 1, static_cast<uint32_t>(m_Attributes.size())};
                m_Attributes.push_back(TAttribute{id, offset, length});
            });
    };

    const char* p = begin;
    while (p < end) {
        // Outside a tag: everything up to the next "<" is text.
        const char* open = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
        if (!open) {
            m_Text.append(p, static_cast<size_t>(end - p));
            break;
        }
        m_Text.append(p, static_cast<size_t>(open - p));
        // Inside: a later "<" starts the tag again, a ">" ends it.
        const char* start = open;
        const char* q = open + 1;
        while (q < end && *q != '>') {
            if (*q == '<')
                start = q;
            ++q;
        }
        if (q == end)
            break; // a tag still open at the end is dropped
        add_tag(std::string_view(start, static_cast<size_t>(q - start + 1)));
        p = q + 1;
    }
}

std::optional<THtmlTag> THtmlParser::Tag(int32_t index) const
{
    if (index < 0 || index >= Count())
        return std::nullopt;
    THtmlTag tag;
    tag.SetName(TagName(index));
    ForEachAttribute(index, [&tag](std::string_view name, std::string_view value) { tag.SetAttribute(name, value); });
    return tag;
}

// html_scanner.cpp - cutting a page into tags and text, and reading the name and attributes of one tag.
#include "net/client/html_scanner.h"

#include <algorithm>
#include <array>
#include <cstring>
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
// The bytes between the changes are copied a run at a time.
void Prepare(std::string_view tag_text, std::string& out)
{
    out.clear();
    out.reserve(tag_text.size());
    size_t copied = 0; // the bytes before it are in `out`
    for (size_t i = 0; i < tag_text.size();) {
        char c = tag_text[i];
        if (c == '\r' || c == '\n' || c == '\t') {
            out.append(tag_text.substr(copied, i - copied));
            out += ' ';
            copied = ++i;
        } else if (c == '&' && StartsWithAnyCase(tag_text, i, "&amp;")) {
            out.append(tag_text.substr(copied, i - copied));
            out += '&';
            i += 5;
            copied = i;
        } else {
            ++i;
        }
    }
    out.append(tag_text.substr(copied));
}

// The value text trimmed, with every "&quot;" (any case) replaced by a double quote: a piece of the text itself when
// nothing is replaced, else the contents of `buffer`.
std::string_view FinishValue(std::string_view value, std::string& buffer)
{
    while (!value.empty() && IsBlank(static_cast<unsigned char>(value.front())))
        value.remove_prefix(1);
    while (!value.empty() && IsBlank(static_cast<unsigned char>(value.back())))
        value.remove_suffix(1);
    size_t amp = value.find('&');
    while (amp != std::string_view::npos && !StartsWithAnyCase(value, amp, "&quot;"))
        amp = value.find('&', amp + 1);
    if (amp == std::string_view::npos)
        return value;
    buffer.assign(value);
    Finish(buffer, false);
    return buffer;
}

// Reads one tag text (prepared already) and hands over its name, each time the name ends, and each attribute that
// gets a value, in order. A value is handed over as a piece of the text whenever it is one (it always runs in one
// piece); the buffers are the caller's, so that reading many tags allocates nothing new.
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
        size_t value_begin = 0, value_length = 0;
        bool started = false;
        char terminator = ' ';
        for (size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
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
                    value_length = 0;
                    started = false;
                } else {
                    AttributeName += c;
                }
                break;
            case kValue:
                if (c == ' ' && value_length == 0)
                    break;
                if (c == terminator || c == '>') {
                    on_attribute(std::string_view(AttributeName),
                                 FinishValue(text.substr(value_begin, value_length), Value));
                    AttributeName.clear();
                    value_length = 0;
                    started = false;
                    terminator = ' ';
                    state = kAttributeName;
                    break;
                }
                if (!started) {
                    started = true;
                    if (c == '"' || c == '\'') {
                        terminator = c;
                        break;
                    }
                    terminator = ' ';
                }
                // Once a value has a byte, every byte up to its end belongs to it: the value is one piece.
                if (value_length++ == 0)
                    value_begin = i;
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

namespace {

// Cuts a page into text and tags: on_text(run) for each run of bytes outside the tags, on_tag(tag) for each whole
// tag from "<" to ">". A "<" inside a tag starts it again; a tag still open at the end is dropped.
template <class OnText, class OnTag>
void CutPage(std::string_view page, OnText&& on_text, OnTag&& on_tag)
{
    const char* const end = page.data() + page.size();
    const char* p = page.data();
    while (p < end) {
        const char* open = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
        if (!open) {
            on_text(std::string_view(p, static_cast<size_t>(end - p)));
            return;
        }
        on_text(std::string_view(p, static_cast<size_t>(open - p)));
        const char* start = open;
        const char* q = open + 1;
        while (q < end && *q != '>') {
            if (*q == '<')
                start = q;
            ++q;
        }
        if (q == end)
            return;
        on_tag(std::string_view(start, static_cast<size_t>(q - start + 1)));
        p = q + 1;
    }
}

bool IsLineBreakTag(std::string_view tag) { return tag.size() == 4 && StartsWithAnyCase(tag, 0, "<br>"); }

// The bytes that stop the scan of a tag: its end, a new start, and what makes the tag need preparing.
constexpr std::array<bool, 256> kTagStops = [] {
    std::array<bool, 256> stops{};
    for (unsigned char c : {'>', '<', '&', '\r', '\n', '\t'})
        stops[c] = true;
    return stops;
}();

// Reads a tag cut from a page (a "<", bytes that are neither "<" nor ">", and the ">"), prepared already. It gives
// what TTagReader gives for such a text, but finds each piece at once instead of collecting it byte by byte:
// on_name(name) and on_attribute(name, value) get the raw pieces, before trimming and the other finishing.
template <class OnName, class OnAttribute>
void ReadCutTag(std::string_view text, OnName&& on_name, OnAttribute&& on_attribute)
{
    const char* p = text.data() + 1;
    const char* const last = text.data() + text.size() - 1; // the ">", which ends every loop below
    while (*p == ' ')
        ++p;
    const char* name = p;
    while (*p != ' ' && *p != '>')
        ++p;
    on_name(std::string_view(name, static_cast<size_t>(p - name)));
    while (p < last) {
        ++p; // past the blank or the quote that ended the previous piece
        while (*p == ' ')
            ++p;
        const char* attribute = p;
        while (*p != '=' && *p != '>')
            ++p;
        if (p == last)
            return; // an attribute without "=" is not stored
        std::string_view attribute_name(attribute, static_cast<size_t>(p - attribute));
        ++p;
        while (*p == ' ')
            ++p;
        char terminator = ' ';
        if (*p == '"' || *p == '\'') {
            terminator = *p++;
            while (*p == ' ')
                ++p;
        }
        const char* value = p;
        while (*p != terminator && *p != '>')
            ++p;
        on_attribute(attribute_name, std::string_view(value, static_cast<size_t>(p - value)));
    }
}

// A name trimmed, lower-cased and with every "&quot;" replaced: a piece of the text itself when nothing changes,
// else the contents of `buffer`.
std::string_view FinishName(std::string_view name, std::string& buffer)
{
    bool plain = name.empty() ||
                 (static_cast<unsigned char>(name.front()) > ' ' && static_cast<unsigned char>(name.back()) > ' ');
    for (size_t i = 0; plain && i < name.size(); ++i)
        plain = !(name[i] >= 'A' && name[i] <= 'Z') && name[i] != '&';
    if (plain)
        return name;
    buffer.assign(name);
    Finish(buffer, true);
    return buffer;
}

size_t NameCacheSlot(std::string_view name, size_t size)
{
    if (name.empty())
        return 0;
    size_t h = name.size() * 131 + static_cast<unsigned char>(name[0]) * 31 +
               static_cast<unsigned char>(name[name.size() / 2]) * 7 + static_cast<unsigned char>(name.back());
    return h & (size - 1);
}

} // namespace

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
    m_NameCache.fill(UINT32_MAX);
}

uint32_t THtmlParser::Intern(std::string_view name)
{
    uint32_t& cached = m_NameCache[NameCacheSlot(name, kNameCacheSize)];
    if (cached < m_Names.size() && m_Names[cached] == name)
        return cached;
    auto found = m_NameIds.find(name);
    if (found != m_NameIds.end())
        return cached = found->second;
    auto id = static_cast<uint32_t>(m_Names.size());
    m_Names.emplace_back(name);
    m_NameIds.emplace(std::string(name), id);
    m_SeenName.emplace_back(0, 0);
    return cached = id;
}

void THtmlParser::AddTag(std::string_view tag, bool prepare)
{
    if (IsLineBreakTag(tag))
        return;
    auto number = static_cast<uint32_t>(m_Tags.size());
    m_Tags.push_back(TTag{0, static_cast<uint32_t>(m_Attributes.size())});
    std::string_view text = tag;
    if (prepare) {
        Prepare(tag, m_Prepared);
        text = m_Prepared;
    }
    std::string_view source = m_Source;
    auto add_attribute = [&](std::string_view name, std::string_view value) {
        uint32_t id = Intern(name);
        // A value that is a piece of the page is kept as its place in the page; a changed one goes to m_Values.
        TAttribute attribute{id, 0, static_cast<uint32_t>(value.size())};
        if (value.data() >= source.data() && value.data() + value.size() <= source.data() + source.size()) {
            attribute.ValueOffset = static_cast<uint32_t>(value.data() - source.data());
        } else {
            attribute.ValueOffset = static_cast<uint32_t>(m_Values.size());
            attribute.ValueLength |= kInValues;
            m_Values.append(value);
        }
        std::pair<uint32_t, uint32_t>& seen = m_SeenName[id];
        if (seen.first == number + 1) {
            m_Attributes[seen.second] = attribute; // the last occurrence wins, in the place of the first
            return;
        }
        seen = {number + 1, static_cast<uint32_t>(m_Attributes.size())};
        m_Attributes.push_back(attribute);
    };
    ReadCutTag(
        text, [&](std::string_view name) { m_Tags.back().Name = Intern(FinishName(name, m_NameBuffer)); },
        [&](std::string_view name, std::string_view value) {
            add_attribute(FinishName(name, m_AttributeBuffer), FinishValue(value, m_ValueBuffer));
        });
}

void THtmlParser::Parse(std::string html)
{
    if (html.size() > kMaxSource)
        throw std::length_error("html text too long");
    Clear();
    m_Source = std::move(html);
    m_Text.reset();

    const char* const begin = m_Source.data();
    const char* const end = begin + m_Source.size();
    // Room for every tag and attribute the page can have (each attribute has its "="), so that the lists are never
    // moved while they grow; what is reserved and never written costs no memory.
    auto count = [begin, end](char c) {
        size_t n = 0;
        for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, c, static_cast<size_t>(end - p))));
             ++p)
            ++n;
        return n;
    };
    size_t opening = count('<');
    m_Tags.reserve(opening);
    m_Attributes.reserve(std::min(count('='), 8 * opening));

    // Cutting the page as CutPage does, noting on the way whether the tag needs preparing.
    const char* p = begin;
    while (p < end) {
        const char* open = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
        if (!open)
            break;
        const char* start = open;
        const char* q = open + 1;
        bool prepare = false;
        for (; q < end; ++q) {
            if (!kTagStops[static_cast<unsigned char>(*q)])
                continue;
            char c = *q;
            if (c == '>')
                break;
            if (c == '<') {
                start = q;
                prepare = false;
            } else if (c != '&' || StartsWithAnyCase(std::string_view(q, static_cast<size_t>(end - q)), 0, "&amp;")) {
                prepare = true;
            }
        }
        if (q == end)
            break; // a tag still open at the end is dropped
        AddTag(std::string_view(start, static_cast<size_t>(q - start + 1)), prepare);
        p = q + 1;
    }
}

void THtmlParser::Parse(std::string_view html) { Parse(std::string(html)); }

const std::string& THtmlParser::Text() const
{
    if (!m_Text) {
        std::string text;
        CutPage(
            m_Source, [&text](std::string_view run) { text.append(run); },
            [&text](std::string_view tag) {
                if (IsLineBreakTag(tag))
                    text += kLineBreak;
            });
        m_Text = std::move(text);
    }
    return *m_Text;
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

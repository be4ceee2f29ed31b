// html_scanner.h - THtmlParser and THtmlTag: the forgiving tag scanner for saved web pages.
//
// The scanner does not build a document tree. It cuts a page into a flat list of tags, each with a name and
// attributes, and collects every byte outside the tags as the page's text. It never fails: any byte string,
// however broken, gives some list.
//
// Cutting the page. A "<" opens a tag (dropping one that is still open) and the next ">" closes it; a ">" while no
// tag is open is text. A tag still open at the end is dropped. A "<br>" tag (in any case) is not listed; it adds CR
// LF to the text instead. Comments, script bodies and declarations get no special treatment: "<!-- x -->" is a tag
// named "!--", and a "<" inside a script starts a new tag. Entities in the text are not decoded.
//
// Reading one tag. CR, LF and TAB count as blanks and every "&amp;" (any case) is read as "&". The name runs from
// the "<" to the first blank (leading blanks skipped). An attribute name runs to the next "=" (blanks inside are
// kept: "nowrap width=5" is one attribute named "nowrap width"); an attribute without "=" is not stored. A value is
// quoted with " or ' (and may then hold blanks and the other quote) or runs to the next blank; a ">" ends it in
// every case. Names are trimmed and lower-cased (ASCII), values trimmed; "&quot;" (any case) becomes a double quote
// in both. When a tag repeats an attribute, the last occurrence wins, in the place of the first.
//
// Storage. A page of many megabytes holds hundreds of thousands of tags, so the parser keeps them compactly: it
// owns the page, tag and attribute names are stored once each, a tag is two numbers and an attribute three, and a
// value is its place in the page unless reading changed it. The text is gathered only when asked for. THtmlTag is the stand-alone form of one tag, for callers that scan a tag text on its own or want a copy.
// Scanning takes time linear in the page and never recurses.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// One tag on its own: its name and its attributes in the order of their first occurrence.
class THtmlTag
{
public:
    THtmlTag() = default;
    // Scans a whole tag text, from "<" to ">".
    explicit THtmlTag(std::string_view tag_text);

    const std::string& Name() const { return m_Name; }
    void SetName(std::string_view name) { m_Name.assign(name); }
    // Stores an attribute; a name already present (any case) has its value replaced.
    void SetAttribute(std::string_view name, std::string_view value);

    const std::vector<std::pair<std::string, std::string>>& Attributes() const { return m_Attributes; }
    // The attribute names, one a line, with no line break after the last.
    std::string AttributeNames() const;
    // The value, or "" when there is no such attribute (names compare in any case).
    std::string AttributeValue(std::string_view name) const;
    bool HasAttribute(std::string_view name) const;

private:
    std::optional<size_t> Find(std::string_view name) const;
    std::string m_Name;
    std::vector<std::pair<std::string, std::string>> m_Attributes;
    std::unordered_map<std::string, size_t> m_Index; // name lower-cased (ASCII) to its place in m_Attributes
};

// The tags of a page, in document order, and its text.
class THtmlParser
{
public:
    // The largest page the parser takes: offsets and lengths are 31-bit.
    static constexpr size_t kMaxSource = 0x7FFFFFFF;

    THtmlParser() = default;
    explicit THtmlParser(std::string html) { Parse(std::move(html)); }

    // Drops every tag, then scans the page, which the parser keeps. A page longer than kMaxSource is refused with
    // std::length_error before anything changes.
    void Parse(std::string html);
    void Parse(std::string_view html);
    void Parse(const char* html) { Parse(std::string_view(html)); }
    // Drops every tag; the page and its text stay.
    void Clear();

    // The page last scanned.
    const std::string& Source() const { return m_Source; }
    int32_t Count() const { return static_cast<int32_t>(m_Tags.size()); }
    // The text outside the tags, with CR LF for each "<br>"; gathered the first time it is asked for.
    const std::string& Text() const;

    // ---- One tag, by its 0-based position (which must be inside the list) ----
    std::string_view TagName(int32_t index) const { return m_Names[m_Tags[index].Name]; }
    int32_t AttributeCount(int32_t index) const
    {
        return static_cast<int32_t>(AttributeEnd(index) - m_Tags[index].FirstAttribute);
    }
    // Calls visit(name, value) for each attribute of the tag, in order.
    template <class F>
    void ForEachAttribute(int32_t index, F&& visit) const
    {
        for (uint32_t a = m_Tags[index].FirstAttribute, end = AttributeEnd(index); a < end; ++a) {
            const TAttribute& attribute = m_Attributes[a];
            visit(std::string_view(m_Names[attribute.Name]), ValueOf(attribute));
        }
    }
    // Calls visit(name id, value) for each attribute of the tag, in order; NameText gives the name of an id.
    template <class F>
    void ForEachAttributeId(int32_t index, F&& visit) const
    {
        for (uint32_t a = m_Tags[index].FirstAttribute, end = AttributeEnd(index); a < end; ++a)
            visit(m_Attributes[a].Name, ValueOf(m_Attributes[a]));
    }
    // The value of the tag's attribute of exactly that name (names are stored lower-cased), or nothing.
    std::optional<std::string_view> FindAttribute(int32_t index, std::string_view name) const
    {
        for (uint32_t a = m_Tags[index].FirstAttribute, end = AttributeEnd(index); a < end; ++a)
            if (m_Names[m_Attributes[a].Name] == name)
                return ValueOf(m_Attributes[a]);
        return std::nullopt;
    }
    // The name and the value of the tag's attribute at a position (0 .. AttributeCount-1).
    std::string_view AttributeName(int32_t index, uint32_t attribute) const
    {
        return m_Names[m_Attributes[m_Tags[index].FirstAttribute + attribute].Name];
    }
    uint32_t AttributeNameId(int32_t index, uint32_t attribute) const
    {
        return m_Attributes[m_Tags[index].FirstAttribute + attribute].Name;
    }
    std::string_view AttributeValue(int32_t index, uint32_t attribute) const
    {
        return ValueOf(m_Attributes[m_Tags[index].FirstAttribute + attribute]);
    }
    // The tag and attribute names met, each once, by id (0 .. NameCount-1).
    uint32_t NameCount() const { return static_cast<uint32_t>(m_Names.size()); }
    std::string_view NameText(uint32_t id) const { return m_Names[id]; }
    // A copy of the tag; nothing for a position outside the list.
    std::optional<THtmlTag> Tag(int32_t index) const;

private:
    struct TTag {
        uint32_t Name;           // index into m_Names
        uint32_t FirstAttribute; // index into m_Attributes; the tag's attributes run to the next tag's first
    };
    // Most values are pieces of the page and are kept as their place in it; a value that reading changed ("&amp;",
    // "&quot;", line breaks) is kept in m_Values, which the top bit of its length says.
    static constexpr uint32_t kInValues = 0x80000000u;
    struct TAttribute {
        uint32_t Name;
        uint32_t ValueOffset;
        uint32_t ValueLength;
    };
    // Names are compared as their bytes: they are already lower-cased.
    struct TNameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };

    std::string_view ValueOf(const TAttribute& attribute) const
    {
        std::string_view values = attribute.ValueLength & kInValues ? m_Values : m_Source;
        return values.substr(attribute.ValueOffset, attribute.ValueLength & ~kInValues);
    }
    uint32_t AttributeEnd(int32_t index) const
    {
        size_t next = static_cast<size_t>(index) + 1;
        return next < m_Tags.size() ? m_Tags[next].FirstAttribute : static_cast<uint32_t>(m_Attributes.size());
    }
    uint32_t Intern(std::string_view name);

    std::string m_Source;
    std::vector<TTag> m_Tags;
    std::vector<TAttribute> m_Attributes;
    std::string m_Values;
    mutable std::optional<std::string> m_Text;
    std::vector<std::string> m_Names;
    std::unordered_map<std::string, uint32_t, TNameHash, std::equal_to<>> m_NameIds;
    // For the tag being added: the slot of each attribute name met so far, marked with the tag's number, so a
    // repeated name is found at once however many attributes the tag has.
    std::vector<std::pair<uint32_t, uint32_t>> m_SeenName; // by name id: (tag number + 1, attribute slot)
    // A page repeats a few names over and over: the id last found for a name, by a cheap hash of its bytes, is
    // tried before the name table.
    static constexpr size_t kNameCacheSize = 256;
    std::array<uint32_t, kNameCacheSize> m_NameCache{};
    // The reader's buffers, kept so that scanning many tags allocates nothing new.
    std::string m_Prepared, m_NameBuffer, m_AttributeBuffer, m_ValueBuffer;
    void AddTag(std::string_view tag, bool prepare);
};

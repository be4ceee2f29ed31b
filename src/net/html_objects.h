// html_objects.h - the script classes "HtmlParser" and "HtmlTag" over the tag scanner.
//
// An HtmlParser owns one THtmlParser (net/client/html_scanner.h), which keeps the page text it last scanned. It is
// array-like: `for (i in p)` gives the positions 0 .. count-1, and `p[i]` gives the tag at that position as a new
// HtmlTag. That object is a copy built afresh on every read, so `p[0] == p[0]` compares two objects and changing
// a tag never reaches the parser. A tag read this way is a temporary of the statement that read it, as a call's
// result is: it lives on only when something stores it, so a loop over a large page keeps one tag alive at a time
// instead of all of them.
//
// An HtmlTag carries its name as the read-only property `name` and each attribute as an ordinary member holding a
// string, so `t.href`, `t["href"]` and `for (a in t)` reach them. The published `name` comes before the members:
// an attribute called "name" is stored, but reading `name` gives the tag name. Members are stored only by subscript
// (`t["x"] = v`), the form in which the tag's attributes and object literals are written; `t.x = v` is ignored.
//
// A page of many thousand tags is mostly read, tag by tag, and thrown away, so a tag handed out by `p[i]` starts
// as a view of the parser's record: its attributes are read straight from the scanner, in the order the member
// table would list them, and its member table stays empty. It copies the attributes into its member table (and
// from then on is an ordinary tag) the first time a script writes or removes a member, lists its keys with
// getKeys, or the parser is about to forget the record: `parse`, `parseFile` and `clear` turn every view of the
// parser into a copy first, and so does the parser's end. A script sees the same members, values and order either
// way. A for-in loop over a view gets its names as string values the parser keeps, one per distinct name of the
// page, so walking the attributes of many tags makes no new text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/object.h"
#include "net/client/html_scanner.h"

class TJHtmlParserObject;

class TJHtmlTagObject : public TJObject
{
public:
    explicit TJHtmlTagObject(TJBaseEngine* engine);
    ~TJHtmlTagObject() override;

    // A new tag object (registered with the engine's factory) viewing the parser's tag at the position, which must
    // be inside the list.
    static TJHtmlTagObject* FromParser(TJHtmlParserObject& parser, int32_t index);

    std::string_view Name() const;
    // Whether the tag still reads its attributes from a parser.
    bool IsView() const { return m_Parser != nullptr; }
    // Copies the attributes into the member table and leaves the parser.
    void Materialize();

    // ---- Object behaviour ----
    const TJMethodTable* MethodTable() const override;
    const TJPropertyTable* PublishedProperties() const override;
    bool GetValue(std::string_view name, TJValue& value, TJValueList* extra) override;
    bool SetValue(std::string_view name, const TJValue& value, TJValueList* extra) override;
    void SetMember(std::string_view name, const TJValue& value, TJValueList* extra, bool subscript) override;
    bool HasKey(std::string_view name) override;
    bool RemoveKey(std::string_view name) override;
    void ClearMembers() override;
    void GetPropertyNames(std::vector<std::string>& list) override;
    // A view hands out the parser's shared strings of the names (no text is made per tag).
    void GetPropertyKeys(std::vector<TJValue>& keys) override;
    // "<" name " " and each attribute as name="value" (or the bare name when its value is empty), then ">".
    std::string ToString(const TJValue* arg) override;

    // ---- Script methods ----
    void M_getKeys(TJValueList* args, TJValue& result);

private:
    friend class TJHtmlParserObject;
    // Calls visit(name, value) for each attribute of the view, in member-table order.
    template <class F>
    void ForEachViewAttribute(F&& visit) const;
    // The same order, as visit(name id, position in the tag).
    template <class F>
    void ForEachViewPosition(F&& visit) const;
    void Detach();

    std::string m_Name; // once the tag is a copy; a view reads its name from the parser
    // While a view: the parser, the tag's position, and the neighbours in the parser's list of views.
    TJHtmlParserObject* m_Parser = nullptr;
    int32_t m_Index = 0;
    TJHtmlTagObject* m_PrevView = nullptr;
    TJHtmlTagObject* m_NextView = nullptr;
};

class TJHtmlParserObject : public TJObject
{
public:
    explicit TJHtmlParserObject(TJBaseEngine* engine);
    ~TJHtmlParserObject() override;

    const THtmlParser& Scanner() const { return m_Scanner; }
    const std::string& Html() const { return m_Scanner.Source(); }
    const std::string& Text() const { return m_Scanner.Text(); }
    // Scans the text, which becomes `html`.
    void Parse(std::string text);
    // The place of a scanner name id in the order of a member table's keys (computed once per page).
    uint32_t NameRank(uint32_t id)
    {
        if (m_NameRanks.size() != m_Scanner.NameCount())
            RankNames();
        return m_NameRanks[id];
    }

    // ---- Object behaviour ----
    void Construct(TJValueList* args) override;
    const TJMethodTable* MethodTable() const override;
    const TJPropertyTable* PublishedProperties() const override;
    // p[n] with an integer key gives the tag (or null); every other read is an ordinary member read.
    void GetMember(std::string_view name, bool subscript, TJValue& value, TJValueList* extra) override;
    bool GetIndexed(int32_t index, TJValue& value) override
    {
        GetItem(index, value);
        return true;
    }
    std::string ToString(const TJValue* arg) override;
    bool IsArrayClass() const override { return true; }
    int32_t GetLength() override { return m_Scanner.Count(); }
    // A new HtmlTag for the position, or null outside the list.
    void GetItem(int32_t index, TJValue& value) override;

    // ---- Script methods ----
    void M_parse(TJValueList* args, TJValue& result);
    void M_parseFile(TJValueList* args, TJValue& result);
    void M_clear(TJValueList* args, TJValue& result);

private:
    friend class TJHtmlTagObject;
    // Turns every tag viewing this parser into a copy, before the scanner forgets its records.
    void MaterializeViews();
    void RankNames();
    // The attribute name of a scanner name id as a shared string value, made on the first request.
    const TJValue& NameKey(uint32_t id)
    {
        if (m_NameKeys.size() != m_Scanner.NameCount())
            m_NameKeys.resize(m_Scanner.NameCount());
        TJValue& key = m_NameKeys[id];
        if (key.IsUndefined())
            key.SetString(std::string(m_Scanner.NameText(id)));
        return key;
    }
    // The published names of a tag as shared string values.
    const std::vector<TJValue>& TagPublishedKeys(const TJHtmlTagObject& tag);

    THtmlParser m_Scanner;               // keeps the page last scanned: the property "html"
    TJHtmlTagObject* m_Views = nullptr;   // the tags viewing the scanner's records
    std::vector<uint32_t> m_NameRanks;    // by name id; empty until a view is listed
    std::vector<uint64_t> m_ViewOrder;   // a view's attributes by rank while it is listed
    std::vector<TJValue> m_NameKeys;     // by name id: the name as a string value, once a view listed it
    std::vector<TJValue> m_PublishedKeys; // a tag's published names, once a view listed them
};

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
#pragma once

#include <cstdint>
#include <string>

#include "core/object.h"
#include "net/client/html_scanner.h"

class TJHtmlTagObject : public TJObject
{
public:
    explicit TJHtmlTagObject(TJBaseEngine* engine);

    // A new tag object (registered with the engine's factory) holding the scanner's tag at the position.
    static TJHtmlTagObject* FromScanner(TJBaseEngine* engine, const THtmlParser& scanner, int32_t index);

    const std::string& Name() const { return m_Name; }

    // ---- Object behaviour ----
    const TJPropertyTable* PublishedProperties() const override;
    void SetMember(std::string_view name, const TJValue& value, TJValueList* extra, bool subscript) override;
    // "<" name " " and each attribute as name="value" (or the bare name when its value is empty), then ">".
    std::string ToString(const TJValue* arg) override;

private:
    std::string m_Name;
};

class TJHtmlParserObject : public TJObject
{
public:
    explicit TJHtmlParserObject(TJBaseEngine* engine);

    const THtmlParser& Scanner() const { return m_Scanner; }
    const std::string& Html() const { return m_Scanner.Source(); }
    const std::string& Text() const { return m_Scanner.Text(); }
    // Scans the text, which becomes `html`.
    void Parse(std::string text);

    // ---- Object behaviour ----
    void Construct(TJValueList* args) override;
    const TJMethodTable* MethodTable() const override;
    const TJPropertyTable* PublishedProperties() const override;
    // p[n] with an integer key gives the tag (or null); every other read is an ordinary member read.
    void GetMember(std::string_view name, bool subscript, TJValue& value, TJValueList* extra) override;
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
    THtmlParser m_Scanner; // keeps the page last scanned: the property "html"
};

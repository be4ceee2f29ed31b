// json.h - TJson, a small JSON document: the values of the download manager's remote-call protocol and of the
// script object JSON.
//
// Text is UTF-8 both ways unless the options say CP932. The writer escapes what JSON requires (quote, backslash,
// control characters) and passes every other byte through; in CP932 a double-byte character passes whole, so its
// second byte is never taken for a backslash. The reader is strict (RFC 8259): it takes one value with optional
// white space around, turns \u escapes (surrogate pairs included) into UTF-8 (into CP932, "?" where CP932 has no
// form, when the options say so), and refuses anything else with a message naming the byte offset, the line and
// the column (both counted from 1, the column in bytes). Nesting deeper than the options' depth (kMaxDepth unless
// said) is refused, so a hostile peer cannot exhaust the stack; input length is the caller's to bound.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct TJsonOptions;

class TJson
{
public:
    enum class TKind : uint8_t { Null, Bool, Number, String, Array, Object };
    static constexpr int kMaxDepth = 64;

    TJson() = default;
    static TJson Bool(bool value);
    static TJson Number(double value, bool integer_text = false);
    static TJson String(std::string utf8);
    static TJson Array();
    static TJson Object();

    TKind Kind() const { return m_Kind; }
    bool IsNull() const { return m_Kind == TKind::Null; }
    bool IsString() const { return m_Kind == TKind::String; }
    bool IsArray() const { return m_Kind == TKind::Array; }
    bool IsObject() const { return m_Kind == TKind::Object; }
    bool BoolValue() const { return m_Bool; }
    double NumberValue() const { return m_Number; }
    // A number read from a text without fraction or exponent.
    bool IsIntegerText() const { return m_Kind == TKind::Number && m_Bool; }
    const std::string& Text() const { return m_Text; }
    const std::vector<TJson>& Items() const { return m_Items; }
    const std::vector<std::pair<std::string, TJson>>& Members() const { return m_Members; }

    // Appends to an array.
    TJson& Add(TJson value);
    // Sets a member of an object (replacing one of the same name).
    TJson& Set(std::string name, TJson value);
    // Appends a member without looking for one of the same name (a reader keeps a document's members as they come;
    // Find gives the first).
    TJson& AddMember(std::string name, TJson value)
    {
        m_Members.emplace_back(std::move(name), std::move(value));
        return *this;
    }
    // The member of that name, or null when there is none (or this is no object).
    const TJson* Find(std::string_view name) const;

    std::string Write() const;
    // Written with the options: line breaks and indent per level when the options have an indent.
    std::string Write(const TJsonOptions& options) const;
    // Parses a whole text; false with a message on any error (the value is then null).
    static bool Parse(std::string_view text, TJson& value, std::string& error);
    static bool Parse(std::string_view text, const TJsonOptions& options, TJson& value, std::string& error);

private:
    void WriteTo(std::string& out, const TJsonOptions& options, int level) const;

    TKind m_Kind = TKind::Null;
    bool m_Bool = false;
    double m_Number = 0;
    std::string m_Text;
    std::vector<TJson> m_Items;
    std::vector<std::pair<std::string, TJson>> m_Members;
};

struct TJsonOptions {
    bool Cp932 = false;            // strings are CP932 (the engine's own) rather than UTF-8
    int MaxDepth = TJson::kMaxDepth;
    std::string Indent;            // the writer's indent per level; empty: all on one line
};

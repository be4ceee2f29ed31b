// json.cpp - the JSON writer and reader.
#include "text/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/codepage.h"
#include "text/cp932.h"

TJson TJson::Bool(bool value)
{
    TJson v;
    v.m_Kind = TKind::Bool;
    v.m_Bool = value;
    return v;
}

// The integer_text flag is stored in m_Bool, which a Number does not otherwise use, so a Number
// keeps whether its text had no fraction and no exponent.
TJson TJson::Number(double value, bool integer_text)
{
    TJson v;
    v.m_Kind = TKind::Number;
    v.m_Number = value;
    v.m_Bool = integer_text;
    return v;
}

TJson TJson::String(std::string utf8)
{
    TJson v;
    v.m_Kind = TKind::String;
    v.m_Text = std::move(utf8);
    return v;
}

TJson TJson::Array()
{
    TJson v;
    v.m_Kind = TKind::Array;
    return v;
}

TJson TJson::Object()
{
    TJson v;
    v.m_Kind = TKind::Object;
    return v;
}

TJson& TJson::Add(TJson value)
{
    m_Items.push_back(std::move(value));
    return *this;
}

// Searches the members in order; an existing name keeps its position and only its value is
// replaced, and a new name goes to the end, so each call costs time linear in the member count.
TJson& TJson::Set(std::string name, TJson value)
{
    for (auto& member : m_Members)
        if (member.first == name) {
            member.second = std::move(value);
            return *this;
        }
    m_Members.emplace_back(std::move(name), std::move(value));
    return *this;
}

// Returns the first member with this name, or nullptr when the object has none (or is not an
// object and so has no members).
const TJson* TJson::Find(std::string_view name) const
{
    for (const auto& member : m_Members)
        if (member.first == name)
            return &member.second;
    return nullptr;
}

namespace {

void WriteString(std::string& out, std::string_view text, bool cp932)
{
    out += '"';
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // A lead byte that ends the text has no partner and goes through the switch like any other
        // byte.
        if (cp932 && IsCp932LeadByte(c) && i + 1 < text.size()) {
            out += text.substr(i, 2); // a double-byte character whole: its second byte may be a backslash
            ++i;
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

// A recursive-descent parser: m_Pos is the one cursor over m_Text, every parse method returns
// false on failure, and callers return at once, so the message recorded by the first Fail is the
// one reported.
class TReader
{
public:
    TReader(std::string_view text, const TJsonOptions& options) : m_Text(text), m_Options(options) {}

    // The text must hold exactly one value with only blanks around it: "1 2" fails with "text
    // after the value" at offset 2.
    bool Document(TJson& value)
    {
        SkipBlanks();
        if (!Value(value, 0))
            return false;
        SkipBlanks();
        if (m_Pos != m_Text.size())
            return Fail("text after the value");
        return true;
    }
    const std::string& Error() const { return m_Error; }

private:
    bool Fail(const char* what)
    {
        if (m_Error.empty()) {
            size_t line_start = m_Text.rfind('\n', m_Pos == 0 ? 0 : m_Pos - 1);
            line_start = line_start == std::string_view::npos || m_Pos == 0 ? 0 : line_start + 1;
            size_t line = 1 + static_cast<size_t>(std::count(m_Text.begin(), m_Text.begin() + line_start, '\n'));
            m_Error = std::string(what) + " at offset " + std::to_string(m_Pos) + " (line " + std::to_string(line) +
                      ", column " + std::to_string(m_Pos - line_start + 1) + ")";
        }
        return false;
    }
    bool AtEnd() const { return m_Pos >= m_Text.size(); }
    // At the end Peek gives '\0', which matches no case or test, so a text cut short fails where a
    // character was expected; an embedded NUL byte looks the same.
    char Peek() const { return AtEnd() ? '\0' : m_Text[m_Pos]; }
    void SkipBlanks()
    {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r'))
            ++m_Pos;
    }
    // substr is clamped at the end of the text, so a word cut short, such as "tru", compares
    // unequal and fails.
    bool Literal(std::string_view word)
    {
        if (m_Text.substr(m_Pos, word.size()) != word)
            return Fail("unexpected character");
        m_Pos += word.size();
        return true;
    }

    // The top value has depth 0 and each value inside a container one more, scalars included. With
    // MaxDepth 2, "[[[]]]" reads, but "[[[1]]]" fails because the 1 sits at depth 3.
    bool Value(TJson& value, int depth)
    {
        if (depth > m_Options.MaxDepth)
            return Fail("nesting too deep");
        switch (Peek()) {
        case '{':
            return ObjectValue(value, depth);
        case '[':
            return ArrayValue(value, depth);
        case '"': {
            std::string text;
            if (!StringValue(text))
                return false;
            value = TJson::String(std::move(text));
            return true;
        }
        // The value is set before the word is checked; if the check fails, Parse discards the
        // value anyway.
        case 't':
            value = TJson::Bool(true);
            return Literal("true");
        case 'f':
            value = TJson::Bool(false);
            return Literal("false");
        case 'n':
            value = TJson();
            return Literal("null");
        default:
            return NumberValue(value);
        }
    }

    // Called with m_Pos on the '{'. After a comma a member name is required, so a trailing comma
    // as in {"a":1,} fails with "member name expected".
    bool ObjectValue(TJson& value, int depth)
    {
        value = TJson::Object();
        ++m_Pos; // {
        SkipBlanks();
        if (Peek() == '}') {
            ++m_Pos;
            return true;
        }
        for (;;) {
            SkipBlanks();
            if (Peek() != '"')
                return Fail("member name expected");
            std::string name;
            if (!StringValue(name))
                return false;
            SkipBlanks();
            if (Peek() != ':')
                return Fail("':' expected");
            ++m_Pos;
            SkipBlanks();
            TJson member;
            if (!Value(member, depth + 1))
                return false;
            value.AddMember(std::move(name), std::move(member));
            SkipBlanks();
            if (Peek() == ',') {
                ++m_Pos;
                continue;
            }
            if (Peek() == '}') {
                ++m_Pos;
                return true;
            }
            return Fail("',' or '}' expected");
        }
    }

    // A trailing comma as in [1,] reaches Value at the ']', which goes to NumberValue and fails
    // with "unexpected character".
    bool ArrayValue(TJson& value, int depth)
    {
        value = TJson::Array();
        ++m_Pos; // [
        SkipBlanks();
        if (Peek() == ']') {
            ++m_Pos;
            return true;
        }
        for (;;) {
            SkipBlanks();
            TJson item;
            if (!Value(item, depth + 1))
                return false;
            value.Add(std::move(item));
            SkipBlanks();
            if (Peek() == ',') {
                ++m_Pos;
                continue;
            }
            if (Peek() == ']') {
                ++m_Pos;
                return true;
            }
            return Fail("',' or ']' expected");
        }
    }

    // Reads exactly four hex digits of either case: "00e9" gives 0xE9. The length check comes
    // first so no read passes the end, and m_Pos moves past each digit as it is read.
    bool Hex4(uint32_t& code)
    {
        if (m_Text.size() - m_Pos < 4)
            return Fail("truncated \\u escape");
        code = 0;
        for (int i = 0; i < 4; ++i) {
            char c = m_Text[m_Pos++];
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= static_cast<uint32_t>(c - 'A' + 10);
            else
                return Fail("bad \\u escape");
        }
        return true;
    }

    static void PutUtf8(std::string& out, uint32_t code)
    {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // Called with m_Pos on the opening quote and leaves m_Pos after the closing one. Raw bytes are
    // copied without any check of their encoding; only bytes below 0x20 are refused.
    bool StringValue(std::string& out)
    {
        ++m_Pos; // opening quote
        for (;;) {
            if (AtEnd())
                return Fail("unterminated string");
            unsigned char c = static_cast<unsigned char>(m_Text[m_Pos++]);
            if (c == '"')
                return true;
            if (c < 0x20)
                return Fail("control character in string");
            if (c != '\\') {
                out += static_cast<char>(c);
                // The second byte of a double-byte character, which may be a backslash.
                if (m_Options.Cp932 && IsCp932LeadByte(c) && !AtEnd() &&
                    IsCp932TrailByte(static_cast<unsigned char>(m_Text[m_Pos])))
                    out += m_Text[m_Pos++];
                continue;
            }
            if (AtEnd())
                return Fail("unterminated string");
            char e = m_Text[m_Pos++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                uint32_t code;
                if (!Hex4(code))
                    return false;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    uint32_t low;
                    if (m_Text.substr(m_Pos, 2) != "\\u")
                        return Fail("lone surrogate");
                    m_Pos += 2;
                    if (!Hex4(low))
                        return false;
                    if (low < 0xDC00 || low > 0xDFFF)
                        return Fail("lone surrogate");
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    return Fail("lone surrogate");
                }
                // In Cp932 mode the code point goes through UTF-8 and then into CP932 text, so the
                // string holds the same encoding as its raw bytes.
                if (m_Options.Cp932) {
                    std::string utf8;
                    PutUtf8(utf8, code);
                    out += Utf8ToCp932(utf8);
                } else {
                    PutUtf8(out, code);
                }
                break;
            }
            default:
                return Fail("bad escape");
            }
        }
    }

    // The grammar is an optional minus, then either a single 0 or a run of digits, then an
    // optional fraction and exponent. A leading '+' fails, and "01" ends after the 0, so the 1
    // then fails as unexpected text.
    bool NumberValue(TJson& value)
    {
        size_t start = m_Pos;
        auto digits = [&] {
            size_t from = m_Pos;
            while (!AtEnd() && Peek() >= '0' && Peek() <= '9')
                ++m_Pos;
            return m_Pos > from;
        };
        bool integer = true;
        if (Peek() == '-')
            ++m_Pos;
        if (Peek() == '0')
            ++m_Pos;
        else if (!digits())
            return Fail("unexpected character");
        if (Peek() == '.') {
            integer = false;
            ++m_Pos;
            if (!digits())
                return Fail("digits expected");
        }
        if (Peek() == 'e' || Peek() == 'E') {
            integer = false;
            ++m_Pos;
            if (Peek() == '+' || Peek() == '-')
                ++m_Pos;
            if (!digits())
                return Fail("digits expected");
        }
        // strtod needs a NUL-terminated copy of the number's text; a value that overflows, such as
        // 1e400, becomes infinity and is refused.
        std::string text(m_Text.substr(start, m_Pos - start));
        double number = std::strtod(text.c_str(), nullptr);
        if (!std::isfinite(number))
            return Fail("number out of range");
        value = TJson::Number(number, integer);
        return true;
    }

    std::string_view m_Text;
    const TJsonOptions& m_Options;
    size_t m_Pos = 0;
    std::string m_Error;
};

} // namespace

namespace {

// The shortest text that reads back as the same number, as scripts write numbers: whole numbers below 1e21 in
// plain digits, others in the shorter of plain and exponent form; a number JSON has no form for is null.
void WriteNumber(std::string& out, double number)
{
    if (!std::isfinite(number)) {
        out += "null";
        return;
    }
    // -0 compares equal to 0, so both are written as "0".
    if (number == 0) { // -0 too
        out += '0';
        return;
    }
    char buffer[400];
    // Whole numbers below 1e21 use fixed notation, so 1e20 comes out as 21 plain digits; all
    // others use the shortest form that reads back as the same number, such as 1.5 or 1e-07.
    std::to_chars_result written = number == std::floor(number) && std::fabs(number) < 1e21
                                       ? std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed)
                                       : std::to_chars(buffer, buffer + sizeof buffer, number);
    // The exponent without leading zeros, as scripts write it: 1e-7, not 1e-07.
    std::string_view text(buffer, static_cast<size_t>(written.ptr - buffer));
    size_t e = text.find('e');
    if (e == std::string_view::npos) {
        out += text;
        return;
    }
    // For "1e-07", e is 1, so the digits start at offset 3; the zero there is skipped and "1e-"
    // plus "7" is written. The loop never skips the final digit, so an exponent is never left
    // empty.
    size_t digits = e + 2; // after "e" and its sign
    while (digits + 1 < text.size() && text[digits] == '0')
        ++digits;
    out.append(text.substr(0, e + 2)).append(text.substr(digits));
}

// Starts a new line indented by the Indent string repeated once per level.
void NewLine(std::string& out, const TJsonOptions& options, int level)
{
    out += '\n';
    for (int i = 0; i < level; ++i)
        out += options.Indent;
}

} // namespace

// With a non-empty Indent, each element goes on its own line one level deeper and the closing
// bracket goes back to this level. An empty array or object stays "[]" or "{}", and members are
// written in the order they are stored.
void TJson::WriteTo(std::string& out, const TJsonOptions& options, int level) const
{
    bool indent = !options.Indent.empty();
    switch (m_Kind) {
    case TKind::Null:
        out += "null";
        break;
    case TKind::Bool:
        out += m_Bool ? "true" : "false";
        break;
    case TKind::Number:
        WriteNumber(out, m_Number);
        break;
    case TKind::String:
        WriteString(out, m_Text, options.Cp932);
        break;
    case TKind::Array:
        out += '[';
        for (size_t i = 0; i < m_Items.size(); ++i) {
            if (i)
                out += ',';
            if (indent)
                NewLine(out, options, level + 1);
            m_Items[i].WriteTo(out, options, level + 1);
        }
        if (indent && !m_Items.empty())
            NewLine(out, options, level);
        out += ']';
        break;
    case TKind::Object:
        out += '{';
        for (size_t i = 0; i < m_Members.size(); ++i) {
            if (i)
                out += ',';
            if (indent)
                NewLine(out, options, level + 1);
            WriteString(out, m_Members[i].first, options.Cp932);
            out += indent ? ": " : ":";
            m_Members[i].second.WriteTo(out, options, level + 1);
        }
        if (indent && !m_Members.empty())
            NewLine(out, options, level);
        out += '}';
        break;
    }
}

std::string TJson::Write() const { return Write(TJsonOptions()); }

std::string TJson::Write(const TJsonOptions& options) const
{
    std::string out;
    WriteTo(out, options, 0);
    return out;
}

bool TJson::Parse(std::string_view text, TJson& value, std::string& error)
{
    return Parse(text, TJsonOptions(), value, error);
}

// The value is reset before parsing and again on failure, so the caller gets either a whole tree
// with an empty error or a null value with the first message.
bool TJson::Parse(std::string_view text, const TJsonOptions& options, TJson& value, std::string& error)
{
    TReader reader(text, options);
    value = TJson();
    if (reader.Document(value)) {
        error.clear();
        return true;
    }
    value = TJson();
    error = reader.Error();
    return false;
}

// lexer.h - TJLex, which turns QVScript source text into tokens for the parser.
//
// Ownership. A parser owns one lexer for its whole life. The lexer owns a copy of the source made once by SetSource
// from the CP932 bytes the engine works in, one 16-bit unit per character (see Characters); everything it hands back
// (Text()) is CP932 again. The debug handler is a copy of the caller's function object and is called synchronously,
// once per delivered token.
//
// Characters. Only ASCII characters decide anything here; every other character is skipped outside a literal and
// kept inside one. So the source is read as CP932 characters rather than converted to Unicode: an ASCII byte is
// the unit of its value, a lead byte with a valid second byte is one unit (lead * 256 + second, never ASCII, so the
// second byte of a character such as 0x83 0x5C is never taken for a backslash), and any other byte is the unit of
// its value. Every byte string reads back exactly as it was: bytes that are no valid Shift_JIS (0x80, 0xA0,
// 0xFD-0xFF, a lead byte without its second byte) and codes that Unicode would merge (the duplicated NEC and IBM
// extensions) reach the parser as written.
//
// Reading. The parser pulls one token at a time with NextToken and keeps one token of look-ahead itself; the lexer
// remembers only the current token and the one before it. The previous token is what decides whether a "/" divides
// (after a value: a name, a literal, ")" or "]") or opens a regular-expression literal, and whether a reserved word
// is a keyword (it is not directly after "."). Characters outside the token set are skipped silently: white space,
// control characters, the full-width space and every non-ASCII character outside a string literal.
//
// Invariants.
//   - The scan position only moves forward, except that InsertText splices text in at the position, to be read next.
//   - Each line feed is counted once, when the scan consumes it; a character merely looked at is not consumed, so
//     Line() right after a token is the line on which that token ends.
//   - Once NextToken returns false the token is 0 (tkNone), the text is empty and AtEnd() is true, until SetSource
//     or InsertText brings new text. A token is never delivered twice.
//   - Malformed input is never an error here: an unterminated string, comment or regular expression swallows the
//     rest of the text, and a number that does not convert becomes tkNaN. The parser reports what follows from it.
//   - Tokens are scanned without allocating, apart from the token text growing to its largest size once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "front/tokens.h"

class TJLex
{
public:
    using TDebugHandler = std::function<void(const std::string&)>;

    TJLex();

    // Stores the text and resets the token, the previous token, the line (1) and the position (the start).
    void SetSource(std::string_view cp932_text);
    // Splices the text in at the current position, so it is read next; its line feeds count as lines of the source.
    void InsertText(std::string_view cp932_text);
    // As SetSource("").
    void Reset();

    // Reads the next token. False at the end of the text, where the token becomes 0.
    bool NextToken();

    int Token() const { return m_Token; }
    int PrevToken() const { return m_PrevToken; }
    int Line() const { return m_Line; }
    bool AtEnd() const { return m_AtEnd; }
    // The operator code (TJOperator) of an operator token; opNone for other tokens.
    int OperatorKind() const { return m_OperatorKind; }
    // The value of an integer literal (tkInteger); 0 for other tokens.
    int32_t IntValue() const { return m_IntValue; }
    // The value of a floating literal (tkFloat), NaN for tkNaN, and the value of an integer literal as a double.
    double FloatValue() const { return m_FloatValue; }
    // The token text as CP932: an identifier's name, a string's decoded content, a regular expression's pattern,
    // a NUL byte and flags, a number or operator as written.
    std::string Text() const;

    // An empty function means none.
    void SetDebugHandler(TDebugHandler handler);

    // The 0-based index of the next character to read in the source.
    size_t Position() const { return m_Pos; }
    // The number of characters the lexer reads in a CP932 text (what InsertText adds to the source).
    static size_t SourceLength(std::string_view cp932_text);

private:
    int ScanOperator();
    int ScanSlash();
    int ScanRegExp();
    int ScanString();
    int ScanIdentifier();
    int ScanNumber();
    void SkipLineComment();
    void SkipBlockComment();
    int ConvertNumber(bool floating);

    // The character `ahead` places after the position, or kNoChar past the end.
    int Peek(size_t ahead = 0) const
    {
        return m_Pos + ahead < m_Source.size() ? static_cast<int>(m_Source[m_Pos + ahead]) : kNoChar;
    }
    // Takes `length` characters at the position as the text of a punctuation token with operator code `op`.
    void SetSingle(int op, size_t length);
    void EmitDebug() const;

    static constexpr int kNoChar = -1;

    int m_Token = tkNone;
    int m_PrevToken = tkNone;
    std::u16string m_Source;
    int m_Line = 1;
    size_t m_Pos = 0;
    bool m_AtEnd = true;
    TDebugHandler m_DebugHandler;
    int m_OperatorKind = opNone;
    int32_t m_IntValue = 0;
    double m_FloatValue = 0.0;
    std::u16string m_Text;
    std::string m_NumberScratch;  // a number's text in bytes, for conversion; kept to reuse its buffer
};

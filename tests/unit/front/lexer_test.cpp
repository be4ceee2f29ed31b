// lexer_test.cpp - the token stream of TJLex: kinds, operator codes, values, texts, lines, debug texts.
#include "front/lexer.h"

#include "core/value_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// Pairs a token kind with its exact text; the defaulted equality compares both, so a vector
// comparison catches a wrong kind as well as a wrong byte, including the NUL that separates a
// regular expression's pattern from its flags.
struct TTok {
    int token;
    std::string text;
    bool operator==(const TTok&) const = default;
};

// Lets gtest print a mismatching token as its number followed by its text in parentheses; every
// byte below 0x20 or from 0x7F up is written as a hex escape, so NULs, CR LF pairs and non-ASCII
// bytes stay visible in a failure report.
std::ostream& operator<<(std::ostream& os, const TTok& t)
{
    std::string shown;
    for (char c : t.text) {
        // The cast keeps bytes from 0x80 up from reading as negative where char is signed, so they
        // land in the escaped branch.
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7F) {
            // Eight bytes hold the four visible characters of one escape plus the terminating NUL.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", u);
            shown += buf;
        } else {
            shown += c;
        }
    }
    return os << t.token << "(" << shown << ")";
}

// Runs a fresh lexer over the whole source and records kind and text right after each successful
// NextToken, before the next call moves on; the end state (tkNone, empty text) is never recorded,
// so an unterminated literal simply ends the list.
std::vector<TTok> Lex(std::string_view source)
{
    TJLex lex;
    lex.SetSource(source);
    std::vector<TTok> out;
    while (lex.NextToken())
        out.push_back({lex.Token(), lex.Text()});
    return out;
}

using namespace std::string_literals;

// ---- Token streams written by hand -------------------------------------------------------------------------------

struct TStreamCase {
    // Printed with a failing case so the table row can be found.
    const char* name;
    // A std::string rather than a pointer, so sources built with the s suffix keep embedded NUL
    // bytes.
    std::string source;
    std::vector<TTok> tokens;
};

// Expected streams written by hand. Regular-expression tokens hold the pattern, one NUL, then the
// accepted flags ("/a/gmx" gives "a\0gm" and leaves x as a name). Double-quoted strings turn \n
// into CR LF and drop the backslash of unknown escapes such as \q; single-quoted strings keep
// backslashes. A literal that never closes yields no token and ends the stream, as in "a++ / 2;",
// where the slash after ++ opens a regular expression that runs to the end.
const TStreamCase kStreams[] = {
    {"statement", "var x = 1;",
     {{tkVar, "var"}, {tkIdentifier, "x"}, {tkAssign, "="}, {tkInteger, "1"}, {tkSemicolon, ";"}}},
    {"punctuation", "f(a,b)[0]{}?:@.",
     {{tkIdentifier, "f"}, {tkLParen, "("}, {tkIdentifier, "a"}, {tkComma, ","}, {tkIdentifier, "b"},
      {tkRParen, ")"}, {tkLBracket, "["}, {tkInteger, "0"}, {tkRBracket, "]"}, {tkLBrace, "{"},
      {tkRBrace, "}"}, {tkQuestion, "?"}, {tkColon, ":"}, {tkAt, "@"}, {tkDot, "."}}},
    {"keywords are case-sensitive", "undefined infinity Infinity If nan NaN",
     {{tkUndefined, "undefined"}, {tkInfinity, "infinity"}, {tkIdentifier, "Infinity"}, {tkIdentifier, "If"},
      {tkIdentifier, "nan"}, {tkNaN, "NaN"}}},
    {"reserved words after a dot are names", "obj.delete; obj.default.class",
     {{tkIdentifier, "obj"}, {tkDot, "."}, {tkIdentifier, "delete"}, {tkSemicolon, ";"}, {tkIdentifier, "obj"},
      {tkDot, "."}, {tkIdentifier, "default"}, {tkDot, "."}, {tkIdentifier, "class"}}},
    {"identifier characters", "_a$1 $ b2_",
     {{tkIdentifier, "_a$1"}, {tkIdentifier, "$"}, {tkIdentifier, "b2_"}}},

    // Division or regular expression, by the token before the slash.
    {"division after a number", "x = 4 / 2",
     {{tkIdentifier, "x"}, {tkAssign, "="}, {tkInteger, "4"}, {tkMultiplicative, "/"}, {tkInteger, "2"}}},
    {"regexp after this", "this / 2 /g",
     {{tkThis, "this"}, {tkRegExp, " 2 \0g"s}}},
    {"division after ) ] and literals", "(a)/b[1]/c 'z'/d null/e NaN/=f; /r/ / g",
     {{tkLParen, "("}, {tkIdentifier, "a"}, {tkRParen, ")"}, {tkMultiplicative, "/"}, {tkIdentifier, "b"},
      {tkLBracket, "["}, {tkInteger, "1"}, {tkRBracket, "]"}, {tkMultiplicative, "/"}, {tkIdentifier, "c"},
      {tkString, "z"}, {tkMultiplicative, "/"}, {tkIdentifier, "d"}, {tkNull, "null"},
      {tkMultiplicative, "/"}, {tkIdentifier, "e"}, {tkNaN, "NaN"}, {tkCompoundAssign, "/="}, {tkIdentifier, "f"},
      {tkSemicolon, ";"}, {tkRegExp, "r\0"s}, {tkMultiplicative, "/"}, {tkIdentifier, "g"}}},
    {"regexp after } and (", "} /x/ (/y/i",
     {{tkRBrace, "}"}, {tkRegExp, "x\0"s}, {tkLParen, "("}, {tkRegExp, "y\0i"s}}},
    {"regexp after ++ swallows an unterminated rest", "a++ / 2;",
     {{tkIdentifier, "a"}, {tkIncDec, "++"}}},
    {"a comment does not change the previous token", "a /* c */ / 2 // d\n/ 3",
     {{tkIdentifier, "a"}, {tkMultiplicative, "/"}, {tkInteger, "2"}, {tkMultiplicative, "/"}, {tkInteger, "3"}}},

    // Regular-expression literals.
    {"escaped slash and flags", "/a\\/b/gi", {{tkRegExp, "a/b\0gi"s}}},
    {"escapes for the pattern engine pass unchanged", "/\\d+\\.\\\\\\w\\b/", {{tkRegExp, "\\d+\\.\\\\\\w\\b\0"s}}},
    {"control escapes", "/\\t\\r\\f\\n/", {{tkRegExp, "\t\r\f\r\n\0"s}}},
    {"flags end at another letter", "/a/gmx", {{tkRegExp, "a\0gm"s}, {tkIdentifier, "x"}}},
    {"unterminated regexp", "= /abc", {{tkAssign, "="}}},
    {"backslash at the end of a regexp", "= /abc\\", {{tkAssign, "="}}},

    // Strings.
    {"single-quoted path", "'C:\\temp\\new.html'", {{tkString, "C:\\temp\\new.html"}}},
    {"double-quoted path", "\"C:\\temp\\new.html\"", {{tkString, "C:\temp\r\new.html"}}},
    {"backslash q and backslash quote", "\"a\\qb\\\"c\"", {{tkString, "ab\"c"}}},
    {"double-quoted escapes", "\"\\\\\\b\\f\\n\\r\\t\\'\"", {{tkString, "\\\b\f\r\n\r\t"}}},
    {"single quotes keep backslashes and double quotes", "'a\\\"b'", {{tkString, "a\\\"b"}}},
    {"each quote closes only itself", "'a\"b' \"c'd\"", {{tkString, "a\"b"}, {tkString, "c'd"}}},
    {"empty strings", "'' \"\"", {{tkString, ""}, {tkString, ""}}},
    {"line breaks inside strings", "'a\r\nb' \"c\nd\"", {{tkString, "a\r\nb"}, {tkString, "c\nd"}}},
    {"unterminated single-quoted string", "x 'abc; y", {{tkIdentifier, "x"}}},
    {"unterminated double-quoted string", "x \"abc\\\" y", {{tkIdentifier, "x"}}},
    {"a value inserted by the launcher reads back unchanged", "u = \"C:\\\\a\\\"b\\\\c\";",
     {{tkIdentifier, "u"}, {tkAssign, "="}, {tkString, "C:\\a\"b\\c"}, {tkSemicolon, ";"}}},

    // RegExp static names after ".$".
    {"RegExp static names", "R.$\" R.$& R.$* R.$+ R.$` R.$_",
     {{tkIdentifier, "R"}, {tkDot, "."}, {tkIdentifier, "rightContext"}, {tkIdentifier, "R"}, {tkDot, "."},
      {tkIdentifier, "lastMatch"}, {tkIdentifier, "R"}, {tkDot, "."}, {tkIdentifier, "multiline"},
      {tkIdentifier, "R"}, {tkDot, "."}, {tkIdentifier, "lastParen"}, {tkIdentifier, "R"}, {tkDot, "."},
      {tkIdentifier, "leftContext"}, {tkIdentifier, "R"}, {tkDot, "."}, {tkIdentifier, "input"}}},
    {"ordinary dollar names", "R.$1 R.$_x $&",
     {{tkIdentifier, "R"}, {tkDot, "."}, {tkIdentifier, "$1"}, {tkIdentifier, "R"}, {tkDot, "."},
      {tkIdentifier, "$_x"}, {tkIdentifier, "$"}, {tkBitAnd, "&"}}},

    // Skipped characters.
    {"stray characters", "# a \\ ` b \x7F", {{tkIdentifier, "a"}, {tkIdentifier, "b"}}},
    {"full-width space and Japanese outside strings", "a\x81\x40" "b\x82\xA0" "c",
     {{tkIdentifier, "a"}, {tkIdentifier, "b"}, {tkIdentifier, "c"}}},
    {"full-width space and Japanese inside strings", "'\x81\x40\x82\xA0' \"\x93\x5D\x91\x97\"",
     {{tkString, "\x81\x40\x82\xA0"}, {tkString, "\x93\x5D\x91\x97"}}},
    {"a double-byte character whose second byte is a backslash", "\"\x83\x5C\" '\x95\x5C' x",
     {{tkString, "\x83\x5C"}, {tkString, "\x95\x5C"}, {tkIdentifier, "x"}}},
    {"control characters and NUL", "a\t\v\f\r\n\0b"s, {{tkIdentifier, "a"}, {tkIdentifier, "b"}}},

    // Comments.
    {"comments", "a // x 'y\nb /* c\n d */ c /* unterminated", {{tkIdentifier, "a"}, {tkIdentifier, "b"},
                                                                  {tkIdentifier, "c"}}},
    {"comments do not nest", "/* a /* b */ c */", {{tkIdentifier, "c"}, {tkMultiplicative, "*"}}},
    {"only comments", "// a\n/* b */", {}},

    // A script line of the launcher.
    {"launcher line", "      sl=u.split(\"\\n\");",
     {{tkIdentifier, "sl"}, {tkAssign, "="}, {tkIdentifier, "u"}, {tkDot, "."}, {tkIdentifier, "split"},
      {tkLParen, "("}, {tkString, "\r\n"}, {tkRParen, ")"}, {tkSemicolon, ";"}}},
    {"launcher VBScript line", "vbss.add('set NTIECatcher = CreateObject(\"JetCar.Netscape\")');",
     {{tkIdentifier, "vbss"}, {tkDot, "."}, {tkIdentifier, "add"}, {tkLParen, "("},
      {tkString, "set NTIECatcher = CreateObject(\"JetCar.Netscape\")"}, {tkRParen, ")"}, {tkSemicolon, ";"}}},
};

// Each case is checked as a whole token list; the case name goes to the failure message so one bad
// row does not hide the rest.
TEST(Lexer, TokenStreams)
{
    for (const auto& c : kStreams)
        EXPECT_EQ(Lex(c.source), c.tokens) << c.name;
}

// Engine strings are bytes: whatever bytes stand inside a literal reach the parser as they are, including those
// that are no valid Shift_JIS and codes that Unicode would merge. Outside literals they are skipped like any other
// non-ASCII character, and a second byte in the ASCII range belongs to its lead byte.
const TStreamCase kByteCases[] = {
    {"bytes that are no Shift_JIS, single-quoted", "'\x80\xA0\xFD\xFE\xFF'", {{tkString, "\x80\xA0\xFD\xFE\xFF"}}},
    {"bytes that are no Shift_JIS, double-quoted", "\"a\x80\\n\xFF\"", {{tkString, "a\x80\r\n\xFF"}}},
    {"a lead byte before the closing quote", "'\x81' \"\x9F\" x", {{tkString, "\x81"}, {tkString, "\x9F"},
                                                                    {tkIdentifier, "x"}}},
    {"a lead byte at the end of an unterminated string", "x '\xE0", {{tkIdentifier, "x"}}},
    {"a lead byte before a line feed counts the line", "'\x81\n'", {{tkString, "\x81\n"}}},
    {"an unassigned code keeps its backslash second byte", "\"\x85\x5C\" y", {{tkString, "\x85\x5C"},
                                                                            {tkIdentifier, "y"}}},
    {"NEC and IBM codes of one character stay apart", "'\xED\x40\xFA\x5C\x87\x9A\x81\xE6'",
     {{tkString, "\xED\x40\xFA\x5C\x87\x9A\x81\xE6"}}},
    {"user-defined characters", "'\xF0\x40\xF9\xFC'", {{tkString, "\xF0\x40\xF9\xFC"}}},
    {"inside a regular expression", "x = /\x80\xFF\x83\x5C/g", {{tkIdentifier, "x"}, {tkAssign, "="},
                                                                  {tkRegExp, "\x80\xFF\x83\x5C\0g"s}}},
    {"skipped between tokens", "a\x80" "b\xA0\xFD" "c\x81", {{tkIdentifier, "a"}, {tkIdentifier, "b"},
                                                       {tkIdentifier, "c"}}},
    {"a lead byte does not take a quote", "a\x81'b'", {{tkIdentifier, "a"}, {tkString, "b"}}},
};

// Besides the tokens, every byte case must leave the line counter at one more than the number of
// line feed bytes, so a line feed right after a lead byte inside a literal is still counted and
// not taken as that byte's partner.
TEST(Lexer, LiteralBytesReadBackUnchanged)
{
    for (const auto& c : kByteCases) {
        EXPECT_EQ(Lex(c.source), c.tokens) << c.name;
        // A separate lexer, because Lex discards its lexer and Line() is needed after the end of
        // the text.
        TJLex lex;
        lex.SetSource(c.source);
        // Drains the text; only the final line count matters here.
        while (lex.NextToken()) {
        }
        EXPECT_EQ(lex.Line(), 1 + std::count(c.source.begin(), c.source.end(), '\n')) << c.name;
    }
}

// ---- Keywords and their fixed numbers ----------------------------------------------------------------------------

TEST(Lexer, KeywordNumbers)
{
    // The numbers are compared as literals, so renumbering the token constants breaks this test on
    // purpose; they are not contiguous (default, static, global and NaN sit apart from the rest).
    // "infinity" is the lowercase keyword, while the streams above show "Infinity" is a plain
    // name.
    const std::pair<const char*, int> keywords[] = {
        {"var", 257},      {"function", 258}, {"if", 260},        {"else", 261},     {"while", 262},
        {"for", 263},      {"continue", 264}, {"break", 265},     {"return", 266},   {"with", 267},
        {"this", 268},     {"null", 269},     {"true", 270},      {"false", 271},    {"new", 272},
        {"delete", 273},   {"void", 274},     {"typeof", 275},    {"try", 276},      {"catch", 277},
        {"finally", 278},  {"throw", 279},    {"undefined", 280}, {"infinity", 281}, {"in", 282},
        {"case", 283},     {"class", 284},    {"const", 285},     {"debugger", 286}, {"do", 287},
        {"enum", 288},     {"export", 289},   {"extends", 290},   {"import", 291},   {"super", 292},
        {"switch", 293},   {"default", 326},  {"static", 328},    {"global", 329},   {"NaN", 502},
    };
    // Each word alone lexes to its number with itself as text, counts as a keyword, and TokenName
    // maps the number back to the same spelling.
    for (const auto& [word, number] : keywords) {
        EXPECT_EQ(Lex(word), (std::vector<TTok>{{number, word}})) << word;
        EXPECT_TRUE(IsKeywordToken(number)) << word;
        EXPECT_STREQ(TokenName(number), word);
        // After a dot the same word is a member name.
        EXPECT_EQ(Lex("a."s + word), (std::vector<TTok>{{tkIdentifier, "a"}, {tkDot, "."}, {tkIdentifier, word}}))
            << word;
        // Near misses are plain names.
        for (std::string near : {word + "x"s, "x"s + word, std::string(word).substr(1)}) {
            // Each near miss, e.g. "varx", "xvar" and "ar" for "var", must come out as one
            // identifier holding the whole text, so keywords are matched as whole words and never
            // as a prefix or suffix of a longer name.
            EXPECT_EQ(Lex(near), (std::vector<TTok>{{tkIdentifier, near}})) << near;
        }
    }
    // The identifier kind itself is outside the keyword range.
    EXPECT_FALSE(IsKeywordToken(tkIdentifier));
}

// ---- Operators and their codes -----------------------------------------------------------------------------------

struct TOperatorCase {
    // The operator's spelling as it appears in source and as OperatorSpelling returns it.
    const char* text;
    // Token class shared by a group of operators, e.g. tkAdditive for both "+" and "-".
    int token;
    // The operator code from OperatorKind that tells apart the members of one class.
    int op;
};

// Several spellings share a class and differ only by code: "<<" is tkShift but "<<=" is
// tkCompoundAssign, and "++"/"--" report the prefix codes opPreInc/opPreDec at lexing time. "/"
// and "/=" appear as operators only because every case puts a name before them.
const TOperatorCase kOperators[] = {
    {"+", tkAdditive, opAdd},          {"-", tkAdditive, opSub},
    {"<<", tkShift, opShl},            {">>", tkShift, opShr},           {">>>", tkShift, opUShr},
    {"*", tkMultiplicative, opMul},    {"%", tkMultiplicative, opMod},   {"/", tkMultiplicative, opDiv},
    {"<", tkRelational, opLess},       {">", tkRelational, opGreater},
    {"<=", tkRelational, opLessEqual}, {">=", tkRelational, opGreaterEqual},
    {"==", tkEquality, opEqual},       {"!=", tkEquality, opNotEqual},
    {"===", tkEquality, opStrictEqual}, {"!==", tkEquality, opStrictNotEqual},
    {"+=", tkCompoundAssign, opAddAssign},   {"-=", tkCompoundAssign, opSubAssign},
    {"*=", tkCompoundAssign, opMulAssign},   {"/=", tkCompoundAssign, opDivAssign},
    {"%=", tkCompoundAssign, opModAssign},   {"<<=", tkCompoundAssign, opShlAssign},
    {">>=", tkCompoundAssign, opShrAssign},  {">>>=", tkCompoundAssign, opUShrAssign},
    {"&=", tkCompoundAssign, opAndAssign},   {"^=", tkCompoundAssign, opXorAssign},
    {"|=", tkCompoundAssign, opOrAssign},
    {"++", tkIncDec, opPreInc},        {"--", tkIncDec, opPreDec},
    {"!", tkUnary, opNot},             {"~", tkUnary, opBitNot},
    {"=", tkAssign, opAssign},
    {"||", tkLogicalOr, opLogicalOr},  {"&&", tkLogicalAnd, opLogicalAnd},
    {"|", tkBitOr, opBitOr},           {"^", tkBitXor, opBitXor},        {"&", tkBitAnd, opBitAnd},
};

TEST(Lexer, OperatorsAlone)
{
    for (const auto& c : kOperators) {
        // After a name, so that "/" and "/=" divide.
        TJLex lex;
        // For ">>>=" the source is "a>>>=b": the first NextToken reads a, the second the operator,
        // the third b.
        lex.SetSource("a"s + c.text + "b");
        ASSERT_TRUE(lex.NextToken());
        ASSERT_TRUE(lex.NextToken()) << c.text;
        EXPECT_EQ(lex.Token(), c.token) << c.text;
        // OperatorSpelling is checked as the inverse of lexing, so table, lexer and spelling table
        // agree in both directions.
        EXPECT_EQ(lex.OperatorKind(), c.op) << c.text;
        EXPECT_EQ(lex.Text(), c.text);
        EXPECT_STREQ(OperatorSpelling(c.op), c.text);
        ASSERT_TRUE(lex.NextToken()) << c.text;
        EXPECT_EQ(lex.Text(), "b") << c.text;
        // The code belongs to the current token only; a name that follows reports opNone again.
        EXPECT_EQ(lex.OperatorKind(), opNone) << c.text;
        // At the very end of the text the operator is complete too.
        lex.SetSource("a"s + c.text);
        // Skips the leading name.
        lex.NextToken();
        ASSERT_TRUE(lex.NextToken()) << c.text;
        EXPECT_EQ(lex.Text(), c.text);
        // Nothing follows the operator.
        EXPECT_FALSE(lex.NextToken());
    }
}

// The code a binary operator token carries is the one the value operations take.
TEST(Lexer, OperatorCodesDriveTheValueOperations)
{
    // Pairs an operator's spelling with the integer result it must give for 17 and 3.
    struct TCase {
        const char* text;
        int32_t expected;
    };
    // Worked values for 17 op 3: 17 % 3 = 2, 17 << 3 = 136, 17 >> 3 = 2, 17 & 3 = 1, 17 | 3 = 19,
    // 17 ^ 3 = 18.
    static const TCase kCases[] = {
        {"%", 2}, {"<<", 136}, {">>", 2}, {"&", 1}, {"|", 19}, {"^", 18},
    };
    for (const auto& c : kCases) {
        TJLex lex;
        lex.SetSource("a"s + c.text + "b");
        ASSERT_TRUE(lex.NextToken());
        ASSERT_TRUE(lex.NextToken()) << c.text;
        // The lexer's int code is cast straight to TJOperator, which holds only while the two sets
        // of codes share values.
        TJOperator op = static_cast<TJOperator>(lex.OperatorKind());
        // Folding two integer constants through the shared value operations; each result must stay
        // an integer.
        TJValue result = BinaryOperation(op, TJValue::Integer(17), TJValue::Integer(3));
        EXPECT_TRUE(result.IsInteger()) << c.text;
        EXPECT_EQ(result.IntValue(), c.expected) << c.text;
    }
    TJLex lex;
    lex.SetSource("a<b");
    lex.NextToken();
    lex.NextToken();
    // The same hand-over for a comparison: the code of "<" is fed to LogicalOrCompareBool, which
    // must give 1 < 2 true and 2 < 1 false.
    auto less = static_cast<TJOperator>(lex.OperatorKind());
    EXPECT_TRUE(LogicalOrCompareBool(less, TJValue::Integer(1), TJValue::Integer(2)));
    EXPECT_FALSE(LogicalOrCompareBool(less, TJValue::Integer(2), TJValue::Integer(1)));
}

// The lexer always takes the longest operator that fits, then starts again: "a+++b" gives "++"
// then "+", ">>>==" gives ">>>=" then "=", and "a-->b" gives "--" then ">". "!!" is no operator,
// so it reads as two "!".
TEST(Lexer, LongestOperatorWins)
{
    const std::pair<const char*, std::vector<TTok>> cases[] = {
        {"a+++b", {{tkIdentifier, "a"}, {tkIncDec, "++"}, {tkAdditive, "+"}, {tkIdentifier, "b"}}},
        {"a>>>==b", {{tkIdentifier, "a"}, {tkCompoundAssign, ">>>="}, {tkAssign, "="}, {tkIdentifier, "b"}}},
        {"a====b", {{tkIdentifier, "a"}, {tkEquality, "==="}, {tkAssign, "="}, {tkIdentifier, "b"}}},
        {"!!a", {{tkUnary, "!"}, {tkUnary, "!"}, {tkIdentifier, "a"}}},
        {"a&&&b", {{tkIdentifier, "a"}, {tkLogicalAnd, "&&"}, {tkBitAnd, "&"}, {tkIdentifier, "b"}}},
        {"a|||b", {{tkIdentifier, "a"}, {tkLogicalOr, "||"}, {tkBitOr, "|"}, {tkIdentifier, "b"}}},
        {"a<<<b", {{tkIdentifier, "a"}, {tkShift, "<<"}, {tkRelational, "<"}, {tkIdentifier, "b"}}},
        {"a-->b", {{tkIdentifier, "a"}, {tkIncDec, "--"}, {tkRelational, ">"}, {tkIdentifier, "b"}}},
    };
    for (const auto& [source, tokens] : cases)
        EXPECT_EQ(Lex(source), tokens) << source;
}

// ---- Numbers -----------------------------------------------------------------------------------------------------

struct TNumberCase {
    // Source holding one number, possibly followed by more text.
    const char* source;
    int token;       // of the first token
    // Ignored for NaN because NaN never compares equal; its check is isnan instead.
    double value;    // IntValue for integers, FloatValue for floats; ignored for NaN
    const char* text;
    // Counts only the tokens after the number, which shows where the number ended.
    int following;   // how many tokens follow the number
};

// Values up to 2147483647 (decimal or hex) are tkInteger; anything larger becomes tkFloat, e.g.
// 0x80000000 gives 2147483648.0. A leading zero stays decimal. Runs such as "12x3", "1.2.3" or
// "1e+" form one tkNaN token covering the whole run, and "1e400" overflows to NaN while "1e-400"
// becomes 0; yet "12ab", "0xfg" and "1e" end the number before the letters, which then lex on
// their own.
const TNumberCase kNumbers[] = {
    {"0", tkInteger, 0, "0", 0},
    {"017", tkInteger, 17, "017", 0},  // no octal
    {"2147483647", tkInteger, 2147483647.0, "2147483647", 0},
    {"0x7FFFFFFF", tkInteger, 2147483647.0, "0x7FFFFFFF", 0},
    {"0X1f", tkInteger, 31, "0X1f", 0},
    {"2147483648", tkFloat, 2147483648.0, "2147483648", 0},
    {"0xFFFFFFFF", tkFloat, 4294967295.0, "0xFFFFFFFF", 0},
    {"0x80000000", tkFloat, 2147483648.0, "0x80000000", 0},
    {"9223372036854775807", tkFloat, 9223372036854775807.0, "9223372036854775807", 0},
    {"99999999999999999999", tkFloat, 1e20, "99999999999999999999", 0},
    {"0x10000000000000000", tkFloat, 18446744073709551616.0, "0x10000000000000000", 0},
    {"1.5", tkFloat, 1.5, "1.5", 0},
    {"3.25e2", tkFloat, 325, "3.25e2", 0},
    {"1e5", tkFloat, 1e5, "1e5", 0},
    {"1E-2", tkFloat, 0.01, "1E-2", 0},
    {"1e+3", tkFloat, 1000, "1e+3", 0},
    {"1e-400", tkFloat, 0, "1e-400", 0},
    {"1.2.3", tkNaN, 0, "1.2.3", 0},
    {"1e5e3", tkNaN, 0, "1e5e3", 0},
    {"0x", tkNaN, 0, "0x", 0},
    {"12x3", tkNaN, 0, "12x3", 0},
    {"1e+", tkNaN, 0, "1e+", 0},
    {"1e400", tkNaN, 0, "1e400", 0},
    {"1.5x2", tkNaN, 0, "1.5x2", 0},
    {"1.toString", tkInteger, 1, "1", 2},  // ".", "toString"
    {"1e", tkInteger, 1, "1", 1},          // "e"
    {"1..2", tkInteger, 1, "1", 3},        // ".", ".", "2"
    {"0xfg", tkInteger, 15, "0xf", 1},
    {"12ab", tkInteger, 12, "12", 1},
};

TEST(Lexer, Numbers)
{
    for (const auto& c : kNumbers) {
        TJLex lex;
        lex.SetSource(c.source);
        ASSERT_TRUE(lex.NextToken()) << c.source;
        EXPECT_EQ(lex.Token(), c.token) << c.source;
        // Numbers carry no operator code.
        EXPECT_EQ(lex.OperatorKind(), opNone) << c.source;
        // Integers are checked through IntValue against the int32 value of the table's double.
        if (c.token == tkInteger) {
            EXPECT_EQ(lex.IntValue(), static_cast<int32_t>(c.value)) << c.source;
        } else if (c.token == tkFloat) {
            EXPECT_DOUBLE_EQ(lex.FloatValue(), c.value) << c.source;
        } else {
            // Only the NaN property is checked; the stored value of a tkNaN token is not fixed by
            // the table.
            EXPECT_TRUE(std::isnan(lex.FloatValue())) << c.source;
        }
        EXPECT_EQ(lex.Text(), c.text) << c.source;
        // Counts what follows the number to the end of the text.
        int following = 0;
        while (lex.NextToken())
            ++following;
        EXPECT_EQ(following, c.following) << c.source;
    }
    // A leading dot does not start a number: ".5" is a dot and the integer 5.
    EXPECT_EQ(Lex(".5"), (std::vector<TTok>{{tkDot, "."}, {tkInteger, "5"}}));
    // The full stream behind one table row: the dot after an integer opens a member access, not a
    // fraction.
    EXPECT_EQ(Lex("1.toString"), (std::vector<TTok>{{tkInteger, "1"}, {tkDot, "."}, {tkIdentifier, "toString"}}));
}

// ---- Lines and the end of the text -------------------------------------------------------------------------------

TEST(Lexer, Lines)
{
    // Names the case in a failure message.
    struct TCase {
        const char* name;
        std::string source;
        // Line() is read after the token is complete, so a token holding line feeds reports the
        // line it ends on.
        std::vector<int> lines;  // Line() after each token
    };
    const TCase cases[] = {
        {"line feeds", "a;\nb;\nc d", {1, 1, 2, 2, 3, 3}},
        {"CR LF", "a\r\nb\r\n\r\nc", {1, 2, 4}},
        {"CR alone is no line end", "a\rb", {1, 1}},
        {"a name before a line feed stays on its line", "a\nb", {1, 2}},
        {"line feeds inside strings", "'x\ny' \"\n\\\n\" z", {2, 4, 4}},
        {"line feeds inside comments", "// c\na /* \n\n */ b", {2, 4}},
        {"line feeds inside a regexp", "(/a\nb\\\nc/) z", {1, 3, 3, 3}},
        {"unterminated string", "a 'b\nc\nd", {1}},
    };
    // Records the line after every token of the case.
    for (const auto& c : cases) {
        TJLex lex;
        lex.SetSource(c.source);
        std::vector<int> lines;
        while (lex.NextToken())
            lines.push_back(lex.Line());
        EXPECT_EQ(lines, c.lines) << c.name;
    }
    // However the text ends, every line feed was counted exactly once.
    TJLex lex;
    lex.SetSource("a 'b\nc\nd");
    while (lex.NextToken()) {
    }
    EXPECT_EQ(lex.Line(), 3);
}

// AtEnd stays false after the first token even when that token used the last byte, as with "abc";
// it turns true only once NextToken has reported that nothing is left.
TEST(Lexer, EndOfText)
{
    for (const char* source : {"abc", "12", "'s'", "/r/g", "a+", "abc   "}) {
        TJLex lex;
        lex.SetSource(source);
        EXPECT_FALSE(lex.AtEnd()) << source;
        ASSERT_TRUE(lex.NextToken()) << source;
        EXPECT_FALSE(lex.AtEnd()) << source;
        while (lex.NextToken()) {
        }
        // At the end the lexer shows tkNone and an empty text, and further calls keep failing
        // without changing that.
        EXPECT_EQ(lex.Token(), tkNone) << source;
        EXPECT_TRUE(lex.AtEnd()) << source;
        EXPECT_EQ(lex.Text(), "") << source;
        EXPECT_FALSE(lex.NextToken()) << source;  // and stays there
        EXPECT_EQ(lex.Token(), tkNone);
    }
    // Lex records no entry for the end state, so a single-token text gives a list of one.
    EXPECT_EQ(Lex("abc").size(), 1u);
    EXPECT_EQ(Lex("12").size(), 1u);

    // An empty source is at the end right away, before any NextToken call.
    TJLex lex;
    lex.SetSource("");
    EXPECT_TRUE(lex.AtEnd());
    EXPECT_FALSE(lex.NextToken());
}

// SetSource clears the current and previous token, the line and the position even in the middle of
// a text; Reset ends the text so the next NextToken fails.
TEST(Lexer, SetSourceAndResetStartOver)
{
    TJLex lex;
    lex.SetSource("a\n\nb c");
    lex.NextToken();
    lex.NextToken();
    // Two line feeds were passed while reading a and b in "a\n\nb c".
    EXPECT_EQ(lex.Line(), 3);
    EXPECT_EQ(lex.PrevToken(), tkIdentifier);
    lex.SetSource("x");
    EXPECT_EQ(lex.Token(), tkNone);
    EXPECT_EQ(lex.PrevToken(), tkNone);
    EXPECT_EQ(lex.Line(), 1);
    // Position is an offset into the new source, back to zero.
    EXPECT_EQ(lex.Position(), 0u);
    ASSERT_TRUE(lex.NextToken());
    EXPECT_EQ(lex.Text(), "x");
    lex.Reset();
    EXPECT_TRUE(lex.AtEnd());
    EXPECT_EQ(lex.Token(), tkNone);
    EXPECT_FALSE(lex.NextToken());
}

// PrevToken is the kind of the token before the current one and follows every NextToken, including
// the failing one at the end, where it keeps the last real token.
TEST(Lexer, TokenAndPreviousToken)
{
    TJLex lex;
    lex.SetSource("a = 1");
    lex.NextToken();
    lex.NextToken();
    EXPECT_EQ(lex.Token(), tkAssign);
    EXPECT_EQ(lex.PrevToken(), tkIdentifier);
    lex.NextToken();
    EXPECT_EQ(lex.Token(), tkInteger);
    EXPECT_EQ(lex.IntValue(), 1);
    // An integer token also answers FloatValue with the same value.
    EXPECT_EQ(lex.FloatValue(), 1.0);
    EXPECT_EQ(lex.PrevToken(), tkAssign);
    EXPECT_FALSE(lex.NextToken());
    EXPECT_EQ(lex.PrevToken(), tkInteger);
    // Once the text is over, the numeric value goes back to zero.
    EXPECT_EQ(lex.IntValue(), 0);
}

// ---- Inserted text -----------------------------------------------------------------------------------------------

TEST(Lexer, InsertTextIsReadNext)
{
    TJLex lex;
    lex.SetSource("import lib.*; x;");
    std::vector<TTok> tokens;
    std::vector<int> lines;
    while (lex.NextToken()) {
        tokens.push_back({lex.Token(), lex.Text()});
        lines.push_back(lex.Line());
        // The first ";" is the fifth token; the check keeps the insert from firing again at the
        // inserted ";" (ninth) or the last one.
        if (lex.Token() == tkSemicolon && tokens.size() == 5)
            lex.InsertText("y = 'l\x82\xA0';\nz");
    }
    const std::vector<TTok> expected = {
        {tkImport, "import"}, {tkIdentifier, "lib"}, {tkDot, "."},      {tkMultiplicative, "*"},
        {tkSemicolon, ";"},   {tkIdentifier, "y"},   {tkAssign, "="},   {tkString, "l\x82\xA0"},
        {tkSemicolon, ";"},   {tkIdentifier, "z"},   {tkIdentifier, "x"}, {tkSemicolon, ";"},
    };
    EXPECT_EQ(tokens, expected);
    EXPECT_EQ(lines, (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2}));
}

// Text inserted after the end reopens the lexer; an empty insert leaves it at the end.
TEST(Lexer, InsertTextAtTheEndAndEmpty)
{
    TJLex lex;
    lex.SetSource("a;");
    while (lex.NextToken()) {
    }
    lex.InsertText("");
    EXPECT_TRUE(lex.AtEnd());
    lex.InsertText("b");
    EXPECT_FALSE(lex.AtEnd());
    ASSERT_TRUE(lex.NextToken());
    EXPECT_EQ(lex.Text(), "b");
    EXPECT_FALSE(lex.NextToken());
}

// ---- Debug texts -------------------------------------------------------------------------------------------------

TEST(Lexer, DebugTexts)
{
    // The debug handler receives one text per token: its number, then its text between "( " and "
    // )", e.g. "295( a )" for the name a; comments give none, and the regular expression's text
    // keeps its NUL separator.
    std::vector<std::string> texts;
    TJLex lex;
    lex.SetDebugHandler([&](const std::string& text) { texts.push_back(text); });
    lex.SetSource("a=1; // comment\n'\x82\xA0'; /r/g");
    while (lex.NextToken()) {
    }
    const std::vector<std::string> expected = {
        "295( a )", "316( = )", "296( 1 )", "305( ; )", "294( \x82\xA0 )", "305( ; )", "325( r\0g )"s,
    };
    EXPECT_EQ(texts, expected);

    texts.clear();
    // With no handler set the lexer still reads tokens and reports nothing.
    lex.SetDebugHandler(nullptr);
    lex.SetSource("b");
    EXPECT_TRUE(lex.NextToken());
    EXPECT_TRUE(texts.empty());
}

// ---- Robustness and speed ----------------------------------------------------------------------------------------

// Whatever the bytes, lexing ends, delivers known tokens only, and counts every line feed once.
TEST(Lexer, RandomBytes)
{
    // Mixes punctuation, digits, whitespace, line breaks, letters used in numbers and flags, and a
    // few high bytes; sizeof - 1 leaves out the terminating NUL.
    static const char kAlphabet[] = "!\"#$%&'()*+,-./0123456789:;<=>?@[\\]^_`{|}~ \n\r\taexXEg.$\x81\x40\x82\xA0\xFF";
    // A fixed seed makes every run lex the same texts, so a failure can be reproduced.
    std::mt19937 rng(12345);
    TJLex lex;
    // Even rounds draw from the alphabet, odd rounds take arbitrary bytes; one lexer is reused for
    // all, so SetSource must fully reset it.
    for (int round = 0; round < 3000; ++round) {
        // Lengths run from 0 to 119; the NUL fill is overwritten byte by byte below.
        std::string bytes(rng() % 120, '\0');
        const bool from_alphabet = round % 2 == 0;
        for (char& b : bytes)
            b = from_alphabet ? kAlphabet[rng() % (sizeof kAlphabet - 1)] : static_cast<char>(rng());
        lex.SetSource(bytes);
        size_t tokens = 0;
        while (lex.NextToken()) {
            ++tokens;
            // Each token uses at least one byte, so more tokens than bytes would mean a token was
            // produced without advancing.
            ASSERT_LE(tokens, bytes.size());
            const int t = lex.Token();
            // TokenName returns "unknown token" for a kind it does not know; every delivered kind
            // must have a name.
            ASSERT_NE(std::string(TokenName(t)), "unknown token") << t;
            ASSERT_NE(t, tkNone);
        }
        EXPECT_TRUE(lex.AtEnd());
        // The line check holds even when the text ends inside a string, comment or regular
        // expression.
        EXPECT_EQ(lex.Line(), 1 + std::count(bytes.begin(), bytes.end(), '\n'));
    }
}

// A long script on one line reads to the same tokens at every size (how fast is for the benchmarks to say).
TEST(Lexer, LongOneLineScript)
{
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
    // Ten megabytes in optimised builds without the address sanitizer.
    constexpr size_t kScriptBytes = 10 * 1024 * 1024;
#else
    constexpr size_t kScriptBytes = 1024 * 1024;  // instrumented builds are many times slower
#endif
    const std::string piece = "x1 = y.z + 0x1F * 'str' / 3.5 - f(a, \"b\\n\") >>> 2; /re/g; ";
    // x1 = y . z + 0x1F * 'str' / 3.5 - f ( a , "b\n" ) >>> 2 ; /re/g ; is 23 tokens; the slash
    // after 'str' divides, the one after ";" opens a regular expression.
    constexpr size_t kTokensPerPiece = 23;
    std::string script;
    // Reserved up front so appending the pieces does not reallocate.
    script.reserve(kScriptBytes + piece.size());
    // Only whole pieces are appended, so the script's size is an exact multiple of the piece's
    // size and the division below is exact.
    while (script.size() < kScriptBytes)
        script += piece;

    TJLex lex;
    lex.SetSource(script);
    size_t tokens = 0;
    while (lex.NextToken())
        ++tokens;
    // Any drift between pieces, such as a slash read the wrong way, changes the count.
    EXPECT_EQ(tokens, script.size() / piece.size() * kTokensPerPiece);
    EXPECT_EQ(lex.Line(), 1);
}

}  // namespace

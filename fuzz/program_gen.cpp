// program_gen.cpp - the program generator: catalogues of values and methods, and the statements built from them.
#include "program_gen.h"

#include <array>

#include <iterator>
#include <string_view>

#include "platform/codepage.h"
#include "text/cp932.h"

// ---- Choices --------------------------------------------------------------------------------------------------

uint32_t TChoices::Below(uint32_t n)
{
    // n of 0 or 1 reads no byte and gives 0. For n up to 256 one byte is read; otherwise two bytes
    // are read, big-endian, so n above 65536 never yields values past 65535. Bytes past the end of
    // the input read as 0, so a used-up input keeps choosing the first option. Example: n 300 with
    // bytes 0x01 0x40 gives 320 % 300 = 20.
    if (n <= 1)
        return 0;
    uint32_t value = 0;
    int bytes = n <= 256 ? 1 : 2;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | (m_At < m_Size ? m_Data[m_At++] : 0);
    return value % n;
}

namespace {

// ---- Known faults -----------------------------------------------------------------------------------------------

struct TKnownFault {
    // KnownFaultList prints each entry as one "left_out: fault" line.
    const char* left_out;
    const char* fault;
};

// Empty while no fault is known: the three that were (reverse of object arrays, positions in double-byte texts
// whose length is a multiple of 64, recursion through deeply nested arrays) are fixed, so every construct is in.
// A fault found and not yet fixed gets an entry, an index constant and an Avoid() check at its construct.
constexpr std::array<TKnownFault, 0> kKnownFaults{};

// ---- Catalogues -------------------------------------------------------------------------------------------------

constexpr const char* kNumbers[] = {
    "0", "-0", "1", "-1", "2", "3", "7", "0.5", "-0.5", "1.5", "-2.5", "31", "32", "33", "63", "64", "65", "127",
    "128", "129", "191", "192", "193", "255", "256", "1000", "65535", "65536", "-65536", "33554431", "33554432", "134217727", "134217728",
    "2147483647", "-2147483647", "-2147483648", "2147483648", "4294967295", "4294967296", "-4294967296",
    "9007199254740993", "1e10", "1e15", "1e21", "-1e21", "1e300", "1e308", "-1e308", "1.7976931348623157e308",
    "5e-324", "2.2250738585072014e-308", "1e-7", "0.1", "0.000001", "123.456", "NaN", "(1/0)", "(-1/0)",
    "0x7fffffff", "0xffffffff", "0x80000000", "017", "0.30000000000000004",
};

// Plain text, written into a literal (quotes and backslashes are escaped on the way).
constexpr const char* kTexts[] = {
    "", "0", "-1", " 12 ", "abc", "ABC", "1e3", "0x1F", "NaN", "infinity", "-infinity", "true", "null",
    "undefined", ",", ", ", "a,b,,c", "%", "%%", "%s", "%d", "$1", "$&", "${1}", "\\", "\"", "'", "\r\n", "\t",
    "\x82\xA0",           // あ
    "\x82\xA0\x82\xA2",   // あい
    "\x95\x5C",           // 表: second byte "\"
    "\x83\x5C",           // ソ: second byte "\"
    "\x83\x41",           // ア: second byte "A"
    "\x83\x7C",           // ポ: second byte "|"
    "\xB1\xB2",           // ｱｲ: single-byte kana
    "\x81\x40",           // the full-width space
    "\x82",               // a lead byte alone
    "a\x82",              // a lead byte at the end
    "\xFF\xFE",
    "http://example.com/a b?x=\x82\xA0&y=%41",
    "%E3%81%82", "%E3%81", "%C0%80", "%ED%A0%80", "%F4%90%80%80", "%FF%", "%ZZ", "%u3042", "%uD800", "%u",
    "%", "<a href=\"x\">",
};

// The words undefined and infinity are reserved and no values; these expressions give the values.
constexpr const char* kOtherValues[] = {
    "[][0]", "(void 0)", "null", "true", "false", "[]", "{}", "[1, 2, 3]", "[3, 1, 2]", "[[][0], null, NaN]",
    "[\"b\", \"a\", 10, 9, -1]", "[[1, [2, [3]]], 4]", "[[], [[]], \"\"]", "{a: 1, b: \"x\"}", "Math",
    "new Array(3)", "new Array(-1)", "new Array(\"3\")", "new String(\"abc\")", "new Number(5)",
    "new Boolean(false)", "new RegExp(\"a|b\", \"g\")", "/(a)(b)?/g", "/\\d+/", "/^/m", "function() { return 1; }",
};

// Characters the double-byte texts are made of: two-byte ones, one of them with "\" as its second byte, and
// ASCII and single-byte kana between them.
constexpr const char* kWideChars[] = {"\x82\xA0", "\x95\x5C", "\x83\x41", "\x83\x5C"};
// Each entry is one byte, the kana included, so a narrow position in WideText adds exactly one
// byte.
constexpr const char* kNarrowChars[] = {"a", "Z", "1", " ", "\xB1", "-"};
// Lengths count characters, not bytes. WideText case 2 with 257 repeats a two-byte character and
// makes 514 bytes.
constexpr int kTextLengths[] = {1, 2, 3, 31, 32, 33, 63, 64, 65, 127, 128, 129, 191, 192, 193, 255, 256, 257};

// PatternText joins one to four of these with nothing between them, so an unbalanced piece such as
// "(" or "\\" can combine with the piece after it.
constexpr const char* kPatternPieces[] = {
    "a", "b", "ab", ".", ".*", ".+?", "\\d", "\\d+", "\\w", "\\W", "\\s", "\\S", "\\b", "\\B", "^", "$", "(a)",
    "(b)?", "(?:ab)", "(x)*", "a*", "a+", "a?", "a{2,3}", "a{0}", "[a-z]", "[^a]", "[\\]]", "|", "(?=a)",
    "(?!b)", "(?<=a)", "\\1", "\\2", "x*", "()", "(|a)", "\\\\", "\\.", "\\n", "\\x41", "\\u3042",
    "\x82\xA0", "\x82\xA0+", "\x95\x5C", "[\x82\x9F-\x82\xF1]", "[^\x95\x5C]", "\x83\x41", "[\x83\x41\x61]",
    "(", ")", "[", "*", "{", "(?", "\\", "(a|ab)(c|bcd)(d*)", "(a+)+$", "(?i)A", "(?m)^b",
};
// These are quoted and passed as RegExp's second argument, including repeated letters and letters
// other than g, i and m.
constexpr const char* kFlags[] = {"", "g", "i", "m", "gi", "gm", "gim", "x", "gg", "igmz"};

// FormatText joins one to four of these, so a dangling "%" can run into the next piece.
constexpr const char* kFormatPieces[] = {
    "%d", "%5d", "%-5d", "%.3d", "%u", "%x", "%X", "%.8x", "%f", "%.0f", "%10.4f", "%.18f", "%e", "%.3e", "%g",
    "%.18g", "%n", "%.2n", "%m", "%s", "%.2s", "%10s", "%-10s|", "%p", "%%", "%*d", "%-*d", "%.*f", "%*.*s",
    "%0:s", "%1:d", "%2:s", "%4096d", "%.4096f", "%-4096s", "%99999999d", "%", "%5", "%.", "%k", "%-", "%*",
    "x", " ", "\x82\xA0", "%s\x82\xA0%s", "%1:%0:",
};

// PictureText joins zero to three of these, so an empty picture is possible.
constexpr const char* kPicturePieces[] = {
    "0", "#", "0.00", "#.##", "#,##0.00", "#,#", "0.00E+00", "0.###e-0", "#E+0", "E+", "0;(0)", ";", ";;",
    "0;-0;zero", "'lit'", "\"q\"", "'", "\"", "000000000000000000000000", ".", "..", ",", "%", "\x82\xA0",
    "0\x95\x5C", "e-00", "0.0000000000000000000000000",
};

// Arguments draws an argument count between min_args and max_args, both inclusive, and sometimes
// adds more.
struct TMethod {
    const char* name;
    int min_args;
    int max_args;
};

// Call may give sort a Callback instead of drawing arguments from these bounds.
constexpr TMethod kArrayMethods[] = {
    {"concat", 0, 3}, {"join", 0, 1}, {"pop", 0, 0}, {"push", 0, 3}, {"reverse", 0, 0}, {"shift", 0, 0},
    {"slice", 0, 2}, {"sort", 0, 1}, {"splice", 0, 4}, {"toString", 0, 0}, {"unshift", 0, 3}, {"valueOf", 0, 0},
    {"add", 0, 2}, {"assign", 0, 2}, {"clear", 0, 0}, {"delete", 0, 2}, {"getKeys", 0, 0}, {"hasKey", 1, 1},
    {"removeKey", 1, 1}, {"getMethods", 0, 0}, {"getProperties", 0, 0},
};

// Call handles replace separately, and sometimes match, search and split too; those calls ignore
// these bounds.
constexpr TMethod kStringMethods[] = {
    {"charAt", 0, 1}, {"charCodeAt", 0, 1}, {"concat", 0, 3}, {"indexOf", 0, 2}, {"lastIndexOf", 0, 2},
    {"localeCompare", 0, 1}, {"match", 1, 1}, {"replace", 2, 2}, {"reverse", 0, 0}, {"search", 1, 1},
    {"sizeOf", 0, 0}, {"slice", 0, 2}, {"split", 0, 2}, {"substr", 0, 2}, {"substring", 0, 2},
    {"toLowerCase", 0, 0}, {"toUpperCase", 0, 0}, {"trim", 0, 0}, {"trimLeft", 0, 0}, {"trimRight", 0, 0},
    {"anchor", 0, 1}, {"big", 0, 0}, {"bold", 0, 0}, {"fixed", 0, 0}, {"fontcolor", 0, 1}, {"fontsize", 0, 1},
    {"italics", 0, 0}, {"link", 0, 1}, {"small", 0, 0}, {"strike", 0, 0}, {"sub", 0, 0}, {"sup", 0, 0},
    {"toString", 0, 0}, {"valueOf", 0, 0},
};

// The receiver is a parenthesised NumberValue, so it may also be a value of another type.
constexpr TMethod kNumberMethods[] = {
    {"toString", 0, 1}, {"toExponential", 0, 1}, {"toFixed", 0, 1}, {"toPrecision", 0, 1}, {"toChar", 0, 0},
};

constexpr TMethod kMathMethods[] = {
    {"abs", 1, 1}, {"ceil", 1, 1}, {"floor", 1, 1}, {"round", 1, 1}, {"sqrt", 1, 1}, {"exp", 1, 1},
    {"log", 1, 1}, {"sin", 1, 1}, {"cos", 1, 1}, {"tan", 1, 1}, {"asin", 1, 1}, {"acos", 1, 1},
    {"atan", 1, 1}, {"atan2", 2, 2}, {"max", 0, 4}, {"min", 0, 4}, {"pow", 2, 2}, {"random", 0, 0},
};

// Call builds replace on its own, with a text first and then a Callback or a text.
constexpr TMethod kRegExpMethods[] = {{"exec", 0, 1}, {"test", 0, 1}, {"replace", 2, 2}, {"split", 1, 2}};

// Read as a plain member of the chosen pattern, with no call.
constexpr const char* kRegExpProperties[] = {
    "source", "global", "ignoreCase", "multiline", "input", "index", "lastIndex", "lastMatch", "lastParen",
    "leftContext", "rightContext", "$0", "$1", "$2", "$9",
};

// Each name is written verbatim before the parenthesis, so "String.fromCharCode" becomes a member
// call.
constexpr TMethod kGlobalFunctions[] = {
    {"escape", 1, 1}, {"unescape", 1, 1}, {"encodeURI", 1, 1}, {"encodeURIComponent", 1, 1},
    {"decodeURI", 1, 1}, {"decodeURIComponent", 1, 1}, {"isFinite", 1, 1}, {"isNaN", 1, 1},
    {"parseFloat", 1, 1}, {"parseInt", 1, 2}, {"isNull", 0, 1}, {"isUndefined", 0, 1}, {"String.fromCharCode", 0, 4},
};

// The variables every program declares: arrays, texts, patterns, a number and anything else.
constexpr const char* kArrayVars[] = {"a0", "a1", "a2"};
// These names must match the var declaration at the top of Program. Mutation, Callback and
// Statement reassign them, so every statement sees what earlier ones left behind.
constexpr const char* kTextVars[] = {"s0", "s1"};
constexpr const char* kRegExpVars[] = {"r0", "r1"};
// o0 starts as an object whose toString and valueOf are callbacks, and x0, x1 and n0 may later be
// set to such values too.
constexpr const char* kAnyVars[] = {"x0", "x1", "n0", "o0"};

// A branch that would recurse checks depth against this and falls back to a leaf at or above it.
// Passing kMaxDepth, as Mutation does for Value, asks for leaves only.
constexpr int kMaxDepth = 3;

// ---- The generator ----------------------------------------------------------------------------------------------

class TGenerator
{
public:
    // c is a reference, so every draw in this generator advances the caller's TChoices.
    TGenerator(TChoices& choices, const TProgramOptions& options) : c(choices), m_Options(options) {}

    std::string Program();

private:
    // True when the construct that meets the known fault is to be left out.
    [[maybe_unused]] bool Avoid(int fault) const
    {
        // While kKnownFaults is empty its size is 0, so this is false for every index even when
        // AvoidKnownFaults is set.
        return m_Options.AvoidKnownFaults && fault < static_cast<int>(std::size(kKnownFaults));
    }

    // Leaves.
    std::string Number() { return c.Pick(kNumbers); }
    static std::string Quote(std::string_view text);
    std::string Text() { return Quote(c.Pick(kTexts)); }
    std::string WideText();
    std::string PatternText();
    std::string FormatText();
    std::string PictureText();
    std::string NestedArray();

    // Expressions.
    std::string Value(int depth);
    std::string TextValue(int depth);
    std::string NumberValue(int depth);
    std::string Arguments(const TMethod& method, int depth, bool text_first = false);
    std::string Call(int depth);
    std::string Callback(int depth);

    // Statements.
    std::string Mutation();
    std::string Statement(int depth);

    TChoices& c;
    TProgramOptions m_Options;
};

// A string literal of the text. A double-byte character is copied whole, so a second byte "\\" stays as it is. A
// lead byte without a second byte stays alone, unless an escape is written after it: the escape's "\\" would be
// read as its second byte, so it becomes "?".
std::string TGenerator::Quote(std::string_view text)
{
    // These are the CP932 trail-byte ranges; 0x7F and 0xFD to 0xFF are not among them.
    auto trail = [](unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); };
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        // A following backslash needs no case of its own: 0x5C passes trail, so this branch copies
        // the pair.
        if (IsCp932LeadByte(b) && i + 1 < text.size() && trail(next)) {
            out += text.substr(i, 2);
            ++i;
        } else if (IsCp932LeadByte(b) && (next == '"' || next == '\r' || next == '\n')) {
            out += '?';
        } else if (b == '"' || b == '\\') {
            out += '\\';
            out += static_cast<char>(b);
        } else if (b == '\r') {
            // CR and LF become escapes, so the literal and the statement holding it stay on one
            // line of the program.
            out += "\\r";
        } else if (b == '\n') {
            out += "\\n";
        } else {
            out += static_cast<char>(b);
        }
    }
    return out + "\"";
}

std::string TGenerator::WideText()
{
    // length is drawn first, then both characters, then the layout, so the input bytes are read in
    // that order.
    int length = c.Pick(kTextLengths);
    std::string wide = c.Pick(kWideChars);
    std::string narrow = c.Pick(kNarrowChars);
    std::string text;
    switch (c.Below(5)) {
    // With length 1, cases 0 and 1 both give the double-byte character alone.
    case 0:  // one double-byte character, then ASCII
        text = wide;
        for (int i = 1; i < length; ++i)
            text += narrow;
        break;
    case 1:  // ASCII, then one double-byte character
        for (int i = 1; i < length; ++i)
            text += narrow;
        text += wide;
        break;
    case 2:  // double-byte characters only
        for (int i = 0; i < length; ++i)
            text += wide;
        break;
    case 3:  // alternating
        for (int i = 0; i < length; ++i)
            text += i % 2 ? narrow : wide;
        break;
    default: {  // one double-byte character somewhere in the middle
        // at ranges from 0 to length - 1. With length 1 Below reads no byte and the text is the
        // single double-byte character.
        int at = static_cast<int>(c.Below(static_cast<uint32_t>(length)));
        for (int i = 0; i < length; ++i)
            text += i == at ? wide : narrow;
        break;
    }
    }
    return Quote(text);
}

std::string TGenerator::PatternText()
{
    std::string pattern;
    // One to four pieces.
    int pieces = 1 + static_cast<int>(c.Below(4));
    for (int i = 0; i < pieces; ++i)
        pattern += c.Pick(kPatternPieces);
    return Quote(pattern);
}

std::string TGenerator::FormatText()
{
    std::string format;
    int pieces = 1 + static_cast<int>(c.Below(4));
    for (int i = 0; i < pieces; ++i)
        format += c.Pick(kFormatPieces);
    return Quote(format);
}

std::string TGenerator::PictureText()
{
    std::string picture;
    int pieces = static_cast<int>(c.Below(4));
    for (int i = 0; i < pieces; ++i)
        picture += c.Pick(kPicturePieces);
    return Quote(picture);
}

// An array literal nested some levels deep.
std::string TGenerator::NestedArray()
{
    // 1000 levels give 1000 "[" and 1000 "]" around one leaf.
    constexpr int kLevels[] = {1, 2, 10, 50, 200, 1000};
    int levels = c.Pick(kLevels);
    std::string inner = c.Percent(50) ? Number() : Text();
    return std::string(static_cast<size_t>(levels), '[') + inner + std::string(static_cast<size_t>(levels), ']');
}

std::string TGenerator::TextValue(int depth)
{
    // Three of the six outcomes, and case 2 at the depth limit, give a plain Text. Case 2's Call
    // may produce a value that is not a text.
    switch (c.Below(6)) {
    case 0:
        return c.Pick(kTextVars);
    case 1:
        return WideText();
    case 2:
        if (depth < kMaxDepth)
            return Call(depth + 1);
        return Text();
    default:
        return Text();
    }
}

std::string TGenerator::NumberValue(int depth)
{
    // Percent is drawn before the depth test, so a byte is read at every depth. Value can produce
    // a value that is not a number.
    if (c.Percent(85) || depth >= kMaxDepth)
        return Number();
    return Value(depth + 1);
}

std::string TGenerator::Value(int depth)
{
    // Two of the twelve outcomes give a number literal.
    switch (c.Below(12)) {
    case 0:
    case 1:
        return Number();
    case 2:
        return Text();
    case 3:
        return WideText();
    case 4:
        return c.Pick(kOtherValues);
    case 5:
        return c.Pick(kArrayVars);
    case 6:
        return c.Pick(kTextVars);
    case 7:
        return c.Pick(kAnyVars);
    case 8:
        return c.Pick(kRegExpVars);
    case 9:
        return NestedArray();
    case 10:
        if (depth < kMaxDepth)
            return "[" + Value(depth + 1) + ", " + Value(depth + 1) + "]";
        return "[]";
    default:
        if (depth < kMaxDepth)
            return Call(depth + 1);
        return Number();
    }
}

std::string TGenerator::Arguments(const TMethod& method, int depth, bool text_first)
{
    // Example: splice (0 to 4) draws Below(5). hasKey (1 to 1) draws Below(1), reads no byte and
    // always passes one argument.
    int count = method.min_args + static_cast<int>(c.Below(static_cast<uint32_t>(method.max_args - method.min_args + 1)));
    if (c.Percent(5))
        count += 1 + static_cast<int>(c.Below(3));  // surplus arguments
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += ", ";
        // text_first affects only the first argument, so a call that draws no arguments gets no
        // text.
        if (i == 0 && text_first)
            out += TextValue(depth);
        else
            out += c.Percent(60) ? NumberValue(depth) : Value(depth);
    }
    return out;
}

// A function literal that changes what the built-in calling it works on (the shared variables, its own
// arguments), may call built-ins on the same values again, and then returns an awkward value or throws.
std::string TGenerator::Callback(int depth)
{
    // Statements run inside a callback that change its own arguments object or copy it out to x.
    constexpr const char* kArgumentChanges[] = {
        "arguments.length = 0;", "arguments.push(arguments);", "arguments[0] = a0;", "arguments.clear();",
        "arguments.splice(0, 1, a1, a1);", "x = arguments;",
    };
    // Ways out of a callback that unwind through the built-in that called it: an exit, recursion until the stack
    // runs low, a syntax error in eval, and event-loop calls.
    constexpr const char* kDisruptions[] = {
        "exit(3);", "deep(0);", "eval(\"(\");", "doEvents();", "eventLoop();", "terminate();", "sleep(1);",
    };
    std::string body;
    // Zero to three parts. Each part is sometimes a disruption; otherwise two of the five outcomes
    // and case 2 at the depth limit give a Mutation.
    int parts = static_cast<int>(c.Below(4));
    for (int i = 0; i < parts; ++i) {
        if (c.Percent(4)) {
            body += std::string(c.Pick(kDisruptions)) + " ";
            continue;
        }
        switch (c.Below(5)) {
        case 2:
            body += depth < kMaxDepth ? "x1 = " + Call(depth + 1) + "; " : Mutation() + " ";
            break;
        case 3:
            body += std::string(c.Pick(kArgumentChanges)) + " ";
            break;
        case 4:
            // The call is built at kMaxDepth, so its operands are leaves. Quote turns it into a
            // string literal for eval to parse at run time.
            body += "x0 = eval(" + Quote(Call(kMaxDepth)) + "); ";
            break;
        default:
            body += Mutation() + " ";
            break;
        }
    }
    // x, y and m are the parameter names that kThrown and kReturns refer to.
    if (c.Percent(8)) {
        constexpr const char* kThrown[] = {"x", "\"thrown\"", "a0", "1"};
        return "function(x, y, m) { " + body + "throw " + c.Pick(kThrown) + "; }";
    }
    constexpr const char* kReturns[] = {"x - y", "y - x", "0", "1", "-1", "NaN", "[][0]", "null", "x", "m",
                                        "\"\"", "\"$1$&\"", "a0", "x < y", "1/0"};
    // Percent is drawn first, so a byte is read even at the depth limit, where the result always
    // comes from kReturns.
    std::string result = c.Percent(20) && depth < kMaxDepth ? Value(depth + 1) : c.Pick(kReturns);
    return "function(x, y, m) { " + body + "return " + result + "; }";
}

std::string TGenerator::Call(int depth)
{
    // Array and String methods each take two of the eleven outcomes.
    switch (c.Below(11)) {
    case 0:
    case 1: {  // an array method
        // Percent picks between a shared array variable and any parenthesised value.
        std::string array = c.Percent(80) ? c.Pick(kArrayVars) : "(" + Value(depth) + ")";
        const TMethod* method = &c.Pick(kArrayMethods);
        if (std::string_view(method->name) == "sort" && c.Percent(70))
            return array + ".sort(" + Callback(depth) + ")";
        return array + "." + method->name + "(" + Arguments(*method, depth) + ")";
    }
    case 2:
    case 3: {  // a String method
        std::string text = TextValue(depth);
        const TMethod& method = c.Pick(kStringMethods);
        std::string_view name = method.name;
        // Exactly two arguments are passed whatever the table says. The pattern is a RegExp
        // variable or a text, and the replacement is a Callback or a text.
        if (name == "replace") {
            std::string pattern = c.Percent(60) ? std::string(c.Pick(kRegExpVars)) : TextValue(depth);
            std::string with = c.Percent(50) ? Callback(depth) : TextValue(depth);
            return "(" + text + ").replace(" + pattern + ", " + with + ")";
        }
        // A RegExp variable is the only argument, and split sometimes gets a number as its limit.
        if ((name == "match" || name == "search" || name == "split") && c.Percent(60))
            return "(" + text + ")." + method.name + "(" + c.Pick(kRegExpVars) +
                   (name == "split" && c.Percent(50) ? ", " + NumberValue(depth) : std::string()) + ")";
        return "(" + text + ")." + method.name + "(" + Arguments(method, depth) + ")";
    }
    case 4: {  // a Number method
        const TMethod& method = c.Pick(kNumberMethods);
        return "(" + NumberValue(depth) + ")." + method.name + "(" + Arguments(method, depth) + ")";
    }
    case 5: {
        const TMethod& method = c.Pick(kMathMethods);
        return std::string("Math.") + method.name + "(" + Arguments(method, depth) + ")";
    }
    case 6: {  // a RegExp method or property
        // A shared pattern or a new RegExp built from a generated pattern and one of kFlags.
        std::string re = c.Percent(80) ? std::string(c.Pick(kRegExpVars))
                                       : "new RegExp(" + PatternText() + ", " + Quote(c.Pick(kFlags)) + ")";
        if (c.Percent(25))
            return re + "." + c.Pick(kRegExpProperties);
        const TMethod& method = c.Pick(kRegExpMethods);
        if (std::string_view(method.name) == "replace")
            return re + ".replace(" + TextValue(depth) + ", " + (c.Percent(50) ? Callback(depth) : TextValue(depth)) +
                   ")";
        // With text_first set, exec, test and split get a text as their first argument whenever
        // the drawn count is above zero.
        return re + "." + method.name + "(" + Arguments(method, depth, true) + ")";
    }
    case 7: {  // format and its relatives
        std::string args = FormatText();
        // The format text comes first, followed by zero to four values.
        int count = static_cast<int>(c.Below(5));
        for (int i = 0; i < count; ++i)
            args += ", " + (c.Percent(70) ? NumberValue(depth) : Value(depth));
        constexpr const char* kNames[] = {"format", "sprintf"};
        return std::string(c.Pick(kNames)) + "(" + args + ")";
    }
    case 8:
        // The picture is sometimes replaced by an arbitrary value, and the second argument is the
        // number to format.
        return "formatFloat(" + (c.Percent(80) ? PictureText() : Value(depth)) + ", " + NumberValue(depth) + ")";
    case 9: {
        const TMethod& method = c.Pick(kGlobalFunctions);
        // Only functions that need an argument can get a text first; the others draw all arguments
        // from NumberValue or Value.
        return std::string(method.name) + "(" + Arguments(method, depth, method.min_args > 0 && c.Percent(60)) + ")";
    }
    default: {  // a subscript or a comparison
        // target is drawn before the branch. The comparison branch uses two fresh Values as its
        // operands.
        std::string target = c.Percent(50) ? std::string(c.Pick(kArrayVars)) : TextValue(depth);
        if (c.Percent(50))
            return "(" + target + ")[" + NumberValue(depth) + "]";
        constexpr const char* kOperators[] = {"<", "<=", ">", ">=", "==", "!=", "===", "+", "-", "*", "%"};
        return "(" + Value(depth) + " " + c.Pick(kOperators) + " " + Value(depth) + ")";
    }
    }
}

// A statement that changes the shared variables: the arrays, texts and patterns that built-ins are working on.
std::string TGenerator::Mutation()
{
    // The array is drawn before the switch, so every case reads its byte even when it uses another
    // variable.
    std::string array = c.Pick(kArrayVars);
    switch (c.Below(14)) {
    case 0:
        return array + ".length = " + (c.Percent(70) ? std::string(c.Percent(50) ? "0" : "1") : Number()) + ";";
    case 1:
        return array + ".push(" + c.Pick(kArrayVars) + ");";
    case 2:
        // Stores the array in its own first element.
        return array + "[0] = " + array + ";";
    case 3:
        return array + ".clear();";
    case 4:
        return array + ".splice(0, " + Number() + ");";
    case 5:
        return array + ".shift();";
    case 6:
        return array + ".unshift(" + Value(kMaxDepth) + ", " + Value(kMaxDepth) + ");";
    case 7:
        return array + "[" + Number() + "] = " + Value(kMaxDepth) + ";";
    case 8:
        return std::string(c.Pick(kTextVars)) + " = " + (c.Percent(50) ? WideText() : Text()) + ";";
    case 9:
        return std::string(c.Pick(kRegExpVars)) + ".source = " + PatternText() + ";";
    case 10: {
        constexpr const char* kSwitches[] = {"global", "ignoreCase", "multiline"};
        std::string re = c.Pick(kRegExpVars);
        const char* what = c.Pick(kSwitches);
        // Example: r1 and global give "r1.global = !r1.global;".
        return re + "." + what + " = !" + re + "." + what + ";";
    }
    case 11:
        return std::string(c.Pick(kAnyVars)) + " = " + Value(kMaxDepth) + ";";
    case 12:
        // Wraps the array in a new one-element array held by the same variable.
        return array + " = [" + array + "];";
    default:
        return "delete " + array + "[" + Number() + "];";
    }
}

std::string TGenerator::Statement(int depth)
{
    // Five of the twelve outcomes build a statement around one Call at depth 0.
    switch (c.Below(12)) {
    case 0:
    case 1:
        return std::string(c.Pick(kAnyVars)) + " = " + Call(0) + ";";
    case 2:
    case 3:
    case 4:
        return "println(" + Call(0) + ");";
    case 5:
        return Mutation();
    case 6:
        // depth allows two nested loops at most, and their counters are named i0 and i1 so they
        // differ. Two loops of 100 run the inner statement 10000 times.
        if (depth < 2) {
            constexpr const char* kCounts[] = {"2", "3", "10", "100"};
            std::string i = "i" + std::to_string(depth);
            return "for (var " + i + " = 0; " + i + " < " + c.Pick(kCounts) + "; " + i + "++) { " +
                   Statement(depth + 1) + " }";
        }
        return Mutation();
    case 7: {  // a nest built by a loop
        // Each pass wraps the array in one more level, so 5000 passes leave it nested 5000 deep
        // before the Call is printed.
        constexpr int kLevels[] = {2, 30, 1000, 5000};
        int levels = c.Pick(kLevels);
        std::string array = c.Pick(kArrayVars);
        return "for (var k = 0; k < " + std::to_string(levels) + "; k++) " + array + " = [" + array + "]; println(" +
               Call(0) + ");";
    }
    case 8:
        return "println(eval(" + Quote(Call(0)) + "));";
    case 9: {  // for-in over a value that the body changes
        // The targets include texts, a pattern and a number variable, not only arrays and objects.
        constexpr const char* kTargets[] = {"a0", "a1", "a2", "o0", "s0", "x0", "r0"};
        return std::string("for (var k in ") + c.Pick(kTargets) + ") { " + Mutation() +
               (c.Percent(50) ? " println(k);" : "") + " }";
    }
    case 10: {  // a built-in method called through a script function's this, given by call or apply
        constexpr const char* kMethods[] = {"push", "concat", "sort", "splice", "join", "replace", "split",
                                            "exec", "charAt", "slice", "toFixed", "indexOf", "unshift"};
        // The built-in is reached through this. apply passes a shared array as the argument list;
        // call passes three single values as this, p and q.
        std::string f = std::string("(function(p, q) { return this.") + c.Pick(kMethods) + "(p, q); })";
        if (c.Percent(50))
            return "println(" + f + ".apply(" + Value(1) + ", " + c.Pick(kArrayVars) + "));";
        return "println(" + f + ".call(" + Value(1) + ", " + Value(1) + ", " + Value(1) + "));";
    }
    default:
        // The array that is sorted and the array that is printed are drawn separately, so they may
        // differ.
        return std::string(c.Pick(kArrayVars)) + ".sort(" + Callback(0) + "); println(" + c.Pick(kArrayVars) + ");";
    }
}

std::string TGenerator::Program()
{
    // Every name in the variable tables is declared here, and deep recurses with no base case for
    // kDisruptions' "deep(0);".
    std::string p = "var a0, a1, a2, s0, s1, r0, r1, n0, x0, x1, o0;\n";
    p += "function deep(n) { return deep(n + 1) + 1; }\n";
    p += "s0 = " + WideText() + "; s1 = " + Text() + ";\n";
    p += "r0 = new RegExp(" + PatternText() + ", " + Quote(c.Pick(kFlags)) + "); r1 = /(a)|\\d/g; n0 = " + Number() +
         ";\n";
    p += "a0 = [" + Value(1) + ", " + Value(1) + "]; a1 = [" + Value(1) + ", " + Value(1) + ", " + Value(1) +
         "]; a2 = [a0, a1];\n";
    p += "x0 = " + Value(1) + "; x1 = " + Value(1) + ";\n";
    // Both callbacks are built at kMaxDepth, so their bodies hold no nested calls. They run
    // whenever the script converts o0.
    p += "o0 = {toString: " + Callback(kMaxDepth) + ", valueOf: " + Callback(kMaxDepth) + "};\n";
    // One to MaxStatements statements; when MaxStatements is 1 or less, Below returns 0 and one
    // statement is made. The loop also stops early once c.Spent() is true.
    int statements = 1 + static_cast<int>(c.Below(static_cast<uint32_t>(m_Options.MaxStatements)));
    for (int i = 0; i < statements && !c.Spent(); ++i)
        p += "try { " + Statement(0) + " } catch (e) { println(\"E\"); }\n";
    return p;
}

}  // namespace

std::string GenerateProgram(TChoices& choices, const TProgramOptions& options)
{
    // The generator lasts one call, but choices keeps its read position for the caller.
    TGenerator generator(choices, options);
    return generator.Program();
}

std::string KnownFaultList()
{
    std::string out;
    for (const TKnownFault& f : kKnownFaults)
        out += std::string(f.left_out) + ": " + f.fault + "\n";
    // While kKnownFaults is empty, the result is "none\n".
    return out.empty() ? "none\n" : out;
}

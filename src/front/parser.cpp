// parser.cpp - recursive descent from tokens to the syntax tree: statements, expressions, classes, imports, pragmas.
#include "front/parser.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/errors.h"
#include "front/lexer.h"
#include "platform/codepage.h"

namespace fs = std::filesystem;

// The lexer's operator codes are the node kinds of their operators.
static constexpr bool SameCode(int a, int b)
{
    return a == b;
}
// The parser casts OperatorKind() straight to TJExprKind in ParseAssignment, ParseUnary,
// ParsePostfix and BinaryKind, so each lexer code must equal its node kind; these checks stop the
// build when the two enumerations drift apart.
static_assert(SameCode(opAdd, ekAdd) && SameCode(opMod, ekMod) && SameCode(opAssign, ekAssign) &&
              SameCode(opOrAssign, ekOrAssign));
// ParsePostfix turns the lexer's prefix code into a postfix kind by adding ekPostInc - ekPreInc,
// so the increment and decrement codes are checked on both sides.
static_assert(SameCode(opPreInc, ekPreInc) && SameCode(opPreDec, ekPreDec) && SameCode(opPostInc, ekPostInc) &&
              SameCode(opPostDec, ekPostDec));
// BinaryKind steps from a short-circuit code to the evaluate-both kind with ++op, so both members
// of each pair must keep their node-kind values.
static_assert(SameCode(opLogicalOr, ekLogicalOr) && SameCode(opLogicalOrFull, ekLogicalOrFull) &&
              SameCode(opLogicalAnd, ekLogicalAnd) && SameCode(opLogicalAndFull, ekLogicalAndFull));
static_assert(SameCode(opNot, ekNot) && SameCode(opBitNot, ekBitNot) && SameCode(opShl, ekShl) &&
              SameCode(opBitOr, ekBitOr) && SameCode(opStrictNotEqual, ekStrictNotEqual));

namespace {

constexpr int kPragmaBuckets = 17;

// Messages for Error, which adds ": " and "Text( token )" after them; the file-related ones also
// get the file name appended before the call.
constexpr const char* kNotFoundCatch = "not found catch-statement";
constexpr const char* kNeedConstant = "need constant expression.";
constexpr const char* kFileNotFound = "file not found: ";
constexpr const char* kCannotOpen = "can not open: ";
constexpr const char* kImportCycle = "import cycle: ";
constexpr const char* kNestingTooDeep = "nesting too deep";
constexpr const char* kImportsTooDeep = "imports nested too deep";

constexpr const char* kShortCircuitPragma = "SHORT_CIRCUIT";
constexpr const char* kVersion7Pragma = "VERSION7";
constexpr std::string_view kLibraryExtension = ".qvs";
// ParseFunctionText wraps its text between these two pieces, so "a + 1" is parsed as the source
// "function(){return a + 1 ;}".
constexpr std::string_view kFunctionTextHead = "function(){return ";
constexpr std::string_view kFunctionTextTail = " ;}";
// The UTF-8 byte-order mark, removed by ReadLibrary before conversion.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Precedence of the two-operand operators, by token; 0 for tokens that are none. ORDER: lowest first.
int BinaryPrecedence(int token)
{
    // Used by ParseBinary: for "a + b * c", "+" gives 9 and "*" gives 10, so the right operand of
    // "+" is parsed with minimum 10 and takes "b * c" whole. A token with 0 ends the climb.
    switch (token) {
    case tkLogicalOr: return 1;
    case tkLogicalAnd: return 2;
    case tkBitOr: return 3;
    case tkBitXor: return 4;
    case tkBitAnd: return 5;
    case tkEquality: return 6;
    case tkRelational: return 7;
    case tkShift: return 8;
    case tkAdditive: return 9;
    case tkMultiplicative: return 10;
    default: return 0;
    }
}

bool IsRegularFile(const std::string& path)
{
    // The error_code overload turns a missing or unreadable path into false instead of an
    // exception.
    std::error_code ec;
    return fs::is_regular_file(fs::path(path), ec);
}

std::string CanonicalPath(const std::string& path)
{
    std::error_code ec;
    // On failure the path is kept as given, so the cycle check then compares the spellings as
    // written.
    fs::path p = fs::weakly_canonical(fs::path(path), ec);
    return ec ? path : p.string();
}

// Lines joined with CR LF, each line ending with one (line ends may be CR LF, LF or CR).
std::string JoinLines(std::string_view text)
{
    std::string out;
    // One extra byte per sixteen is reserved for the CRs added to LF-only text.
    out.reserve(text.size() + text.size() / 16);
    size_t i = 0;
    while (i < text.size()) {
        // Traced: "a\r\nb\rc" gives "a\r\n", then "b\r\n", then "c\r\n" from the tail; an empty
        // text gives empty output, and a text ending in a line end gets no extra empty line.
        size_t end = text.find_first_of("\r\n", i);
        if (end == std::string_view::npos) {
            out.append(text, i);
            out += "\r\n";
            break;
        }
        out.append(text, i, end - i);
        out += "\r\n";
        // A CR directly followed by LF counts as one line end; any other CR or LF counts alone, so
        // "\n\r" ends two lines.
        i = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    return out;
}

} // namespace

// Marks a level of nesting: the parse fails when the stack left is too little for one more.
class TJParser::TDepthGuard
{
public:
    explicit TDepthGuard(TJParser& parser)
    {
        // The check is made once, on entry, and the guard keeps no state, so nesting is measured
        // by the native stack in use rather than by a counter. Error throws, so on failure the
        // guard is never constructed.
        if (StackPointer() < NativeStackLimit() + kParseStackReserve)
            parser.Error(kNestingTooDeep);
    }
    // Copying is removed so a guard exists only as a named local for one level.
    TDepthGuard(const TDepthGuard&) = delete;
    TDepthGuard& operator=(const TDepthGuard&) = delete;
};

TJParser::TJParser() : m_Lex(std::make_unique<TJLex>()), m_Pragmas(kPragmaBuckets) {}

TJParser::~TJParser() = default;

void TJParser::SetDebugHandler(std::function<void(const std::string&)> handler)
{
    // The handler is the lexer's, called once for each token it delivers.
    m_Lex->SetDebugHandler(std::move(handler));
}

bool TJParser::FindPragma(std::string_view name, int32_t& value) const
{
    const int32_t* found = m_Pragmas.Find(name);
    value = found ? *found : 0;
    return found != nullptr;
}

void TJParser::Reset()
{
    m_Lex->Reset();
    m_Program = nullptr;
    // Clears the tree root, the compiled import units and both node factories.
    m_Units.clear();
    m_Exprs.Clear();
    m_Statements.Clear();
    m_Pragmas.Clear();
    m_Scopes.clear();
    // Entries up to m_InheritedFiles came from the importing parser and stay, so import cycles
    // through earlier units are still caught after Reset; only copied texts opened by this parse
    // are dropped.
    m_OpenFiles.resize(m_InheritedFiles);
    m_Assignable = false;
    m_FullLogic = false;
    m_ForInValues = false;
}

bool TJParser::Compile(std::string_view namespace_name)
{
    Reset();
    // m_Source is not touched by Reset, so the text set before Compile is the one parsed.
    m_Lex->SetSource(m_Source);
    return ParseUnit(namespace_name);
}

bool TJParser::ParseUnit(std::string_view namespace_name)
{
    // Loads the first token; every parse method expects the current token to be the first one it
    // has not consumed.
    Advance();
    // An empty namespace name gives a root without an identifier; an import unit gets its
    // library's name here.
    TJStatement* root =
        m_Statements.Make(skUnit, 1, namespace_name.empty() ? nullptr : m_Exprs.MakeIdentifier(namespace_name));
    // The root is the scope that top-level functions and classes record in their Third field.
    m_Scopes.push_back(root);
    TJStatement* first = nullptr;
    TJStatement* last = nullptr;
    for (;;) {
        TJStatement* item = ParseItem();
        if (!item)
            break; // the first token that starts nothing ends the unit; the rest is not looked at
        TJStatementFactory::Link(last, item);
        if (!first)
            first = item;
        last = item;
    }
    m_Scopes.pop_back();
    root->Body = first;
    // A source that is empty, or whose first token starts nothing, leaves m_Program null and
    // Compile false.
    m_Program = first ? root : nullptr;
    return first != nullptr;
}

TJStatement* TJParser::ParseItem()
{
    // Classes and imports are taken only at this level, by ParseUnit and ParseEntry;
    // ParseStatement has no case for them, so inside a block they fail.
    if (Tok() == tkClass)
        return ParseClass();
    if (Tok() == tkImport)
        return ParseImport();
    return ParseStatement();
}

TJExpr* TJParser::ParseFunctionText(std::string_view text)
{
    std::string source;
    source.reserve(kFunctionTextHead.size() + text.size() + kFunctionTextTail.size());
    source.append(kFunctionTextHead).append(text).append(kFunctionTextTail);
    m_Lex->SetSource(source);
    m_Scopes.push_back(nullptr); // evaluated text has no enclosing scope of its own
    // The guard pops the null scope even when ParseFunctionExpression throws, so the scope stack
    // is left as found.
    struct TPop {
        std::vector<TJStatement*>& scopes;
        ~TPop() { scopes.pop_back(); }
    } pop{m_Scopes};
    Advance();
    // Only the function is parsed; tokens after its closing brace are not looked at.
    return ParseFunctionExpression();
}

TJStatement* TJParser::StartEntries()
{
    // Starts an empty program that entries are parsed against; ParseEntry calls this itself on
    // first use.
    Reset();
    m_Lex->SetSource(std::string_view());
    m_Program = m_Statements.Make(skUnit, 1, nullptr);
    return m_Program;
}

TJStatement* TJParser::ParseEntry(std::string_view text, bool& incomplete)
{
    // incomplete is set only when the syntax error lies at the end of the text, so the caller can
    // append more input and try again.
    incomplete = false;
    if (!m_Program)
        StartEntries();
    m_Lex->SetSource(text);
    // Every entry starts with the program root as its only scope, so functions declared in it
    // record the root as their Third.
    m_Scopes.assign(1, m_Program);
    struct TEntryMode {
        TJParser& parser;
        // While set, Expect accepts the end of the text for ";"; the destructor clears it and the
        // scopes also when parsing throws.
        explicit TEntryMode(TJParser& p) : parser(p) { parser.m_EndIsSemicolon = true; }
        ~TEntryMode()
        {
            parser.m_EndIsSemicolon = false;
            parser.m_Scopes.clear();
        }
    } entry_mode(*this);
    TJStatement* first = nullptr;
    TJStatement* last = nullptr;
    try {
        Advance();
        // Example: the entry "x = 1" parses as an expression statement, its missing ";" supplied
        // by the end of the text.
        while (Tok() != tkNone) {
            TJStatement* item = ParseItem();
            if (!item)
                Error(); // a token that starts nothing ends a program, but is a mistake in an entry
            TJStatementFactory::Link(last, item);
            if (!first)
                first = item;
            last = item;
        }
    } catch (const EJSyntaxError&) {
        // An error in front of the last token is a real mistake and propagates; one raised at the
        // end of the text, as for "if (a", means more input may complete it.
        if (Tok() != tkNone)
            throw;
        incomplete = true;
        return nullptr;
    }
    return first;
}

// ---- Tokens ------------------------------------------------------------------------------------------------------

int TJParser::Tok() const
{
    // Past the end the token reads as tkNone, which is what each loop here tests to stop.
    return m_Lex->AtEnd() ? tkNone : m_Lex->Token();
}

void TJParser::Advance()
{
    // The result of NextToken is not needed: the end shows through Tok().
    m_Lex->NextToken();
}

void TJParser::Expect(int token)
{
    // Expect checks without consuming, so callers Advance themselves; ParseDo and ParseImport rely
    // on this to keep the ";" as the current token. Only a ";" may be stood in for by the end of
    // an entry.
    if (Tok() != token && !(m_EndIsSemicolon && token == tkSemicolon && Tok() == tkNone))
        Error();
}

void TJParser::Error(std::string_view specific)
{
    std::string message;
    if (!specific.empty()) {
        message.append(specific);
        message += ": ";
    }
    // Example: Error("nesting too deep") at the token "x" gives "nesting too deep: Text( x )";
    // with no text only "Text( x )". The line is the one on which the current token ends.
    message += "Text( ";
    message += m_Lex->Text();
    message += " )";
    throw EJSyntaxError(m_Lex->Line(), std::move(message));
}

// The identifier at the current token, consumed; an error for any other token.
TJExpr* TJParser::Identifier()
{
    if (Tok() != tkIdentifier)
        Error();
    // The name is copied as CP932 text before Advance replaces the lexer's token.
    TJExpr* id = m_Exprs.MakeIdentifier(m_Lex->Text());
    Advance();
    return id;
}

// ---- Statements --------------------------------------------------------------------------------------------------

TJStatement* TJParser::ParseStatement()
{
    // Each statement level costs a depth check, so deeply nested blocks fail as a syntax error
    // instead of exhausting the stack.
    TDepthGuard depth(*this);
    switch (Tok()) {
    case tkFunction:
        return ParseFunction();
    case tkLBrace:
        return ParseBlock();
    case tkSemicolon: {
        // The record takes the line before Advance, that of the ";" itself.
        TJStatement* s = m_Statements.Make(skEmpty, m_Lex->Line());
        Advance();
        return s;
    }
    case tkIf:
        return ParseIf();
    case tkWhile:
        return ParseWhile();
    case tkFor:
        return ParseFor();
    case tkContinue:
        return ParseJump(skContinue);
    case tkBreak:
        return ParseJump(skBreak);
    case tkReturn:
        return ParseReturn();
    case tkSwitch:
        return ParseSwitch();
    case tkVar:
    case tkStatic:
    case tkGlobal:
        return ParseDeclarations();
    case tkTry:
        return ParseTry();
    case tkThrow:
        return ParseThrow();
    case tkWith:
        return ParseWith();
    case tkDo:
        return ParseDo();
    case tkAt:
        return ParsePragma();
    default:
        break;
    }
    TJExpr* e = ParseComma();
    // No expression means no statement: ParseUnit ends there, while RequireStatement and
    // ParseEntry turn it into an error.
    if (!e)
        return nullptr;
    Expect(tkSemicolon);
    // The line is read while ";" is current, so the record carries the line of its ";".
    TJStatement* s = m_Statements.Make(skExpression, m_Lex->Line(), e);
    Advance();
    return s;
}

TJStatement* TJParser::RequireStatement()
{
    TJStatement* s = ParseStatement();
    if (!s)
        Error();
    return s;
}

// "function" [name] "(" parameters ")" block. The record is on the scope stack while its parts are parsed.
TJStatement* TJParser::ParseFunction()
{
    // Consumes "function"; the record's line is therefore that of the token after it.
    Advance();
    TJStatement* func = m_Statements.Make(skFunction, m_Lex->Line());
    // Third links the function to its enclosing scope: the unit root, a class, an enclosing
    // function, or nothing for ParseFunctionText.
    func->Third = m_Scopes.empty() ? nullptr : m_Scopes.back();
    // Pushed before the name and body are parsed so nested functions and classes find this record
    // as their enclosing scope.
    m_Scopes.push_back(func);
    if (Tok() == tkIdentifier)
        func->Expression = Identifier();
    Expect(tkLParen);
    Advance();
    TJStatement* first = nullptr;
    if (Tok() == tkIdentifier) {
        TJStatement* last = nullptr;
        for (;;) {
            int line = m_Lex->Line();
            TJStatement* p = m_Statements.Make(skParameter, line, Identifier());
            TJStatementFactory::Link(last, p);
            if (!first)
                first = p;
            last = p;
            if (Tok() != tkComma)
                break;
            Advance();
            // A trailing comma, as in "(a, )", is an error.
            if (Tok() != tkIdentifier)
                Error();
        }
    } else {
        // An empty list still gets one parameter record without a name, so Body is never null.
        first = m_Statements.Make(skParameter, m_Lex->Line());
    }
    Expect(tkRParen);
    Advance();
    Expect(tkLBrace);
    TJStatement* block = ParseBlock();
    // A return of an empty value with line -1 is linked after the block, so the body is always
    // followed by a return record.
    TJStatementFactory::Link(block, m_Statements.Make(skReturn, -1, m_Exprs.MakeEmpty()));
    func->Body = first;
    func->Second = block;
    m_Scopes.pop_back();
    return func;
}

// "{" statements "}".
TJStatement* TJParser::ParseBlock()
{
    // Consumes "{"; an unterminated block reaches the end, where RequireStatement finds nothing
    // and fails.
    Advance();
    TJStatement* first = nullptr;
    TJStatement* last = nullptr;
    while (Tok() != tkRBrace) {
        TJStatement* s = RequireStatement();
        TJStatementFactory::Link(last, s);
        if (!first)
            first = s;
        last = s;
    }
    Advance();
    // Made after the "}" is consumed, so the block's line is that of the token after it.
    return m_Statements.Make(skBlock, m_Lex->Line(), nullptr, first);
}

// "(" comma-expression ")", as the head of if, while, do, switch and with.
TJExpr* TJParser::ParseParenthesised()
{
    Expect(tkLParen);
    Advance();
    // The parentheses must hold an expression: "if ()" fails here.
    TJExpr* e = RequireComma();
    Expect(tkRParen);
    Advance();
    return e;
}

TJStatement* TJParser::ParseIf()
{
    // An "else if" chain is taken in a loop (generated code has chains of thousands of clauses); the statements are
    // made from the last clause back to the first once the chain has ended, as nesting them would.
    std::vector<std::pair<TJExpr*, TJStatement*>> clauses;
    TJStatement* else_part = nullptr;
    for (;;) {
        // Consumes "if": the first one on entry, then each one after "else".
        Advance();
        TJExpr* condition = ParseParenthesised();
        clauses.emplace_back(condition, RequireStatement());
        if (Tok() != tkElse)
            break;
        Advance();
        if (Tok() != tkIf) {
            else_part = RequireStatement();
            break;
        }
    }
    for (auto clause = clauses.rbegin(); clause != clauses.rend(); ++clause)
        else_part = m_Statements.Make(skIf, m_Lex->Line(), clause->first, clause->second, else_part);
    return else_part;
}

TJStatement* TJParser::ParseWhile()
{
    Advance();
    TJExpr* condition = ParseParenthesised();
    TJStatement* body = RequireStatement();
    // Made after the body, so the record carries the line reached at the body's end.
    return m_Statements.Make(skWhile, m_Lex->Line(), condition, body);
}

// "do" statement "while" "(" expression ")", which must be followed by ";"; that ";" is left to be read as an
// empty statement.
TJStatement* TJParser::ParseDo()
{
    Advance();
    TJStatement* body = RequireStatement();
    Expect(tkWhile);
    Advance();
    TJExpr* condition = ParseParenthesised();
    // The ";" is checked but stays current, so the caller reads it next as its own empty
    // statement; at the end of an entry it may be missing.
    Expect(tkSemicolon);
    return m_Statements.Make(skDo, m_Lex->Line(), condition, body);
}

// "for" "(" init ";" [condition] ";" [step] ")" statement, or "for" "(" variable "in" object ")" statement.
TJStatement* TJParser::ParseFor()
{
    Advance();
    Expect(tkLParen);
    Advance();
    TJExpr* init;
    if (Tok() == tkVar) {
        Advance();
        // With "var" the whole comma expression is wrapped in one ekVar node, so "var i = 0, j =
        // 1" is one initialiser.
        init = m_Exprs.Make(ekVar, RequireComma());
    } else {
        init = ParseComma();
    }
    // The "in" form needs an initialiser: "for (var k in o)" gives ekVar(k) here; "for (;;)" has
    // none and goes on to the three-part form.
    if (init && Tok() == tkIn) {
        Advance();
        TJExpr* object = RequireComma();
        TJStatement* object_part = m_Statements.Make(skEmpty, m_Lex->Line(), object);
        Expect(tkRParen);
        Advance();
        TJStatement* body = RequireStatement();
        // The kind is chosen by VERSION7 at the moment this loop is parsed; the object sits in
        // Third, wrapped in an empty record.
        return m_Statements.Make(m_ForInValues ? skForInValues : skForIn, m_Lex->Line(), init, body, object_part);
    }
    Expect(tkSemicolon);
    Advance();
    TJExpr* condition = ParseComma();
    // A missing condition or step stays a null expression inside its empty record.
    TJStatement* condition_part = m_Statements.Make(skEmpty, m_Lex->Line(), condition);
    Expect(tkSemicolon);
    Advance();
    TJExpr* step = ParseComma();
    TJStatement* step_part = m_Statements.Make(skEmpty, m_Lex->Line(), step);
    Expect(tkRParen);
    Advance();
    // The step record is linked after the condition record, so Third reaches both.
    TJStatementFactory::Link(condition_part, step_part);
    TJStatement* body = RequireStatement();
    return m_Statements.Make(skFor, m_Lex->Line(), init, body, condition_part);
}

// "break" ";" and "continue" ";"; the record takes the line of the ";".
TJStatement* TJParser::ParseJump(TJStatementKind kind)
{
    Advance();
    Expect(tkSemicolon);
    TJStatement* s = m_Statements.Make(kind, m_Lex->Line());
    Advance();
    return s;
}

TJStatement* TJParser::ParseReturn()
{
    Advance();
    // A bare "return;" leaves the value null.
    TJExpr* value = ParseComma();
    Expect(tkSemicolon);
    Advance();
    return m_Statements.Make(skReturn, m_Lex->Line(), value);
}

// "switch" "(" expression ")" "{" clauses "}", at least one clause and at most one default.
TJStatement* TJParser::ParseSwitch()
{
    Advance();
    TJExpr* discriminant = ParseParenthesised();
    Expect(tkLBrace);
    Advance();
    TJStatement* first_clause = nullptr;
    TJStatement* last_clause = nullptr;
    bool had_default = false;
    while (Tok() == tkCase || Tok() == tkDefault) {
        TJExpr* value = nullptr;
        if (Tok() == tkCase) {
            Advance();
            value = ParseComma();
            // Any expression is accepted as a case value; kNeedConstant is raised only when none
            // is there.
            if (!value)
                Error(kNeedConstant);
        } else {
            // A second "default" is an error.
            if (had_default)
                Error();
            had_default = true;
            Advance();
        }
        Expect(tkColon);
        Advance();
        TJStatement* first = nullptr;
        TJStatement* last = nullptr;
        // A clause's statements run until the next label or "}"; at the end of the text
        // RequireStatement fails.
        while (Tok() != tkCase && Tok() != tkDefault && Tok() != tkRBrace) {
            TJStatement* s = RequireStatement();
            TJStatementFactory::Link(last, s);
            if (!first)
                first = s;
            last = s;
        }
        TJStatement* clause = m_Statements.Make(skCase, m_Lex->Line(), value, first);
        TJStatementFactory::Link(last_clause, clause);
        if (!first_clause)
            first_clause = clause;
        last_clause = clause;
    }
    // "switch (x) {}" is an error: at least one clause is needed.
    if (!first_clause)
        Error();
    Expect(tkRBrace);
    Advance();
    return m_Statements.Make(skSwitch, m_Lex->Line(), discriminant, first_clause);
}

// name ["=" assignment-expression]; the record takes the line after the initial value.
TJStatement* TJParser::ParseDeclarator()
{
    TJExpr* id = Identifier();
    if (Tok() == tkAssign) {
        Advance();
        // The initial value hangs on the identifier's Operand1; RequireAssignment stops at ",", so
        // "var a = 1, b" gives two declarators.
        id->Operand1 = RequireAssignment();
    }
    return m_Statements.Make(skDeclarator, m_Lex->Line(), id);
}

// ("var" | "static" | "global") declarators separated by "," then ";".
TJStatement* TJParser::ParseDeclarations()
{
    // Called only on var, static or global, so a token that is neither var nor static means
    // global.
    TJStatementKind kind = Tok() == tkVar ? skVar : (Tok() == tkStatic ? skStatic : skGlobal);
    Advance();
    TJStatement* first = nullptr;
    TJStatement* last = nullptr;
    for (;;) {
        TJStatement* d = ParseDeclarator();
        TJStatementFactory::Link(last, d);
        if (!first)
            first = d;
        last = d;
        if (Tok() != tkComma)
            break;
        Advance();
    }
    Expect(tkSemicolon);
    Advance();
    return m_Statements.Make(kind, m_Lex->Line(), nullptr, first);
}

// "try" statement ["catch" ["(" name ")"] statement] ["finally" statement], with at least one handler.
TJStatement* TJParser::ParseTry()
{
    Advance();
    TJStatement* guarded = RequireStatement();
    TJStatement* catch_clause = nullptr;
    TJStatement* finally_clause = nullptr;
    if (Tok() == tkCatch) {
        Advance();
        TJExpr* name = nullptr;
        // The parenthesised name is optional: "catch { }" leaves the name null.
        if (Tok() == tkLParen) {
            Advance();
            name = Identifier();
            Expect(tkRParen);
            Advance();
        }
        TJStatement* handler = RequireStatement();
        catch_clause = m_Statements.Make(skCatch, m_Lex->Line(), name, handler);
    }
    if (Tok() == tkFinally) {
        Advance();
        TJStatement* handler = RequireStatement();
        finally_clause = m_Statements.Make(skFinally, m_Lex->Line(), nullptr, handler);
    }
    // "try {}" alone fails with kNotFoundCatch.
    if (!catch_clause && !finally_clause)
        Error(kNotFoundCatch);
    return m_Statements.Make(skTry, m_Lex->Line(), nullptr, guarded, catch_clause, finally_clause);
}

TJStatement* TJParser::ParseThrow()
{
    Advance();
    TJExpr* value = RequireComma();
    Expect(tkSemicolon);
    Advance();
    return m_Statements.Make(skThrow, m_Lex->Line(), value);
}

TJStatement* TJParser::ParseWith()
{
    Advance();
    TJExpr* object = ParseParenthesised();
    TJStatement* body = RequireStatement();
    return m_Statements.Make(skWith, m_Lex->Line(), object, body);
}

// "@" "set" "@" name "=" expression: the expression must fold to an integer or boolean constant. No ";" needed.
TJStatement* TJParser::ParsePragma()
{
    Advance();
    // "set" is an ordinary identifier to the lexer, so it is matched by its text.
    if (Tok() != tkIdentifier || m_Lex->Text() != "set")
        Error();
    Advance();
    Expect(tkAt);
    Advance();
    if (Tok() != tkIdentifier)
        Error();
    std::string name = m_Lex->Text();
    Advance();
    Expect(tkAssign);
    Advance();
    TJExpr* e = RequireAssignment();
    // Only an expression the factories return as an ekConstant integer or boolean passes; a name
    // or a string fails with kNeedConstant.
    if (e->Kind != ekConstant || !(e->Constant.IsInteger() || e->Constant.IsBool()))
        Error(kNeedConstant);
    // A boolean counts as 1 or 0: "@set @VERSION7 = true" stores 1.
    SetPragma(name, e->Constant.IsInteger() ? e->Constant.IntValue() : (e->Constant.BoolValue() ? 1 : 0));
    return m_Statements.Make(skEmpty, m_Lex->Line());
}

void TJParser::SetPragma(const std::string& name, int32_t value)
{
    // The value is stored under any name; FindPragma reads it back.
    m_Pragmas.SetInteger(name, value);
    // The modes affect only what is parsed after this point: "@set @SHORT_CIRCUIT = 0" makes later
    // "||" and "&&" build the evaluate-both kinds, and a nonzero VERSION7 makes later for-in loops
    // skForInValues.
    if (name == kShortCircuitPragma)
        m_FullLogic = value == 0;
    else if (name == kVersion7Pragma)
        m_ForInValues = value != 0;
}

// "class" Name ["(" Base ")" | "extends" Base] "{" members "}". Without "{" after the base the declaration yields
// nothing, which ends the unit.
TJStatement* TJParser::ParseClass()
{
    Advance();
    TJStatement* cls = m_Statements.Make(skClass, m_Lex->Line());
    // Third records the enclosing scope, as for functions.
    cls->Third = m_Scopes.empty() ? nullptr : m_Scopes.back();
    TJExpr* name = Identifier();
    cls->Expression = name;
    if (Tok() == tkLParen) {
        Advance();
        // The base name hangs on the class name's Operand1 in both spellings.
        name->Operand1 = Identifier();
        Expect(tkRParen);
        Advance();
    } else if (Tok() == tkExtends) {
        Advance();
        name->Operand1 = Identifier();
    } else if (Tok() != tkLBrace) {
        // A name followed by neither "(", "extends" nor "{" is an error.
        Error();
    }
    // After a base, a missing "{" is not an error here: the null ends ParseUnit quietly and fails
    // in ParseEntry.
    if (Tok() != tkLBrace)
        return nullptr;
    Advance();
    // Pushed only once the body starts, so methods record the class as their Third.
    m_Scopes.push_back(cls);
    TJStatement* first = nullptr;
    TJStatement* last = nullptr;
    while (Tok() != tkRBrace) {
        TJStatement* member;
        switch (Tok()) {
        case tkFunction:
            member = ParseFunction();
            break;
        case tkVar:
        case tkStatic:
        case tkGlobal:
            member = ParseDeclarations();
            break;
        case tkIdentifier: {
            // A lone declarator is a declaration list of one.
            TJStatement* d = ParseDeclarator();
            // "x = 1;" in a class body therefore means the same as "var x = 1;".
            Expect(tkSemicolon);
            Advance();
            member = m_Statements.Make(skVar, m_Lex->Line(), nullptr, d);
            break;
        }
        default:
            // Any other token, including the end of the text, is an error; Error throws, so member
            // is never used unset.
            Error();
        }
        TJStatementFactory::Link(last, member);
        if (!first)
            first = member;
        last = member;
    }
    Advance();
    m_Scopes.pop_back();
    cls->Body = first;
    return cls;
}

// ---- Imports -----------------------------------------------------------------------------------------------------

bool TJParser::FindLibraryFile(std::string_view name, std::string& path) const
{
    std::string given(name);
    // The name is first tried as given, relative to the working directory.
    if (IsRegularFile(given)) {
        path = given;
        return true;
    }
    size_t slash = given.find_last_of('/');
    // Only the part after the last "/" is looked up in the library folders: "lib/x.qvs" with the
    // folder "base" is tried as "base/x.qvs".
    std::string leaf = slash == std::string::npos ? given : given.substr(slash + 1);
    // Folders are tried in order and the first regular file wins; empty entries are skipped.
    for (const std::string& folder : m_LibraryPath) {
        if (folder.empty())
            continue;
        std::string candidate = folder;
        if (candidate.back() != '/')
            candidate += '/';
        candidate += leaf;
        if (IsRegularFile(candidate)) {
            path = candidate;
            return true;
        }
    }
    return false;
}

// The library's text with CR LF line ends; a file in UTF-8 (with or without a byte-order mark) comes in the
// engine's code page.
bool TJParser::ReadLibrary(const std::string& path, std::string& text) const
{
    // Read in binary mode so line ends arrive untouched for JoinLines.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // A read error fails the import with kCannotOpen; an empty file reads as an empty text.
    if (in.bad())
        return false;
    std::string raw = bytes.str();
    // Text that is valid UTF-8 is converted to CP932; anything else is taken as CP932 already.
    if (IsValidUtf8(raw)) {
        if (raw.starts_with(kUtf8Bom))
            raw.erase(0, kUtf8Bom.size());
        raw = Utf8ToCp932(raw);
    }
    text = JoinLines(raw);
    return true;
}

// Forgets the copied texts that have been read to their end. The ";" that ended the last one is still inside it.
void TJParser::CloseFinishedCopies()
{
    size_t position = m_Lex->Position();
    // Copies nest, innermost last, so only the back can be finished. Example: a copy of 40
    // characters inserted at 100 ends at 140 and is dropped once the position passes 140.
    // Inherited entries are never dropped.
    while (m_OpenFiles.size() > m_InheritedFiles && m_OpenFiles.back().End < position)
        m_OpenFiles.pop_back();
}

// Looks for the library in the folder of the file that holds the current import: the innermost copied text still
// open around it, else this parser's own file.
bool TJParser::FindBesideImporter(const std::string& file_name, std::string& path)
{
    CloseFinishedCopies();
    // The innermost copy still open tells which file the current import was written in; outside
    // any copy it is this parser's own file.
    std::string folder = m_OpenFiles.size() > m_InheritedFiles
                             ? fs::path(m_OpenFiles.back().Path).parent_path().string()
                             : m_ScriptFolder;
    // With no known folder, the search falls to FindLibraryFile.
    if (folder.empty())
        return false;
    std::string candidate = (fs::path(folder) / file_name).string();
    if (!IsRegularFile(candidate))
        return false;
    path = std::move(candidate);
    return true;
}

// Fails when the file's text is already being compiled around the current token.
void TJParser::CheckImportCycle(const std::string& canonical, std::string_view file_name)
{
    CloseFinishedCopies();
    // Finished copies were dropped first, so copying the same file twice in a row is no cycle;
    // inherited entries make a cycle through several import units fail too.
    for (const TOpenFile& open : m_OpenFiles)
        if (open.Path == canonical)
            Error(std::string(kImportCycle) + std::string(file_name));
}

// "import" Name ";" compiles Name.qvs into a namespace unit with a parser of its own; "import" Name "." "*" ";"
// copies the file's text in after the ";". Name.qvs is looked for beside the importing file first, then by the
// library search.
TJStatement* TJParser::ParseImport()
{
    Advance();
    if (Tok() != tkIdentifier)
        Error();
    std::string name = m_Lex->Text();
    Advance();
    bool copy = false;
    if (Tok() == tkDot) {
        Advance();
        // The "*" arrives as a multiplicative token, so its operator code tells it apart from the
        // other operators of that token.
        if (Tok() != tkMultiplicative || m_Lex->OperatorKind() != opMul)
            Error();
        Advance();
        copy = true;
    }
    // The ";" stays current: the lexer position is just past it, which is where copied text goes
    // in.
    Expect(tkSemicolon);

    std::string file_name = name + std::string(kLibraryExtension);
    std::string path;
    // Beside the importing file first, then as given and in the library folders.
    if (!FindBesideImporter(file_name, path) && !FindLibraryFile(file_name, path))
        Error(std::string(kFileNotFound) + file_name);
    std::string text;
    if (!ReadLibrary(path, text))
        Error(std::string(kCannotOpen) + file_name);
    std::string canonical = CanonicalPath(path);
    // The cycle check uses the canonical path so two spellings of one file match.
    CheckImportCycle(canonical, file_name);

    if (copy) {
        size_t position = m_Lex->Position();
        // Lengths and End positions count lexer characters, not bytes, since a double-byte CP932
        // character is one unit.
        size_t length = TJLex::SourceLength(text);
        // An empty file inserts nothing and is not recorded.
        if (length > 0) {
            for (size_t i = m_InheritedFiles; i < m_OpenFiles.size(); ++i)
                m_OpenFiles[i].End += length;
            m_OpenFiles.push_back(TOpenFile{canonical, position + length});
            m_Lex->InsertText(text);
        }
        TJStatement* s = m_Statements.Make(skEmpty, m_Lex->Line());
        // Reads the first token of the copied text, or what followed the import if nothing was
        // inserted.
        Advance();
        return s;
    }

    // The nesting count passes from parent to child, so a chain of separate-unit imports stops at
    // kMaxImportNesting levels.
    if (m_ImportNesting + 1 >= kMaxImportNesting)
        Error(kImportsTooDeep);
    auto unit = std::make_unique<TJParser>();
    // The child sees every file open here, plus the imported one, as inherited; their End does not
    // matter, as inherited entries are never closed.
    for (const TOpenFile& open : m_OpenFiles)
        unit->m_OpenFiles.push_back(TOpenFile{open.Path, 0});
    unit->m_OpenFiles.push_back(TOpenFile{canonical, 0});
    unit->m_InheritedFiles = unit->m_OpenFiles.size();
    unit->m_ImportNesting = m_ImportNesting + 1;
    // The child looks for its own imports beside the imported file first.
    unit->m_ScriptFolder = fs::path(canonical).parent_path().string();
    unit->SetSource(std::move(text));
    // A syntax error in the library propagates from here with the library's line; a library with
    // no items gives an empty statement instead.
    bool compiled = unit->Compile(name);
    TJStatement* item = compiled ? unit->Program() : m_Statements.Make(skEmpty, m_Lex->Line());
    // The returned tree was built by the child's factories, so the child parser is kept until
    // Reset.
    m_Units.push_back(std::move(unit));
    Advance();
    return item;
}

// ---- Expressions -------------------------------------------------------------------------------------------------

// assignment ("," assignment)*, left-associative.
TJExpr* TJParser::ParseComma()
{
    // Null means no expression starts here, which lets callers treat it as optional.
    TJExpr* e = ParseAssignment();
    if (!e)
        return nullptr;
    while (Tok() == tkComma) {
        Advance();
        // Left-associative: "a, b, c" builds Comma(Comma(a, b), c).
        e = m_Exprs.Make(ekComma, e, RequireAssignment());
    }
    return e;
}

TJExpr* TJParser::RequireComma()
{
    TJExpr* e = ParseComma();
    if (!e)
        Error();
    return e;
}

// conditional [("=" | op=) assignment], right-associative. The "=" is taken only when the left side has a name,
// member, call or index among its operands; otherwise it is left for the caller, which fails on it.
TJExpr* TJParser::ParseAssignment()
{
    TDepthGuard depth(*this);
    // Cleared before each assignment level; ParsePrimary and ParsePostfix set it while reading the
    // left side.
    m_Assignable = false;
    TJExpr* left = ParseConditional();
    if (!left)
        return nullptr;
    // Example: "a = b = 1" takes "=" after a and recurses for "b = 1"; for "(a) = 1" or "1 = 2"
    // the flag is false, the "=" is left unread and the statement's Expect(";") fails on it.
    if ((Tok() == tkAssign || Tok() == tkCompoundAssign) && m_Assignable) {
        // The compound operators' codes are their node kinds, e.g. opOrAssign is ekOrAssign.
        auto kind = static_cast<TJExprKind>(m_Lex->OperatorKind());
        Advance();
        return m_Exprs.Make(kind, left, RequireAssignment());
    }
    return left;
}

TJExpr* TJParser::RequireAssignment()
{
    TJExpr* e = ParseAssignment();
    if (!e)
        Error();
    return e;
}

// binary ["?" comma ":" conditional], right-associative.
TJExpr* TJParser::ParseConditional()
{
    TJExpr* condition = ParseBinary(1);
    if (!condition || Tok() != tkQuestion)
        return condition;
    Advance();
    // The middle part is a full comma expression, the last only a conditional, so "a ? b : c, d"
    // ends the conditional before the comma.
    TJExpr* then_value = RequireComma();
    Expect(tkColon);
    Advance();
    // Chains like "a ? b : c ? d : e" recurse once per link, so each link is depth-checked.
    TDepthGuard depth(*this);
    TJExpr* else_value = ParseConditional();
    if (!else_value)
        Error();
    return m_Exprs.MakeConditional(condition, then_value, else_value);
}

// The node kind of the two-operand operator at the current token.
int TJParser::BinaryKind() const
{
    int op = m_Lex->OperatorKind();
    // Only under "@set @SHORT_CIRCUIT = 0", which sets m_FullLogic.
    if ((Tok() == tkLogicalOr || Tok() == tkLogicalAnd) && m_FullLogic)
        ++op; // the evaluate-both kinds follow the short-circuit ones
    return op;
}

// The two-operand levels from "||" to "*", by precedence climbing; each level is left-associative.
TJExpr* TJParser::ParseBinary(int min_precedence)
{
    TJExpr* left = ParseUnary();
    if (!left)
        return nullptr;
    for (;;) {
        int precedence = BinaryPrecedence(Tok());
        // Precedence 0 means the token is no binary operator; a lower one belongs to a caller
        // further up.
        if (precedence == 0 || precedence < min_precedence)
            return left;
        auto kind = static_cast<TJExprKind>(BinaryKind());
        Advance();
        // Parsing the right side at precedence + 1 makes each level left-associative: "a - b - c"
        // takes only b as the right of the first "-", giving (a - b) - c.
        TJExpr* right = ParseBinary(precedence + 1);
        if (!right)
            Error();
        left = m_Exprs.MakeBinary(kind, left, right);
    }
}

// Prefix ++ -- + - ! ~, right-associative.
TJExpr* TJParser::ParseUnary()
{
    TJExprKind kind;
    switch (Tok()) {
    case tkIncDec:
    case tkUnary:
        kind = static_cast<TJExprKind>(m_Lex->OperatorKind());
        break;
    case tkAdditive:
        // "+" and "-" share the additive token; in front of an operand they are unary plus and
        // minus.
        kind = m_Lex->OperatorKind() == opAdd ? ekPlus : ekMinus;
        break;
    default:
        return ParsePostfix();
    }
    // Chains such as "- - - x" recurse once per operator, so each is depth-checked.
    TDepthGuard depth(*this);
    Advance();
    TJExpr* operand = ParseUnary();
    if (!operand)
        Error();
    return m_Exprs.MakeUnary(kind, operand);
}

// A primary followed by calls, indexing, members and postfix ++ --.
TJExpr* TJParser::ParsePostfix()
{
    TJExpr* e = ParsePrimary();
    if (!e)
        return nullptr;
    for (;;) {
        switch (Tok()) {
        case tkLParen:
        case tkLBracket:
            // Both "(" and "[" after an operand build an ekCall with the argument list; the result
            // counts as an assignment target.
            e = m_Exprs.Make(ekCall, e, ParseArguments());
            m_Assignable = true;
            break;
        case tkDot: {
            Advance();
            TJExpr* name = Identifier();
            // A member followed by an argument list becomes one method call node.
            if (Tok() == tkLParen || Tok() == tkLBracket)
                e = m_Exprs.MakeMethodCall(e, name, ParseArguments());
            else
                e = m_Exprs.Make(ekMember, e, name);
            m_Assignable = true;
            break;
        }
        case tkIncDec:
            // Adding ekPostInc - ekPreInc turns the prefix code the lexer gives into the postfix
            // kind, so ++ after an operand builds ekPostInc.
            e = m_Exprs.Make(static_cast<TJExprKind>(m_Lex->OperatorKind() + (ekPostInc - ekPreInc)), e);
            Advance();
            break;
        default:
            return e;
        }
    }
}

// "(" or "[" arguments, closed by ")" or "]": assignment-expressions separated by ","; none for an empty list.
TJExpr* TJParser::ParseArguments()
{
    Advance();
    // An empty list stays null.
    TJExpr* list = nullptr;
    if (Tok() != tkRParen && Tok() != tkRBracket) {
        for (;;) {
            // Each argument is a full assignment expression and "," only separates, so "f(a, )"
            // fails in RequireAssignment.
            list = m_Exprs.MakeList(list, RequireAssignment());
            if (Tok() != tkComma)
                break;
            Advance();
        }
    }
    if (Tok() != tkRParen && Tok() != tkRBracket)
        Error();
    Advance();
    return list;
}

TJExpr* TJParser::ParsePrimary()
{
    // Only a name or a member, call or index of the outermost expression makes an assignment target; what is
    // inside parentheses, literals and operands of typeof, void, delete and new does not count.
    bool assignable = m_Assignable;
    TJExpr* e;
    switch (Tok()) {
    case tkLParen:
        Advance();
        e = RequireComma();
        Expect(tkRParen);
        Advance();
        break;
    case tkTypeof:
    case tkVoid: {
        TJExprKind kind = Tok() == tkTypeof ? ekTypeof : ekVoid;
        Advance();
        if (Tok() == tkLParen) {
            Advance();
            e = RequireComma();
            Expect(tkRParen);
            Advance();
        } else {
            // Without parentheses the operand is a whole comma expression: "typeof a, b" applies
            // to "a, b".
            e = RequireComma();
        }
        e = m_Exprs.Make(kind, e);
        break;
    }
    case tkDelete:
        Advance();
        e = m_Exprs.Make(ekDelete, RequireComma());
        break;
    case tkLBrace:
        e = ParseObjectLiteral();
        break;
    case tkLBracket:
        e = ParseArrayLiteral();
        break;
    case tkIdentifier:
        e = Identifier();
        m_Assignable = true;
        // A name returns before the flag is restored, so it stays an assignment target.
        return e;
    case tkInteger:
        e = m_Exprs.MakeInteger(m_Lex->IntValue());
        Advance();
        break;
    case tkFloat:
        e = m_Exprs.MakeDouble(m_Lex->FloatValue());
        Advance();
        break;
    case tkNaN:
        e = m_Exprs.MakeNaN();
        Advance();
        break;
    case tkString:
        e = m_Exprs.MakeString(m_Lex->Text());
        Advance();
        break;
    case tkRegExp:
        e = m_Exprs.MakeRegExp(m_Lex->Text());
        Advance();
        break;
    case tkTrue:
    case tkFalse:
        e = m_Exprs.MakeBool(Tok() == tkTrue);
        Advance();
        break;
    case tkNull:
        e = m_Exprs.MakeNull();
        Advance();
        break;
    case tkFunction:
        e = ParseFunctionExpression();
        break;
    case tkNew:
        e = ParseNew();
        break;
    case tkThis:
        e = m_Exprs.MakeThis();
        Advance();
        break;
    case tkSuper:
        Advance();
        if (Tok() == tkDot) {
            Advance();
            e = m_Exprs.MakeSuperMember(Identifier());
            m_Assignable = true;
            return e;
        }
        // "super" without "." stands for this.
        e = m_Exprs.MakeThis();
        break;
    default:
        return nullptr;
    }
    // Every other form restores the flag from before, so literals and parenthesised or operator
    // forms are no targets of their own.
    m_Assignable = assignable;
    return e;
}

// "{" [key [":" value] ("," key [":" value])*] "}"; a key is a name, a string or a number.
TJExpr* TJParser::ParseObjectLiteral()
{
    Advance();
    TJExpr* list = nullptr;
    if (Tok() != tkRBrace) {
        for (;;) {
            TJExpr* key;
            switch (Tok()) {
            case tkIdentifier:
                key = m_Exprs.MakeIdentifier(m_Lex->Text());
                break;
            case tkString:
                key = m_Exprs.MakeString(m_Lex->Text());
                break;
            case tkInteger:
                key = m_Exprs.MakeInteger(m_Lex->IntValue());
                break;
            case tkFloat:
                key = m_Exprs.MakeDouble(m_Lex->FloatValue());
                break;
            default:
                // A key of any other token is an error, so a trailing comma before "}" fails here.
                Error();
            }
            Advance();
            // A key without ":" keeps a null value in its pair.
            TJExpr* value = nullptr;
            if (Tok() == tkColon) {
                Advance();
                value = RequireAssignment();
            }
            list = m_Exprs.MakeList(list, m_Exprs.MakePair(key, value));
            if (Tok() != tkComma)
                break;
            Advance();
        }
    }
    Expect(tkRBrace);
    Advance();
    return m_Exprs.Make(ekObject, list);
}

// "[" [element ("," element)*] "]".
TJExpr* TJParser::ParseArrayLiteral()
{
    Advance();
    TJExpr* list = nullptr;
    if (Tok() != tkRBracket) {
        for (;;) {
            // Holes are not allowed: "[1,,2]" fails in RequireAssignment.
            list = m_Exprs.MakeList(list, RequireAssignment());
            if (Tok() != tkComma)
                break;
            Advance();
        }
    }
    Expect(tkRBracket);
    Advance();
    return m_Exprs.Make(ekArray, list);
}

// A function expression; a named one also binds its name: (= name (function ...)).
TJExpr* TJParser::ParseFunctionExpression()
{
    TDepthGuard depth(*this);
    TJStatement* func = ParseFunction();
    TJExpr* e = m_Exprs.MakeFunction(func);
    // An anonymous function is the bare function node; "function f() {}" gives (= f (function
    // ...)).
    if (func->Expression)
        e = m_Exprs.Make(ekAssign, m_Exprs.MakeIdentifier(func->Expression->NameText()), e);
    return e;
}

// "new" Name ["(" arguments ")"].
TJExpr* TJParser::ParseNew()
{
    Advance();
    TJExpr* name = Identifier();
    // Only a plain name follows "new"; "new a.b()" parses as (new a), then ParsePostfix applies
    // the call of member b.
    TJExpr* arguments = Tok() == tkLParen ? ParseArguments() : nullptr;
    return m_Exprs.Make(ekNew, name, arguments);
}

// parser.h - TJParser, which turns QVScript text into the syntax tree, resolving imports and pragmas on the way.
//
// Ownership. A parser owns its lexer, both node factories (and so the tree of its last compilation), and one
// further parser per library imported by name, whose namespace unit is part of this parser's tree. The tree stays
// valid until the next Compile or the parser's destruction; ParseFunctionText adds to it.
//
// Parsing is recursive descent with one token of look-ahead (the lexer's current token). Each parsing function
// either recognises its construct by the current token and returns a node, or returns none without consuming
// anything; once a construct is recognised, any mismatch raises EJSyntaxError with the lexer's line and a message
// of the form [specific ": "] "Text( " current-token-text " )". Folding errors of the expression factory (EJThrow,
// platform errors) pass through unchanged.
//
// Invariants.
//   - Compile resets everything first: lexer, factories, unit parsers, program, pragmas and the scope stack, so
//     nothing of one compilation, pragmas included, reaches the next.
//   - Nesting is bounded by the stack actually left (statements, expressions and prefix operators inside each
//     other stop with "nesting too deep" while kParseStackReserve is still free above the engine's native stack
//     limit) and by kMaxImportNesting libraries inside each other: deeper text gives a syntax error instead of
//     exhausting the stack. Chains that generated code makes long (operator chains, lists, else-if) are loops.
//   - A library that imports itself, directly or through others (by name or by copying its text in), gives the
//     syntax error "import cycle: " + file name.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/hash_table.h"
#include "front/syntax_tree.h"

class TJLex;

class TJParser
{
public:
    // Stack that nesting leaves free above the native stack limit, for what runs after the parse returns.
    static constexpr uintptr_t kParseStackReserve = 256 * 1024;
    // Libraries imported by name inside each other.
    static constexpr int kMaxImportNesting = 64;

    TJParser();
    ~TJParser();
    TJParser(const TJParser&) = delete;
    TJParser& operator=(const TJParser&) = delete;

    // The text Compile reads, in the engine's code page.
    void SetSource(std::string text) { m_Source = std::move(text); }
    const std::string& Source() const { return m_Source; }

    // Compiles the source as a unit: the program (no name) or a namespace of that name. True when at least one
    // top-level item was parsed; false, with no program, when the text holds no token or its first token starts
    // nothing. Raises EJSyntaxError on a syntax error.
    bool Compile(std::string_view namespace_name = {});
    // The unit root of the last successful compilation, or none.
    TJStatement* Program() const { return m_Program; }

    // Parses "function(){return " + text + " ;}" into the current tree (for eval) and gives the function
    // expression; raises EJSyntaxError when the text is not an expression.
    TJExpr* ParseFunctionText(std::string_view text);

    // Interactive sessions. StartEntries resets the parser as Compile does and makes the program an empty unit, the
    // unit of the entries that follow. ParseEntry parses the text of one entry into the tree (which keeps every
    // entry until the next Compile or StartEntries) as statements, classes and imports of that unit, to the end of
    // the text; the end stands for the ";" of the last statement, so "x = 1" is an entry. Gives the first statement
    // of the entry's list, or none for a text without any. A text that ends inside a statement (an open block,
    // string or argument list, an operator without its operand) sets incomplete instead of raising the syntax
    // error, so that the host can read more lines; any other error raises EJSyntaxError.
    TJStatement* StartEntries();
    TJStatement* ParseEntry(std::string_view text, bool& incomplete);

    // The folders searched for imported libraries, in order. Parsers made for imports have none.
    std::vector<std::string>& LibraryPath() { return m_LibraryPath; }
    // A name that exists as a file is taken as it is; otherwise its file-name part is looked for in each folder
    // of the library path in order.
    bool FindLibraryFile(std::string_view name, std::string& path) const;

    // The folder of the file whose text this parser compiles; empty (the default) for a text of no file. An import
    // looks for its library beside the file that holds the import statement before the library search above: for
    // the text itself that is this folder, for a library's text the library's own folder (units get theirs when
    // they are made).
    void SetScriptFolder(std::string folder) { m_ScriptFolder = std::move(folder); }
    const std::string& ScriptFolder() const { return m_ScriptFolder; }

    // Receives the debug text of every token this parser's lexer delivers (not those of libraries imported by
    // name, which have lexers of their own); an empty function means none.
    void SetDebugHandler(std::function<void(const std::string&)> handler);

    // A pragma set by "@set @NAME = value" in the last compilation.
    bool FindPragma(std::string_view name, int32_t& value) const;

    // The factories, for looking at what a compilation made.
    const TJExprFactory& Expressions() const { return m_Exprs; }
    const TJStatementFactory& Statements() const { return m_Statements; }

private:
    // A library file whose text is being compiled, by this parser or one that imported it.
    struct TOpenFile {
        std::string Path; // canonical
        size_t End;       // for text copied into this parser's lexer: where it ends; otherwise unused
    };
    class TDepthGuard;

    void Reset();
    bool ParseUnit(std::string_view namespace_name);

    // Tokens.
    int Tok() const;
    void Advance();
    void Expect(int token);
    [[noreturn]] void Error(std::string_view specific = {});
    TJExpr* Identifier();

    // Statements and top-level items.
    // One top-level item: a class declaration, an import or a statement; null when the token begins none.
    TJStatement* ParseItem();
    TJStatement* ParseStatement();
    TJStatement* RequireStatement();
    TJStatement* ParseFunction();
    TJStatement* ParseBlock();
    TJStatement* ParseIf();
    TJStatement* ParseWhile();
    TJStatement* ParseDo();
    TJStatement* ParseFor();
    TJStatement* ParseJump(TJStatementKind kind);
    TJStatement* ParseReturn();
    TJStatement* ParseSwitch();
    TJStatement* ParseDeclarations();
    TJStatement* ParseDeclarator();
    TJStatement* ParseTry();
    TJStatement* ParseThrow();
    TJStatement* ParseWith();
    TJStatement* ParsePragma();
    TJStatement* ParseClass();
    TJStatement* ParseImport();
    TJExpr* ParseParenthesised();

    // Expressions, lowest precedence first.
    TJExpr* ParseComma();
    TJExpr* RequireComma();
    TJExpr* ParseAssignment();
    TJExpr* RequireAssignment();
    TJExpr* ParseConditional();
    TJExpr* ParseBinary(int min_precedence);
    TJExpr* ParseUnary();
    TJExpr* ParsePostfix();
    TJExpr* ParsePrimary();
    TJExpr* ParseArguments();
    TJExpr* ParseObjectLiteral();
    TJExpr* ParseArrayLiteral();
    TJExpr* ParseFunctionExpression();
    TJExpr* ParseNew();
    int BinaryKind() const;

    // Imports.
    bool ReadLibrary(const std::string& path, std::string& text) const;
    void CloseFinishedCopies();
    bool FindBesideImporter(const std::string& file_name, std::string& path);
    void CheckImportCycle(const std::string& canonical, std::string_view file_name);

    void SetPragma(const std::string& name, int32_t value);

    TJExprFactory m_Exprs;
    TJStatementFactory m_Statements;
    std::unique_ptr<TJLex> m_Lex;
    TJStatement* m_Program = nullptr;
    std::vector<std::string> m_LibraryPath;
    std::string m_ScriptFolder;
    std::vector<std::unique_ptr<TJParser>> m_Units;
    std::string m_Source;
    TIntegerHashTable m_Pragmas;
    std::vector<TJStatement*> m_Scopes;

    // Libraries whose text is being compiled around this parser: those of the importing parsers (Path only),
    // then the texts copied into this parser's lexer that have not been read to their end yet.
    std::vector<TOpenFile> m_OpenFiles;
    size_t m_InheritedFiles = 0;
    int m_ImportNesting = 0;

    bool m_Assignable = false;   // the expression being parsed has a name, member, call or index among its operands
    bool m_FullLogic = false;    // SHORT_CIRCUIT is 0: || and && evaluate both operands
    bool m_ForInValues = false;  // VERSION7 is not 0: for-in gives element values
    bool m_EndIsSemicolon = false; // in an entry: the end of the text is the last statement's ";"
};

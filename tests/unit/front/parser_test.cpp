// parser_test.cpp - the parser: tree shapes by dump, statement lines, errors, pragmas, imports and hostile input.
#include "front/parser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "core/errors.h"

namespace fs = std::filesystem;

namespace {

// The dumps of the program's top-level items, separated by spaces; "" when nothing compiled.
std::string DumpItems(TJParser& parser, bool lines = false)
{
    // An empty string stands for "nothing compiled", since Program() is null then.
    std::string out;
    if (!parser.Program())
        return out;
    // Top-level items form a singly linked list from Body through Next; each is dumped in turn.
    for (const TJStatement* s = parser.Program()->Body; s; s = s->Next) {
        if (!out.empty())
            out += ' ';
        // With lines set, each dump also shows the line stored in each statement.
        out += s->Dump(lines);
    }
    return out;
}

// A fresh parser for each text; the return value of Compile is ignored, and a syntax error leaves
// this function as an exception.
std::string Parse(const std::string& text, bool lines = false)
{
    TJParser parser;
    parser.SetSource(text);
    parser.Compile();
    return DumpItems(parser, lines);
}

struct TSyntaxError {
    int line = 0;
    std::string message;
};

// The syntax error the text raises; line 0 when it compiles.
TSyntaxError ErrorOf(TJParser& parser, const std::string& text)
{
    // Only syntax errors are caught; any other exception passes to the test.
    parser.SetSource(text);
    try {
        parser.Compile();
    } catch (const EJSyntaxError& e) {
        // Line and message of the first syntax error; parsing stops there.
        return {e.Line, e.Message};
    }
    return {};
}

TSyntaxError ErrorOf(const std::string& text)
{
    TJParser parser;
    return ErrorOf(parser, text);
}

struct TShape {
    const char* source;
    const char* dump;
};

// A syntax error becomes a dump of its own, so a failing shape shows the message and the remaining
// cases still run.
void ExpectShapes(const std::vector<TShape>& cases)
{
    for (const TShape& c : cases) {
        std::string dump;
        try {
            dump = Parse(c.source);
        } catch (const EJSyntaxError& e) {
            dump = "syntax error: " + e.Message;
        }
        EXPECT_EQ(dump, c.dump) << c.source;
    }
}

// Dumps are prefix forms. Binary operators group to the left, even within one level such as "!=",
// "!==" and "===", while assignment and "?:" group to the right; "," is lowest but may stand
// between "?" and ":". Unary minus and plus dump as neg and pos.
TEST(Parser, PrecedenceAndAssociativity)
{
    ExpectShapes({
        {"x = a + b * c;", "(expr (= x (+ a (* b c))))"},
        {"x = (a + b) * c;", "(expr (= x (* (+ a b) c)))"},
        {"x = a - b - c;", "(expr (= x (- (- a b) c)))"},
        {"x = a / b % c * d;", "(expr (= x (* (% (/ a b) c) d)))"},
        {"a = b = c;", "(expr (= a (= b c)))"},
        {"a += b -= c;", "(expr (+= a (-= b c)))"},
        {"a >>>= b; a |= b; a ^= b;", "(expr (>>>= a b)) (expr (|= a b)) (expr (^= a b))"},
        {"a, b, c;", "(expr (, (, a b) c))"},
        {"x = a || b && c | d ^ e & f;", "(expr (= x (|| a (&& b (| c (^ d (& e f)))))))"},
        {"x = a == b < c << d + e;", "(expr (= x (== a (< b (<< c (+ d e))))))"},
        {"x = a != b !== c === d;", "(expr (= x (=== (!== (!= a b) c) d)))"},
        {"x = a >= b > c <= d;", "(expr (= x (<= (> (>= a b) c) d)))"},
        {"x = a >> b >>> c;", "(expr (= x (>>> (>> a b) c)))"},
        {"x = a ? b : c ? d : e;", "(expr (= x (? a b (? c d e))))"},
        {"x = a ? b, c : d;", "(expr (= x (? a (, b c) d)))"},
        {"x = a || b ? c : d;", "(expr (= x (? (|| a b) c d)))"},
        {"x = -a * !b;", "(expr (= x (* (neg a) (! b))))"},
        {"x = - - a;", "(expr (= x (neg (neg a))))"},
        {"x = ~a + +b;", "(expr (= x (+ (~ a) (pos b))))"},
        {"i++; --i; x = i-- - ++j;", "(expr (post++ i)) (expr (pre-- i)) (expr (= x (- (post-- i) (pre++ j))))"},
        {"x = -a.b;", "(expr (= x (neg (. a b))))"},
    });
}

// Constant operands fold while parsing. A folded sum is a float, so "1 + 2 * 3" gives 7.0, while
// "7 % 4" stays the integer 3. Left grouping decides reach: "1 + 2 + a" folds to 3.0 + a, "a + 1 +
// 2" folds nothing. "||" and "&&" fold only when both sides are constants, and "!", typeof and
// "?:" are kept even over constants.
TEST(Parser, ConstantFolding)
{
    ExpectShapes({
        {"x = 1 + 2 * 3;", "(expr (= x 7.0))"},
        {"x = \"a\" + 1;", "(expr (= x \"a1\"))"},
        {"x = -5;", "(expr (= x -5))"},
        {"x = - -5;", "(expr (= x 5))"},
        {"x = ~0;", "(expr (= x -1))"},
        {"x = 7 % 4;", "(expr (= x 3))"},
        {"x = 1 << 3 | 1;", "(expr (= x 9))"},
        {"x = 2 < 3 == true;", "(expr (= x true))"},
        {"x = true || x;", "(expr (= x (|| true x)))"},
        {"x = true || false;", "(expr (= x true))"},
        {"x = 0 && 1;", "(expr (= x false))"},
        {"x = !true;", "(expr (= x (! true)))"},
        {"x = typeof 1;", "(expr (= x (typeof 1)))"},
        {"x = 1 ? 2 : 3;", "(expr (= x (? 1 2 3)))"},
        {"x = a + 1 + 2;", "(expr (= x (+ (+ a 1) 2)))"},
        {"x = 1 + 2 + a;", "(expr (= x (+ 3.0 a)))"},
        {"x = 2147483648;", "(expr (= x 2147483648.0))"},
        {"x = 1.5e3;", "(expr (= x 1500.0))"},
    });
}

// Folding runs the value operations at compile time, so an operation that raises a script
// exception, as with the NaN operands here, surfaces from Compile as EJThrow; a name stops folding
// for the rest of the expression.
TEST(Parser, FoldingErrorsPassThrough)
{
    TJParser parser;
    parser.SetSource("x = NaN + 1;");
    EXPECT_THROW(parser.Compile(), EJThrow);
    parser.SetSource("x = ~NaN;");
    EXPECT_THROW(parser.Compile(), EJThrow);
    parser.SetSource("x = 1 + null + undefinedName;");
    EXPECT_NO_THROW(parser.Compile());
}

// Indexing and calling share the call node, so a[0] dumps as (call a [0]); after a dot, a
// following call or index becomes a method node. An opening "[" may be closed by ")", and reserved
// words after a dot are member names.
TEST(Parser, CallsMembersAndLists)
{
    ExpectShapes({
        {"f(1, 2, 3);", "(expr (call f [1 2 3]))"},
        {"f();", "(expr (call f []))"},
        {"f(1)[0];", "(expr (call (call f [1]) [0]))"},
        {"a[1, 2);", "(expr (call a [1 2]))"},
        {"a.b[1];", "(expr (method a b [1]))"},
        {"a.b(1, 2).c;", "(expr (. (method a b [1 2]) c))"},
        {"a.b.c = 1;", "(expr (= (. (. a b) c) 1))"},
        {"a[0] = b;", "(expr (= (call a [0]) b))"},
        {"o.delete(k); o.default;", "(expr (method o delete [k])) (expr (. o default))"},
        {"f(a = 1, b);", "(expr (call f [(= a 1) b]))"},
        {"\"abc\".length;", "(expr (. \"abc\" length))"},
    });
}

// An argument list is a left-leaning chain of list nodes: the head's Operand2 is the last argument
// and its Operand1 the list before it. For f(1, 2, 3): head gives 3, head->Operand1 gives 2, the
// next gives 1, and the innermost Operand1 is null.
TEST(Parser, ArgumentListHeadHoldsTheLastArgument)
{
    TJParser parser;
    parser.SetSource("f(1, 2, 3);");
    ASSERT_TRUE(parser.Compile());
    const TJExpr* call = parser.Program()->Body->Expression;
    ASSERT_EQ(call->Kind, ekCall);
    const TJExpr* head = call->Operand2;
    ASSERT_EQ(head->Kind, ekList);
    EXPECT_EQ(head->Operand2->Constant.IntValue(), 3);
    EXPECT_EQ(head->Operand1->Operand2->Constant.IntValue(), 2);
    EXPECT_EQ(head->Operand1->Operand1->Operand2->Constant.IntValue(), 1);
    EXPECT_EQ(head->Operand1->Operand1->Operand1, nullptr);
}

// typeof without parentheses takes the whole following expression, comparison and comma included;
// with parentheses it takes only the parenthesised part. "new Foo" without arguments gets an empty
// list, "super" alone means this, a function expression wraps a function statement, and a named
// one becomes an assignment to its name.
TEST(Parser, PrimaryForms)
{
    ExpectShapes({
        {"x = typeof a == \"string\";", "(expr (= x (typeof (== a \"string\"))))"},
        {"x = typeof(a) == \"string\";", "(expr (= x (== (typeof a) \"string\")))"},
        {"x = typeof(a).length;", "(expr (= x (. (typeof a) length)))"},
        {"f(typeof a, b);", "(expr (call f [(typeof (, a b))]))"},
        {"x = void 0;", "(expr (= x (void 0)))"},
        {"delete a.b, c;", "(expr (delete (, (. a b) c)))"},
        {"x = {a: 1, \"b\": 2, 3: c, d};", "(expr (= x (object (: a 1) (: \"b\" 2) (: 3 c) (: d))))"},
        {"x = {};", "(expr (= x (object)))"},
        {"x = [1, [2], {}];", "(expr (= x (array 1 (array 2) (object))))"},
        {"x = [];", "(expr (= x (array)))"},
        {"x = /a\\/b/gi;", "(expr (= x /a/b/gi))"},
        {"x = null; y = NaN; z = false;", "(expr (= x null)) (expr (= y NaN)) (expr (= z false))"},
        {"x = new Foo(1, 2).bar;", "(expr (= x (. (new Foo [1 2]) bar)))"},
        {"x = new Foo;", "(expr (= x (new Foo [])))"},
        {"x = new Foo.Bar();", "(expr (= x (method (new Foo []) Bar [])))"},
        {"x = this.a;", "(expr (= x (. (this) a)))"},
        {"x = super.a;", "(expr (= x (super. a)))"},
        {"super.a = 1;", "(expr (= (super. a) 1))"},
        {"x = super;", "(expr (= x (this)))"},
        {"x = function(a, b) { return a; };",
         "(expr (= x (function (function - (a b) (block (return a)) (return (empty))))))"},
        {"x = function f() {};", "(expr (= x (= f (function (function f () (block) (return (empty)))))))"},
    });
}

// Fixes which left operands an assignment accepts: "a + 1 = 2" and "(a).b = 1" compile, while "(a)
// = 1", "1 + (a) = 2" and "a = 1 = 2" fail at the assignment operator, whose text is the message.
TEST(Parser, AssignmentNeedsANameAmongItsOperands)
{
    struct TCase {
        const char* source;
        const char* error; // "" when it compiles
    };
    const TCase cases[] = {
        {"a = 1;", ""},
        {"a.b = 1;", ""},
        {"f() = 1;", ""},
        {"a[0] = 1;", ""},
        {"(a).b = 1;", ""},
        {"a + 1 = 2;", ""},
        {"a + (1) = 2;", ""},
        {"(a) = 1;", "Text( = )"},
        {"1 + (a) = 2;", "Text( = )"},
        {"1 = 2;", "Text( = )"},
        {"this = 1;", "Text( = )"},
        {"[a] = 1;", "Text( = )"},
        {"new A = 1;", "Text( = )"},
        {"a = 1 = 2;", "Text( = )"},
        {"\"s\" += 1;", "Text( += )"},
    };
    // An empty message here means the source compiled.
    for (const TCase& c : cases)
        EXPECT_EQ(ErrorOf(c.source).message, c.error) << c.source;
}

// A dangling else binds to the nearest if; in a switch each label collects the statements up to
// the next label; a catch without parentheses has no name, shown as "-". The ";" after do-while
// dumps as a separate empty item. A class may name its base after extends or in parentheses, and a
// bare member name is a var.
TEST(Parser, Statements)
{
    ExpectShapes({
        {";", "(empty)"},
        {"{}", "(block)"},
        {"{ a; { b; } }", "(block (expr a) (block (expr b)))"},
        {"if (a) b; else c;", "(if a (expr b) (expr c))"},
        {"if (a) if (b) c; else d;", "(if a (if b (expr c) (expr d)))"},
        {"while (a) { b; }", "(while a (block (expr b)))"},
        {"do a; while (b);", "(do (expr a) b) (empty)"},
        {"for (i = 0; i < 3; i++) ;", "(for (= i 0) (< i 3) (post++ i) (empty))"},
        {"for (;;) break;", "(for - - - (break))"},
        {"for (var i = 0, j; i; ) continue;", "(for (var (, (= i 0) j)) i - (continue))"},
        {"for (k in o) ;", "(for-in k o (empty))"},
        {"for (var k in a.b) ;", "(for-in (var k) (. a b) (empty))"},
        {"return; return a, b;", "(return) (return (, a b))"},
        {"switch (x) { case 1: a; b; default: c; case 2: }",
         "(switch x (case 1 (expr a) (expr b)) (default (expr c)) (case 2))"},
        {"var a, b = 1, c = d = 2;", "(var a (b 1) (c (= d 2)))"},
        {"static s = 1; global g;", "(static (s 1)) (global g)"},
        {"try { a; } catch (e) { b; } finally { c; }",
         "(try (block (expr a)) (catch e (block (expr b))) (finally (block (expr c))))"},
        {"try a; catch b;", "(try (expr a) (catch - (expr b)))"},
        {"try a; finally b;", "(try (expr a) (finally (expr b)))"},
        {"throw e;", "(throw e)"},
        {"with (o) a;", "(with o (expr a))"},
        {"function f(a, b) { return a + b; }", "(function f (a b) (block (return (+ a b))) (return (empty)))"},
        {"function () {}", "(function - () (block) (return (empty)))"},
        {"class A extends B { var x = 1; function m() {} y; static z; }",
         "(class A : B (var (x 1)) (function m () (block) (return (empty))) (var y) (static z))"},
        {"class A(B) {}", "(class A : B)"},
        {"class A {}", "(class A)"},
    });
}

// Third links each function or class to the statement that encloses it: the unit root, the class,
// or for a function expression the method around it. A function's Body is its parameter list,
// Second its block, and after the block comes an implicit return with line -1 and an empty
// expression, linked back through Previous.
TEST(Parser, FunctionRecords)
{
    TJParser parser;
    parser.SetSource("function f() {}\nclass C { function m() { x = function() {}; } }");
    ASSERT_TRUE(parser.Compile());
    const TJStatement* root = parser.Program();
    const TJStatement* f = root->Body;
    ASSERT_EQ(f->Kind, skFunction);
    EXPECT_EQ(f->Third, root);
    // The list is never null: with no parameters it holds one record with no name expression and
    // no successor.
    ASSERT_NE(f->Body, nullptr); // a function without parameters has one parameter record without a name
    EXPECT_EQ(f->Body->Kind, skParameter);
    EXPECT_EQ(f->Body->Expression, nullptr);
    EXPECT_EQ(f->Body->Next, nullptr);
    const TJStatement* ret = f->Second->Next;
    ASSERT_NE(ret, nullptr);
    EXPECT_EQ(ret->Kind, skReturn);
    EXPECT_EQ(ret->Line, -1);
    EXPECT_EQ(ret->Expression->Kind, ekEmpty);
    EXPECT_EQ(ret->Previous, f->Second);

    const TJStatement* c = f->Next;
    ASSERT_EQ(c->Kind, skClass);
    EXPECT_EQ(c->Third, root);
    const TJStatement* m = c->Body;
    ASSERT_EQ(m->Kind, skFunction);
    EXPECT_EQ(m->Third, c);
    const TJExpr* assign = m->Second->Body->Expression;
    ASSERT_EQ(assign->Operand2->Kind, ekFunction);
    EXPECT_EQ(assign->Operand2->Function->Third, m);
}

TEST(Parser, StatementLines)
{
    EXPECT_EQ(Parse("x = 1;\nif (x)\n  y = 2;\nz = 3;", true),
              "(expr:1 (= x 1)) (if:4 x (expr:3 (= y 2))) (expr:4 (= z 3))");
    EXPECT_EQ(Parse("var a = 1,\n b = 2;\nc;", true), "(var:3 (a:1 1) (b:2 2)) (expr:3 c)");
    EXPECT_EQ(Parse("function\nf() {\n  return 1;\n  break\n;\n}\n", true),
              "(function:2 f () (block:7 (return:4 1) (break:5)) (return:-1 (empty)))");
    EXPECT_EQ(Parse("while (a)\n{\n}\n\nb;", true), "(while:5 a (block:5)) (expr:5 b)");
    EXPECT_EQ(Parse("try {\n} catch (e) {\n}\nfinally {\n}\nx;", true),
              "(try:6 (block:2) (catch:4 e (block:4)) (finally:6 (block:6))) (expr:6 x)");
    EXPECT_EQ(Parse("throw\n1\n;\n\nx;", true), "(throw:5 1) (expr:5 x)");
}

TEST(Parser, UnitRoot)
{
    TJParser parser;
    parser.SetSource("a;");
    ASSERT_TRUE(parser.Compile());
    EXPECT_EQ(parser.Program()->Kind, skUnit);
    EXPECT_EQ(parser.Program()->Line, 1);
    EXPECT_EQ(parser.Program()->Expression, nullptr);
    ASSERT_TRUE(parser.Compile("lib"));
    EXPECT_EQ(parser.Program()->Dump(), "(unit lib (expr a))");
}

// At top level, a token that cannot begin a statement quietly ends the program: Compile returns
// true only when at least one statement came before it, and otherwise leaves Program() null.
// undefined, infinity, const and "class A extends B;" all stop the program this way.
TEST(Parser, TopLevelStopsSilentlyAtATokenThatStartsNothing)
{
    struct TCase {
        const char* source;
        bool compiled;
        const char* dump;
    };
    const TCase cases[] = {
        {"", false, ""},
        {"// only a comment\n/* and another */", false, ""},
        {"a=1; } b=2;", true, "(expr (= a 1))"},
        {"} a=1;", false, ""},
        {"else x;", false, ""},
        {"a; undefined; b;", true, "(expr a)"},
        {"a; infinity; b;", true, "(expr a)"},
        {"a; const b = 1;", true, "(expr a)"},
        {"class A extends B; x = 1;", false, ""},
        {"x; class A extends B; y;", true, "(expr x)"},
    };
    for (const TCase& c : cases) {
        TJParser parser;
        parser.SetSource(c.source);
        EXPECT_EQ(parser.Compile(), c.compiled) << c.source;
        EXPECT_EQ(parser.Program() != nullptr, c.compiled) << c.source;
        EXPECT_EQ(DumpItems(parser), c.dump) << c.source;
    }
}

TEST(Parser, SyntaxErrors)
{
    struct TCase {
        const char* source;
        int line;
        const char* message;
    };
    const TCase cases[] = {
        {"x = 1\ny = 2;", 2, "Text( y )"},
        {"x = 1", 1, "Text(  )"},
        {"switch (x) {}", 1, "Text( } )"},
        {"switch (x) { default: a; default: b; }", 1, "Text( default )"},
        {"switch (x) { case : a; }", 1, "need constant expression.: Text( : )"},
        {"switch (x) { a; }", 1, "Text( a )"},
        {"try { f(); }", 1, "not found catch-statement: Text(  )"},
        {"try { f(); }\nx = 1;", 2, "not found catch-statement: Text( x )"},
        {"f(1,);", 1, "Text( ) )"},
        {"x = [1,,2];", 1, "Text( , )"},
        {"x = {a: 1,};", 1, "Text( } )"},
        {"x = {default: 1};", 1, "Text( default )"},
        {"function f(a,) {}", 1, "Text( ) )"},
        {"function f(a b) {}", 1, "Text( b )"},
        {"function f() x;", 1, "Text( x )"},
        {"x = new 5;", 1, "Text( 5 )"},
        {"x = a +;", 1, "Text( ; )"},
        {"x = a\n\n+ ;", 3, "Text( ; )"},
        {"x = ();", 1, "Text( ) )"},
        {"x = (a;", 1, "Text( ; )"},
        {"if (a) else b;", 1, "Text( else )"},
        {"if a) b;", 1, "Text( a )"},
        {"{ a;", 1, "Text(  )"},
        {"{ a; class B {} }", 1, "Text( class )"},
        {"{ import x; }", 1, "Text( import )"},
        {"x = undefined;", 1, "Text( undefined )"},
        {"f(infinity);", 1, "Text( infinity )"},
        {"if (a in b) c;", 1, "Text( in )"},
        {"break", 1, "Text(  )"},
        {"return 1", 1, "Text(  )"},
        {"do a; while (b)", 1, "Text(  )"},
        {"do a; b;", 1, "Text( b )"},
        {"for (a; b) c;", 1, "Text( ) )"},
        {"for (var ; ;) c;", 1, "Text( ; )"},
        {"var ;", 1, "Text( ; )"},
        {"var a = ;", 1, "Text( ; )"},
        {"var a b;", 1, "Text( b )"},
        {"try a; catch () b;", 1, "Text( ) )"},
        {"throw;", 1, "Text( ; )"},
        {"x = a.5;", 1, "Text( 5 )"},
        {"class A B {}", 1, "Text( B )"},
        {"class A { 1; }", 1, "Text( 1 )"},
        {"class A { x }", 1, "Text( } )"},
        {"class { }", 1, "Text( { )"},
        {"import ;", 1, "Text( ; )"},
        {"import a.b;", 1, "Text( b )"},
        {"import a.*", 1, "Text(  )"},
        {"@foo @X = 1", 1, "Text( foo )"},
        {"@set X = 1", 1, "Text( X )"},
        {"@set @X 1", 1, "Text( 1 )"},
        {"@set @X = a;", 1, "need constant expression.: Text( ; )"},
        {"@set @X = 1.5;", 1, "need constant expression.: Text( ; )"},
        {"@set @X = \"1\";", 1, "need constant expression.: Text( ; )"},
        {"x = \"abc;\ny = 1;", 2, "Text(  )"},
    };
    // Each case compiles with a fresh parser.
    for (const TCase& c : cases) {
        TSyntaxError e = ErrorOf(c.source);
        EXPECT_EQ(e.message, c.message) << c.source;
        EXPECT_EQ(e.line, c.line) << c.source;
    }
}

// A failed compile throws an EJSyntaxError whose ErrorType names the error and leaves no program
// behind.
TEST(Parser, SyntaxErrorKind)
{
    TJParser parser;
    parser.SetSource("x = ;");
    try {
        parser.Compile();
        FAIL() << "compiled";
    } catch (const EJSyntaxError& e) {
        EXPECT_EQ(e.ErrorType, "ESyntaxError");
        EXPECT_EQ(e.Line, 1);
    }
    EXPECT_EQ(parser.Program(), nullptr);
}

TEST(Parser, Pragmas)
{
    ExpectShapes({
        {"@set @X = 1 x;", "(empty) (expr x)"},
        {"x = a || b && c;", "(expr (= x (|| a (&& b c))))"},
        {"@set @SHORT_CIRCUIT = 0\nx = a || b && c;", "(empty) (expr (= x (||all a (&&all b c))))"},
        {"@set @SHORT_CIRCUIT = false x = a || b; @set @SHORT_CIRCUIT = 1 y = a || b;",
         "(empty) (expr (= x (||all a b))) (empty) (expr (= y (|| a b)))"},
        {"@set @short_circuit = 0 x = a || b;", "(empty) (expr (= x (|| a b)))"},
        {"for (k in o) ; @set @VERSION7 = true for (k in o) ; @set @VERSION7 = 0 for (k in o) ;",
         "(for-in k o (empty)) (empty) (for-in-values k o (empty)) (empty) (for-in k o (empty))"},
        {"function f() { @set @SHORT_CIRCUIT = 0 } x = a || b;",
         "(function f () (block (empty)) (return (empty))) (expr (= x (||all a b)))"},
    });

    TJParser parser;
    int32_t value = 0;
    parser.SetSource("@set @A = -2 @set @B = true @set @C = 1 | 6 @set @D = 3 > 2");
    ASSERT_TRUE(parser.Compile());
    EXPECT_TRUE(parser.FindPragma("A", value));
    EXPECT_EQ(value, -2);
    EXPECT_TRUE(parser.FindPragma("B", value));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(parser.FindPragma("C", value));
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(parser.FindPragma("D", value));
    EXPECT_EQ(value, 1);
    // Lookup is case-sensitive too.
    EXPECT_FALSE(parser.FindPragma("a", value));

    // Every compilation starts without pragmas.
    parser.SetSource("@set @SHORT_CIRCUIT = 0 @set @VERSION7 = 1");
    ASSERT_TRUE(parser.Compile());
    parser.SetSource("x = a || b; for (k in o) ;");
    ASSERT_TRUE(parser.Compile());
    EXPECT_EQ(DumpItems(parser), "(expr (= x (|| a b))) (for-in k o (empty))");
    EXPECT_FALSE(parser.FindPragma("SHORT_CIRCUIT", value));
}

// Statements() and Expressions() count the nodes of the current tree; a second compile replaces
// the first tree instead of adding to it, and a failed compile leaves no nodes at all.
TEST(Parser, RecompileReplacesTheTree)
{
    TJParser parser;
    parser.SetSource("a = 1; b = 2;");
    ASSERT_TRUE(parser.Compile());
    size_t first = parser.Statements().Count();
    parser.SetSource("c;");
    ASSERT_TRUE(parser.Compile());
    EXPECT_LT(parser.Statements().Count(), first);
    EXPECT_EQ(DumpItems(parser), "(expr c)");
    parser.SetSource("");
    EXPECT_FALSE(parser.Compile());
    EXPECT_EQ(parser.Program(), nullptr);
    EXPECT_EQ(parser.Expressions().Count(), 0u);
}

// The parser forwards its lexer's debug texts, including the "}" that ends the top level.
TEST(Parser, DebugHandlerSeesEveryToken)
{
    TJParser parser;
    std::vector<std::string> seen;
    parser.SetDebugHandler([&](const std::string& s) { seen.push_back(s); });
    parser.SetSource("x = 1; }");
    ASSERT_TRUE(parser.Compile());
    EXPECT_EQ(seen, (std::vector<std::string>{"295( x )", "316( = )", "296( 1 )", "305( ; )", "302( } )"}));
}

// ParseFunctionText turns an expression into an anonymous function that returns it, with no
// enclosing scope, and leaves the compiled program in place; a statement keyword in the text is a
// syntax error at that word.
TEST(Parser, FunctionText)
{
    TJParser parser;
    parser.SetSource("a;");
    ASSERT_TRUE(parser.Compile());
    TJExpr* e = parser.ParseFunctionText("x + 1");
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->Kind, ekFunction);
    EXPECT_EQ(e->Function->Third, nullptr); // no enclosing scope
    EXPECT_EQ(e->Dump(), "(function (function - () (block (return (+ x 1))) (return (empty))))");
    EXPECT_EQ(parser.Program()->Dump(), "(unit (expr a))"); // the program stays

    try {
        parser.ParseFunctionText("var x = 1");
        FAIL() << "compiled";
    } catch (const EJSyntaxError& err) {
        EXPECT_EQ(err.Message, "Text( var )");
        EXPECT_EQ(err.Line, 1);
    }
    EXPECT_NE(parser.ParseFunctionText("f(\n1)"), nullptr);
    EXPECT_NE(parser.ParseFunctionText(""), nullptr); // "return ;"
}

// ---- Imports -----------------------------------------------------------------------------------------------------

class ParserImport : public testing::Test
{
protected:
    // A folder per process id, so parallel test runs do not share files; it goes on the parser's
    // library path.
    void SetUp() override
    {
        m_Dir = fs::temp_directory_path() / ("parser_import_" + std::to_string(getpid()));
        fs::create_directories(m_Dir);
        m_Parser.LibraryPath().push_back(m_Dir.string());
    }
    // Read permission is given back to the locked file first, so the folder can be removed; errors
    // are ignored.
    void TearDown() override
    {
        std::error_code ec;
        fs::permissions(m_Dir / "locked.qvs", fs::perms::owner_all, ec);
        fs::remove_all(m_Dir, ec);
    }

    // Written in binary so line endings reach the parser exactly as given.
    void Write(const std::string& name, const std::string& text)
    {
        std::ofstream(m_Dir / name, std::ios::binary) << text;
    }

    // Compiles the text and dumps it; syntax errors propagate to the test.
    std::string Compile(const std::string& text)
    {
        m_Parser.SetSource(text);
        m_Parser.Compile();
        return DumpItems(m_Parser);
    }

    // Temporary folder holding this test's libraries.
    fs::path m_Dir;
    // One parser shared by all steps of a test, so its library path and script folder carry over.
    TJParser m_Parser;
};

// An import by name becomes a unit statement holding the library's statements; the unit's name
// sits in its Expression and is the receiver of member calls such as util.twice.
TEST_F(ParserImport, ByNameMakesANamespaceUnit)
{
    Write("util.qvs", "function twice(x) { return x * 2; }\nvar k = 1;\n");
    EXPECT_EQ(Compile("import util; x = util.twice(2);"),
              "(unit util (function twice (x) (block (return (* x 2))) (return (empty))) (var (k 1))) "
              "(expr (= x (method util twice [2])))");
    const TJStatement* unit = m_Parser.Program()->Body;
    EXPECT_EQ(unit->Kind, skUnit);
    EXPECT_EQ(unit->Expression->NameText(), "util");
    EXPECT_EQ(unit->Body->Third, unit); // the library's functions live in its namespace
}

// An import with ".*" dumps as an empty statement, and the library's statements follow as siblings
// at top level, enclosed by the program root itself.
TEST_F(ParserImport, CopyInsertsTheTextAfterTheSemicolon)
{
    Write("util.qvs", "function twice(x) { return x * 2; }\r\nvar k = 1;");
    EXPECT_EQ(Compile("import util.*; x = twice(2);"),
              "(empty) (function twice (x) (block (return (* x 2))) (return (empty))) (var (k 1)) "
              "(expr (= x (call twice [2])))");
    EXPECT_EQ(m_Parser.Program()->Body->Next->Third, m_Parser.Program());
}

TEST_F(ParserImport, LineEndsBecomeCrLf)
{
    Write("lines.qvs", "a;\rb;\nc;\r\nd");
    // The copied text keeps its line count, and the lines run on from the importer's.
    m_Parser.SetSource("import lines.*;\nx = ;");
    try {
        m_Parser.Compile();
        FAIL() << "compiled";
    } catch (const EJSyntaxError& e) {
        EXPECT_EQ(e.Message, "Text( x )"); // "d" lacks its ";"
        EXPECT_EQ(e.Line, 6); // the importer's own line break follows the copy
    }
}

TEST_F(ParserImport, Utf8LibrariesArriveInTheEngineCodePage)
{
    // A library that starts with a byte-order mark is read as UTF-8 and converted; one without a
    // mark is taken as it is; both give the same string bytes.
    Write("jp.qvs", "\xEF\xBB\xBFs = \"\xE6\x97\xA5\xE6\x9C\xAC\";"); // a byte-order mark, then UTF-8
    Write("sjis.qvs", "s = \"\x93\xFA\x96\x7B\";");
    EXPECT_EQ(Compile("import jp.*;"), "(empty) (expr (= s \"\x93\xFA\x96\x7B\"))");
    EXPECT_EQ(Compile("import sjis.*;"), "(empty) (expr (= s \"\x93\xFA\x96\x7B\"))");
}

TEST_F(ParserImport, PragmasAreSharedByCopiesAndKeptPerNamedUnit)
{
    Write("full.qvs", "@set @SHORT_CIRCUIT = 0\nfunction f() { return a || b; }");
    EXPECT_EQ(Compile("import full; x = a || b;"),
              "(unit full (empty) (function f () (block (return (||all a b))) (return (empty)))) "
              "(expr (= x (|| a b)))");
    EXPECT_EQ(Compile("import full.*; x = a || b;"),
              "(empty) (empty) (function f () (block (return (||all a b))) (return (empty))) "
              "(expr (= x (||all a b)))");
}

// A library with no statements adds no unit: the named import shows only as an empty statement,
// like the copied one.
TEST_F(ParserImport, EmptyLibraryContributesNothing)
{
    Write("empty.qvs", "// nothing\n");
    EXPECT_EQ(Compile("import empty; import empty.*; x;"), "(empty) (empty) (expr x)");
}

// A missing file is reported at the ";" of the import, on the importer's line. An error inside a
// named unit gives the library's own line (2); one inside a copy gives the running line, 3 for the
// copy's first line plus 1.
TEST_F(ParserImport, Errors)
{
    struct TCase {
        const char* source;
        int line;
        std::string message;
    };
    Write("broken.qvs", "x = 1;\ny = ;\n");
    Write("locked.qvs", "x;");
    // A file without permissions tests the open failure; the check is skipped when the process can
    // still read it.
    fs::permissions(m_Dir / "locked.qvs", fs::perms::none);
    bool locked = !std::ifstream(m_Dir / "locked.qvs"); // root reads it anyway
    const TCase cases[] = {
        {"import lib;", 1, "file not found: lib.qvs: Text( ; )"},
        {"x;\nimport lib.*;", 2, "file not found: lib.qvs: Text( ; )"},
        {"import broken;", 2, "Text( ; )"},
        {"a;\n\nimport broken.*;", 4, "Text( ; )"},
    };
    for (const TCase& c : cases) {
        TSyntaxError e = ErrorOf(m_Parser, c.source);
        EXPECT_EQ(e.message, c.message) << c.source;
        EXPECT_EQ(e.line, c.line) << c.source;
    }
    if (locked) {
        EXPECT_EQ(ErrorOf(m_Parser, "import locked;").message, "can not open: locked.qvs: Text( ; )");
    }
}

// A library that imports itself directly or through others, by name or by copy, is stopped with a
// cycle message naming the file that closes the cycle. The current folder is changed for named
// units, and TRestore puts it back on any exit from the test.
TEST_F(ParserImport, CyclesEndWithASyntaxError)
{
    // Units imported by name look for their imports in the current folder only.
    fs::path saved = fs::current_path();
    fs::current_path(m_Dir);
    struct TRestore {
        fs::path path;
        ~TRestore() { fs::current_path(path); }
    } restore{saved};
    Write("a.qvs", "import b;");
    Write("b.qvs", "x;\nimport a;");
    Write("self.qvs", "import self.*;");
    Write("selfname.qvs", "import selfname;");
    Write("m.qvs", "import n.*;");
    Write("n.qvs", "import m;");
    Write("tail.qvs", "x;\nimport tail.*;"); // the ";" is the copy's last character before its CR LF
    struct TCase {
        const char* source;
        const char* message;
    };
    const TCase cases[] = {
        {"import a;", "import cycle: a.qvs: Text( ; )"},
        {"import b.*;", "import cycle: b.qvs: Text( ; )"},
        {"import self.*;", "import cycle: self.qvs: Text( ; )"},
        {"import selfname;", "import cycle: selfname.qvs: Text( ; )"},
        {"import m;", "import cycle: m.qvs: Text( ; )"},
        {"import tail.*;", "import cycle: tail.qvs: Text( ; )"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ErrorOf(m_Parser, c.source).message, c.message) << c.source;
}

// Importing one library several times, side by side or from two different libraries, is no cycle:
// every import brings its own copy or unit again.
TEST_F(ParserImport, RepeatedImportsAreNoCycle)
{
    Write("u.qvs", "k;");
    Write("left.qvs", "import u.*;");
    Write("right.qvs", "import u.*; import u;");
    EXPECT_EQ(Compile("import u.*; import u.*; import u; import u;"),
              "(empty) (expr k) (empty) (expr k) (unit u (expr k)) (unit u (expr k))");
    EXPECT_EQ(Compile("import left.*; import right.*;"),
              "(empty) (empty) (expr k) (empty) (empty) (expr k) (unit u (expr k))");
}

// The path is searched in order and the first hit wins; an empty entry and a missing folder are
// skipped, and a trailing separator is accepted.
TEST_F(ParserImport, LibrarySearch)
{
    fs::create_directories(m_Dir / "first");
    fs::create_directories(m_Dir / "second");
    std::ofstream(m_Dir / "second" / "lib.qvs") << "second;";
    std::ofstream(m_Dir / "first" / "lib.qvs") << "first;";
    std::ofstream(m_Dir / "second" / "only.qvs") << "only;";
    TJParser parser;
    // Search order for the cases below.
    parser.LibraryPath() = {"", (m_Dir / "missing").string(), (m_Dir / "first").string() + "/",
                            (m_Dir / "second").string()};
    std::string path;
    ASSERT_TRUE(parser.FindLibraryFile("lib.qvs", path));
    EXPECT_EQ(path, (m_Dir / "first" / "lib.qvs").string());
    ASSERT_TRUE(parser.FindLibraryFile("only.qvs", path));
    EXPECT_EQ(path, (m_Dir / "second" / "only.qvs").string());
    // A name that exists as it is given is taken unchanged; otherwise only its file-name part is searched for.
    std::string given = (m_Dir / "second" / "lib.qvs").string();
    ASSERT_TRUE(parser.FindLibraryFile(given, path));
    EXPECT_EQ(path, given);
    ASSERT_TRUE(parser.FindLibraryFile("no/such/dir/only.qvs", path));
    EXPECT_EQ(path, (m_Dir / "second" / "only.qvs").string());
    EXPECT_FALSE(parser.FindLibraryFile("none.qvs", path));
    EXPECT_FALSE(parser.FindLibraryFile("first", path)); // a folder is no library
}

// The inner library lies only in a folder on the importer's path, so the named outer unit fails to
// find it, while the copied outer2 text is parsed by this parser and finds it.
TEST_F(ParserImport, NamedLibrariesHaveNoLibraryPath)
{
    // A unit imported by name has no library path of its own: a library on the importer's path that is neither
    // beside the unit nor in the current folder stays unknown to it.
    fs::create_directories(m_Dir / "other");
    std::ofstream(m_Dir / "other" / "inner.qvs") << "x;";
    m_Parser.LibraryPath().push_back((m_Dir / "other").string());
    Write("outer.qvs", "import inner;");
    EXPECT_EQ(ErrorOf(m_Parser, "import outer;").message, "file not found: inner.qvs: Text( ; )");
    // Copied text is parsed by this parser, with its library path.
    Write("outer2.qvs", "import inner.*;");
    EXPECT_EQ(Compile("import outer2.*;"), "(empty) (empty) (expr x)");
}

// Each import looks beside the file that holds it before the library search. The folders hold libraries of the same
// names, each saying where it lives, so a dump shows which one was taken.
TEST_F(ParserImport, LibrariesBesideTheImportingFileComeFirst)
{
    // Each folder's lib.qvs holds its own folder name as a statement, so a dump names the folder
    // that was used.
    for (const char* folder : {"main", "path", "libs"}) {
        fs::create_directories(m_Dir / folder);
        std::ofstream(m_Dir / folder / "lib.qvs") << folder << ";";
    }
    m_Parser.LibraryPath() = {(m_Dir / "path").string(), (m_Dir / "libs").string()};
    std::ofstream(m_Dir / "libs" / "named.qvs") << "import lib;";
    std::ofstream(m_Dir / "libs" / "copied.qvs") << "import lib.*;";
    std::ofstream(m_Dir / "libs" / "only_here.qvs") << "here;";
    std::ofstream(m_Dir / "libs" / "nested.qvs") << "import only_here;";
    struct TCase {
        const char* folder;  // of the compiled text; none for a text of no file
        const char* source;
        const char* dump;
    };
    const TCase cases[] = {
        {nullptr, "import lib.*;", "(empty) (expr path)"},
        {"main", "import lib.*;", "(empty) (expr main)"},
        {"main", "import lib;", "(unit lib (expr main))"},
        // A library found on the path imports its own neighbour, by name and by copy.
        {"main", "import named;", "(unit named (unit lib (expr libs)))"},
        {"main", "import copied.*;", "(empty) (empty) (expr libs)"},
        {"main", "import nested;", "(unit nested (unit only_here (expr here)))"},
        // Once the copied text has ended, the importer's own folder counts again.
        {"main", "import copied.*; import lib.*;", "(empty) (empty) (expr libs) (empty) (expr main)"},
        {"no-such-folder", "import lib.*;", "(empty) (expr path)"},
    };
    for (const TCase& c : cases) {
        // An empty folder stands for a text read from no file.
        m_Parser.SetScriptFolder(c.folder ? (m_Dir / c.folder).string() : "");
        EXPECT_EQ(Compile(c.source), c.dump) << (c.folder ? c.folder : "(none)") << ": " << c.source;
    }
}

// A named unit is parsed apart and sends no debug texts; copied text runs through this parser's
// lexer, so its k and ";" appear after the import's tokens.
TEST_F(ParserImport, DebugHandlerSeesCopiedTextButNotNamedUnits)
{
    Write("u.qvs", "k;");
    std::vector<std::string> seen;
    m_Parser.SetDebugHandler([&](const std::string& s) { seen.push_back(s); });
    Compile("import u;");
    EXPECT_EQ(seen, (std::vector<std::string>{"291( import )", "295( u )", "305( ; )"}));
    seen.clear();
    Compile("import u.*;");
    EXPECT_EQ(seen, (std::vector<std::string>{"291( import )", "295( u )", "324( . )", "310( * )", "305( ; )",
                                              "295( k )", "305( ; )"}));
}

// ---- Hostile input -----------------------------------------------------------------------------------------------

// Nesting is bounded by the stack left, so these go far beyond what any test thread's stack holds.
constexpr int kDeep = 1000000;

// Each of these forms opens a million levels and never closes them; parsing must end in a syntax
// error whose message begins "nesting too deep: Text( " instead of running out of stack. rfind
// with position 0 tests for that prefix.
TEST(ParserHostile, DeepNestingIsASyntaxError)
{
    const std::string deep[] = {
        std::string(kDeep, '('),
        std::string(kDeep, '['),
        std::string(kDeep, '{'),
        "x = " + std::string(kDeep, '-') + "1;",
        "x = " + std::string(kDeep, '!') + "1;",
        [] {
            std::string s;
            for (int i = 0; i < kDeep; ++i)
                s += "function(){";
            return s;
        }(),
        [] {
            std::string s;
            for (int i = 0; i < kDeep; ++i)
                s += "x = a ? b : ";
            return s;
        }(),
        [] {
            std::string s;
            for (int i = 0; i < kDeep; ++i)
                s += "if (a) ";
            return s + "b;";
        }(),
        [] {
            std::string s;
            for (int i = 0; i < kDeep; ++i)
                s += "{a:";
            return "x = " + s;
        }(),
        [] {
            std::string s;
            for (int i = 0; i < kDeep; ++i)
                s += "f(";
            return "x = " + s;
        }(),
    };
    for (const std::string& text : deep) {
        TSyntaxError e = ErrorOf(text);
        EXPECT_EQ(e.message.rfind("nesting too deep: Text( ", 0), 0u) << text.substr(0, 20) << ": " << e.message;
    }
}

// Two thousand levels of parentheses, blocks and arrays compile without error, and half as many
// nested functions do too.
TEST(ParserHostile, NestingThatTheStackHoldsCompiles)
{
    constexpr int kLevels = 2000;
    std::string parens = "x = " + std::string(kLevels, '(') + "1" + std::string(kLevels, ')') + ";";
    EXPECT_EQ(ErrorOf(parens).message, "");
    std::string blocks = std::string(kLevels, '{') + "x;" + std::string(kLevels, '}');
    EXPECT_EQ(ErrorOf(blocks).message, "");
    std::string funcs;
    for (int i = 0; i < kLevels / 2; ++i)
        funcs += "function f(){ ";
    funcs += "x;";
    for (int i = 0; i < kLevels / 2; ++i)
        funcs += "}";
    EXPECT_EQ(ErrorOf(funcs).message, "");
    std::string arrays = "x = " + std::string(kLevels, '[') + std::string(kLevels, ']') + ";";
    EXPECT_EQ(ErrorOf(arrays).message, "");
}

// A chain of 100000 else-if branches, one per line, compiles without error.
TEST(ParserHostile, ElseIfChainsAreNotNesting)
{
    std::string chain = "if (x == 0) y = 0;\n";
    for (int i = 1; i < 100000; ++i)
        chain += "else if (x == " + std::to_string(i) + ") y = " + std::to_string(i) + ";\n";
    chain += "else y = -1;\n";
    EXPECT_EQ(ErrorOf(chain).message, "");
}

// Fifty thousand additions and fifty thousand arguments compile. A line of over ten megabytes
// compiles. A constant "|" chain folds step by step into one value, 0 | 1 | 1 ... giving 1, with
// under ten expression nodes.
TEST(ParserHostile, LongChainsAndHugeLinesCompile)
{
    // Left-associative chains and lists are loops, not recursion.
    std::string chain = "x = a";
    for (int i = 0; i < 50000; ++i)
        chain += " + a";
    EXPECT_EQ(ErrorOf(chain + ";").message, "");

    std::string args = "f(0";
    for (int i = 0; i < 50000; ++i)
        args += ",1";
    EXPECT_EQ(ErrorOf(args + ");").message, "");

    // A 10 MB line: one string literal, then statements.
    std::string line = "s = \"" + std::string(10 * 1024 * 1024, 'q') + "\";";
    while (line.size() < 11 * 1024 * 1024)
        line += " x = x + 1; s = \"abcdefghijklmnopqrstuvwxyz\";";
    TJParser parser;
    parser.SetSource(line);
    EXPECT_TRUE(parser.Compile());

    // A long run of one constant folding into itself keeps one node.
    std::string folding = "n = 0";
    while (folding.size() < 1024 * 1024)
        folding += "|1";
    parser.SetSource(folding + ";");
    ASSERT_TRUE(parser.Compile());
    EXPECT_EQ(DumpItems(parser), "(expr (= n 1))");
    EXPECT_LT(parser.Expressions().Count(), 10u);
}

// Text that ends inside a token or holds characters outside the token set: the lexer reports nothing and skips
// what it cannot read, so the parser stops at what follows (or at the end). An unterminated comment is a text of
// comments only, and a top-level token that begins no statement ends the program there: both compile.
TEST(ParserHostile, UnterminatedAndStrayText)
{
    // Source text, which may hold NUL bytes.
    struct TCase {
        std::string Text;
        // Whether Compile is expected to finish without a syntax error.
        bool Compiles;
    };
    // An unterminated string or regular expression yields no token, so "x =" lacks its operand and
    // fails; a run of "}" or ")" stops the top level at its first token; the stray characters and
    // bytes here are skipped, which leaves "@" tokens, "a b;" or "x = ;", all errors.
    const TCase cases[] = {
        {"x = \"never closed", false},
        {"x = /never closed", false},
        {"/* never closed", true},
        {std::string(1000, '}'), true},
        {std::string(1000, ')'), true},
        {"#\\`@@@", false},
        {std::string("a\0b;", 4), false},
        {"x = \x82\xA0;", false},
    };
    for (const TCase& c : cases) {
        // Only the first 20 characters are traced, so long cases stay readable.
        SCOPED_TRACE(c.Text.substr(0, 20));
        TJParser parser;
        parser.SetSource(c.Text);
        bool error = false;
        try {
            parser.Compile();
        } catch (const EJSyntaxError&) {
            error = true;
        }
        EXPECT_EQ(!error, c.Compiles);
    }
}

}  // namespace

// The entries of an interactive session: the end of the text ends the last statement; a text that ends inside a
// statement is incomplete (more lines may follow), any other mistake is a syntax error; every entry's statements
// stay in the tree beside the earlier ones.
TEST(Parser, EntriesOfAnInteractiveSession)
{
    // Expected result of one entry.
    enum TOutcome { kStatements, kIncomplete, kError };
    struct Case {
        const char* text;
        TOutcome outcome;
        // How many statements the entry adds to the tree.
        int statements;
    };
    const Case cases[] = {
        {"x = 1", kStatements, 1},
        {"x = 1;", kStatements, 1},
        {"var a = 1, b; a + b", kStatements, 2},
        {"function f(a) { return a; } f(2)", kStatements, 2},
        {"do { x++; } while (x < 3)", kStatements, 1},
        {"   ", kStatements, 0},
        {"function f(a) {", kIncomplete, 0},
        {"if (x) {\n  y = 1;", kIncomplete, 0},
        {"x = [1,", kIncomplete, 0},
        {"f(1, 2", kIncomplete, 0},
        {"x = 1 +", kIncomplete, 0},
        {"x = 1 }", kError, 0},
        {"}", kError, 0},
        {"var = 3", kError, 0},
        {"x y", kError, 0},
    };
    TJParser parser;
    // StartEntries makes the unit that every later entry is added to.
    TJStatement* unit = parser.StartEntries();
    ASSERT_NE(unit, nullptr);
    for (const Case& c : cases) {
        bool incomplete = false;
        TJStatement* first = nullptr;
        bool error = false;
        try {
            // ParseEntry returns the first statement it added and sets incomplete when the text
            // ended inside a statement; first stays null when it throws.
            first = parser.ParseEntry(c.text, incomplete);
        } catch (const EJSyntaxError&) {
            error = true;
        }
        EXPECT_EQ(error, c.outcome == kError) << c.text;
        EXPECT_EQ(incomplete, c.outcome == kIncomplete) << c.text;
        int count = 0;
        // Counts the new statements by following Next from the first one.
        for (TJStatement* s = first; s; s = s->Next)
            ++count;
        EXPECT_EQ(count, c.statements) << c.text;
    }
    // After all entries, Program() is still the unit from StartEntries.
    EXPECT_EQ(parser.Program(), unit);
}

// syntax_tree_test.cpp - the node factories: folding of constants, list links, released nodes, interned names.
#include "front/syntax_tree.h"

#include <gtest/gtest.h>

#include "core/errors.h"

namespace {

// Unary minus and bitwise not on an integer constant are folded by rewriting the operand node
// itself, so no new node is made for the result.
TEST(ExprFactory, FoldsUnaryInPlace)
{
    TJExprFactory f;
    TJExpr* five = f.MakeInteger(5);
    TJExpr* neg = f.MakeUnary(ekMinus, five);
    EXPECT_EQ(neg, five); // the constant node itself, no new node
    EXPECT_EQ(neg->Dump(), "-5");
    // Bitwise not of 5 folds to -6, since ~x equals -x-1 for integers.
    EXPECT_EQ(f.MakeUnary(ekBitNot, f.MakeInteger(5))->Dump(), "-6");
    // Two live nodes, one per MakeInteger; neither fold added a node.
    EXPECT_EQ(f.Count(), 2u);
}

// Only minus and bitwise not fold: logical not and typeof on constants, and minus on an
// identifier, keep a unary node, dumped in prefix form with "!", "typeof" or "neg".
TEST(ExprFactory, LeavesOtherUnaryKindsAlone)
{
    TJExprFactory f;
    EXPECT_EQ(f.MakeUnary(ekNot, f.MakeBool(true))->Dump(), "(! true)");
    EXPECT_EQ(f.MakeUnary(ekTypeof, f.MakeInteger(1))->Dump(), "(typeof 1)");
    EXPECT_EQ(f.MakeUnary(ekMinus, f.MakeIdentifier("a"))->Dump(), "(neg a)");
}

// Each case uses a fresh factory so that Count sees only this fold. The dumps show add and
// multiply giving floating results ("3.0", "6.0"), while mod, shift and bitwise or stay integer (7
// % 3 = 1, 1 << 4 = 16, 1 | 2 = 3), and the logical kinds give booleans rather than an operand.
TEST(ExprFactory, FoldsTwoConstantsAndReleasesThem)
{
    struct TCase {
        TJExprKind kind;
        int a, b;
        const char* expected;
    };
    const TCase cases[] = {
        {ekAdd, 1, 2, "3.0"},       {ekMul, 2, 3, "6.0"},       {ekMod, 7, 3, "1"},
        {ekShl, 1, 4, "16"},        {ekBitOr, 1, 2, "3"},       {ekLess, 1, 2, "true"},
        {ekStrictEqual, 1, 1, "true"}, {ekLogicalAnd, 1, 0, "false"}, {ekLogicalOrFull, 0, 0, "false"},
    };
    for (const TCase& c : cases) {
        TJExprFactory f;
        TJExpr* e = f.MakeBinary(c.kind, f.MakeInteger(c.a), f.MakeInteger(c.b));
        EXPECT_EQ(e->Kind, ekConstant);
        EXPECT_EQ(e->Dump(), c.expected) << ExprKindName(c.kind);
        // A count of one means only the result node is live; the operand nodes went back to the
        // factory.
        EXPECT_EQ(f.Count(), 1u) << "operands released";
    }
}

// The fold of 1 + 2 leaves one live node, so the string is made from a released node; a null
// Operand1 shows it comes back reset, and the count of 2 is the folded constant plus the string.
TEST(ExprFactory, ReleasedNodesAreReused)
{
    TJExprFactory f;
    f.MakeBinary(ekAdd, f.MakeInteger(1), f.MakeInteger(2));
    TJExpr* again = f.MakeString("x");
    EXPECT_EQ(again->Kind, ekConstant);
    EXPECT_EQ(again->Operand1, nullptr);
    EXPECT_EQ(f.Count(), 2u);
}

// No folding here: logical or has a non-constant operand (a constant true on the left does not cut
// it short), and comma and assignment stay nodes even with two constant operands.
TEST(ExprFactory, DoesNotFoldNonConstantsOrOtherKinds)
{
    TJExprFactory f;
    EXPECT_EQ(f.MakeBinary(ekLogicalOr, f.MakeBool(true), f.MakeIdentifier("x"))->Dump(), "(|| true x)");
    EXPECT_EQ(f.MakeBinary(ekComma, f.MakeInteger(1), f.MakeInteger(2))->Dump(), "(, 1 2)");
    EXPECT_EQ(f.MakeBinary(ekAssign, f.MakeInteger(1), f.MakeInteger(2))->Dump(), "(= 1 2)");
}

// Folding evaluates the operator when the node is made, so an error from adding NaN and 1 leaves
// MakeBinary as an EJThrow of type ETypeError; FAIL() marks the test failed if nothing is thrown.
TEST(ExprFactory, FoldingErrorsPropagate)
{
    TJExprFactory f;
    try {
        f.MakeBinary(ekAdd, f.MakeNaN(), f.MakeInteger(1));
        FAIL() << "no error";
    } catch (const EJThrow& e) {
        EXPECT_EQ(e.ErrorType, "ETypeError");
    }
}

// MakeList returns a new head whose Operand2 is the new item and whose Operand1 is the previous
// head, so the head holds the last element and following Operand1 leads back to the first and then
// to null; Dump still prints in insertion order.
TEST(ExprFactory, ListHeadIsTheLastElement)
{
    TJExprFactory f;
    TJExpr* list = nullptr;
    for (int i = 1; i <= 3; ++i)
        list = f.MakeList(list, f.MakeInteger(i));
    EXPECT_EQ(list->Operand2->Constant.IntValue(), 3);
    EXPECT_EQ(list->Operand1->Operand2->Constant.IntValue(), 2);
    EXPECT_EQ(list->Operand1->Operand1->Operand2->Constant.IntValue(), 1);
    EXPECT_EQ(list->Operand1->Operand1->Operand1, nullptr);
    EXPECT_EQ(list->Dump(), "[1 2 3]");
}

// Identifiers with equal text are separate nodes that share one Name pointer, hashed with
// HashKeyText(text, false); the differing Name for "Count" shows interning tells case apart.
TEST(ExprFactory, NamesAreInternedWithTheirHash)
{
    TJExprFactory f;
    TJExpr* a = f.MakeIdentifier("count");
    TJExpr* b = f.MakeIdentifier("count");
    EXPECT_NE(a, b);
    EXPECT_EQ(a->Name, b->Name);
    EXPECT_EQ(a->NameHash, HashKeyText("count", false));
    THashKey key = a->NameKey();
    EXPECT_EQ(key.Text, "count");
    EXPECT_EQ(key.Hash, HashKeyText("count", false));
    EXPECT_NE(f.MakeIdentifier("Count")->Name, a->Name);
}

TEST(ExprFactory, RegExpTokenSplitsPatternAndFlags)
{
    TJExprFactory f;
    // The token holds pattern and flags split by a NUL byte, so the string_view needs its explicit
    // length; from a plain char pointer it would end at the NUL.
    EXPECT_EQ(f.MakeRegExp(std::string_view("a/b\0gi", 6))->Dump(), "/a/b/gi");
    // Nine flag characters come out as the first seven in the dump.
    EXPECT_EQ(f.MakeRegExp(std::string_view("x\0gimgimgim", 11))->Dump(), "/x/gimgimg");
    // With no NUL, the whole token is the pattern and the flags are empty.
    EXPECT_EQ(f.MakeRegExp("plain")->Dump(), "/plain/");
}

TEST(ExprFactory, ClearFreesEverything)
{
    TJExprFactory f;
    f.MakeString("some text that is long enough to live on the heap");
    f.MakeIdentifier("name");
    // Clear drops every node, interned names included, and the factory stays usable: a name made
    // afterwards is interned again and reads back correctly.
    f.Clear();
    EXPECT_EQ(f.Count(), 0u);
    EXPECT_EQ(f.MakeIdentifier("name")->NameText(), "name");
}

TEST(StatementFactory, LinksAndEnds)
{
    TJStatementFactory f;
    TJStatement* a = f.Make(skEmpty, 1);
    TJStatement* b = f.Make(skBreak, 2);
    TJStatement* c = f.Make(skContinue, 3);
    // Link sets Next on the first statement and Previous on the second; a null first statement is
    // accepted and leaves a->Previous null.
    TJStatementFactory::Link(a, b);
    TJStatementFactory::Link(b, c);
    TJStatementFactory::Link(nullptr, a);
    // First walks Previous and Last walks Next from any statement in the chain.
    EXPECT_EQ(TJStatementFactory::First(c), a);
    EXPECT_EQ(TJStatementFactory::Last(a), c);
    EXPECT_EQ(b->Previous, a);
    EXPECT_EQ(b->Next, c);
    EXPECT_EQ(a->Previous, nullptr);
    EXPECT_EQ(f.Count(), 3u);
}

TEST(StatementFactory, FreshRecordIsZero)
{
    TJStatement s;
    EXPECT_EQ(s.Kind, skEmpty);
    EXPECT_EQ(s.Line, 0);
    EXPECT_EQ(s.Body, nullptr);
    TJExpr e;
    EXPECT_EQ(e.Kind, ekEmpty);
    EXPECT_TRUE(e.Constant.IsUndefined());
    EXPECT_EQ(e.Name, nullptr);
}

}  // namespace

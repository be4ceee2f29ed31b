// syntax_tree.cpp - the node factories: allocation, interned names, and the folding of constant operands.
#include "front/syntax_tree.h"

#include "core/value_ops.h"

// A node's kind is its operator: the value operators take it unchanged.
static constexpr bool SameCode(int a, int b)
{
    return a == b;
}
// These assertions check the ends of each operator range, so the casts from TJExprKind to
// TJOperator in MakeUnary and MakeBinary pass the operator the value operators expect.
static_assert(SameCode(ekAdd, opAdd) && SameCode(ekMod, opMod) && SameCode(ekAssign, opAssign) &&
              SameCode(ekOrAssign, opOrAssign));
static_assert(SameCode(ekPlus, opPlus) && SameCode(ekMinus, opMinus) && SameCode(ekNot, opNot) &&
              SameCode(ekBitNot, opBitNot));
static_assert(SameCode(ekLogicalOr, opLogicalOr) && SameCode(ekLogicalAndFull, opLogicalAndFull) &&
              SameCode(ekShl, opShl) && SameCode(ekStrictNotEqual, opStrictNotEqual) && SameCode(ekBitOr, opBitOr));

namespace {

// Unary operators that fold when their operand is a constant.
bool FoldsUnary(TJExprKind kind)
{
    // Only +, - and ~ fold; ! and the other unary kinds always get a node of their own.
    return kind == ekPlus || kind == ekMinus || kind == ekBitNot;
}

// Two-operand operators that fold through BinaryOperation.
bool FoldsArithmetic(TJExprKind kind)
{
    // Depends on the fixed enum numbers: ekAdd..ekMod is 2–6, ekShl..ekUShr is 45–47, and
    // ekBitAnd..ekBitOr is 56–58.
    return (kind >= ekAdd && kind <= ekMod) || (kind >= ekShl && kind <= ekUShr) ||
           (kind >= ekBitAnd && kind <= ekBitOr);
}

// Two-operand operators that fold through LogicalOrCompare.
bool FoldsLogical(TJExprKind kind)
{
    // Kinds 41–55 without the shifts at 45–47: the four logical or/and kinds and the eight
    // comparisons.
    return kind >= ekLogicalOr && kind <= ekStrictNotEqual && !(kind >= ekShl && kind <= ekUShr);
}

} // namespace

// ---- Expression factory ------------------------------------------------------------------------------------------

TJExpr* TJExprFactory::Make(TJExprKind kind, TJExpr* operand1, TJExpr* operand2, TJExpr* operand3)
{
    // The pool gives a freshly constructed or reset record, so every field not set here starts at
    // its default.
    TJExpr* node = m_Nodes.Allocate();
    node->Kind = kind;
    node->Operand1 = operand1;
    node->Operand2 = operand2;
    node->Operand3 = operand3;
    return node;
}

TJExpr* TJExprFactory::MakeUnary(TJExprKind kind, TJExpr* operand)
{
    // Folds in place: the constant operand node itself takes the result and is returned, so no
    // node is made or released.
    if (FoldsUnary(kind) && operand && operand->Kind == ekConstant) {
        operand->Constant = UnaryOperation(static_cast<TJOperator>(kind), operand->Constant);
        return operand;
    }
    return Make(kind, operand);
}

TJExpr* TJExprFactory::MakeBinary(TJExprKind kind, TJExpr* left, TJExpr* right)
{
    // Other kinds, such as assignments and the comma, or any operand that is not a constant, get a
    // plain node.
    if (left && right && left->Kind == ekConstant && right->Kind == ekConstant) {
        bool arithmetic = FoldsArithmetic(kind);
        if (arithmetic || FoldsLogical(kind)) {
            auto op = static_cast<TJOperator>(kind);
            TJValue value = arithmetic ? BinaryOperation(op, left->Constant, right->Constant)
                                       : LogicalOrCompare(op, left->Constant, right->Constant);
            // The operands are released only after the value is computed. Allocate takes the last
            // released record first, so the new constant reuses the right operand's record.
            m_Nodes.Release(left);
            m_Nodes.Release(right);
            return MakeConstant(std::move(value));
        }
    }
    return Make(kind, left, right);
}

TJExpr* TJExprFactory::MakeConstant(TJValue value)
{
    TJExpr* node = Make(ekConstant);
    node->Constant = std::move(value);
    return node;
}

TJExpr* TJExprFactory::MakeRegExp(std::string_view token_text)
{
    // For "ab\0gi" the pattern is "ab" and the flags are "gi". Without a U+0000, substr(0, npos)
    // takes the whole text as the pattern and the flags are empty.
    size_t nul = token_text.find('\0');
    std::string_view pattern = token_text.substr(0, nul);
    // Empty flags still point into the text: the value's copy of them must never be handed a null pointer.
    std::string_view flags = token_text.substr(nul == std::string_view::npos ? token_text.size() : nul + 1);
    return MakeConstant(TJValue::RegExp(std::string(pattern), flags));
}

TJExpr* TJExprFactory::MakeIdentifier(std::string_view name)
{
    // Each distinct name is made and hashed once. Later identifiers with the same text share its
    // rep and hash, and the map's key views that rep's own text.
    auto it = m_Names.find(name);
    if (it == m_Names.end()) {
        TJStringRep* rep = TJStringRep::Make(std::string(name));
        it = m_Names.emplace(std::string_view(rep->Text()), TName{rep, HashKeyText(rep->Text(), false)}).first;
    }
    TJExpr* node = Make(ekIdentifier);
    // The node points at the rep without taking a reference; Clear releases the one reference per
    // name held through the map.
    node->Name = it->second.Rep;
    node->NameHash = it->second.Hash;
    return node;
}

TJExpr* TJExprFactory::MakeFunction(TJStatement* function)
{
    TJExpr* node = Make(ekFunction);
    node->Function = function;
    return node;
}

void TJExprFactory::Clear()
{
    // Nodes go first, then the interned names. Afterwards every node pointer and every Name taken
    // from this factory is dangling.
    m_Nodes.Clear();
    for (auto& [text, name] : m_Names)
        name.Rep->Release();
    m_Names.clear();
}

// ---- Statement factory -------------------------------------------------------------------------------------------

TJStatement* TJStatementFactory::Make(TJStatementKind kind, int32_t line, TJExpr* expression, TJStatement* body,
                                      TJStatement* second, TJStatement* third)
{
    // Previous and Next are left null here; Link sets them.
    TJStatement* s = m_Records.Allocate();
    s->Kind = kind;
    s->Line = line;
    s->Expression = expression;
    s->Body = body;
    s->Second = second;
    s->Third = third;
    return s;
}

void TJStatementFactory::Link(TJStatement* a, TJStatement* b)
{
    // Either side may be null, and then only the other side is set.
    if (a)
        a->Next = b;
    if (b)
        b->Previous = a;
}

TJStatement* TJStatementFactory::First(TJStatement* s)
{
    // Walks the list one record at a time; a null statement gives null.
    while (s && s->Previous)
        s = s->Previous;
    return s;
}

TJStatement* TJStatementFactory::Last(TJStatement* s)
{
    while (s && s->Next)
        s = s->Next;
    return s;
}

// syntax_tree.h - the syntax tree of QVScript: expression nodes, statement records and the two factories.
//
// The parser builds the tree once per compilation; the evaluator never changes its shape. When an expression first
// runs, the evaluator picks for each of its nodes the functions that evaluate it (Run, Test) and keeps them in the
// node's mutable fields, next to its caches. Every node carries what the evaluator needs ready to use: a constant
// node holds its TJValue, an identifier node its name as a shared string interned by the factory together with the
// name's hash for the case-sensitive name tables (NameKey), and each node kind says by its number which operator it
// is (the operator kinds are the operator codes of the value operators).
//
// Ownership. A TJExprFactory owns every expression node it made, including the constant values inside them and
// the interned names; a TJStatementFactory owns every statement record it made. Nodes are allocated from blocks
// that never move, so a pointer to a node stays valid until its factory is cleared, which frees all of its nodes at
// once. Nothing else frees a node: the parser clears both factories before a new compilation and when it dies,
// and functions created at run time keep pointing into the tree of the compilation they came from.
//
// Invariants.
//   - A fresh record is all zero: kind 0, no references, no name, line 0.
//   - Lists of expressions (arguments, array and object literals) are chains of ekList nodes whose head is the
//     node of the LAST element: Operand2 is the element, Operand1 the node of the element before, and the node of
//     the first element has no Operand1. Walking from the head visits the elements from last to first.
//   - Statement lists are doubly linked through Previous and Next; a block, body or clause holds its first
//     statement in Body.
//   - Every function record's Second is its block, and the block's Next is a synthetic return (skReturn, line -1)
//     whose expression is an ekEmpty node, so every call ends in a return.
//   - Third of a function or class record is the innermost function, class or unit root around it: the static
//     scope chain.
//   - The expression factory folds constant operands while nodes are made (unary + - ~ of a constant, and the
//     arithmetic, shift, bitwise, logical and comparison operators of two constants, through the value operators);
//     a folded operand node goes back to the factory for reuse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "core/hash_table.h"
#include "core/value.h"

class TJEngine;
struct TJExpr;
struct TJStatement;

// The evaluator's compiled form of a node: a function that gives its value, and one that gives its truth as a
// condition, each chosen once for the node's kind and the kinds of its operands.
using TJExprRun = TJValue (*)(TJEngine& engine, const TJExpr* e);
using TJExprTest = bool (*)(TJEngine& engine, const TJExpr* e);
// The plain number of a node of arithmetic on numbers, when it gives one.
struct TJNumber;
using TJExprNumber = TJNumber (*)(TJEngine& engine, const TJExpr* e);

// ORDER: the numbers are fixed; the operator kinds equal the value operators' codes.
enum TJExprKind : uint8_t {
    ekEmpty = 0,         // the empty expression of a synthetic return
    ekComma = 1,         // a , b
    ekAdd = 2,           // a + b
    ekSub = 3,           // a - b
    ekDiv = 4,           // a / b
    ekMul = 5,           // a * b
    ekMod = 6,           // a % b
    ekAssign = 8,        // target = value
    ekMulAssign = 9,     // target op= value, through ekOrAssign
    ekDivAssign = 10,
    ekAddAssign = 11,
    ekSubAssign = 12,
    ekModAssign = 13,
    ekShlAssign = 14,
    ekShrAssign = 15,
    ekUShrAssign = 16,
    ekAndAssign = 17,
    ekXorAssign = 18,
    ekOrAssign = 19,
    ekConstant = 20,     // Constant holds the value
    ekIdentifier = 21,   // Name holds the name
    ekPlus = 22,         // + a
    ekMinus = 23,        // - a
    ekThis = 24,         // this, and super not followed by "."
    ekMember = 25,       // object . name: Operand1 object, Operand2 identifier of the name
    ekPair = 26,         // key : value in an object literal: Operand1 key, Operand2 value or none
    ekSuperMember = 27,  // super . name: Operand2 identifier of the name
    ekNew = 28,          // new Name(args): Operand1 identifier of the class, Operand2 argument list or none
    ekObject = 29,       // { ... }: Operand1 list of ekPair nodes or none
    ekArray = 30,        // [ ... ]: Operand1 list of elements or none
    ekCall = 31,         // a(args) and a[args]: Operand1 callee, Operand2 argument list or none
    ekList = 32,         // list node: Operand1 node of the element before or none, Operand2 element
    ekPreInc = 33,       // ++a
    ekPreDec = 34,       // --a
    ekPostInc = 35,      // a++
    ekPostDec = 36,      // a--
    ekDelete = 37,
    ekVoid = 38,
    ekTypeof = 39,
    ekNot = 40,          // ! a
    ekLogicalOr = 41,    // evaluates b only when needed
    ekLogicalOrFull = 42,  // evaluates both operands
    ekLogicalAnd = 43,
    ekLogicalAndFull = 44,
    ekShl = 45,
    ekShr = 46,
    ekUShr = 47,
    ekLess = 48,
    ekGreater = 49,
    ekLessEqual = 50,
    ekGreaterEqual = 51,
    ekEqual = 52,
    ekNotEqual = 53,
    ekStrictEqual = 54,
    ekStrictNotEqual = 55,
    ekBitAnd = 56,
    ekBitXor = 57,
    ekBitOr = 58,
    ekBitNot = 59,       // ~ a
    ekConditional = 60,  // c ? t : e: Operand1 condition, Operand2 then-value, Operand3 else-value
    ekFunction = 61,     // function expression: Function is its function record
    ekMethodCall = 62,   // a.name(args), a.name[args]: Operand1 object, Operand2 identifier, Operand3 list or none
    ekVar = 63,          // var a as the first part of a for statement: Operand1 a
};

// ORDER: the numbers are fixed.
enum TJStatementKind : uint8_t {
    skEmpty = 0,          // ";", a pragma, a copying import; also the condition/step/object parts of loops
    skUnit = 1,           // program or imported namespace: Expression its name or none, Body the first item
    skBlock = 2,          // Body: first statement
    skExpression = 3,     // Expression
    skIf = 4,             // Expression condition, Body then, Second else or none
    skWhile = 5,          // Expression condition, Body loop statement
    skDo = 6,             // Expression condition, Body loop statement
    skFor = 7,            // Expression init or none, Body loop statement, Second condition part, its Next the step
    skForIn = 8,          // Expression variable, Body loop statement, Second part holding the object; keys
    skForInValues = 9,    // as skForIn, giving element values
    skFunction = 10,      // Expression name or none, Body first parameter, Second block, Third enclosing scope
    skParameter = 11,     // Expression identifier, or none for a function without parameters
    skClass = 12,         // Expression class name (its Operand1 the base or none), Body first member, Third scope
    skDeclarator = 13,    // Expression identifier whose Operand1 is the initial value or none
    skBreak = 14,
    skContinue = 15,
    skReturn = 16,        // Expression value or none (ekEmpty in the synthetic return)
    skTry = 17,           // Body guarded statement, Second catch clause or none, Third finally clause or none
    skCatch = 18,         // Expression exception variable or none, Body handler
    skFinally = 19,       // Body
    skThrow = 20,         // Expression
    skWith = 21,          // Expression object, Body
    skVar = 22,           // Body first declarator
    skCase = 23,          // Expression case value or none for default, Body first statement of the clause
    skSwitch = 24,        // Expression discriminant, Body first clause
    skStatic = 25,        // Body first declarator
    skGlobal = 26,        // Body first declarator
};

// Short names of the kinds, as Dump writes them ("+", "call", "if").
const char* ExprKindName(int kind);
const char* StatementKindName(int kind);

struct TJExpr {
    TJExprKind Kind = ekEmpty;
    // ekIdentifier naming a variable of the function whose body holds it: the variable's slot in that function's
    // frame, set when the evaluator first prepares the function for calls; -1 for every other node.
    mutable int16_t SlotIndex = -1;
    uint32_t NameHash = 0;           // ekIdentifier: HashKeyText(name, false)
    TJExpr* Operand1 = nullptr;
    TJExpr* Operand2 = nullptr;
    TJExpr* Operand3 = nullptr;
    TJValue Constant;                // ekConstant: the value; vtUndefined otherwise
    TJStringRep* Name = nullptr;     // ekIdentifier: the interned name, kept alive by the factory
    TJStatement* Function = nullptr; // ekFunction: the function record
    // ekIdentifier: where the evaluator last found the name in a table (of variables or of members), good while
    // that table keeps the layout it had then (THashTable::Layout).
    mutable const void* FoundTable = nullptr;
    mutable uint64_t FoundLayout = 0;
    mutable TJValue* FoundSlot = nullptr;
    mutable uint32_t FoundBucket = 0; // and its place there, tried first in other tables of the same build
    mutable uint32_t FoundIndex = 0;
    // ekIdentifier: the evaluator's record of where a name outside the running call was found, good while
    // OuterGeneration is the evaluator's.
    mutable const void* OuterFind = nullptr;
    mutable uint64_t OuterGeneration = 0;
    // The evaluator's compiled form, null until the node first runs (see TJEngine::CompileExpression), and the
    // height of the node's tree (1 for a node without operands) worked out then. Number is set only on arithmetic
    // whose operands are slot variables, number constants or such arithmetic.
    mutable TJExprRun Run = nullptr;
    mutable TJExprTest Test = nullptr;
    mutable TJExprNumber Number = nullptr;
    mutable uint32_t Height = 0;

    std::string_view NameText() const
    {
        return Name ? std::string_view(Name->Text()) : std::string_view();
    }
    // The name as a key of a case-sensitive table, with its hash already computed.
    THashKey NameKey() const { return THashKey::WithHash(NameText(), NameHash); }

    // A readable S-expression of the node and everything below it: (+ a 1), (call f [1 2]), "text", 7.0.
    std::string Dump() const;
};

struct TJStatement {
    TJStatementKind Kind = skEmpty;
    TJExpr* Expression = nullptr;
    TJStatement* Previous = nullptr;
    TJStatement* Next = nullptr;
    TJStatement* Body = nullptr;
    TJStatement* Second = nullptr;
    TJStatement* Third = nullptr;
    int32_t Line = 0;
    // A function declaration: the evaluator's record of it, good while RunInfoGeneration is the evaluator's.
    mutable const void* RunInfo = nullptr;
    mutable uint64_t RunInfoGeneration = 0;

    // A readable S-expression of the statement and everything below it (not of the statements after it); with
    // lines, each statement's head carries ":line" ((if:3 ...)).
    std::string Dump(bool lines = false) const;
};

// Blocks of records that never move; Clear destroys every record at once. A released record is reset at once
// and handed out again by a later Allocate. A record is constructed when it is first handed out, so a block's
// memory is only written (and the system only has to provide its pages) as far as records are used: a short
// script touches a page or two of a block rather than all of it.
template <class T>
class TJNodePool
{
public:
    static constexpr size_t kBlockSize = 256;

    TJNodePool() = default;
    TJNodePool(const TJNodePool&) = delete;
    TJNodePool& operator=(const TJNodePool&) = delete;
    ~TJNodePool() { Clear(); }

    T* Allocate()
    {
        ++m_Live;
        if (!m_Free.empty()) {
            T* record = m_Free.back();
            m_Free.pop_back();
            return record;
        }
        if (m_Blocks.empty() || m_Used == kBlockSize) {
            m_Blocks.push_back(std::make_unique_for_overwrite<TStorage[]>(kBlockSize));
            m_Used = 0;
        }
        T* record = new (&m_Blocks.back()[m_Used]) T();
        ++m_Used;
        return record;
    }
    void Release(T* record)
    {
        *record = T();
        m_Free.push_back(record);
        --m_Live;
    }
    void Clear()
    {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (size_t b = 0; b < m_Blocks.size(); ++b) {
                size_t constructed = b + 1 == m_Blocks.size() ? m_Used : kBlockSize;
                for (size_t i = 0; i < constructed; ++i)
                    std::launder(reinterpret_cast<T*>(&m_Blocks[b][i]))->~T();
            }
        }
        m_Free.clear();
        m_Blocks.clear();
        m_Used = 0;
        m_Live = 0;
    }
    // Records handed out and not released.
    size_t Live() const { return m_Live; }

private:
    // Room for one record, not constructed.
    struct TStorage {
        alignas(T) unsigned char Bytes[sizeof(T)];
    };

    std::vector<std::unique_ptr<TStorage[]>> m_Blocks;
    size_t m_Used = 0; // records constructed in the last block
    std::vector<T*> m_Free;
    size_t m_Live = 0;
};

// Makes and owns expression nodes; folds constant operands as nodes are made. An operator function that fails
// while folding raises its error (EJThrow, or a platform error) out of the Make call.
class TJExprFactory
{
public:
    TJExprFactory() = default;
    ~TJExprFactory() { Clear(); }
    TJExprFactory(const TJExprFactory&) = delete;
    TJExprFactory& operator=(const TJExprFactory&) = delete;

    // A node with one operand. Unary +, - and ~ of a constant fold into that constant node, which is returned.
    TJExpr* MakeUnary(TJExprKind kind, TJExpr* operand);
    // A node with two operands. The arithmetic, shift, bitwise, logical and comparison kinds of two constants
    // fold into a new constant node, and the two operand nodes are released.
    TJExpr* MakeBinary(TJExprKind kind, TJExpr* left, TJExpr* right);
    // Any node, as given, without folding.
    TJExpr* Make(TJExprKind kind, TJExpr* operand1 = nullptr, TJExpr* operand2 = nullptr,
                 TJExpr* operand3 = nullptr);
    TJExpr* MakeConditional(TJExpr* condition, TJExpr* then_value, TJExpr* else_value)
    {
        return Make(ekConditional, condition, then_value, else_value);
    }
    TJExpr* MakeMethodCall(TJExpr* object, TJExpr* name, TJExpr* arguments)
    {
        return Make(ekMethodCall, object, name, arguments);
    }

    TJExpr* MakeConstant(TJValue value);
    TJExpr* MakeInteger(int32_t value) { return MakeConstant(TJValue::Integer(value)); }
    TJExpr* MakeDouble(double value) { return MakeConstant(TJValue::Double(value)); }
    TJExpr* MakeString(std::string text) { return MakeConstant(TJValue::String(std::move(text))); }
    TJExpr* MakeBool(bool value) { return MakeConstant(TJValue::Bool(value)); }
    TJExpr* MakeNull() { return MakeConstant(TJValue::Null()); }
    TJExpr* MakeNaN() { return MakeConstant(TJValue::NaN()); }
    // From a regular-expression token text: the pattern, one U+0000, the flags (cut to seven).
    TJExpr* MakeRegExp(std::string_view token_text);

    TJExpr* MakeIdentifier(std::string_view name);
    TJExpr* MakeThis() { return Make(ekThis); }
    TJExpr* MakeEmpty() { return Make(ekEmpty); }
    TJExpr* MakeList(TJExpr* previous, TJExpr* element) { return Make(ekList, previous, element); }
    TJExpr* MakePair(TJExpr* key, TJExpr* value) { return Make(ekPair, key, value); }
    TJExpr* MakeSuperMember(TJExpr* name) { return Make(ekSuperMember, nullptr, name); }
    TJExpr* MakeFunction(TJStatement* function);

    // Frees every node and interned name.
    void Clear();
    // Nodes made and not folded away.
    size_t Count() const { return m_Nodes.Live(); }

private:
    struct TName {
        TJStringRep* Rep;
        uint32_t Hash;
    };

    TJNodePool<TJExpr> m_Nodes;
    // Keys view the text of the interned string itself, which never moves.
    std::unordered_map<std::string_view, TName> m_Names;
};

// Makes and owns statement records, and links them into lists.
class TJStatementFactory
{
public:
    TJStatementFactory() = default;
    TJStatementFactory(const TJStatementFactory&) = delete;
    TJStatementFactory& operator=(const TJStatementFactory&) = delete;

    TJStatement* Make(TJStatementKind kind, int32_t line, TJExpr* expression = nullptr, TJStatement* body = nullptr,
                      TJStatement* second = nullptr, TJStatement* third = nullptr);

    // a.Next := b, b.Previous := a; either may be none.
    static void Link(TJStatement* a, TJStatement* b);
    static TJStatement* First(TJStatement* s);
    static TJStatement* Last(TJStatement* s);

    void Clear() { m_Records.Clear(); }
    size_t Count() const { return m_Records.Live(); }

private:
    TJNodePool<TJStatement> m_Records;
};

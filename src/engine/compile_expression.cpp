// compile_expression.cpp - the compiled form of expressions: for every node, the functions that evaluate it.
//
// The first time an expression runs, CompileExpression walks its tree once and gives every node a Run function
// (its value) and a Test function (its truth as a condition), chosen for the node's kind and for the shape of its
// operands: a constant, a slot variable of the running call, another variable, anything else. A chosen function
// knows its operator and where its operands live, so it neither switches on kinds nor copies a value it can read
// where it is; plain numbers take the arithmetic and comparisons inline, and every other operand pair goes to the
// value operators, which decide as the general evaluation does. A kind without a function of its own runs through
// the general evaluation of its kind. Arithmetic on variables and number constants also has a Number function (see
// "Arithmetic on numbers" below).
//
// Equivalence. A compiled function gives the same value, the same error and the same order of evaluation as the
// general way: the right operand of a two-operand node runs first, a variable operand is read where it lives when
// the other one runs no code that could change it and copied otherwise, and a slot not bound yet falls back on the
// lookup along the scope chain.
//
// The stack. The compiled functions of low nodes do not check the stack: a tree no higher than kUncheckedHeight
// adds a bounded depth to that of the statement, call or higher node that checked last. Every higher node takes
// the general evaluation, which checks.
#include "engine/engine.h"

#include <climits>
#include <cmath>
#include <vector>

#include "builtins/array_object.h"
#include "core/object.h"
#include "core/value_ops.h"
#include "front/syntax_tree.h"

// A plain number held in registers: an integer or a double (always finite), or no number (Kind vtUndefined).
struct TJNumber {
    double D;
    int32_t I;
    TJValueType Kind;
};

namespace {

// How an operand is reached.
enum TShape : uint8_t {
    kAny,   // evaluated
    kConst, // a constant node
    kSlot,  // an identifier with a slot in the running call's frame
    kName,  // any other identifier: a variable of a table
};

// The highest tree whose nodes run without stack checks.
constexpr uint32_t kUncheckedHeight = 32;

TShape ShapeOf(const TJExpr* e)
{
    if (e->Kind == ekConstant)
        return kConst;
    if (e->Kind == ekIdentifier && e->SlotIndex >= 0)
        return kSlot;
    if (e->Kind == ekIdentifier)
        return kName;
    return kAny;
}

// The one element of an argument list of one element (a subscript with one key), or null.
const TJExpr* SingleElement(const TJExpr* args)
{
    if (!args)
        return nullptr;
    if (args->Kind != ekList)
        return args;
    return args->Operand1 ? nullptr : args->Operand2;
}

// The comparisons of two integers and of two plain numbers (a mixed pair compares as doubles; === and !== also
// need the same kind, which the caller checks).
template <TJExprKind K>
inline bool Compare(auto x, auto y)
{
    if constexpr (K == ekLess)
        return x < y;
    else if constexpr (K == ekGreater)
        return x > y;
    else if constexpr (K == ekLessEqual)
        return x <= y;
    else if constexpr (K == ekGreaterEqual)
        return x >= y;
    else if constexpr (K == ekEqual || K == ekStrictEqual)
        return x == y;
    else
        return x != y;
}

[[gnu::always_inline]] inline TJNumber NumberOf(const TJValue& v)
{
    if (v.IsInteger())
        return {0, v.IntValue(), vtInteger};
    if (v.IsDouble())
        return {v.NumberValue(), 0, vtDouble};
    return {0, 0, vtUndefined};
}

[[gnu::always_inline]] inline TJValue ValueOf(TJNumber n) { return n.Kind == vtInteger ? TJValue::Integer(n.I) : TJValue::Double(n.D); }

// A double rounded to the nearest integer, ties to even, as the value operators round; false outside the signed
// 32-bit range.
[[gnu::always_inline]] inline bool RoundExactly(double value, int32_t& result)
{
    if (!(value > -2147483649.0 && value < 2147483649.0))
        return false;
    double r = (value + 6755399441055744.0) - 6755399441055744.0; // no fraction bits left, rounded to even
    if (r < -2147483648.0 || r > 2147483647.0)
        return false;
    result = static_cast<int32_t>(r);
    return true;
}

// The binary operators on two plain numbers, with the results of the value operators; false when the pair or the
// result needs their general rules. Two integers take integer steps where the result is the same: + - * / give a
// double whatever the operands, the others an integer.
template <TJExprKind K>
[[gnu::always_inline]] inline bool Compute(TJNumber a, TJNumber b, TJNumber& r)
{
    if (a.Kind == vtInteger && b.Kind == vtInteger) [[likely]] {
        const int32_t i = a.I, j = b.I;
        r.Kind = vtInteger;
        if constexpr (K == ekAdd || K == ekSub || K == ekMul || K == ekDiv) {
            r.Kind = vtDouble;
            if constexpr (K == ekAdd) {
                r.D = static_cast<double>(i) + j;
            } else if constexpr (K == ekSub) {
                r.D = static_cast<double>(i) - j;
            } else if constexpr (K == ekMul) {
                r.D = static_cast<double>(i) * j;
            } else {
                if (j == 0)
                    return false;
                r.D = static_cast<double>(i) / j;
            }
        } else if constexpr (K == ekMod) {
            if (j == 0 || j == -1)
                return false;
            r.I = i % j;
        } else if constexpr (K == ekBitAnd) {
            r.I = i & j;
        } else if constexpr (K == ekBitXor) {
            r.I = i ^ j;
        } else if constexpr (K == ekBitOr) {
            r.I = i | j;
        } else if constexpr (K == ekShl) {
            r.I = static_cast<int32_t>(static_cast<uint32_t>(i) << (static_cast<uint32_t>(j) & 31u));
        } else if constexpr (K == ekShr) {
            r.I = static_cast<int32_t>(static_cast<uint32_t>(i) >> (static_cast<uint32_t>(j) & 31u));
        } else {
            static_assert(K == ekUShr);
            uint32_t u = static_cast<uint32_t>(i) >> (static_cast<uint32_t>(j) & 31u);
            if (u > 0x7FFFFFFFu)
                return false;
            r.I = static_cast<int32_t>(u);
        }
        return true;
    }
    if (a.Kind == vtUndefined || b.Kind == vtUndefined)
        return false;
    if constexpr (K == ekShl || K == ekShr || K == ekUShr) {
        return false; // a double operand takes the general rules
    } else if constexpr (K == ekAdd || K == ekSub || K == ekMul || K == ekDiv) {
        const double x = a.Kind == vtInteger ? a.I : a.D;
        const double y = b.Kind == vtInteger ? b.I : b.D;
        double d;
        if constexpr (K == ekAdd) {
            d = x + y;
        } else if constexpr (K == ekSub) {
            d = x - y;
        } else if constexpr (K == ekMul) {
            d = x * y;
        } else {
            if (y == 0)
                return false;
            d = x / y;
        }
        if (!std::isfinite(d))
            return false;
        r.D = d;
        r.Kind = vtDouble;
        return true;
    } else {
        int32_t i = a.I, j = b.I;
        if (a.Kind == vtDouble && !RoundExactly(a.D, i))
            return false;
        if (b.Kind == vtDouble && !RoundExactly(b.D, j))
            return false;
        if constexpr (K == ekMod) {
            if (j == 0 || j == -1)
                return false;
            r.I = i % j;
        } else if constexpr (K == ekBitAnd) {
            r.I = i & j;
        } else if constexpr (K == ekBitXor) {
            r.I = i ^ j;
        } else {
            r.I = i | j;
        }
        r.Kind = vtInteger;
        return true;
    }
}

// The comparisons of two plain numbers (a mixed pair compares as doubles; === and !== also need the same kind).
template <TJExprKind K>
[[gnu::always_inline]] inline bool CompareNumbers(TJNumber a, TJNumber b)
{
    if (a.Kind == vtInteger && b.Kind == vtInteger) [[likely]]
        return Compare<K>(a.I, b.I);
    const double x = a.Kind == vtInteger ? a.I : a.D;
    const double y = b.Kind == vtInteger ? b.I : b.D;
    if constexpr (K == ekStrictEqual)
        return a.Kind == b.Kind && x == y;
    else if constexpr (K == ekStrictNotEqual)
        return a.Kind != b.Kind || x != y;
    else
        return Compare<K>(x, y);
}

} // namespace

struct TJEngine::TCompiled {
    // ---- Operands ----

    // A bound slot of the running call, or null.
    [[gnu::always_inline]] static TJValue* BoundSlot(TJEngine& engine, const TJExpr* e)
    {
        TJSlotFrame* frame = engine.m_Frame;
        int slot = e->SlotIndex;
        return frame->IsBound(slot) ? frame->Values + slot : nullptr;
    }

    // The operand's value where it lives (a constant, a bound slot), or evaluated into `temp`.
    template <TShape S>
    static const TJValue& View(TJEngine& engine, const TJExpr* e, TJTemp& temp)
    {
        if constexpr (S == kConst) {
            return e->Constant;
        } else if constexpr (S == kSlot) {
            if (const TJValue* slot = BoundSlot(engine, e)) [[likely]]
                return *slot;
            return temp.Fill([&] { return engine.ReadOuterVariable(e); });
        } else if constexpr (S == kName) {
            if (const TJValue* own = engine.OwnVariableOf(e))
                return *own;
            return temp.Fill([&] { return engine.ReadOuterVariable(e); });
        } else {
            return temp.Fill([&] { return e->Run(engine, e); });
        }
    }

    // The right operand of a two-operand node, which runs first: viewed where it lives only while the left one is
    // a constant or a variable, whose reading runs no code; copied otherwise.
    template <TShape L, TShape R>
    static const TJValue& RightView(TJEngine& engine, const TJExpr* right, TJTemp& temp)
    {
        if constexpr (R == kConst || L != kAny) {
            return View<R>(engine, right, temp);
        } else if constexpr (R == kSlot) {
            return temp.Fill([&] {
                if (const TJValue* slot = BoundSlot(engine, right)) [[likely]]
                    return TJValue(*slot);
                return engine.ReadOuterVariable(right);
            });
        } else if constexpr (R == kName) {
            return temp.Fill([&] { return engine.ReadVariable(right); });
        } else {
            return temp.Fill([&] { return right->Run(engine, right); });
        }
    }

    // The operand's value, a copy.
    template <TShape S>
    [[gnu::always_inline]] static TJValue Value(TJEngine& engine, const TJExpr* e)
    {
        if constexpr (S == kConst) {
            return e->Constant;
        } else if constexpr (S == kSlot) {
            if (const TJValue* slot = BoundSlot(engine, e)) [[likely]]
                return *slot;
            return engine.ReadOuterVariable(e);
        } else if constexpr (S == kName) {
            return engine.ReadVariable(e);
        } else {
            return e->Run(engine, e);
        }
    }

    // ---- Nodes ----

    static TJValue RunChecked(TJEngine& engine, const TJExpr* e)
    {
        engine.CheckStack();
        return engine.EvaluateKind(e, 0);
    }
    static bool TestChecked(TJEngine& engine, const TJExpr* e)
    {
        engine.CheckStack();
        return engine.EvaluateConditionKind(e);
    }
    static TJValue RunConstant(TJEngine&, const TJExpr* e) { return e->Constant; }
    static TJValue RunName(TJEngine& engine, const TJExpr* e) { return engine.ReadVariable(e); }
    static TJValue RunSlot(TJEngine& engine, const TJExpr* e)
    {
        if (const TJValue* slot = BoundSlot(engine, e)) [[likely]]
            return *slot;
        return engine.ReadOuterVariable(e);
    }
    // The value of a test node is its truth.
    static TJValue RunByTest(TJEngine& engine, const TJExpr* e) { return TJValue::Bool(e->Test(engine, e)); }
    // The truth of any other node is that of its value.
    static bool TestByValue(TJEngine& engine, const TJExpr* e) { return ValueToBool(e->Run(engine, e)); }
    static bool TestConstant(TJEngine&, const TJExpr* e) { return ValueToBool(e->Constant); }
    static bool TestSlot(TJEngine& engine, const TJExpr* e)
    {
        if (const TJValue* slot = BoundSlot(engine, e)) [[likely]]
            return ValueToBool(*slot);
        return ValueToBool(engine.ReadOuterVariable(e));
    }
    // ! a is the opposite of a's truth, however a decides it.
    static bool TestNot(TJEngine& engine, const TJExpr* e) { return !engine.EvaluateCondition(e->Operand1); }

    // + - * / %, shifts and bitwise operators.
    template <TJExprKind K, TShape L, TShape R>
    static TJValue RunBinary(TJEngine& engine, const TJExpr* e)
    {
        constexpr TJOperator op = static_cast<TJOperator>(K);
        TJTemp b_value, a_value;
        const TJValue& b = RightView<L, R>(engine, e->Operand2, b_value);
        const TJValue& a = View<L>(engine, e->Operand1, a_value);
        if (TJNumber r; Compute<K>(NumberOf(a), NumberOf(b), r)) [[likely]]
            return ValueOf(r);
        return BinaryOperation(op, a, b);
    }

    // ---- Arithmetic on numbers ----
    //
    // A tree of arithmetic whose leaves are variables and number constants runs no code and changes nothing, so it
    // is first worked out on plain numbers in registers; when a leaf is no plain number (or a variable is not one of
    // the running call's own: a slot not bound, a name further along the scope chain) or a result needs the general
    // rules, the tree runs again the general way, and from then on the node goes that way at once.

    template <TShape S>
    [[gnu::always_inline]] static TJNumber NumberLeaf(TJEngine& engine, const TJExpr* e)
    {
        if constexpr (S == kConst) {
            return NumberOf(e->Constant);
        } else if constexpr (S == kSlot) {
            if (const TJValue* slot = BoundSlot(engine, e)) [[likely]]
                return NumberOf(*slot);
            return {0, 0, vtUndefined};
        } else if constexpr (S == kName) {
            if (const TJValue* own = engine.OwnVariableOf(e))
                return NumberOf(*own);
            return {0, 0, vtUndefined};
        } else {
            return e->Number(engine, e);
        }
    }
    template <TJExprKind K, TShape L, TShape R>
    static TJNumber NumberBinary(TJEngine& engine, const TJExpr* e)
    {
        TJNumber b = NumberLeaf<R>(engine, e->Operand2);
        TJNumber a = NumberLeaf<L>(engine, e->Operand1);
        TJNumber r;
        if (!Compute<K>(a, b, r)) [[unlikely]]
            r.Kind = vtUndefined;
        return r;
    }
    template <TJExprKind K, TShape L, TShape R>
    static TJValue RunNumberBinary(TJEngine& engine, const TJExpr* e)
    {
        TJNumber r = NumberBinary<K, L, R>(engine, e);
        if (r.Kind != vtUndefined) [[likely]]
            return ValueOf(r);
        e->Run = &RunBinary<K, L, R>;
        return RunBinary<K, L, R>(engine, e);
    }
    template <TJExprKind K, TShape L, TShape R>
    static bool TestNumberCompare(TJEngine& engine, const TJExpr* e)
    {
        TJNumber b = NumberLeaf<R>(engine, e->Operand2);
        TJNumber a = NumberLeaf<L>(engine, e->Operand1);
        if (a.Kind != vtUndefined && b.Kind != vtUndefined) [[likely]]
            return CompareNumbers<K>(a, b);
        e->Test = &TestCompare<K, L, R>;
        return TestCompare<K, L, R>(engine, e);
    }

    // < > <= >= == != === !==.
    template <TJExprKind K, TShape L, TShape R>
    static bool TestCompare(TJEngine& engine, const TJExpr* e)
    {
        TJTemp b_value, a_value;
        const TJValue& b = RightView<L, R>(engine, e->Operand2, b_value);
        const TJValue& a = View<L>(engine, e->Operand1, a_value);
        TJNumber x = NumberOf(a), y = NumberOf(b);
        if (x.Kind != vtUndefined && y.Kind != vtUndefined) [[likely]]
            return CompareNumbers<K>(x, y);
        return LogicalOrCompareBool(static_cast<TJOperator>(K), a, b);
    }

    // target = value, the target a slot variable.
    static TJValue RunAssignSlot(TJEngine& engine, const TJExpr* e)
    {
        TJValue v = e->Operand2->Run(engine, e->Operand2);
        const TJExpr* target = e->Operand1;
        TJSlotFrame* frame = engine.m_Frame;
        if (frame->IsBound(target->SlotIndex)) [[likely]]
            frame->Store(target->SlotIndex, v);
        else
            engine.StoreVariable(target, v, false);
        return v;
    }

    // target = arithmetic on numbers, the target a slot variable: the number goes straight into the bound slot.
    static TJValue RunAssignSlotNumber(TJEngine& engine, const TJExpr* e)
    {
        const TJExpr* value = e->Operand2;
        TJNumber n = value->Number(engine, value);
        TJSlotFrame* frame = engine.m_Frame;
        const int slot = e->Operand1->SlotIndex;
        if (n.Kind != vtUndefined && frame->IsBound(slot) && !frame->Values[slot].IsObject()) [[likely]] {
            TJValue& stored = frame->Values[slot];
            if (n.Kind == vtInteger)
                stored.SetInteger(n.I);
            else
                stored.SetDouble(n.D);
            return stored;
        }
        e->Run = &RunAssignSlot;
        return RunAssignSlot(engine, e);
    }

    // object[key] = value.
    template <TShape S>
    static TJValue RunAssignSubscript(TJEngine& engine, const TJExpr* e)
    {
        TJValue v = e->Operand2->Run(engine, e->Operand2);
        const TJExpr* target = e->Operand1;
        TJValue object_value = Value<S>(engine, target->Operand1);
        if (TJObject* object = object_value.ObjectValue()) [[likely]] {
            const TJExpr* key_node = SingleElement(target->Operand2);
            TJValue key = key_node->Run(engine, key_node);
            if (int32_t index; object->HasTrait(kTraitArray) && IntegralIndex(key, index))
                static_cast<TJArrayObject*>(object)->WriteIndex(index, v);
            else
                engine.SubscriptWriteKey(object, key, v);
            return v;
        }
        engine.SubscriptWrite(object_value, target->Operand2, v);
        return v;
    }

    // object[key] read, and a call with one argument.
    template <TShape S>
    static TJValue RunSubscript(TJEngine& engine, const TJExpr* e)
    {
        TJValue v = Value<S>(engine, e->Operand1);
        TJObject* object = v.ObjectValue();
        if (!object) [[unlikely]]
            return engine.CallOrSubscript(v, e->Operand2);
        const TJExpr* key_node = SingleElement(e->Operand2);
        TJValue key = key_node->Run(engine, key_node);
        if (int32_t index; object->HasTrait(kTraitArray) && IntegralIndex(key, index)) {
            TJValue result;
            static_cast<TJArrayObject*>(object)->ReadIndex(index, result);
            return result;
        }
        return engine.SubscriptKey(object, key);
    }

    // ++ and -- of a slot variable holding an integer, in place.
    template <bool Up, bool Prefix>
    static TJValue RunIncrementSlot(TJEngine& engine, const TJExpr* e)
    {
        if (TJValue* slot = BoundSlot(engine, e->Operand1); slot && slot->IsInteger()) [[likely]] {
            int32_t n = slot->IntValue();
            if (Up ? n == INT32_MAX : n == INT32_MIN) [[unlikely]]
                throw EOverflowError();
            slot->SetInteger(Up ? n + 1 : n - 1);
            return TJValue::Integer(Prefix ? (Up ? n + 1 : n - 1) : n);
        }
        return engine.EvaluateIncrement(e);
    }

    // The kinds that have a function of their own for any operands: that function, without the dispatch.
    static TJValue RunComma(TJEngine& engine, const TJExpr* e) { return engine.EvaluateComma(e, 0); }
    static TJValue RunAssign(TJEngine& engine, const TJExpr* e) { return engine.EvaluateAssign(e, 0); }
    static TJValue RunCompound(TJEngine& engine, const TJExpr* e) { return engine.EvaluateCompound(e); }
    static TJValue RunUnary(TJEngine& engine, const TJExpr* e) { return engine.EvaluateUnary(e); }
    static TJValue RunNot(TJEngine& engine, const TJExpr* e)
    {
        return TJValue::Bool(!engine.EvaluateCondition(e->Operand1));
    }
    static TJValue RunThis(TJEngine& engine, const TJExpr*) { return engine.EvaluateThis(); }
    template <TShape S>
    static TJValue RunMember(TJEngine& engine, const TJExpr* e)
    {
        TJTemp temp;
        const TJValue& object = View<S>(engine, e->Operand1, temp);
        if (const TJValue* found = RememberedPlainMember(object, e->Operand2)) [[likely]]
            return *found;
        // The read may run code that changes the variable the object came from: it works on a copy.
        return engine.MemberOfValue(e, TJValue(object), 0);
    }
    // object.prototype (never an own member of a plain object), and a member node without a name.
    static TJValue RunOtherMember(TJEngine& engine, const TJExpr* e)
    {
        return engine.MemberOfValue(e, engine.Evaluate(e->Operand1), 0);
    }
    // object.name = value.
    template <TShape S>
    static TJValue RunAssignMember(TJEngine& engine, const TJExpr* e)
    {
        TJValue v = e->Operand2->Run(engine, e->Operand2);
        const TJExpr* target = e->Operand1;
        TJTemp temp;
        const TJValue& object = View<S>(engine, target->Operand1, temp);
        if (const TJValue* found = RememberedPlainMember(object, target->Operand2)) [[likely]] {
            // Releasing the old value is the store's last step: whatever it runs, nothing here is touched after.
            object.ObjectValue()->Members().StoreAt(const_cast<TJValue*>(found), v);
            return v;
        }
        engine.MemberWrite(TJValue(object), target->Operand2, v);
        return v;
    }
    static TJValue RunNew(TJEngine& engine, const TJExpr* e) { return engine.EvaluateNew(e); }
    static TJValue RunObject(TJEngine& engine, const TJExpr* e) { return engine.EvaluateObjectLiteral(e); }
    static TJValue RunArray(TJEngine& engine, const TJExpr* e) { return engine.EvaluateArrayLiteral(e); }
    static TJValue RunCall(TJEngine& engine, const TJExpr* e) { return engine.EvaluateCall(e); }
    static TJValue RunMethodCall(TJEngine& engine, const TJExpr* e) { return engine.MethodCall(e); }
    static TJValue RunIncrement(TJEngine& engine, const TJExpr* e) { return engine.EvaluateIncrement(e); }
    static TJValue RunConditional(TJEngine& engine, const TJExpr* e) { return engine.EvaluateConditional(e); }
    static TJValue RunFunction(TJEngine& engine, const TJExpr* e) { return engine.MakeFunctionValue(e->Function); }

    // ---- Choosing ----

    // The instance of a function template for the shapes of a node's operands.
    template <template <TJExprKind, TShape, TShape> class F, TJExprKind K, TShape L>
    static auto PickRight(TShape right)
    {
        switch (right) {
        case kConst:
            return F<K, L, kConst>::Get();
        case kSlot:
            return F<K, L, kSlot>::Get();
        case kName:
            return F<K, L, kName>::Get();
        default:
            return F<K, L, kAny>::Get();
        }
    }
    template <template <TJExprKind, TShape, TShape> class F, TJExprKind K>
    static auto Pick(TShape left, TShape right)
    {
        switch (left) {
        case kConst:
            return PickRight<F, K, kConst>(right);
        case kSlot:
            return PickRight<F, K, kSlot>(right);
        case kName:
            return PickRight<F, K, kName>(right);
        default:
            return PickRight<F, K, kAny>(right);
        }
    }
    template <TJExprKind K, TShape L, TShape R>
    struct TBinary {
        static TJExprRun Get() { return &RunBinary<K, L, R>; }
    };
    template <TJExprKind K, TShape L, TShape R>
    struct TNumberBinary {
        static TJExprRun Get() { return &RunNumberBinary<K, L, R>; }
    };
    template <TJExprKind K, TShape L, TShape R>
    struct TNumberOnly {
        static TJExprNumber Get() { return &NumberBinary<K, L, R>; }
    };
    template <TJExprKind K, TShape L, TShape R>
    struct TCompare {
        static TJExprTest Get() { return &TestCompare<K, L, R>; }
    };
    template <TJExprKind K, TShape L, TShape R>
    struct TNumberCompare {
        static TJExprTest Get() { return &TestNumberCompare<K, L, R>; }
    };

    template <TShape S>
    struct TMember {
        static TJExprRun Get() { return &RunMember<S>; }
    };
    template <TShape S>
    struct TAssignMember {
        static TJExprRun Get() { return &RunAssignMember<S>; }
    };
    template <TShape S>
    struct TSubscript {
        static TJExprRun Get() { return &RunSubscript<S>; }
    };
    template <TShape S>
    struct TAssignSubscript {
        static TJExprRun Get() { return &RunAssignSubscript<S>; }
    };
    // The instance of F for the shape of the object operand of a member or subscript node.
    template <template <TShape> class F>
    static TJExprRun ForObject(const TJExpr* object)
    {
        switch (ShapeOf(object)) {
        case kSlot:
            return F<kSlot>::Get();
        case kName:
            return F<kName>::Get();
        default:
            return F<kAny>::Get();
        }
    }

    // The function template F's instance for a binary node's kind and operand shapes.
    template <template <TJExprKind, TShape, TShape> class F>
    static auto BinaryPick(const TJExpr* e)
    {
        TShape l = ShapeOf(e->Operand1), r = ShapeOf(e->Operand2);
        switch (e->Kind) {
        case ekAdd:
            return Pick<F, ekAdd>(l, r);
        case ekSub:
            return Pick<F, ekSub>(l, r);
        case ekMul:
            return Pick<F, ekMul>(l, r);
        case ekDiv:
            return Pick<F, ekDiv>(l, r);
        case ekMod:
            return Pick<F, ekMod>(l, r);
        case ekShl:
            return Pick<F, ekShl>(l, r);
        case ekShr:
            return Pick<F, ekShr>(l, r);
        case ekUShr:
            return Pick<F, ekUShr>(l, r);
        case ekBitAnd:
            return Pick<F, ekBitAnd>(l, r);
        case ekBitXor:
            return Pick<F, ekBitXor>(l, r);
        default:
            return Pick<F, ekBitOr>(l, r);
        }
    }
    template <template <TJExprKind, TShape, TShape> class F>
    static auto ComparePick(const TJExpr* e)
    {
        TShape l = ShapeOf(e->Operand1), r = ShapeOf(e->Operand2);
        switch (e->Kind) {
        case ekLess:
            return Pick<F, ekLess>(l, r);
        case ekGreater:
            return Pick<F, ekGreater>(l, r);
        case ekLessEqual:
            return Pick<F, ekLessEqual>(l, r);
        case ekGreaterEqual:
            return Pick<F, ekGreaterEqual>(l, r);
        case ekEqual:
            return Pick<F, ekEqual>(l, r);
        case ekNotEqual:
            return Pick<F, ekNotEqual>(l, r);
        case ekStrictEqual:
            return Pick<F, ekStrictEqual>(l, r);
        default:
            return Pick<F, ekStrictNotEqual>(l, r);
        }
    }

    // Whether an operand is worked out on plain numbers: a variable, a number constant, or such arithmetic.
    static bool NumberOperand(const TJExpr* e)
    {
        switch (ShapeOf(e)) {
        case kConst:
            return e->Constant.IsInteger() || e->Constant.IsDouble();
        case kSlot:
        case kName:
            return true;
        default:
            return e->Number != nullptr;
        }
    }

    // The functions of one node whose operands have their heights.
    static void Choose(const TJExpr* e)
    {
        e->Run = &RunChecked;
        e->Test = &TestByValue;
        if (e->Height > kUncheckedHeight) {
            e->Test = &TestChecked;
            return;
        }
        const bool two = e->Operand1 && e->Operand2;
        switch (e->Kind) {
        case ekConstant:
            e->Run = &RunConstant;
            e->Test = &TestConstant;
            return;
        case ekIdentifier:
            if (e->SlotIndex >= 0) {
                e->Run = &RunSlot;
                e->Test = &TestSlot;
            } else {
                e->Run = &RunName;
            }
            return;
        case ekComma:
            e->Run = &RunComma;
            return;
        case ekAdd:
        case ekSub:
        case ekDiv:
        case ekMul:
        case ekMod:
        case ekShl:
        case ekShr:
        case ekUShr:
        case ekBitAnd:
        case ekBitXor:
        case ekBitOr:
            if (!two)
                return;
            if (NumberOperand(e->Operand1) && NumberOperand(e->Operand2)) {
                e->Number = BinaryPick<TNumberOnly>(e);
                e->Run = BinaryPick<TNumberBinary>(e);
            } else {
                e->Run = BinaryPick<TBinary>(e);
            }
            return;
        case ekAssign:
            if (two && ShapeOf(e->Operand1) == kSlot)
                e->Run = e->Operand2->Number ? &RunAssignSlotNumber : &RunAssignSlot;
            else if (two && e->Operand1->Kind == ekCall && e->Operand1->Operand1 &&
                     SingleElement(e->Operand1->Operand2))
                e->Run = ForObject<TAssignSubscript>(e->Operand1->Operand1);
            else if (two && e->Operand1->Kind == ekMember && e->Operand1->Operand1 && e->Operand1->Operand2 &&
                     e->Operand1->Operand2->NameText() != "prototype")
                e->Run = ForObject<TAssignMember>(e->Operand1->Operand1);
            else
                e->Run = &RunAssign;
            return;
        case ekMulAssign:
        case ekDivAssign:
        case ekAddAssign:
        case ekSubAssign:
        case ekModAssign:
        case ekShlAssign:
        case ekShrAssign:
        case ekUShrAssign:
        case ekAndAssign:
        case ekXorAssign:
        case ekOrAssign:
            e->Run = &RunCompound;
            return;
        case ekPlus:
        case ekMinus:
        case ekBitNot:
            e->Run = &RunUnary;
            return;
        case ekNot:
            e->Run = &RunNot;
            e->Test = &TestNot;
            return;
        case ekThis:
            e->Run = &RunThis;
            return;
        case ekMember:
            if (!e->Operand1)
                return;
            e->Run = !e->Operand2 || e->Operand2->NameText() == "prototype" ? &RunOtherMember
                                                                                : ForObject<TMember>(e->Operand1);
            return;
        case ekNew:
            e->Run = &RunNew;
            return;
        case ekObject:
            e->Run = &RunObject;
            return;
        case ekArray:
            e->Run = &RunArray;
            return;
        case ekCall:
            if (e->Operand1 && SingleElement(e->Operand2))
                e->Run = ForObject<TSubscript>(e->Operand1);
            else
                e->Run = &RunCall;
            return;
        case ekMethodCall:
            e->Run = &RunMethodCall;
            return;
        case ekPreInc:
        case ekPreDec:
        case ekPostInc:
        case ekPostDec:
            e->Run = &RunIncrement;
            if (e->Operand1 && ShapeOf(e->Operand1) == kSlot) {
                switch (e->Kind) {
                case ekPreInc:
                    e->Run = &RunIncrementSlot<true, true>;
                    break;
                case ekPreDec:
                    e->Run = &RunIncrementSlot<false, true>;
                    break;
                case ekPostInc:
                    e->Run = &RunIncrementSlot<true, false>;
                    break;
                default:
                    e->Run = &RunIncrementSlot<false, false>;
                    break;
                }
            }
            return;
        case ekConditional:
            e->Run = &RunConditional;
            return;
        case ekFunction:
            e->Run = &RunFunction;
            return;
        case ekLess:
        case ekGreater:
        case ekLessEqual:
        case ekGreaterEqual:
        case ekEqual:
        case ekNotEqual:
        case ekStrictEqual:
        case ekStrictNotEqual:
            e->Run = &RunByTest;
            if (!two)
                e->Test = &TestChecked;
            else if (NumberOperand(e->Operand1) && NumberOperand(e->Operand2))
                e->Test = ComparePick<TNumberCompare>(e);
            else
                e->Test = ComparePick<TCompare>(e);
            return;
        case ekLogicalOr:
        case ekLogicalAnd:
        case ekLogicalOrFull:
        case ekLogicalAndFull:
            e->Run = &RunByTest;
            e->Test = &TestChecked;
            return;
        default:
            return; // the general evaluation of the kind, checked
        }
    }
};

void TJEngine::CompileExpression(const TJExpr* root)
{
    // Children before parents, with a list of its own instead of recursion: operator chains make trees as deep as
    // they are long. A node is pushed once, then visited again when its operands are done.
    struct TVisit {
        const TJExpr* Node;
        bool OperandsDone;
    };
    std::vector<TVisit> pending{{root, false}};
    while (!pending.empty()) {
        TVisit visit = pending.back();
        pending.pop_back();
        const TJExpr* e = visit.Node;
        if (e->Run)
            continue;
        const TJExpr* operands[] = {e->Operand1, e->Operand2, e->Operand3};
        if (!visit.OperandsDone) {
            pending.push_back({e, true});
            for (const TJExpr* operand : operands)
                if (operand && !operand->Run)
                    pending.push_back({operand, false});
            continue;
        }
        uint32_t height = 0;
        for (const TJExpr* operand : operands)
            if (operand && operand->Height > height)
                height = operand->Height;
        e->Height = height + 1;
        TCompiled::Choose(e);
    }
}

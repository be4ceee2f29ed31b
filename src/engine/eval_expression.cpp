// eval_expression.cpp - expression evaluation: operators, names, members, literals, increments and stores.
#include "engine/engine.h"

#include <climits>
#include <typeinfo>

#include "builtins/array_object.h"
#include "builtins/global_object.h"
#include "builtins/number_object.h"
#include "builtins/string_object.h"
#include "core/object.h"
#include "core/object_ref.h"
#include "core/value_ops.h"
#include "front/syntax_tree.h"

namespace {

// The texts of the expression errors.
constexpr const char* kUndefinedPrefix = "undefined - ";
constexpr const char* kMemberError = "member error ";
constexpr const char* kMemberAssignError = "member assign error ";
constexpr const char* kPrototypeAssignError = "prototype assign error ";
constexpr const char* kCannotAssign = "can not assign - ";
constexpr const char* kCreateObjectError = "create object error ";

constexpr std::string_view kPrototype = "prototype";
constexpr std::string_view kCall = "call";
constexpr std::string_view kApply = "apply";
constexpr std::string_view kLength = "length";

// An object of the base class itself: what object literals, constructor functions and classes make.
bool IsPlainObject(const TJObject* object) { return object->IsPlain(); }

bool IsFamilyOf(TJObject* holder, const TJValue& member)
{
    TJObject* o = member.ObjectValue();
    if (!o)
        return false;
    return (holder->HasTrait(kTraitActiveX) && o->HasTrait(kTraitActiveX)) ||
           (holder->HasTrait(kTraitComponentWrapper) && o->HasTrait(kTraitComponentWrapper));
}

// The comparisons of two plain numbers, the usual loop and recursion tests, decided without the general rules
// (which give the same answers: a mixed integer/double pair compares as doubles, except that === and !== also
// need the same kind). False when the pair is not one of these.
bool CompareNumbers(TJExprKind kind, const TJValue& a, const TJValue& b, bool& result)
{
    double x, y;
    if (a.IsInteger() && b.IsInteger()) {
        int32_t i = a.IntValue(), j = b.IntValue();
        switch (kind) {
        case ekLess:
            result = i < j;
            return true;
        case ekGreater:
            result = i > j;
            return true;
        case ekLessEqual:
            result = i <= j;
            return true;
        case ekGreaterEqual:
            result = i >= j;
            return true;
        case ekEqual:
        case ekStrictEqual:
            result = i == j;
            return true;
        case ekNotEqual:
        case ekStrictNotEqual:
            result = i != j;
            return true;
        default:
            return false;
        }
    }
    if (!PlainNumber(a, x) || !PlainNumber(b, y))
        return false;
    switch (kind) {
    case ekLess:
        result = x < y;
        return true;
    case ekGreater:
        result = x > y;
        return true;
    case ekLessEqual:
        result = x <= y;
        return true;
    case ekGreaterEqual:
        result = x >= y;
        return true;
    case ekEqual:
        result = x == y;
        return true;
    case ekNotEqual:
        result = x != y;
        return true;
    case ekStrictEqual:
        result = a.Kind() == b.Kind() && x == y;
        return true;
    case ekStrictNotEqual:
        result = a.Kind() != b.Kind() || x != y;
        return true;
    default:
        return false;
    }
}

} // namespace

inline TJValue* TJEngine::FindNamed(TJHash& table, const TJExpr* name)
{
    if (name->FoundTable == &table && name->FoundLayout == table.Layout())
        return name->FoundSlot;
    return SearchNamed(table, name);
}

TJValue* TJEngine::SearchNamed(TJHash& table, const TJExpr* name)
{
    TJValue* slot = table.FindNear(name->NameKey(), name->FoundBucket, name->FoundIndex);
    // A global instance not built yet (an event value) is neither given nor remembered here: the full lookup
    // builds it. A remembered place can never hold one, since binding one changes the table's layout.
    if (slot && slot->IsEvent()) [[unlikely]]
        return nullptr;
    if (slot) {
        name->FoundTable = &table;
        name->FoundLayout = table.Layout();
        name->FoundSlot = slot;
    }
    return slot;
}

// A name last found in a shaped member table has FoundTable &kShapedMembers: the stamp and the slot say where, in
// any table.
// FoundTable of a member name last found in the class's prototype of a plain object that lacks it: FoundLayout is
// the object's stamp, OuterFind the TPrototypeFind (a member name is never read as a variable, so the record of an
// outer variable has no use for that field there).
static const char kPrototypeTable = 0;

inline TJValue* TJEngine::FindMember(TJMemberTable& members, const TJExpr* name)
{
    if (name->FoundLayout == members.Layout()) {
        if (name->FoundTable == &kShapedMembers)
            return members.SlotValue(name->FoundIndex);
        if (name->FoundTable == &members)
            return name->FoundSlot;
    }
    return SearchMember(members, name);
}

TJValue* TJEngine::SearchMember(TJMemberTable& members, const TJExpr* name)
{
    TJValue* slot = members.FindNear(name->NameKey(), name->FoundBucket, name->FoundIndex);
    if (slot && slot->IsEvent()) [[unlikely]] {
        name->FoundTable = nullptr; // the place was overwritten: nothing is remembered
        return nullptr;
    }
    if (slot) {
        name->FoundTable = members.IsShaped() ? static_cast<const void*>(&kShapedMembers) : &members;
        name->FoundLayout = members.Layout();
        name->FoundSlot = slot;
    }
    return slot;
}

inline TJValue* TJEngine::OwnVariable(const TJExpr* name)
{
    if (int slot = name->SlotIndex; slot >= 0)
        return m_Frame->IsBound(slot) ? m_Frame->Values + slot : nullptr;
    // A slotted call's table is usually empty: its names are the function's free names.
    TJHash& table = m_Scope->Variables();
    return m_Scope->ChildCount() == 0 && table.Count() != 0 ? FindNamed(table, name) : nullptr;
}

TJValue* TJEngine::OwnVariableOf(const TJExpr* name) { return OwnVariable(name); }

void TJEngine::DefineOwnVariable(const TJExpr* name, const TJValue& value)
{
    if (int slot = name->SlotIndex; slot >= 0)
        m_Frame->Store(slot, value);
    else
        m_Scope->Variables().SetValue(name->NameKey(), value);
}

TJValue TJEngine::EvaluateFirst(const TJExpr* e, unsigned mode)
{
    if (!e)
        return TJValue();
    if (mode != 0) {
        CheckStack();
        return EvaluateKind(e, mode);
    }
    CompileExpression(e);
    return e->Run(*this, e);
}

bool TJEngine::EvaluateConditionFirst(const TJExpr* e)
{
    if (!e)
        return false;
    CompileExpression(e);
    return e->Test(*this, e);
}

TJValue TJEngine::EvaluateKind(const TJExpr* e, unsigned mode)
{
    // A dispatcher without a frame of its own: every kind with more to do than a read has its own function, which
    // this one tail-calls. The caller checks the stack.
    switch (e->Kind) {
    case ekConstant:
        return e->Constant;
    case ekIdentifier:
        return ReadVariable(e);
    case ekComma:
        return EvaluateComma(e, mode);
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
        return EvaluateBinary(e);
    case ekAssign:
        return EvaluateAssign(e, mode);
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
        return EvaluateCompound(e);
    case ekPlus:
    case ekMinus:
    case ekBitNot:
    case ekNot:
        return EvaluateUnary(e);
    case ekThis:
        return EvaluateThis();
    case ekMember:
        return EvaluateMember(e, mode);
    case ekSuperMember:
        RaiseScriptError(ErrorKind::kSyntaxError, "super");
    case ekNew:
        return EvaluateNew(e);
    case ekObject:
        return EvaluateObjectLiteral(e);
    case ekArray:
        return EvaluateArrayLiteral(e);
    case ekCall:
        return EvaluateCall(e);
    case ekPreInc:
    case ekPreDec:
    case ekPostInc:
    case ekPostDec:
        return EvaluateIncrement(e);
    case ekDelete:
        return Evaluate(e->Operand1, e->Operand1 && e->Operand1->Kind == ekMember ? kDeleteMode : 0);
    case ekVoid:
        return EvaluateVoid(e);
    case ekTypeof:
        return EvaluateTypeof(e);
    case ekLogicalOr:
    case ekLogicalAnd:
    case ekLogicalOrFull:
    case ekLogicalAndFull:
    case ekLess:
    case ekGreater:
    case ekLessEqual:
    case ekGreaterEqual:
    case ekEqual:
    case ekNotEqual:
    case ekStrictEqual:
    case ekStrictNotEqual:
        return EvaluateTest(e);
    case ekConditional:
        return EvaluateConditional(e);
    case ekFunction:
        return MakeFunctionValue(e->Function);
    case ekMethodCall:
        return MethodCall(e);
    case ekVar:
        return Evaluate(e->Operand1, kVarMode);
    case ekEmpty:
    case ekPair:
    case ekList:
        break;
    }
    return EvaluateComma(e, 0);
}

TJValue TJEngine::EvaluateComma(const TJExpr* e, unsigned mode)
{
    // Also the list-like kinds, whose value is undefined: both parts run, for their effects.
    Evaluate(e->Operand1, mode & kVarMode);
    TJValue v = Evaluate(e->Operand2, mode & kVarMode);
    if (e->Kind != ekComma)
        v.SetUndefined();
    return v;
}

TJValue TJEngine::EvaluateBinary(const TJExpr* e)
{
    TJTemp b_value, a_value;
    const TJValue& b = RightOperand(e, b_value);
    const TJValue& a = Operand(e->Operand1, a_value);
    TJValue result; // the one value returned, so it is made where the caller wants it
    if (!NumberOperation(static_cast<TJOperator>(e->Kind), a, b, result))
        result = BinaryOperation(static_cast<TJOperator>(e->Kind), a, b);
    return result;
}

TJValue TJEngine::EvaluateAssign(const TJExpr* e, unsigned mode)
{
    TJValue v = Evaluate(e->Operand2);
    Store(e->Operand1, v, mode & kVarMode);
    return v;
}

TJValue TJEngine::EvaluateCompound(const TJExpr* e)
{
    TJTemp b_value, a_value;
    const TJValue& b = RightOperand(e, b_value);
    const TJValue& a = Operand(e->Operand1, a_value);
    TJValue v;
    if (!NumberOperation(CompoundToBinary(static_cast<TJOperator>(e->Kind)), a, b, v))
        v = CompoundOperation(static_cast<TJOperator>(e->Kind), a, b);
    Store(e->Operand1, v, 0);
    return v;
}

TJValue TJEngine::EvaluateUnary(const TJExpr* e)
{
    TJTemp a_value;
    const TJValue& a = Operand(e->Operand1, a_value);
    if (e->Kind == ekNot)
        return LogicalOrCompare(opNot, a, TJValue());
    return UnaryOperation(static_cast<TJOperator>(e->Kind), a);
}

TJValue TJEngine::EvaluateThis()
{
    TJObject* self = m_Scope->FindScopeObject();
    return self ? TJValue::Object(self) : TJValue::Null();
}

TJValue TJEngine::EvaluateMember(const TJExpr* e, unsigned mode) { return MemberOfValue(e, Evaluate(e->Operand1), mode); }

TJValue TJEngine::MemberOfValue(const TJExpr* e, const TJValue& v, unsigned mode)
{
    if (v.IsString() && m_ShareStringWrappers && !(mode & kDeleteMode))
        return StringMemberRead(e, v);
    TJObject* wrapper = nullptr;
    TJValue member = MemberRead(v, e->Operand2, (mode & kDeleteMode) != 0, &wrapper, true);
    // A method read off the shared String object would follow its later texts: it gets an object of its own.
    if (member.IsFunction() && wrapper && wrapper == m_StringWrapper)
        return MemberRead(v, e->Operand2, false);
    return member;
}

TJValue TJEngine::StringMemberRead(const TJExpr* e, const TJValue& v)
{
    // A property of strings ("length" above all) is read straight from its accessor on the shared wrapper.
    if (const TJPropertyEntry* property = SiteStringProperty(e)) {
        TJValue result;
        if (property->Get(*SharedStringWrapper(v), result))
            return result;
    }
    TJObject* wrapper = nullptr;
    TJValue member = MemberRead(v, e->Operand2, false, &wrapper, true);
    if (member.IsFunction() && wrapper && wrapper == m_StringWrapper)
        return MemberRead(v, e->Operand2, false);
    return member;
}

TJValue TJEngine::EvaluateNew(const TJExpr* e)
{
    TArgList args(*this);
    EvaluateArguments(e->Operand2, *args);
    if (!e->Operand1)
        RaiseScriptError(ErrorKind::kNameError, kCreateObjectError);
    return TJValue::Object(Construct(e->Operand1, args.Get()));
}

TJValue TJEngine::EvaluateCall(const TJExpr* e)
{
    TJValue v = Evaluate(e->Operand1);
    return CallOrSubscript(v, e->Operand2);
}

TJValue TJEngine::EvaluateVoid(const TJExpr* e)
{
    Evaluate(e->Operand1);
    return TJValue::Null();
}

TJValue TJEngine::EvaluateTest(const TJExpr* e) { return TJValue::Bool(EvaluateCondition(e)); }

TJValue TJEngine::EvaluateConditional(const TJExpr* e)
{
    return EvaluateCondition(e->Operand1) ? Evaluate(e->Operand2) : Evaluate(e->Operand3);
}

const TJValue& TJEngine::Operand(const TJExpr* e, TJTemp& temp)
{
    if (e) {
        if (e->Kind == ekConstant)
            return e->Constant;
        if (e->Kind == ekIdentifier) {
            if (const TJValue* own = OwnVariable(e))
                return *own;
        }
    }
    return temp.Fill([&] { return Evaluate(e); });
}

const TJValue& TJEngine::RightOperand(const TJExpr* e, TJTemp& temp)
{
    // The right operand is evaluated first; a view of its variable stays valid only while evaluating the left one
    // runs no code that could change it.
    const TJExpr* left = e->Operand1;
    const TJExpr* right = e->Operand2;
    if (right && right->Kind == ekConstant)
        return right->Constant; // constants never change
    if (left && (left->Kind == ekConstant || left->Kind == ekIdentifier))
        return Operand(right, temp);
    return temp.Fill([&] { return Evaluate(right); });
}

bool TJEngine::EvaluateConditionKind(const TJExpr* e)
{
    switch (e->Kind) {
    case ekLogicalOr:
    case ekLogicalAnd:
        if (e->Operand1 && e->Operand1->Kind == e->Kind)
            return EvaluateLogicalChain(e);
        CheckStack();
        if (e->Kind == ekLogicalOr)
            return EvaluateCondition(e->Operand1) || EvaluateCondition(e->Operand2);
        return EvaluateCondition(e->Operand1) && EvaluateCondition(e->Operand2);
    case ekLogicalOrFull:
    case ekLogicalAndFull:
    case ekLess:
    case ekGreater:
    case ekLessEqual:
    case ekGreaterEqual:
    case ekEqual:
    case ekNotEqual:
    case ekStrictEqual:
    case ekStrictNotEqual: {
        CheckStack();
        TJTemp b_value, a_value;
        const TJValue& b = RightOperand(e, b_value);
        const TJValue& a = Operand(e->Operand1, a_value);
        if (bool result; CompareNumbers(e->Kind, a, b, result))
            return result;
        return LogicalOrCompareBool(static_cast<TJOperator>(e->Kind), a, b);
    }
    default:
        return ValueToBool(Evaluate(e));
    }
}

bool TJEngine::EvaluateLogicalChain(const TJExpr* e)
{
    // `a || b || c ...` nests to the left: the terms are the deepest node's left operand, then the right operand
    // of every node from the deepest one up. Generated code has chains of many thousand terms, so they are taken
    // in a loop instead of nesting as deep as they are long.
    CheckStack();
    const TJExprKind kind = e->Kind;
    const bool decisive = kind == ekLogicalOr; // the value that ends the chain: true for ||, false for &&
    size_t count = 0;
    for (const TJExpr* node = e; node && node->Kind == kind; node = node->Operand1)
        ++count;
    constexpr size_t kInlineNodes = 16; // the usual chain needs no allocation
    const TJExpr* inline_nodes[kInlineNodes];
    std::vector<const TJExpr*> heap_nodes;
    const TJExpr** nodes = inline_nodes;
    if (count > kInlineNodes) {
        heap_nodes.resize(count);
        nodes = heap_nodes.data();
    }
    const TJExpr* node = e;
    for (size_t i = count; i > 0; node = node->Operand1)
        nodes[--i] = node; // nodes[0] is the deepest
    if (EvaluateCondition(nodes[0]->Operand1) == decisive)
        return decisive;
    for (size_t i = 0; i < count; ++i)
        if (EvaluateCondition(nodes[i]->Operand2) == decisive)
            return decisive;
    return !decisive;
}

void TJEngine::EvaluateArguments(const TJExpr* head, TJValueList& list)
{
    if (!head)
        return;
    if (head->Kind != ekList) { // a lone element without its list node
        list.AddMoved(Evaluate(head));
        return;
    }
    if (!head->Operand1) { // one argument
        list.AddMoved(Evaluate(head->Operand2));
        return;
    }
    int32_t count = 0;
    for (const TJExpr* node = head; node; node = node->Operand1)
        ++count;
    int32_t index = list.Count() + count;
    list.AppendUndefined(count);
    for (const TJExpr* node = head; node; node = node->Operand1)
        list.SetNewItem(--index, Evaluate(node->Operand2));
}

// ---- Names ----

TJValue TJEngine::ReadVariable(const TJExpr* name)
{
    // The current scope's own variables come first along the chain; reading them needs no walk.
    if (const TJValue* own = OwnVariable(name))
        return *own;
    return ReadOuterVariable(name);
}

bool TJEngine::FindVariable(const TJExpr* name, TJValue& value)
{
    // ReadVariable's ways, a name found nowhere being no error.
    if (const TJValue* own = OwnVariable(name)) {
        value = *own;
        return true;
    }
    bool slot_name = name->SlotIndex >= 0;
    if (!slot_name)
        if (const TJValue* slot = RememberedOuterVariable(name); slot && !slot->IsEvent()) {
            value = *slot;
            return true;
        }
    if (!m_Scope->GetVariable(m_Scope, name->NameKey(), value))
        return false;
    if (!slot_name && (name->OuterGeneration != m_InfoGeneration || name->OuterFind))
        RememberOuterVariable(name);
    return true;
}

TJValue TJEngine::ReadOuterVariable(const TJExpr* name)
{
    // A slot not bound yet: the call's table may still hold the name (a closure's copy), so the whole chain is
    // asked, and nothing is remembered.
    bool slot_name = name->SlotIndex >= 0;
    if (!slot_name)
        if (const TJValue* slot = RememberedOuterVariable(name); slot && !slot->IsEvent())
            return *slot;
    TJValue v;
    if (!m_Scope->GetVariable(m_Scope, name->NameKey(), v))
        RaiseScriptError(ErrorKind::kNameError, kUndefinedPrefix + std::string(name->NameText()));
    if (slot_name)
        return v;
    // A name whose first read did not have the shape is not tried again until the next compile.
    if (name->OuterGeneration != m_InfoGeneration || name->OuterFind)
        RememberOuterVariable(name);
    return v;
}

// A `this` whose absent names stay absent while its members keep their layout: none, the Global object, or a plain
// object (no published properties, no automation server answering names; binding a method of its table changes
// its layout).
static bool PlainScopeObject(const TJObject* self, const TJObject* global)
{
    return !self || self == global || self->IsPlain();
}

const TJValue* TJEngine::RememberedOuterVariable(const TJExpr* name) const
{
    if (name->OuterGeneration != m_InfoGeneration || !name->OuterFind)
        return nullptr;
    const auto* found = static_cast<const TOuterFind*>(name->OuterFind);
    // Every pointer is compared with a live table's before it is followed.
    const TJLocalSymbolTable* call = m_Scope;
    if (!call->IsPushed() || call->ChildCount() != 0 || call->Parent() != found->Function)
        return nullptr;
    const TJObject* self = call->ScopeObject();
    if (self != found->Self || !PlainScopeObject(self, m_Global) ||
        (self && self->Members().Layout() != found->SelfLayout))
        return nullptr;
    const TJLocalSymbolTable* function = found->Function;
    if (function->Variables().Layout() != found->FunctionLayout || function->ScopeObject() ||
        function->Parent() != found->Namespace)
        return nullptr;
    const TJLocalSymbolTable* space = found->Namespace;
    if (space->ChildCount() != 0 || space->Variables().Layout() != found->NamespaceLayout)
        return nullptr;
    return found->Slot;
}

void TJEngine::RememberOuterVariable(const TJExpr* name)
{
    if (name->OuterGeneration != m_InfoGeneration) {
        name->OuterFind = nullptr; // "tried, not the shape" until a record is made below
        name->OuterGeneration = m_InfoGeneration;
    }
    // Only the shape TOuterFind describes, each step checked the way the lookup itself decides.
    TJLocalSymbolTable* call = m_Scope;
    if (!call->IsPushed() || call->ChildCount() != 0 || call->IsFunctionTable())
        return;
    TJObject* self = call->ScopeObject();
    THashKey key = name->NameKey();
    if (!PlainScopeObject(self, m_Global) || (self && self->HasKeyHashed(key)))
        return;
    TJLocalSymbolTable* function = call->Parent();
    if (!function || !function->IsFunctionTable() || function->IsGlobalTable() || function->ScopeObject() ||
        function->Variables().HasKey(key))
        return;
    TJLocalSymbolTable* space = function->Parent();
    if (!space || !space->IsGlobalTable() || space->ChildCount() != 0)
        return;
    const TJValue* slot = space->Variables().Find(key);
    if (!slot)
        return;
    auto* record = static_cast<TOuterFind*>(const_cast<void*>(name->OuterFind));
    if (!record) {
        record = &m_OuterFinds.emplace_back();
        name->OuterFind = record;
    }
    *record = TOuterFind{function, self, self ? self->Members().Layout() : 0, function->Variables().Layout(),
                         space, space->Variables().Layout(), slot};
}

void TJEngine::StoreVariable(const TJExpr* name, const TJValue& value, bool define)
{
    THashKey key = name->NameKey();
    // A slot not bound yet is no variable of the call: the name goes the way of any other below.
    if (int slot = name->SlotIndex; slot >= 0 && (define || m_Frame->IsBound(slot))) {
        m_Frame->Store(slot, value);
        return;
    }
    TJHash& own_table = m_Scope->Variables();
    if (define) {
        if (TJValue* slot = FindNamed(own_table, name))
            own_table.StoreAt(slot, value);
        else
            own_table.SetValue(key, value);
        return;
    }
    if (TJValue* own = OwnVariable(name)) {
        own_table.StoreAt(own, value);
        return;
    }
    if (m_Scope->SetVariable(m_Scope, key, value))
        return;
    TJLocalSymbolTable* table = m_Scope->NearestGlobalTable();
    (table ? table : m_Scope)->Variables().SetValue(key, value);
}

void TJEngine::Store(const TJExpr* target, const TJValue& value, unsigned mode)
{
    switch (target ? target->Kind : ekEmpty) {
    case ekIdentifier:
        StoreVariable(target, value, (mode & kVarMode) != 0);
        return;
    case ekMember: {
        TJValue object = Evaluate(target->Operand1);
        MemberWrite(object, target->Operand2, value);
        return;
    }
    case ekCall: {
        TJValue object = Evaluate(target->Operand1);
        SubscriptWrite(object, target->Operand2, value);
        return;
    }
    case ekMethodCall:
        MethodCallWrite(target, value);
        return;
    default:
        RaiseScriptError(ErrorKind::kTypeError,
                         kCannotAssign + std::string(target ? target->NameText() : std::string_view()));
    }
}

// ---- Operators with their own rules ----

TJValue TJEngine::EvaluateIncrement(const TJExpr* e)
{
    const TJExpr* target = e->Operand1;
    bool up = e->Kind == ekPreInc || e->Kind == ekPostInc;
    bool prefix = e->Kind == ekPreInc || e->Kind == ekPreDec;
    // An integer variable of the current scope changes in place.
    if (target && target->Kind == ekIdentifier) {
        if (TJValue* own = OwnVariable(target); own && own->IsInteger()) {
            int32_t n = own->IntValue();
            if (up ? n == INT32_MAX : n == INT32_MIN)
                throw EOverflowError();
            TJValue old = *own;
            own->SetInteger(up ? n + 1 : n - 1);
            return prefix ? *own : old;
        }
    }
    TJValue old = Evaluate(target);
    int32_t n = ValueToInt32(old);
    if (up ? n == INT32_MAX : n == INT32_MIN)
        throw EOverflowError();
    TJValue stored = TJValue::Integer(up ? n + 1 : n - 1);
    // The store may drop the last hold on an object the postfix form still returns.
    if (!prefix)
        if (TJObject* object = old.ObjectValue())
            m_Scope->AddTemporary(object, true);
    Store(target, stored, 0);
    return prefix ? stored : old;
}

TJValue TJEngine::EvaluateTypeof(const TJExpr* e)
{
    TJValue v;
    try {
        v = Evaluate(e->Operand1);
    } catch (const EJRuntimeError& error) {
        if (error.ErrorType != ErrorKind::kNameError && error.ErrorType != ErrorKind::kKeyError)
            throw;
        v.SetUndefined();
    }
    return TJValue::String(TypeOfValue(v));
}

TJValue TJEngine::EvaluateObjectLiteral(const TJExpr* e)
{
    TJObject* object = NewObject<TJObject>(this, true);
    m_Scope->AddTemporary(object, true);
    // A plain new object has no properties or access paths of its own: a key is a member, added or replaced.
    TJMemberTable& members = object->Members();
    auto key_of = [](const TJExpr* key) {
        if (key->Kind == ekIdentifier)
            return key->NameKey();
        return THashKey(key->Constant.IsString() ? key->Constant.Text() : std::string_view(), false);
    };
    auto set_member = [&](const TJExpr* key, const TJValue& value) {
        if (key->Kind == ekIdentifier || key->Constant.IsString())
            members.SetValue(key_of(key), value);
        else
            members.SetValue(ValueToString(key->Constant), value);
    };
    auto next_pair = [](const TJExpr*& node) {
        const TJExpr* pair = node->Kind == ekList ? node->Operand2 : node;
        node = node->Kind == ekList ? node->Operand1 : nullptr;
        return pair;
    };

    // The keys of a literal are fixed, so it builds the same shape every time it runs: once the literal has
    // built it, later runs give the object that shape at once and store the values by slot, the n-th key's
    // value in slot n.
    TJShape* shape = TJShape::Remembered(e);
    if (shape && e->FoundLayout == shape->Layout() && members.IsShaped() && members.Count() == 0) {
        members.StartShape(shape);
        uint64_t layout = shape->Layout();
        uint32_t slot = 0;
        for (const TJExpr* node = e->Operand1; node;) {
            const TJExpr* pair = next_pair(node);
            if (!pair)
                continue;
            TJValue value = Evaluate(pair->Operand2);
            if (!pair->Operand1)
                continue;
            if (members.Layout() == layout)
                members.StoreAt(members.SlotValue(slot), value);
            else
                set_member(pair->Operand1, value); // something else changed the object meanwhile
            ++slot;
        }
        return TJValue::Object(object);
    }

    bool fresh = members.IsShaped() && members.Count() == 0;
    uint32_t keyed = 0;
    for (const TJExpr* node = e->Operand1; node;) {
        const TJExpr* pair = next_pair(node);
        if (!pair)
            continue;
        TJValue value = Evaluate(pair->Operand2);
        if (!pair->Operand1)
            continue;
        set_member(pair->Operand1, value);
        ++keyed;
    }
    // Remembered when the n-th key of the literal is in slot n: not when keys repeat, nor when anything else
    // added members to the object.
    if (fresh && members.IsShaped() && members.Count() == keyed && keyed != 0) {
        TJShape* built = members.Shape();
        uint32_t slot = 0;
        for (const TJExpr* node = e->Operand1; node && slot < keyed;) {
            const TJExpr* pair = next_pair(node);
            if (!pair || !pair->Operand1)
                continue;
            const TJExpr* key = pair->Operand1;
            const TJShape::TKey& built_key = built->KeyOfSlot(slot++);
            bool same = key->Kind == ekIdentifier || key->Constant.IsString()
                            ? TJShape::Same(built_key, key_of(key).Hash, key_of(key).Text)
                            : built_key.Text == ValueToString(key->Constant);
            if (!same) {
                built = nullptr;
                break;
            }
        }
        if (built) {
            TJShape::Remember(e, built);
            e->FoundLayout = built->Layout();
        }
    }
    return TJValue::Object(object);
}

TJValue TJEngine::EvaluateArrayLiteral(const TJExpr* e)
{
    TJArrayObject* array = TJArrayObject::New(this);
    m_Scope->AddTemporary(array, true);
    EvaluateArguments(e->Operand1, array->Items());
    return TJValue::Object(array);
}

// ---- Members ----

TJObject* TJEngine::MakeWrapper(const char* class_name, const TJValue& v)
{
    const TJClass* cls = m_Factory.GetClass(class_name);
    if (!cls)
        RaiseScriptError(ErrorKind::kNameError, kCreateObjectError + std::string(class_name));
    TJObject* wrapper;
    if (cls == ClassOf<TJStringObject>()) {
        auto* s = NewObject<TJStringObject>(this, true);
        s->SetTextValue(v);
        wrapper = s;
    } else if (cls == ClassOf<TJNumberObject>()) {
        auto* n = NewObject<TJNumberObject>(this, true);
        n->SetWrapped(v);
        wrapper = n;
    } else {
        TJValueList args;
        args.Add(v);
        wrapper = cls->Create(this, true, &args);
    }
    m_Scope->AddTemporary(wrapper, true);
    return wrapper;
}

// Reading a member of a string needs a String object only for that moment (and, for a method, for the native call
// that follows at once), so one object serves every such read while nobody else holds it. The engine keeps one
// count on it; any other holder (a variable, the temporaries of a call that returned it) makes the next read take a
// new one. While the host watches new objects every read makes its own, as the host expects to see them.
template <class TWrapper>
TWrapper* TJEngine::SharedWrapper(TJObject*& shared)
{
    if (shared && shared->RefCount() != 1) {
        shared->DecRef();
        shared = nullptr;
    }
    if (!shared) {
        shared = NewObject<TWrapper>(this, true);
        shared->IncRef();
    }
    return static_cast<TWrapper*>(shared);
}

TJObject* TJEngine::SharedStringWrapper(const TJValue& v)
{
    if (!m_ShareStringWrappers || HostNewObject)
        return MakeWrapper("String", v);
    TJStringObject* wrapper = SharedWrapper<TJStringObject>(m_StringWrapper);
    wrapper->SetTextValue(v);
    return wrapper;
}

TJObject* TJEngine::SharedNumberWrapper(const TJValue& v)
{
    if (!m_ShareNumberWrappers || HostNewObject)
        return MakeWrapper("Number", v);
    TJNumberObject* wrapper = SharedWrapper<TJNumberObject>(m_NumberWrapper);
    wrapper->SetWrapped(v);
    return wrapper;
}

const TJPropertyEntry* TJEngine::SiteStringProperty(const TJExpr* e)
{
    if (!(e->FoundBucket & kStringSite)) [[unlikely]] {
        // What a read on a new String finds first, if it is a property with an accessor; the class's sample
        // answers for every String (the factory never lists it, so the host never sees it).
        TJObjectRef sample(NewObject<TJStringObject>(this, false));
        const TJPropertyEntry* property =
            e->Operand2 ? sample->PublishedProperties()->Find(e->Operand2->NameText()) : nullptr;
        e->FoundTable = property && property->Get ? property : nullptr;
        e->FoundBucket |= kStringSite;
    }
    return static_cast<const TJPropertyEntry*>(e->FoundTable);
}

TJObject* TJEngine::ObjectForm(const TJValue& v)
{
    if (TJObject* o = v.ObjectValue())
        return o;
    if (const char* class_name = WrapperClassName(v.Kind()))
        return MakeWrapper(class_name, v);
    return nullptr;
}

TJValue TJEngine::MemberRead(const TJValue& v, const TJExpr* name_node, bool remove, TJObject** wrapper,
                             bool shared_wrapper)
{
    // The common case first: a member of a plain object, most often its own, found where the name was found the
    // last time.
    if (TJObject* object = v.ObjectValue();
        object && !remove && name_node && IsPlainObject(object) && name_node->NameText() != kPrototype) {
        TJMemberTable& members = object->Members();
        if (name_node->FoundLayout == members.Layout()) {
            if (name_node->FoundTable == &kShapedMembers)
                return *members.SlotValue(name_node->FoundIndex);
            if (name_node->FoundTable == &members)
                return *name_node->FoundSlot;
            if (name_node->FoundTable == &kPrototypeTable)
                if (const TJValue* found = RememberedPrototypeMember(object, name_node))
                    return *found;
        }
        return PlainMemberRead(object, name_node);
    }
    return MemberReadAnyValue(v, name_node, remove, wrapper, shared_wrapper);
}

TJValue TJEngine::PlainMemberRead(TJObject* object, const TJExpr* name_node)
{
    // A plain script object has no published properties and no access paths of its own: its own members come
    // first, found by the name's hash from the syntax tree, and a miss goes on to the class's prototype with the
    // same hash. A name found nowhere takes the full lookup, which reports it.
    if (const TJValue* own = SearchMember(object->Members(), name_node))
        return *own;
    if (const TJValue* found = RememberedPrototypeMember(object, name_node))
        return *found;
    TJValue result;
    if (object->BindTableMethod(name_node->NameKey(), result))
        return result;
    if (object->GetPrototypeValue(name_node->NameKey(), result))
        RememberPrototypeMember(object, name_node);
    else
        object->GetMember(name_node->NameText(), false, result, nullptr);
    return result;
}

const TJValue* TJEngine::RememberedPrototypeMember(const TJObject* object, const TJExpr* name) const
{
    if (name->OuterGeneration != m_InfoGeneration || !name->OuterFind)
        return nullptr;
    const auto* found = static_cast<const TPrototypeFind*>(name->OuterFind);
    uint64_t layout = object->Members().Layout();
    for (const TPrototypeFind::TPlace& place : found->Places) {
        if (place.Layout != layout || place.Class != object->ClassIdentity() ||
            place.Changes != TJPrototypeObject::Changes())
            continue;
        // No prototype changed since, so the one remembered is alive and still the class's.
        TJObject* prototype = const_cast<TJObject*>(place.Prototype);
        if (prototype->Members().Layout() == place.PrototypeLayout)
            return prototype->Members().SlotValue(place.Slot);
    }
    return nullptr;
}

void TJEngine::RememberPrototypeMember(TJObject* object, const TJExpr* name)
{
    // Only what GetPrototypeValue found in the first prototype itself, a plain one with shaped members, for an
    // object whose class table has no method of the name (so binding one never comes first).
    TJMemberTable& members = object->Members();
    const TJMethodTable* table = object->MethodTable();
    if (!members.IsShaped() || (table && table->Find(name->NameText())))
        return;
    TJObject* prototype = m_Factory.GetPrototype(object->ClassNameKey());
    if (!prototype || prototype == object || !prototype->HasTrait(kTraitPrototype | kTraitPlain))
        return;
    int32_t slot = prototype->Members().SlotOf(name->NameKey());
    if (slot < 0)
        return;
    auto* record = name->OuterGeneration == m_InfoGeneration && name->OuterFind
                       ? static_cast<TPrototypeFind*>(const_cast<void*>(name->OuterFind))
                       : &m_PrototypeFinds.emplace_back();
    record->Places[record->Next] =
        TPrototypeFind::TPlace{members.Layout(), object->ClassIdentity(), prototype, prototype->Members().Layout(),
                               TJPrototypeObject::Changes(), static_cast<uint32_t>(slot)};
    record->Next ^= 1;
    name->OuterFind = record;
    name->OuterGeneration = m_InfoGeneration;
    name->FoundTable = &kPrototypeTable;
    name->FoundLayout = members.Layout();
}

TJValue TJEngine::MemberReadAnyValue(const TJValue& v, const TJExpr* name_node, bool remove, TJObject** wrapper,
                                     bool shared_wrapper)
{
    std::string_view name = name_node ? name_node->NameText() : std::string_view();
    TJValue result;
    switch (v.Kind()) {
    case vtObject: {
        TJObject* object = v.ObjectValue();
        if (remove) {
            result.SetBool(object->RemoveKey(name));
            return result;
        }
        if (name == kPrototype) {
            result.SetObject(m_Factory.GetPrototype(object->ScriptClassName()));
            return result;
        }
        if (IsPlainObject(object))
            return PlainMemberRead(object, name_node);
        // The length of an array, the usual loop bound, without the property table.
        if (object->HasTrait(kTraitArray) && name == kLength && typeid(*object) == typeid(TJArrayObject)) {
            result.SetInteger(static_cast<TJArrayObject*>(object)->Items().Count());
            return result;
        }
        object->GetMember(name, false, result, nullptr);
        if (IsFamilyOf(object, result))
            m_Scope->AddTemporary(result.ObjectValue(), true);
        return result;
    }
    case vtString:
    case vtRegExp:
    case vtInteger:
    case vtDouble:
    case vtBool:
    case vtDispatch: {
        TJObject* object = shared_wrapper && v.IsString() ? SharedStringWrapper(v) : ObjectForm(v);
        if (wrapper)
            *wrapper = object;
        object->GetMember(name, false, result, nullptr);
        if (IsFamilyOf(object, result))
            m_Scope->AddTemporary(result.ObjectValue(), true);
        return result;
    }
    case vtFunction: {
        IJFunction* f = v.Func();
        if (f->GetFuncType() == ftScriptFunction) {
            if (name == kPrototype) {
                result.SetObject(m_Factory.GetPrototype(f->GetName()));
                return result;
            }
            if (name == kCall)
                return PreparedCall(f, cmCall);
            if (name == kApply)
                return PreparedCall(f, cmApply);
        } else if (f->GetFuncType() == ftNamespace) {
            TJGlobalSymbolTable* table = m_Root.FindNamespace(f->GetName());
            if (!table->GetVariable(table, name_node->NameKey(), result))
                result.SetUndefined();
            return result;
        }
        break;
    }
    default:
        break;
    }
    RaiseScriptError(ErrorKind::kNameError, kMemberError + std::string(name));
}

void TJEngine::MemberWrite(const TJValue& v, const TJExpr* name_node, const TJValue& x)
{
    std::string_view name = name_node ? name_node->NameText() : std::string_view();
    bool prototype_value = name == kPrototype && (x.IsObject() || x.IsNull());
    auto set_prototype = [&](const std::string& class_name) {
        if (!m_Factory.SetPrototype(class_name, x.ObjectValue())) {
            TJObject* o = x.ObjectValue();
            RaiseScriptError(ErrorKind::kNameError, kPrototypeAssignError + (o ? o->ScriptClassName() : std::string()));
        }
    };
    if (TJObject* object = v.ObjectValue()) {
        if (prototype_value)
            set_prototype(object->ScriptClassName());
        else if (IsPlainObject(object)) {
            if (TJValue* slot = FindMember(object->Members(), name_node))
                object->Members().StoreAt(slot, x);
            else
                object->Members().SetValue(name_node->NameKey(), x);
        }
        else
            object->SetMember(name, x, nullptr, false);
        return;
    }
    if (IJFunction* f = v.Func()) {
        if (f->GetFuncType() == ftScriptFunction && prototype_value) {
            set_prototype(f->GetName());
            return;
        }
        if (f->GetFuncType() == ftNamespace) {
            m_Root.FindNamespace(f->GetName())->Assign(name, x, dkGlobal);
            return;
        }
    }
    RaiseScriptError(ErrorKind::kNameError, kMemberAssignError + std::string(name));
}

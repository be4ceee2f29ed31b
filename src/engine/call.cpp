// call.cpp - calls, subscripts, method calls, function values and the construction of objects by name.
#include "engine/engine.h"

#include <cassert>
#include <optional>

#include "builtins/array_object.h"
#include "builtins/number_object.h"
#include "builtins/string_object.h"
#include "core/object_ref.h"
#include "core/args.h"
#include "core/object.h"
#include "core/value_ops.h"
#include "front/syntax_tree.h"

namespace {

constexpr const char* kNeedFunction = "call function error,need function or object";
constexpr const char* kNotSupported = "not support function type";
constexpr const char* kApplyArgumentsError = ".apply arguments error";
constexpr const char* kCreateObjectError = "create object error ";

const THashKey kArgumentsKey("arguments", false);
constexpr std::string_view kCallee = "callee";
constexpr std::string_view kConstructor = "constructor";
const THashKey kConstructorKey(kConstructor, false);

// Restores the current scope and pops the call's table however the call is left.
struct TCallScope {
    TJLocalSymbolTable*& Scope;
    TJLocalSymbolTable* Saved;
    TJFunctionSymbolTable* Table;
    ~TCallScope()
    {
        Scope = Saved;
        Table->PopLocal();
    }
};

int32_t ListLength(const TJExpr* head)
{
    if (!head)
        return 0;
    if (head->Kind != ekList)
        return 1;
    int32_t count = 0;
    for (const TJExpr* node = head; node; node = node->Operand1)
        ++count;
    return count;
}

// The last element of an argument list: the element of its head node.
const TJExpr* LastElement(const TJExpr* head) { return head->Kind == ekList ? head->Operand2 : head; }

// The text of a subscript key: a string's own text without a copy, any other value converted into `buffer`.
std::string_view KeyText(const TJValue& key, std::string& buffer)
{
    if (key.IsString())
        return key.Text();
    buffer = ValueToString(key);
    return buffer;
}

TJArrayObject* AsArray(TJObject* object)
{
    return object->HasTrait(kTraitArray) ? static_cast<TJArrayObject*>(object) : nullptr;
}

// Whether a statement list names "arguments" or "eval" anywhere (nested functions included). The walk keeps its
// own list of nodes still to visit: operator chains make trees as deep as they are long.
bool NamesArguments(const TJStatement* body)
{
    std::vector<const TJStatement*> statements{body};
    std::vector<const TJExpr*> expressions;
    while (!statements.empty() || !expressions.empty()) {
        if (!expressions.empty()) {
            const TJExpr* e = expressions.back();
            expressions.pop_back();
            if (!e)
                continue;
            if (e->Kind == ekIdentifier) {
                std::string_view name = e->NameText();
                if (name == "arguments" || name == "eval")
                    return true;
                continue;
            }
            if (e->Kind == ekFunction && e->Function) {
                statements.push_back(e->Function->Body);
                statements.push_back(e->Function->Second);
                continue;
            }
            expressions.insert(expressions.end(), {e->Operand3, e->Operand2, e->Operand1});
            continue;
        }
        const TJStatement* s = statements.back();
        statements.pop_back();
        for (; s; s = s->Next) {
            expressions.push_back(s->Expression);
            statements.push_back(s->Body);
            statements.push_back(s->Second);
            if (s->Kind == skTry)
                statements.push_back(s->Third);
        }
    }
    return false;
}

// Decides whether a function's calls can keep their variables in a slot frame, and which names get slots: the
// parameters, then the names the body declares with var (statements, for and for-in heads) and catch. Every
// identifier node in a variable position of the body (not a member or method name or an object literal key; the
// class of a new is, as it is looked up as a variable first) is collected, so those naming a slot can carry its
// index. Nested function and class bodies are
// not entered: their names are found through the call's table, which refers to the frame.
class TSlotPlanner
{
public:
    bool Plan(const TJStatement* declaration)
    {
        for (const TJStatement* p = declaration->Body; p; p = p->Next)
            if (p->Expression && p->Expression->Kind == ekIdentifier) {
                Declare(p->Expression);
                m_References.push_back(p->Expression);
            }
        m_Parameters = m_Names.size();
        m_Statements.push_back(declaration->Second);
        while (m_Usable && (!m_Statements.empty() || !m_Expressions.empty())) {
            if (!m_Expressions.empty()) {
                const TJExpr* e = m_Expressions.back();
                m_Expressions.pop_back();
                VisitExpression(e);
                continue;
            }
            const TJStatement* list = m_Statements.back();
            m_Statements.pop_back();
            for (const TJStatement* s = list; s && m_Usable; s = s->Next)
                VisitStatement(s);
        }
        if (!m_Usable || m_Names.size() > static_cast<size_t>(TJSlotFrame::kMaxSlots))
            return false;
        for (std::string_view other : m_OtherNames)
            if (IndexOf(other) >= 0)
                return false;
        return true;
    }

    // Gives every collected reference to a slot name its index; fills the info's tables. A parameter name given
    // twice shares one slot, so there are fewer distinct names than parameters.
    void Apply(std::vector<THashKey>& names, std::vector<int16_t>& parameter_slots, bool& repeated_parameters,
               const TJStatement* declaration)
    {
        names = m_Names;
        for (const TJStatement* p = declaration->Body; p; p = p->Next)
            if (p->Expression && p->Expression->Kind == ekIdentifier)
                parameter_slots.push_back(static_cast<int16_t>(IndexOf(p->Expression->NameText())));
        repeated_parameters = parameter_slots.size() != m_Parameters;
        for (const TJExpr* e : m_References)
            e->SlotIndex = static_cast<int16_t>(IndexOf(e->NameText()));
    }

private:
    int IndexOf(std::string_view name) const
    {
        for (size_t i = 0; i < m_Names.size(); ++i)
            if (m_Names[i].Text == name)
                return static_cast<int>(i);
        return -1;
    }
    void Declare(const TJExpr* name)
    {
        if (IndexOf(name->NameText()) < 0)
            m_Names.push_back(name->NameKey());
    }
    // The names a var head defines: the targets of its assignments, through commas.
    void DeclareVarHead(const TJExpr* e)
    {
        std::vector<const TJExpr*> pending{e};
        while (!pending.empty()) {
            const TJExpr* node = pending.back();
            pending.pop_back();
            if (!node)
                continue;
            if (node->Kind == ekIdentifier)
                Declare(node);
            else if (node->Kind == ekAssign && node->Operand1 && node->Operand1->Kind == ekIdentifier)
                Declare(node->Operand1);
            else if (node->Kind == ekComma)
                pending.insert(pending.end(), {node->Operand2, node->Operand1});
        }
    }
    void VisitDeclarators(const TJStatement* first, bool var)
    {
        for (const TJStatement* d = first; d; d = d->Next) {
            if (d->Kind != skDeclarator || !d->Expression) {
                m_Statements.push_back(d); // not expected; visited as it is
                continue;
            }
            if (var)
                Declare(d->Expression);
            else
                m_OtherNames.push_back(d->Expression->NameText());
            m_Expressions.push_back(d->Expression);
        }
    }
    void VisitStatement(const TJStatement* s)
    {
        switch (s->Kind) {
        case skWith:
        case skUnit:
            m_Usable = false;
            return;
        case skFunction:
        case skClass:
            if (s->Expression)
                m_OtherNames.push_back(s->Expression->NameText());
            return;
        case skVar:
            VisitDeclarators(s->Body, true);
            return;
        case skStatic:
        case skGlobal:
            VisitDeclarators(s->Body, false);
            return;
        case skDeclarator:
            if (s->Expression)
                m_OtherNames.push_back(s->Expression->NameText());
            m_Expressions.push_back(s->Expression);
            return;
        case skTry:
            if (const TJStatement* c = s->Second) {
                if (c->Expression && c->Expression->Kind == ekIdentifier)
                    Declare(c->Expression);
                m_Expressions.push_back(c->Expression);
                m_Statements.push_back(c->Body);
            }
            if (s->Third)
                m_Statements.push_back(s->Third->Body);
            m_Statements.push_back(s->Body);
            return;
        default:
            m_Expressions.push_back(s->Expression);
            m_Statements.push_back(s->Body);
            m_Statements.push_back(s->Second);
            return;
        }
    }
    void VisitExpression(const TJExpr* e)
    {
        if (!e)
            return;
        switch (e->Kind) {
        case ekConstant:
        case ekFunction:
            return;
        case ekIdentifier:
            m_References.push_back(e);
            m_Expressions.push_back(e->Operand1); // a declarator's initial value
            return;
        case ekMember:
        case ekSuperMember:
            m_Expressions.push_back(e->Operand1);
            return;
        case ekMethodCall:
            m_Expressions.insert(m_Expressions.end(), {e->Operand3, e->Operand1});
            return;
        case ekNew:
            if (e->Operand1 && e->Operand1->Kind == ekIdentifier)
                m_References.push_back(e->Operand1);
            m_Expressions.push_back(e->Operand2);
            return;
        case ekPair:
            m_Expressions.push_back(e->Operand2);
            return;
        case ekVar:
            DeclareVarHead(e->Operand1);
            m_Expressions.push_back(e->Operand1);
            return;
        default:
            m_Expressions.insert(m_Expressions.end(), {e->Operand3, e->Operand2, e->Operand1});
            return;
        }
    }

    std::vector<THashKey> m_Names;
    size_t m_Parameters = 0; // distinct parameter names
    std::vector<std::string_view> m_OtherNames;
    std::vector<const TJExpr*> m_References;
    std::vector<const TJStatement*> m_Statements;
    std::vector<const TJExpr*> m_Expressions;
    bool m_Usable = true;
};

// Restores the running call's slot frame however the call is left.
struct TFrameRestore {
    TJSlotFrame*& Frame;
    TJSlotFrame* Saved;
    ~TFrameRestore() { Frame = Saved; }
};

} // namespace

// ---- Calls and subscripts ----

TJValueList* TJEngine::AcquireArgList()
{
    if (m_ArgDepth == m_ArgLists.size()) {
        m_ArgLists.push_back(std::make_unique<TJValueList>());
        m_ArgLists.back()->CountObjectsOnly(); // emptied when the call is done
    }
    return m_ArgLists[m_ArgDepth++].get();
}

void TJEngine::ReleaseArgList(TJValueList* list)
{
    // The list is the last one taken (TArgList holds it for a scope). It is emptied while still taken: releasing
    // an object can run script code, whose calls take the lists above it.
    assert(m_ArgDepth > 0 && list == m_ArgLists[m_ArgDepth - 1].get());
    struct TPop {
        size_t& Depth;
        ~TPop() { --Depth; }
    } pop{m_ArgDepth};
    list->Clear();
}

TJValue TJEngine::CallOrSubscript(const TJValue& v, const TJExpr* args)
{
    if (IJFunction* f = v.Func()) {
        if (f->GetFuncType() == ftScriptFunction) {
            TJValue result;
            if (CallScriptDirect(f, args, nullptr, result))
                return result;
        }
        TArgList list(*this);
        EvaluateArguments(args, *list);
        if (f->GetFuncType() == ftActiveXMethod)
            f->GetActiveXMethod().InvokeKind = ikMethod;
        TJValue result;
        CallFunction(f, list.Get(), m_Scope->FindScopeObject(), result);
        return result;
    }
    TJObject* object = v.ObjectValue();
    if (!object && v.IsString()) {
        // A subscript of a string reads only its text: the shared String object serves, held while the keys run.
        if (m_ShareStringWrappers) {
            auto* wrapper = static_cast<TJStringObject*>(SharedStringWrapper(v));
            TJObjectRef hold(wrapper, TJObjectRef::kRestore);
            if (ListLength(args) != 1)
                return Subscript(wrapper, args);
            // One integer key: the character, without the key's text (which only the error needs).
            TJValue key = Evaluate(LastElement(args));
            TJValue result;
            if (key.IsInteger() && wrapper->ReadIndex(key.IntValue(), result))
                return result;
            std::string text;
            wrapper->GetMember(KeyText(key, text), true, result, nullptr);
            return result;
        }
        object = ObjectForm(v);
    }
    if (!object)
        RaiseScriptError(ErrorKind::kCallError, kNeedFunction);
    return Subscript(object, args);
}

TJValue TJEngine::Subscript(TJObject* object, const TJExpr* args)
{
    int32_t count = ListLength(args);
    TJValue key = count ? Evaluate(LastElement(args)) : TJValue::String(std::string());
    if (count < 2)
        return SubscriptKey(object, key);
    TJValue result;
    std::string text;
    TJValueList extra;
    EvaluateArguments(args, extra);
    object->GetMember(KeyText(key, text), true, result, &extra);
    return result;
}

TJValue TJEngine::SubscriptKey(TJObject* object, const TJValue& key)
{
    TJValue result;
    int32_t index;
    if (TJArrayObject* array = AsArray(object); array && IntegralIndex(key, index)) {
        array->ReadIndex(index, result);
    } else if (!key.IsInteger() || !object->GetIndexed(key.IntValue(), result)) {
        std::string text;
        object->GetMember(KeyText(key, text), true, result, nullptr);
    }
    return result;
}

void TJEngine::SubscriptWriteKey(TJObject* object, const TJValue& key, const TJValue& x)
{
    int32_t index;
    if (TJArrayObject* array = AsArray(object); array && IntegralIndex(key, index)) {
        array->WriteIndex(index, x);
    } else {
        std::string text;
        object->SetMember(KeyText(key, text), x, nullptr, true);
    }
}

void TJEngine::SubscriptWrite(const TJValue& v, const TJExpr* args, const TJValue& x)
{
    if (TJObject* object = v.ObjectValue()) {
        int32_t count = ListLength(args);
        TJValue key = count ? Evaluate(LastElement(args)) : TJValue::String(std::string());
        if (count < 2) {
            SubscriptWriteKey(object, key, x);
            return;
        }
        std::string text;
        TJValueList extra;
        EvaluateArguments(args, extra);
        object->SetMember(KeyText(key, text), x, &extra, true);
        return;
    }
    if (IJFunction* f = v.Func()) {
        TJValueList list;
        EvaluateArguments(args, list);
        list.Add(x);
        if (f->GetFuncType() == ftActiveXMethod)
            f->GetActiveXMethod().InvokeKind = ikPropertyPut;
        TJValue ignored;
        CallFunction(f, &list, nullptr, ignored);
        return;
    }
    RaiseScriptError(ErrorKind::kCallError, kNeedFunction);
}

TJValue TJEngine::MethodCall(const TJExpr* e)
{
    TJValue a = Evaluate(e->Operand1);
    // A method of the String or Number class itself goes straight to its handler on the shared wrapper: no name
    // lookup, no bound method. Whatever else the name means on a primitive (a property, a method of every object, a
    // member of the prototype, nothing) takes the ordinary read below, with a wrapper of its own. A method of an
    // object's class goes straight to its handler too, without being bound, where the class allows it.
    if (a.IsString()) {
        if (m_ShareStringWrappers)
            if (const TJNativeMethod* method = SiteMethod(e, kStringSite))
                return CallWrapperMethod(SharedStringWrapper(a), method, e->Operand3);
    } else if ((a.IsInteger() || a.IsDouble()) && m_ShareNumberWrappers) {
        if (const TJNativeMethod* method = SiteMethod(e, kNumberSite))
            return CallWrapperMethod(SharedNumberWrapper(a), method, e->Operand3);
    } else if (TJObject* object = a.ObjectValue()) {
        if (const TJNativeMethod* method = DirectMethod(e, object))
            return CallDirectMethod(object, method, e->Operand3);
    }
    TJObject* wrapper = nullptr;
    TJValue member = MemberRead(a, e->Operand2, false, &wrapper);
    if (IJFunction* f = member.Func()) {
        if (f->GetFuncType() == ftScriptFunction) {
            if (TJObject* self = a.ObjectValue() ? a.ObjectValue() : wrapper) {
                TJValue result;
                if (CallScriptDirect(f, e->Operand3, self, result))
                    return result;
            }
        }
        TArgList list(*this);
        EvaluateArguments(e->Operand3, *list);
        if (f->GetFuncType() == ftActiveXMethod)
            f->GetActiveXMethod().InvokeKind = ikMethod;
        TJObject* self = a.ObjectValue();
        if (!self)
            self = wrapper;
        TJValue result;
        CallFunction(f, list.Get(), self, result);
        return result;
    }
    if (TJObject* object = member.ObjectValue())
        return Subscript(object, e->Operand3);
    RaiseScriptError(ErrorKind::kCallError, kNeedFunction);
}

const TJNativeMethod* TJEngine::OwnNativeMethod(TJObject* wrapper, std::string_view name)
{
    // What a member read on a new wrapper finds first: a published property, then an own member (a Number starts
    // with its constants), then a method of the class's table.
    if (wrapper->PublishedProperties()->Find(name))
        return nullptr;
    TJValue own;
    if (wrapper->Members().GetValue(name, own))
        return nullptr;
    const TJNativeMethod* method = wrapper->MethodTable()->Find(name);
    if (!method)
        return nullptr;
    // The methods every object has look at the object's members, which differ between a new wrapper and the
    // shared one: they keep the ordinary path, except the two that only convert the value.
    if (method == wrapper->TJObject::MethodTable()->Find(name) &&
        method->Handler != static_cast<TJNativeHandler>(&TJObject::M_toString) &&
        method->Handler != static_cast<TJNativeHandler>(&TJObject::M_valueOf))
        return nullptr;
    return method;
}

const TJNativeMethod* TJEngine::SiteMethod(const TJExpr* e, uint32_t kind)
{
    const void*& slot = kind == kStringSite ? e->FoundTable : e->OuterFind;
    if (!(e->FoundBucket & kind)) [[unlikely]] {
        // A wrapper the factory never lists (so the host never sees it) answers for every wrapper of its class.
        TJObject* sample = kind == kStringSite ? static_cast<TJObject*>(NewObject<TJStringObject>(this, false))
                                               : NewObject<TJNumberObject>(this, false);
        TJObjectRef release(sample);
        slot = e->Operand2 ? OwnNativeMethod(sample, e->Operand2->NameText()) : nullptr;
        e->FoundBucket |= kind;
    }
    return static_cast<const TJNativeMethod*>(slot);
}

TJValue TJEngine::CallWrapperMethod(TJObject* wrapper, const TJNativeMethod* method, const TJExpr* args)
{
    // The wrapper stays this call's own while the arguments run and the method works (a read inside either,
    // through a callback say, takes another).
    TJObjectRef hold(wrapper, TJObjectRef::kRestore);
    return CallDirectMethod(wrapper, method, args);
}

bool TJEngine::FindDirectMethod(const TJExpr* e, TJObject* object, const TJMethodTable* table)
{
    std::string_view name = e->Operand2 ? e->Operand2->NameText() : std::string_view();
    const TJNativeMethod* method = name.empty() ? nullptr : table->Find(name);
    if (!method || object->PublishedProperties()->Find(name))
        return false; // nothing kept: a site that never finds one asks again, which costs one mask test mostly
    e->FoundLayout = reinterpret_cast<uintptr_t>(table);
    e->FoundSlot = reinterpret_cast<TJValue*>(const_cast<TJNativeMethod*>(method));
    return true;
}

TJValue TJEngine::CallDirectMethod(TJObject* object, const TJNativeMethod* method, const TJExpr* args)
{
    // What calling the bound method does, without binding it: the handler on the object, an object result made a
    // temporary. (A shared wrapper's calls come here too, the wrapper held by the caller.)
    TArgList list(*this);
    EvaluateArguments(args, *list);
    TJValue result;
    (object->*method->Handler)(list.Get(), result);
    if (TJObject* o = result.ObjectValue())
        m_Scope->AddTemporary(o, true);
    return result;
}

void TJEngine::MethodCallWrite(const TJExpr* e, const TJValue& x)
{
    TJValue a = Evaluate(e->Operand1);
    TJObject* wrapper = nullptr;
    TJValue member = MemberRead(a, e->Operand2, false, &wrapper);
    if (IJFunction* f = member.Func()) {
        TJValueList list;
        EvaluateArguments(e->Operand3, list);
        list.Add(x);
        if (f->GetFuncType() == ftActiveXMethod)
            f->GetActiveXMethod().InvokeKind = ikPropertyPut;
        TJObject* self = a.ObjectValue();
        if (!self)
            self = wrapper;
        TJValue ignored;
        CallFunction(f, &list, self, ignored);
        return;
    }
    if (member.IsObject()) {
        SubscriptWrite(member, e->Operand3, x);
        return;
    }
    RaiseScriptError(ErrorKind::kCallError, kNeedFunction);
}

// ---- Function calls ----

void TJEngine::CallFunction(IJFunction* f, TJValueList* args, TJObject* this_object, TJValue& result)
{
    switch (f->GetFuncType()) {
    case ftScriptFunction:
        CallScriptFunction(f, args, this_object, result);
        // The function's return counted an object result; the temporaries take that count over.
        if (TJObject* o = result.ObjectValue())
            m_Scope->AddTemporary(o, false);
        return;
    case ftNativeMethod:
        f->InvokeNative(args, result);
        break;
    case ftActiveXMethod:
        if (!Services().CallActiveXMethod)
            RaiseScriptError(ErrorKind::kActiveXError, f->GetName());
        Services().CallActiveXMethod(*f, args, result);
        break;
    case ftDllFunction:
        if (!Services().CallDllFunction)
            RaiseScriptError(ErrorKind::kCallError, kNotSupported);
        Services().CallDllFunction(*f, args, result);
        break;
    default:
        RaiseScriptError(ErrorKind::kCallError, kNotSupported);
    }
    if (TJObject* o = result.ObjectValue())
        m_Scope->AddTemporary(o, true);
}

const TJEngine::TFunctionInfo& TJEngine::FindFunctionInfo(const TJStatement* declaration)
{
    // Entries of the map never move, so the declaration's pointer stays good until the map is cleared, which
    // starts a new generation.
    auto found = m_FunctionInfo.find(declaration);
    if (found != m_FunctionInfo.end()) {
        declaration->RunInfo = &found->second;
        declaration->RunInfoGeneration = m_InfoGeneration;
        return found->second;
    }
    TFunctionInfo info;
    for (const TJStatement* p = declaration->Body; p; p = p->Next)
        if (p->Expression && p->Expression->Kind == ekIdentifier)
            info.Parameters.push_back(p->Expression);
    info.UsesArguments = NamesArguments(declaration->Second);
    if (!info.UsesArguments) {
        TSlotPlanner planner;
        if (planner.Plan(declaration)) {
            info.Slotted = true;
            planner.Apply(info.SlotNames, info.ParameterSlots, info.RepeatedParameters, declaration);
        }
    }
    TFunctionInfo& stored = m_FunctionInfo.emplace(declaration, std::move(info)).first->second;
    declaration->RunInfo = &stored;
    declaration->RunInfoGeneration = m_InfoGeneration;
    return stored;
}

// The slots of a slotted call, taken from the slot stack for the call's lifetime; given back emptied.
class TJEngine::TFrameSlots
{
public:
    TFrameSlots(TJSlotStack& stack, const TFunctionInfo& info) : m_Stack(stack)
    {
        Frame.Names = &info.SlotNames;
        Frame.Values = stack.Push(info.SlotNames.size(), m_Mark);
    }
    ~TFrameSlots()
    {
        Frame.Release();
        m_Stack.Pop(m_Mark);
    }
    TFrameSlots(const TFrameSlots&) = delete;
    TFrameSlots& operator=(const TFrameSlots&) = delete;
    TJSlotFrame Frame;

private:
    TJSlotStack& m_Stack;
    TJSlotStack::TMark m_Mark{};
};

void TJEngine::CallScriptFunction(IJFunction* f, TJValueList* args, TJObject* this_object, TJValue& result)
{
    CheckCallStack();
    const TJStatement* code = f->GetCode();
    TJFunctionSymbolTable* table = f->GetSymbolTable();
    if (!code || !table)
        RaiseScriptError(ErrorKind::kCallError, kNotSupported);
    const TFunctionInfo& info = FunctionInfo(code);

    // Who `this` is, and which values the parameters receive.
    TJObject* self = f->GetOwner() ? f->GetOwner() : this_object;
    const TJValueList* actual = args;
    int32_t first = 0;
    TJArrayObject* given_arguments = nullptr;
    TJCallMode mode = f->GetCallMode();
    if (mode != cmNormal && ArgCount(args) >= 1) {
        self = ObjectForm((*args)[0]);
        if (mode == cmCall) {
            first = 1;
        } else if (ArgCount(args) >= 2) {
            TJObject* list = (*args)[1].ObjectValue();
            given_arguments = list ? AsArray(list) : nullptr;
            if (!given_arguments)
                RaiseScriptError(ErrorKind::kTypeError, f->GetName() + kApplyArgumentsError);
            actual = &given_arguments->Items();
        } else {
            actual = nullptr; // apply with only a this object: no arguments
        }
    }
    int32_t available = ArgCount(actual) - first;

    if (info.Slotted) {
        // The frame and its values outlive the call's table, which refers to them until it is popped.
        TFrameSlots slots(m_SlotStack, info);
        int32_t i = 0;
        for (int16_t slot : info.ParameterSlots) {
            slots.Frame.Store(slot, i < available ? (*actual)[first + i] : TJValue());
            ++i;
        }
        RunCall(f, code, table, info, self, &slots.Frame, actual, first, given_arguments, result);
    } else {
        RunCall(f, code, table, info, self, nullptr, actual, first, given_arguments, result);
    }
}

bool TJEngine::CallScriptDirect(IJFunction* f, const TJExpr* args, TJObject* this_object, TJValue& result)
{
    // The usual call of a script function by name: the arguments go straight into the callee's slots, without an
    // argument list. Anything unusual takes the general way.
    const TJStatement* code = f->GetCode();
    TJFunctionSymbolTable* table = f->GetSymbolTable();
    if (!code || !table || f->GetCallMode() != cmNormal || HostNewObject)
        return false;
    const TFunctionInfo& info = FunctionInfo(code);
    if (!info.Slotted || info.RepeatedParameters)
        return false;
    TFrameSlots slots(m_SlotStack, info);
    // The last argument is evaluated first, as an argument list is.
    int32_t count = ListLength(args);
    const int32_t parameters = static_cast<int32_t>(info.ParameterSlots.size());
    int32_t index = count;
    for (const TJExpr* node = args; node; node = node->Kind == ekList ? node->Operand1 : nullptr) {
        const TJExpr* element = node->Kind == ekList ? node->Operand2 : node;
        --index;
        TJValue value = Evaluate(element); // past the parameters: evaluated for its effects only
        if (index < parameters)
            slots.Frame.Store(info.ParameterSlots[static_cast<size_t>(index)], value);
    }
    for (int32_t i = count; i < parameters; ++i)
        slots.Frame.Store(info.ParameterSlots[static_cast<size_t>(i)], TJValue());
    CheckCallStack();
    TJObject* self = f->GetOwner();
    if (!self)
        self = this_object ? this_object : m_Scope->FindScopeObject();
    RunCall(f, code, table, info, self, &slots.Frame, nullptr, 0, nullptr, result);
    // The function's return counted an object result; the temporaries take that count over.
    if (TJObject* o = result.ObjectValue())
        m_Scope->AddTemporary(o, false);
    return true;
}

void TJEngine::RunCall(IJFunction* f, const TJStatement* code, TJFunctionSymbolTable* table, const TFunctionInfo& info,
                       TJObject* self, TJSlotFrame* frame, const TJValueList* actual, int32_t first,
                       TJArrayObject* given_arguments, TJValue& result)
{
    TFrameRestore restore_frame{m_Frame, m_Frame};
    m_Frame = frame;
    TJLocalSymbolTable* local = table->PushLocal(f->GetClosureTable(), self);
    int saved_line = m_CurrentLine;
    {
        TCallScope restore{m_Scope, m_Scope, table};
        m_Scope = local;
        local->SetSlotFrame(frame);
        int32_t available = ArgCount(actual) - first;
        // The arguments array is made only for bodies that can see it (and always while the host watches every
        // new object, so it sees the same objects either way).
        if (info.UsesArguments || HostNewObject) {
            TJArrayObject* arguments = given_arguments;
            if (!arguments) {
                arguments = TJArrayObject::New(this);
                for (int32_t i = 0; i < available; ++i)
                    arguments->Append((*actual)[first + i]);
            }
            TJValue callee;
            callee.SetFunction(f);
            arguments->SetMember(kCallee, callee, nullptr, false);
            local->Variables().SetValue(kArgumentsKey, TJValue::Object(arguments));
        }
        if (!frame) {
            int32_t i = 0;
            for (const TJExpr* parameter : info.Parameters) {
                if (i < available)
                    local->Variables().SetValue(parameter->NameKey(), (*actual)[first + i]);
                else
                    local->Variables().SetValue(parameter->NameKey(), TJValue());
                ++i;
            }
        }
        if (Execute(code->Second, 0) == kReturn) {
            result = std::move(m_ReturnValue);
            m_ReturnValue.SetUndefined();
        }
    }
    m_CurrentLine = saved_line;
}

TJValue TJEngine::PreparedCall(IJFunction* f, TJCallMode mode)
{
    TJFunctionRef copy = NewFunction();
    copy->Assign(f);
    copy->SetCallMode(mode);
    TJValue v;
    v.SetFunction(copy.Get());
    return v;
}

TJValue TJEngine::MakeFunctionValue(const TJStatement* declaration, TJFuncType type)
{
    TJValue v;
    if (!declaration)
        return v;
    TJFunctionRef f = NewFunction();
    f->SetFuncType(type);
    f->SetCode(declaration);
    if (declaration->Expression)
        f->SetName(std::string(declaration->Expression->NameText()));
    if (type == ftScriptFunction && declaration->Body)
        f->SetParameters(declaration->Body);
    f->SetSymbolTable(m_Root.FunctionTableFor(declaration, declaration->Third));
    v.SetFunction(f.Get());
    return v;
}

// ---- Construction ----

TJObject* TJEngine::MakeObject(std::string_view class_name, TJValueList* args)
{
    return Construct(THashKey(class_name, false), args);
}

TJObject* TJEngine::Construct(const THashKey& name, TJValueList* args)
{
    TJValue found;
    return Construct(name, m_Scope->GetVariable(m_Scope, name, found), found, args);
}

TJObject* TJEngine::Construct(const TJExpr* name, TJValueList* args)
{
    TJValue found;
    return Construct(name->NameKey(), FindVariable(name, found), found, args);
}

TJObject* TJEngine::Construct(const THashKey& name, bool is_variable, const TJValue& found, TJValueList* args)
{
    if (is_variable) {
        if (IJFunction* f = found.Func()) {
            if (f->GetFuncType() == ftScriptFunction) {
                TJObject* object = NewObject<TJObject>(this, true);
                m_Scope->AddTemporary(object, true);
                object->SetScriptClassName(name);
                object->Members().SetValue(kConstructorKey, found);
                TJValue ignored;
                CallFunction(f, args, object, ignored);
                return object;
            }
            if (f->GetFuncType() == ftClass)
                return ConstructClass(f, args);
        }
    }
    const TJClass* cls = m_Factory.GetClass(name.Text);
    if (!cls)
        RaiseScriptError(ErrorKind::kNameError, kCreateObjectError + std::string(name.Text));
    TJObject* object = cls->Create(this, true, args);
    m_Scope->AddTemporary(object, true);
    return object;
}

TJObject* TJEngine::ConstructClass(IJFunction* cls, TJValueList* args)
{
    CheckCallStack();
    const TJStatement* declaration = cls->GetCode();
    const TJExpr* base = declaration && declaration->Expression ? declaration->Expression->Operand1 : nullptr;
    TJObject* object;
    if (base) {
        object = Construct(base->NameKey(), args); // a base is built completely first
    } else {
        object = NewObject<TJObject>(this, true);
        m_Scope->AddTemporary(object, true);
    }
    object->SetScriptClassName(cls->GetName());

    auto store_declarator = [&](const TJStatement* d) {
        if (d->Kind != skDeclarator || !d->Expression)
            return;
        TJValue value = d->Expression->Operand1 ? Evaluate(d->Expression->Operand1) : TJValue::Null();
        object->SetMemberDirect(d->Expression->NameText(), value);
    };
    for (const TJStatement* m = declaration ? declaration->Body : nullptr; m; m = m->Next) {
        switch (m->Kind) {
        case skFunction:
            if (m->Expression) {
                TJValue method = MakeFunctionValue(m);
                method.Func()->SetOwner(object);
                object->SetMemberDirect(m->Expression->NameText(), method);
            }
            break;
        case skDeclarator:
            store_declarator(m);
            break;
        case skVar:
            for (const TJStatement* d = m->Body; d; d = d->Next)
                store_declarator(d);
            break;
        default:
            break; // static and global lists mean nothing in a class body
        }
    }

    TJValue constructor;
    if (object->Members().GetValue(cls->GetName(), constructor) && IsScriptFunction(constructor)) {
        TJValue ignored;
        CallFunction(constructor.Func(), args, object, ignored);
    }
    return object;
}

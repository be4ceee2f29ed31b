// exec_statement.cpp - statement execution: lists, every statement kind, loops, switch, try, with and units.
#include "engine/engine.h"

#include <optional>
#include <vector>

#include "builtins/global_object.h"
#include "builtins/regexp_object.h"
#include "core/object_ref.h"
#include "core/object.h"
#include "core/value_ops.h"
#include "front/syntax_tree.h"

namespace {

constexpr const char* kMainNamespace = "__MAIN__";

// The texts of the statement errors.
constexpr const char* kNeedObjectWith = "need object - with";
constexpr const char* kNeedVariableForIn = "need variable - for..in";
constexpr const char* kNeedCollectionForIn = "need object,array or collection - for..in";
constexpr const char* kSwitchClause = "switch case: or default:";

// The key list of a for-in loop over an object's names. Loops over many small objects (the tags of a page, one
// after the other) take the list of a loop that ended instead of allocating one each; a few lists are kept per
// thread, nested loops taking one each, and a list grown large for one object is let go.
class TForInKeys
{
public:
    // Reuses the most recently returned list of this thread, if there is one, so its capacity
    // carries over. The reserve takes effect only on the thread's first construction, because
    // capacity is kept after that.
    TForInKeys()
    {
        if (s_Free.capacity() < kKeep)
            s_Free.reserve(kKeep); // so that giving a list back never allocates
        if (!s_Free.empty()) {
            m_Keys.swap(s_Free.back());
            s_Free.pop_back();
        }
    }
    // Items are cleared before the list is pooled, so a pooled list holds no values. A list is
    // pooled only while fewer than 8 are kept and its capacity is at most 256. For example, a list
    // that grew to a capacity of 1000 for one large object is freed here instead.
    ~TForInKeys()
    {
        m_Keys.clear();
        if (s_Free.size() < kKeep && m_Keys.capacity() <= kLargest)
            s_Free.push_back(std::move(m_Keys));
    }
    // Copying is disallowed because each list must return to the pool once, from its single owner.
    TForInKeys(const TForInKeys&) = delete;
    TForInKeys& operator=(const TForInKeys&) = delete;

    std::vector<TJValue>& Keys() { return m_Keys; }

private:
    static constexpr size_t kKeep = 8;
    static constexpr size_t kLargest = 256;
    std::vector<TJValue> m_Keys;
    // Being thread_local, each thread has its own pool, which needs no locking.
    static inline thread_local std::vector<std::vector<TJValue>> s_Free;
};

// Restores the engine's current scope (and pops the table pushed for it) however a block is left.
class TScopeRestore
{
public:
    // The scope argument refers to the engine's current-scope pointer itself. pushed_on is the
    // table whose PopLocal runs on exit, or null when nothing was pushed, as for units.
    TScopeRestore(TJLocalSymbolTable*& scope, TJLocalSymbolTable* pushed_on)
        : m_Scope(scope), m_Saved(scope), m_PushedOn(pushed_on)
    {
    }
    // This also runs during exception unwinding, so a script error thrown out of the block still
    // leaves the outer scope in place.
    ~TScopeRestore()
    {
        m_Scope = m_Saved;
        if (m_PushedOn)
            m_PushedOn->PopLocal();
    }
    TScopeRestore(const TScopeRestore&) = delete;
    TScopeRestore& operator=(const TScopeRestore&) = delete;

private:
    // This is held by reference so that the caller's later assignment of the inner table is undone
    // here.
    TJLocalSymbolTable*& m_Scope;
    TJLocalSymbolTable* m_Saved;
    TJLocalSymbolTable* m_PushedOn;
};

// The one expression statement of a body that is just that statement, braced or not; null for any other body.
const TJStatement* LoneExpression(const TJStatement* body)
{
    // Only one brace level is unwrapped. `{ a[i] = 0; }` yields the inner statement; `{ a; b; }`
    // and `{ { a; } }` yield null, because what remains is not a lone expression statement.
    const TJStatement* lone = body && body->Kind == skBlock && !body->Next ? body->Body : body;
    return lone && lone->Kind == skExpression && !lone->Next ? lone : nullptr;
}

} // namespace

// Runs a statement list in order and returns the first completion that is not normal, so break,
// continue and return pass up to the enclosing loop or call. The flags and the switch context are
// passed to every statement of the list.
TJEngine::TCompletion TJEngine::Execute(const TJStatement* s, unsigned flags, TSwitchContext* context)
{
    CheckStack();
    for (; s; s = s->Next) {
        // The line is set before each statement, so errors and host steps report the statement
        // that is running.
        m_CurrentLine = s->Line;
        // The host callback is polled once per statement, before it runs.
        if (HostStep) [[unlikely]]
            StepHost();
        // These inline branches must stay equivalent to the corresponding cases in
        // ExecuteStatement.
        TCompletion c = kNormal;
        // The commonest kinds run here, without a call.
        if (s->Kind == skExpression)
            Evaluate(s->Expression);
        else if (s->Kind == skIf)
            c = EvaluateCondition(s->Expression) ? ExecuteBody(s->Body, flags)
                                                 : (s->Second ? ExecuteBody(s->Second, flags) : kNormal);
        else if (s->Kind == skReturn)
            c = ExecuteReturn(s);
        else
            c = ExecuteStatement(s, flags, context);
        // Temporaries are released after every statement, so objects held only for an expression
        // do not outlive it. The count test avoids a call in the common case.
        if (m_Scope->Temporaries().Count() != 0) [[unlikely]]
            m_Scope->ClearTemporaries();
        if (c != kNormal)
            return c;
    }
    return kNormal;
}

// If the host sets abort, EJAbort unwinds the script. ExecuteTry's outer handler catches any
// exception, so finally clauses still run on the way out.
void TJEngine::StepHost()
{
    bool abort = false;
    HostStep(abort);
    if (abort)
        throw EJAbort();
}

// The shortcut is skipped while a host step is set, because the block statement must count as a
// step of its own and set its own line.
TJEngine::TCompletion TJEngine::ExecuteBody(const TJStatement* body, unsigned flags)
{
    // A block as the body runs its list at once: the same steps as running the block statement, less one level.
    if (body && body->Kind == skBlock && !body->Next && !HostStep) {
        m_CurrentLine = body->Line;
        TCompletion c = Execute(body->Body, flags);
        if (m_Scope->Temporaries().Count() != 0)
            m_Scope->ClearTemporaries();
        return c;
    }
    return Execute(body, flags);
}

// Parameter, catch and finally nodes do nothing when reached in a list; ExecuteTry runs catch and
// finally bodies itself.
TJEngine::TCompletion TJEngine::ExecuteStatement(const TJStatement* s, unsigned flags, TSwitchContext* context)
{
    switch (s->Kind) {
    case skEmpty:
    case skParameter:
    case skCatch:
    case skFinally:
        return kNormal;
    case skUnit:
        return ExecuteUnit(s);
    case skBlock:
        return Execute(s->Body, flags);
    case skExpression:
        Evaluate(s->Expression);
        return kNormal;
    case skIf:
        if (EvaluateCondition(s->Expression))
            return ExecuteBody(s->Body, flags);
        return s->Second ? ExecuteBody(s->Second, flags) : kNormal;
    // The body always receives kInLoop rather than the outer flags. A continue simply goes on to
    // the next test, break ends the loop normally, and return passes up.
    case skWhile:
        while (EvaluateCondition(s->Expression)) {
            TCompletion c = ExecuteBody(s->Body, kInLoop);
            if (c == kBreak)
                break;
            if (c == kReturn)
                return c;
        }
        return kNormal;
    // The body runs before the first test. A continue falls through to the condition, as in the
    // while loop.
    case skDo:
        for (;;) {
            TCompletion c = ExecuteBody(s->Body, kInLoop);
            if (c == kBreak)
                break;
            if (c == kReturn)
                return c;
            if (!EvaluateCondition(s->Expression))
                break;
        }
        return kNormal;
    case skFor:
        return ExecuteFor(s);
    case skForIn:
    case skForInValues:
        return ExecuteForIn(s);
    case skFunction:
        // Declarations without a name are skipped and bind nothing.
        if (s->Expression) {
            TJValue f = MakeFunctionValue(s);
            m_Scope->Variables().SetValue(s->Expression->NameKey(), f);
        }
        return kNormal;
    case skClass:
        if (s->Expression)
            m_Scope->Variables().SetValue(s->Expression->NameKey(), MakeFunctionValue(s, ftClass));
        return kNormal;
    case skDeclarator:
        ExecuteDeclarator(s, flags);
        return kNormal;
    // Break or continue outside a loop raises a syntax error only when reached. Switch bodies run
    // with kInLoop, so break is allowed there.
    case skBreak:
        if (!(flags & kInLoop))
            RaiseScriptError(ErrorKind::kSyntaxError, "break");
        return kBreak;
    case skContinue:
        if (!(flags & kInLoop))
            RaiseScriptError(ErrorKind::kSyntaxError, "continue");
        return kContinue;
    case skReturn:
        return ExecuteReturn(s);
    case skTry:
        return ExecuteTry(s, flags);
    // A thrown object gets an extra count so that it outlives this statement's temporaries; the
    // catch scope in ExecuteTry takes that count over. A thrown undefined becomes an empty string.
    case skThrow: {
        TJValue v = Evaluate(s->Expression);
        if (TJObject* o = v.ObjectValue())
            o->IncRef();
        else if (v.IsUndefined())
            v.SetString(std::string());
        throw EJThrow(ErrorKind::kThrow, std::move(v), std::string());
    }
    case skWith:
        return ExecuteWith(s, flags);
    case skVar:
        // One declarator runs as its list would run it, without the list.
        if (const TJStatement* d = s->Body; d && !d->Next && d->Kind == skDeclarator && !HostStep) {
            m_CurrentLine = d->Line;
            ExecuteDeclarator(d, flags | kVarFlag);
            if (m_Scope->Temporaries().Count() != 0)
                m_Scope->ClearTemporaries();
            return kNormal;
        }
        return Execute(s->Body, flags | kVarFlag);
    case skStatic:
        return Execute(s->Body, flags | kStaticFlag);
    case skGlobal:
        return Execute(s->Body, flags | kGlobalFlag);
    case skCase:
        return ExecuteClause(s, flags, context);
    case skSwitch:
        return ExecuteSwitch(s, flags);
    }
    return kNormal;
}

void TJEngine::ExecuteDeclarator(const TJStatement* s, unsigned flags)
{
    const TJExpr* name = s->Expression;
    if (!name)
        return;
    // A declarator without an initializer stores the integer 0, not undefined.
    TJValue v = name->Operand1 ? Evaluate(name->Operand1) : TJValue::Integer(0);
    // kVarFlag takes precedence over kStaticFlag. Anything else, including a bare declarator or
    // one under global, goes to the nearest global table, or to the current scope when there is
    // none.
    if (flags & kVarFlag) {
        StoreVariable(name, v, true);
    } else if (flags & kStaticFlag) {
        m_Scope->DefineInFunction(name->NameText(), v);
    } else {
        TJLocalSymbolTable* table = m_Scope->NearestGlobalTable();
        (table ? table : m_Scope)->Variables().SetValue(name->NameKey(), v);
    }
}

TJEngine::TCompletion TJEngine::ExecuteReturn(const TJStatement* s)
{
    // An object result gets one extra count, which is released when the caller clears the
    // temporaries that take it over.
    TJValue v = Evaluate(s->Expression);
    if (TJObject* o = v.ObjectValue()) {
        o->IncRef(); // the caller's temporaries take this count over
    } else if (IsScriptFunction(v)) {
        // A returned function keeps the variables of this call, copied by value.
        TJFunctionRef copy = NewFunction();
        copy->Assign(v.Func());
        if (!copy->GetClosureTable())
            copy->SetClosureTable(new TJLocalSymbolTable(nullptr));
        copy->GetClosureTable()->ImportFrom(*m_Scope);
        v.SetFunction(copy.Get());
    }
    m_ReturnValue = std::move(v);
    return kReturn;
}

// ---- Loops ----

TJEngine::TCompletion TJEngine::ExecuteFor(const TJStatement* s)
{
    // Second holds the condition statement and its Next holds the step. Without a condition, the
    // loop runs until a break or return.
    const TJExpr* condition = s->Second ? s->Second->Expression : nullptr;
    const TJExpr* step = s->Second && s->Second->Next ? s->Second->Next->Expression : nullptr;
    // A body of one expression statement (`for (...) a[i] = 0;`) runs here, as Execute would run it.
    const TJStatement* body = s->Body;
    const TJStatement* lone = LoneExpression(body);
    const TJExpr* lone_expression = lone ? lone->Expression : nullptr;
    if (s->Expression)
        Evaluate(s->Expression);
    for (;;) {
        if (condition && !EvaluateCondition(condition))
            break;
        TCompletion c = kNormal;
        try {
            // The shortcut is skipped while a host step is set, so each pass of the body still
            // counts as a step.
            if (lone_expression && !HostStep) {
                m_CurrentLine = lone->Line;
                Evaluate(lone_expression);
                if (m_Scope->Temporaries().Count() != 0) [[unlikely]]
                    m_Scope->ClearTemporaries();
            } else {
                c = ExecuteBody(body, kInLoop);
            }
        } catch (...) {
            // The step runs however the body is left.
            if (step)
                Evaluate(step);
            throw;
        }
        if (c == kBreak)
            break;
        if (c == kReturn) {
            if (step) {
                // The return value is set aside because the step may call a function whose return
                // overwrites m_ReturnValue.
                TJValue returning = std::move(m_ReturnValue);
                Evaluate(step);
                m_ReturnValue = std::move(returning);
            }
            return c;
        }
        // A continue reaches this point like a normal pass.
        if (step)
            Evaluate(step);
    }
    return kNormal;
}

TJEngine::TCompletion TJEngine::ExecuteForInBody(const TJStatement* s, const TJExpr* variable, const TJValue& item)
{
    // The item is assigned before each pass. The body runs with kInLoop whatever flags surround
    // the loop.
    StoreVariable(variable, item, false);
    return Execute(s->Body, kInLoop);
}

TJEngine::TCompletion TJEngine::ExecuteForIn(const TJStatement* s)
{
    const TJExpr* variable = s->Expression;
    // With `for (var x in o)`, x is first defined in this scope as undefined, and then the inner
    // identifier is used as the loop variable.
    if (variable && variable->Kind == ekVar) {
        variable = variable->Operand1;
        if (variable && variable->Kind == ekIdentifier)
            DefineOwnVariable(variable, TJValue());
    }
    if (!variable || variable->Kind != ekIdentifier)
        RaiseScriptError(ErrorKind::kTypeError, kNeedVariableForIn);

    TJValue collection = Evaluate(s->Second ? s->Second->Expression : nullptr);
    TJObject* object = collection.ObjectValue();
    // The hold keeps the collection alive for the whole loop, even if the body drops every other
    // reference to it.
    TJObjectRef hold(object, TJObjectRef::kRestore);

    // Break and return both set stop, and only return passes up. Continue maps to normal so the
    // loop goes on to the next item.
    auto consume = [](TCompletion c, bool& stop) {
        stop = c == kBreak || c == kReturn;
        return c == kReturn ? kReturn : kNormal;
    };
    bool stop = false;
    // An automation collection gives its items.
    if ((collection.IsDispatch() || (object && object->HasTrait(kTraitActiveX))) && Services().ForEachItem) {
        TCompletion ending = kNormal;
        bool walked = Services().ForEachItem(collection, [&](const TJValue& item) {
            ending = consume(ExecuteForInBody(s, variable, item), stop);
            return !stop;
        });
        if (walked)
            return ending;
    }
    if (!object && collection.IsDispatch()) {
        object = ObjectForm(collection); // a dispatch that is no collection lists its properties
        hold = TJObjectRef(object, TJObjectRef::kRestore);
    }
    if (!object)
        RaiseScriptError(ErrorKind::kTypeError, kNeedCollectionForIn);
    // The length is read once, so items appended by the body are not visited. For example, if a
    // three-item array loses its last item on the first pass, the third pass reads undefined
    // instead of failing.
    if (object->IsArrayClass()) {
        int32_t length = object->GetLength();
        bool values = s->Kind == skForInValues;
        for (int32_t i = 0; i < length && !stop; ++i) {
            TJValue item;
            if (values) {
                if (i < object->GetLength()) // items removed by the body read as undefined
                    object->GetItem(i, item);
            } else {
                // A plain for-in over an array yields the integer indices rather than their items.
                item.SetInteger(i);
            }
            TCompletion c = consume(ExecuteForInBody(s, variable, item), stop);
            if (c == kReturn)
                return c;
        }
        return kNormal;
    }
    TForInKeys keys;
    // The keys are read once up front, so properties added by the body are not visited, and
    // removed ones are still visited.
    object->GetPropertyKeys(keys.Keys());
    for (const TJValue& key : keys.Keys()) {
        TCompletion c = consume(ExecuteForInBody(s, variable, key), stop);
        if (c == kReturn)
            return c;
        if (stop)
            break;
    }
    return kNormal;
}

// ---- Switch ----

TJEngine::TCompletion TJEngine::ExecuteSwitch(const TJStatement* s, unsigned flags)
{
    // The first pass tests the cases in order and records the first default. If nothing matched,
    // execution restarts at the default with Matched set, so the following clauses fall through.
    // For example, in `switch (3) { case 1: a; default: b; case 2: c; }` the second pass runs b
    // and then c.
    TSwitchContext context;
    context.Discriminant = Evaluate(s->Expression);
    // The hold keeps an object discriminant alive while case expressions run.
    TJObjectRef hold(context.Discriminant.ObjectValue(), TJObjectRef::kRestore);
    TCompletion c = Execute(s->Body, kInLoop, &context);
    if (c == kNormal && !context.Matched && context.Default) {
        context.Matched = true;
        c = Execute(context.Default, kInLoop, &context);
    }
    if (c == kBreak)
        return kNormal;
    // A continue belongs to a loop around the switch; without one it is as misplaced as anywhere else.
    if (c == kContinue && !(flags & kInLoop))
        RaiseScriptError(ErrorKind::kSyntaxError, "continue");
    return c;
}

// After a match, every later clause body runs without evaluating its case expression. A default
// clause runs nothing on the first pass; it is only recorded.
TJEngine::TCompletion TJEngine::ExecuteClause(const TJStatement* s, unsigned flags, TSwitchContext* context)
{
    if (!context)
        RaiseScriptError(ErrorKind::kSyntaxError, kSwitchClause);
    if (context->Matched)
        return Execute(s->Body, flags);
    if (!s->Expression) {
        if (!context->Default)
            context->Default = s;
        return kNormal;
    }
    TJValue value = Evaluate(s->Expression);
    if (!CaseMatches(context->Discriminant, value))
        return kNormal;
    context->Matched = true;
    return Execute(s->Body, flags);
}

bool TJEngine::CaseMatches(const TJValue& discriminant, const TJValue& value)
{
    // Regular expression cases match when they test true against the discriminant. Literals go
    // through the engine's shared RegExp object, which each test reloads. All other values compare
    // with opEqual.
    if (TJObject* o = value.ObjectValue(); o && o->HasTrait(kTraitRegExp))
        return static_cast<TJRegExpObject*>(o)->Test(discriminant);
    if (value.IsRegExpLiteral()) {
        m_RegExp->LoadLiteral(value);
        return m_RegExp->Test(discriminant);
    }
    return LogicalOrCompareBool(opEqual, discriminant, value);
}

// ---- Exceptions ----

TJEngine::TCompletion TJEngine::ExecuteTry(const TJStatement* s, unsigned flags)
{
    // Second is the catch clause and Third is the finally clause; either may be null.
    const TJStatement* catch_clause = s->Second;
    const TJStatement* finally_clause = s->Third;
    TCompletion c = kNormal;
    try {
        try {
            c = Execute(s->Body, flags);
        } catch (const EJRuntimeError& e) {
            if (!catch_clause)
                throw;
            if (const TJExpr* name = catch_clause->Expression) {
                // Values thrown by the script are bound as they are. Errors raised by the engine
                // bind a string built from their kind.
                if (e.ErrorType == ErrorKind::kThrow) {
                    DefineOwnVariable(name, e.Value);
                    if (TJObject* o = e.Value.ObjectValue())
                        m_Scope->AddTemporary(o, false); // the throw counted it
                } else {
                    DefineOwnVariable(name, TJValue::String(e.ErrorType));
                }
            } else if (TJObject* o = e.Value.ObjectValue(); o && e.ErrorType == ErrorKind::kThrow) {
                m_Scope->AddTemporary(o, false);
            }
            // Errors thrown by the catch body reach the outer handler, so the finally clause still
            // runs for them.
            c = Execute(catch_clause->Body, flags);
        }
    } catch (...) {
        if (!finally_clause)
            throw;
        // The error keeps the line where it arose, whatever lines the finally clause runs through.
        int error_line = m_CurrentLine;
        TCompletion f = Execute(finally_clause->Body, flags);
        if (f != kNormal)
            return f; // the finally clause's own jump replaces the error
        m_CurrentLine = error_line;
        throw;
    }
    if (finally_clause) {
        // The pending return value is set aside because the finally body may overwrite
        // m_ReturnValue. A return, break or continue from finally wins instead.
        TJValue returning = std::move(m_ReturnValue);
        TCompletion f = Execute(finally_clause->Body, flags);
        if (f != kNormal)
            return f;
        m_ReturnValue = std::move(returning);
    }
    return c;
}

// ---- With ----

TJEngine::TCompletion TJEngine::ExecuteWith(const TJStatement* s, unsigned flags)
{
    TJValue v = Evaluate(s->Expression);
    TJObject* object = v.ObjectValue();
    if (!object)
        RaiseScriptError(ErrorKind::kTypeError, kNeedObjectWith);
    TJObjectRef hold(object, TJObjectRef::kRestore);
    TJLocalSymbolTable* outer = m_Scope;
    // The object becomes the scope object of a new local table. TScopeRestore pops that table and
    // restores the outer scope however the body is left.
    TJLocalSymbolTable* table = outer->PushLocal(nullptr, object);
    TScopeRestore restore(m_Scope, outer);
    m_Scope = table;
    return Execute(s->Body, flags);
}

// ---- Units ----

void TJEngine::StartNamespace(TJGlobalSymbolTable* table)
{
    // Every namespace starts with the global object as its scope object, then the factory's class
    // names, and finally the Global, RegExp and WScript bindings.
    table->SetScopeObject(m_Global);
    // Each class name is bound now; its instance is built when a script first reads the name.
    for (const std::string& name : m_Factory.ClassNames()) {
        const TJClass* cls = m_Factory.GetClass(name);
        if (!cls || !m_Factory.MakesGlobalInstance(name))
            continue;
        // Each bound value refers to its entry in m_PendingInstances.
        const TJPendingInstance& pending = m_PendingInstances.emplace_back(TJPendingInstance{cls, this});
        table->Define(name, PendingInstanceValue(&pending));
    }
    table->Define("Global", TJValue::Object(m_Global));
    table->Define("RegExp", TJValue::Object(m_RegExp));
    table->Define("WScript", TJValue::Object(m_WScript));
}

TJEngine::TCompletion TJEngine::ExecuteUnit(const TJStatement* s)
{
    // A unit without a name runs as the main namespace.
    std::string name = s->Expression ? std::string(s->Expression->NameText()) : std::string(kMainNamespace);
    TJFunctionRef unit = NewFunction();
    unit->SetFuncType(ftNamespace);
    unit->SetCode(s->Body);
    unit->SetName(name);

    // The unit is also defined as a global function value of namespace type, holding its body,
    // under its own name.
    TJGlobalSymbolTable* table = m_Root.CreateNamespace(name, s);
    StartNamespace(table);
    TJValue unit_value;
    unit_value.SetFunction(unit.Get());
    m_Root.DefineGlobal(name, unit_value);

    // Nothing is pushed here, so restoring only resets the scope. The body runs with no flags, so
    // a top-level break or continue raises a syntax error.
    TScopeRestore restore(m_Scope, nullptr);
    m_Scope = table;
    return Execute(s->Body, 0);
}

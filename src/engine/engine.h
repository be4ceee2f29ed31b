// engine.h - TJEngine, the interpreter: compiles a text into a syntax tree and runs it by walking the tree.
//
// Ownership. The engine owns the parser (and with it the syntax tree of the compiled program), the root of the
// symbol tables, the object factory and three permanent objects: the Global object, the engine's RegExp object
// and the WScript object. The permanent objects are not registered with the factory and hold one count of
// their own, so neither clearing the factory nor reference counting ever frees them; the destructor does.
// Every object a script creates belongs to the factory in the end, and Clear (at the start of every run and at
// destruction) destroys whatever survived the last run.
//
// Running. Statements execute one after the other (exec_statement.cpp); each returns a completion that says how
// it ended: normally, or by break, continue or return. Those three travel back as plain return values, never as
// C++ exceptions, and the statement that consumes one (a loop, a switch, a call) sees it directly; a returned
// value waits in the engine until the call that consumes it takes it. Script errors, exit, abort and the errors of
// the platform are exceptions (core/errors.h). Expressions (eval_expression.cpp) give values; calls and object
// construction live in call.cpp.
//
// Invariants.
//   - The current scope is the symbol table in which names are resolved now. It changes only for the duration of
//     a call, a with statement or a namespace unit, and every change is undone on the way out, normal or not.
//   - Objects produced while a statement runs (call results, new objects, literals, wrappers of primitive values)
//     are temporaries of the current scope and are released when that statement ends.
//   - A value that must outlive the statements nested inside its statement (the object of a for-in or with, a
//     switch's discriminant) is held by a count for that long.
//   - Script recursion is bounded by the stack actually left: when less than a safety margin remains, the
//     innermost call or expression raises EJStackOverflow, which scripts cannot catch and the run reports.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/base_engine.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/object_factory.h"
#include "core/object_ref.h"
#include "core/scope.h"
#include "core/value.h"
#include "core/value_list.h"
#include "front/syntax_tree.h"
#include "platform/stack.h"

class TJArrayObject;
class TJBaseQuarvel;
class TJGlobalObject;
class TJParser;
class TJRegExpObject;

class TJEngine final : public TJBaseEngine
{
public:
    explicit TJEngine(TJBaseQuarvel* owner);
    ~TJEngine() override;
    TJEngine(const TJEngine&) = delete;
    TJEngine& operator=(const TJEngine&) = delete;

    // ---- Lifecycle ----

    // Compiles the text, replacing the program; false while running, on a text with nothing to compile, or on an
    // error (reported).
    bool Compile(const std::string& text);
    // Runs the compiled program with the arguments (none: an empty list); gives the result of a top-level return
    // or of exit, otherwise 0. Does nothing and gives 0 while running or when nothing has compiled.
    int Run(const TJValueList* args = nullptr);
    // Runs the given unit instead of the compiled program.
    int Run(const TJStatement* unit, const TJValueList* args);
    // Discards the variables of every namespace and every object the scripts made.
    void Clear();
    // One turn of the event loop: the host's do-events handler, the platform's pending messages, a 10 ms sleep.
    // False when not running, when the host asked to stop or when the application is closing.
    bool EventStep();

    bool Running() const { return m_Running; }
    bool HasProgram() const;

    // ---- Interactive sessions (session.cpp) ----
    // A host that reads a program entry by entry (a read-eval-print loop) opens a session: the engine is cleared
    // and given its arguments as for a run, and stays running until the session ends. Every entry runs in the one
    // namespace of the session, so what one entry defines the next sees; the trees of all entries live as long as
    // the session. Errors are reported as in a run and end only their entry; after each entry the event loop runs
    // while the script keeps it going, as after a program.
    enum class TEntryResult : uint8_t {
        kIncomplete, // the text ended inside a statement: nothing ran, the host may read more lines
        kDone,       // ran (or held no statement)
        kValue,      // ran, and ended with an expression statement whose value is EntryValue()
        kFailed,     // a syntax or run-time error was reported
        kEnded,      // exit or a top-level return: the session should end with ExitCode()
    };
    void BeginSession(const TJValueList* args = nullptr);
    TEntryResult RunEntry(const std::string& text);
    void EndSession();
    bool InSession() const { return m_Session != nullptr; }
    // The value of the last entry that gave one, held until the next entry.
    const TJValue& EntryValue() const { return m_EntryValue; }
    int ExitCode() const { return m_ExitCode; }
    int CurrentLine() const { return m_CurrentLine; }
    TJBaseQuarvel* Owner() const { return m_Owner; }

    // Folders searched by imports. Compile appends the executable's and the current folder while it runs.
    std::vector<std::string>& LibraryPath();

    // ---- Host side ----

    // Writes the report and a CR LF to standard error, then tells the error handler (without the line break).
    void ReportError(const std::string& message);
    void WriteStdout(const std::string& text);
    void WriteStderr(const std::string& text);
    // Calls the standard-input handler when one is installed; `success` stays false otherwise.
    void ReadStdin(std::string& text, bool& success, int count, bool whole_line);
    // The debug handler receives one text per token the main lexer delivers.
    void SetDebugHandler(std::function<void(const std::string&)> handler);

    // Evaluates an expression text as the body of a function whose scope continues the current one; the result
    // is its value. Syntax errors raise EJSyntaxError.
    void EvaluateText(const std::string& text, TJObject* this_object, TJValue& result);

    // Host handlers, installed by the component only while the matching event is assigned.
    std::function<void(TJObject*)> HostNewObject;
    std::function<void(const std::string&)> HostStdout;
    std::function<void(const std::string&)> HostStderr;
    std::function<void()> HostRun;
    std::function<void()> HostDone;
    std::function<void(bool& abort)> HostStep;
    std::function<void(std::string& text, bool& success, int count, bool whole_line)> HostStdin;
    std::function<void(int line, const std::string& message)> HostError;
    std::function<void(bool& abort)> HostDoEvents;


    // ---- The engine's face for objects ----

    TJObject* MakeObject(std::string_view class_name, TJValueList* args) override;
    bool FindLibraryFile(std::string_view name, std::string& path) override;
    TJObjectFactory* Factory() override { return &m_Factory; }
    bool IsRunning() const override { return m_Running; }
    bool GetVariable(std::string_view name, TJValue& value) override;
    void CallValue(const TJValue& handler, TJValueList* args, TJValue& result, TJObject* this_object) override;
    void ReportEventError(const EJRuntimeError& error) override;

    TJGlobalObject* GlobalObject() const { return m_Global; }
    TJRegExpObject* RegExpObject() const { return m_RegExp; }
    TJObject* WScriptObject() const { return m_WScript; }
    // Puts the WSH library's WScript object in place of the plain one the engine starts with; the engine holds
    // it as a permanent object from then on. Only before the first run.
    void SetWScriptObject(TJObject* object);
    TJRootSymbolTable& RootTable() { return m_Root; }
    TJLocalSymbolTable* CurrentScope() const { return m_Scope; }
    void KeepAsTemporary(TJObject* object) override;
    TJParser& Parser() { return *m_Parser; }

private:
    // ---- Statements (exec_statement.cpp) ----

    // How a statement ended. Break and continue never leave a loop or switch; return never leaves a call.
    enum TCompletion : uint8_t { kNormal, kBreak, kContinue, kReturn };
    // Flags that travel with a statement list.
    static constexpr unsigned kInLoop = 1;
    static constexpr unsigned kVarFlag = 2;
    static constexpr unsigned kStaticFlag = 4;
    static constexpr unsigned kGlobalFlag = 8;
    struct TSwitchContext {
        TJValue Discriminant;
        bool Matched = false;
        const TJStatement* Default = nullptr;
    };

    TCompletion Execute(const TJStatement* first, unsigned flags, TSwitchContext* context = nullptr);
    // Tells the host's step handler that a statement starts; raises EJAbort when it asks to stop.
    [[gnu::noinline]] void StepHost();
    TCompletion ExecuteStatement(const TJStatement* s, unsigned flags, TSwitchContext* context);
    // The body of a loop or an if: a statement list of one statement.
    TCompletion ExecuteBody(const TJStatement* body, unsigned flags);
    TCompletion ExecuteUnit(const TJStatement* s);
    TCompletion ExecuteFor(const TJStatement* s);
    TCompletion ExecuteForIn(const TJStatement* s);
    TCompletion ExecuteForInBody(const TJStatement* s, const TJExpr* variable, const TJValue& item);
    TCompletion ExecuteTry(const TJStatement* s, unsigned flags);
    TCompletion ExecuteSwitch(const TJStatement* s, unsigned flags);
    TCompletion ExecuteClause(const TJStatement* s, unsigned flags, TSwitchContext* context);
    TCompletion ExecuteWith(const TJStatement* s, unsigned flags);
    TCompletion ExecuteReturn(const TJStatement* s);
    void ExecuteDeclarator(const TJStatement* s, unsigned flags);
    bool CaseMatches(const TJValue& discriminant, const TJValue& value);
    void StartNamespace(TJGlobalSymbolTable* table);

    // ---- Expressions (eval_expression.cpp) ----

    static constexpr unsigned kVarMode = 1;
    static constexpr unsigned kDeleteMode = 2;

    // An expression's value, and its truth as a condition: through the functions compiled for the node on its
    // first run (compile_expression.cpp). A mode other than 0 takes the general way.
    TJValue Evaluate(const TJExpr* e, unsigned mode = 0)
    {
        if (e && mode == 0 && e->Run) [[likely]]
            return e->Run(*this, e);
        return EvaluateFirst(e, mode);
    }
    bool EvaluateCondition(const TJExpr* e)
    {
        if (e && e->Test) [[likely]]
            return e->Test(*this, e);
        return EvaluateConditionFirst(e);
    }
    [[gnu::noinline]] TJValue EvaluateFirst(const TJExpr* e, unsigned mode);
    [[gnu::noinline]] bool EvaluateConditionFirst(const TJExpr* e);
    // Picks the functions of every node of the tree that do not have them yet.
    void CompileExpression(const TJExpr* root);
    // The general evaluation of a node by its kind, and of a condition: what the compiled functions fall back on.
    TJValue EvaluateKind(const TJExpr* e, unsigned mode);
    bool EvaluateConditionKind(const TJExpr* e);
    // The compiled functions (compile_expression.cpp).
    struct TCompiled;
    [[gnu::noinline]] bool EvaluateLogicalChain(const TJExpr* e);
    // Room for an operand's value that is only filled (and so only destroyed) when the value has to be computed.
    // The value is made in place by the evaluation that fills it (no copy of a value just written, which the
    // processor would have to wait for).
    class TJTemp
    {
    public:
        TJTemp() = default;
        TJTemp(const TJTemp&) = delete;
        TJTemp& operator=(const TJTemp&) = delete;
        ~TJTemp()
        {
            if (m_Filled)
                Value().~TJValue();
        }
        template <class F>
        const TJValue& Fill(F&& make)
        {
            new (m_Storage) TJValue(make());
            m_Filled = true;
            return Value();
        }

    private:
        TJValue& Value() { return *std::launder(reinterpret_cast<TJValue*>(m_Storage)); }
        alignas(TJValue) unsigned char m_Storage[sizeof(TJValue)];
        bool m_Filled = false;
    };
    // An operand's value: a constant or a variable of the current scope is given where it lives, without a copy;
    // anything else is evaluated into `temp`. The view is good until the next code runs.
    const TJValue& Operand(const TJExpr* e, TJTemp& temp);
    // The right operand of a two-operand node, viewed in place only when the left one is a constant or a name.
    const TJValue& RightOperand(const TJExpr* e, TJTemp& temp);
    // Evaluates an argument list into `list`, the last argument first, the values in source order.
    void EvaluateArguments(const TJExpr* head, TJValueList& list);
    // One function per kind, kept out of Evaluate so that it stays a dispatcher without a frame.
    [[gnu::noinline]] TJValue EvaluateComma(const TJExpr* e, unsigned mode);
    [[gnu::noinline]] TJValue EvaluateBinary(const TJExpr* e);
    [[gnu::noinline]] TJValue EvaluateAssign(const TJExpr* e, unsigned mode);
    [[gnu::noinline]] TJValue EvaluateCompound(const TJExpr* e);
    [[gnu::noinline]] TJValue EvaluateUnary(const TJExpr* e);
    [[gnu::noinline]] TJValue EvaluateThis();
    [[gnu::noinline]] TJValue EvaluateMember(const TJExpr* e, unsigned mode);
    // A member read (ekMember) once its object's value is known.
    TJValue MemberOfValue(const TJExpr* e, const TJValue& v, unsigned mode);
    // FoundTable of a member name last found in a shaped member table (FoundLayout the shape's stamp, FoundIndex
    // the slot).
    static constexpr char kShapedMembers = 0;
    // The own member of a plain object where its name node says it was found last in an object of this layout,
    // or null: the first step of a member read, inlined where reads are compiled. Not for "prototype".
    static const TJValue* RememberedPlainMember(const TJValue& v, const TJExpr* name)
    {
        TJObject* object = v.ObjectValue();
        if (!object || !object->IsPlain() || name->FoundTable != &kShapedMembers)
            return nullptr;
        TJMemberTable& members = object->Members();
        return name->FoundLayout == members.Layout() ? members.SlotValue(name->FoundIndex) : nullptr;
    }
    [[gnu::noinline]] TJValue EvaluateNew(const TJExpr* e);
    [[gnu::noinline]] TJValue EvaluateCall(const TJExpr* e);
    [[gnu::noinline]] TJValue EvaluateVoid(const TJExpr* e);
    [[gnu::noinline]] TJValue EvaluateTest(const TJExpr* e);
    [[gnu::noinline]] TJValue EvaluateConditional(const TJExpr* e);
    [[gnu::noinline]] TJValue EvaluateIncrement(const TJExpr* e);
    [[gnu::noinline]] TJValue EvaluateTypeof(const TJExpr* e);
    [[gnu::noinline]] TJValue EvaluateObjectLiteral(const TJExpr* e);
    [[gnu::noinline]] TJValue EvaluateArrayLiteral(const TJExpr* e);
    void Store(const TJExpr* target, const TJValue& value, unsigned mode);
    void StoreVariable(const TJExpr* name, const TJValue& value, bool define);
    TJValue ReadVariable(const TJExpr* name);
    // ReadVariable without the error: false when no scope holds the name.
    bool FindVariable(const TJExpr* name, TJValue& value);
    [[gnu::noinline]] TJValue ReadOuterVariable(const TJExpr* name); // what ReadVariable does past the own table

    // Where a read inside a call found a name of its namespace: the usual way out of a function declared at the
    // top of a namespace (the call's table and `this`, the function's table, the namespace's variables). Good while
    // the read runs in a call of the same function with a `this` of the same kind and none of these tables (nor
    // the members of `this`) has changed its layout: then the name is still missing from all but the last.
    struct TOuterFind {
        const TJLocalSymbolTable* Function;
        const TJObject* Self;
        uint64_t SelfLayout;
        uint64_t FunctionLayout;
        const TJLocalSymbolTable* Namespace;
        uint64_t NamespaceLayout;
        const TJValue* Slot;
    };
    // Where member reads on plain objects found a name that the objects lack: in their class's prototype. Each
    // place is good for an object of the layout it was found for (so it still lacks the name) and of the same
    // class, while no class's prototype has changed and the prototype keeps its layout. A site keeps two places,
    // for the call of a method that two classes define on their prototypes.
    struct TPrototypeFind {
        struct TPlace {
            uint64_t Layout = 0; // the object's; stamps are never 0
            const void* Class = nullptr;
            const TJObject* Prototype = nullptr;
            uint64_t PrototypeLayout = 0;
            uint64_t Changes = 0;
            uint32_t Slot = 0;
        };
        TPlace Places[2];
        uint32_t Next = 0; // the place the next find replaces
    };
    const TJValue* RememberedPrototypeMember(const TJObject* object, const TJExpr* name) const;
    void RememberPrototypeMember(TJObject* object, const TJExpr* name);
    const TJValue* RememberedOuterVariable(const TJExpr* name) const;
    void RememberOuterVariable(const TJExpr* name);
    // The value stored under an identifier node's name in a table, or null. The node keeps the place it was
    // found, so while the table keeps its layout the next search costs two comparisons.
    static TJValue* FindNamed(TJHash& table, const TJExpr* name);
    [[gnu::noinline]] static TJValue* SearchNamed(TJHash& table, const TJExpr* name); // FindNamed's search
    // The same for an object's members. A place found in a shaped table is kept as the shape's stamp and the slot,
    // good for every object of that shape.
    static TJValue* FindMember(TJMemberTable& members, const TJExpr* name);
    [[gnu::noinline]] static TJValue* SearchMember(TJMemberTable& members, const TJExpr* name);
    // A variable of the current scope's own table, which comes first along the chain while no table is pushed on
    // the scope; null otherwise.
    TJValue* OwnVariable(const TJExpr* name);
    TJValue* OwnVariableOf(const TJExpr* name); // the same, out of line
    // Defines a name in the running call's own scope (catch and for-in variables): its slot, or the table.
    void DefineOwnVariable(const TJExpr* name, const TJValue& value);

    // Member access on any value.
    TJValue MemberRead(const TJValue& v, const TJExpr* name, bool remove, TJObject** wrapper = nullptr,
                       bool shared_wrapper = false);
    [[gnu::noinline]] TJValue PlainMemberRead(TJObject* object, const TJExpr* name);
    [[gnu::noinline]] TJValue MemberReadAnyValue(const TJValue& v, const TJExpr* name, bool remove,
                                                 TJObject** wrapper, bool shared_wrapper);
    void MemberWrite(const TJValue& v, const TJExpr* name, const TJValue& x);
    // The object form of a primitive value (a temporary wrapper), the object itself, or null.
    TJObject* ObjectForm(const TJValue& v);
    TJObject* MakeWrapper(const char* class_name, const TJValue& v);
    // The String object that member reads on strings share (see eval_expression.cpp), holding the text of v.
    TJObject* SharedStringWrapper(const TJValue& v);

    // ---- Calls and construction (call.cpp) ----

    // Argument lists are reused: a call takes an empty list from the pool and gives it back emptied.
    class TArgList
    {
    public:
        explicit TArgList(TJEngine& engine) : m_Engine(engine), m_List(engine.AcquireArgList()) {}
        ~TArgList() { m_Engine.ReleaseArgList(m_List); }
        TArgList(const TArgList&) = delete;
        TArgList& operator=(const TArgList&) = delete;
        TJValueList& operator*() const { return *m_List; }
        TJValueList* operator->() const { return m_List; }
        TJValueList* Get() const { return m_List; }

    private:
        TJEngine& m_Engine;
        TJValueList* m_List;
    };
    TJValueList* AcquireArgList();
    void ReleaseArgList(TJValueList* list);

    TJValue CallOrSubscript(const TJValue& v, const TJExpr* args);
    TJValue Subscript(TJObject* object, const TJExpr* args);
    void SubscriptWrite(const TJValue& v, const TJExpr* args, const TJValue& x);
    // A subscript of an object with one key, already evaluated.
    TJValue SubscriptKey(TJObject* object, const TJValue& key);
    void SubscriptWriteKey(TJObject* object, const TJValue& key, const TJValue& x);
    TJValue MethodCall(const TJExpr* e);
    void MethodCallWrite(const TJExpr* e, const TJValue& x);
    // Calls a function with an argument list (may be null) and a this object; an object result becomes a
    // temporary of the current scope.
    void CallFunction(IJFunction* f, TJValueList* args, TJObject* this_object, TJValue& result);
    void CallScriptFunction(IJFunction* f, TJValueList* args, TJObject* this_object, TJValue& result);
    TJValue MakeFunctionValue(const TJStatement* declaration, TJFuncType type = ftScriptFunction);
    TJObject* Construct(const THashKey& name, TJValueList* args);
    // new Name(args): the name looked up as a variable the way reads of the node go.
    TJObject* Construct(const TJExpr* name, TJValueList* args);
    TJObject* Construct(const THashKey& name, bool is_variable, const TJValue& found, TJValueList* args);
    TJObject* ConstructClass(IJFunction* cls, TJValueList* args);
    // The function prepared for call or apply.
    TJValue PreparedCall(IJFunction* f, TJCallMode mode);

    // What a call needs to know about a function declaration, worked out once.
    struct TFunctionInfo {
        bool UsesArguments = false; // names "arguments" or "eval" anywhere inside
        std::vector<const TJExpr*> Parameters; // the parameter identifiers
        // Calls keep their variables in a slot frame (see TJSlotFrame) when the body allows it: no with, no
        // arguments or eval, at most TJSlotFrame::kMaxSlots names, none of them also declared static or global or
        // as a function or class.
        bool Slotted = false;
        std::vector<THashKey> SlotNames;   // parameters first, then the declared names in source order
        std::vector<int16_t> ParameterSlots; // the slot of each parameter (a repeated name shares one)
        bool RepeatedParameters = false;
    };
    class TFrameSlots;
    // Calls a slotted script function with the arguments of a call node evaluated straight into its slots, and
    // this_object (when null: the current scope's object, looked up after the arguments) as this; false (and
    // nothing evaluated) when the call needs the general way.
    bool CallScriptDirect(IJFunction* f, const TJExpr* args, TJObject* this_object, TJValue& result);
    // A script call once its this and its parameters are settled: a slot frame, or the values to bind by name.
    void RunCall(IJFunction* f, const TJStatement* code, TJFunctionSymbolTable* table, const TFunctionInfo& info,
                 TJObject* self, TJSlotFrame* frame, const TJValueList* actual, int32_t first,
                 TJArrayObject* given_arguments, TJValue& result);
    const TFunctionInfo& FunctionInfo(const TJStatement* declaration)
    {
        // The declaration keeps a pointer to its record, good while the generation is the evaluator's.
        if (declaration->RunInfoGeneration == m_InfoGeneration) [[likely]]
            return *static_cast<const TFunctionInfo*>(declaration->RunInfo);
        return FindFunctionInfo(declaration);
    }
    [[gnu::noinline]] const TFunctionInfo& FindFunctionInfo(const TJStatement* declaration);

    // ---- Lifecycle helpers (engine.cpp) ----

    void ReportException(const EJException& error);
    void ReportRuntimeError(const EJRuntimeError& error);
    void OnNewObject(TJObject* object);
    // Raises EJStackOverflow when the stack left is below the margin.
    void CheckStack() const
    {
        if (StackPointer() < m_StackLimit)
            throw EJStackOverflow();
    }
    // Calls stop a little earlier than the statements and expressions inside them, so a runaway recursion is
    // always noticed at a call: the report's line is then the calling statement's, whatever the stack's start.
    void CheckCallStack() const
    {
        if (StackPointer() < m_StackLimit + kCallStackReserve)
            throw EJStackOverflow();
    }
    static constexpr uintptr_t kCallStackReserve = 256 * 1024;
    void SetStackLimit();

    TJBaseQuarvel* m_Owner;
    std::unique_ptr<TJParser> m_Parser;
    TJObjectFactory m_Factory{this};
    TJRootSymbolTable m_Root;
    TJLocalSymbolTable* m_Scope = &m_Root;
    bool m_MainFinished = false;
    bool m_Running = false;
    int m_CurrentLine = -1;
    bool m_EventLoopAllowed = false;
    int m_Entries = 0; // host entries into the evaluator now active
    uintptr_t m_StackLimit = 0;
    TJValue m_ReturnValue; // the value of the return being completed
    TJGlobalObject* m_Global = nullptr;
    TJRegExpObject* m_RegExp = nullptr;
    TJObject* m_WScript = nullptr;
    std::unordered_map<const TJStatement*, TFunctionInfo> m_FunctionInfo;
    uint64_t m_InfoGeneration = 1; // a new one at every compile, when the records are dropped
    std::deque<TOuterFind> m_OuterFinds; // records of TOuterFind, dropped at every compile
    std::deque<TPrototypeFind> m_PrototypeFinds; // records of TPrototypeFind, dropped at every compile
    std::deque<TJPendingInstance> m_PendingInstances; // of the namespaces' global instances, dropped with them
    // Argument lists, taken in the order calls nest: those below m_ArgDepth belong to the calls running now, the
    // rest are spares (empty, objects counted only).
    std::vector<std::unique_ptr<TJValueList>> m_ArgLists;
    size_t m_ArgDepth = 0;
    TJSlotFrame* m_Frame = nullptr; // the slot frame of the running call, or null when it keeps a table
    TJSlotStack m_SlotStack;
    TJObject* m_StringWrapper = nullptr; // counted once by the engine while it is the shared one
    bool m_ShareStringWrappers = false;  // the registered String class is the built-in one

    // ---- Methods and properties of strings and numbers, straight from the call site (call.cpp) ----

    // A call site (ekMethodCall) or member read (ekMember) keeps what its name means on a string and on a number,
    // worked out once: that depends on the wrapper class and the name alone, never on the value. The node's
    // FoundBucket says which of the two are worked out; FoundTable holds the string's, OuterFind the number's
    // (null: nothing to go to directly, the ordinary lookup runs).
    static constexpr uint32_t kStringSite = 1;
    static constexpr uint32_t kNumberSite = 2;
    // The native method of the wrapper's own class (not a base's) that the name gives on a new wrapper, or null.
    static const TJNativeMethod* OwnNativeMethod(TJObject* wrapper, std::string_view name);
    // The call site's native method on a string (kStringSite) or a number (kNumberSite), worked out on the first
    // call of each.
    const TJNativeMethod* SiteMethod(const TJExpr* e, uint32_t kind);
    // Calls a native method of the wrapper (held meanwhile) with the arguments of the call site.
    TJValue CallWrapperMethod(TJObject* wrapper, const TJNativeMethod* method, const TJExpr* args);

    // ---- Native methods of objects, straight from the call site (call.cpp) ----

    // A call site (ekMethodCall) on an object whose class allows direct calls (TJMethodTable::AllowsDirectCalls)
    // keeps the class's table in FoundLayout and the method the name gives there in FoundSlot (fields that only
    // name nodes use otherwise). The method is what a read of the name would bind while the object still has the
    // table's unbound methods and no own member of that name (published names are never kept).
    const TJNativeMethod* DirectMethod(const TJExpr* e, TJObject* object)
    {
        if (!object->HasTrait(kTraitDirectCalls))
            return nullptr;
        const TJMethodTable* table = object->LazyMethods();
        if (!table)
            return nullptr;
        if (reinterpret_cast<uintptr_t>(table) != e->FoundLayout) [[unlikely]]
            if (!FindDirectMethod(e, object, table))
                return nullptr;
        if (object->Members().HasKey(e->Operand2->NameKey()))
            return nullptr;
        return reinterpret_cast<const TJNativeMethod*>(e->FoundSlot);
    }
    // Works out the site's method in the table, keeps it and says whether there is one.
    bool FindDirectMethod(const TJExpr* e, TJObject* object, const TJMethodTable* table);
    // Calls a native method of an object (held by the caller) with the arguments of the call site.
    TJValue CallDirectMethod(TJObject* object, const TJNativeMethod* method, const TJExpr* args);
    // The published property of a String that a member read names, worked out on the first read, or null.
    const TJPropertyEntry* SiteStringProperty(const TJExpr* e);
    // A member read on a string, out of the way of reads on objects.
    [[gnu::noinline]] TJValue StringMemberRead(const TJExpr* e, const TJValue& v);
    // The Number object that method calls on numbers share, as SharedStringWrapper does for strings.
    TJObject* SharedNumberWrapper(const TJValue& v);
    // The shared wrapper kept in `shared`, or a new one there when somebody else now holds the old one.
    template <class TWrapper>
    TWrapper* SharedWrapper(TJObject*& shared);
    TJObject* m_NumberWrapper = nullptr; // counted once by the engine while it is the shared one
    bool m_ShareNumberWrappers = false;  // the registered Number class is the built-in one

    // ---- Interactive sessions ----
    TJGlobalSymbolTable* m_Session = nullptr; // the session's namespace while one is open
    TJValue m_EntryValue;
    TJObjectRef m_EntryObject; // holds the entry value's object until the next entry
    int m_ExitCode = 0;
    void DropEntryValue();
};

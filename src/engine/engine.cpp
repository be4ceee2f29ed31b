// engine.cpp - the engine's lifecycle: construction, compile, run, clear, the event loop and the reports.
#include "engine/engine.h"

#include <chrono>
#include <thread>

#include "builtins/register_builtins.h"
#include "builtins/global_object.h"
#include "builtins/number_object.h"
#include "builtins/regexp_object.h"
#include "builtins/string_object.h"
#include "core/object.h"
#include "front/parser.h"
#include "platform/system.h"

namespace {

constexpr const char* kMainNamespace = "__MAIN__";
constexpr int kEventStepSleepMs = 10;
constexpr int kEventLoopSleepMs = 5;
// Stack kept free below the deepest script frame, for the native code that runs between two checks.
constexpr size_t kStackMargin = 1024 * 1024;

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Sets a flag for the lifetime of the guard.
struct TFlagGuard {
    bool& Flag;
    // Setting the flag in the constructor and clearing it in the destructor resets it on every way
    // out, so m_Running is false again even when Run lets EOutOfMemory escape.
    explicit TFlagGuard(bool& flag) : Flag(flag) { Flag = true; }
    ~TFlagGuard() { Flag = false; }
};

} // namespace

TJEngine::TJEngine(TJBaseQuarvel* owner) : m_Owner(owner), m_Parser(std::make_unique<TJParser>())
{
    // The handler is installed before anything is created, so every object the factory makes from
    // then on passes through OnNewObject.
    m_Factory.NewObjectHandler = [this](TJObjectFactory&, TJObject* object) { OnNewObject(object); };
    RegisterCoreClasses(*this);

    m_Global = NewObject<TJGlobalObject>(this, false);
    // This is the permanent object's own count, which reference counting never takes back; only
    // the destructor's Destroy frees it.
    m_Global->IncRef();
    m_Global->OnWrite = [this](TJGlobalObject&, const std::string& text) { WriteStdout(text); };
    // The count and whole_line arguments swap places on the way to ReadStdin. The reply is false
    // whenever no HostStdin handler is installed.
    m_Global->OnRead = [this](TJGlobalObject&, std::string& text, bool whole_line, int32_t count) {
        bool success = false;
        ReadStdin(text, success, count, whole_line);
        return success;
    };
    m_Global->OnEval = [this](const std::string& text, TJValue& result) { EvaluateText(text, nullptr, result); };
    // Lets a script run one turn of the event loop itself. It gets false outside a run or once the
    // host or the platform asks to stop.
    m_Global->OnDoEvents = [this] { return EventStep(); };

    m_RegExp = NewObject<TJRegExpObject>(this, false);
    m_RegExp->IncRef();
    m_WScript = NewObject<TJObject>(this, false);
    m_WScript->SetScriptClassName("WScript");
    m_WScript->IncRef();
    for (TJObject* object : {static_cast<TJObject*>(m_Global), static_cast<TJObject*>(m_RegExp), m_WScript})
        object->MarkPermanent();
}

TJEngine::~TJEngine()
{
    // Clear calls ClearMembers on all three permanent objects, so it must run while they still
    // exist, before they are destroyed.
    Clear();
    for (TJObject* object : {static_cast<TJObject*>(m_Global), static_cast<TJObject*>(m_RegExp), m_WScript})
        object->Destroy();
    m_Global = nullptr;
    m_RegExp = nullptr;
    m_WScript = nullptr;
    m_Root.Clear();
    m_PendingInstances.clear();
    m_Factory.Clear();
}

bool TJEngine::HasProgram() const { return m_Parser->Program() != nullptr; }

std::vector<std::string>& TJEngine::LibraryPath() { return m_Parser->LibraryPath(); }

bool TJEngine::FindLibraryFile(std::string_view name, std::string& path)
{
    return m_Parser->FindLibraryFile(name, path);
}

void TJEngine::OnNewObject(TJObject* object)
{
    // Every RegExp object's matches update the engine's RegExp object, the static last-match state.
    if (object->HasTrait(kTraitRegExp))
        static_cast<TJRegExpObject*>(object)->MirrorInto(m_RegExp);
    if (HostNewObject)
        HostNewObject(object);
}

// ---- Compile ----

bool TJEngine::Compile(const std::string& text)
{
    // The parser owns the tree a run is walking, so a new compile is refused until the run ends.
    if (m_Running)
        return false;
    std::vector<std::string>& path = m_Parser->LibraryPath();
    path.push_back(ExecutableFolder());
    path.push_back(CurrentFolder());
    // Exactly the two folders pushed above are popped on every exit, exceptions included. For
    // example, {"lib"} becomes {"lib", exe, cur} during the compile and {"lib"} again afterwards.
    struct TRestorePath {
        std::vector<std::string>& path;
        ~TRestorePath()
        {
            for (int i = 0; i < 2 && !path.empty(); ++i)
                path.pop_back();
        }
    } restore{path};

    // The cached records point into the previous tree. Bumping the generation makes FunctionInfo's
    // fast path miss for any declaration still stamped with the old one.
    m_FunctionInfo.clear();
    m_OuterFinds.clear();
    m_PrototypeFinds.clear();
    ++m_InfoGeneration;
    m_Parser->SetSource(text);
    try {
        return m_Parser->Compile();
    } catch (const EJSyntaxError& e) {
        // The line is stored before the report so that ReportError hands it to HostError.
        m_CurrentLine = e.Line;
        ReportError("SyntaxError: Line(" + std::to_string(e.Line) + ") => " + e.Message);
    } catch (const EJThrow& e) {
        ReportError("Exception: " + e.ErrorType + " => " + e.Message);
    } catch (const std::bad_alloc&) {
        // Memory failure is not reported as a script error; it leaves Compile as EOutOfMemory for
        // the host.
        throw EOutOfMemory();
    }
    return false;
}

void TJEngine::SetWScriptObject(TJObject* object)
{
    // Null, the current object, or a call during a run are ignored. The new object takes its
    // permanent count before the old one is destroyed.
    if (!object || object == m_WScript || m_Running)
        return;
    object->IncRef();
    object->MarkPermanent();
    m_WScript->Destroy();
    m_WScript = object;
}

// ---- Run ----

int TJEngine::Run(const TJValueList* args) { return Run(nullptr, args); }

int TJEngine::Run(const TJStatement* unit, const TJValueList* args)
{
    if (m_Running)
        return 0;
    // With no unit given, the compiled program runs; with neither, the result is 0 and nothing
    // happens.
    if (!unit)
        unit = m_Parser->Program();
    if (!unit)
        return 0;
    TFlagGuard running(m_Running);
    Clear();
    m_EventLoopAllowed = true;
    // Wrappers are shared only when the registered classes are the built-in ones. A host that
    // registers its own "String" or "Number" class turns sharing off for the run.
    m_ShareStringWrappers = m_Factory.GetClass("String") == ClassOf<TJStringObject>();
    m_ShareNumberWrappers = m_Factory.GetClass("Number") == ClassOf<TJNumberObject>();

    TJValueList no_args;
    m_Global->SetArguments(args ? *args : no_args);
    // Terminated starts true, so the event loop below runs only if something resets it to false
    // during the run.
    m_Global->SetTerminated(true);
    if (HostRun)
        HostRun();

    // Nested CallValue and EvaluateText calls see m_Entries above zero and keep the stack limit
    // set here. TLeave undoes the count on any exit.
    ++m_Entries;
    struct TLeave {
        int& entries;
        ~TLeave() { --entries; }
    } leave{m_Entries};
    SetStackLimit();

    int result = 0;
    m_Scope = &m_Root;
    try {
        // Only a top-level return gives a value; other completions leave 0. The value is moved out
        // and m_ReturnValue reset so that it holds no object past the run.
        if (Execute(unit, 0) == kReturn) {
            TJValue value = std::move(m_ReturnValue);
            m_ReturnValue.SetUndefined();
            result = ValueToInt32(value);
        }
    } catch (const EJExit& e) {
        result = e.ExitCode;
    } catch (const EJReturn& e) {
        // Script errors, aborts and stack overflows are reported, and the result stays 0.
        result = ValueToInt32(e.Value);
    } catch (const EJSyntaxError& e) {
        ReportRuntimeError(e);
    } catch (const EJRuntimeError& e) {
        ReportRuntimeError(e);
    } catch (const EJAbort& e) {
        ReportException(e);
    } catch (const EJStackOverflow& e) {
        ReportException(e);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(); // a platform error: it ends the run and reaches the host
    }
    // However the statements ended, later calls from the host resolve names in the main program.
    m_MainFinished = true;
    // If no __MAIN__ namespace exists, names resolve in the root table.
    m_Scope = m_Root.HasNamespace(kMainNamespace) ? m_Root.FindNamespace(kMainNamespace)
                                                  : static_cast<TJLocalSymbolTable*>(&m_Root);

    // With a message pump the rests are spent waiting inside it, so that input is handled the moment it arrives.
    while (!m_Global->Terminated() && EventStep())
        if (!Services().ProcessMessages)
            SleepMs(kEventLoopSleepMs);

    // HostDone is skipped when EOutOfMemory leaves the run.
    if (HostDone)
        HostDone();
    return result;
}

bool TJEngine::EventStep()
{
    // Clear disables the loop and Run enables it, so a step is refused before a run starts and
    // outside one.
    if (!m_Running || !m_EventLoopAllowed)
        return false;
    if (HostDoEvents) {
        bool abort = false;
        HostDoEvents(abort);
        if (abort)
            return false;
    }
    const auto& pump = Services().ProcessMessages;
    // The pump's own answer decides whether the loop goes on. Without a pump, the step sleeps and
    // always continues.
    if (pump)
        return pump(kEventStepSleepMs);
    SleepMs(kEventStepSleepMs);
    return true;
}

void TJEngine::Clear()
{
    // The entry value holds an object, so it is released before the factory destroys every object.
    DropEntryValue();
    m_Session = nullptr;
    m_EventLoopAllowed = false;
    m_MainFinished = false;
    m_Global->ClearMembers();
    m_RegExp->ClearMembers();
    m_WScript->ClearMembers();
    m_Scope = &m_Root;
    m_ReturnValue.SetUndefined();
    m_StringWrapper = nullptr; // the factory's clear below destroys it (and the next one)
    m_NumberWrapper = nullptr;
    // The root's variables are cleared before the factory, while the objects they reference still
    // exist.
    m_Root.Clear();
    m_PendingInstances.clear();
    m_Factory.Clear();
    // A line of -1 means no statement has run yet.
    m_CurrentLine = -1;
}

// ---- Reports ----

void TJEngine::ReportError(const std::string& message)
{
    WriteStderr(message + "\r\n");
    if (HostError)
        HostError(m_CurrentLine, message);
}

void TJEngine::ReportRuntimeError(const EJRuntimeError& error)
{
    if (dynamic_cast<const EJSyntaxError*>(&error))
        ReportError("SyntaxError: Line(" + std::to_string(m_CurrentLine) + ") => " + error.Message);
    else
        ReportError("Exception: " + error.ErrorType + "(" + std::to_string(m_CurrentLine) + ") => " + error.Message);
}

void TJEngine::ReportException(const EJException& error)
{
    // An exception of any other kind produces no report at all.
    if (auto* runtime = dynamic_cast<const EJRuntimeError*>(&error))
        ReportRuntimeError(*runtime);
    else if (dynamic_cast<const EJAbort*>(&error))
        ReportError("Abort Script(" + std::to_string(m_CurrentLine) + ")");
    else if (dynamic_cast<const EJStackOverflow*>(&error))
        ReportError("Exception: " + error.ErrorType + "(" + std::to_string(m_CurrentLine) + ") => " + error.Message);
}

void TJEngine::ReportEventError(const EJRuntimeError& error) { ReportRuntimeError(error); }

void TJEngine::WriteStdout(const std::string& text)
{
    if (HostStdout)
        HostStdout(text);
}

void TJEngine::WriteStderr(const std::string& text)
{
    if (HostStderr)
        HostStderr(text);
}

void TJEngine::ReadStdin(std::string& text, bool& success, int count, bool whole_line)
{
    success = false;
    if (HostStdin)
        HostStdin(text, success, count, whole_line);
}

void TJEngine::SetDebugHandler(std::function<void(const std::string&)> handler)
{
    m_Parser->SetDebugHandler(std::move(handler));
}

// ---- Calls from the host and from objects ----

bool TJEngine::GetVariable(std::string_view name, TJValue& value)
{
    // During a run this is the scope being executed; after the main program it is the main
    // namespace that Run left in place.
    return m_Scope->GetVariable(m_Scope, THashKey(name, false), value);
}

void TJEngine::SetStackLimit()
{
    // CheckStack and CheckCallStack compare the stack pointer against this address. The native
    // limit is given the same value.
    m_StackLimit = ThreadStackLimit(kStackMargin);
    SetNativeStackLimit(m_StackLimit);
}

void TJEngine::CallValue(const TJValue& handler, TJValueList* args, TJValue& result, TJObject* this_object)
{
    result.SetUndefined();
    bool outermost = m_Entries == 0;
    ++m_Entries;
    struct TLeave {
        int& entries;
        ~TLeave() { --entries; }
    } leave{m_Entries};
    // Only the outermost entry sets the limit; entries nested inside a run keep the one already
    // set.
    if (outermost)
        SetStackLimit();
    try {
        // A function is called, and a string is evaluated as code with this_object as this. Any
        // other value leaves the result undefined.
        if (IJFunction* f = handler.Func())
            CallFunction(f, args, this_object, result);
        else if (handler.IsString())
            EvaluateText(handler.Text(), this_object, result);
    } catch (const EJException& e) {
        // While the main program runs, errors pass on to Run's handlers, which report them and end
        // the run.
        if (!m_MainFinished)
            throw;
        // After the main program, a handler's failure ends only the handler.
        ReportException(e);
    }
}

void TJEngine::EvaluateText(const std::string& text, TJObject* this_object, TJValue& result)
{
    result.SetUndefined();
    int saved_line = m_CurrentLine;
    struct TRestoreLine {
        int& line;
        int saved;
        // The caller's current line comes back however the evaluation ends.
        ~TRestoreLine() { line = saved; }
    } restore{m_CurrentLine, saved_line};
    bool outermost = m_Entries == 0;
    ++m_Entries;
    struct TLeave {
        int& entries;
        ~TLeave() { --entries; }
    } leave{m_Entries};
    if (outermost)
        SetStackLimit();

    TJExpr* function = m_Parser->ParseFunctionText(text);
    // Text that yields no function, or a value that is not a script function, leaves the result
    // undefined.
    if (!function)
        return;
    TJValue value = Evaluate(function);
    if (!IsScriptFunction(value))
        return;
    IJFunction* f = value.Func();
    // Parenting the function's table to the nearest function table lets the text see the variables
    // of the code that evaluates it.
    f->GetSymbolTable()->SetParent(m_Scope->NearestFunctionTable());
    CallFunction(f, nullptr, this_object, result);
}

void TJEngine::KeepAsTemporary(TJObject* object)
{
    // Outside a run, or with no current scope, the object is not kept.
    if (object && IsRunning())
        if (TJLocalSymbolTable* scope = CurrentScope())
            scope->AddTemporary(object, true);
}

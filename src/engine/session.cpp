// session.cpp - interactive sessions: a program run entry by entry, as a read-eval-print loop reads it.
#include "engine/engine.h"

#include <chrono>
#include <thread>

#include "builtins/global_object.h"
#include "builtins/number_object.h"
#include "builtins/string_object.h"
#include "front/parser.h"

namespace {

// Name under which the session's namespace is created in the root and also defined there as a
// global holding the namespace function.
constexpr const char* kMainNamespace = "__MAIN__";
// Pause between event-loop steps that run after each entry.
constexpr int kEventLoopSleepMs = 5;

} // namespace

void TJEngine::BeginSession(const TJValueList* args)
{
    // A second call while a program runs changes nothing, so an open session or run is kept.
    if (m_Running)
        return;
    Clear();
    m_Running = true;
    m_EventLoopAllowed = true;
    m_ExitCode = 0;
    // Wrapper sharing is turned on only when the factory's String and Number classes are the
    // built-in ones.
    m_ShareStringWrappers = m_Factory.GetClass("String") == ClassOf<TJStringObject>();
    m_ShareNumberWrappers = m_Factory.GetClass("Number") == ClassOf<TJNumberObject>();
    m_FunctionInfo.clear();
    m_OuterFinds.clear();
    m_PrototypeFinds.clear();
    // The caches cleared above start over under a new generation number.
    ++m_InfoGeneration;

    TJValueList no_args;
    m_Global->SetArguments(args ? *args : no_args);
    // The global starts out terminated, so the event loop after an entry runs only once something
    // has cleared this flag.
    m_Global->SetTerminated(true);
    if (HostRun)
        HostRun();

    // The main namespace, as running a program's unit makes it, kept open for the entries.
    const TJStatement* unit = m_Parser->StartEntries();
    TJFunctionRef code = NewFunction();
    code->SetFuncType(ftNamespace);
    code->SetName(kMainNamespace);
    m_Session = m_Root.CreateNamespace(kMainNamespace, unit);
    StartNamespace(m_Session);
    TJValue unit_value;
    unit_value.SetFunction(code.Get());
    m_Root.DefineGlobal(kMainNamespace, unit_value);
    m_Scope = m_Session;
    // Between entries the main part counts as finished; only RunEntry clears this, and only while
    // an entry's statements run.
    m_MainFinished = true;
}

void TJEngine::DropEntryValue()
{
    m_EntryValue.SetUndefined();
    m_EntryObject = TJObjectRef();
}

TJEngine::TEntryResult TJEngine::RunEntry(const std::string& text)
{
    // RunEntry needs BeginSession first; without a session it fails without parsing.
    if (!m_Session)
        return TEntryResult::kFailed;
    DropEntryValue();
    // An entry that an error of the platform ended left its statement's temporaries behind.
    m_Scope = m_Session;
    if (m_Session->Temporaries().Count() != 0)
        m_Session->ClearTemporaries();
    m_MainFinished = true;

    bool incomplete = false;
    TJStatement* first = nullptr;
    try {
        first = m_Parser->ParseEntry(text, incomplete);
    } catch (const EJSyntaxError& e) {
        m_CurrentLine = e.Line;
        ReportError("SyntaxError: Line(" + std::to_string(e.Line) + ") => " + e.Message);
        return TEntryResult::kFailed;
    } catch (const EJThrow& e) {
        ReportError("Exception: " + e.ErrorType + " => " + e.Message);
        return TEntryResult::kFailed;
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
    // The text stops mid-statement; the caller is expected to gather more text and pass it again.
    if (incomplete)
        return TEntryResult::kIncomplete;
    if (!first)
        return TEntryResult::kDone;

    // A last expression statement is evaluated apart, so that its value can be shown.
    TJStatement* last_expression = nullptr;
    TJStatement* before = nullptr;
    // The loop finds the last statement and the one before it: for "a; b; c" before is b and last
    // is c. For a single expression statement, before stays null and first becomes null, so only
    // Evaluate runs.
    for (TJStatement* s = first; s->Next; s = s->Next)
        before = s;
    TJStatement* last = before ? before->Next : first;
    if (last->Kind == skExpression) {
        last_expression = last;
        if (before)
            before->Next = nullptr;
        else
            first = nullptr;
    }

    ++m_Entries;
    // The guard undoes the increment on every way out, including the EOutOfMemory thrown below.
    struct TLeave {
        int& entries;
        ~TLeave() { --entries; }
    } leave{m_Entries};
    SetStackLimit();
    m_MainFinished = false;
    TEntryResult result = TEntryResult::kDone;
    try {
        // A return at top level ends the program: its value, as a 32-bit integer, becomes the exit
        // code.
        if (first && Execute(first, 0) == kReturn) {
            m_ExitCode = ValueToInt32(m_ReturnValue);
            m_ReturnValue.SetUndefined();
            result = TEntryResult::kEnded;
        } else if (last_expression) {
            m_CurrentLine = last_expression->Line;
            if (HostStep)
                StepHost();
            m_EntryValue = Evaluate(last_expression->Expression);
            // The object reference keeps the shown value's object alive after the temporaries are
            // cleared.
            m_EntryObject = TJObjectRef(m_EntryValue.ObjectValue());
            m_Scope->ClearTemporaries();
            result = TEntryResult::kValue;
        }
    } catch (const EJExit& e) {
        m_ExitCode = e.ExitCode;
        result = TEntryResult::kEnded;
    } catch (const EJReturn& e) {
        m_ExitCode = ValueToInt32(e.Value);
        result = TEntryResult::kEnded;
    } catch (const EJRuntimeError& e) {
        ReportRuntimeError(e);
        result = TEntryResult::kFailed;
    } catch (const EJAbort& e) {
        ReportException(e);
        result = TEntryResult::kFailed;
    } catch (const EJStackOverflow& e) {
        ReportException(e);
        result = TEntryResult::kFailed;
    } catch (const std::bad_alloc&) {
        // Allocation failure is not reported as an entry error; it leaves RunEntry as
        // EOutOfMemory.
        throw EOutOfMemory();
    }
    // Whatever the entry left behind (an error leaves the temporaries of the statement it ended) goes now.
    m_Scope = m_Session;
    if (m_Session->Temporaries().Count() != 0)
        m_Session->ClearTemporaries();
    m_MainFinished = true;
    if (result != TEntryResult::kEnded) {
        // Unless the program ended, event steps run until the global is terminated or EventStep
        // returns false, 5 ms apart. The flag is then set again for the next entry.
        while (!m_Global->Terminated() && EventStep())
            std::this_thread::sleep_for(std::chrono::milliseconds(kEventLoopSleepMs));
        m_Global->SetTerminated(true);
    }
    return result;
}

void TJEngine::EndSession()
{
    if (!m_Session)
        return;
    DropEntryValue();
    // After this, RunEntry returns kFailed until BeginSession is called again.
    m_Session = nullptr;
    m_Running = false;
    if (HostDone)
        HostDone();
}

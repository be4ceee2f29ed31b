// script_host.cpp - runs one script through the engine component under fixed limits.
#include "script_host.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "builtins/global_object.h"
#include "core/errors.h"
#include "component/component.h"
#include "fakes/dialogs_scripted.h"
#include "platform/system.h"

namespace {

// The step event reads the heap in use only every so many steps; reading it costs a walk over the threads.
constexpr uint32_t kMemoryCheckSteps = 64;

}  // namespace

void InitScriptHost() {}

const TScriptLimits& DefaultScriptLimits()
{
    static const TScriptLimits limits = [] {
        TScriptLimits l;
        const char* echo = std::getenv("QV_FUZZ_ECHO");
        l.Echo = echo && *echo && *echo != '0';
        return l;
    }();
    return limits;
}

TScriptOutcome RunScript(const std::string& text, const TScriptLimits& limits)
{
    TScriptOutcome outcome;
    TScriptedDialogs dialogs;  // no answers: every dialog is cancelled
    TQVS qvs;
    qvs.Services().Dialogs = &dialogs;
    qvs.Services().Sleep = [](int32_t) {};  // sleeping only spends the time budget
    // A generated script could call any library function with any arguments: native calls stay off.
    qvs.Services().CallDllFunction = nullptr;
    uint32_t started = TickCount();
    uint32_t steps = 0;  // of the current run
    auto output = [&](TQuarvel&, const std::string& s) {
        outcome.OutputBytes += s.size();
        if (limits.Echo)
            std::fwrite(s.data(), 1, s.size(), stderr);
    };
    qvs.SetOnStdout(output);
    qvs.SetOnStderr(output);
    qvs.SetOnStep([&](TQuarvel&, bool& abort) {
        ++steps;
        ++outcome.Steps;
        if (steps > limits.MaxSteps || TickCount() - started > limits.MaxMilliseconds ||
            (steps % kMemoryCheckSteps == 0 && OverMemoryBudget())) {
            abort = true;
            outcome.Aborted = true;
        }
    });
    qvs.SetOnDoEvents([](TQuarvel&, bool& abort) { abort = true; });
    qvs.SetLibraryPath({});

    // No second pass after std::bad_alloc: it may have left the engine half-way through any operation, which no
    // host can continue from.
    for (int pass = 0; pass < (limits.Again ? 2 : 1) && !outcome.OutOfMemory; ++pass) {
        started = TickCount();
        steps = 0;
        TMemoryBudgetGuard budget(limits.Memory);
        try {
            outcome.Compiled = qvs.Compile(text);
            if (outcome.Compiled)
                outcome.Result = qvs.Run();
        } catch (const std::bad_alloc&) {
            outcome.OutOfMemory = true;
        } catch (const EOutOfMemory&) {
            outcome.OutOfMemory = true;
        } catch (const EPlatformError&) {
            outcome.PlatformError = true;
        }
    }
    if (limits.Echo)
        std::fprintf(stderr, "[script host] compiled %d, steps %u, aborted %d, out of memory %d, platform error %d, "
                     "result %d, %zu bytes of output\n", outcome.Compiled, outcome.Steps, outcome.Aborted,
                     outcome.OutOfMemory, outcome.PlatformError, outcome.Result, outcome.OutputBytes);
    return outcome;
}

// script_host.h - runs one script through the engine component under fixed limits, for the fuzz targets.
//
// A fuzzed script must end, and end quickly, whatever it does: loop forever, recurse, sleep, wait for events,
// open dialogs, read standard input or build huge strings and arrays. The host gives it
//   - a step budget and a time budget: the component's step event aborts the run when either is spent, so an
//     endless loop ends as an "Abort Script" report;
//   - a heap budget (memory_budget.h): a request above it throws std::bad_alloc, which leaves the run like any
//     other error of the platform, and the step event aborts the run once the heap in use is above the total;
//   - a sleep that returns at once, dialogs that cancel, no standard input, and a do-events handler that ends
//     the event loop, so nothing waits;
//   - output that is counted, not kept.
// Errors of the platform (range checks, list indexes) and std::bad_alloc leave Run as exceptions, as they reach
// qvs; the host catches exactly those. Anything else escaping, a sanitizer report or a hang is a finding.
#pragma once

#include <cstdint>
#include <string>

#include "memory_budget.h"

struct TScriptLimits {
    uint32_t MaxSteps = 20000;
    uint32_t MaxMilliseconds = 2000;
    TMemoryBudget Memory{64u << 20, 256u << 20};
    // Writes the script's output and then how the run ended to standard error, for looking at one input.
    bool Echo = false;
    // After the run, compiles the text again into the same component and runs it once more, as a host that keeps
    // its component does. The budgets are per run.
    bool Again = false;
};

struct TScriptOutcome {
    bool Compiled = false;
    bool Aborted = false;        // the step event ended the run (steps, time or memory)
    bool OutOfMemory = false;    // std::bad_alloc left the run
    bool PlatformError = false;  // an error of the platform left the run
    uint32_t Steps = 0;
    size_t OutputBytes = 0;
    int Result = 0;
};

// Sets up what every run shares (the sleep handler). Called once, before the first run. QV_FUZZ_ECHO=1 in the
// environment makes DefaultScriptLimits() echo.
void InitScriptHost();
const TScriptLimits& DefaultScriptLimits();

// Compiles and runs the CP932 text with a fresh component.
TScriptOutcome RunScript(const std::string& text, const TScriptLimits& limits = DefaultScriptLimits());

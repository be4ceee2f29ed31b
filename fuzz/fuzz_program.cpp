// fuzz_program.cpp - fuzz target: the input is the decisions of the program generator (program_gen.h); the
// program they make runs under the script host's limits.
//
// Constructs that meet known faults are left out unless QV_FUZZ_KNOWN=1 is in the environment.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "program_gen.h"
#include "script_host.h"

namespace {

TProgramOptions g_Options;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitScriptHost();
    const char* known = std::getenv("QV_FUZZ_KNOWN");
    g_Options.AvoidKnownFaults = !(known && *known && *known != '0');
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TChoices choices(data, size);
    RunScript(GenerateProgram(choices, g_Options));
    return 0;
}

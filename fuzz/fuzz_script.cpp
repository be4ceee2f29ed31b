// fuzz_script.cpp - fuzz target: compiles and runs a whole script (CP932 bytes) under the host's limits.
//
// An input whose length is a multiple of 3 is compiled and run a second time by the same component.
#include <cstddef>
#include <cstdint>
#include <string>

#include "script_host.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitScriptHost();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TScriptLimits limits = DefaultScriptLimits();
    limits.Again = size % 3 == 0;
    RunScript(std::string(reinterpret_cast<const char*>(data), size), limits);
    return 0;
}

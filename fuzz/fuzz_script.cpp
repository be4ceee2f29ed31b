// fuzz_script.cpp - fuzz target: compiles and runs a whole script (CP932 bytes) under the host's limits.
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
    RunScript(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}

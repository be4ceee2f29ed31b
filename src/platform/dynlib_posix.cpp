// dynlib_posix.cpp - shared libraries through the system loader (dlopen, dlsym, dlclose).
#include "platform/dynlib.h"

#include <dlfcn.h>

TDynamicLibrary OpenDynamicLibrary(const std::string& name)
{
    if (name.empty())
        return nullptr;
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than at a
    // later call. RTLD_LOCAL keeps the library's symbols from resolving libraries loaded
    // afterwards. An empty name loads nothing.
    return dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* FindDynamicSymbol(TDynamicLibrary library, const std::string& name)
{
    if (!library || name.empty())
        return nullptr;
    // Clearing the pending loader error first means a later LastDynamicLibraryError describes this
    // lookup and not an older failure.
    dlerror();
    return dlsym(library, name.c_str());
}

void CloseDynamicLibrary(TDynamicLibrary library)
{
    if (library)
        dlclose(library);
}

std::string LastDynamicLibraryError()
{
    const char* text = dlerror();
    return text ? text : "";
}

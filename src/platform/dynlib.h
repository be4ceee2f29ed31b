// dynlib.h - shared libraries loaded at run time: open by name or path, find an export, close.
//
// A handle counts one load of the library; every successful OpenDynamicLibrary is paired with one
// CloseDynamicLibrary. Names follow the system loader's rules (a bare name is searched along the library path,
// a name with a slash is a path).
#pragma once

#include <string>

using TDynamicLibrary = void*;

// The loaded library, or null when it cannot be loaded (LastDynamicLibraryError says why).
TDynamicLibrary OpenDynamicLibrary(const std::string& name);
// The address of the export, or null when the library has none of that name.
void* FindDynamicSymbol(TDynamicLibrary library, const std::string& name);
void CloseDynamicLibrary(TDynamicLibrary library);
// The loader's description of the last failure on this thread; empty when there is none.
std::string LastDynamicLibraryError();

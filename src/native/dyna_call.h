// dyna_call.h - the script class "DynaCall": functions of shared libraries declared by a short signature.
//
//     var c = new DynaCall();
//     c.register("libc.so.6", "strlen", "i=s", "f=c", "r=l");
//     c.strlen("abc");   // 3
//
// register(library, export, declarations...) loads the library once per object (by the name as given: a bare
// name is searched along the library path, a name with a slash is a path), finds the export (or the export with
// "A" appended) and stores a function named after the export as a member of the object. The declarations,
// in any order and any case: "i=" one letter per argument, "f=" call flags, "r=" the result letter.
//
// Calls use the platform's one C calling convention through libffi; the stdcall and cdecl flags are accepted and
// mean that convention. Addresses (letters p, s, w, a, k) are 8 bytes wide; every other argument has the width
// its letter names. A call cannot check a declaration against the export: a wrong one can crash the process.
//
// The object owns the libraries it loaded and unloads them when it dies; a function taken from a dead object
// refuses to be called instead of jumping into an unloaded library.
#pragma once

#include <string>
#include <unordered_map>

#include "core/object.h"
#include "platform/dynlib.h"

class IJFunction;

class TJDynaCallObject : public TJObject
{
public:
    explicit TJDynaCallObject(TJBaseEngine* engine);
    ~TJDynaCallObject() override;

    const TJMethodTable* MethodTable() const override;

    // ---- Script methods ----
    void M_register(TJValueList* args, TJValue& result);
    void M_sendMessage(TJValueList* args, TJValue& result);
    void M_postMessage(TJValueList* args, TJValue& result);

private:
    std::unordered_map<std::string, TDynamicLibrary> m_Libraries; // by the name the script gave
};

// Calls a function registered by a DynaCall object: the engine's handler for functions of the DLL-function type.
void CallDynaFunction(IJFunction& function, TJValueList* args, TJValue& result);

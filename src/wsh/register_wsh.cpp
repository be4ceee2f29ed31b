// register_wsh.cpp - installing the WScript object in an engine.
#include "wsh/register_wsh.h"

#include "builtins/global_object.h"
#include "engine/engine.h"
#include "wsh/wscript_object.h"
#include "wsh/wsh_streams.h"

void RegisterWshClasses(TJEngine& engine)
{
    // Every lambda below captures this raw pointer, so the streams and the argument source call
    // into this one engine whenever they run, not only when they are installed.
    TJEngine* owner = &engine;
    auto* wscript = NewObject<TJWScriptObject>(owner, false);
    wscript->StdOut()->SetWriter([owner](const std::string& text) { owner->WriteStdout(text); });
    wscript->StdErr()->SetWriter([owner](const std::string& text) { owner->WriteStderr(text); });
    wscript->StdIn()->SetReader([owner](std::string& text, int32_t count, bool line) {
        bool success = false;
        // ReadStdin reports through its success flag, and the reader returns that flag as its own
        // result.
        owner->ReadStdin(text, success, count, line);
        return success;
    });
    wscript->SetArgumentSource([owner] {
        std::vector<TJValue> values;
        // Without a global object, or without an argument list, the result is empty, and
        // FillArguments then falls back to the process's command line.
        TJObject* args = owner->GlobalObject() ? owner->GlobalObject()->Arguments() : nullptr;
        for (int32_t i = 0; args && i < args->GetLength(); ++i) {
            TJValue item;
            args->GetItem(i, item);
            values.push_back(item);
        }
        return values;
    });
    engine.SetWScriptObject(wscript);
}

// global_object.h - TJGlobalObject, the script class "Global": the functions scripts call without a receiver.
//
// The engine makes one Global object for itself (not registered with the factory, so clearing the factory never
// destroys it) and sets it as the scope object of every namespace's global table: its methods and published
// properties are visible as global names ("println", "arguments", "terminated"). The class is also registered as
// "Global" so that namespaces get their usual global instance of it.
//
// The object knows nothing of the engine's internals. Everything it needs from its host goes through handlers the
// engine installs: standard output and input, evaluation of text, one turn of the event loop. A handler that is
// not installed makes its method do nothing (output is dropped, input fails, eval gives undefined).
//
// Ownership. The two arrays "arguments" and "finalizer" are made with the object (without the register flag) and
// each holds one count taken by the Global object, released when it is destroyed; SetArguments replaces the
// arguments array by a new one. The arrays are made by the engine's registered "Array" class; without one they
// are absent and read as null.
//
// Dialogs. alert, confirm, msgBox, prompt and textArea go through the dialogs of the engine's host services, the
// terminal unless the host gives others; their caption is the services' application title.
//
// Adding a method: declare its handler below and add one row to the method table in global_object.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/object.h"

class TDialogs;

class TJGlobalObject : public TJObject
{
public:
    // The dialogs and their caption, from the engine's host services.
    TDialogs& Dialogs() const;
    std::string ApplicationTitle() const;

    // The standard-output handler: one call per text written.
    using TWriteHandler = std::function<void(TJGlobalObject& global, const std::string& text)>;
    // The standard-input handler: count characters (-1 for all available input) or a whole line; false when
    // nothing could be read.
    using TReadHandler =
        std::function<bool(TJGlobalObject& global, std::string& text, bool whole_line, int32_t count)>;
    // Evaluates an expression text in the caller's scope.
    using TEvalHandler = std::function<void(const std::string& text, TJValue& result)>;
    // One turn of the engine's event loop; false when the loop should end.
    using TEventHandler = std::function<bool()>;

    explicit TJGlobalObject(TJBaseEngine* engine);
    ~TJGlobalObject() override;

    const TJMethodTable* MethodTable() const override;
    const TJPropertyTable* PublishedProperties() const override;
    bool HasKeyHashed(const THashKey& key) override
    {
        return IsPublishedName(key.Text) || Members().HasKey(key) || HasUnboundMethod(key.Text);
    }

    TWriteHandler OnWrite;
    TReadHandler OnRead;
    TEvalHandler OnEval;
    TEventHandler OnDoEvents;

    // Replaces the arguments array by a new Array holding a copy of each value.
    void SetArguments(const TJValueList& args);
    TJObject* Arguments() const { return m_Arguments; }
    TJObject* Finalizer() const { return m_Finalizer; }
    bool Terminated() const { return m_Terminated; }
    void SetTerminated(bool terminated) { m_Terminated = terminated; }

    // Writes a text through the output handler (dropped without one).
    void Write(const std::string& text);
    // Writes a text and CR LF as one output.
    void WriteLine(std::string_view text);

    // Published properties.
    uint32_t GetApplicationHandle() const { return 0; }
    uint32_t GetMainFormHandle() const { return 0; }
    std::string GetPlatform() const;

    // ---- Script methods ----
    void M_print(TJValueList* args, TJValue& result);
    void M_println(TJValueList* args, TJValue& result);
    void M_read(TJValueList* args, TJValue& result);
    void M_readln(TJValueList* args, TJValue& result);
    void M_exit(TJValueList* args, TJValue& result);
    void M_eval(TJValueList* args, TJValue& result);
    void M_eventLoop(TJValueList* args, TJValue& result);
    void M_terminate(TJValueList* args, TJValue& result);
    void M_doEvents(TJValueList* args, TJValue& result);
    void M_sleep(TJValueList* args, TJValue& result);
    void M_isNull(TJValueList* args, TJValue& result);
    void M_isUndefined(TJValueList* args, TJValue& result);
    void M_scriptEngine(TJValueList* args, TJValue& result);
    void M_scriptEngineVersion(TJValueList* args, TJValue& result);
    void M_scriptEngineMajorVersion(TJValueList* args, TJValue& result);
    void M_scriptEngineMinorVersion(TJValueList* args, TJValue& result);
    void M_scriptEngineBuildVersion(TJValueList* args, TJValue& result);
    void M_isConsole(TJValueList* args, TJValue& result);
    void M_escape(TJValueList* args, TJValue& result);
    void M_unescape(TJValueList* args, TJValue& result);
    void M_encodeURI(TJValueList* args, TJValue& result);
    void M_encodeURIComponent(TJValueList* args, TJValue& result);
    void M_decodeURI(TJValueList* args, TJValue& result);
    void M_isFinite(TJValueList* args, TJValue& result);
    void M_isNaN(TJValueList* args, TJValue& result);
    void M_parseFloat(TJValueList* args, TJValue& result);
    void M_parseInt(TJValueList* args, TJValue& result);
    void M_format(TJValueList* args, TJValue& result);
    void M_printf(TJValueList* args, TJValue& result);
    void M_printfln(TJValueList* args, TJValue& result);
    void M_formatFloat(TJValueList* args, TJValue& result);
    void M_alert(TJValueList* args, TJValue& result);
    void M_confirm(TJValueList* args, TJValue& result);
    void M_msgBox(TJValueList* args, TJValue& result);
    void M_prompt(TJValueList* args, TJValue& result);
    void M_textArea(TJValueList* args, TJValue& result);

private:
    // A new unregistered Array holding the values (or none), counted by this object; null without an Array class.
    TJObject* MakeArray(const TJValueList* items);
    // Reads through the input handler; raises EFileError "read error: STDIN" when nothing could be read.
    std::string ReadInput(bool whole_line, int32_t count);

    TJObject* m_Arguments = nullptr;
    TJObject* m_Finalizer = nullptr;
    std::string m_Line; // WriteLine's buffer, kept between lines so that printing a line allocates nothing
    bool m_Terminated = true;
};


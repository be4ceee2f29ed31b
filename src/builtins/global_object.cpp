// global_object.cpp - the script class "Global": output, input, exit, eval, the event loop and the engine's identity.
#include "builtins/global_object.h"

#include <variant>
#include <vector>

#include "core/args.h"
#include "core/base_engine.h"
#include "core/errors.h"
#include "core/object_factory.h"
#include "core/value_list.h"
#include "platform/dialogs.h"
#include "util/format.h"
#include "util/format_float.h"
#include "util/url_encoding.h"

namespace {

// The largest line buffer println keeps for the next line.
constexpr size_t kKeptLineBuffer = 4096;

// The identity the scriptEngine methods report. The text, major, minor and build values are
// separate constants, so a change to one has to be carried into the others by hand.
constexpr const char* kEngineName = "QVScript";
constexpr const char* kEngineVersion = "0.3.5";
constexpr int32_t kEngineMajorVersion = 0;
constexpr double kEngineMinorVersion = 3.5;
constexpr int32_t kEngineBuildVersion = 35;

// Script error class names given to RaiseScriptError: the file error comes from ReadInput when
// input cannot be had, and the convert error from FormatCall when a directive fails.
constexpr const char* kFileError = "EFileError";
constexpr const char* kConvertError = "EConvertError";

// The message-box styles of alert and confirm: exclamation with OK, question with OK and Cancel.
constexpr int32_t kAlertStyle = kMessageIconExclamation | mbOK;
// confirm treats any answer other than mrCancel from this OK/Cancel box as agreement.
constexpr int32_t kConfirmStyle = kMessageIconQuestion | mbOKCancel;
// The message of the file error raised when there is no read handler or the handler reports
// failure.
constexpr const char* kReadErrorMessage = "read error: STDIN";

// The platform names are those of one operating-system family; every other system is "unknown".
constexpr const char* kPlatformName = "unknown";

// The formatting arguments of a format call: every argument after the format text, by the value rules.
std::vector<TFormatArg> FormatArgs(const TJValueList* args)
{
    // Index 0 is the format text, so arguments start at 1. ValueToFormatArg returns a variant, and
    // std::visit moves whichever alternative it holds into the list. For format("%d %s", 5, "x"),
    // the list gets two entries, 5 and "x".
    std::vector<TFormatArg> out;
    for (int32_t i = 1; i < ArgCount(args); ++i) {
        std::visit([&](auto&& a) { out.emplace_back(std::move(a)); }, ValueToFormatArg((*args)[i]));
    }
    return out;
}

// The formatted text of a format call, or undefined without a format text; a failed directive raises
// "EConvertError" with the formatter's text.
void FormatCall(const TJValueList* args, TJValue& result)
{
    // Without a format text the result is left as the caller passed it, and nothing is formatted.
    if (!HasArg(args, 0))
        return;
    std::string format = ValueToString((*args)[0]);
    std::vector<TFormatArg> values = FormatArgs(args);
    try {
        result.SetString(FormatText(format, values));
    } catch (const EFormatError& e) {
        RaiseScriptError(kConvertError, e.what());
    }
}

// ORDER: any; the member table orders the names.
constexpr TJMethodEntry<TJGlobalObject> kGlobalMethods[] = {
    {"print", &TJGlobalObject::M_print},
    {"write", &TJGlobalObject::M_print},
    {"println", &TJGlobalObject::M_println},
    {"writeln", &TJGlobalObject::M_println},
    {"read", &TJGlobalObject::M_read},
    {"readln", &TJGlobalObject::M_readln},
    {"exit", &TJGlobalObject::M_exit},
    {"eval", &TJGlobalObject::M_eval},
    {"eventLoop", &TJGlobalObject::M_eventLoop},
    {"terminate", &TJGlobalObject::M_terminate},
    {"doEvents", &TJGlobalObject::M_doEvents},
    {"sleep", &TJGlobalObject::M_sleep},
    {"isNull", &TJGlobalObject::M_isNull},
    {"isUndefined", &TJGlobalObject::M_isUndefined},
    {"scriptEngine", &TJGlobalObject::M_scriptEngine},
    {"scriptEngineVersion", &TJGlobalObject::M_scriptEngineVersion},
    {"scriptEngineMajorVersion", &TJGlobalObject::M_scriptEngineMajorVersion},
    {"scriptEngineMinorVersion", &TJGlobalObject::M_scriptEngineMinorVersion},
    {"scriptEngineBuildVersion", &TJGlobalObject::M_scriptEngineBuildVersion},
    {"isConsole", &TJGlobalObject::M_isConsole},
    {"escape", &TJGlobalObject::M_escape},
    {"unescape", &TJGlobalObject::M_unescape},
    {"encodeURI", &TJGlobalObject::M_encodeURI},
    {"encodeURIComponent", &TJGlobalObject::M_encodeURIComponent},
    {"decodeURI", &TJGlobalObject::M_decodeURI},
    {"decodeURIComponent", &TJGlobalObject::M_decodeURI},
    {"isFinite", &TJGlobalObject::M_isFinite},
    {"isNaN", &TJGlobalObject::M_isNaN},
    {"parseFloat", &TJGlobalObject::M_parseFloat},
    {"parseInt", &TJGlobalObject::M_parseInt},
    {"format", &TJGlobalObject::M_format},
    {"sprintf", &TJGlobalObject::M_format},
    {"printf", &TJGlobalObject::M_printf},
    {"printfln", &TJGlobalObject::M_printfln},
    {"formatFloat", &TJGlobalObject::M_formatFloat},
    {"alert", &TJGlobalObject::M_alert},
    {"confirm", &TJGlobalObject::M_confirm},
    {"msgBox", &TJGlobalObject::M_msgBox},
    {"prompt", &TJGlobalObject::M_prompt},
    {"textArea", &TJGlobalObject::M_textArea},
};

// "arguments" and "finalizer" publish the two arrays the global holds a reference to; "terminated"
// shows the flag that eventLoop clears and terminate sets.
constexpr TJPropertyEntry kGlobalProperties[] = {
    ObjectProperty<&TJGlobalObject::Arguments>("arguments"),
    IntProperty<&TJGlobalObject::GetApplicationHandle>("applicationHandle"),
    IntProperty<&TJGlobalObject::GetMainFormHandle>("mainFormHandle"),
    BoolProperty<&TJGlobalObject::Terminated>("terminated"),
    StringProperty<&TJGlobalObject::GetPlatform>("platform"),
    ObjectProperty<&TJGlobalObject::Finalizer>("finalizer"),
};

} // namespace

// Dialogs and the application title both come from the engine's services, so every dialog method
// shows the same caption by default.
TDialogs& TJGlobalObject::Dialogs() const { return ServiceDialogs(Engine()); }

std::string TJGlobalObject::ApplicationTitle() const { return ServiceTitle(Engine()); }

TJGlobalObject::TJGlobalObject(TJBaseEngine* engine) : TJObject(engine)
{
    SetScriptClassName("Global");
    // Each array starts with no items and one reference taken by MakeArray. Without an engine both
    // stay null, which is why the destructor and SetArguments test for null.
    m_Arguments = MakeArray(nullptr);
    m_Finalizer = MakeArray(nullptr);
}

TJGlobalObject::~TJGlobalObject()
{
    // The fields are cleared before the references are dropped, so nothing reached while an array
    // is being released can find a pointer to it in this object.
    TJObject* arguments = m_Arguments;
    TJObject* finalizer = m_Finalizer;
    m_Arguments = m_Finalizer = nullptr;
    if (arguments)
        arguments->DecRef();
    if (finalizer)
        finalizer->DecRef();
}

const TJMethodTable* TJGlobalObject::MethodTable() const
{
    // Built once on first use and chained to the base table, so names not found here fall through
    // to TJObject's methods.
    static const TJMethodTable table(kGlobalMethods, TJObject::MethodTable());
    return &table;
}

const TJPropertyTable* TJGlobalObject::PublishedProperties() const
{
    static const TJPropertyTable table(kGlobalProperties, TJObject::PublishedProperties());
    return &table;
}

TJObject* TJGlobalObject::MakeArray(const TJValueList* items)
{
    // The caller receives the array with one reference already taken and owns it. It gets null
    // when there is no engine.
    TJObject* array = Engine() ? Engine()->NewArray(items, false) : nullptr;
    if (array)
        array->IncRef();
    return array;
}

void TJGlobalObject::SetArguments(const TJValueList& args)
{
    // The new array is made before the old one is released, so if creating it throws, m_Arguments
    // keeps its previous array.
    TJObject* fresh = MakeArray(&args);
    TJObject* old = m_Arguments;
    m_Arguments = fresh;
    if (old)
        old->DecRef();
}

std::string TJGlobalObject::GetPlatform() const { return kPlatformName; }

void TJGlobalObject::Write(const std::string& text)
{
    // Without an OnWrite handler, all output is silently dropped.
    if (OnWrite)
        OnWrite(*this, text);
}

void TJGlobalObject::WriteLine(std::string_view text)
{
    if (!OnWrite)
        return;
    // The buffer is taken for the time of the write: a handler that prints again gets one of its own.
    std::string line = std::move(m_Line);
    // assign reuses the capacity of the kept buffer, so a run of short lines does not allocate for
    // each line.
    line.assign(text);
    line += "\r\n";
    OnWrite(*this, line);
    if (line.capacity() <= kKeptLineBuffer) // one very long line does not hold its memory for the rest of the run
        m_Line = std::move(line);
}

std::string TJGlobalObject::ReadInput(bool whole_line, int32_t count)
{
    std::string text;
    // whole_line and count are passed to the handler unchanged. A missing handler and a false
    // return both raise the same file error, so a script cannot tell them apart.
    if (!OnRead || !OnRead(*this, text, whole_line, count))
        RaiseScriptError(kFileError, kReadErrorMessage);
    return text;
}

// ---- Output and input ----

void TJGlobalObject::M_print(TJValueList* args, TJValue& result)
{
    // Arguments are written one after another with no separator. print("a", 1) writes "a" then "1"
    // and returns 1. With no arguments nothing is written and the result is untouched.
    for (int32_t i = 0; i < ArgCount(args); ++i) {
        const TJValue& arg = (*args)[i];
        if (arg.IsString())
            Write(arg.Text());  // no copy of a long text on its way out
        else
            Write(ValueToString(arg));
    }
    if (ArgCount(args) > 0)
        result = (*args)[ArgCount(args) - 1];
}

void TJGlobalObject::M_println(TJValueList* args, TJValue& result)
{
    // Each argument becomes its own line ending in CR LF: println("a", "b") writes "a\r\nb\r\n".
    for (int32_t i = 0; i < ArgCount(args); ++i) {
        const TJValue& arg = (*args)[i];
        if (arg.IsString())
            WriteLine(arg.Text()); // no copy of the text on its way out
        else
            WriteLine(ValueToString(arg));
    }
    if (ArgCount(args) > 0)
        result = (*args)[ArgCount(args) - 1];
}

void TJGlobalObject::M_read(TJValueList* args, TJValue& result)
{
    // The default of -1, like any negative count, means no limit. A handler may return more than
    // asked, and the text is cut afterwards: read(3) with "abcdef" from the handler gives "abc".
    int32_t count = ArgInt(args, 0, -1);
    std::string text = ReadInput(false, count);
    if (count >= 0 && text.size() > static_cast<size_t>(count))
        text.resize(static_cast<size_t>(count));
    result.SetString(std::move(text));
}

// Asks the handler for one whole line, with no count limit.
void TJGlobalObject::M_readln(TJValueList*, TJValue& result) { result.SetString(ReadInput(true, -1)); }

// ---- The run ----

void TJGlobalObject::M_exit(TJValueList* args, TJValue&) { throw EJExit(ArgInt(args, 0, 0)); }

// Without an argument or an eval handler, the result stays undefined and nothing runs.
void TJGlobalObject::M_eval(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0) || !OnEval)
        return;
    OnEval(ValueToString((*args)[0]), result);
}

// These two methods only change the flag; the "terminated" property is where it is read.
void TJGlobalObject::M_eventLoop(TJValueList*, TJValue&) { m_Terminated = false; }

void TJGlobalObject::M_terminate(TJValueList*, TJValue&) { m_Terminated = true; }

// Gives false when no handler is installed, as well as when the handler returns false.
void TJGlobalObject::M_doEvents(TJValueList*, TJValue& result) { result.SetBool(OnDoEvents && OnDoEvents()); }

void TJGlobalObject::M_sleep(TJValueList* args, TJValue& result)
{
    // A negative time is refused before any sleep. The global itself is returned, so calls can be
    // chained.
    int32_t ms = ArgInt(args, 0, 0);
    if (ms < 0)
        throw ERangeError();
    ServiceSleep(Engine(), ms);
    result.SetObject(this);
}

// ---- Tests of values ----

void TJGlobalObject::M_isNull(TJValueList* args, TJValue& result)
{
    // A missing argument is neither null nor undefined here: isUndefined() with no arguments gives
    // false.
    result.SetBool(HasArg(args, 0) && (*args)[0].IsNull());
}

void TJGlobalObject::M_isUndefined(TJValueList* args, TJValue& result)
{
    result.SetBool(HasArg(args, 0) && (*args)[0].IsUndefined());
}

// ---- The engine's identity ----

void TJGlobalObject::M_scriptEngine(TJValueList*, TJValue& result) { result.SetString(kEngineName); }

void TJGlobalObject::M_scriptEngineVersion(TJValueList*, TJValue& result) { result.SetString(kEngineVersion); }

void TJGlobalObject::M_scriptEngineMajorVersion(TJValueList*, TJValue& result)
{
    result.SetInteger(kEngineMajorVersion);
}

void TJGlobalObject::M_scriptEngineMinorVersion(TJValueList*, TJValue& result)
{
    result.SetDouble(kEngineMinorVersion);
}

void TJGlobalObject::M_scriptEngineBuildVersion(TJValueList*, TJValue& result)
{
    result.SetInteger(kEngineBuildVersion);
}

// With no engine, the global reports itself as a console application.
void TJGlobalObject::M_isConsole(TJValueList*, TJValue& result) { result.SetBool(!Engine() || Engine()->Services().ConsoleApplication); }

// ---- Percent-encoding ----

void TJGlobalObject::M_escape(TJValueList* args, TJValue& result)
{
    // Like the other encoding methods, escape leaves the result undefined without an argument and
    // converts any value to text before encoding.
    if (HasArg(args, 0))
        result.SetString(FormEncode(ValueToString((*args)[0])));
}

void TJGlobalObject::M_unescape(TJValueList* args, TJValue& result)
{
    if (HasArg(args, 0))
        result.SetString(FormDecode(ValueToString((*args)[0])));
}

void TJGlobalObject::M_encodeURI(TJValueList* args, TJValue& result)
{
    if (HasArg(args, 0))
        result.SetString(AddressEncode(ValueToString((*args)[0])));
}

void TJGlobalObject::M_encodeURIComponent(TJValueList* args, TJValue& result)
{
    if (HasArg(args, 0))
        result.SetString(ComponentEncode(ValueToString((*args)[0])));
}

void TJGlobalObject::M_decodeURI(TJValueList* args, TJValue& result)
{
    if (HasArg(args, 0))
        result.SetString(PlainDecode(ValueToString((*args)[0])));
}

// ---- Numbers ----

// No value passes as finite here, whatever its kind.
void TJGlobalObject::M_isFinite(TJValueList*, TJValue& result) { result.SetBool(false); }

void TJGlobalObject::M_isNaN(TJValueList* args, TJValue& result)
{
    if (HasArg(args, 0))
        result.SetBool((*args)[0].IsNaN());
}

void TJGlobalObject::M_parseFloat(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0))
        return;
    const TJValue& v = (*args)[0];
    // Only values IsNumeric accepts are converted; every other value gives NaN.
    if (IsNumeric(v))
        result.SetDouble(ValueToNumber(v));
    else
        result.SetNaN();
}

void TJGlobalObject::M_parseInt(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0))
        return;
    const TJValue& v = (*args)[0];
    if (!IsNumeric(v)) {
        result.SetNaN();
        return;
    }
    // A number no 32-bit integer can hold is not a number to parse, rather than the end of the script.
    try {
        result.SetInteger(ValueToInt32(v));
    } catch (const ERangeError&) {
        result.SetNaN();
    }
}

// ---- Formatting ----

void TJGlobalObject::M_format(TJValueList* args, TJValue& result) { FormatCall(args, result); }

void TJGlobalObject::M_printf(TJValueList* args, TJValue& result)
{
    // The formatted text is both written and returned as the result.
    FormatCall(args, result);
    Write(ValueToString(result));
}

void TJGlobalObject::M_printfln(TJValueList* args, TJValue& result)
{
    FormatCall(args, result);
    WriteLine(ValueToString(result));
}

void TJGlobalObject::M_formatFloat(TJValueList* args, TJValue& result)
{
    // Argument 0 is the picture and argument 1 the number. With fewer than two arguments the
    // result is undefined and nothing is formatted.
    if (HasArg(args, 1))
        result.SetString(FormatFloatPicture(ValueToString((*args)[0]), ValueToNumber((*args)[1])));
}

// ---- Dialogs ----

void TJGlobalObject::M_alert(TJValueList* args, TJValue& result)
{
    // The box is shown only when there is a text, but the global is returned either way, so alert
    // can be chained.
    if (HasArg(args, 0))
        Dialogs().MessageBox(ApplicationTitle(), ValueToString((*args)[0]), kAlertStyle);
    result.SetObject(this);
}

void TJGlobalObject::M_confirm(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0))
        return;
    int32_t answer = Dialogs().MessageBox(ApplicationTitle(), ValueToString((*args)[0]), kConfirmStyle);
    result.SetBool(answer != mrCancel);
}

void TJGlobalObject::M_msgBox(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0))
        return;
    std::string text = ValueToString((*args)[0]);
    // A missing style defaults to 0, and a negative one raises a range error before any dialog
    // opens. The caption defaults to the application title. The dialog's answer is returned as an
    // integer.
    int32_t style = ArgInt(args, 1, 0);
    if (style < 0)
        throw ERangeError();
    std::string caption = ArgString(args, 2, ApplicationTitle());
    result.SetInteger(Dialogs().MessageBox(caption, text, style));
}

void TJGlobalObject::M_prompt(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0))
        return;
    // Argument 1 is the initial text, empty when absent, and InputQuery edits it in place. Cancel
    // gives null, which a script can tell apart from an empty answer.
    std::string value = ArgString(args, 1);
    if (Dialogs().InputQuery(ApplicationTitle(), ValueToString((*args)[0]), value))
        result.SetString(std::move(value));
    else
        result.SetNull();
}

void TJGlobalObject::M_textArea(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0))
        return;
    // The default text is the text area's one line, so it comes back with the line's CR LF.
    std::string value = ArgString(args, 1);
    // An empty default gets no CR LF, so the area opens empty rather than with one blank line.
    if (!value.empty())
        value += "\r\n";
    if (Dialogs().TextArea(ApplicationTitle(), ValueToString((*args)[0]), value))
        result.SetString(std::move(value));
    else
        result.SetNull();
}

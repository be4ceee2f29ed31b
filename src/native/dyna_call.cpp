// dyna_call.cpp - the script class "DynaCall": registering exports and calling them through libffi.
#include "native/dyna_call.h"

#include <ffi.h>

#include <cstring>
#include <vector>

#include "core/args.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/value_list.h"
#include "host/string_buffer_object.h"
#include "native/native_values.h"
#include "native/struct_object.h"
#include "platform/codepage.h"

namespace {

// The error kinds and fixed texts of native calls.
constexpr const char* kLoadError = "EDLLLoadError";
// The kinds passed to RaiseScriptError: kLoadError for register failures, kCallError for failures
// at call time.
constexpr const char* kCallError = "EDynaCallError";
constexpr const char* kRegisterErrorText = "register error: ";
constexpr const char* kArgumentsFlagText = "arguments flag error";
constexpr const char* kUnloadedText = "library unloaded: ";
constexpr const char* kPrepareText = "call preparation failed: ";

// Library names of the other platform's examples that mean one library here without doubt.
struct TLibraryAlias {
    const char* Name;
    const char* Library;
};
// Consulted only after the script's name fails to open as given, and compared against the name
// lowercased.
constexpr TLibraryAlias kLibraryAliases[] = {
    {"msvcrt.dll", "libc.so.6"},
};

constexpr TJMethodEntry<TJDynaCallObject> kDynaCallMethods[] = {
    {"postMessage", &TJDynaCallObject::M_postMessage},
    {"register", &TJDynaCallObject::M_register},
    {"sendMessage", &TJDynaCallObject::M_sendMessage},
};

TDynamicLibrary OpenByScriptName(const std::string& name)
{
    // The name as given comes first, then a case-insensitive alias lookup, so "MSVCRT.DLL" opens
    // libc.so.6. The result is null when neither opens.
    if (TDynamicLibrary library = OpenDynamicLibrary(name))
        return library;
    std::string lower = LowerAscii(name);
    for (const TLibraryAlias& alias : kLibraryAliases)
        if (lower == alias.Name)
            return OpenDynamicLibrary(alias.Library);
    return nullptr;
}

// One argument's storage: the value handed over (or the temporary an address letter points at).
union TSlot {
    // Every slot is eight bytes and is zeroed through I64 before use, so the member libffi reads
    // for the argument's type holds the value.
    uint8_t U8;
    int16_t I16;
    int32_t I32;
    int64_t I64;
    float F;
    double D;
    const void* P;
};

int16_t ShortArgument(const TJValue& value)
{
    int64_t number = ValueToNativeInt(value);
    // Range-checked rather than truncated: 40000 raises ERangeError instead of wrapping.
    if (number < INT16_MIN || number > INT16_MAX)
        throw ERangeError();
    return static_cast<int16_t>(number);
}

// The record a Struct argument passes by address when it is large enough for the width, else null.
TJStructObject* RecordArgument(const TJValue& value, int32_t width)
{
    auto* record = dynamic_cast<TJStructObject*>(value.ObjectValue());
    // Null when the value is not a Struct or is smaller than the width, so a 2-byte record under
    // letter '4' falls back to a temporary.
    return record && record->SizeOf() >= width ? record : nullptr;
}

// What the callee returns in the integer register, or as a float or double.
enum class TResultKind { kInteger, kFloat, kDouble };

} // namespace

TJDynaCallObject::TJDynaCallObject(TJBaseEngine* engine) : TJObject(engine) { SetScriptClassName("DynaCall"); }

TJDynaCallObject::~TJDynaCallObject()
{
    // Closes each library that register opened; a cached handle is closed only here.
    for (auto& entry : m_Libraries)
        CloseDynamicLibrary(entry.second);
}

const TJMethodTable* TJDynaCallObject::MethodTable() const
{
    static const TJMethodTable table(kDynaCallMethods, TJObject::MethodTable());
    return &table;
}

void TJDynaCallObject::M_register(TJValueList* args, TJValue& result)
{
    // The arguments are the library name, the function name, then option strings such as "i=ll",
    // "f=8" or "r=l".
    std::string library_name = ArgString(args, 0);
    std::string name = ArgString(args, 1);
    if (library_name.empty() || name.empty())
        RaiseScriptError(kLoadError, kRegisterErrorText + library_name + " " + name);
    TDynaDeclare declare;
    for (int32_t k = 2; k < ArgCount(args); ++k) {
        // Options are lowercased whole, values included; entries shorter than two characters or
        // without '=' as the second character are skipped, and a repeated key keeps its last
        // value.
        std::string text = LowerAscii(ValueToString((*args)[k]));
        if (text.size() < 2 || text[1] != '=')
            continue;
        if (text[0] == 'i')
            declare.ArgTypes = text.substr(2);
        else if (text[0] == 'f')
            declare.CallConv = text.substr(2);
        else if (text[0] == 'r')
            declare.ResultType = text.substr(2);
    }

    // Libraries are cached by the exact name the script gave. loaded_now records whether this call
    // opened the handle, so only a fresh handle is closed when the symbol is missing, and the
    // cache never gains a handle without a found symbol.
    bool loaded_now = false;
    auto found = m_Libraries.find(library_name);
    TDynamicLibrary library;
    if (found != m_Libraries.end()) {
        library = found->second;
    } else {
        library = OpenByScriptName(library_name);
        if (!library)
            RaiseScriptError(kLoadError, library_name);
        loaded_now = true;
    }
    void* entry = FindDynamicSymbol(library, name);
    // Falls back to the name with "A" appended; the member is still stored under the name the
    // script gave.
    if (!entry)
        entry = FindDynamicSymbol(library, name + "A");
    if (!entry) {
        if (loaded_now)
            CloseDynamicLibrary(library);
        RaiseScriptError(kLoadError, name);
    }
    if (loaded_now)
        m_Libraries.emplace(library_name, library);

    declare.Entry = entry;
    TJFunctionRef function = NewFunction();
    function->SetName(name);
    function->SetFuncType(ftDllFunction);
    function->GetDynaDeclare() = std::move(declare);
    function->SetOwner(this);
    // The function becomes a member of this object under the export's name, and register's result
    // is the object itself.
    SetMemberDirect(name, TJValue::Function(function.Get()));
    result.SetObject(this);
}

// There is no window system in this layer: messages have nowhere to go, and the results are the ones of a
// message nobody handled.
void TJDynaCallObject::M_sendMessage(TJValueList*, TJValue& result) { result.SetInteger(0); }

void TJDynaCallObject::M_postMessage(TJValueList*, TJValue& result) { result.SetBool(false); }

void CallDynaFunction(IJFunction& function, TJValueList* args, TJValue& result)
{
    // A function whose owner is gone raises an error before any argument is converted.
    if (!function.GetOwner())
        RaiseScriptError(kCallError, kUnloadedText + function.GetName());
    const TDynaDeclare& declare = function.GetDynaDeclare();
    const std::string& letters = declare.ArgTypes;
    // Each letter of ArgTypes is one argument, in order; script arguments beyond the letters are
    // not passed.
    size_t count = letters.size();

    // All vectors are sized before the loop and never resized, and texts and wide_texts hold at
    // most one entry per argument, so every pointer stored in values or slot.P stays valid up to
    // ffi_call.
    std::vector<TSlot> slots(count), temporaries(count);
    std::vector<void*> values(count);
    std::vector<ffi_type*> types(count);
    std::vector<std::string> texts;
    std::vector<std::u16string> wide_texts;
    texts.reserve(count);
    wide_texts.reserve(count);

    for (size_t k = 0; k < count; ++k) {
        TJValue value = ArgValue(args, static_cast<int32_t>(k));
        // Undefined is treated as null, so a missing string argument is passed as a null pointer.
        if (value.IsUndefined())
            value.SetNull();
        bool empty = value.IsNull();
        TSlot& slot = slots[k];
        TSlot& temporary = temporaries[k];
        slot.I64 = 0;
        temporary.I64 = 0;
        values[k] = &slot;
        switch (letters[k]) {
        case 'c':
            slot.U8 = ValueToByte(value);
            types[k] = &ffi_type_uint8;
            break;
        case 't':
            slot.I16 = ShortArgument(value);
            types[k] = &ffi_type_sint16;
            break;
        case 'b':
        case 'h':
        case 'l':
        case 'u':
            // These four letters all pass a signed 32-bit value, cast without a range check.
            slot.I32 = static_cast<int32_t>(ValueToNativeInt(value));
            types[k] = &ffi_type_sint32;
            break;
        case 'i':
            slot.I64 = ValueToNativeInt(value);
            types[k] = &ffi_type_sint64;
            break;
        case 'p':
            // The number is taken as an address as it stands.
            slot.P = reinterpret_cast<const void*>(static_cast<intptr_t>(ValueToNativeInt(value)));
            types[k] = &ffi_type_pointer;
            break;
        case 'f':
            slot.F = static_cast<float>(ValueToNumber(value));
            types[k] = &ffi_type_float;
            break;
        case 'd':
            slot.D = ValueToNumber(value);
            types[k] = &ffi_type_double;
            break;
        case '1':
        case '2':
        case '4': {
            // The digit is the width in bytes. A Struct that is large enough passes its own data;
            // otherwise the value is converted into the temporary of that width and its address is
            // passed, and whatever the callee writes there is not read back.
            int32_t width = letters[k] - '0';
            types[k] = &ffi_type_pointer;
            if (TJStructObject* record = RecordArgument(value, width)) {
                slot.P = record->Data();
                break;
            }
            if (width == 1)
                temporary.U8 = ValueToByte(value);
            else if (width == 2)
                temporary.I16 = ShortArgument(value);
            else
                temporary.I32 = static_cast<int32_t>(ValueToNativeInt(value));
            slot.P = &temporary;
            break;
        }
        case 's':
            types[k] = &ffi_type_pointer;
            if (empty) {
                slot.P = nullptr;
            } else if (auto* buffer = dynamic_cast<TJStringBufferObject*>(value.ObjectValue())) {
                slot.P = buffer->Buffer().data(); // terminated by the string's own NUL after its last byte
            } else if (auto* record = dynamic_cast<TJStructObject*>(value.ObjectValue())) {
                slot.P = record->Data();
            } else {
                // Any other value is converted to a string, and texts keeps that string alive for
                // the call.
                texts.push_back(ValueToString(value));
                slot.P = texts.back().c_str();
            }
            break;
        case 'w':
            types[k] = &ffi_type_pointer;
            if (empty) {
                slot.P = nullptr;
            } else {
                // Converted from CP932 to UTF-16; the u16string's terminator ends the text.
                wide_texts.push_back(Cp932ToUtf16(ValueToString(value)));
                slot.P = wide_texts.back().c_str();
            }
            break;
        case 'a':
        case 'k':
            types[k] = &ffi_type_pointer;
            slot.P = value.DispatchValue();
            break;
        default:
            // An unknown argument letter raises an error before the function is called.
            RaiseScriptError(kCallError, kArgumentsFlagText);
        }
    }

    // The float and double flags pick the result register; so do the float and double result letters, since
    // here the two are returned where an integer result is not.
    const std::string& flags = declare.CallConv;
    // Only the first letter of ResultType counts; an empty one gives '\0', which ends in the null
    // result.
    char result_letter = declare.ResultType.empty() ? '\0' : declare.ResultType[0];
    TResultKind kind = TResultKind::kInteger;
    // Flag '4' forces float and flag '8' forces double; without either, result letter 'f' or 'd'
    // decides. With flags "8" and letter 'f' the result is read as a double; with no flags and
    // letter 'l' it is an integer.
    if (flags.find('4') != std::string::npos || (flags.find('8') == std::string::npos && result_letter == 'f'))
        kind = TResultKind::kFloat;
    else if (flags.find('8') != std::string::npos || result_letter == 'd')
        kind = TResultKind::kDouble;
    // Integer results are read as 64-bit, so pointer and 'i' results keep their upper half.
    ffi_type* result_type = kind == TResultKind::kFloat    ? &ffi_type_float
                            : kind == TResultKind::kDouble ? &ffi_type_double
                                                           : &ffi_type_sint64;

    ffi_cif cif;
    if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(count), result_type, types.data()) != FFI_OK)
        RaiseScriptError(kCallError, kPrepareText + function.GetName());
    union {
        ffi_arg Integer;
        float Float;
        double Double;
        unsigned char Bytes[16];
    } returned;
    // Zeroed, so any bytes libffi does not write read as 0.
    std::memset(&returned, 0, sizeof returned);
    ffi_call(&cif, FFI_FN(declare.Entry), &returned, values.data());

    int64_t integer = 0;
    double number = 0;
    if (kind == TResultKind::kFloat)
        number = returned.Float;
    else if (kind == TResultKind::kDouble)
        number = returned.Double;
    else
        integer = static_cast<int64_t>(returned.Integer);
    // A floating result under a non-floating letter is converted to an integer first, so 'b', 'l'
    // and the other integer letters still apply.
    if (kind != TResultKind::kInteger && result_letter != 'f' && result_letter != 'd')
        integer = ValueToNativeInt(TJValue::Double(number));

    switch (result_letter) {
    case 'b':
        // Only the low 32 bits are tested: 0x100000000 gives false.
        result.SetBool(static_cast<int32_t>(integer) != 0);
        break;
    case 'c':
    case 'h':
    case 'l':
    case 'p':
    case 't':
    case 'u':
        // 'p' keeps all 64 bits; the other letters are truncated to 32.
        if (result_letter == 'p')
            result = NativeIntToValue(integer);
        else
            result.SetInteger(static_cast<int32_t>(integer));
        break;
    case 'i':
        // 'i' is range-checked instead: a 64-bit result outside int32 raises ERangeError.
        if (integer < INT32_MIN || integer > INT32_MAX)
            throw ERangeError();
        result.SetInteger(static_cast<int32_t>(integer));
        break;
    case 'f':
    case 'd':
        result = TJValue::Double(kind == TResultKind::kInteger ? static_cast<double>(integer) : number);
        break;
    case 's': {
        // The returned pointer is read as a NUL-terminated string and copied; null gives an empty
        // string.
        const char* text = reinterpret_cast<const char*>(static_cast<intptr_t>(integer));
        result.SetString(text ? std::string(text) : std::string());
        break;
    }
    case 'w': {
        const char16_t* text = reinterpret_cast<const char16_t*>(static_cast<intptr_t>(integer));
        // UTF-16 text is converted to CP932; null gives an empty string.
        result.SetString(text ? Utf16ToCp932(std::u16string_view(text)) : std::string());
        break;
    }
    default:
        // No result text, an interface pointer (there are no automation objects to wrap it in here), or an
        // unknown letter.
        result.SetNull();
    }
}

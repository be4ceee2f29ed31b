// json_object.cpp - the script class "JSON".
#include "builtins/json_object.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "builtins/array_object.h"
#include "builtins/date_object.h"
#include "core/args.h"
#include "core/base_engine.h"
#include "core/errors.h"
#include "core/object_ref.h"
#include "core/value_list.h"
#include "platform/codepage.h"
#include "text/json.h"

namespace {

// Every JSON failure is raised under this error class; a parse failure's message is kParseError
// followed by the parser's own text.
constexpr const char* kJSONError = "EJSONError";
constexpr const char* kParseError = "parse error: ";
constexpr const char* kCyclicValue = "stringify error: the value contains itself";
// Caps the indent both ways: a number of blanks is clamped to it and a text indent is cut to this
// many bytes.
constexpr int kMaxIndent = 10;

constexpr TJMethodEntry<TJJSONObject> kJSONMethods[] = {
    {"parse", &TJJSONObject::M_parse},
    {"stringify", &TJJSONObject::M_stringify},
};

// Used by parse to choose the text's encoding: an all-ASCII text never counts as UTF-8, so it is
// read as CP932 with no conversion.
bool HasHighByte(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// ---- parse ----

class TValueBuilder
{
public:
    // Turns a parsed TJson tree into engine values; utf8 makes every string and member name go
    // from UTF-8 to CP932 on the way.
    TValueBuilder(TJBaseEngine* engine, bool utf8) : m_Engine(engine), m_Utf8(utf8) {}

    TJValue Build(const TJson& json)
    {
        // Build recurses once per nesting level, so the native stack is checked at every level.
        CheckNativeStack();
        switch (json.Kind()) {
        case TJson::TKind::Null:
            return TJValue::Null();
        case TJson::TKind::Bool:
            return TJValue::Bool(json.BoolValue());
        case TJson::TKind::Number: {
            double number = json.NumberValue();
            // Example: "42" becomes integer 42, while "42.0", "1e3" and "3000000000" become
            // doubles (fraction, exponent, or outside 32 bits).
            if (json.IsIntegerText() && number >= INT32_MIN && number <= INT32_MAX)
                return TJValue::Integer(static_cast<int32_t>(number));
            return TJValue::Double(number);
        }
        case TJson::TKind::String:
            return TJValue::String(Text(json.Text()));
        case TJson::TKind::Array: {
            TJArrayObject* array = TJArrayObject::New(m_Engine);
            // Keeps the new array held while its items are built, which can raise, and leaves its
            // count with the returned value.
            TJObjectRef hold(array, TJObjectRef::kHandToCaller);
            // Makes room for every item once, before any append.
            array->CheckRoom(0, static_cast<int64_t>(json.Items().size()));
            for (const TJson& item : json.Items())
                array->Append(Build(item));
            return TJValue::Object(array);
        }
        case TJson::TKind::Object: {
            TJObject* object = NewObject<TJObject>(m_Engine, true);
            TJObjectRef hold(object, TJObjectRef::kHandToCaller);
            for (const auto& [name, member] : json.Members())
                object->SetMember(Text(name), Build(member), nullptr, true);
            return TJValue::Object(object);
        }
        }
        // Reached only for a kind outside the cases above; gives undefined.
        return TJValue();
    }

private:
    // Strings are converted only when parse judged the whole text to be UTF-8.
    std::string Text(const std::string& text) const { return m_Utf8 ? Utf8ToCp932(text) : text; }

    TJBaseEngine* m_Engine;
    bool m_Utf8;
};

// The reviver's walk: each member and item is replaced by what the reviver gives for it (undefined removes a
// member), deepest first, and last the whole value under the key "".
class TReviver
{
public:
    TReviver(TJBaseEngine* engine, const TJValue& reviver) : m_Engine(engine), m_Reviver(reviver) {}

    // Children are revived before their parent, and the reviver is called as (key, value) with
    // holder as its this.
    TJValue Walk(TJObject* holder, const std::string& key, const TJValue& value)
    {
        CheckNativeStack();
        if (TJObject* object = value.ObjectValue()) {
            // Holds the object while reviver calls run, since a reviver may drop the other
            // references to it.
            TJObjectRef hold(object, TJObjectRef::kRestore);
            if (object->IsArrayClass()) {
                // The length is read again on each pass, so a reviver that resizes the array
                // changes how many items are visited.
                for (int32_t i = 0; i < object->GetLength(); ++i) {
                    TJValue item;
                    object->GetItem(i, item);
                    std::string index = std::to_string(i);
                    // Items go back under their decimal index; unlike object members, an undefined
                    // result is stored rather than removed.
                    object->SetMember(index, Walk(object, index, item), nullptr, true);
                }
            } else {
                // Names are taken before the walk so that removing members inside the loop does
                // not disturb the list.
                std::vector<std::string> names;
                object->GetPropertyNames(names);
                for (const std::string& name : names) {
                    TJValue member;
                    // A member removed by an earlier reviver call reads as absent and is skipped.
                    if (!object->GetValue(name, member, nullptr))
                        continue;
                    TJValue revived = Walk(object, name, member);
                    if (revived.IsUndefined())
                        object->RemoveKey(name);
                    else
                        object->SetMember(name, revived, nullptr, true);
                }
            }
        }
        TJValueList args;
        args.AddString(key);
        args.Add(value);
        TJValue result;
        m_Engine->CallValue(m_Reviver, &args, result, holder);
        return result;
    }

private:
    TJBaseEngine* m_Engine;
    // Only a reference: a TReviver must not outlive the caller's reviver value, which M_parse
    // keeps for the whole call.
    const TJValue& m_Reviver;
};

// ---- stringify ----

// A date as other engines write it in JSON: ISO 8601 in UTC with milliseconds; null for a time gmtime cannot split.
TJson DateText(TJDateObject* date)
{
    TJValue time;
    date->M_getTime(nullptr, time);
    double ms = ValueToNumber(time);
    if (!std::isfinite(ms))
        return TJson();
    // floor keeps negative times right: -1 ms gives seconds -1 and a millisecond part of 999,
    // written "1969-12-31T23:59:59.999Z".
    double seconds = std::floor(ms / 1000);
    time_t t = static_cast<time_t>(seconds);
    tm parts{};
    // gmtime_r fails for times outside the platform's range, and the date is then written as null.
    if (!gmtime_r(&t, &parts))
        return TJson();
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the corrections.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(ms - seconds * 1000));
    return TJson::String(text);
}

class TJsonBuilder
{
public:
    // A function replacer is called for every value; an array replacer gives the only member names
    // to write; any other replacer is ignored.
    TJsonBuilder(TJBaseEngine* engine, const TJValue& replacer) : m_Engine(engine)
    {
        if (replacer.IsFunction()) {
            // Keeps the replacer's address, so the builder must not outlive the caller's value.
            m_Replacer = &replacer;
        } else if (TJObject* list = replacer.ObjectValue(); list && list->IsArrayClass()) {
            m_HasNames = true;
            for (int32_t i = 0; i < list->GetLength(); ++i) {
                TJValue name;
                list->GetItem(i, name);
                // Only strings, numbers and their object forms are taken, duplicates dropped in
                // first-seen order: ["a", 1, "a", true] gives "a", "1".
                if (name.IsString() || name.IsInteger() || name.IsDouble() || IsStringLike(name) ||
                    IsNumberObject(name)) {
                    std::string text = ValueToString(name);
                    if (std::find(m_Names.begin(), m_Names.end(), text) == m_Names.end())
                        m_Names.push_back(std::move(text));
                }
            }
        }
    }

    // The JSON form of the value found under key in holder; false when the value has none (left out).
    bool Build(TJObject* holder, const std::string& key, TJValue value, TJson& out)
    {
        CheckNativeStack();
        if (m_Replacer) {
            TJValueList args;
            args.AddString(key);
            args.Add(value);
            TJValue replaced;
            // The replacer runs before the kind is looked at, so whatever it returns is what gets
            // written.
            m_Engine->CallValue(*m_Replacer, &args, replaced, holder);
            value = replaced;
        }
        switch (value.Kind()) {
        case vtNull:
            out = TJson();
            return true;
        case vtBool:
            out = TJson::Bool(value.BoolValue());
            return true;
        case vtInteger:
            out = TJson::Number(value.IntValue(), true);
            return true;
        case vtDouble:
            out = TJson::Number(value.NumberValue()); // written as null unless finite
            return true;
        case vtNaN:
        case vtInfinity:
            out = TJson(); // JSON has no form for them
            return true;
        case vtString:
            out = TJson::String(value.Text());
            return true;
        case vtObject:
            // An object value with no object behind it is written as null.
            return value.ObjectValue() ? BuildObject(value.ObjectValue(), out) : (out = TJson(), true);
        default:
            // false makes an object leave the member out and an array write null in its place.
            return false; // undefined, functions, automation objects
        }
    }

private:
    bool BuildObject(TJObject* object, TJson& out)
    {
        TJValue plain(TJValue::Object(object));
        if (IsStringLike(plain)) {
            out = TJson::String(ValueToString(plain));
            return true;
        }
        // A wrapper is written as its primitive, built again with key "" and no holder, so a
        // function replacer is called a second time for it.
        if (IsNumberObject(plain) || object->ScriptClassName() == "Boolean") {
            TJValue primitive;
            object->ValueOf(primitive);
            return Build(nullptr, std::string(), primitive, out);
        }
        if (auto* date = dynamic_cast<TJDateObject*>(object)) {
            out = DateText(date);
            return true;
        }
        // m_Open holds only the chain of objects being written, so one object reached twice side
        // by side is allowed; only one inside itself raises.
        if (std::find(m_Open.begin(), m_Open.end(), object) != m_Open.end())
            RaiseScriptError(kJSONError, kCyclicValue);
        m_Open.push_back(object);
        TJObjectRef hold(object, TJObjectRef::kRestore); // a replacer may drop the last other holder
        if (object->IsArrayClass()) {
            out = TJson::Array();
            for (int32_t i = 0; i < object->GetLength(); ++i) {
                TJValue item;
                object->GetItem(i, item);
                TJson json;
                // Items with no JSON form become null, which keeps the later items at their
                // indices.
                if (!Build(object, std::to_string(i), item, json))
                    json = TJson();
                out.Add(std::move(json));
            }
        } else {
            out = TJson::Object();
            std::vector<std::string> names;
            // With an array replacer its names, in its order, are used for every nested object;
            // names an object lacks are skipped by GetValue.
            if (m_HasNames)
                names = m_Names;
            else
                object->GetPropertyNames(names);
            for (const std::string& name : names) {
                TJValue member;
                if (!object->GetValue(name, member, nullptr))
                    continue;
                TJson json;
                if (Build(object, name, member, json))
                    out.AddMember(name, std::move(json));
            }
        }
        m_Open.pop_back();
        return true;
    }

    TJBaseEngine* m_Engine;
    const TJValue* m_Replacer = nullptr;
    bool m_HasNames = false;
    std::vector<std::string> m_Names;
    std::vector<TJObject*> m_Open; // the objects being written, outermost first
};

// Examples: 4 gives four blanks, 12 gives ten, -3 gives none, 2.7 gives two (the cast truncates);
// the text "--" is kept and a 15-byte text is cut to 10.
std::string IndentOf(const TJValueList* args, int32_t index)
{
    if (!HasArg(args, index))
        return std::string();
    const TJValue& space = (*args)[index];
    if (space.IsInteger() || space.IsDouble() || IsNumberObject(space))
        return std::string(static_cast<size_t>(std::clamp<double>(ValueToNumber(space), 0, kMaxIndent)), ' ');
    if (IsStringLike(space))
        return ValueToString(space).substr(0, kMaxIndent);
    return std::string();
}

} // namespace

TJJSONObject::TJJSONObject(TJBaseEngine* engine) : TJObject(engine) { SetScriptClassName("JSON"); }

const TJMethodTable* TJJSONObject::MethodTable() const
{
    static const TJMethodTable table(kJSONMethods, TJObject::MethodTable());
    return &table;
}

void TJJSONObject::M_parse(TJValueList* args, TJValue& result)
{
    std::string holder;
    std::string_view text = ArgText(args, 0, holder);
    TJsonOptions options;
    // UTF-8 only when a high byte is present and the whole text is valid UTF-8; otherwise the
    // parser reads CP932.
    bool utf8 = HasHighByte(text) && IsValidUtf8(text);
    options.Cp932 = !utf8;
    // The outermost value counts as depth 0, so this allows kMaxNesting levels in all.
    options.MaxDepth = kMaxNesting - 1; // the depth of the outermost value is 0
    TJson json;
    std::string error;
    if (!TJson::Parse(text, options, json, error))
        RaiseScriptError(kJSONError, kParseError + error);
    result = TValueBuilder(Engine(), utf8).Build(json);
    TJValue reviver = ArgValue(args, 1);
    if (reviver.IsFunction()) {
        // The reviver's last call, for the whole value, gets a new holder whose "" member is that
        // value as its this.
        TJObject* root = NewObject<TJObject>(Engine(), true);
        TJObjectRef hold(root, TJObjectRef::kRelease);
        root->SetMember("", result, nullptr, true);
        result = TReviver(Engine(), reviver).Walk(root, "", result);
    }
}

void TJJSONObject::M_stringify(TJValueList* args, TJValue& result)
{
    // The result stays undefined when there is no argument or the value has no JSON form.
    result.SetUndefined();
    if (!HasArg(args, 0))
        return;
    TJValue replacer = ArgValue(args, 1);
    TJsonBuilder builder(Engine(), replacer);
    TJson json;
    TJObject* root = nullptr;
    if (replacer.IsFunction()) { // the replacer sees the value first under the key "" of a new holder
        root = NewObject<TJObject>(Engine(), true);
        root->SetMember("", (*args)[0], nullptr, true);
    }
    // Ties the count of the holder made for a function replacer to this scope; with no replacer,
    // root is null.
    TJObjectRef hold(root, TJObjectRef::kRelease);
    if (!builder.Build(root, std::string(), (*args)[0], json))
        return;
    TJsonOptions options;
    // The output stays CP932 like every engine string.
    options.Cp932 = true;
    options.Indent = IndentOf(args, 2);
    result = TJValue::String(json.Write(options));
}

bool JsonTextOf(TJBaseEngine* engine, const TJValue& value, std::string& text)
{
    TJsonBuilder builder(engine, TJValue());
    TJson json;
    try {
        // Any EJThrow raised while building, such as a value that contains itself, gives false;
        // other exceptions pass through.
        if (!builder.Build(nullptr, std::string(), value, json))
            return false;
    } catch (const EJThrow&) {
        return false;
    }
    TJsonOptions options;
    options.Cp932 = true;
    text = json.Write(options);
    return true;
}

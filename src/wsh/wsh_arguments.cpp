// wsh_arguments.cpp - WScript.Arguments, Named and Unnamed.
#include "wsh/wsh_arguments.h"

#include "core/args.h"
#include "core/errors.h"

namespace {

constexpr TJMethodEntry<TJWshNamedObject> kNamedMethods[] = {
    {"Exists", &TJWshNamedObject::M_Exists},
    {"Item", &TJWshNamedObject::M_Item},
};
// Count and Length both read the same getter, so they always agree.
constexpr TJPropertyEntry kNamedProperties[] = {
    IntProperty<&TJWshNamedObject::GetCount>("Count"),
    IntProperty<&TJWshNamedObject::GetCount>("Length"),
};

constexpr TJMethodEntry<TJWshUnnamedObject> kUnnamedMethods[] = {
    {"Item", &TJWshUnnamedObject::M_Item},
};
constexpr TJPropertyEntry kUnnamedProperties[] = {
    IntProperty<&TJWshUnnamedObject::GetCount>("Count"),
};

constexpr TJMethodEntry<TJWshArgumentsObject> kArgumentsMethods[] = {
    {"Item", &TJWshArgumentsObject::M_Item},
    {"ShowUsage", &TJWshArgumentsObject::M_ShowUsage},
};
constexpr TJPropertyEntry kArgumentsProperties[] = {
    IntProperty<&TJWshArgumentsObject::GetCount>("Count"),
    ObjectProperty<&TJWshArgumentsObject::GetNamed>("Named"),
    ObjectProperty<&TJWshArgumentsObject::GetUnnamed>("Unnamed"),
};

// Item (i) of the arrays: the element, read as a subscript.
void ArrayItem(TJObject& array, TJValueList* args, TJValue& result)
{
    // The index goes through ArgString, so a number is looked up by its text form as a member
    // name.
    array.GetMember(ArgString(args, 0), true, result, nullptr);
}

} // namespace

bool SplitNamedArgument(const std::string& text, std::string& name, std::string& value)
{
    // The slash may be anywhere in the text. For example, "/a:1" gives name "a" and value "1", and
    // "x/a:" gives name "a" with an empty value. For "//x:1" the first slash already finds a
    // colon, so the name is "/x".
    for (size_t slash = text.find('/'); slash != std::string::npos; slash = text.find('/', slash + 1)) {
        size_t colon = text.find(':', slash + 1);
        if (colon == std::string::npos)
            return false; // no colon after this slash, so none after a later one
        // A colon right after the slash would give an empty name, so the next slash is tried
        // instead. For example, "/:x" has no later slash and is not named.
        if (colon > slash + 1) {
            name = text.substr(slash + 1, colon - slash - 1);
            value = text.substr(colon + 1);
            return true;
        }
    }
    return false;
}

// ---- Named ----

TJWshNamedObject::TJWshNamedObject(TJBaseEngine* engine) : TJObject(engine) { SetScriptClassName("WshNamed"); }

const TJMethodTable* TJWshNamedObject::MethodTable() const
{
    static const TJMethodTable table(kNamedMethods, TJObject::MethodTable());
    return &table;
}

const TJPropertyTable* TJWshNamedObject::PublishedProperties() const
{
    static const TJPropertyTable table(kNamedProperties, TJObject::PublishedProperties());
    return &table;
}

void TJWshNamedObject::GetPropertyNames(std::vector<std::string>& list)
{
    // Lists only keys with string values, the same filter GetCount uses.
    GetKeyNames(list, KindBit(vtString), 0);
}

void TJWshNamedObject::Empty() { ClearMembers(); }

void TJWshNamedObject::Set(const std::string& name, const std::string& value)
{
    // A repeated name overwrites, so "/a:1" then "/a:2" leaves a = "2" and Count 1.
    SetMember(name, TJValue::String(value), nullptr, true);
}

int32_t TJWshNamedObject::GetCount()
{
    std::vector<std::string> names;
    // The keys are collected afresh on every read, so the cost grows with the number of members.
    Members().KeysByKind(names, KindBit(vtString), 0);
    return static_cast<int32_t>(names.size());
}

void TJWshNamedObject::M_Exists(TJValueList* args, TJValue& result)
{
    // A missing argument gives false instead of looking up an empty name.
    result.SetBool(HasArg(args, 0) && HasKey(ArgString(args, 0)));
}

void TJWshNamedObject::M_Item(TJValueList* args, TJValue& result)
{
    // Item() with no argument gives null instead of doing a lookup.
    if (!HasArg(args, 0)) {
        result.SetNull();
        return;
    }
    GetMember(ArgString(args, 0), true, result, nullptr);
}

// ---- Unnamed ----

TJWshUnnamedObject::TJWshUnnamedObject(TJBaseEngine* engine) : TJArrayObject(engine)
{
    SetScriptClassName("WshUnnamed");
}

const TJMethodTable* TJWshUnnamedObject::MethodTable() const
{
    static const TJMethodTable table(kUnnamedMethods, TJArrayObject::MethodTable());
    return &table;
}

const TJPropertyTable* TJWshUnnamedObject::PublishedProperties() const
{
    static const TJPropertyTable table(kUnnamedProperties, TJArrayObject::PublishedProperties());
    return &table;
}

void TJWshUnnamedObject::M_Item(TJValueList* args, TJValue& result) { ArrayItem(*this, args, result); }

// ---- Arguments ----

TJWshArgumentsObject::TJWshArgumentsObject(TJBaseEngine* engine)
    : TJArrayObject(engine), m_Named(NewObject<TJWshNamedObject>(engine, false)),
      m_Unnamed(NewObject<TJWshUnnamedObject>(engine, false))
{
    SetScriptClassName("WshArguments");
    // Counted here and released in the destructor, so both views live exactly as long as this
    // object.
    m_Named->IncRef();
    m_Unnamed->IncRef();
}

TJWshArgumentsObject::~TJWshArgumentsObject()
{
    m_Named->DecRef();
    m_Unnamed->DecRef();
}

const TJMethodTable* TJWshArgumentsObject::MethodTable() const
{
    static const TJMethodTable table(kArgumentsMethods, TJArrayObject::MethodTable());
    return &table;
}

const TJPropertyTable* TJWshArgumentsObject::PublishedProperties() const
{
    static const TJPropertyTable table(kArgumentsProperties, TJArrayObject::PublishedProperties());
    return &table;
}

void TJWshArgumentsObject::Fill(const std::vector<TJValue>& values)
{
    // All collections are emptied first, so a second Fill replaces the earlier arguments instead
    // of adding to them.
    ClearMembers();
    Items().Clear();
    m_Named->Empty();
    m_Unnamed->Items().Clear();
    for (const TJValue& value : values) {
        // Every value goes into the main list and also into exactly one of Named or Unnamed. For
        // example, "x" and "/a:1" give Count 2, Named a = "1" and Unnamed ["x"].
        Append(value);
        std::string name, text;
        // Only string-like values are tested for the "/name:value" form. Every other value goes to
        // Unnamed.
        if (IsStringLike(value) && SplitNamedArgument(ValueToString(value), name, text))
            m_Named->Set(name, text);
        else
            m_Unnamed->Append(value);
    }
}

void TJWshArgumentsObject::M_Item(TJValueList* args, TJValue& result) { ArrayItem(*this, args, result); }

void TJWshArgumentsObject::M_ShowUsage(TJValueList*, TJValue&) {}

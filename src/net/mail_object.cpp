// mail_object.cpp - the script class "Mail".
#include "net/mail_object.h"

#include "core/base_engine.h"
#include "core/value_list.h"
#include "host/strings_object.h"

namespace {

// "clear" is the only method Mail adds to those of TJObject.
constexpr TJMethodEntry<TJMailObject> kMailMethods[] = {
    {"clear", &TJMailObject::M_clear},
};

// "attachments" is a ValueProperty of class type because it hands out and takes objects; "body",
// "header", "length" and "number" have no setter.
constexpr TJPropertyEntry kMailProperties[] = {
    ValueProperty<&TJMailObject::GetAttachments, &TJMailObject::SetAttachments>("attachments", TJPropType::Class),
    StringProperty<&TJMailObject::Body>("body"),
    StringProperty<&TJMailObject::Header>("header"),
    IntProperty<&TJMailObject::GetLength>("length"),
    StringProperty<&TJMailObject::GetMessageText, &TJMailObject::SetMessageText>("message"),
    IntProperty<&TJMailObject::GetNumber>("number"),
};

// Every line, the last included, ends in CR LF: {"a", "b"} gives "a\r\nb\r\n", and an empty list
// gives "".
std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

} // namespace

TJMailObject::TJMailObject(TJBaseEngine* engine)
    : TJObject(engine), m_Attachments(NewObject<TJStringsObject>(engine, false))
{
    SetScriptClassName("Mail");
}

const TJMethodTable* TJMailObject::MethodTable() const
{
    static const TJMethodTable table(kMailMethods, TJObject::MethodTable());
    return &table;
}

const TJPropertyTable* TJMailObject::PublishedProperties() const
{
    static const TJPropertyTable table(kMailProperties, TJObject::PublishedProperties());
    return &table;
}

std::string TJMailObject::Header() const { return Lines(m_Message.HeaderLines); }

std::string TJMailObject::Body() const { return Lines(m_Message.BodyLines); }

bool TJMailObject::GetAttachments(TJValue& value)
{
    auto* list = static_cast<TJStringsObject*>(m_Attachments.Get());
    // The list is emptied and refilled from the message on each read, so changes to a Strings
    // object read earlier are lost at the next read.
    list->OwnLines().Clear();
    for (const std::string& path : m_Message.Attachments)
        list->OwnLines().Add(path);
    value.SetObject(list);
    return true;
}

bool TJMailObject::SetAttachments(const TJValue& value)
{
    // Old paths are dropped first, so an assignment replaces the list and never appends to it.
    m_Message.Attachments.clear();
    if (value.IsObject()) {
        // A strings object's lines are all taken, empty ones included; any other value is turned
        // into text and split, and its empty lines are skipped.
        if (auto* list = dynamic_cast<TJBaseStringsObject*>(value.ObjectValue())) {
            for (int32_t i = 0; i < list->Lines().Count(); ++i)
                m_Message.Attachments.push_back(list->Lines().Get(i));
            return true;
        }
    }
    for (std::string& path : SplitMailLines(ValueToString(value)))
        if (!path.empty())
            m_Message.Attachments.push_back(std::move(path));
    return true;
}

bool TJMailObject::GetValue(std::string_view name, TJValue& value, TJValueList* extra)
{
    // Ordinary members and published properties come before headers; a name that is neither gives
    // false, leading to the engine's missing-member error.
    if (TJObject::GetValue(name, value, extra))
        return true;
    if (!m_Message.HasHeader(name))
        return false;
    value.SetString(m_Message.Header(name));
    return true;
}

bool TJMailObject::SetValue(std::string_view name, const TJValue& value, TJValueList* extra)
{
    if (IsPublishedName(name)) {
        TJObject::SetValue(name, value, extra); // a read-only property takes nothing, and no member either
        return true;
    }
    // Any other name becomes a header holding the value's text, so m.Subject = 5 stores "5".
    m_Message.SetHeader(name, ValueToString(value));
    return true;
}

bool TJMailObject::HasKey(std::string_view name) { return m_Message.HasHeader(name) || TJObject::HasKey(name); }

void TJMailObject::GetPropertyNames(std::vector<std::string>& list)
{
    // Only the message's header names are appended; no names from the base class are added here.
    for (std::string& name : m_Message.HeaderNames())
        list.push_back(std::move(name));
}

void TJMailObject::M_clear(TJValueList*, TJValue& result)
{
    m_Message.Clear();
    result.SetObject(this);
}

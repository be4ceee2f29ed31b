// variant.cpp - TVariant: makers, coercions and the log form.
#include "automation/variant.h"

#include <cmath>
#include <cstdio>

#include "automation/dispatch.h"
#include "core/value.h"

// Gives the names used in the log form; a value outside the enumeration gives "?".
const char* VarTypeName(TVarType type)
{
    switch (type) {
    case TVarType::Empty:
        return "EMPTY";
    case TVarType::Null:
        return "NULL";
    case TVarType::I2:
        return "I2";
    case TVarType::I4:
        return "I4";
    case TVarType::R4:
        return "R4";
    case TVarType::R8:
        return "R8";
    case TVarType::Cy:
        return "CY";
    case TVarType::Date:
        return "DATE";
    case TVarType::BStr:
        return "BSTR";
    case TVarType::Dispatch:
        return "DISPATCH";
    case TVarType::Error:
        return "ERROR";
    case TVarType::Bool:
        return "BOOL";
    case TVarType::Variant:
        return "VARIANT";
    case TVarType::Unknown:
        return "UNKNOWN";
    case TVarType::UI1:
        return "UI1";
    case TVarType::I8:
        return "I8";
    case TVarType::Array:
        return "ARRAY";
    }
    return "?";
}

TVariant TVariant::Null()
{
    TVariant v;
    v.m_Type = TVarType::Null;
    return v;
}

#define QV_INT_MAKER(Maker, ArgType, Tag)                                                                            \
    TVariant TVariant::Maker(ArgType value)                                                                            \
    {                                                                                                                  \
        TVariant v;                                                                                                    \
        v.m_Type = TVarType::Tag;                                                                                      \
        v.m_Int = value;                                                                                               \
        return v;                                                                                                      \
    }
QV_INT_MAKER(Int16, int16_t, I2)
QV_INT_MAKER(Int32, int32_t, I4)
QV_INT_MAKER(Byte, uint8_t, UI1)
QV_INT_MAKER(Int64, int64_t, I8)
QV_INT_MAKER(Currency, int64_t, Cy)
QV_INT_MAKER(Error, int32_t, Error)
#undef QV_INT_MAKER

TVariant TVariant::Single(float value)
{
    TVariant v;
    v.m_Type = TVarType::R4;
    v.m_Real = value;
    return v;
}

TVariant TVariant::Double(double value)
{
    TVariant v;
    v.m_Type = TVarType::R8;
    v.m_Real = value;
    return v;
}

TVariant TVariant::Date(double automation_date)
{
    TVariant v;
    v.m_Type = TVarType::Date;
    v.m_Real = automation_date;
    return v;
}

TVariant TVariant::String(std::string utf8)
{
    TVariant v;
    v.m_Type = TVarType::BStr;
    v.m_Text = std::move(utf8);
    return v;
}

// Stored as 1 or 0; numeric reads turn true into -1.
TVariant TVariant::Bool(bool value)
{
    TVariant v;
    v.m_Type = TVarType::Bool;
    v.m_Int = value ? 1 : 0;
    return v;
}

// A null object leaves the variant Empty, rather than making a Dispatch that holds null.
TVariant TVariant::Dispatch(IAutoDispatch* object)
{
    TVariant v;
    if (object) {
        v.m_Type = TVarType::Dispatch;
        v.m_Object = object;
    }
    return v;
}

// Likewise, a null object gives an Empty variant.
TVariant TVariant::Unknown(IAutoUnknown* object)
{
    TVariant v;
    if (object) {
        v.m_Type = TVarType::Unknown;
        v.m_Object = object;
    }
    return v;
}

// The items are held through a shared_ptr in m_Array; Items() returns null for any variant without
// one.
TVariant TVariant::Array(std::vector<TVariant> items)
{
    TVariant v;
    v.m_Type = TVarType::Array;
    auto array = std::make_shared<TSafeArray>();
    array->Items = std::move(items);
    v.m_Array = std::move(array);
    return v;
}

// Asks the held object for its dispatch interface, so an Unknown variant also answers when its
// object has one. Returns null when there is no object.
IAutoDispatch* TVariant::DispatchObject() const
{
    return m_Object ? m_Object->AsDispatch() : nullptr;
}

const std::vector<TVariant>* TVariant::Items() const { return m_Array ? &m_Array->Items : nullptr; }

// Reads the value as a number: Bool true gives -1, currency is scaled by 1/10000, and text is
// parsed with ParseFloatText. Empty, Null, Error, objects and arrays give false.
bool TVariant::ToDouble(double& value) const
{
    switch (m_Type) {
    case TVarType::I2:
    case TVarType::I4:
    case TVarType::UI1:
    case TVarType::I8:
    case TVarType::Bool:
        value = static_cast<double>(m_Int);
        if (m_Type == TVarType::Bool && m_Int)
            value = -1; // the platform's true
        return true;
    case TVarType::Cy:
        value = static_cast<double>(m_Int) / 10000;
        return true;
    case TVarType::R4:
    case TVarType::R8:
    case TVarType::Date:
        value = m_Real;
        return true;
    case TVarType::BStr: {
        double parsed;
        if (!ParseFloatText(m_Text, parsed))
            return false;
        value = parsed;
        return true;
    }
    default:
        return false;
    }
}

bool TVariant::ToInt32(int32_t& value) const
{
    double d;
    if (!ToDouble(d))
        return false;
    d = std::nearbyint(d);
    if (!(d >= -2147483648.0 && d <= 2147483647.0))
        return false;
    value = static_cast<int32_t>(d);
    return true;
}

// The exact words True/true and False/false are accepted before any numeric reading. Other text
// must parse as a number, and a nonzero number means true.
bool TVariant::ToBool(bool& value) const
{
    double d;
    if (m_Type == TVarType::BStr && (m_Text == "True" || m_Text == "true")) {
        value = true;
        return true;
    }
    if (m_Type == TVarType::BStr && (m_Text == "False" || m_Text == "false")) {
        value = false;
        return true;
    }
    if (!ToDouble(d))
        return false;
    value = d != 0;
    return true;
}

bool TVariant::ToText(std::string& text) const
{
    switch (m_Type) {
    case TVarType::BStr:
        text = m_Text;
        return true;
    case TVarType::I2:
    case TVarType::I4:
    case TVarType::UI1:
    case TVarType::I8:
        text = std::to_string(m_Int);
        return true;
    case TVarType::Bool:
        text = m_Int ? "True" : "False";
        return true;
    case TVarType::R4:
    case TVarType::R8:
    case TVarType::Cy: {
        double d = 0;
        ToDouble(d);
        text = FormatNumber(d);
        return true;
    }
    case TVarType::Empty:
        text.clear();
        return true;
    default:
        return false;
    }
}

// Writes the type name followed by the value: strings in quotes, objects as "object" or "nothing",
// arrays recursively in brackets, dates as the raw number with six decimals, and all other types
// through ToText.
std::string TVariant::Describe() const
{
    std::string out = VarTypeName(m_Type);
    switch (m_Type) {
    case TVarType::Empty:
    case TVarType::Null:
        break;
    case TVarType::BStr:
        out += " \"";
        out += m_Text;
        out += '"';
        break;
    case TVarType::Dispatch:
    case TVarType::Unknown:
        out += m_Object ? " object" : " nothing";
        break;
    case TVarType::Array: {
        out += " [";
        const std::vector<TVariant>* items = Items();
        for (size_t i = 0; items && i < items->size(); ++i) {
            if (i)
                out += ", ";
            out += (*items)[i].Describe();
        }
        out += ']';
        break;
    }
    case TVarType::Date: {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, " %.6f", m_Real);
        out += buffer;
        break;
    }
    default: {
        std::string text;
        ToText(text);
        out += ' ';
        out += text;
        break;
    }
    }
    return out;
}

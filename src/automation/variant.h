// variant.h - TVariant, the automation layer's tagged value, and the safe-array-like arrays it can hold.
//
// A variant is what crosses an automation call in both directions: the arguments of an invoke, its result, the
// items of an enumerator and the arguments of an event. It has the shape of the platform's VARIANT: a type tag
// and one payload. Strings are UTF-8 text (the layer's stand-in for the platform's wide strings); the engine
// converts its CP932 strings at this boundary and nowhere else. A dispatch or unknown variant holds a counted
// reference to its object; an array variant shares its array (TSafeArray), which is never modified once built.
//
// Nothing here knows the script engine: the conversions to and from script values live in conversions.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "automation/unknown.h"
#include "core/function.h"

// ORDER: the numbers of the platform's variant types, which servers and logs use.
enum class TVarType : uint16_t {
    Empty = 0,
    Null = 1,
    I2 = 2,
    I4 = 3,
    R4 = 4,
    R8 = 5,
    Cy = 6,
    Date = 7,
    BStr = 8,
    Dispatch = 9,
    Error = 10,
    Bool = 11,
    Variant = 12,
    Unknown = 13,
    UI1 = 17,
    I8 = 20,
    Array = 0x200C, // an array of variants
};

// The name of a type as logs spell it ("I4", "BSTR", ...).
const char* VarTypeName(TVarType type);

struct TSafeArray;

class TVariant
{
public:
    TVariant() = default;

    static TVariant Null();
    static TVariant Int16(int16_t value);
    static TVariant Int32(int32_t value);
    static TVariant Byte(uint8_t value);
    static TVariant Int64(int64_t value);
    static TVariant Currency(int64_t scaled_by_10000);
    static TVariant Single(float value);
    static TVariant Double(double value);
    // A date: days since 1899-12-30 in the platform's automation-date form, local time.
    static TVariant Date(double automation_date);
    static TVariant String(std::string utf8);
    static TVariant Bool(bool value);
    static TVariant Error(int32_t code);
    // A null object gives an empty variant.
    static TVariant Dispatch(IAutoDispatch* object);
    static TVariant Unknown(IAutoUnknown* object);
    static TVariant Array(std::vector<TVariant> items);

    TVarType Type() const { return m_Type; }
    bool IsEmpty() const { return m_Type == TVarType::Empty; }

    // Payload accessors; each gives the empty value of its type for the other types.
    int64_t IntValue() const { return m_Int; }      // I2, I4, UI1, I8, Cy (scaled), Error, Bool (0 or 1)
    double RealValue() const { return m_Real; }     // R4, R8, Date
    const std::string& Text() const { return m_Text; } // BStr
    IAutoUnknown* Object() const { return m_Object.Get(); } // Dispatch, Unknown
    IAutoDispatch* DispatchObject() const;          // the dispatch interface of a Dispatch variant, or null
    const std::vector<TVariant>* Items() const;     // Array

    // The variant in another type where the platform's coercion would give one: numbers, booleans and strings
    // convert among each other (a string as a decimal number); false when it does not convert.
    bool ToInt32(int32_t& value) const;
    bool ToDouble(double& value) const;
    bool ToText(std::string& text) const;
    bool ToBool(bool& value) const;

    // A one-line form for logs and test expectations: the type name and the value (`I4 5`, `BSTR "a"`).
    std::string Describe() const;

private:
    TVarType m_Type = TVarType::Empty;
    int64_t m_Int = 0;
    double m_Real = 0;
    std::string m_Text;
    TJRef<IAutoUnknown> m_Object;
    std::shared_ptr<const TSafeArray> m_Array;
};

struct TSafeArray {
    std::vector<TVariant> Items;
};

// properties.h - published properties: the per-class tables of typed accessors that scripts reach by name.
//
// A host class lists its script properties in one constant table of entries, each made by a typed builder that
// binds a getter and (optionally) a setter member function:
//
//     static constexpr TJPropertyEntry kArrayProperties[] = {
//         IntProperty<&TJArrayObject::GetLength, &TJArrayObject::SetLength>("length"),
//     };
//     const TJPropertyTable* PublishedProperties() const override
//     {
//         static const TJPropertyTable table(kArrayProperties, TJObject::PublishedProperties());
//         return &table;
//     }
//
// The builders do the conversions between the property's type and a value: reading gives the value of the type
// (or "not found"), writing converts the value to the type (or writes nothing, which lets the caller create an
// ordinary member instead). Names are matched case-insensitively. A class's table chains to its base's table; an
// entry of the derived class hides a base entry of the same name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/value.h"

class TJObject;

enum class TJPropType : uint8_t {
    Integer,
    Bool, // the enumeration False/True
    Enum,
    Float,
    String,
    Set,
    Class,
    Method, // an event handler; not listed among the published names
    Variant,
    Interface,
    Int64,
    Value, // any type that converts itself (GUI wrappers, variants, interfaces)
};

// Reads the property into value; false means "not found".
using TJPropGetter = bool (*)(TJObject& object, TJValue& value);
// Writes the value into the property; false means "writes nothing".
using TJPropSetter = bool (*)(TJObject& object, const TJValue& value);

struct TJPropertyEntry {
    std::string_view Name;
    TJPropType Type;
    TJPropGetter Get; // null when the property cannot be read
    TJPropSetter Set; // null when the property cannot be written
};

// The merged, name-ordered view of a class's entries and its bases'.
class TJPropertyTable
{
public:
    TJPropertyTable(std::span<const TJPropertyEntry> entries, const TJPropertyTable* base);
    TJPropertyTable() = default;

    // The entry of that name (any case), or null.
    const TJPropertyEntry* Find(std::string_view name) const;
    // The names of the properties that are not events, in case-insensitive collation order.
    const std::vector<std::string>& Names() const { return m_Names; }
    // The names of the event properties, in the same order.
    const std::vector<std::string>& EventNames() const { return m_EventNames; }
    bool Empty() const { return m_Sorted.empty(); }

private:
    std::vector<const TJPropertyEntry*> m_Sorted;
    std::vector<uint32_t> m_Hashes; // the case-insensitive table hash of each name, in m_Sorted's order
    // One bit for each length of the names (lengths from 63 up share the last bit).
    static uint64_t LengthBit(size_t length) { return 1ull << (length < 63 ? length : 63); }
    uint64_t m_Lengths = 0;
    std::vector<std::string> m_Names;
    std::vector<std::string> m_EventNames;
};

// ---- Conversion helpers shared by the builders ----

// An enumeration's names, ordinal 0 first.
struct TJEnumNames {
    const char* const* Names;
    int32_t Count;
};
// Reads an ordinal: the name as vtString ("True"/"False" give vtBool); false for an ordinal without a name.
bool EnumToValue(const TJEnumNames& names, int32_t ordinal, TJValue& value);
// A numeric value's ValueToInt32, or the ordinal of the name equal (any case) to its text; false when unknown.
bool ValueToEnum(const TJEnumNames& names, const TJValue& value, int32_t& ordinal);
// A set's bits as member names joined by ",".
std::string SetToText(const TJEnumNames& names, uint32_t bits);
// A list of names: blanks and "[" skipped at the start, names separated by ","; unknown names ignored.
uint32_t TextToSet(const TJEnumNames& names, std::string_view text);
// The value written to a set: a string-like value's name list, or the names whose member in an object exists and
// is true; false for anything else.
bool ValueToSet(const TJEnumNames& names, const TJValue& value, uint32_t& bits);

namespace PropDetail {

template <class M>
struct TGetterTraits;
template <class C, class R>
struct TGetterTraits<R (C::*)() const> {
    using Class = C;
    using Result = R;
};
template <class C, class R>
struct TGetterTraits<R (C::*)()> {
    using Class = C;
    using Result = R;
};

template <class M>
struct TSetterTraits;
template <class C, class R, class A>
struct TSetterTraits<R (C::*)(A)> {
    using Class = C;
    using Arg = std::remove_cvref_t<A>;
};
template <class C, class R, class A>
struct TSetterTraits<R (C::*)(A) const> {
    using Class = C;
    using Arg = std::remove_cvref_t<A>;
};

template <auto G>
auto Read(TJObject& object)
{
    using C = typename TGetterTraits<decltype(G)>::Class;
    return (static_cast<C&>(object).*G)();
}

template <auto S, class A>
void Write(TJObject& object, A&& arg)
{
    using C = typename TSetterTraits<decltype(S)>::Class;
    (static_cast<C&>(object).*S)(std::forward<A>(arg));
}

template <auto S>
constexpr bool kNoSetter = std::is_same_v<decltype(S), std::nullptr_t>;

bool ObjectFromValue(const TJValue& value, TJObject*& object);

} // namespace PropDetail

// ---- Builders ----

template <auto G, auto S = nullptr>
constexpr TJPropertyEntry IntProperty(std::string_view name)
{
    TJPropSetter set = nullptr;
    if constexpr (!PropDetail::kNoSetter<S>)
        set = [](TJObject& o, const TJValue& v) {
            PropDetail::Write<S>(o, ValueToInt32(v));
            return true;
        };
    return {name, TJPropType::Integer,
            [](TJObject& o, TJValue& v) {
                v.SetInteger(static_cast<int32_t>(PropDetail::Read<G>(o)));
                return true;
            },
            set};
}

inline constexpr const char* kBoolNames[] = {"False", "True"};
inline constexpr TJEnumNames kBoolEnum = {kBoolNames, 2};

template <auto G, auto S = nullptr>
constexpr TJPropertyEntry BoolProperty(std::string_view name)
{
    TJPropSetter set = nullptr;
    if constexpr (!PropDetail::kNoSetter<S>)
        set = [](TJObject& o, const TJValue& v) {
            int32_t ordinal;
            if (!ValueToEnum(kBoolEnum, v, ordinal))
                return false;
            PropDetail::Write<S>(o, ordinal != 0);
            return true;
        };
    return {name, TJPropType::Bool,
            [](TJObject& o, TJValue& v) {
                v.SetBool(static_cast<bool>(PropDetail::Read<G>(o)));
                return true;
            },
            set};
}

// Names is a reference to a constant TJEnumNames; the getter and setter deal in ordinals.
template <const TJEnumNames& Names, auto G, auto S = nullptr>
constexpr TJPropertyEntry EnumProperty(std::string_view name)
{
    TJPropSetter set = nullptr;
    if constexpr (!PropDetail::kNoSetter<S>)
        set = [](TJObject& o, const TJValue& v) {
            int32_t ordinal;
            if (!ValueToEnum(Names, v, ordinal))
                return false;
            using A = typename PropDetail::TSetterTraits<decltype(S)>::Arg;
            PropDetail::Write<S>(o, static_cast<A>(ordinal));
            return true;
        };
    return {name, TJPropType::Enum,
            [](TJObject& o, TJValue& v) {
                return EnumToValue(Names, static_cast<int32_t>(PropDetail::Read<G>(o)), v);
            },
            set};
}

template <auto G, auto S = nullptr>
constexpr TJPropertyEntry FloatProperty(std::string_view name)
{
    TJPropSetter set = nullptr;
    if constexpr (!PropDetail::kNoSetter<S>)
        set = [](TJObject& o, const TJValue& v) {
            PropDetail::Write<S>(o, ValueToNumber(v));
            return true;
        };
    return {name, TJPropType::Float,
            [](TJObject& o, TJValue& v) {
                v.SetDouble(static_cast<double>(PropDetail::Read<G>(o)));
                return true;
            },
            set};
}

template <auto G, auto S = nullptr>
constexpr TJPropertyEntry StringProperty(std::string_view name)
{
    TJPropSetter set = nullptr;
    if constexpr (!PropDetail::kNoSetter<S>)
        set = [](TJObject& o, const TJValue& v) {
            PropDetail::Write<S>(o, ValueToString(v));
            return true;
        };
    return {name, TJPropType::String,
            [](TJObject& o, TJValue& v) {
                v.SetString(std::string(PropDetail::Read<G>(o)));
                return true;
            },
            set};
}

template <const TJEnumNames& Names, auto G, auto S = nullptr>
constexpr TJPropertyEntry SetProperty(std::string_view name)
{
    TJPropSetter set = nullptr;
    if constexpr (!PropDetail::kNoSetter<S>)
        set = [](TJObject& o, const TJValue& v) {
            uint32_t bits;
            if (!ValueToSet(Names, v, bits))
                return false;
            using A = typename PropDetail::TSetterTraits<decltype(S)>::Arg;
            PropDetail::Write<S>(o, static_cast<A>(bits));
            return true;
        };
    return {name, TJPropType::Set,
            [](TJObject& o, TJValue& v) {
                v.SetString(SetToText(Names, static_cast<uint32_t>(PropDetail::Read<G>(o))));
                return true;
            },
            set};
}

// An object property: null reads as vtNull; writing takes an object or null (anything else writes nothing).
template <auto G, auto S = nullptr>
constexpr TJPropertyEntry ObjectProperty(std::string_view name)
{
    TJPropSetter set = nullptr;
    if constexpr (!PropDetail::kNoSetter<S>)
        set = [](TJObject& o, const TJValue& v) {
            TJObject* object;
            if (!PropDetail::ObjectFromValue(v, object))
                return false;
            PropDetail::Write<S>(o, object);
            return true;
        };
    return {name, TJPropType::Class,
            [](TJObject& o, TJValue& v) {
                v.SetObject(PropDetail::Read<G>(o));
                return true;
            },
            set};
}

// A 64-bit integer: read as a double, written as the value's number truncated toward zero.
template <auto G, auto S = nullptr>
constexpr TJPropertyEntry Int64Property(std::string_view name)
{
    TJPropSetter set = nullptr;
    if constexpr (!PropDetail::kNoSetter<S>)
        set = [](TJObject& o, const TJValue& v) {
            double d = ValueToNumber(v);
            if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0))
                return false;
            PropDetail::Write<S>(o, static_cast<int64_t>(d));
            return true;
        };
    return {name, TJPropType::Int64,
            [](TJObject& o, TJValue& v) {
                v.SetDouble(static_cast<double>(PropDetail::Read<G>(o)));
                return true;
            },
            set};
}

// A property that converts itself: the getter is bool (C::*)(TJValue&) (false: not found), the setter
// bool (C::*)(const TJValue&) (false: writes nothing).
template <auto G, auto S = nullptr>
constexpr TJPropertyEntry ValueProperty(std::string_view name, TJPropType type = TJPropType::Value)
{
    TJPropSetter set = nullptr;
    if constexpr (!PropDetail::kNoSetter<S>)
        set = [](TJObject& o, const TJValue& v) {
            using C = typename PropDetail::TSetterTraits<decltype(S)>::Class;
            return (static_cast<C&>(o).*S)(v);
        };
    TJPropGetter get = nullptr;
    if constexpr (!PropDetail::kNoSetter<G>)
        get = [](TJObject& o, TJValue& v) {
            using C = typename PropDetail::TSetterTraits<decltype(G)>::Class;
            return (static_cast<C&>(o).*G)(v);
        };
    return {name, type, get, set};
}

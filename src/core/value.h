// value.h - TJValue, the script value record: its kinds, constructors, kind tests and conversions.
//
// A TJValue is a 16-byte tagged record: a one-byte kind and a one-word payload. Copying one never allocates; for
// the kinds that hold no count (numbers, booleans, objects, null, undefined) a copy is two word moves. The two rare
// kinds that need more than a word, regexp literals (pattern and flags) and events (code and data), keep it in a
// small shared record (TJValueBox) counted like a string.
//
// Ownership. A value owns its string (a shared, immutable, reference-counted byte string), its function reference
// (IJFunction) and its automation reference (IJDispatch): copying adds a reference, overwriting or destroying
// releases it. The object reference of a vtObject value is NOT counted by the value: objects are kept alive by
// the holders that store them (member and variable tables, value lists, the scope's temporaries), which raise and
// lower the object's count themselves. Copying values between locals therefore never touches an object's count.
//
// Invariants. Every payload field that the current kind does not use is zero, so two values of the same kind and
// payload are bit-for-bit comparable where that matters. A vtObject value never holds a null object (a null
// object becomes vtNull), and a vtDouble value is always finite: an infinity becomes vtInfinity and a NaN becomes
// vtNaN, the kinds the language gives them.
//
// Strings are 8-bit CP932 byte strings throughout; lengths and positions count bytes.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

class TJObject;
class IJFunction;
class TJBaseEngine;
class TJValueList;

// ORDER: the ordinals are fixed; KindName spells each one in error messages.
enum TJValueType : uint8_t {
    vtUndefined = 0,
    vtNull = 1,
    vtInteger = 2,
    vtDouble = 3,
    vtString = 4,
    vtObject = 5,
    vtBool = 6,
    vtFunction = 7,
    vtInfinity = 8,
    vtNaN = 9,
    vtDispatch = 10,
    vtRegExp = 11,
    vtEvent = 12,
};

// A set of kinds, as the member filters take it (bit n stands for kind n).
using TJValueTypeSet = uint16_t;
constexpr TJValueTypeSet KindBit(TJValueType kind) { return static_cast<TJValueTypeSet>(1u << kind); }

// The enumeration name of a kind ("vtInteger"), as error messages spell it.
const char* KindName(TJValueType kind);

// A counted reference to an automation object. The automation layer implements it; the engine core only holds
// references.
class IJDispatch
{
public:
    virtual void AddRef() = 0;
    virtual void Release() = 0;

protected:
    virtual ~IJDispatch() = default;
};

// A shared immutable byte string. Created with a count of 1; freed when the count falls to 0.
class TJStringRep
{
public:
    static TJStringRep* Make(std::string text) { return new TJStringRep(std::move(text)); }
    void AddRef() { ++m_Refs; }
    void Release()
    {
        if (--m_Refs == 0)
            delete this;
    }
    const std::string& Text() const { return m_Text; }

private:
    explicit TJStringRep(std::string text) : m_Text(std::move(text)) {}
    int32_t m_Refs = 1;
    std::string m_Text;
};

// The shared payload of a regexp literal or an event. Created with a count of 1; freed when the count falls to 0.
struct TJValueBox {
    int32_t Refs = 1;
    TJStringRep* Pattern = nullptr; // vtRegExp: the pattern, counted (null for an empty one)
    char Flags[8] = {};             // vtRegExp: length byte, then at most seven flag letters
    void* Code = nullptr;           // vtEvent
    void* Data = nullptr;           // vtEvent

    void AddRef() { ++Refs; }
    void Release()
    {
        if (--Refs == 0) {
            if (Pattern)
                Pattern->Release();
            delete this;
        }
    }
};

class TJValue
{
public:
    static constexpr int kMaxRegExpFlags = 7;

    TJValue() noexcept { m_Payload.Raw = 0; }
    TJValue(const TJValue& other) noexcept : m_Kind(other.m_Kind), m_Payload(other.m_Payload) { AddRefs(); }
    TJValue(TJValue&& other) noexcept : m_Kind(other.m_Kind), m_Payload(other.m_Payload) { other.Forget(); }
    TJValue& operator=(const TJValue& other) noexcept
    {
        if (this != &other) {
            TJValue copy(other);
            Swap(copy);
        }
        return *this;
    }
    TJValue& operator=(TJValue&& other) noexcept
    {
        if (this != &other) {
            ReleaseRefs();
            m_Kind = other.m_Kind;
            m_Payload = other.m_Payload;
            other.Forget();
        }
        return *this;
    }
    ~TJValue() { ReleaseRefs(); }

    void Swap(TJValue& other) noexcept
    {
        std::swap(m_Kind, other.m_Kind);
        std::swap(m_Payload, other.m_Payload);
    }

    // Makers: a fresh value of one kind.
    static TJValue Undefined() { return TJValue(); }
    static TJValue Null();
    static TJValue Integer(int32_t value);
    static TJValue Double(double value);
    static TJValue String(std::string text);
    static TJValue Object(TJObject* object);
    static TJValue Bool(bool value);
    static TJValue Function(IJFunction* func);
    static TJValue Infinity(bool negative);
    static TJValue NaN();
    static TJValue Dispatch(IJDispatch* dispatch);
    static TJValue RegExp(std::string pattern, std::string_view flags);
    static TJValue Event(void* code, void* data);

    // Constructors: each first clears the whole record, then sets the kind and its payload.
    void SetUndefined() noexcept
    {
        ReleaseRefs();
        Forget();
    }
    void SetNull() noexcept;
    void SetInteger(int32_t value) noexcept;
    // A non-finite double becomes vtInfinity or vtNaN.
    void SetDouble(double value) noexcept;
    void SetString(std::string text);
    void SetString(TJStringRep* rep) noexcept; // takes a new reference
    // A null object gives vtNull.
    void SetObject(TJObject* object) noexcept;
    void SetBool(bool value) noexcept;
    // A null function gives vtUndefined.
    void SetFunction(IJFunction* func) noexcept;
    void SetInfinity(bool negative) noexcept;
    void SetNaN() noexcept;
    // A null dispatch gives vtDispatch with no reference (it converts to false).
    void SetDispatch(IJDispatch* dispatch) noexcept;
    // Flags longer than kMaxRegExpFlags characters are cut.
    void SetRegExp(std::string pattern, std::string_view flags);
    void SetEvent(void* code, void* data);

    TJValueType Kind() const { return m_Kind; }

    bool IsUndefined() const { return m_Kind == vtUndefined; }
    bool IsNull() const { return m_Kind == vtNull; }
    bool IsInteger() const { return m_Kind == vtInteger; }
    bool IsDouble() const { return m_Kind == vtDouble; }
    bool IsString() const { return m_Kind == vtString; }
    bool IsObject() const { return m_Kind == vtObject; }
    bool IsBool() const { return m_Kind == vtBool; }
    bool IsFunction() const { return m_Kind == vtFunction; }
    bool IsInfinity() const { return m_Kind == vtInfinity; }
    bool IsNaN() const { return m_Kind == vtNaN; }
    bool IsDispatch() const { return m_Kind == vtDispatch; }
    bool IsRegExpLiteral() const { return m_Kind == vtRegExp; }
    bool IsEvent() const { return m_Kind == vtEvent; }

    // Payload accessors; each gives the empty value of its type for other kinds.
    int32_t IntValue() const { return m_Kind == vtInteger ? m_Payload.Int : 0; }
    double NumberValue() const { return m_Kind == vtDouble ? m_Payload.Number : 0.0; }
    TJObject* ObjectValue() const { return m_Kind == vtObject ? m_Payload.Object : nullptr; }
    bool BoolValue() const { return (m_Kind == vtBool || m_Kind == vtInfinity) && m_Payload.Bool; }
    // The negative flag of vtInfinity.
    bool IsNegative() const { return m_Kind == vtInfinity && m_Payload.Bool; }
    IJFunction* Func() const { return m_Kind == vtFunction ? m_Payload.Func : nullptr; }
    IJDispatch* DispatchValue() const { return m_Kind == vtDispatch ? m_Payload.Dispatch : nullptr; }
    // The text of vtString and the pattern of vtRegExp; empty for every other kind.
    const std::string& Text() const;
    TJStringRep* TextRep() const
    {
        if (m_Kind == vtString)
            return m_Payload.Str;
        return m_Kind == vtRegExp && m_Payload.Box ? m_Payload.Box->Pattern : nullptr;
    }
    std::string_view RegExpFlags() const;
    void* EventCode() const { return m_Kind == vtEvent && m_Payload.Box ? m_Payload.Box->Code : nullptr; }
    void* EventData() const { return m_Kind == vtEvent && m_Payload.Box ? m_Payload.Box->Data : nullptr; }

private:
    // The kinds whose payload holds a count: copies and destruction of the others touch no memory.
    static constexpr uint32_t kCountedKinds =
        (1u << vtString) | (1u << vtFunction) | (1u << vtDispatch) | (1u << vtRegExp) | (1u << vtEvent);
    static bool IsCounted(TJValueType kind) { return (kCountedKinds >> kind) & 1u; }
    void AddRefs() const noexcept
    {
        if (IsCounted(m_Kind))
            AddCountedRefs();
    }
    void ReleaseRefs() noexcept
    {
        if (IsCounted(m_Kind))
            ReleaseCountedRefs();
    }
    void AddCountedRefs() const noexcept;
    void ReleaseCountedRefs() noexcept;
    // Releases the old payload, then sets a kind and its payload word.
    void SetScalar(TJValueType kind, uint64_t low) noexcept;
    void Forget() noexcept
    {
        m_Kind = vtUndefined;
        m_Payload.Raw = 0;
    }

    TJValueType m_Kind = vtUndefined;
    union TPayload {
        uint64_t Raw;
        int32_t Int;
        double Number;
        TJObject* Object;
        bool Bool;
        IJFunction* Func;
        IJDispatch* Dispatch;
        TJStringRep* Str;
        TJValueBox* Box; // vtRegExp, vtEvent
    } m_Payload;
};

static_assert(sizeof(TJValue) == 16, "a value is a kind and one payload word");

static_assert(std::endian::native == std::endian::little, "scalar payloads are written as the low bytes of a word");

inline void TJValue::SetScalar(TJValueType kind, uint64_t low) noexcept
{
    ReleaseRefs();
    m_Kind = kind;
    // The whole payload in one store: a copy that reads it soon after is then served from that store.
    m_Payload.Raw = low;
}

inline void TJValue::SetNull() noexcept { SetScalar(vtNull, 0); }

inline void TJValue::SetInteger(int32_t value) noexcept { SetScalar(vtInteger, static_cast<uint32_t>(value)); }

inline void TJValue::SetDouble(double value) noexcept
{
    if (std::isnan(value))
        SetScalar(vtNaN, 0);
    else if (std::isinf(value))
        SetScalar(vtInfinity, value < 0 ? 1 : 0);
    else
        SetScalar(vtDouble, std::bit_cast<uint64_t>(value));
}

inline void TJValue::SetBool(bool value) noexcept { SetScalar(vtBool, value ? 1 : 0); }

inline void TJValue::SetInfinity(bool negative) noexcept { SetScalar(vtInfinity, negative ? 1 : 0); }

inline void TJValue::SetNaN() noexcept { SetScalar(vtNaN, 0); }

inline void TJValue::SetObject(TJObject* object) noexcept
{
    if (object)
        SetScalar(vtObject, reinterpret_cast<uintptr_t>(object));
    else
        SetScalar(vtNull, 0);
}

inline void TJValue::SetString(TJStringRep* rep) noexcept
{
    if (rep)
        rep->AddRef(); // before the old payload goes: it may be the same text
    SetScalar(vtString, reinterpret_cast<uintptr_t>(rep));
}

inline TJValue TJValue::Null()
{
    TJValue v;
    v.SetNull();
    return v;
}

inline TJValue TJValue::Object(TJObject* object)
{
    TJValue v;
    v.SetObject(object);
    return v;
}

inline TJValue TJValue::Integer(int32_t value)
{
    TJValue v;
    v.SetInteger(value);
    return v;
}

inline TJValue TJValue::Double(double value)
{
    TJValue v;
    v.SetDouble(value);
    return v;
}

inline TJValue TJValue::Bool(bool value)
{
    TJValue v;
    v.SetBool(value);
    return v;
}

// Tests that look into objects.
bool IsObjectValue(const TJValue& v);      // vtObject with an object
bool IsStringLike(const TJValue& v);       // vtString, or a String or StringBuffer object
bool IsNumberObject(const TJValue& v);
bool IsStringObject(const TJValue& v);
bool IsRegExpObject(const TJValue& v);
bool IsArrayLike(const TJValue& v);        // an object whose class answers IsArrayClass
bool IsComponentWrapper(const TJValue& v); // a wrapped platform component
bool IsNumeric(const TJValue& v);
bool IsScriptFunction(const TJValue& v);
bool IsClassFunction(const TJValue& v);
bool IsNamespaceFunction(const TJValue& v);

// Conversions; all total. ValueToInt32 raises ERangeError for a number outside the signed 32-bit range.
std::string ValueToString(const TJValue& v);
double ValueToNumber(const TJValue& v);
int32_t ValueToInt32(const TJValue& v);
uint8_t ValueToByte(const TJValue& v);
float ValueToSingle(const TJValue& v);
bool ValueToBool(const TJValue& v);
IJDispatch* ValueToDispatch(const TJValue& v);
std::string TypeOfValue(const TJValue& v);

// The general number format: 15 significant digits, the shortest such text, fixed notation while the integer part
// has at most 15 digits and the magnitude is at least 0.0001, otherwise "<mantissa>E<exponent>".
std::string FormatNumber(double value);
// A double rounded to the nearest integer, ties to even; ERangeError outside the signed 32-bit range.
int32_t RoundToInt32(double value);

// Text parsing shared by the conversions. A float text: optional blanks around, optional sign, digits with an
// optional "." fraction, optional "E"/"e" exponent. An integer text: optional leading blanks, optional sign,
// decimal digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X", nothing after.
bool ParseFloatText(std::string_view text, double& value);
bool ParseIntegerText(std::string_view text, int32_t& value);

// The object form of a value, made through the engine by class name: a String object for string-like values, a
// RegExp object for a literal, a Number object for integers and doubles, a Boolean object for booleans, an
// ActiveXObject for a dispatch. An object is given as is; every other kind (and a missing engine) gives null.
// The new object is not counted by anyone yet; the caller keeps it (usually as a temporary).
TJObject* ValueToObject(const TJValue& v, TJBaseEngine* engine);

// One argument of the Global object's format call: an integer, an extended float or a text.
using TJFormatArg = std::variant<int32_t, long double, std::string>;
TJFormatArg ValueToFormatArg(const TJValue& v);

// A typed argument handed in by a host (the component's Run takes a list of them).
struct THostWideString {
    std::u16string Text;
};
using THostArg =
    std::variant<int32_t, bool, char, char16_t, std::string, THostWideString, long double, double, int64_t, TJObject*>;
TJValue HostArgToValue(const THostArg& arg);

// The automation conversions (VariantToValue, ValueToVariant) belong to the automation layer, which owns the
// VARIANT type; they are declared there, beside it.

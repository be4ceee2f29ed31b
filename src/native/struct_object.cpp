// struct_object.cpp - the script class "Struct": member declarations, reads and writes, the listing.
#include "native/struct_object.h"

#include <cstdio>
#include <cstring>

#include "core/args.h"
#include "core/errors.h"
#include "core/value_list.h"
#include "native/native_values.h"
#include "platform/codepage.h"

namespace {

// The error kind and fixed texts of this class.
constexpr const char* kStructError = "EStructError";
constexpr const char* kNeedTypeText = "need member type";
constexpr const char* kTypeErrorText = "member type error";
constexpr const char* kMemberNotFoundText = "member not found";
// A text array larger than this is refused as a type error rather than allocated.
constexpr int64_t kMaxArraySize = int64_t{1} << 24;
// The width of p, s and w slots is the pointer size of the build.
constexpr int32_t kAddressSize = static_cast<int32_t>(sizeof(void*));

// Raises a script error of kind EStructError with the given text.
[[noreturn]] void RaiseStructError(const std::string& message) { RaiseScriptError(kStructError, message); }

// These are chained after TJObject's tables below, so inherited methods and properties stay
// reachable. "length" reads MemberCount.
constexpr TJMethodEntry<TJStructObject> kStructMethods[] = {
    {"sizeOf", &TJStructObject::M_sizeOf},
    {"toString", &TJStructObject::M_toString},
};

constexpr TJPropertyEntry kStructProperties[] = {
    IntProperty<&TJStructObject::MemberCount>("length"),
};

// The size of a member of the given type letter; 0 for a letter that names no type.
int32_t TypeSize(char type)
{
    // Construct treats a 0 result as a type error, so only these letters and decimal sizes can
    // make members.
    switch (type) {
    case 'c':
        return 1;
    case 't':
        return 2;
    case 'h':
    case 'l':
    case 'u':
    case 'b':
    case 'f':
        return 4;
    case 'i':
    case 'd':
        return 8;
    case 'p':
    case 's':
    case 'w':
        return kAddressSize;
    default:
        return 0;
    }
}

// memcpy is used because packed offsets can be unaligned: an 'l' declared after a 'c' starts at
// offset 1.
template <class T>
T Load(const char* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <class T>
void Store(char* at, T value)
{
    std::memcpy(at, &value, sizeof value);
}

} // namespace

TJStructObject::TJStructObject(TJBaseEngine* engine) : TJObject(engine) { SetScriptClassName("Struct"); }

// With 8-byte addresses, new Struct("x:l", "16", "p") gives x at offset 0 (4 bytes), "__1" as
// char[16] at 4, and "__2" at 20, so the record is 28 bytes.
void TJStructObject::Construct(TJValueList* args)
{
    int32_t count = ArgCount(args);
    if (count == 0)
        RaiseStructError(kNeedTypeText);
    int64_t offset = 0;
    for (int32_t k = 0; k < count; ++k) {
        std::string text = ValueToString((*args)[k]);
        size_t colon = text.find(':');
        std::string_view name, type;
        if (colon == std::string::npos) {
            type = text;
        } else {
            name = TrimAscii(std::string_view(text).substr(0, colon));
            type = std::string_view(text).substr(colon + 1);
        }
        // Only the first letter of the trimmed, lower-cased type counts, so "L", "long" and "lx"
        // all give 'l'.
        std::string lower = LowerAscii(TrimAscii(type));
        if (lower.empty())
            RaiseStructError(kNeedTypeText);
        TMember member;
        member.Name = name.empty() ? "__" + std::to_string(k) : std::string(name);
        // The size is tested before each multiply, so it can never grow past about 2^24 * 10 + 9,
        // and int64_t cannot overflow. "16a" and "0" both raise the type error.
        if (lower[0] >= '0' && lower[0] <= '9') {
            int64_t size = 0;
            for (char c : lower) {
                if (c < '0' || c > '9' || size > kMaxArraySize)
                    RaiseStructError(kTypeErrorText);
                size = size * 10 + (c - '0');
            }
            if (size <= 0 || size > kMaxArraySize)
                RaiseStructError(kTypeErrorText);
            member.Type = 'n';
            member.Size = static_cast<int32_t>(size);
        } else {
            member.Type = lower[0];
            member.Size = TypeSize(member.Type);
            if (member.Size == 0)
                RaiseStructError(kTypeErrorText);
        }
        member.Offset = static_cast<int32_t>(offset);
        offset += member.Size;
        // The limit of 4 * 2^24 keeps every offset, and the buffer size, within int32_t.
        if (offset > kMaxArraySize * 4)
            RaiseStructError(kTypeErrorText);
        m_Members.push_back(std::move(member));
    }
    // The zero fill makes a fresh record read as 0, as empty texts and as null addresses. Every
    // name is created as an ordinary member because WriteMember refuses a name that does not exist
    // yet.
    m_Buffer.assign(static_cast<size_t>(offset), '\0');
    for (const TMember& member : m_Members)
        SetMemberDirect(member.Name, TJValue());
}

const TJMethodTable* TJStructObject::MethodTable() const
{
    static const TJMethodTable table(kStructMethods, TJObject::MethodTable());
    return &table;
}

const TJPropertyTable* TJStructObject::PublishedProperties() const
{
    static const TJPropertyTable table(kStructProperties, TJObject::PublishedProperties());
    return &table;
}

// Matching is exact and case-sensitive. With two members of the same name, the first one wins; the
// second can be reached only by its position.
int32_t TJStructObject::FindMember(std::string_view name) const
{
    for (size_t k = 0; k < m_Members.size(); ++k)
        if (m_Members[k].Name == name)
            return static_cast<int32_t>(k);
    return -1;
}

// In subscript mode, an integer key is a position, and a negative one counts from the end: with 3
// members, -1 gives 2 and 3 gives -1. A -1 result makes the caller fall back to TJObject's
// members.
int32_t TJStructObject::MemberForKey(std::string_view key, bool subscript) const
{
    int32_t position;
    if (!subscript || !ParseIntegerText(key, position))
        return FindMember(key);
    int64_t index = position < 0 ? int64_t{position} + MemberCount() : position;
    return index >= 0 && index < MemberCount() ? static_cast<int32_t>(index) : -1;
}

void TJStructObject::StoreAddress(const TMember& member, const void* address)
{
    Store(m_Buffer.data() + member.Offset, address);
}

const void* TJStructObject::LoadAddress(const TMember& member) const
{
    return Load<const void*>(m_Buffer.data() + member.Offset);
}

void TJStructObject::ReadMember(int32_t index, TJValue& value)
{
    TMember& member = m_Members[static_cast<size_t>(index)];
    const char* at = m_Buffer.data() + member.Offset;
    switch (member.Type) {
    // The text ends at the first NUL, or after Size bytes if there is none.
    case 'n':
        value.SetString(std::string(at, strnlen(at, static_cast<size_t>(member.Size))));
        return;
    case 'c':
        // 'c' reads as unsigned (0..255), while 't' is signed.
        value.SetInteger(Load<uint8_t>(at));
        return;
    case 't':
        value.SetInteger(Load<int16_t>(at));
        return;
    case 'h':
    case 'l':
    case 'u':
        value.SetInteger(Load<int32_t>(at));
        return;
    case 'b':
        value.SetBool(Load<int32_t>(at) != 0);
        return;
    // Unlike 'p', an 8-byte integer that does not fit in 32 bits raises ERangeError rather than
    // becoming a number.
    case 'i': {
        int64_t number = Load<int64_t>(at);
        if (number < INT32_MIN || number > INT32_MAX)
            throw ERangeError();
        value.SetInteger(static_cast<int32_t>(number));
        return;
    }
    case 'p':
        value = NativeIntToValue(static_cast<int64_t>(reinterpret_cast<uintptr_t>(LoadAddress(member))));
        return;
    case 'f':
        value = TJValue::Double(Load<float>(at));
        return;
    case 'd':
        value = TJValue::Double(Load<double>(at));
        return;
    // A Struct last written here reads back as that object. Otherwise the stored address is
    // compared with the member's own copy, so that copy can be returned directly. Any other
    // address, such as one a native callee wrote, is read as NUL-terminated bytes.
    case 's': {
        TJValue last;
        if (Members().GetValue(member.Name, last) && dynamic_cast<TJStructObject*>(last.ObjectValue())) {
            value = last;
            return;
        }
        const char* text = static_cast<const char*>(LoadAddress(member));
        if (text == member.Text.c_str())
            value.SetString(member.Text);
        else if (text && text == member.RecordData)
            value.SetString(std::string()); // a record no longer held by the member: its bytes may be gone
        else
            value.SetString(text ? std::string(text) : std::string());
        return;
    }
    // Native UTF-16 text is returned as CP932 script text.
    case 'w': {
        const char16_t* text = static_cast<const char16_t*>(LoadAddress(member));
        if (text == member.WideText.c_str())
            value.SetString(Utf16ToCp932(member.WideText));
        else
            value.SetString(text ? Utf16ToCp932(std::u16string_view(text)) : std::string());
        return;
    }
    default:
        value.SetNull();
    }
}

// Each branch below writes only this member's bytes. A 'n' member keeps at most Size - 1 bytes
// plus a NUL: with Size 4, "hello" stores "hel". Bytes after that NUL keep their earlier content.
void TJStructObject::WriteMember(int32_t index, const TJValue& value)
{
    TMember& member = m_Members[static_cast<size_t>(index)];
    char* at = m_Buffer.data() + member.Offset;
    // For n, s and w, a null or undefined value means empty text or a null address.
    bool empty = value.IsNull() || value.IsUndefined();
    switch (member.Type) {
    case 'n': {
        std::string text = empty ? std::string() : ValueToString(value);
        size_t count = std::min(text.size(), static_cast<size_t>(member.Size) - 1);
        std::memcpy(at, text.data(), count);
        at[count] = '\0';
        break;
    }
    case 'c':
        Store(at, ValueToByte(value));
        break;
    case 't':
        // Only the low 16 bits are kept, so 70000 stores 4464.
        Store(at, static_cast<int16_t>(ValueToNativeInt(value)));
        break;
    case 'h':
    case 'l':
    case 'u':
    // 'b' stores the integer as it is, so writing 5 stores 5, and it reads back as true.
    case 'b':
        Store(at, static_cast<int32_t>(ValueToNativeInt(value)));
        break;
    case 'i':
        Store(at, ValueToNativeInt(value));
        break;
    case 'p':
        Store(at, ValueToNativeInt(value));
        break;
    case 'f':
        Store(at, static_cast<float>(ValueToNumber(value)));
        break;
    case 'd':
        Store(at, ValueToNumber(value));
        break;
    case 's':
        // This is reset first so that only a member now holding a Struct keeps a record address.
        member.RecordData = nullptr;
        if (empty) {
            member.Text.clear();
            StoreAddress(member, nullptr);
        } else if (auto* record = dynamic_cast<TJStructObject*>(value.ObjectValue())) {
            member.Text.clear();
            member.RecordData = record->Data();
            StoreAddress(member, record->Data());
        } else {
            // The member keeps its own copy of the text, so the stored address stays valid until
            // the next write.
            member.Text = ValueToString(value);
            StoreAddress(member, member.Text.c_str());
        }
        break;
    case 'w':
        if (empty) {
            member.WideText.clear();
            StoreAddress(member, nullptr);
        } else {
            // Script text is converted from CP932 to UTF-16, and the slot points into WideText.
            member.WideText = Cp932ToUtf16(ValueToString(value));
            StoreAddress(member, member.WideText.c_str());
        }
        break;
    default:
        break;
    }
    // The script value itself is stored after the bytes, because reads of 's' members consult it.
    // A missing name raises only after the bytes have already changed.
    TJValue old;
    if (!Members().GetValue(member.Name, old))
        RaiseStructError(kMemberNotFoundText);
    Members().SetValue(member.Name, value);
}

// Two members x:l and y:d give "0: x : long (4)", then "1: y : double (8)", then 24 dashes and
// "2members / 12bytes". The letters h, l and u all fall to "long".
std::string TJStructObject::Dump() const
{
    std::string dump;
    char line[64];
    for (size_t k = 0; k < m_Members.size(); ++k) {
        const TMember& member = m_Members[k];
        std::string type;
        switch (member.Type) {
        case 'n':
            type = "char[" + std::to_string(member.Size) + "]";
            break;
        case 'c':
            type = "char";
            break;
        case 't':
            type = "short";
            break;
        case 'i':
            type = "int64";
            break;
        case 'b':
            type = "bool";
            break;
        case 'p':
            type = "pointer";
            break;
        case 's': {
            TJValue last;
            bool record = Members().GetValue(member.Name, last) &&
                          dynamic_cast<TJStructObject*>(last.ObjectValue()) != nullptr;
            type = record ? "struct" : "string";
            break;
        }
        case 'w':
            type = "widestring";
            break;
        case 'f':
            type = "float";
            break;
        case 'd':
            type = "double";
            break;
        default:
            type = "long";
        }
        std::snprintf(line, sizeof line, "%d: ", static_cast<int>(k));
        dump += line;
        dump += member.Name + " : " + type;
        std::snprintf(line, sizeof line, " (%d)\r\n", static_cast<int>(member.Size));
        dump += line;
    }
    dump += std::string(24, '-');
    std::snprintf(line, sizeof line, "\r\n%dmembers / %dbytes", MemberCount(), SizeOf());
    dump += line;
    return dump;
}

// ---- Object behaviour ----

void TJStructObject::GetMember(std::string_view name, bool subscript, TJValue& value, TJValueList* extra)
{
    // Declared members are looked up first, so a member named "sizeOf" hides the method of that
    // name.
    int32_t index = MemberForKey(name, subscript);
    if (index < 0) {
        TJObject::GetMember(name, subscript, value, extra);
        return;
    }
    ReadMember(index, value);
}

void TJStructObject::SetMember(std::string_view name, const TJValue& value, TJValueList* extra, bool subscript)
{
    int32_t index = MemberForKey(name, subscript);
    if (index < 0) {
        TJObject::SetMember(name, value, extra, subscript);
        return;
    }
    WriteMember(index, value);
}

// Positional access for array use; any index outside 0..MemberCount()-1 raises EListIndexError.
void TJStructObject::GetItem(int32_t index, TJValue& value)
{
    if (index < 0 || index >= MemberCount())
        throw EListIndexError(index);
    ReadMember(index, value);
}

// ---- Script methods ----

void TJStructObject::M_sizeOf(TJValueList*, TJValue& result) { result.SetInteger(SizeOf()); }

// This script method gives the listing, while the ToString override gives the raw bytes.
void TJStructObject::M_toString(TJValueList*, TJValue& result) { result.SetString(Dump()); }

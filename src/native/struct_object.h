// struct_object.h - the script class "Struct": a flat binary record to hand to native functions.
//
// new Struct("x:l", "name:16", ...) declares one member per argument, "name:type", in order. The record is
// packed: every member starts right after the previous one, and a script adds padding members where a native
// structure needs alignment. The type is named by its first letter (or a decimal size for a text array):
//     n > 0  char[n]   n bytes, NUL-terminated text        c  char    1 byte
//     t      short     2 bytes, signed                     h, l, u  long  4 bytes, signed 32-bit
//     i      int64     8 bytes                             b  bool    4 bytes, 0 or 1
//     f      float     4 bytes                             d  double  8 bytes
//     p      pointer   8 bytes, an address                 s  string  8 bytes, address of NUL-terminated bytes
//     w      widestring 8 bytes, address of NUL-terminated UTF-16 text
// Address slots are 8 bytes wide because a 4-byte slot cannot hold an address on this platform; every other size
// is the one the record's users know from the 32-bit layout.
//
// Every member name is also an ordinary member of the object holding the script value last written to it; a
// string member that was given a Struct reads back as that Struct (whose own bytes it points at, so nested
// records pass by reference). Texts whose addresses a record holds live until the member is written again or the
// record dies. The record's string form is its raw bytes; toString() gives a member listing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/object.h"

class TJStructObject : public TJObject
{
public:
    explicit TJStructObject(TJBaseEngine* engine);

    // The record's bytes. Their address stays the same for the life of the object (a callee may fill them).
    char* Data() { return m_Buffer.data(); }
    int32_t SizeOf() const { return static_cast<int32_t>(m_Buffer.size()); }
    int32_t MemberCount() const { return static_cast<int32_t>(m_Members.size()); }
    // The position of the member of that exact name, or -1.
    int32_t FindMember(std::string_view name) const;
    void ReadMember(int32_t index, TJValue& value);
    void WriteMember(int32_t index, const TJValue& value);
    // The listing toString() gives.
    std::string Dump() const;

    // ---- Object behaviour ----
    void Construct(TJValueList* args) override;
    const TJMethodTable* MethodTable() const override;
    const TJPropertyTable* PublishedProperties() const override;
    void GetMember(std::string_view name, bool subscript, TJValue& value, TJValueList* extra) override;
    void SetMember(std::string_view name, const TJValue& value, TJValueList* extra, bool subscript) override;
    std::string ToString(const TJValue*) override { return m_Buffer; }
    void ValueOf(TJValue& value) override { value.SetString(m_Buffer); }
    bool IsArrayClass() const override { return true; }
    int32_t GetLength() override { return MemberCount(); }
    void GetItem(int32_t index, TJValue& value) override;

    // ---- Script methods ----
    void M_sizeOf(TJValueList* args, TJValue& result);
    void M_toString(TJValueList* args, TJValue& result);

private:
    struct TMember {
        std::string Name;
        char Type = 0; // the first letter of the type, or 'n' for a text array
        int32_t Size = 0;
        int32_t Offset = 0;
        std::string Text;        // string member: the text whose address the record holds
        std::u16string WideText; // widestring member: likewise
        const void* RecordData = nullptr; // string member given a Struct: that record's bytes (not dereferenced)
    };

    // The member a key names (a position in subscript mode when the key is an integer); -1 for none.
    int32_t MemberForKey(std::string_view key, bool subscript) const;
    void StoreAddress(const TMember& member, const void* address);
    const void* LoadAddress(const TMember& member) const;

    std::vector<TMember> m_Members;
    std::string m_Buffer;
};

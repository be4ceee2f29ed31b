// string_object.h - TJStringObject, the script class "String": one 8-bit text and its character-counted methods.
//
// Text and ownership. A String object holds its text as a shared, immutable string (a vtString value), usually
// the very string of the primitive value it wraps: member reads, method calls and subscripts on a string go
// through a String object holding it (one shared object, reused while nobody else holds it), so wrapping never
// copies the text, and handing the same string again keeps the character map. Changing the text (the "text" and
// "str" properties, subscript writes) swaps in a new string; nothing else ever changes it.
//
// Characters. Scripts count characters, not bytes: a CP932 lead byte followed by any byte is one character (a
// lead byte at the very end of a text stands alone). Positions are turned into byte offsets through a character
// map made at most once per text: a text without lead bytes maps one to one and needs no map at all; any other
// text keeps the byte offset of every 64th character, so finding a character is a short walk from the nearest
// checkpoint. Longer texts share their map between wrapper objects through a small per-thread cache keyed by the
// shared string, which keeps loops like `for (...) s.charAt(i)` linear in the length of s.
//
// Methods are bound on first use, as on every object (TJObject::MethodTable): binding some sixty native methods
// for every temporary wrapper would cost far more than the call it serves.
//
// Subscripts. `s[i]` reads character i (negative counts from the end) and `s[a, b]` the "slice" from a to b; any
// other key raises EIndexError with the key text. Writes replace that character or slice in the object's text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/object.h"
#include "core/value.h"

struct TJCharMap;

class TJStringObject : public TJObject
{
public:
    explicit TJStringObject(TJBaseEngine* engine);

    const std::string& Text() const { return m_Text.Text(); }
    void SetText(std::string text);
    // Takes a string value's shared text as is; any other value's string form.
    void SetTextValue(const TJValue& value);

    // ---- Characters (0-based character indexes) ----
    int32_t CharCount();
    // The text of `count` characters from character `start`; the part of that window outside the text is dropped.
    std::string_view CharRange(int64_t start, int64_t count);
    // What the subscript s[index] reads (a negative index counts from the end); false when there is no such
    // character, which the subscript reports with the key's text.
    bool ReadIndex(int64_t index, TJValue& value);

    // ---- The class's hooks ----
    void Construct(TJValueList* args) override;
    const TJMethodTable* MethodTable() const override;
    void GetMember(std::string_view name, bool subscript, TJValue& value, TJValueList* extra) override;
    void SetMember(std::string_view name, const TJValue& value, TJValueList* extra, bool subscript) override;
    std::string ToString(const TJValue* arg) override;
    void ValueOf(TJValue& value) override;
    double ToNumber() override;
    bool ToBool() override;
    uint8_t ToChar() override;
    bool IsArrayClass() const override { return true; }
    int32_t GetLength() override { return CharCount(); }
    void GetItem(int32_t index, TJValue& value) override;
    const TJPropertyTable* PublishedProperties() const override;

    // ---- Script methods ----
    void M_anchor(TJValueList* args, TJValue& result);
    void M_big(TJValueList* args, TJValue& result);
    void M_blink(TJValueList* args, TJValue& result);
    void M_bold(TJValueList* args, TJValue& result);
    void M_charAt(TJValueList* args, TJValue& result);
    void M_charCodeAt(TJValueList* args, TJValue& result);
    void M_concat(TJValueList* args, TJValue& result);
    void M_crypt(TJValueList* args, TJValue& result);
    void M_fixed(TJValueList* args, TJValue& result);
    void M_fontcolor(TJValueList* args, TJValue& result);
    void M_fontsize(TJValueList* args, TJValue& result);
    void M_fromCharCode(TJValueList* args, TJValue& result);
    void M_indexOf(TJValueList* args, TJValue& result);
    void M_italics(TJValueList* args, TJValue& result);
    void M_lastIndexOf(TJValueList* args, TJValue& result);
    void M_link(TJValueList* args, TJValue& result);
    void M_localeCompare(TJValueList* args, TJValue& result);
    void M_match(TJValueList* args, TJValue& result);
    void M_replace(TJValueList* args, TJValue& result);
    void M_reverse(TJValueList* args, TJValue& result);
    void M_search(TJValueList* args, TJValue& result);
    void M_sizeOf(TJValueList* args, TJValue& result);
    void M_slice(TJValueList* args, TJValue& result);
    void M_small(TJValueList* args, TJValue& result);
    void M_split(TJValueList* args, TJValue& result);
    void M_strike(TJValueList* args, TJValue& result);
    void M_sub(TJValueList* args, TJValue& result);
    void M_substr(TJValueList* args, TJValue& result);
    void M_substring(TJValueList* args, TJValue& result);
    void M_sup(TJValueList* args, TJValue& result);
    void M_toLowerCase(TJValueList* args, TJValue& result);
    void M_toUpperCase(TJValueList* args, TJValue& result);
    void M_trim(TJValueList* args, TJValue& result);
    void M_trimLeft(TJValueList* args, TJValue& result);
    void M_trimRight(TJValueList* args, TJValue& result);
    // The Japanese code, Unicode, width and kana conversions (see text/jconvert.h).
    void M_fromEUCtoJIS(TJValueList* args, TJValue& result);
    void M_fromEUCtoSJIS(TJValueList* args, TJValue& result);
    void M_fromJIStoEUC(TJValueList* args, TJValue& result);
    void M_fromJIStoSJIS(TJValueList* args, TJValue& result);
    void M_fromSJIStoEUC(TJValueList* args, TJValue& result);
    void M_fromSJIStoJIS(TJValueList* args, TJValue& result);
    void M_fromUTF8toSJIS(TJValueList* args, TJValue& result);
    void M_toEUC(TJValueList* args, TJValue& result);
    void M_toHankaku(TJValueList* args, TJValue& result);
    void M_toHiragana(TJValueList* args, TJValue& result);
    void M_toJIS(TJValueList* args, TJValue& result);
    void M_toKatakana(TJValueList* args, TJValue& result);
    void M_toSJIS(TJValueList* args, TJValue& result);
    void M_toUTF8(TJValueList* args, TJValue& result);
    void M_toWide(TJValueList* args, TJValue& result);
    void M_toZenkaku(TJValueList* args, TJValue& result);

protected:
    // The shape of the text conversions that take no argument ("toJIS" ... "toKatakana"): a handler for one of
    // them is `SetConverted(result, &Convert)`, listed in the method table like every other method.
    using TTextConversion = std::string (*)(std::string_view text);
    void SetConverted(TJValue& result, TTextConversion convert) { result.SetString(convert(Text())); }

private:

    void MakeCharMap();
    // The byte offset of character index (0 to CharCount()).
    size_t ByteOffset(int64_t index);
    // The character index of a byte offset; false when the offset falls inside a double-byte character.
    bool CharIndexAt(size_t offset, int32_t& index);
    // The characters from start up to end as "slice" counts them (1-based, values below 1 counted from the end).
    std::string_view CharSlice(int64_t start, int64_t end);
    // 0-based position of sub at or after character from (1-based), or -1.
    int32_t FindChars(std::string_view sub, int64_t from);
    // Subscript access with an integer key or a two-key slice; throws EIndexError for any other key.
    void SubscriptRange(std::string_view key, TJValueList* extra, size_t& begin, size_t& end);
    void Wrap(TJValue& result, std::string_view open, std::string_view close);
    void WrapWithAttribute(TJValueList* args, TJValue& result, std::string_view open, std::string_view close);

    TJValue m_Text;               // always a string (undefined stands for "")
    int32_t m_CharCount = -1;     // -1 until the character map is made
    std::shared_ptr<const TJCharMap> m_CharMap; // null for a text without double-byte characters
};

// A new Array (through the engine's "Array" class) holding the texts in order; null when the engine has none.
TJObject* NewStringArray(TJBaseEngine* engine, std::vector<std::string> texts);

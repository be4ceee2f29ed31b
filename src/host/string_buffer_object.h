// string_buffer_object.h - the script class "StringBuffer": a mutable byte string with positional editing.
//
// The buffer is one std::string of bytes, edited in place; positions are 0-based byte positions, and every
// position a script gives is clamped or checked before it touches the bytes. A StringBuffer is string-like
// wherever the value rules ask (concatenation, comparisons, conversions, arguments that take a text): its string
// form is its text, and its number and truth follow that text as a String object's do. Native code that must
// hand the bytes to a callee that fills them (a DLL call) reaches them through Buffer().
//
// Subscripts. sb[k] reads the byte at k as a one-byte string, and sb[k] = v replaces it by the first byte of v's
// text (an empty text changes nothing); a negative k counts from the end. A key that is not an integer, or a
// position outside the text, raises EIndexError with the key text: subscripts never reach ordinary members
// (sb["length"] fails where sb.length works).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/object.h"

class TJStringBufferObject : public TJObject
{
public:
    explicit TJStringBufferObject(TJBaseEngine* engine);

    std::string& Buffer() { return m_Text; }
    const std::string& GetText() const { return m_Text; }
    void SetText(const std::string& text) { m_Text = text; }
    int32_t GetTextLength() const { return static_cast<int32_t>(m_Text.size()); }
    // A smaller length cuts the text, a larger one adds zero bytes; a negative one raises EStringError.
    void SetTextLength(int32_t length);

    // The editing operations behind the methods, with their clamping rules.
    void InsertAt(int64_t position, std::string_view text);
    void DeleteRange(int64_t start, int64_t end);

    // ---- Object behaviour ----
    void Construct(TJValueList* args) override;
    const TJMethodTable* MethodTable() const override;
    const TJPropertyTable* PublishedProperties() const override;
    void GetMember(std::string_view name, bool subscript, TJValue& value, TJValueList* extra) override;
    void SetMember(std::string_view name, const TJValue& value, TJValueList* extra, bool subscript) override;
    std::string ToString(const TJValue*) override { return m_Text; }
    void ValueOf(TJValue& value) override { value.SetString(m_Text); }
    double ToNumber() override;
    bool ToBool() override { return !m_Text.empty(); }
    uint8_t ToChar() override { return m_Text.empty() ? 0 : static_cast<uint8_t>(m_Text[0]); }
    bool IsArrayClass() const override { return true; }
    int32_t GetLength() override { return GetTextLength(); }
    void GetItem(int32_t index, TJValue& value) override;

    // ---- Script methods ----
    void M_append(TJValueList* args, TJValue& result);
    void M_charCodeAt(TJValueList* args, TJValue& result);
    void M_delete(TJValueList* args, TJValue& result);
    void M_insert(TJValueList* args, TJValue& result);
    void M_replace(TJValueList* args, TJValue& result);
    void M_substring(TJValueList* args, TJValue& result);

private:
    // The byte position a subscript key names; EIndexError with the key when it names none.
    size_t SubscriptPosition(std::string_view key) const;

    std::string m_Text;
};

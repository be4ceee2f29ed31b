// string_object.cpp - the String class: character maps, subscripts, the text methods and the HTML wrappers.
#include "builtins/string_object.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>

#include "builtins/regexp_object.h"
#include "core/object_ref.h"
#include "core/args.h"
#include "core/base_engine.h"
#include "core/errors.h"
#include "core/hash_table.h"
#include "core/object_factory.h"
#include "core/value_list.h"
#include "text/cp932.h"
#include "text/crypt3.h"
#include "text/jconvert.h"

// Byte offsets of every kCharCheckpointStep-th character of a text that holds double-byte characters.
struct TJCharMap {
    // Checkpoints[j] holds the byte offset of character j * 64, so finding a character never walks
    // more than 63 characters; for character 130, checkpoint 2 (character 128) plus two steps.
    std::vector<uint32_t> Checkpoints;
};

namespace {

// One checkpoint for every this many characters; a larger step makes smaller maps but longer walks
// in ByteOffset.
constexpr int kCharCheckpointStep = 64;
// Texts at least this long share their character map between String objects through the map cache.
constexpr size_t kSharedMapMinBytes = 32;
// Slots are reused in turn, so only the maps of the last eight long texts are kept.
constexpr int kSharedMapSlots = 8;
// A character count large enough to reach past the end of any text, since counts are 32-bit;
// CharRange clips it to the text.
constexpr int64_t kAllTheRest = std::numeric_limits<int32_t>::max();
// The limit of a "split" that names none.
constexpr int32_t kRegExpNoSplitLimit = std::numeric_limits<int32_t>::max();

// The map of a text, or null when every byte is a character of its own; count receives the character count.
std::shared_ptr<const TJCharMap> BuildCharMap(std::string_view text, int32_t& count)
{
    // A text with no lead byte has one character per byte: no map is built and the count is its
    // byte length.
    if (!Cp932HasLeadByte(text)) {
        count = static_cast<int32_t>(text.size());
        return nullptr;
    }
    auto map = std::make_shared<TJCharMap>();
    int32_t n = 0;
    // A checkpoint is recorded before every 64th character, starting at offset 0; a 130-character
    // text gets checkpoints for characters 0, 64 and 128.
    for (size_t i = 0; i < text.size(); i += Cp932CharSize(text, i)) {
        if (n % kCharCheckpointStep == 0)
            map->Checkpoints.push_back(static_cast<uint32_t>(i));
        ++n;
    }
    count = n;
    return map;
}

// The maps of the last few long texts, each kept with a reference to its string so the key stays unique.
class TSharedMapCache
{
public:
    TSharedMapCache() = default;
    TSharedMapCache(const TSharedMapCache&) = delete;
    TSharedMapCache& operator=(const TSharedMapCache&) = delete;
    // Gives back the references that Get took for the cached strings.
    ~TSharedMapCache()
    {
        for (TSlot& slot : m_Slots)
            if (slot.Rep)
                slot.Rep->Release();
    }

    // The lookup key is the string representation's address; a hit returns the cached map and
    // count without walking the text.
    std::shared_ptr<const TJCharMap> Get(TJStringRep* rep, int32_t& count)
    {
        for (TSlot& slot : m_Slots)
            if (slot.Rep == rep) {
                count = slot.Count;
                return slot.Map;
            }
        // On a miss the next slot in turn is overwritten: with eight slots the ninth new text
        // evicts the first.
        TSlot& slot = m_Slots[m_Next];
        m_Next = (m_Next + 1) % m_Slots.size();
        if (slot.Rep)
            slot.Rep->Release();
        // The reference is taken before the slot holds the pointer and released only on eviction
        // or destruction.
        rep->AddRef();
        slot.Rep = rep;
        // The map may be null for a single-byte text; the slot still caches the count.
        slot.Map = BuildCharMap(rep->Text(), slot.Count);
        count = slot.Count;
        return slot.Map;
    }

private:
    struct TSlot {
        TJStringRep* Rep = nullptr;
        int32_t Count = 0;
        std::shared_ptr<const TJCharMap> Map;
    };
    std::array<TSlot, kSharedMapSlots> m_Slots;
    size_t m_Next = 0;
};

// The one-byte strings, made once: "charAt" and subscripts of single-byte text give them without allocating.
const TJValue& OneByteString(unsigned char c)
{
    // One table per thread, filled lazily; each entry is made only when its byte is first asked
    // for.
    static thread_local std::array<TJValue, 256> strings;
    TJValue& v = strings[c];
    if (!v.IsString())
        v.SetString(std::string(1, static_cast<char>(c)));
    return v;
}

void SetStringResult(TJValue& result, std::string_view text)
{
    // A one-byte result reuses the cached value; longer texts are copied into a new string.
    if (text.size() == 1)
        result = OneByteString(static_cast<unsigned char>(text[0]));
    else
        result.SetString(std::string(text));
}

bool IsBlankByte(char c) { return static_cast<unsigned char>(c) <= 32; }

// The script methods of String, bound through MethodTable.
constexpr TJMethodEntry<TJStringObject> kStringMethods[] = {
    {"anchor", &TJStringObject::M_anchor},
    {"big", &TJStringObject::M_big},
    {"blink", &TJStringObject::M_blink},
    {"bold", &TJStringObject::M_bold},
    {"charAt", &TJStringObject::M_charAt},
    {"charCodeAt", &TJStringObject::M_charCodeAt},
    {"concat", &TJStringObject::M_concat},
    {"crypt", &TJStringObject::M_crypt},
    {"fixed", &TJStringObject::M_fixed},
    {"fontcolor", &TJStringObject::M_fontcolor},
    {"fontsize", &TJStringObject::M_fontsize},
    {"fromCharCode", &TJStringObject::M_fromCharCode},
    {"indexOf", &TJStringObject::M_indexOf},
    {"italics", &TJStringObject::M_italics},
    {"lastIndexOf", &TJStringObject::M_lastIndexOf},
    {"link", &TJStringObject::M_link},
    {"localeCompare", &TJStringObject::M_localeCompare},
    {"match", &TJStringObject::M_match},
    {"replace", &TJStringObject::M_replace},
    {"reverse", &TJStringObject::M_reverse},
    {"search", &TJStringObject::M_search},
    {"sizeOf", &TJStringObject::M_sizeOf},
    {"slice", &TJStringObject::M_slice},
    {"small", &TJStringObject::M_small},
    {"split", &TJStringObject::M_split},
    {"strike", &TJStringObject::M_strike},
    {"sub", &TJStringObject::M_sub},
    {"substr", &TJStringObject::M_substr},
    {"substring", &TJStringObject::M_substring},
    {"sup", &TJStringObject::M_sup},
    {"toLowerCase", &TJStringObject::M_toLowerCase},
    {"toUpperCase", &TJStringObject::M_toUpperCase},
    {"trim", &TJStringObject::M_trim},
    {"trimLeft", &TJStringObject::M_trimLeft},
    {"trimRight", &TJStringObject::M_trimRight},
    {"fromEUCtoJIS", &TJStringObject::M_fromEUCtoJIS},
    {"fromEUCtoSJIS", &TJStringObject::M_fromEUCtoSJIS},
    {"fromJIStoEUC", &TJStringObject::M_fromJIStoEUC},
    {"fromJIStoSJIS", &TJStringObject::M_fromJIStoSJIS},
    {"fromSJIStoEUC", &TJStringObject::M_fromSJIStoEUC},
    {"fromSJIStoJIS", &TJStringObject::M_fromSJIStoJIS},
    {"fromUTF8toSJIS", &TJStringObject::M_fromUTF8toSJIS},
    {"toEUC", &TJStringObject::M_toEUC},
    {"toHankaku", &TJStringObject::M_toHankaku},
    {"toHiragana", &TJStringObject::M_toHiragana},
    {"toJIS", &TJStringObject::M_toJIS},
    {"toKatakana", &TJStringObject::M_toKatakana},
    {"toSJIS", &TJStringObject::M_toSJIS},
    {"toUTF8", &TJStringObject::M_toUTF8},
    {"toWide", &TJStringObject::M_toWide},
    {"toZenkaku", &TJStringObject::M_toZenkaku},
};

} // namespace

// ---- Text ----

TJStringObject::TJStringObject(TJBaseEngine* engine) : TJObject(engine)
{
    SetScriptClassName("String");
    AddTraits(kTraitString | kTraitStringLike);
}

void TJStringObject::SetText(std::string text)
{
    // -1 marks the count as not yet computed; the map is dropped with it, and both are rebuilt
    // lazily.
    m_Text.SetString(std::move(text));
    m_CharCount = -1;
    m_CharMap.reset();
}

void TJStringObject::SetTextValue(const TJValue& value)
{
    // The same shared string again (a wrapper reused for reads on one value) keeps its character map.
    if (value.IsString() && m_Text.IsString() && value.TextRep() == m_Text.TextRep())
        return;
    // A string value is shared as it is; any other value is stored as its string form.
    if (value.IsString())
        m_Text = value;
    else
        m_Text.SetString(ValueToString(value));
    m_CharCount = -1;
    m_CharMap.reset();
}

void TJStringObject::Construct(TJValueList* args)
{
    if (HasArg(args, 0))
        SetTextValue((*args)[0]);
}

// ---- Characters ----

void TJStringObject::MakeCharMap()
{
    // Long texts use the per-thread cache keyed by their shared representation, so several
    // wrappers of one string build the map once; short texts build their own.
    TJStringRep* rep = m_Text.TextRep();
    if (rep && rep->Text().size() >= kSharedMapMinBytes) {
        static thread_local TSharedMapCache cache; // per thread: string counts are not atomic
        m_CharMap = cache.Get(rep, m_CharCount);
    } else {
        m_CharMap = BuildCharMap(Text(), m_CharCount);
    }
}

int32_t TJStringObject::CharCount()
{
    // The count and map are computed on first use after a text change.
    if (m_CharCount < 0)
        MakeCharMap();
    return m_CharCount;
}

size_t TJStringObject::ByteOffset(int64_t index)
{
    int32_t count = CharCount();
    // The index is clipped to 0..count: -5 gives 0, and an index past the end gives the byte
    // length.
    index = std::clamp<int64_t>(index, 0, count);
    if (!m_CharMap)
        return static_cast<size_t>(index);
    std::string_view text = Text();
    if (index == count) // the end has no checkpoint of its own when the count is a multiple of the step
        return text.size();
    // For index 130: checkpoint 130 / 64 = 2 (character 128), then 130 % 64 = 2 characters are
    // walked.
    size_t offset = m_CharMap->Checkpoints[static_cast<size_t>(index / kCharCheckpointStep)];
    for (int64_t k = index % kCharCheckpointStep; k > 0; --k)
        offset += Cp932CharSize(text, offset);
    return offset;
}

// Maps a byte offset to a character index; false means the offset falls inside a double-byte
// character, and index then holds the following character's number.
bool TJStringObject::CharIndexAt(size_t offset, int32_t& index)
{
    // Called only so the map and count exist before they are read.
    CharCount();
    if (!m_CharMap) {
        index = static_cast<int32_t>(offset);
        return true;
    }
    const std::vector<uint32_t>& points = m_CharMap->Checkpoints;
    // upper_bound finds the first checkpoint past the offset; the one before it lies at or below
    // the offset, and checkpoint 0 is at offset 0.
    auto it = std::upper_bound(points.begin(), points.end(), offset);
    size_t step = static_cast<size_t>(it - points.begin()) - 1;
    std::string_view text = Text();
    size_t at = points[step];
    int32_t k = static_cast<int32_t>(step) * kCharCheckpointStep;
    while (at < offset) {
        at += Cp932CharSize(text, at);
        ++k;
    }
    index = k;
    return at == offset;
}

// start and count are 0-based characters, clipped to the text: on a 10-character text, start -2
// and count 5 give characters 0 to 2.
std::string_view TJStringObject::CharRange(int64_t start, int64_t count)
{
    if (count <= 0)
        return {};
    int64_t n = CharCount();
    int64_t first = std::max<int64_t>(start, 0);
    int64_t last = std::min<int64_t>(start + count, n);
    if (first >= last)
        return {};
    size_t begin = ByteOffset(first);
    size_t end = ByteOffset(last);
    return std::string_view(Text()).substr(begin, end - begin);
}

// Positions are 1-based and end is exclusive; values below 1 count from the end: on 10 characters,
// slice(2, -1) gives start 3 and end 10, so characters 2 to 8.
std::string_view TJStringObject::CharSlice(int64_t start, int64_t end)
{
    int64_t n = CharCount();
    if (start < 1)
        start += n;
    if (end < 1)
        end += n;
    return CharRange(start - 1, end - start);
}

// from is a 1-based character position; below 2 the search starts at the first byte, past the
// count nothing is found, and an empty sub gives -1.
int32_t TJStringObject::FindChars(std::string_view sub, int64_t from)
{
    if (sub.empty())
        return -1;
    std::string_view text = Text();
    size_t at = 0;
    if (from >= 2) {
        if (from > CharCount())
            return -1;
        at = ByteOffset(from - 1);
    }
    for (;;) {
        at = text.find(sub, at);
        if (at == std::string_view::npos)
            return -1;
        int32_t index;
        // The byte search may hit the trail byte of a double-byte character; such a hit is skipped
        // by moving on one byte.
        if (CharIndexAt(at, index))
            return index;
        ++at;
    }
}

// ---- Lazily bound methods ----

const TJMethodTable* TJStringObject::MethodTable() const
{
    // Built once and chained to the base object's table.
    static const TJMethodTable table(kStringMethods, TJObject::MethodTable());
    return &table;
}

// ---- Object behaviour ----

const TJPropertyTable* TJStringObject::PublishedProperties() const
{
    // "length" has no setter, so scripts can only read it; "str" and "text" share the same
    // accessors.
    struct TAccess {
        static bool GetText(TJObject& o, TJValue& v)
        {
            auto& s = static_cast<TJStringObject&>(o);
            // A text that is not a string reads as "".
            if (s.m_Text.IsString())
                v = s.m_Text;
            else
                v.SetString(std::string());
            return true;
        }
        static bool SetText(TJObject& o, const TJValue& v)
        {
            static_cast<TJStringObject&>(o).SetTextValue(v);
            return true;
        }
        static bool GetLength(TJObject& o, TJValue& v)
        {
            v.SetInteger(static_cast<TJStringObject&>(o).CharCount());
            return true;
        }
    };
    static constexpr TJPropertyEntry kProperties[] = {
        {"length", TJPropType::Integer, &TAccess::GetLength, nullptr},
        {"str", TJPropType::String, &TAccess::GetText, &TAccess::SetText},
        {"text", TJPropType::String, &TAccess::GetText, &TAccess::SetText},
    };
    static const TJPropertyTable table(kProperties, TJObject::PublishedProperties());
    return &table;
}

std::string TJStringObject::ToString(const TJValue*) { return Text(); }

void TJStringObject::ValueOf(TJValue& value)
{
    if (m_Text.IsString())
        value = m_Text;
    else
        value.SetString(std::string());
}

double TJStringObject::ToNumber()
{
    // The numeric value comes from converting the text as a string value.
    TJValue v;
    ValueOf(v);
    return ValueToNumber(v);
}

// Any non-empty text is true, "0" included.
bool TJStringObject::ToBool() { return !Text().empty(); }

// The first byte, not the first character, so a double-byte character gives its lead byte.
uint8_t TJStringObject::ToChar() { return Text().empty() ? 0 : static_cast<uint8_t>(Text()[0]); }

void TJStringObject::GetItem(int32_t index, TJValue& value)
{
    // index is 0-based; one out of range gives "".
    SetStringResult(value, CharRange(index, 1));
}

// ---- Subscripts ----

void TJStringObject::SubscriptRange(std::string_view key, TJValueList* extra, size_t& begin, size_t& end)
{
    // Two extra values select a slice-like range and the key is not read: on 5 characters, values
    // 1 and -1 give characters 1 to 3.
    if (extra && extra->Count() >= 2) {
        // The characters "slice" would give; an empty slice still has a place, where its start falls.
        int64_t n = CharCount();
        int64_t first = int64_t{ValueToInt32((*extra)[0])} + 1;
        int64_t last = int64_t{ValueToInt32((*extra)[1])} + 1;
        if (first < 1)
            first += n;
        if (last < 1)
            last += n;
        first = std::clamp<int64_t>(first - 1, 0, n);
        last = std::clamp<int64_t>(last - 1, first, n);
        begin = ByteOffset(first);
        end = ByteOffset(last);
        return;
    }
    int32_t index;
    // Otherwise the key must be an integer text; a negative one counts from the end, and one out
    // of range raises an index error naming the key.
    if (!ParseIntegerText(key, index))
        RaiseScriptError(ErrorKind::kIndexError, std::string(key));
    int64_t i = index;
    if (i < 0)
        i += CharCount();
    if (i < 0 || i >= CharCount())
        RaiseScriptError(ErrorKind::kIndexError, std::string(key));
    begin = ByteOffset(i);
    end = ByteOffset(i + 1);
}

// The same rule as a single subscript, but out of range gives false instead of an error.
bool TJStringObject::ReadIndex(int64_t index, TJValue& value)
{
    if (index < 0)
        index += CharCount();
    if (index < 0 || index >= CharCount())
        return false;
    size_t begin = ByteOffset(index);
    size_t end = ByteOffset(index + 1);
    SetStringResult(value, std::string_view(Text()).substr(begin, end - begin));
    return true;
}

void TJStringObject::GetMember(std::string_view name, bool subscript, TJValue& value, TJValueList* extra)
{
    // Non-subscript access (a member name) goes to the ordinary members.
    if (!subscript) {
        TJObject::GetMember(name, subscript, value, extra);
        return;
    }
    size_t begin, end;
    SubscriptRange(name, extra, begin, end);
    SetStringResult(value, std::string_view(Text()).substr(begin, end - begin));
}

void TJStringObject::SetMember(std::string_view name, const TJValue& value, TJValueList* extra, bool subscript)
{
    if (!subscript) {
        TJObject::SetMember(name, value, extra, subscript);
        return;
    }
    size_t begin, end;
    SubscriptRange(name, extra, begin, end);
    // The new text may be longer or shorter than the bytes it replaces: "abc"[1] = "XY" gives
    // "aXYc"; SetText then drops the character map.
    std::string text = Text();
    text.replace(begin, end - begin, ValueToString(value));
    SetText(std::move(text));
}

// ---- Methods ----

void TJStringObject::M_charAt(TJValueList* args, TJValue& result)
{
    // Without an argument the result is left untouched.
    if (!HasArg(args, 0))
        return;
    SetStringResult(result, CharRange(ArgInt(args, 0), 1));
}

void TJStringObject::M_charCodeAt(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0))
        return;
    // The code is that of the first byte only, so a double-byte character gives its lead byte; an
    // index out of range gives NaN.
    std::string_view c = CharRange(ArgInt(args, 0), 1);
    if (c.empty())
        result.SetNaN();
    else
        result.SetInteger(static_cast<unsigned char>(c[0]));
}

void TJStringObject::M_concat(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0))
        return;
    std::string text = Text();
    // Every argument's string form is appended to a copy of the text.
    for (const TJValue& v : args->Items())
        text += ValueToString(v);
    result.SetString(std::move(text));
}

void TJStringObject::M_fromCharCode(TJValueList* args, TJValue& result)
{
    // The object's own text is not used; each argument gives one byte, its low 8 bits: 321 gives
    // 65.
    if (!HasArg(args, 0))
        return;
    std::string text;
    text.reserve(static_cast<size_t>(args->Count()));
    for (const TJValue& v : args->Items())
        text += static_cast<char>(ValueToInt32(v) & 0xFF);
    result.SetString(std::move(text));
}

void TJStringObject::M_indexOf(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0))
        return;
    std::string holder;
    std::string_view sub = ArgText(args, 0, holder);
    // The 0-based second argument becomes FindChars' 1-based position.
    result.SetInteger(FindChars(sub, int64_t{ArgInt(args, 1)} + 1));
}

void TJStringObject::M_lastIndexOf(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0))
        return;
    std::string sub = ArgString(args, 0);
    result.SetInteger(-1);
    if (sub.empty())
        return;
    std::string_view text = Text();
    // limit is the byte end of the search window; without a start, the whole text is searched.
    size_t limit = text.size();
    if (HasArg(args, 1)) {
        int64_t from = ArgInt(args, 1);
        // A start below 0 is ignored; otherwise the window ends at character start plus the length
        // of sub, so a match beginning at start still fits: start 3 with a two-character sub ends
        // at character 5.
        if (from + 1 >= 1)
            limit = ByteOffset(from + static_cast<int64_t>(Cp932CountChars(sub)));
    }
    if (limit < sub.size())
        return;
    size_t at = limit - sub.size();
    for (;;) {
        at = text.rfind(sub, at);
        if (at == std::string_view::npos)
            return;
        int32_t index;
        // A hit inside a double-byte character is skipped and the search continues one byte
        // earlier.
        if (CharIndexAt(at, index)) {
            result.SetInteger(index);
            return;
        }
        // Stops at offset 0 so the byte position cannot wrap below zero.
        if (at == 0)
            return;
        --at;
    }
}

void TJStringObject::M_localeCompare(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0))
        return;
    int c = CollateKeys(Text(), ArgString(args, 0), false);
    // The collation result is reduced to -1, 0 or 1.
    result.SetInteger(c < 0 ? -1 : c > 0 ? 1 : 0);
}

void TJStringObject::M_slice(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0)) {
        result.SetString(std::string());
        return;
    }
    // The 0-based start becomes the 1-based position CharSlice works with; without an end the rest
    // of the text is taken, a negative start counting from the end.
    int64_t start = int64_t{ArgInt(args, 0)} + 1;
    if (HasArg(args, 1)) {
        SetStringResult(result, CharSlice(start, int64_t{ArgInt(args, 1)} + 1));
        return;
    }
    if (start < 1)
        start += CharCount();
    SetStringResult(result, CharRange(start - 1, kAllTheRest));
}

void TJStringObject::M_substr(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0)) {
        result.SetString(std::string());
        return;
    }
    // A negative start is not counted from the end but clipped to 0: substr(-2, 3) on "abcdef"
    // gives "a".
    int64_t count = HasArg(args, 1) ? int64_t{ArgInt(args, 1)} : kAllTheRest;
    SetStringResult(result, CharRange(ArgInt(args, 0), count));
}

void TJStringObject::M_substring(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0)) {
        result.SetString(std::string());
        return;
    }
    // Negative bounds count as 0 and reversed bounds are swapped: substring(4, 1) gives characters
    // 1 to 3.
    int64_t a = std::max<int64_t>(int64_t{ArgInt(args, 0)} + 1, 1);
    int64_t b = HasArg(args, 1) ? std::max<int64_t>(int64_t{ArgInt(args, 1)} + 1, 1) : int64_t{CharCount()} + 1;
    SetStringResult(result, CharSlice(std::min(a, b), std::max(a, b)));
}

void TJStringObject::M_reverse(TJValueList*, TJValue& result)
{
    std::string_view text = Text();
    std::string out(text.size(), '\0');
    size_t w = text.size();
    // Whole characters are moved, each written at the mirrored position, so double-byte characters
    // keep their byte order.
    for (size_t i = 0; i < text.size();) {
        size_t n = Cp932CharSize(text, i);
        w -= n;
        std::memcpy(out.data() + w, text.data() + i, n);
        i += n;
    }
    result.SetString(std::move(out));
}

void TJStringObject::M_sizeOf(TJValueList*, TJValue& result)
{
    // The byte length, unlike "length", which counts characters.
    result.SetInteger(static_cast<int32_t>(Text().size()));
}

void TJStringObject::M_crypt(TJValueList* args, TJValue& result)
{
    result.SetString(UnixCrypt(Text(), ArgString(args, 0)));
}

void TJStringObject::M_toLowerCase(TJValueList*, TJValue& result)
{
    std::string text = Text();
    // Case is mapped on a copy; the object's own text is unchanged.
    Cp932MapCase(text, false);
    result.SetString(std::move(text));
}

void TJStringObject::M_toUpperCase(TJValueList*, TJValue& result)
{
    std::string text = Text();
    Cp932MapCase(text, true);
    result.SetString(std::move(text));
}

void TJStringObject::M_trim(TJValueList*, TJValue& result)
{
    // Every byte with code 32 or below counts as blank: spaces and control characters.
    std::string_view text = Text();
    while (!text.empty() && IsBlankByte(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlankByte(text.back()))
        text.remove_suffix(1);
    SetStringResult(result, text);
}

void TJStringObject::M_trimLeft(TJValueList*, TJValue& result)
{
    std::string_view text = Text();
    while (!text.empty() && IsBlankByte(text.front()))
        text.remove_prefix(1);
    SetStringResult(result, text);
}

void TJStringObject::M_trimRight(TJValueList*, TJValue& result)
{
    std::string_view text = Text();
    while (!text.empty() && IsBlankByte(text.back()))
        text.remove_suffix(1);
    SetStringResult(result, text);
}

// ---- Pattern methods ----

namespace {

// The RegExp object a pattern method works with: the first argument when it is one, otherwise a new one made from
// the whole argument list. Either is held for the call; a new one dies with the hold.
class TPatternHold
{
public:
    // A given RegExp is used as it is and the other arguments do not reach it; otherwise the whole
    // argument list goes to the RegExp constructor, so argument 1 becomes the flags.
    TPatternHold(TJBaseEngine* engine, TJValueList* args)
    {
        if (HasArg(args, 0))
            m_Object = dynamic_cast<TJRegExpObject*>((*args)[0].ObjectValue());
        m_Given = m_Object != nullptr;
        if (!m_Given)
            m_Object = NewRegExpObject(engine, args);
        m_Hold = TJObjectRef(m_Object, m_Given ? TJObjectRef::kRestore : TJObjectRef::kRelease);
    }
    bool Given() const { return m_Given; }
    TJRegExpObject* operator->() const { return m_Object; }

private:
    TJRegExpObject* m_Object = nullptr;
    bool m_Given = false;
    TJObjectRef m_Hold;
};

} // namespace

void TJStringObject::M_match(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0)) {
        result.SetNull();
        return;
    }
    // The object's own text as a string value; since it is never null, no default input is used.
    TJValue text;
    ValueOf(text);
    TPatternHold pattern(Engine(), args);
    pattern->Exec(&text, result);
}

void TJStringObject::M_search(TJValueList* args, TJValue& result)
{
    result.SetInteger(-1);
    if (!HasArg(args, 0))
        return;
    TJValue text;
    ValueOf(text);
    TPatternHold pattern(Engine(), args);
    pattern->ExecOnly(&text);
    // The result is the index the object reports after the match.
    result.SetInteger(pattern->GetIndex());
}

void TJStringObject::M_replace(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0))
        return;
    TJValue text;
    ValueOf(text);
    TPatternHold pattern(Engine(), args);
    TJValue replacement;
    // With a given RegExp the replacement is argument 1, "" when missing; with a made one it is
    // argument 2, else argument 1, which also reaches the constructor as flags.
    if (pattern.Given())
        replacement = HasArg(args, 1) ? (*args)[1] : TJValue::String(std::string());
    else
        replacement = HasArg(args, 2) ? (*args)[2] : ArgValue(args, 1);
    // Only a made pattern with no second argument passes a missing replacement.
    bool absent = !pattern.Given() && !HasArg(args, 1);
    result.SetString(pattern->Replace(text, absent ? nullptr : &replacement));
}

void TJStringObject::M_split(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0))
        return;
    TPatternHold pattern(Engine(), args);
    int32_t limit = kRegExpNoSplitLimit;
    // With a given RegExp the limit is argument 1; with a made one, argument 1 when numeric, else
    // argument 2: s.split(",", 2) gives 2, s.split(",", "g", 3) gives 3.
    if (pattern.Given()) {
        if (HasArg(args, 1))
            limit = ValueToInt32((*args)[1]);
    } else if (HasArg(args, 1) && IsNumeric((*args)[1])) {
        limit = ValueToInt32((*args)[1]);
    } else if (HasArg(args, 2)) {
        limit = ValueToInt32((*args)[2]);
    }
    // Splits the object's own text; without a limit, the largest int32 is passed.
    pattern->Split(Text(), limit, result);
}

// ---- HTML wrappers ----

void TJStringObject::Wrap(TJValue& result, std::string_view open, std::string_view close)
{
    // The text between the two tags: "x".bold() gives "<B>x</B>".
    std::string text;
    text.reserve(open.size() + Text().size() + close.size());
    text.append(open).append(Text()).append(close);
    result.SetString(std::move(text));
}

void TJStringObject::WrapWithAttribute(TJValueList* args, TJValue& result, std::string_view open,
                                       std::string_view close)
{
    // Without an argument the result is left untouched; "x".link("u") gives <A HREF="u">x</A>.
    if (!HasArg(args, 0))
        return;
    std::string text(open);
    text.append("\"").append(ArgString(args, 0)).append("\">").append(Text()).append(close);
    result.SetString(std::move(text));
}

void TJStringObject::M_big(TJValueList*, TJValue& result) { Wrap(result, "<BIG>", "</BIG>"); }
void TJStringObject::M_blink(TJValueList*, TJValue& result) { Wrap(result, "<BLINK>", "</BLINK>"); }
void TJStringObject::M_bold(TJValueList*, TJValue& result) { Wrap(result, "<B>", "</B>"); }
void TJStringObject::M_fixed(TJValueList*, TJValue& result) { Wrap(result, "<TT>", "</TT>"); }
void TJStringObject::M_italics(TJValueList*, TJValue& result) { Wrap(result, "<I>", "</I>"); }
void TJStringObject::M_small(TJValueList*, TJValue& result) { Wrap(result, "<SMALL>", "</SMALL>"); }
void TJStringObject::M_strike(TJValueList*, TJValue& result) { Wrap(result, "<STRIKE>", "</STRIKE>"); }
void TJStringObject::M_sub(TJValueList*, TJValue& result) { Wrap(result, "<SUB>", "</SUB>"); }
void TJStringObject::M_sup(TJValueList*, TJValue& result) { Wrap(result, "<SUP>", "</SUP>"); }

void TJStringObject::M_anchor(TJValueList* args, TJValue& result)
{
    WrapWithAttribute(args, result, "<A NAME=", "</A>");
}

void TJStringObject::M_link(TJValueList* args, TJValue& result)
{
    WrapWithAttribute(args, result, "<A HREF=", "</A>");
}

void TJStringObject::M_fontcolor(TJValueList* args, TJValue& result)
{
    WrapWithAttribute(args, result, "<FONT COLOR=", "</FONT>");
}

void TJStringObject::M_fontsize(TJValueList* args, TJValue& result)
{
    WrapWithAttribute(args, result, "<FONT SIZE=", "</FONT>");
}

// ---- Arrays of texts ----

TJObject* NewStringArray(TJBaseEngine* engine, std::vector<std::string> texts)
{
    // Without an engine there is no Array and the result is null; each text is moved into its own
    // string value.
    if (!engine)
        return nullptr;
    TJValueList items;
    for (std::string& t : texts)
        items.Add(TJValue::String(std::move(t)));
    return engine->NewArray(&items);
}

// ---- Japanese code, Unicode, width and kana conversions ----

void TJStringObject::M_fromEUCtoJIS(TJValueList*, TJValue& result) { SetConverted(result, &EucToJis); }
// Each conversion passes the object's text through the named converter by SetConverted.
void TJStringObject::M_fromEUCtoSJIS(TJValueList*, TJValue& result) { SetConverted(result, &EucToSjis); }
void TJStringObject::M_fromJIStoEUC(TJValueList*, TJValue& result) { SetConverted(result, &JisToEuc); }
void TJStringObject::M_fromJIStoSJIS(TJValueList*, TJValue& result) { SetConverted(result, &JisToSjis); }
void TJStringObject::M_fromSJIStoEUC(TJValueList*, TJValue& result) { SetConverted(result, &SjisToEuc); }
void TJStringObject::M_fromSJIStoJIS(TJValueList*, TJValue& result) { SetConverted(result, &SjisToJis); }
void TJStringObject::M_fromUTF8toSJIS(TJValueList*, TJValue& result) { SetConverted(result, &Utf8ToAnsi); }
void TJStringObject::M_toEUC(TJValueList*, TJValue& result) { SetConverted(result, &ToEuc); }
void TJStringObject::M_toHankaku(TJValueList*, TJValue& result) { SetConverted(result, &ToHankaku); }
void TJStringObject::M_toHiragana(TJValueList*, TJValue& result) { SetConverted(result, &ToHiragana); }
void TJStringObject::M_toJIS(TJValueList*, TJValue& result) { SetConverted(result, &ToJis); }
void TJStringObject::M_toKatakana(TJValueList*, TJValue& result) { SetConverted(result, &ToKatakana); }
void TJStringObject::M_toSJIS(TJValueList*, TJValue& result) { SetConverted(result, &ToSjis); }
void TJStringObject::M_toUTF8(TJValueList*, TJValue& result) { SetConverted(result, &AnsiToUtf8); }
void TJStringObject::M_toWide(TJValueList*, TJValue& result) { SetConverted(result, &AnsiToWide); }
void TJStringObject::M_toZenkaku(TJValueList*, TJValue& result) { SetConverted(result, &ToZenkaku); }

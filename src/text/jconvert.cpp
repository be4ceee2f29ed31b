// jconvert.cpp - Japanese code conversion: the JIS X 0208 arithmetic, the half-width katakana table, detection,
// the MIME header form, and the width and kana mappings over CP932's Unicode table.
#include "text/jconvert.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "platform/codepage.h"
#include "platform/system.h"
#include "text/cp932.h"

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr std::string_view kEnterTwoByte = "\x1B$B";
constexpr std::string_view kLeaveTwoByte = "\x1B(J";

// The substitute mark "〓" in each code, written for a character the target cannot hold or a byte that starts no
// character.
constexpr unsigned kSubstituteJis = 0x222E;
constexpr unsigned kSubstituteSjis = 0x81AC;

// JIS X 0208 codes of the half-width katakana 0xA1..0xDF: punctuation in row 0x21, the rest in the katakana row.
constexpr uint16_t kHalfKanaJis[0x3F] = {
    0x2123, 0x2156, 0x2157, 0x2122, 0x2126, 0x2572, 0x2521, 0x2523,  // ｡｢｣､･ｦｧｨ
    0x2525, 0x2527, 0x2529, 0x2563, 0x2565, 0x2567, 0x2543, 0x213C,  // ｩｪｫｬｭｮｯｰ
    0x2522, 0x2524, 0x2526, 0x2528, 0x252A, 0x252B, 0x252D, 0x252F,  // ｱｲｳｴｵｶｷｸ
    0x2531, 0x2533, 0x2535, 0x2537, 0x2539, 0x253B, 0x253D, 0x253F,  // ｹｺｻｼｽｾｿﾀ
    0x2541, 0x2544, 0x2546, 0x2548, 0x254A, 0x254B, 0x254C, 0x254D,  // ﾁﾂﾃﾄﾅﾆﾇﾈ
    0x254E, 0x254F, 0x2552, 0x2555, 0x2558, 0x255B, 0x255E, 0x255F,  // ﾉﾊﾋﾌﾍﾎﾏﾐ
    0x2560, 0x2561, 0x2562, 0x2564, 0x2566, 0x2568, 0x2569, 0x256A,  // ﾑﾒﾓﾔﾕﾖﾗﾘ
    0x256B, 0x256C, 0x256D, 0x256F, 0x2573, 0x212B, 0x212C,          // ﾙﾚﾛﾜﾝﾞﾟ
};
constexpr unsigned char kVoicedMark = 0xDE;
constexpr unsigned char kSemiVoicedMark = 0xDF;
constexpr uint16_t kJisVu = 0x2574;  // ヴ

bool IsHalfKana(unsigned c) { return c >= 0xA1 && c <= 0xDF; }
bool IsJisByte(unsigned c) { return c >= 0x21 && c <= 0x7E; }
bool IsEucByte(unsigned c) { return c >= 0xA1 && c <= 0xFE; }

unsigned HalfKanaJis(unsigned kana) { return kHalfKanaJis[kana - 0xA1]; }

// The JIS code of half-width katakana `kana` with the mark after it merged in, or 0 when the two do not merge.
unsigned MergeMark(unsigned kana, unsigned mark)
{
    if (mark == kVoicedMark) {
        if (kana == 0xB3)  // ｳ
            return kJisVu;
        if ((kana >= 0xB6 && kana <= 0xC4) || (kana >= 0xCA && kana <= 0xCE))  // ｶ..ﾄ, ﾊ..ﾎ
            return HalfKanaJis(kana) + 1;
    } else if (mark == kSemiVoicedMark && kana >= 0xCA && kana <= 0xCE) {
        return HalfKanaJis(kana) + 2;
    }
    return 0;
}

// The output of a conversion: a string written through a raw pointer. Callers reserve room for one step with
// Need() and then Put() without further checks, so the inner loops neither allocate nor test per byte.
class TOut
{
public:
    explicit TOut(size_t guess)
    {
        m_Buf.reserve(guess);
        AdviseLargeBuffer(m_Buf.data(), m_Buf.capacity());
        m_Buf.resize(guess);
        m_At = m_Buf.data();
        m_End = m_At + m_Buf.size();
    }

    void Need(size_t count)
    {
        if (static_cast<size_t>(m_End - m_At) < count)
            Grow(count);
    }
    void Put(unsigned c) { *m_At++ = static_cast<char>(c); }
    void Put16(unsigned code)
    {
        m_At[0] = static_cast<char>(code >> 8);
        m_At[1] = static_cast<char>(code & 0xFF);
        m_At += 2;
    }
    void Put(std::string_view bytes)
    {
        Need(bytes.size());
        std::memcpy(m_At, bytes.data(), bytes.size());
        m_At += bytes.size();
    }
    std::string Take()
    {
        m_Buf.resize(static_cast<size_t>(m_At - m_Buf.data()));
        return std::move(m_Buf);
    }

private:
    void Grow(size_t count)
    {
        size_t used = static_cast<size_t>(m_At - m_Buf.data());
        m_Buf.resize(std::max(m_Buf.size() * 2, used + count + 32));
        m_At = m_Buf.data() + used;
        m_End = m_Buf.data() + m_Buf.size();
    }

    std::string m_Buf;
    char* m_At;
    char* m_End;
};

// A sink with the interface of TOut that only counts. The conversions that can grow their text walk it twice,
// counting first, so the result is written once into a string of its final size: on large texts, touching fresh
// memory costs more than the conversion itself.
class TCount
{
public:
    void Need(size_t) {}
    void Put(unsigned) { ++m_Size; }
    void Put16(unsigned) { m_Size += 2; }
    void Put(std::string_view bytes) { m_Size += bytes.size(); }
    size_t Size() const { return m_Size; }

private:
    size_t m_Size = 0;
};

// Runs walk(text, sink) to count and then to write.
template <class TWalk>
std::string Sized(std::string_view text, TWalk walk)
{
    TCount count;
    walk(text, count);
    TOut out(count.Size());
    walk(text, out);
    return out.Take();
}

// ---- Two-byte characters ----

// The JIS pair of a JIS X 0208 code written as Shift_JIS.
unsigned JisToSjisCode(unsigned j1, unsigned j2)
{
    unsigned s1 = ((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0);
    unsigned s2 = j2 + ((j1 & 1) == 0 ? 0x7E : (j2 < 0x60 ? 0x1F : 0x20));
    return (s1 << 8) | s2;
}

unsigned SjisToJisCode(unsigned s1, unsigned s2)
{
    unsigned j1 = (s1 - (s1 <= 0x9F ? 0x70 : 0xB0)) * 2;
    unsigned j2;
    if (s2 < 0x9F) {
        j1 -= 1;
        j2 = s2 - (s2 >= 0x80 ? 0x20 : 0x1F);
    } else {
        j2 = s2 - 0x7E;
    }
    return (j1 << 8) | j2;
}

// The position of a second byte among the 188 that may follow a lead byte.
unsigned TrailIndex(unsigned s2) { return s2 < 0x80 ? s2 - 0x40 : s2 - 0x41; }
unsigned TrailAt(unsigned index) { return index < 0x3F ? index + 0x40 : index + 0x41; }

// An IBM extension character (0xFA40..0xFC4B) as the same character in the NEC rows or JIS X 0208: the kanji
// 0xFA5C..0xFC4B repeat, in order, as 0xED40..0xEEEC; the signs before them are scattered.
unsigned IbmToNec(unsigned code)
{
    unsigned s1 = code >> 8;
    unsigned index = (s1 - 0xFA) * 188 + TrailIndex(code & 0xFF);
    if (index < 10)  // ⅰ..ⅹ
        return 0xEEEF + index;
    if (index < 20)  // Ⅰ..Ⅹ
        return 0x8754 + (index - 10);
    static constexpr uint16_t kSigns[] = {0x81CA, 0xEEFA, 0xEEFB, 0xEEFC, 0x878A, 0x8782, 0x8784, 0x81E6};
    if (index < 28)
        return kSigns[index - 20];
    unsigned kanji = index - 28;
    if (kanji >= 360)
        return code;  // past the last IBM character: no NEC form
    return ((0xED + kanji / 188) << 8) | TrailAt(kanji % 188);
}

// The JIS code of a Shift_JIS double-byte character, or the substitute when JIS has no place for it.
inline unsigned SjisCharToJis(unsigned s1, unsigned s2)
{
    if (s1 < 0xF0) [[likely]]
        return SjisToJisCode(s1, s2);
    if (s1 >= 0xFA) {
        unsigned nec = IbmToNec((s1 << 8) | s2);
        s1 = nec >> 8;
        s2 = nec & 0xFF;
    }
    if (s1 >= 0xF0)  // the user-defined area, and anything the IBM rows could not place
        return kSubstituteJis;
    return SjisToJisCode(s1, s2);
}

bool IsSjisPair(std::string_view text, size_t i)
{
    return i + 1 < text.size() && IsCp932LeadByte(static_cast<unsigned char>(text[i])) &&
           IsCp932TrailByte(static_cast<unsigned char>(text[i + 1]));
}

unsigned char At(std::string_view text, size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0; }

// The length of the run of bytes below 0x80 that starts at i, tested eight bytes at a time: most mail and web text
// is mostly ASCII, and runs are copied whole.
size_t AsciiRun(std::string_view text, size_t i)
{
    size_t start = i;
    size_t n = text.size();
    while (i + 8 <= n) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (word & 0x8080808080808080ull)
            break;
        i += 8;
    }
    while (i < n && static_cast<unsigned char>(text[i]) < 0x80)
        ++i;
    return i - start;
}

// ---- JIS source ----

enum class TTarget { Sjis, Euc };

std::string FromJis(std::string_view text, TTarget target)
{
    TOut out(text.size());
    bool two_byte = false;
    size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        unsigned c = static_cast<unsigned char>(text[i]);
        if (c == kEsc) {
            if (i + 1 >= n)
                break;
            unsigned selector = static_cast<unsigned char>(text[i + 1]);
            if (selector == '$')
                two_byte = true;
            else if (selector == '(')
                two_byte = false;
            i += 3;
            continue;
        }
        if (!two_byte) {
            const void* esc = std::memchr(text.data() + i, kEsc, n - i);
            size_t end = esc ? static_cast<size_t>(static_cast<const char*>(esc) - text.data()) : n;
            out.Put(text.substr(i, end - i));
            i = end;
            continue;
        }
        out.Need(2);
        if (IsJisByte(c) && i + 1 < n && IsJisByte(At(text, i + 1))) {
            unsigned c2 = static_cast<unsigned char>(text[i + 1]);
            if (target == TTarget::Sjis)
                out.Put16(JisToSjisCode(c, c2));
            else
                out.Put16(((c << 8) | c2) | 0x8080);
            i += 2;
        } else {
            out.Put(c);
            ++i;
        }
    }
    return out.Take();
}

// ---- To JIS ----

// Writes the mode switches of a JIS text into a sink as its characters come.
template <class TSink>
class TJisWriter
{
public:
    explicit TJisWriter(TSink& out) : m_Out(out) {}

    void Run(std::string_view bytes)
    {
        if (m_TwoByte) {
            m_Out.Put(kLeaveTwoByte);
            m_TwoByte = false;
        }
        m_Out.Put(bytes);
    }
    void Single(unsigned c)
    {
        m_Out.Need(4);
        if (m_TwoByte) {
            m_Out.Put(kLeaveTwoByte);
            m_TwoByte = false;
        }
        m_Out.Put(c);
    }
    void Double(unsigned code)
    {
        m_Out.Need(5);
        if (!m_TwoByte) {
            m_Out.Put(kEnterTwoByte);
            m_TwoByte = true;
        }
        m_Out.Put16(code);
    }

private:
    TSink& m_Out;
    bool m_TwoByte = false;
};

template <class TSink>
void SjisToJisWalk(std::string_view text, TSink& sink)
{
    TJisWriter<TSink> out(sink);
    size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        unsigned c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            size_t run = AsciiRun(text, i);
            out.Run(text.substr(i, run));
            i += run;
        } else if (IsHalfKana(c)) {
            unsigned merged = MergeMark(c, At(text, i + 1));
            out.Double(merged ? merged : HalfKanaJis(c));
            i += merged ? 2 : 1;
        } else if (IsSjisPair(text, i)) {
            out.Double(SjisCharToJis(c, static_cast<unsigned char>(text[i + 1])));
            i += 2;
        } else {
            out.Double(kSubstituteJis);
            ++i;
        }
    }
}

// The bytes an EUC-JP three-byte character (0x8F and two more) takes at i: 3, or 1 when it is cut short.
size_t EucTripleSize(std::string_view text, size_t i)
{
    return IsEucByte(At(text, i + 1)) && IsEucByte(At(text, i + 2)) ? 3 : 1;
}

bool IsEucHalfKana(std::string_view text, size_t i) { return At(text, i) == 0x8E && IsHalfKana(At(text, i + 1)); }

template <class TSink>
void EucToJisWalk(std::string_view text, TSink& sink)
{
    TJisWriter<TSink> out(sink);
    size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        unsigned c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            size_t run = AsciiRun(text, i);
            out.Run(text.substr(i, run));
            i += run;
        } else if (IsEucHalfKana(text, i)) {
            unsigned kana = At(text, i + 1);
            unsigned merged = IsEucHalfKana(text, i + 2) ? MergeMark(kana, At(text, i + 3)) : 0;
            out.Double(merged ? merged : HalfKanaJis(kana));
            i += merged ? 4 : 2;
        } else if (c == 0x8F) {
            out.Double(kSubstituteJis);
            i += EucTripleSize(text, i);
        } else if (IsEucByte(c) && IsEucByte(At(text, i + 1))) {
            out.Double(((c << 8) | At(text, i + 1)) & 0x7F7F);
            i += 2;
        } else {
            out.Double(kSubstituteJis);
            ++i;
        }
    }
}

std::string EucToSjisImpl(std::string_view text)
{
    TOut out(text.size());
    size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        unsigned c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            size_t run = AsciiRun(text, i);
            out.Put(text.substr(i, run));
            i += run;
            continue;
        }
        out.Need(2);
        if (c == 0x80 || c == 0xFF) {
            out.Put(c);
            ++i;
        } else if (IsEucHalfKana(text, i)) {
            out.Put(At(text, i + 1));
            i += 2;
        } else if (c == 0x8F) {
            out.Put16(kSubstituteSjis);
            i += EucTripleSize(text, i);
        } else if (IsEucByte(c) && IsEucByte(At(text, i + 1))) {
            out.Put16(JisToSjisCode(c & 0x7F, At(text, i + 1) & 0x7F));
            i += 2;
        } else {
            out.Put16(kSubstituteSjis);
            ++i;
        }
    }
    return out.Take();
}

template <class TSink>
void SjisToEucWalk(std::string_view text, TSink& out)
{
    size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        unsigned c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            size_t run = AsciiRun(text, i);
            out.Put(text.substr(i, run));
            i += run;
            continue;
        }
        out.Need(2);
        if (IsHalfKana(c)) {
            out.Put(0x8E);
            out.Put(c);
            ++i;
        } else if (IsSjisPair(text, i)) {
            out.Put16(SjisCharToJis(c, static_cast<unsigned char>(text[i + 1])) | 0x8080);
            i += 2;
        } else {
            out.Put16(kSubstituteJis | 0x8080);
            ++i;
        }
    }
}

std::string SjisToJisImpl(std::string_view text)
{
    return Sized(text, [](std::string_view t, auto& sink) { SjisToJisWalk(t, sink); });
}

std::string EucToJisImpl(std::string_view text)
{
    return Sized(text, [](std::string_view t, auto& sink) { EucToJisWalk(t, sink); });
}

std::string SjisToEucImpl(std::string_view text)
{
    return Sized(text, [](std::string_view t, auto& sink) { SjisToEucWalk(t, sink); });
}

// ---- CP932 and Unicode, for the width and kana mappings ----

// The Unicode character of every CP932 double-byte code, read once from the code page converter, and the CP932
// codes of the characters the mappings produce.
class TCp932Unicode
{
public:
    static const TCp932Unicode& Get()
    {
        static const TCp932Unicode table;
        return table;
    }

    // The character of the double-byte code (lead, trail), or 0 when the code holds none.
    char16_t Double(unsigned lead, unsigned trail) const { return m_Double[LeadIndex(lead)][trail]; }
    // The CP932 code of a character the mappings produce (one byte when below 0x100), or 0 when it has none.
    unsigned Encode(char16_t c) const
    {
        if (c < 0x80)
            return c;
        if (c >= 0xFF61 && c <= 0xFF9F)
            return c - 0xFF61 + 0xA1;
        auto found = m_Encode.find(c);
        return found == m_Encode.end() ? 0 : found->second;
    }

private:
    static unsigned LeadIndex(unsigned lead) { return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31; }

    TCp932Unicode()
    {
        for (auto& row : m_Double)
            row.fill(0);
        // Each lead byte's 188 codes are decoded in one call, each followed by a line feed: a code without a
        // character decodes to more than one unit before its line feed.
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            if (!IsCp932LeadByte(static_cast<unsigned char>(lead)))
                continue;
            std::string codes;
            for (unsigned index = 0; index < 188; ++index) {
                codes += static_cast<char>(lead);
                codes += static_cast<char>(TrailAt(index));
                codes += '\n';
            }
            std::u16string wide = Cp932ToUtf16(codes);
            size_t start = 0;
            for (unsigned index = 0; index < 188 && start < wide.size(); ++index) {
                size_t end = wide.find(u'\n', start);
                if (end == std::u16string::npos)
                    break;
                if (end == start + 1 && wide[start] != u'\uFFFD')
                    m_Double[LeadIndex(lead)][TrailAt(index)] = wide[start];
                start = end + 1;
            }
        }
        // The characters the mappings may write, in the form the code page converter gives them.
        std::u16string targets;
        auto add_range = [&targets](char16_t first, char16_t last) {
            for (char16_t c = first; c <= last; ++c) {
                targets += c;
                targets += u'\n';
            }
        };
        add_range(0xFF01, 0xFF5E);
        add_range(0x3000, 0x3002);
        add_range(0x300C, 0x300D);
        add_range(0x3041, 0x3096);
        add_range(0x309B, 0x309E);
        add_range(0x30A1, 0x30FE);
        std::string bytes = Utf16ToCp932(targets);
        size_t start = 0;
        for (size_t k = 0; k < targets.size(); k += 2) {
            size_t end = bytes.find('\n', start);
            if (end == std::string::npos)
                break;
            if (end == start + 2)
                m_Encode.emplace(targets[k], (static_cast<unsigned char>(bytes[start]) << 8) |
                                                 static_cast<unsigned char>(bytes[start + 1]));
            start = end + 1;
        }
    }

    std::array<std::array<char16_t, 256>, 60> m_Double;
    std::unordered_map<char16_t, unsigned> m_Encode;
};

// The Unicode character of a katakana JIS code (row 0x25) or of one of the half-width punctuation marks' JIS codes.
char16_t KanaJisToUnicode(unsigned jis)
{
    if ((jis >> 8) == 0x25)
        return static_cast<char16_t>(0x30A1 + (jis & 0xFF) - 0x21);
    switch (jis) {
    case 0x2123: return 0x3002;  // 。
    case 0x2156: return 0x300C;  // 「
    case 0x2157: return 0x300D;  // 」
    case 0x2122: return 0x3001;  // 、
    case 0x2126: return 0x30FB;  // ・
    case 0x213C: return 0x30FC;  // ー
    case 0x212B: return 0x309B;  // ゛
    case 0x212C: return 0x309C;  // ゜
    default: return 0;
    }
}

// The half-width form of a full-width character: up to two half-width units (a voiced katakana gives its base and
// the mark), or none.
struct THalfForm {
    char16_t Base = 0;
    char16_t Mark = 0;
};

class THalfForms
{
public:
    static const THalfForms& Get()
    {
        static const THalfForms forms;
        return forms;
    }
    // Full-width katakana, 。「」、・ー゛゜.
    THalfForm Of(char16_t c) const
    {
        auto found = m_Forms.find(c);
        return found == m_Forms.end() ? THalfForm{} : found->second;
    }

private:
    THalfForms()
    {
        for (unsigned kana = 0xA1; kana <= 0xDF; ++kana) {
            char16_t half = static_cast<char16_t>(0xFF61 + kana - 0xA1);
            m_Forms[KanaJisToUnicode(HalfKanaJis(kana))] = {half, 0};
            for (unsigned mark : {kVoicedMark, kSemiVoicedMark}) {
                unsigned merged = MergeMark(kana, mark);
                if (merged)
                    m_Forms[KanaJisToUnicode(merged)] = {half, static_cast<char16_t>(0xFF61 + mark - 0xA1)};
            }
        }
    }
    std::unordered_map<char16_t, THalfForm> m_Forms;
};

enum class TMapping { Hankaku, Zenkaku, Hiragana, Katakana };

// The character at i of a CP932 text, with its byte count; 0 when the bytes there are no character.
char16_t DecodeAt(const TCp932Unicode& table, std::string_view text, size_t i, size_t& size)
{
    unsigned c = static_cast<unsigned char>(text[i]);
    size = 1;
    if (c < 0x80)
        return static_cast<char16_t>(c);
    if (IsHalfKana(c))
        return static_cast<char16_t>(0xFF61 + c - 0xA1);
    if (IsSjisPair(text, i)) {
        size = 2;
        return table.Double(c, static_cast<unsigned char>(text[i + 1]));
    }
    return 0;
}

// Maps one character. `next` is the character after it (0 at the end); consumed tells whether the mapping took it
// too (a half-width katakana and its mark becoming one character). Gives 0, 1 or 2 units in out.
int MapChar(TMapping mapping, char16_t c, char16_t next, bool& consumed, char16_t out[2])
{
    consumed = false;
    switch (mapping) {
    case TMapping::Hankaku:
        if (c >= 0xFF01 && c <= 0xFF5E) {
            out[0] = static_cast<char16_t>(c - 0xFEE0);
            return 1;
        }
        if (c == 0x3000) {
            out[0] = u' ';
            return 1;
        }
        if (c >= 0x3001) {
            THalfForm form = THalfForms::Get().Of(c);
            if (form.Base) {
                out[0] = form.Base;
                out[1] = form.Mark;
                return form.Mark ? 2 : 1;
            }
        }
        return 0;
    case TMapping::Zenkaku:
        if (c >= 0x21 && c <= 0x7E) {
            out[0] = static_cast<char16_t>(c + 0xFEE0);
            return 1;
        }
        if (c == u' ') {
            out[0] = 0x3000;
            return 1;
        }
        if (c >= 0xFF61 && c <= 0xFF9F) {
            unsigned kana = c - 0xFF61 + 0xA1;
            unsigned merged = next >= 0xFF9E && next <= 0xFF9F ? MergeMark(kana, next - 0xFF61 + 0xA1) : 0;
            consumed = merged != 0;
            out[0] = KanaJisToUnicode(merged ? merged : HalfKanaJis(kana));
            return 1;
        }
        return 0;
    case TMapping::Hiragana:
        if ((c >= 0x30A1 && c <= 0x30F6) || c == 0x30FD || c == 0x30FE) {
            out[0] = static_cast<char16_t>(c - 0x60);
            return 1;
        }
        return 0;
    case TMapping::Katakana:
        if ((c >= 0x3041 && c <= 0x3096) || c == 0x309D || c == 0x309E) {
            out[0] = static_cast<char16_t>(c + 0x60);
            return 1;
        }
        return 0;
    }
    return 0;
}

std::string MapText(std::string_view text, TMapping mapping)
{
    if (mapping != TMapping::Zenkaku &&
        std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return std::string(text);
    const TCp932Unicode& table = TCp932Unicode::Get();
    TOut out(text.size() * (mapping == TMapping::Zenkaku ? 2 : 1));
    size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        size_t size = 0;
        char16_t c = DecodeAt(table, text, i, size);
        char16_t next = 0;
        size_t next_size = 0;
        if (i + size < n)
            next = DecodeAt(table, text, i + size, next_size);
        char16_t mapped[2];
        bool consumed = false;
        int count = c ? MapChar(mapping, c, next, consumed, mapped) : 0;
        unsigned codes[2] = {0, 0};
        bool ok = count > 0;
        for (int k = 0; k < count && ok; ++k) {
            codes[k] = table.Encode(mapped[k]);
            ok = codes[k] != 0;
        }
        out.Need(4);
        if (!ok) {
            out.Put(text.substr(i, size));
            i += size;
            continue;
        }
        for (int k = 0; k < count; ++k) {
            if (codes[k] < 0x100)
                out.Put(codes[k]);
            else
                out.Put16(codes[k]);
        }
        i += size + (consumed ? next_size : 0);
    }
    return out.Take();
}

}  // namespace

// ---- Detection ----

TJapaneseCode DetectJapaneseCode(std::string_view text)
{
    size_t n = text.size();
    // Binary: a byte below 0x08 or 0xFF among the first 512, the last byte of the text excepted.
    size_t probe = std::min<size_t>(512, n == 0 ? 0 : n - 1);
    for (size_t i = 0; i < probe; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x08 || c == 0xFF)
            return TJapaneseCode::Binary;
    }
    TJapaneseCode code = TJapaneseCode::Undecided;
    auto open = [&code] { return code == TJapaneseCode::Undecided || code == TJapaneseCode::EucOrSjis; };
    // i is 0-based; the walk never takes the last byte as a character of its own.
    for (size_t i = 0; i + 1 < n && open(); ++i) {
        unsigned c = static_cast<unsigned char>(text[i]);
        if (c < 0x08 || c == 0xFF) {
            code = TJapaneseCode::Binary;
        } else if (c == kEsc) {
            if (At(text, i + 1) == '$') {
                unsigned d = At(text, i + 2);
                if (d == 'B')
                    code = TJapaneseCode::Jis;
                else if (d == '@')
                    code = TJapaneseCode::Jis1978;
                i += 2;
            } else {
                i += 1;
            }
        } else if ((c >= 0x81 && c <= 0x8D) || (c >= 0x8F && c <= 0x9F)) {
            code = TJapaneseCode::Sjis;
        } else if (c == 0x8E) {
            unsigned d = At(text, ++i);
            if ((d >= 0x40 && d <= 0x7E) || (d >= 0x80 && d <= 0xA0) || (d >= 0xE0 && d <= 0xFC))
                code = TJapaneseCode::Sjis;
            else if (d >= 0xA1 && d <= 0xDF)
                code = TJapaneseCode::EucOrSjis;
        } else if (c >= 0xF0 && c <= 0xFE) {
            code = TJapaneseCode::Euc;
        } else if (c >= 0xE0 && c <= 0xEF) {
            unsigned d = At(text, ++i);
            if ((d >= 0x40 && d <= 0x7E) || (d >= 0x80 && d <= 0xA0))
                code = TJapaneseCode::Sjis;
            else if (d == 0xFD || d == 0xFE)
                code = TJapaneseCode::Euc;
            else if (d >= 0xA1 && d <= 0xFC)
                code = TJapaneseCode::EucOrSjis;
        } else if (c >= 0xA1 && c <= 0xDF) {
            unsigned d = At(text, i + 1);
            ++i;
            if (d >= 0xF0 && d <= 0xFE) {
                code = TJapaneseCode::Euc;
            } else if (d >= 0xA1 && d <= 0xDF) {
                code = TJapaneseCode::EucOrSjis;
            } else if (d >= 0xE0 && d <= 0xEF) {
                code = TJapaneseCode::EucOrSjis;
                // Read on while the bytes could still be either code.
                while (code == TJapaneseCode::EucOrSjis && i + 1 < n) {
                    unsigned e = static_cast<unsigned char>(text[i + 1]);
                    if (e < 0x40)
                        break;
                    ++i;
                    if ((e >= 0x81 && e <= 0x8D) || (e >= 0x8F && e <= 0x9C))
                        code = TJapaneseCode::Sjis;
                    else if (e == 0xFD || e == 0xFE)
                        code = TJapaneseCode::Euc;
                }
            } else if (d < 0xA0) {
                code = TJapaneseCode::Sjis;
            }
        }
    }
    return code;
}

// ---- Conversions ----

namespace {

enum class TDirected { Jis, Euc, Sjis };

std::string ConvertDetected(std::string_view text, TDirected target)
{
    TJapaneseCode code = DetectJapaneseCode(text);
    switch (code) {
    case TJapaneseCode::Jis:
    case TJapaneseCode::Jis1978:
        if (target == TDirected::Euc)
            return FromJis(text, TTarget::Euc);
        if (target == TDirected::Sjis)
            return FromJis(text, TTarget::Sjis);
        break;
    case TJapaneseCode::Euc:
        if (target == TDirected::Jis)
            return EucToJisImpl(text);
        if (target == TDirected::Sjis)
            return EucToSjisImpl(text);
        break;
    case TJapaneseCode::Sjis:
        if (target == TDirected::Jis)
            return SjisToJisImpl(text);
        if (target == TDirected::Euc)
            return SjisToEucImpl(text);
        break;
    default:
        break;
    }
    return std::string(text);
}

}  // namespace

std::string ToJis(std::string_view text) { return ConvertDetected(text, TDirected::Jis); }
std::string ToEuc(std::string_view text) { return ConvertDetected(text, TDirected::Euc); }
std::string ToSjis(std::string_view text) { return ConvertDetected(text, TDirected::Sjis); }

std::string JisToSjis(std::string_view text) { return FromJis(text, TTarget::Sjis); }
std::string JisToEuc(std::string_view text) { return FromJis(text, TTarget::Euc); }
std::string EucToSjis(std::string_view text) { return EucToSjisImpl(text); }
std::string EucToJis(std::string_view text) { return EucToJisImpl(text); }
std::string SjisToEuc(std::string_view text) { return SjisToEucImpl(text); }
std::string SjisToJis(std::string_view text) { return SjisToJisImpl(text); }

// ---- Unicode ----

namespace {

// The code page converter's table, walked here: no intermediate UTF-16 text. A byte that starts no character
// becomes U+FFFD and the walk goes on at the byte after it, as the converter itself does.
template <class TSink>
void AnsiToUtf8Walk(const TCp932Unicode& table, std::string_view text, TSink& out)
{
    size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        unsigned c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            size_t run = AsciiRun(text, i);
            out.Put(text.substr(i, run));
            i += run;
            continue;
        }
        out.Need(3);
        char16_t u = 0xFFFD;
        if (IsHalfKana(c)) {
            u = static_cast<char16_t>(0xFF61 + c - 0xA1);
        } else if (IsSjisPair(text, i)) {
            char16_t d = table.Double(c, static_cast<unsigned char>(text[i + 1]));
            if (d) {
                u = d;
                ++i;
            }
        }
        ++i;
        if (u < 0x800) {
            out.Put(0xC0 | (u >> 6));
            out.Put(0x80 | (u & 0x3F));
        } else {
            out.Put(0xE0 | (u >> 12));
            out.Put(0x80 | ((u >> 6) & 0x3F));
            out.Put(0x80 | (u & 0x3F));
        }
    }
}

}  // namespace

std::string AnsiToUtf8(std::string_view text)
{
    const TCp932Unicode& table = TCp932Unicode::Get();
    return Sized(text, [&table](std::string_view t, auto& sink) { AnsiToUtf8Walk(table, t, sink); });
}

std::string Utf8ToAnsi(std::string_view text) { return Utf8ToCp932(text); }

std::string AnsiToWide(std::string_view text)
{
    std::u16string wide = Cp932ToUtf16(text);
    std::string bytes(wide.size() * 2, '\0');
    for (size_t i = 0; i < wide.size(); ++i) {
        bytes[2 * i] = static_cast<char>(wide[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(wide[i] >> 8);
    }
    return bytes;
}

// ---- Width and kana ----

std::string ToHankaku(std::string_view text) { return MapText(text, TMapping::Hankaku); }
std::string ToZenkaku(std::string_view text) { return MapText(text, TMapping::Zenkaku); }
std::string ToHiragana(std::string_view text) { return MapText(text, TMapping::Hiragana); }
std::string ToKatakana(std::string_view text) { return MapText(text, TMapping::Katakana); }

// fuzz_jconvert.cpp - fuzz target: every Japanese code conversion, the code detection, the MIME header form and
// the width and kana mappings over arbitrary bytes, with the invariants that hold for any input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/codepage.h"
#include "text/jconvert.h"
#include "text/mime_header.h"

namespace {

bool SevenBit(std::string_view text)
{
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);

    TJapaneseCode code = DetectJapaneseCode(text);
    bool kept = code == TJapaneseCode::Undecided || code == TJapaneseCode::Binary || code == TJapaneseCode::EucOrSjis;
    std::string to_jis = ToJis(text);
    std::string to_euc = ToEuc(text);
    std::string to_sjis = ToSjis(text);
    if (kept)
        FUZZ_CHECK(to_jis == text && to_euc == text && to_sjis == text);

    // What we write as JIS is 7-bit whatever the source bytes were.
    std::string jis_from_sjis = SjisToJis(text);
    std::string jis_from_euc = EucToJis(text);
    FUZZ_CHECK(SevenBit(jis_from_sjis));
    FUZZ_CHECK(SevenBit(jis_from_euc));

    // A JIS text we wrote converts back without leaving two-byte characters split: every pair stays a pair.
    std::string sjis = JisToSjis(jis_from_sjis);
    std::string euc = JisToEuc(jis_from_sjis);
    FUZZ_CHECK(SjisToJis(EucToSjis(SjisToEuc(sjis))) == SjisToJis(sjis));
    (void)JisToSjis(text);
    (void)JisToEuc(text);
    (void)EucToSjis(text);
    (void)SjisToEuc(text);
    (void)euc;

    std::string header = EncodeMimeHeader(text);
    (void)DecodeMimeHeader(header);
    (void)DecodeMimeHeaderWords(text);

    // Our walk of the code page table agrees with the code page converter on any bytes.
    FUZZ_CHECK(AnsiToUtf8(text) == Cp932ToUtf8(text));
    (void)Utf8ToAnsi(text);
    FUZZ_CHECK(AnsiToWide(text).size() % 2 == 0);

    (void)ToHankaku(text);
    (void)ToZenkaku(text);
    // Kana mappings change two-byte characters into two-byte characters only.
    FUZZ_CHECK(ToHiragana(text).size() == text.size());
    FUZZ_CHECK(ToKatakana(text).size() == text.size());
    return 0;
}

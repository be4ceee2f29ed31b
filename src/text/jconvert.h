// jconvert.h - Japanese code conversion: JIS, Shift_JIS and EUC-JP, code detection, the MIME header form, UTF-8
// and UTF-16, and the width and kana mappings.
//
// Every function takes a byte string and gives a new one; none fails, none reads past its input, and each runs in
// time linear in the length of its input. The system's own text is CP932 (Shift_JIS with the Windows extensions),
// so "ANSI" below means CP932.
//
// The three Japanese codes:
//   JIS       7-bit ISO-2022-JP. ESC $ B or ESC $ @ switches to two-byte mode, ESC ( and any byte back to one-byte
//             mode. We write ESC $ B to enter two-byte mode and ESC ( J to leave it, and nothing at the end of a
//             text: a text that ends inside a two-byte run ends in two-byte mode.
//   Shift_JIS CP932: lead bytes 0x81..0x9F and 0xE0..0xFC, half-width katakana single bytes 0xA1..0xDF.
//   EUC-JP    two-byte characters with both bytes 0xA1..0xFE, half-width katakana as 0x8E and the byte.
// Two-byte characters move between the codes by the standard JIS X 0208 arithmetic. Half-width katakana become
// full-width characters in JIS (a following voiced or semi-voiced mark merges into one character where such a
// character exists) and stay half-width in Shift_JIS and EUC-JP.
//
// Where the codes do not meet, these rules hold:
//   - A Shift_JIS character of the IBM extension rows (lead 0xFA..0xFC) is first replaced by the same character
//     among the NEC rows or JIS X 0208 (the arithmetic would carry it outside the 7-bit range).
//   - A character of the user-defined area (lead 0xF0..0xF9), an EUC-JP three-byte character (0x8F and two
//     bytes), and a byte that starts no character of the source code (a lead byte whose next byte cannot follow it,
//     a lead byte that ends the text, 0x80, 0xA0, 0xFD..0xFF in Shift_JIS) become the substitute mark "〓".
//   - In a JIS two-byte run, a byte outside 0x21..0x7E (a line break, say) is copied on its own, and so is the
//     last byte of a run of odd length.
//   - An escape sequence cut short by the end of the text ends the conversion.
#pragma once

#include <string>
#include <string_view>

// The code of a text as DetectJapaneseCode sees it.
enum class TJapaneseCode {
    Undecided,  // nothing but ASCII (or nothing that tells)
    Binary,
    Jis,        // ESC $ B seen
    Jis1978,    // ESC $ @ seen
    Euc,
    Sjis,
    EucOrSjis,  // bytes both codes could hold, and nothing that tells them apart
};

// The code of a text, judged from its first bytes that tell: a byte below 0x08 or 0xFF among the first 512 (the
// last byte of the text excepted) makes it binary; otherwise the first escape or byte pattern that only one code
// uses decides, and a text that never decides is undecided or EUC-JP-or-Shift_JIS.
TJapaneseCode DetectJapaneseCode(std::string_view text);

// The text in the target code, converted from its detected code; a text whose code is undecided, binary,
// EUC-JP-or-Shift_JIS or already the target comes back unchanged (JIS 1978 counts as JIS).
std::string ToJis(std::string_view text);
std::string ToEuc(std::string_view text);
std::string ToSjis(std::string_view text);

// The fixed conversions.
std::string JisToSjis(std::string_view text);
std::string JisToEuc(std::string_view text);
std::string EucToSjis(std::string_view text);
std::string EucToJis(std::string_view text);
std::string SjisToEuc(std::string_view text);
std::string SjisToJis(std::string_view text);

// The MIME header form of these texts is in mime_header.h.

// Unicode. AnsiToUtf8 maps a byte with no character to U+FFFD; Utf8ToAnsi maps a malformed sequence to U+FFFD and
// every character CP932 cannot hold to "?". AnsiToWide gives the UTF-16LE bytes of the text, without a terminator.
std::string AnsiToUtf8(std::string_view text);
std::string Utf8ToAnsi(std::string_view text);
std::string AnsiToWide(std::string_view text);

// The width and kana mappings of a Japanese locale.
//   ToHankaku   full-width ASCII forms and the ideographic space to ASCII; full-width katakana and the marks
//               。「」、・ー゛゜ to half-width katakana (a voiced katakana becomes two characters: ガ -> ｶﾞ).
//   ToZenkaku   the reverse: ASCII and half-width katakana to full-width (ｶﾞ -> ガ).
//   ToHiragana  full-width katakana to hiragana;  ToKatakana  hiragana to full-width katakana.
// Characters without such a form in CP932 (ヴ has no hiragana there, kanji have no half-width form) and bytes that
// are no character keep their bytes.
std::string ToHankaku(std::string_view text);
std::string ToZenkaku(std::string_view text);
std::string ToHiragana(std::string_view text);
std::string ToKatakana(std::string_view text);

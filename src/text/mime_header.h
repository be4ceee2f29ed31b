// mime_header.h - the MIME header form of Japanese text: encoded words "=?ISO-2022-JP?B?...?=".
//
// Encoding splits a Shift_JIS text into runs of double-byte characters and runs of single bytes (half-width
// katakana included). Single-byte runs are copied; each double-byte run becomes one encoded word: its JIS form
// (which starts with ESC $ B and, holding no single-byte character, never switches back), in Base64, between
// "=?ISO-2022-JP?B?" and "?=". A lead byte at the very end of the text has no partner and is copied as a byte.
//
// Decoding finds each "=?ISO-2022-JP?B?" (in any letter case), takes the text up to the next "?=" as Base64 and
// puts the decoded bytes followed by ESC ( J where the word stood; the escape returns a JIS reader to one-byte
// mode, whatever state the word left it in. Everything outside the words (other charsets, blanks between words)
// is kept. A marker with no "?=" after it is dropped and the rest left alone. Decoded bytes are never searched
// again, so a word that decodes to another word's text stays as it is. The result is JIS text; DecodeMimeHeader
// converts it to Shift_JIS.
#pragma once

#include <string>
#include <string_view>

inline constexpr std::string_view kMimeJisWordStart = "=?ISO-2022-JP?B?";
inline constexpr std::string_view kMimeWordEnd = "?=";

// The header form of a Shift_JIS text.
std::string EncodeMimeHeader(std::string_view sjis);

// The header's encoded words decoded in place: JIS text.
std::string DecodeMimeHeaderWords(std::string_view header);

// DecodeMimeHeaderWords converted from JIS to Shift_JIS.
std::string DecodeMimeHeader(std::string_view header);

// The two code conversions the header form takes from the Japanese code converter: Shift_JIS to JIS for a run of
// double-byte characters, and a whole JIS text back to Shift_JIS.
std::string MimeHeaderSjisToJis(std::string_view sjis);
std::string MimeHeaderJisToSjis(std::string_view jis);

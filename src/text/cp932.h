// cp932.h - the CP932 character helpers: lead and second bytes, the size of a character, counting characters, case.
//
// Engine strings are CP932 byte strings (Shift_JIS with the Windows extensions). A character is one byte, or two
// when its first byte is a lead byte (0x81..0x9F, 0xE0..0xFC); the second byte of a pair may be an ASCII byte such
// as "\" or "a", so a text is only ever walked forwards from a character boundary. These are the one place that
// knows the byte ranges; the engine, the formatter, the hash tables and the matcher all step through text with them.
//
// Two rules say where a character ends, and each caller picks the one it needs:
//   Cp932CharSize    a lead byte takes the byte after it whatever that byte is; only a lead byte that is the last
//                    byte of the text stands alone. This is how String counts and cuts characters.
//   Cp932CharLength  a lead byte takes the byte after it only when that byte can be a second byte; otherwise both
//                    are single bytes. This is how the matcher finds character boundaries.
// Both agree on well-formed text. Nothing here reads past the end of a text or fails; positions count bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// True when the byte is the lead byte of a double-byte character: 0x81..0x9F or 0xE0..0xFC.
constexpr bool IsCp932LeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// True when the byte can be the second byte of a double-byte character: 0x40..0x7E or 0x80..0xFC.
constexpr bool IsCp932TrailByte(unsigned char c)
{
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

// Bytes taken by the character at `offset` (which must be inside the text): 2 for a lead byte with a byte after
// it, else 1.
inline size_t Cp932CharSize(std::string_view text, size_t offset)
{
    return IsCp932LeadByte(static_cast<unsigned char>(text[offset])) && offset + 1 < text.size() ? 2 : 1;
}

// Bytes taken by the character at `pos`: 2 for a lead byte followed by a valid second byte, else 1 (also at the end
// of the text, and for a lead byte whose follower cannot be a second byte).
size_t Cp932CharLength(std::string_view text, size_t pos);

// The number of characters of a text, stepping with Cp932CharSize.
size_t Cp932CountChars(std::string_view text);

// True when any byte of the text is a lead byte, so it may hold double-byte characters; false means every byte is a
// character of its own.
bool Cp932HasLeadByte(std::string_view text);

// The system's case mapping of a CP932 text, in place: ASCII letters, and the full-width Latin, Greek and Cyrillic
// letters among the double-byte characters. Other bytes (trail bytes included) are never touched.
void Cp932MapCase(std::string& text, bool upper);

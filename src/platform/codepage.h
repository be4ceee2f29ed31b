// codepage.h - conversions between the engine's 8-bit CP932 strings and UTF-16 / UTF-8.
//
// Inside the engine every string is a CP932 byte string (Shift_JIS with the Windows extensions); lengths and
// positions count bytes. Text crosses into other encodings only at the edges: the lexer scans UTF-16, and the
// console, file names and the GUI speak UTF-8. These helpers are the one place that converts, through glibc iconv.
//
// Conversions never fail: a CP932 byte sequence that has no character becomes U+FFFD, and a character that CP932
// cannot hold becomes "?", as the Windows default character does.
#pragma once

#include <string>
#include <string_view>

std::u16string Cp932ToUtf16(std::string_view text);
std::string Utf16ToCp932(std::u16string_view text);

std::string Utf8ToCp932(std::string_view text);
std::string Cp932ToUtf8(std::string_view text);

// True when the bytes are well-formed UTF-8 (plain ASCII included).
bool IsValidUtf8(std::string_view text);

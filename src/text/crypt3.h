// crypt3.h - the traditional DES-based password hash of Unix ("crypt(3)") with its 12-bit salt.
//
// The key is the first eight bytes of the key text (fewer when it is shorter, the rest zero), each giving its low
// seven bits; the all-zero block is enciphered 25 times with DES under that key, the salt swapping pairs of
// entries of the expansion table. The result is thirteen characters: the two salt characters as given, then the
// 64 result bits as eleven characters of the alphabet "./0-9A-Za-z", six bits at a time from the most significant
// end, the last carrying the final four bits shifted left by two.
//
// Any salt is accepted, including the characters other systems refuse:
//   - each of the first two salt bytes gives six bits: "." to "9" 0..11, ":" to "@" 12..18, "A" to "Z" 12..37,
//     "[" to "`" 38..43, "a" to "z" 38..63, and every other byte (NUL, blanks, bytes from 0x80 up) 0;
//   - a one-byte salt is completed by a second part worth 0, and the result then begins with that byte twice;
//   - an empty salt gives the empty string.
// Embedded NUL bytes are ordinary bytes of the key or salt. All state lives in the call: nothing is shared, so
// calls may run on any thread.
#pragma once

#include <string>
#include <string_view>

// The 13-character hash of key under salt, or "" when salt is empty.
std::string UnixCrypt(std::string_view key, std::string_view salt);

// The six-bit value a salt byte stands for, under the rule above.
int CryptSaltValue(unsigned char c);

// base64.h - the Base64 coder of the host library (the "+/" alphabet with "=" padding).
//
// Encoding writes one line: no line breaks, four characters for every three bytes or part of them, the last
// group padded with "=" to four characters. Its length is always 4 * ceil(n / 3).
//
// Decoding reads encoded text as mail and web peers send it. Line breaks (CR and LF) may stand between groups of
// four. A group whose third character is "=" gives one byte, one whose fourth character is "=" gives two, any
// other three; padded groups may follow each other, so encodings pasted together decode to the bytes pasted
// together. Text that is not well formed never fails and never reads or writes out of bounds:
//   - every byte that is neither in the alphabet nor "=" (blanks, tabs, line breaks inside a group, stray
//     punctuation, bytes from 0x80 up) is skipped wherever it stands, and the groups are counted without it;
//   - "=" where a group would begin or in its second place is skipped like a stray character;
//   - a final group of two or three characters without padding gives one or two bytes; a single character left
//     at the end gives nothing.
// The result never holds a byte that the input did not determine.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The Base64 text of the bytes.
std::string Base64Encode(std::string_view bytes);

// The bytes of a Base64 text, under the rules above.
std::string Base64Decode(std::string_view text);

// The same decoding for a text that arrives in pieces (a mail part line by line): the bytes of all the pieces fed,
// followed by Finish, are those of Base64Decode of the whole text.
class TBase64Decoder
{
public:
    // Appends the bytes the piece completes to out.
    void Feed(std::string_view piece, std::string& out);
    // Appends the bytes of an unpadded final group and starts over.
    void Finish(std::string& out);

private:
    unsigned char m_Symbols[4] = {};
    int m_Count = 0;
};

// The length of Base64Encode's result for n bytes.
constexpr size_t Base64EncodedLength(size_t n) { return (n + 2) / 3 * 4; }

// cp932.cpp - the CP932 character helpers that walk a whole text, and the case mapping.
#include "text/cp932.h"

#include <algorithm>

// A lead byte pairs with its follower only when that follower can be a second byte, so "\x82 "
// gives 1 and the blank starts its own character.
size_t Cp932CharLength(std::string_view text, size_t pos)
{
    if (pos + 1 < text.size() && IsCp932LeadByte(static_cast<unsigned char>(text[pos])) &&
        IsCp932TrailByte(static_cast<unsigned char>(text[pos + 1])))
        return 2;
    return 1;
}

size_t Cp932CountChars(std::string_view text)
{
    size_t count = 0;
    // Stepping with Cp932CharSize lets a lead byte take any next byte; only a lead byte at the
    // very end counts alone, so "a\x82" counts 2.
    for (size_t i = 0; i < text.size(); i += Cp932CharSize(text, i))
        ++count;
    return count;
}

bool Cp932HasLeadByte(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return IsCp932LeadByte(static_cast<unsigned char>(c)); });
}

void Cp932MapCase(std::string& text, bool upper)
{
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        // A lone final lead byte also lands here and is left as it is, being outside both ASCII
        // ranges.
        if (Cp932CharSize(text, i) == 1) {
            if (upper && c >= 'a' && c <= 'z')
                text[i] = static_cast<char>(c - 32);
            else if (!upper && c >= 'A' && c <= 'Z')
                text[i] = static_cast<char>(c + 32);
            ++i;
            continue;
        }
        // Safe to read, since Cp932CharSize gives 2 only when a byte follows.
        auto t = static_cast<unsigned char>(text[i + 1]);
        int mapped = t;
        if (c == 0x82) { // Ａ-Ｚ 8260-8279, ａ-ｚ 8281-829A
            if (upper && t >= 0x81 && t <= 0x9A)
                mapped = t - 0x21;
            else if (!upper && t >= 0x60 && t <= 0x79)
                mapped = t + 0x21;
        } else if (c == 0x83) { // Α-Ω 839F-83B6, α-ω 83BF-83D6
            if (upper && t >= 0xBF && t <= 0xD6)
                mapped = t - 0x20;
            else if (!upper && t >= 0x9F && t <= 0xB6)
                mapped = t + 0x20;
        } else if (c == 0x84) { // А-Я 8440-8460, а-я 8470-8491 (the trail byte 7F is not used)
            // Lowercase trail bytes past the unused 0x7F shift by 0x31 instead of 0x30, so
            // lowercase 0x80 maps to uppercase 0x4F and back.
            if (upper && t >= 0x70 && t <= 0x91 && t != 0x7F)
                mapped = t <= 0x7E ? t - 0x30 : t - 0x31;
            else if (!upper && t >= 0x40 && t <= 0x60)
                mapped = t <= 0x4E ? t + 0x30 : t + 0x31;
        }
        text[i + 1] = static_cast<char>(mapped);
        i += 2;
    }
}

// ascii.h - letter case of the ASCII letters only, as protocol names (headers, cookie attributes) compare.
#pragma once

#include <cstddef>
#include <string_view>

inline char LowerAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// True when the two texts are equal once ASCII letters are folded to lower case; other bytes compare exactly.
inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAsciiLetter(a[i]) != LowerAsciiLetter(b[i]))
            return false;
    return true;
}

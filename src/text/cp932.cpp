// cp932.cpp - the CP932 character helpers that walk a whole text.
#include "text/cp932.h"

#include <algorithm>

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
    for (size_t i = 0; i < text.size(); i += Cp932CharSize(text, i))
        ++count;
    return count;
}

bool Cp932HasLeadByte(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return IsCp932LeadByte(static_cast<unsigned char>(c)); });
}

// cp932_pattern.h - the matcher's CP932 helpers: character lengths in byte strings, and patterns rewritten so that
// PCRE2, which reads bytes, matches the double-byte characters written in them as whole characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Bytes taken by the character at `pos`: 2 for a lead byte followed by a valid second byte, else 1 (also at the end
// of the text, and for a lead byte whose follower cannot be a second byte).
size_t Cp932CharLength(std::string_view text, size_t pos);

// Rewrites the double-byte characters of `source` so that each is taken as one literal character: a second byte
// that is a metacharacter is escaped, one that is a letter is kept out of ignore-case, a quantified character is
// grouped, and a class with double-byte members or ranges becomes a group matching one whole character. Everything
// else passes through unchanged; a pattern without double-byte characters is returned as it is.
std::string TranslateCp932Pattern(std::string_view source);

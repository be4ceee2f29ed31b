// cp932_pattern.h - patterns rewritten so that PCRE2, which reads bytes, matches the double-byte characters written
// in them as whole characters. Character lengths in byte strings come from text/cp932.h.
#pragma once

#include <string>
#include <string_view>

// Rewrites the double-byte characters of `source` so that each is taken as one literal character: a second byte
// that is a metacharacter is escaped, one that is a letter is kept out of ignore-case, a quantified character is
// grouped, and a class with double-byte members or ranges becomes a group matching one whole character. Everything
// else passes through unchanged; a pattern without double-byte characters is returned as it is.
std::string TranslateCp932Pattern(std::string_view source);

// line_collation.h - the comparison under sorted line lists and their lookups: case-insensitive, Japanese order.
//
// Lines are CP932 byte strings. They are compared as the text they stand for, the way a Japanese user's locale
// orders it: punctuation and symbols before digits, digits before letters, Latin before kana, kana in the order of
// the Japanese syllabary, kanji after them. Case never matters, for full-width letters as for ASCII ones, Greek and
// Cyrillic included; everything else does, so two lines compare equal only when they are the same text up to case
// (and up to Unicode's canonical equivalence, which CP932 texts hardly ever touch): a width difference (A against
// a full-width A), a kana type (hiragana against katakana) or a voiced mark keeps lines apart.
//
// The order is the Japanese collation of ICU applied to the text after Unicode case folding, at its identical
// level. A sort key captures it once per line: comparing two keys bytewise (as unsigned bytes) gives the order of
// the lines, and equal keys mean equal lines. Byte sequences that are not CP932 characters compare as the
// replacement character U+FFFD.
#pragma once

#include <string>
#include <string_view>

// The sort key of a line: bytewise order of keys is the collation order of the lines.
std::string LineSortKey(std::string_view line);

// <0, 0 or >0 as a comes before, equals or comes after b.
int CompareLines(std::string_view a, std::string_view b);

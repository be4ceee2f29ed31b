// format_float.h - picture formatting of numbers, behind the Global function formatFloat.
//
// A picture has up to three sections separated by ";": for positive values, for negative values and for zero.
// A missing or empty negative section means the first section with "-" in front; a missing or empty zero section
// means the first section. A value that rounds to zero under its section's picture is shown as a zero: by the
// zero section when there is one, else by the first section, and never with a "-". In a section:
//   "0"          a digit, or "0" where the number has none (padding)
//   "#"          a digit, or nothing
//   "."          the decimal point; written only when at least one decimal digit is shown
//   ","          anywhere in a section: "," between groups of three integer digits (not in scientific form)
//   "E+" "E-" "e+" "e-" followed by one or more "0": scientific form; the exponent has at least as many digits as
//                there are "0"s, "+" writes the sign always, "-" only for a negative exponent
//   '...' "..."  literal text, quotes removed
//   anything else is copied; a CP932 double-byte character is copied whole.
// Integer digits beyond the "0"/"#" placeholders of the integer part all go where the first placeholder is.
// Rounding is half away from zero at the last shown digit, from at most 18 significant digits. An empty picture
// gives the general 15-digit format (FormatGeneral15). NaN and the infinities come back as "NaN", "infinity" and
// "-infinity" whatever the picture says. Picture formatting never fails; its output grows linearly with the
// picture and with the number of integer digits.
#pragma once

#include <string>
#include <string_view>

std::string FormatFloatPicture(std::string_view picture, double value);

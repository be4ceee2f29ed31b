// format.h - the format directive engine behind the Global functions format, sprintf, printf and printfln.
//
// FormatText expands a format text against a list of TFormatArg values. A TFormatArg is a small value type of its
// own, so this library knows nothing of script values: the caller converts each script value first (integers to
// integers, doubles to floats, everything else to its string form) and turns an EFormatError into a script error
// of kind "EConvertError" carrying what().
//
// Directives: "%" [index ":"] ["-"] [width] ["." precision] type, and "%%" for a percent sign.
//   index      selects the argument, counted from 0, for this directive; later directives continue after it.
//   "-"        pads on the right instead of the left.
//   width      the least number of bytes of the field, padded with blanks.
//   precision  d u x: least number of digits (zero-padded); e g: significant digits (default 15, at most 18);
//              f n m: decimals (default 2); s: most bytes of the text (a double-byte character is never split).
//   "*" in place of index, width or precision takes that number from the next argument, which must be an integer;
//   a negative width from "*" means "-" and that width, a negative precision from "*" means no precision.
//   type       d u x (integer), e f g n m (float), s (string), p (pointer); upper case is accepted too.
// Type letters and their output:
//   d  signed decimal            u  the 32 bits as an unsigned decimal     x  the 32 bits in upper-case hex
//   e  -d.dddE+ddd, exponent with a sign and at least three digits
//   f  -ddd.dd                   n  as f with "," between groups of three integer digits
//   m  money: as n (two decimals by default, "-" in front when negative); no currency sign, no locale
//   g  the general format with precision significant digits, trailing zeros removed
//   p  at least eight upper-case hex digits
// Floats show at most 18 significant digits, rounded half away from zero; further digits are zeros. A NaN or
// infinite float is written "NaN", "infinity" or "-infinity". Widths, digit counts and decimals above
// kMaxFormatWidth are taken as kMaxFormatWidth, so no directive can ask for an absurdly long field.
//
// Failures raise EFormatError naming the directive (its text from "%" to the type letter, or as much as there is):
// a malformed directive or an argument of the wrong type gives the "invalid or mismatched" text, running out of
// arguments the "argument not found" text. The texts are CP932, like every string of the engine.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

constexpr int kMaxFormatWidth = 4096;

// An address for "%p"; a type of its own so that it never passes for an integer.
struct TFormatPointer {
    std::uintptr_t address = 0;
};

using TFormatArg = std::variant<std::int32_t, long double, std::string, TFormatPointer>;

class EFormatError : public std::runtime_error {
public:
    enum TKind { fekInvalid, fekMissing };

    EFormatError(TKind kind, std::string_view directive);

    TKind Kind() const { return m_Kind; }
    const std::string& Directive() const { return m_Directive; }

private:
    TKind m_Kind;
    std::string m_Directive;
};

std::string FormatText(std::string_view format, std::span<const TFormatArg> args);

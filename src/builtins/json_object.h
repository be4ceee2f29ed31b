// json_object.h - TJJSONObject, the script class "JSON": script values to JSON text and back.
//
// JSON text is UTF-8 where it comes from outside (the web, files written by other programs), while every engine
// string is CP932. "parse" therefore reads a text that is valid UTF-8 and holds a byte above 0x7F as UTF-8 (its
// strings become CP932, "?" where CP932 has no form) and any other text as the engine's own CP932; "stringify"
// writes the engine's CP932, which prints and joins like every other string ("toUTF8" makes the bytes to send).
// A \u escape gives the CP932 form of its character. Positions in parse errors are byte offsets in the text as the
// script gave it, with the line and column.
//
// Numbers: a number written without fraction or exponent that fits 32 bits becomes an integer, every other one a
// double; stringify writes integers in decimal, doubles in the shortest form that reads back the same, and NaN and
// the infinities as null, as scripts of other engines expect.
//
// Values: arrays (every array-like object) become JSON arrays, other objects their properties as for-in lists them
// (members that hold functions left out); String, Number and Boolean objects and string buffers their primitive
// value; dates their UTC time in ISO 8601 ("1970-01-01T00:00:00.000Z"). undefined, functions and automation
// objects are left out of objects and become null in arrays; alone they give undefined. A value that contains
// itself is refused.
//
// Nesting: parse refuses text nested deeper than kMaxNesting; stringify is bounded by the stack left, as every
// walk through nested values is.
#pragma once

#include <string>
#include <string_view>

#include "core/object.h"

// The JSON text stringify writes for the value (no replacer, no indent); false when it has none (undefined, a
// function, an automation object) or contains itself. For hosts that show values.
bool JsonTextOf(TJBaseEngine* engine, const TJValue& value, std::string& text);

class TJJSONObject : public TJObject
{
public:
    static constexpr int kMaxNesting = 1000;

    explicit TJJSONObject(TJBaseEngine* engine);

    const TJMethodTable* MethodTable() const override;

    // parse (text [, reviver]): the value the text writes; EJSONError "parse error: " + what and where.
    void M_parse(TJValueList* args, TJValue& result);
    // stringify (value [, replacer [, space]]): the text; replacer a function (key, value) or an array of the
    // names to keep; space a number of blanks (at most 10) or a text (its first 10 bytes) to indent each level.
    void M_stringify(TJValueList* args, TJValue& result);
};

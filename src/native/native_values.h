// native_values.h - script values as the integers and addresses native code takes, and back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/value.h"

// The integer of a value as native code takes it: integers and booleans as they are, other values through their
// number, cut toward zero (NaN gives 0). A number outside the signed 64-bit range raises ERangeError. Numbers
// carry the whole address range exactly, so an address read back from a call goes back in unchanged.
int64_t ValueToNativeInt(const TJValue& value);
// An integer from native code: a script integer when it fits in 32 bits, else the number (exact up to 2^53,
// which covers every user-space address).
TJValue NativeIntToValue(int64_t number);
// Texts with the case folded to lower case (ASCII only) and blanks trimmed from both ends.
std::string LowerAscii(std::string_view text);
std::string_view TrimAscii(std::string_view text);

// fuzz_format_float.cpp - fuzz target: FormatFloatPicture, the picture formatting behind formatFloat.
//
// Input: the 8 bytes of a double (little-endian; NaN, the infinities and subnormals included), then the picture.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "util/format_float.h"

namespace {

constexpr size_t kValueBytes = 8;
// What a picture may write besides its own characters: the digits of the largest double with their group
// separators, the general format, a sign.
constexpr size_t kNumberBound = 512;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kValueBytes)
        return 0;
    uint64_t bits = 0;
    for (size_t i = 0; i < kValueBytes; ++i)
        bits |= static_cast<uint64_t>(data[i]) << (8 * i);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    std::string_view picture(reinterpret_cast<const char*>(data + kValueBytes), size - kValueBytes);

    std::string out = FormatFloatPicture(picture, value);
    // Each character of the picture writes at most a digit and a group separator, or itself.
    FUZZ_CHECK(out.size() <= 2 * picture.size() + kNumberBound);
    if (value != value)
        FUZZ_CHECK(out == "NaN");
    return 0;
}

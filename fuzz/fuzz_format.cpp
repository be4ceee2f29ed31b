// fuzz_format.cpp - fuzz target: FormatText, the directive engine behind format, sprintf and printf.
//
// Input: the format text, a NUL byte, then argument records until the input ends. A record is one tag byte and
// its value: tag % 4 == 0 an integer (4 bytes, little-endian), 1 a float (the 8 bytes of a double: NaN, the
// infinities and subnormals included), 2 a string (a length byte and that many bytes), 3 a pointer (8 bytes).
// A record cut short by the end of the input takes zero bytes for what is missing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "util/format.h"

namespace {

// The most bytes one directive may write besides its string argument: a field of kMaxFormatWidth holding a
// number of kMaxFormatWidth decimals, the integer digits of the largest double with their group separators.
constexpr size_t kDirectiveBound = 2 * kMaxFormatWidth + 512;

class TReader
{
public:
    explicit TReader(std::string_view bytes) : m_Bytes(bytes) {}
    bool AtEnd() const { return m_At >= m_Bytes.size(); }
    uint8_t Byte() { return AtEnd() ? 0 : static_cast<uint8_t>(m_Bytes[m_At++]); }
    uint64_t Bits(int count)
    {
        uint64_t value = 0;
        for (int i = 0; i < count; ++i)
            value |= static_cast<uint64_t>(Byte()) << (8 * i);
        return value;
    }
    std::string Text(size_t length)
    {
        std::string text(m_Bytes.substr(std::min(m_At, m_Bytes.size()), length));
        m_At += length;
        return text;
    }

private:
    std::string_view m_Bytes;
    size_t m_At = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t cut = input.find('\0');
    std::string_view format = input.substr(0, cut);
    TReader reader(cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1));

    std::vector<TFormatArg> args;
    size_t longest_string = 0;
    while (!reader.AtEnd()) {
        switch (reader.Byte() % 4) {
        case 0:
            args.emplace_back(static_cast<int32_t>(static_cast<uint32_t>(reader.Bits(4))));
            break;
        case 1: {
            uint64_t bits = reader.Bits(8);
            double value;
            std::memcpy(&value, &bits, sizeof value);
            args.emplace_back(static_cast<long double>(value));
            break;
        }
        case 2: {
            std::string text = reader.Text(reader.Byte());
            longest_string = std::max(longest_string, text.size());
            args.emplace_back(std::move(text));
            break;
        }
        default:
            args.emplace_back(TFormatPointer{static_cast<std::uintptr_t>(reader.Bits(8))});
            break;
        }
    }

    size_t directives = 0;
    for (char c : format)
        directives += c == '%';
    try {
        std::string out = FormatText(format, args);
        FUZZ_CHECK(out.size() <= format.size() + directives * (kDirectiveBound + longest_string));
    } catch (const EFormatError& e) {
        FUZZ_CHECK(!e.Directive().empty() && e.Directive()[0] == '%');
        FUZZ_CHECK(std::string_view(e.what()).find(e.Directive()) != std::string_view::npos);
    }
    return 0;
}

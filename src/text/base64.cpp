// base64.cpp - Base64 encoding and decoding by table, writing straight into a result sized once.
#include "text/base64.h"

#include <array>
#include <cstdint>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';

// What each byte is to the decoder: 0..63 a digit, kPadValue the pad, kSkip anything else.
constexpr uint8_t kPadValue = 64;
constexpr uint8_t kSkip = 0xFF;

constexpr std::array<uint8_t, 256> MakeDecodeTable()
{
    std::array<uint8_t, 256> table{};
    for (auto& entry : table)
        entry = kSkip;
    for (uint8_t i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = i;
    table[static_cast<unsigned char>(kPad)] = kPadValue;
    return table;
}

constexpr std::array<uint8_t, 256> kDecodeTable = MakeDecodeTable();

// Writes the bytes of one group of four symbols (two digits, then digits or pads) and gives the position after
// them.
char* DecodeGroup(const uint8_t (&symbols)[4], char* out)
{
    auto value = [&](int i) -> uint32_t { return symbols[i] == kPadValue ? 0 : symbols[i]; };
    uint32_t bits = (uint32_t{symbols[0]} << 18) | (uint32_t{symbols[1]} << 12) | (value(2) << 6) | value(3);
    *out++ = static_cast<char>(bits >> 16);
    if (symbols[2] == kPadValue)
        return out;
    *out++ = static_cast<char>(bits >> 8);
    if (symbols[3] == kPadValue)
        return out;
    *out++ = static_cast<char>(bits);
    return out;
}

} // namespace

std::string Base64Encode(std::string_view bytes)
{
    std::string text(Base64EncodedLength(bytes.size()), '\0');
    auto in = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t left = bytes.size();
    char* out = text.data();
    for (; left >= 3; left -= 3, in += 3) {
        uint32_t bits = (uint32_t{in[0]} << 16) | (uint32_t{in[1]} << 8) | in[2];
        out[0] = kAlphabet[bits >> 18];
        out[1] = kAlphabet[(bits >> 12) & 0x3F];
        out[2] = kAlphabet[(bits >> 6) & 0x3F];
        out[3] = kAlphabet[bits & 0x3F];
        out += 4;
    }
    if (left > 0) {
        uint32_t bits = uint32_t{in[0]} << 16;
        if (left == 2)
            bits |= uint32_t{in[1]} << 8;
        out[0] = kAlphabet[bits >> 18];
        out[1] = kAlphabet[(bits >> 12) & 0x3F];
        out[2] = left == 2 ? kAlphabet[(bits >> 6) & 0x3F] : kPad;
        out[3] = kPad;
    }
    return text;
}

std::string Base64Decode(std::string_view text)
{
    // Every group of four input bytes gives at most three, and a final part group at most two.
    std::string bytes(text.size() / 4 * 3 + 2, '\0');
    char* out = bytes.data();
    uint8_t symbols[4];
    int count = 0;
    auto in = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = in + text.size();
    while (in < end) {
        // Whole groups of four digits, the bulk of every text, go straight through.
        if (count == 0 && end - in >= 4) {
            uint32_t a = kDecodeTable[in[0]], b = kDecodeTable[in[1]];
            uint32_t c = kDecodeTable[in[2]], d = kDecodeTable[in[3]];
            if ((a | b | c | d) < 64) {
                uint32_t bits = (a << 18) | (b << 12) | (c << 6) | d;
                out[0] = static_cast<char>(bits >> 16);
                out[1] = static_cast<char>(bits >> 8);
                out[2] = static_cast<char>(bits);
                out += 3;
                in += 4;
                continue;
            }
        }
        uint8_t symbol = kDecodeTable[*in++];
        // Padding cannot begin a group: there it is as stray as any other character.
        if (symbol == kSkip || (symbol == kPadValue && count < 2))
            continue;
        symbols[count++] = symbol;
        if (count == 4) {
            out = DecodeGroup(symbols, out);
            count = 0;
        }
    }
    if (count >= 2) {
        // An unpadded final group: what is missing counts as padding.
        for (int i = count; i < 4; ++i)
            symbols[i] = kPadValue;
        out = DecodeGroup(symbols, out);
    }
    bytes.resize(static_cast<size_t>(out - bytes.data()));
    return bytes;
}

void TBase64Decoder::Feed(std::string_view piece, std::string& out)
{
    size_t start = out.size();
    out.resize(start + (piece.size() + static_cast<size_t>(m_Count)) / 4 * 3);
    char* write = out.data() + start;
    for (unsigned char c : piece) {
        uint8_t symbol = kDecodeTable[c];
        if (symbol == kSkip || (symbol == kPadValue && m_Count < 2))
            continue;
        m_Symbols[m_Count++] = symbol;
        if (m_Count == 4) {
            write = DecodeGroup(m_Symbols, write);
            m_Count = 0;
        }
    }
    out.resize(static_cast<size_t>(write - out.data()));
}

void TBase64Decoder::Finish(std::string& out)
{
    if (m_Count >= 2) {
        for (int i = m_Count; i < 4; ++i)
            m_Symbols[i] = kPadValue;
        char bytes[3];
        char* end = DecodeGroup(m_Symbols, bytes);
        out.append(bytes, static_cast<size_t>(end - bytes));
    }
    m_Count = 0;
}

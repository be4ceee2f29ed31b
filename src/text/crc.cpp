// crc.cpp - CRC-16 and CRC-32 by table, eight bytes per step.
//
// Both sums are reflected CRCs, so each advances a byte at a time by crc = T[(crc ^ b) & 0xFF] ^ (crc >> 8). To
// go faster the loop takes eight bytes per step with eight tables ("slicing"): table k gives the effect of a byte
// followed by k zero bytes, so the contributions of the eight bytes (the register's bytes folded into the first
// ones) are looked up independently and combined by exclusive or. The tail shorter than eight bytes goes byte by
// byte with table 0, which is the classic table.
#include "text/crc.h"

#include <array>
#include <cstddef>

namespace {

constexpr uint16_t kCrc16Reversed = 0x8408;
constexpr uint32_t kCrc32Reversed = 0xEDB88320;
constexpr size_t kSlices = 8;

template <class T>
using TSliceTables = std::array<std::array<T, 256>, kSlices>;

template <class T>
constexpr TSliceTables<T> MakeTables(T reversed_polynomial)
{
    TSliceTables<T> tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        T crc = static_cast<T>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<T>((crc & 1) ? (crc >> 1) ^ reversed_polynomial : crc >> 1);
        tables[0][i] = crc;
    }
    for (size_t k = 1; k < kSlices; ++k)
        for (uint32_t i = 0; i < 256; ++i) {
            T previous = tables[k - 1][i];
            tables[k][i] = static_cast<T>((previous >> 8) ^ tables[0][previous & 0xFF]);
        }
    return tables;
}

constexpr TSliceTables<uint16_t> kCrc16Tables = MakeTables<uint16_t>(kCrc16Reversed);
constexpr TSliceTables<uint32_t> kCrc32Tables = MakeTables<uint32_t>(kCrc32Reversed);

static_assert(kCrc32Tables[0][1] == 0x77073096, "the standard CRC-32 table");
static_assert(kCrc32Tables[0][255] == 0x2D02EF8D, "the standard CRC-32 table");
static_assert(kCrc16Tables[0][1] == 0x1189, "the reflected 0x1021 table");

// Advances a register over eight bytes: the register's own bytes fold into the first ones.
template <class T>
T EightBytes(const TSliceTables<T>& tables, T crc, const unsigned char* p)
{
    T result = 0;
    for (size_t k = 0; k < kSlices; ++k) {
        unsigned byte = p[k];
        if (k < sizeof(T))
            byte ^= static_cast<unsigned>(crc >> (8 * k)) & 0xFF;
        result = static_cast<T>(result ^ tables[kSlices - 1 - k][byte]);
    }
    return result;
}

} // namespace

void TCrcPair::Update(std::string_view bytes)
{
    auto p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t left = bytes.size();
    uint16_t crc16 = m_Crc16;
    uint32_t crc32 = m_Crc32;
    for (; left >= kSlices; left -= kSlices, p += kSlices) {
        crc16 = EightBytes(kCrc16Tables, crc16, p);
        crc32 = EightBytes(kCrc32Tables, crc32, p);
    }
    for (; left > 0; --left, ++p) {
        crc16 = static_cast<uint16_t>(kCrc16Tables[0][(crc16 ^ *p) & 0xFF] ^ (crc16 >> 8));
        crc32 = kCrc32Tables[0][(crc32 ^ *p) & 0xFF] ^ (crc32 >> 8);
    }
    m_Crc16 = crc16;
    m_Crc32 = crc32;
}

uint16_t Crc16Of(std::string_view bytes)
{
    TCrcPair pair;
    pair.Update(bytes);
    return pair.Crc16();
}

uint32_t Crc32Of(std::string_view bytes)
{
    TCrcPair pair;
    pair.Update(bytes);
    return pair.Crc32();
}

// crc.h - the two checksums of the host library, CRC-16 and CRC-32, computed together in one pass.
//
// CRC-16 works with the polynomial 0x1021 processed bit-reversed (0x8408), starts at 0xFFFF, reflects input and
// output and applies no final complement; the check value of "123456789" is 0x6F91. CRC-32 is the common one of
// zlib and ZIP: reflected polynomial 0xEDB88320, start 0xFFFFFFFF, final complement; "123456789" gives 0xCBF43926.
//
// TCrcPair keeps the running registers of both sums, so a long input (a file read in blocks) is fed piece by
// piece; Crc16() and Crc32() give the sums of everything fed since the last Reset at any time. The tables are
// constant data made at compile time, so nothing here allocates, fails or keeps state between objects.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr uint16_t kCrc16Initial = 0xFFFF;
inline constexpr uint32_t kCrc32Initial = 0xFFFFFFFF;

class TCrcPair
{
public:
    // Both registers back to their initial values: Crc16() reads 0xFFFF and Crc32() reads 0 again.
    void Reset()
    {
        m_Crc16 = kCrc16Initial;
        m_Crc32 = kCrc32Initial;
    }
    // Adds the bytes to both sums.
    void Update(std::string_view bytes);

    uint16_t Crc16() const { return m_Crc16; }
    uint32_t Crc32() const { return ~m_Crc32; }

private:
    uint16_t m_Crc16 = kCrc16Initial;
    uint32_t m_Crc32 = kCrc32Initial; // the register, before the final complement
};

// The sums of one byte string.
uint16_t Crc16Of(std::string_view bytes);
uint32_t Crc32Of(std::string_view bytes);

// crc_object.h - TJCRCObject, the script class "CRC": the CRC-16 and CRC-32 of a text or a file.
//
// The object keeps the two sums of its last calculation. Both start at the registers' initial values (CRC16
// 0xFFFF, CRC32 0xFFFFFFFF, which reads -1), calc and calcFile replace them, and a calcFile that fails puts those
// initial values back. CRC32 reads as a signed 32-bit integer, bit for bit.
#pragma once

#include <cstdint>

#include "core/object.h"
#include "text/crc.h"

class TJCRCObject : public TJObject
{
public:
    explicit TJCRCObject(TJBaseEngine* engine);

    const TJMethodTable* MethodTable() const override;
    const TJPropertyTable* PublishedProperties() const override;

    int32_t GetCRC16() const { return m_CRC16; }
    int32_t GetCRC32() const { return static_cast<int32_t>(m_CRC32); }

    // ---- Script methods ----
    void M_calc(TJValueList* args, TJValue& result);
    void M_calcFile(TJValueList* args, TJValue& result);

private:
    // Sets both sums from the bytes seen by sums.
    void Keep(const TCrcPair& sums);

    uint16_t m_CRC16 = kCrc16Initial;
    uint32_t m_CRC32 = kCrc32Initial;
};

#pragma once

// Stream writers that fold every byte written into a CRC register instead of
// storing it. The 32-bit instance is the CRC-32 of IEEE 802.3 and zlib
// (reflected polynomial 0xEDB88320), the 64-bit one the CRC-64 of ECMA-182 as
// xz uses it (reflected polynomial 0xC96C5795D7870F42); both bit by bit
// without a table.

#include <Common/Base/System/Io/Writer/zvStreamWriter.h>

template <typename CRC_TYPE, CRC_TYPE POLY> class zvCrcStreamWriter : public zvStreamWriter
{
public:
    /// The register holds the complement of the running value.
    explicit zvCrcStreamWriter(CRC_TYPE startCrc = 0) : m_crc(CRC_TYPE(~startCrc)) {}

    bool isOk() const override { return true; }

    int write(const void* buf, int nbytes) override
    {
        const zvUint8* p = static_cast<const zvUint8*>(buf);
        CRC_TYPE crc = m_crc;
        for (int i = 0; i < nbytes; ++i)
        {
            crc ^= CRC_TYPE(p[i]);
            for (int b = 0; b < 8; ++b)
            {
                crc = (crc & 1) ? CRC_TYPE((crc >> 1) ^ POLY) : CRC_TYPE(crc >> 1);
            }
        }
        m_crc = crc;
        return nbytes;
    }

    void flush() override {}

    ZV_FORCE_INLINE CRC_TYPE getCrc() const { return CRC_TYPE(~m_crc); }
    ZV_FORCE_INLINE void reset(CRC_TYPE startCrc = 0) { m_crc = CRC_TYPE(~startCrc); }

    /// The table entry of one byte value, for callers that build a lookup table.
    static constexpr CRC_TYPE computeTableEntry(zvUint8 byte)
    {
        CRC_TYPE crc = CRC_TYPE(byte);
        for (int b = 0; b < 8; ++b)
        {
            crc = (crc & 1) ? CRC_TYPE((crc >> 1) ^ POLY) : CRC_TYPE(crc >> 1);
        }
        return crc;
    }

protected:
    CRC_TYPE m_crc;
};

class zvCrc32StreamWriter : public zvCrcStreamWriter<unsigned int, 3988292384u>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvCrc32StreamWriter)

    explicit zvCrc32StreamWriter(zvUint32 startCrc = 0) : zvCrcStreamWriter<unsigned int, 3988292384u>(startCrc) {}
};

class zvCrc64StreamWriter : public zvCrcStreamWriter<zvUint64, 0xC96C5795D7870F42ull>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvCrc64StreamWriter)

    explicit zvCrc64StreamWriter(zvUint64 startCrc = 0) : zvCrcStreamWriter<zvUint64, 0xC96C5795D7870F42ull>(startCrc)
    {
    }
};

namespace zvCrc32
{
    ZV_FORCE_INLINE constexpr zvUint32 computeTableEntry(zvUint8 byte)
    {
        return zvCrcStreamWriter<unsigned int, 3988292384u>::computeTableEntry(byte);
    }
    /// CRC-32 of a byte block, continuing from startCrc.
    zvUint32 compute(const void* data, int nbytes, zvUint32 startCrc = 0);
} // namespace zvCrc32

#pragma once

// A bit field whose words come from the calling thread's stack allocator, for
// per-call marks. Grows to the heap like zvLocalArray; local bit fields are
// given back in reverse order of creation like every local array.

#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>

struct zvLocalBitFieldStorage
{
    explicit zvLocalBitFieldStorage(int numBits)
        : m_words((zvMax2(numBits, 0) + 31) >> 5), m_numBits(m_words.m_localMemory ? zvMax2(numBits, 0) : 0)
    {
        m_words.setSizeUnchecked((m_numBits + 31) >> 5);
    }

    ZV_FORCE_INLINE int getNumBits() const { return m_numBits; }
    ZV_FORCE_INLINE int getFirstBit() const { return 0; }
    ZV_FORCE_INLINE bool isBitInRange(int index) const { return index >= 0 && index < m_numBits; }

    zvLocalArray<zvUint32> m_words;
    zvInt32 m_numBits;
};

class zvLocalBitField : public zvBitFieldBase<zvLocalBitFieldStorage>
{
public:
    /// numBits bits whose values are undefined; 0 bits take no stack memory.
    explicit zvLocalBitField(int numBits) : zvBitFieldBase<zvLocalBitFieldStorage>{zvLocalBitFieldStorage(numBits)} {}

    /// numBits bits, all set to bitVal (0 or 1).
    zvLocalBitField(int numBits, int bitVal) : zvLocalBitField(numBits)
    {
        ZV_ASSERT(0x2E7B41C9, bitVal >= 0 && bitVal <= 1, "bitVal >= 0 && bitVal <= 1");
        assignAll(bitVal);
    }

    /// Gives the words back and leaves an empty field.
    void release()
    {
        m_storage.m_words.release();
        m_storage.m_numBits = 0;
    }
};

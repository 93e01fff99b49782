#pragma once

// Bit fields over 32-bit words. zvBitField counts from bit 0; zvOffsetBitField
// covers the bits from a start offset on. Storage is a word array plus either
// the bit count or the offset; the words belong to the field.

#include <Common/Base/Container/Array/zvArray.h>

template <typename ARRAY> struct zvBitFieldStorage
{
    ARRAY m_words;
    zvInt32 m_numBits = 0;

    ZV_FORCE_INLINE int getNumBits() const { return m_numBits; }
    ZV_FORCE_INLINE int getFirstBit() const { return 0; }
    ZV_FORCE_INLINE bool isBitInRange(int index) const { return index >= 0 && index < m_numBits; }
    void resize(int first, int numBits)
    {
        (void)first;
        m_words.setSize((numBits + 31) >> 5);
        m_numBits = numBits;
    }
};

template <typename ARRAY> struct zvOffsetBitFieldStorage
{
    ARRAY m_words;
    zvInt32 m_offset = 0;

    ZV_FORCE_INLINE int getNumBits() const { return m_words.getSize() * 32; }
    ZV_FORCE_INLINE int getFirstBit() const { return m_offset; }
    ZV_FORCE_INLINE bool isBitInRange(int index) const
    {
        return index >= m_offset && index - m_offset < m_words.getSize() * 32;
    }
    void resize(int first, int numBits)
    {
        m_words.setSize((numBits + 31) >> 5);
        m_offset = first;
    }
};

template <typename STORAGE> class zvBitFieldBase
{
public:
    ZV_FORCE_INLINE int getSize() const { return m_storage.getNumBits(); }

    /// Non-zero when the bit is set; a bit outside the field reads as 0.
    int get(int index) const
    {
        ZV_ASSERT(0x48D17975, m_storage.isBitInRange(index), "m_storage.isBitInRange(index)");
        if (!m_storage.isBitInRange(index))
        {
            return 0;
        }
        const int i = index - m_storage.getFirstBit();
        return int((m_storage.m_words[i >> 5] >> (i & 31)) & 1u);
    }
    /// A bit outside the field is reported and not written.
    void assign(int index, int value)
    {
        ZV_ASSERT(0x48D17976, m_storage.isBitInRange(index), "m_storage.isBitInRange(index)");
        if (!m_storage.isBitInRange(index))
        {
            return;
        }
        const int i = index - m_storage.getFirstBit();
        const zvUint32 mask = 1u << (i & 31);
        zvUint32& word = m_storage.m_words[i >> 5];
        word = value != 0 ? (word | mask) : (word & ~mask);
    }
    ZV_FORCE_INLINE void set(int index) { assign(index, 1); }
    ZV_FORCE_INLINE void clear(int index) { assign(index, 0); }
    void assignAll(int value)
    {
        const zvUint32 fill = value != 0 ? 0xFFFFFFFFu : 0u;
        for (zvUint32& w : m_storage.m_words)
        {
            w = fill;
        }
    }

    STORAGE m_storage;
};

typedef zvArray<zvUint32, zvContainerHeapAllocator> zvBitFieldWordArray;

class zvBitField : public zvBitFieldBase<zvBitFieldStorage<zvBitFieldWordArray>>
{
public:
    zvBitField() = default;
    /// numBits bits, all set to fill.
    zvBitField(int numBits, int fill) { setSizeAndFill(numBits, fill); }
    /// Resizes to numBits bits; bits that become new read fill (0 or 1), the
    /// others keep their values.
    void setSizeAndFill(int numBits, int fill)
    {
        ZV_ASSERT(0x6A1C3F27, fill >= 0 && fill <= 1, "fillValue >= 0 && fillValue <= 1");
        const zvUint32 value = fill != 0 ? 0xFFFFFFFFu : 0u;
        const int n = numBits > 0 ? numBits : 0;
        const int old = getSize();
        zvBitFieldWordArray& words = m_storage.m_words;
        if (n > old && (old & 31) != 0)
        {
            // The spare bits of the old last word become bits of the field.
            const zvUint32 spare = 0xFFFFFFFFu << (old & 31);
            zvUint32& last = words[(old - 1) >> 5];
            last = (last & ~spare) | (value & spare);
        }
        const int numWords = (n + 31) >> 5;
        if (words.reserve(numWords) != ZV_SUCCESS)
        {
            return;
        }
        words.setSize(numWords);
        m_storage.m_numBits = n;
        for (int w = (old + 31) >> 5; w < numWords; w++)
        {
            words[w] = value;
        }
    }
    /// setSizeAndFill that tells when the words could not grow (ZV_FAILURE, field unchanged).
    zvResult tryResize(int numBits, int fill);
};

inline zvResult zvBitField::tryResize(int numBits, int fill)
{
    if (m_storage.m_words.reserve((zvMax2(numBits, 0) + 31) >> 5).isFailure())
    {
        return ZV_FAILURE;
    }
    setSizeAndFill(numBits, fill);
    return ZV_SUCCESS;
}

class zvOffsetBitField : public zvBitFieldBase<zvOffsetBitFieldStorage<zvBitFieldWordArray>>
{
public:
    zvOffsetBitField() = default;
    /// Covers the bits [first, first + numBits) rounded up to whole words, all set to fill.
    void setSizeAndFill(int first, int numBits, int fill)
    {
        m_storage.resize(first, numBits > 0 ? numBits : 0);
        assignAll(fill);
    }
};

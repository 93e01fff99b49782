#pragma once

// Header of a list of element blocks. Only its bookkeeping lives here:
// owners keep arrays of these headers and check that each is empty before
// they free the array.

#include <Common/Base/Types/zvBaseTypes.h>

class zvBlockList
{
public:
    ZV_FORCE_INLINE zvBlockList() : m_firstBlock(ZV_NULL), m_lastBlock(ZV_NULL), m_numTotalElements(0), m_numBlocks(0)
    {
    }

    ZV_FORCE_INLINE bool isEmpty() const { return m_numTotalElements == 0 && m_numBlocks == 0; }
    /// Asserts that no element and no block is left; changes nothing.
    void checkEmpty() const;

    void* m_firstBlock;
    void* m_lastBlock;
    int m_numTotalElements;
    int m_numBlocks;
};
static_assert(sizeof(zvBlockList) == 24, "{pointer, pointer, int32, int32} (64-bit)");

/*
 * Checks elements and blocks separately, so a block holding no elements still asserts.
 */
#include <Common/Base/Container/BlockList/zvBlockList.h>
#include <Common/Base/System/Error/zvError.h>

void zvBlockList::checkEmpty() const
{
    ZV_ASSERT(0x341BBC78, m_numTotalElements == 0, "m_numTotalElements == 0");
    ZV_ASSERT(0x341BBC78, m_numBlocks == 0, "m_numBlocks == 0");
}

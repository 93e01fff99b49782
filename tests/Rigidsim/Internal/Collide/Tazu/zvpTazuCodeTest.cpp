/*
 * Pins the state of a newly created code object: one reference, no data, an unset build type held
 * in one byte, and a zero offset vector at the components read.
 */
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

TEST(TazuCode, StartsEmptyUnsetAndOwnedByItsCreator)
{
    zvpTazuCode* code = new zvpTazuCode();
    EXPECT_EQ(code->getReferenceCount(), 1);
    EXPECT_EQ(code->getMemorySizeAndFlags(), 0xFFFF);
    EXPECT_EQ(code->m_data.getSize(), 0);
    EXPECT_EQ(code->m_buildType, zvpTazuCode::BUILD_NOT_SET);
    EXPECT_EQ(sizeof(code->m_buildType), 1u);
    alignas(16) zvReal info[4];
    code->m_info.m_offset.store<4>(info);
    EXPECT_EQ(info[0], 0.0f);
    EXPECT_EQ(info[3], 0.0f);
    // Gives the array content to release along with the last reference.
    code->m_data.pushBack(0x35);
    code->removeReference();
}

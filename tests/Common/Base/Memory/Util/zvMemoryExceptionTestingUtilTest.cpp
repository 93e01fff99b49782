/*
 * Checks when simulated out-of-memory failures happen. Frames are stepped on one shared instance,
 * and the answers depend on the frame counter, on the positions that failed earlier and on the
 * enabled flag, so the order of the queries matters.
 */
#include <Common/Base/Memory/Util/zvMemoryExceptionTestingUtil.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace
{
    // Can only move forward; a target already reached leaves the counter alone.
    void advanceTo(zvMemoryExceptionTestingUtil& u, int frame)
    {
        while (u.getFrameCounter() < frame)
            u.beginFrame();
    }
}

TEST(MemoryExceptionTestingUtil, FailsEachPositionOnceEveryThirdFrameAfterFifty)
{
    EXPECT_EQ(zvMemoryExceptionTestingUtil::getInstance(), nullptr);
    zvMemoryExceptionTestingUtil::create();
    zvMemoryExceptionTestingUtil& u = *zvMemoryExceptionTestingUtil::getInstance();
    u.setEnabled(true);

    advanceTo(u, 48); // a multiple of 3, but within the first 50 frames
    EXPECT_TRUE(u.isMemoryAvailable(7));
    advanceTo(u, 50);
    EXPECT_TRUE(u.isMemoryAvailable(7));
    advanceTo(u, 52); // not a multiple of 3
    EXPECT_TRUE(u.isMemoryAvailable(7));
    advanceTo(u, 53);
    EXPECT_TRUE(u.isMemoryAvailable(7));

    advanceTo(u, 54);
    // 54 is the first multiple of 3 past frame 50, so the first query fails and uses up position
    // 7.
    EXPECT_FALSE(u.isMemoryAvailable(7));
    EXPECT_FALSE(u.isMemoryAvailable(8)); // the frame has failed already
    EXPECT_FALSE(u.isMemoryAvailable(7));

    advanceTo(u, 57);
    // Position 7 has had its failure and passes, while 9 is new and fails.
    EXPECT_TRUE(u.isMemoryAvailable(7));
    EXPECT_FALSE(u.isMemoryAvailable(9));

    advanceTo(u, 60);
    // Frame 60 would fail the new position 10, so the success below comes from the flag alone.
    u.setEnabled(false);
    EXPECT_TRUE(u.isMemoryAvailable(10));

    u.reset();
    EXPECT_EQ(u.getFrameCounter(), 0);
    // The reference u must not be used from here on, since it refers to the replaced instance.
    zvMemoryExceptionTestingUtil::create(); // replaces the instance
    EXPECT_EQ(zvMemoryExceptionTestingUtil::getInstance()->getFrameCounter(), 0);
    zvMemoryExceptionTestingUtil::destroy();
    EXPECT_EQ(zvMemoryExceptionTestingUtil::getInstance(), nullptr);

    zvSetOutOfMemoryState(1);
    EXPECT_EQ(zvGetOutOfMemoryState(), 1);
    // The state is global, so it is put back to 0 for whatever runs next.
    zvSetOutOfMemoryState(0);
}

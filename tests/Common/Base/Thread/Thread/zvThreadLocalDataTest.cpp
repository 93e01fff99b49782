/*
 * Checks that a pointer set in one thread stays invisible to another, which starts from null and
 * reads back its own.
 */
#include <Common/Base/Thread/Thread/zvThreadLocalData.h>

#include <gtest/gtest.h>

#include <thread>

TEST(zvThreadLocalDataTest, EachThreadSeesItsOwnValue)
{
    zvThreadLocalData<int> data;
    EXPECT_EQ(nullptr, data.getValue());
    int mine = 1;
    data.setValue(&mine);
    // Starts non-null, so the null expected later must come from the other thread's read.
    int* seenByOther = &mine;
    int theirs = 2;
    int* afterSet = nullptr;
    std::thread t([&] {
        seenByOther = data.getValue();
        data.setValue(&theirs);
        afterSet = data.getValue();
    });
    t.join();
    EXPECT_EQ(nullptr, seenByOther);
    EXPECT_EQ(&theirs, afterSet);
    EXPECT_EQ(&mine, data.getValue());
}

/*
 * Runs a growing ring queue beside a std::deque that receives the same operations, and compares
 * the two as elements leave. The order of steps matters: the queue must be full and wrapped when
 * an insert at the front forces it to grow.
 */
#include <Common/Base/Container/Queue/zvQueue.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <deque>

TEST(zvQueue, GrowsByDoublingAndKeepsOrderAcrossTheWrap)
{
    zvQueue<int> q;
    EXPECT_EQ(q.getCapacity(), 0);
    std::deque<int> model;
    int next = 0;
    // Fill, take some, refill past the wrap point, then force growth while wrapped.
    for (int i = 0; i < 6; i++)
    {
        ASSERT_EQ(q.enqueue(next), ZV_SUCCESS);
        model.push_back(next++);
    }
    EXPECT_EQ(q.getCapacity(), 8);
    for (int i = 0; i < 4; i++)
    {
        int v = -1;
        q.dequeue(v);
        EXPECT_EQ(v, model.front());
        model.pop_front();
    }
    // Two elements are left, so six more make exactly eight: the queue is full, and the new ones
    // have passed the end of the storage.
    for (int i = 0; i < 6; i++)
    {
        q.enqueue(next);
        model.push_back(next++);
    }
    EXPECT_EQ(q.getCapacity(), 8);
    ASSERT_EQ(q.enqueueInFront(-7), ZV_SUCCESS);
    model.push_front(-7);
    EXPECT_EQ(q.getCapacity(), 16);
    // Nine plus twelve gives 21 elements, which outgrows 16 slots and leads to 32.
    for (int i = 0; i < 12; i++)
    {
        q.enqueue(next);
        model.push_back(next++);
    }
    EXPECT_EQ(q.getCapacity(), 32);
    EXPECT_EQ(q.getSize(), int(model.size()));
    while (!model.empty())
    {
        int v = -1;
        q.dequeue(v);
        ASSERT_EQ(v, model.front());
        model.pop_front();
    }
    EXPECT_TRUE(q.isEmpty());

    zvTest::MessageCapture cap;
    int untouched = 99;
    // Taking from an empty queue is reported and leaves the output argument as it was.
    q.dequeue(untouched);
    EXPECT_EQ(untouched, 99);
    EXPECT_TRUE(cap.hasId(0xF032ED23));
}

#include <Common/Base/Container/MinHeap/zvMinHeap.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

TEST(zvMinHeap, RandomInsertAndRemoveKeepTheOrder)
{
    std::mt19937 rng(12345);
    zvMinHeap<int> heap;
    std::vector<int> model;
    for (int step = 0; step < 4000; step++)
    {
        if (model.empty() || rng() % 3 != 0)
        {
            int v = int(rng() % 1000);
            heap.insert(v);
            model.push_back(v);
        }
        else
        {
            // Removal at any index, as the owner fetch of the task queue does.
            int i = int(rng() % unsigned(heap.getSize()));
            int v = heap[i];
            heap.removeAt(i);
            model.erase(std::find(model.begin(), model.end(), v));
        }
        ASSERT_TRUE(heap.isOk());
        ASSERT_EQ(heap.getSize(), int(model.size()));
        if (!model.empty())
        {
            ASSERT_EQ(heap.getTop(), *std::min_element(model.begin(), model.end()));
        }
    }
    zvTest::MessageCapture cap;
    heap.removeAt(heap.getSize());
    EXPECT_TRUE(cap.hasId(0x2432A423));
    heap.clearAndDeallocate();
}

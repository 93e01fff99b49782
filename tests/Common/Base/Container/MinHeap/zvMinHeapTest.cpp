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

namespace
{
    /// Ordered by key only: entries of equal key stay apart by their tag, so
    /// the array shows where each sift left them.
    struct Tagged
    {
        int m_key;
        int m_tag;
        bool operator<(const Tagged& o) const { return m_key < o.m_key; }
        bool operator==(const Tagged& o) const { return m_key == o.m_key && m_tag == o.m_tag; }
    };

    /// The binary heap's own sifts, written out: the task queue's owner fetch
    /// scans the array in index order, so where ties land is observable.
    void referenceSiftUp(std::vector<Tagged>& h, int i)
    {
        while (i > 0 && !(h[size_t((i - 1) / 2)] < h[size_t(i)]))
        {
            std::swap(h[size_t((i - 1) / 2)], h[size_t(i)]);
            i = (i - 1) / 2;
        }
    }

    void referenceSiftDown(std::vector<Tagged>& h, int i)
    {
        const int n = int(h.size());
        for (int l = 2 * i + 1; l < n; l = 2 * i + 1)
        {
            const int c = (l + 1 >= n || h[size_t(l)] < h[size_t(l + 1)]) ? l : l + 1;
            if (!(h[size_t(c)] < h[size_t(i)]))
            {
                return;
            }
            std::swap(h[size_t(c)], h[size_t(i)]);
            i = c;
        }
    }
} // namespace

TEST(zvMinHeap, ArrayMatchesTheBinaryHeapsSiftsWithTies)
{
    std::mt19937 rng(777);
    zvMinHeap<Tagged> heap;
    std::vector<Tagged> model;
    for (int step = 0; step < 6000; step++)
    {
        if (model.empty() || rng() % 5 < 3)
        {
            // Few keys, so that most comparisons meet a tie.
            const Tagged t = {int(rng() % 8), step};
            heap.insert(t);
            model.push_back(t);
            referenceSiftUp(model, int(model.size()) - 1);
        }
        else
        {
            const int i = int(rng() % unsigned(model.size()));
            heap.removeAt(i);
            const Tagged removed = model[size_t(i)];
            model[size_t(i)] = model.back();
            model.pop_back();
            if (size_t(i) < model.size())
            {
                if (model[size_t(i)] < removed)
                {
                    referenceSiftUp(model, i);
                }
                else
                {
                    referenceSiftDown(model, i);
                }
            }
        }
        ASSERT_EQ(heap.getSize(), int(model.size()));
        for (int i = 0; i < heap.getSize(); i++)
        {
            ASSERT_TRUE(heap[i] == model[size_t(i)]) << "step " << step << " index " << i;
        }
    }
    heap.clearAndDeallocate();
}

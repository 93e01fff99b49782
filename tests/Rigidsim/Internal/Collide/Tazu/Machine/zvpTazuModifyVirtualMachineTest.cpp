#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuModifyVirtualMachine.h>

#include "../zvpTazuTestCodes.h"

#include <gtest/gtest.h>

#include <set>

using namespace zvTazuTest;

namespace
{
    class RecordingModifier : public zvpTazuModifier
    {
    public:
        explicit RecordingModifier(std::set<zvUint32> removed) : m_removed(removed) {}
        bool isTerminalRemoved(zvUint32 key, const zvUint32*) override
        {
            m_asked.push_back(key);
            return m_removed.count(key) != 0;
        }
        void reportEmptySubtree(int offset) override { m_reported.push_back(offset); }

        std::set<zvUint32> m_removed;
        std::vector<zvUint32> m_asked;
        std::vector<int> m_reported;
    };

    std::vector<int> modify(const zvpTazuCode* code, const zvAabb& b, std::set<zvUint32> removed)
    {
        RecordingModifier m(removed);
        zvpTazuModifyVirtualMachine_queryAabb(code, b, &m);
        return m.m_reported;
    }
}

// Root split on x at 128: low subtree (byte 4) splits again on y into terminals 1 and 2,
// high subtree (byte 11) is terminal 3.
static const std::vector<zvUint8> kTree = {0x10, 0x80, 0x80, 0x07, 0x11, 0x80, 0x80, 0x01, 0x31, 0x32, 0x00, 0x33};

TEST(TazuModifyVirtualMachine, ReportsTheHighestRemovedSideOfASurvivingSplit)
{
    Code code(kTree);
    // Only the low child is reached and all its terminals go: its offset, not the root.
    EXPECT_EQ(modify(code, box(10, 0, 0, 20, 255, 1), {1, 2}), std::vector<int>{4});
    // Everything reached removes: the result travels up to the root.
    EXPECT_EQ(modify(code, everything(), {1, 2, 3}), std::vector<int>{0});
    // Terminal 2 kept: terminal 1's slot is reported at the inner split.
    EXPECT_EQ(modify(code, everything(), {1, 3}), (std::vector<int>{8, 11}));
    // A kept terminal reports nothing.
    EXPECT_EQ(modify(Code({0x35}), everything(), {}), std::vector<int>{});
    EXPECT_EQ(modify(Code({0x35}), everything(), {5}), std::vector<int>{0});
}

TEST(TazuModifyVirtualMachine, ChunkedRootFollowsTheHeader)
{
    Code code({0x0D, 0, 0, 0, 0, 0x10, 0x80, 0x80, 0x01, 0x31, 0x32});
    RecordingModifier m({1, 2});
    zvpTazuModifyVirtualMachine_queryAabb(code, everything(), &m);
    EXPECT_EQ(m.m_reported, std::vector<int>{5});
    EXPECT_EQ(m.m_asked, (std::vector<zvUint32>{1, 2}));
}

TEST(TazuModifyVirtualMachine, BareReturnCountsAsRemovedAndMissedBoundsSurvive)
{
    // Low child disabled earlier (a bare return), high child terminal 2 kept.
    Code disabled({0x10, 0x80, 0x80, 0x01, 0x00, 0x32});
    EXPECT_EQ(modify(disabled, everything(), {}), std::vector<int>{4});
    EXPECT_EQ(modify(disabled, everything(), {2}), std::vector<int>{0});

    // A bounds node the box misses counts as surviving, so the removed low side is reported.
    Code bounded({0x10, 0x80, 0x80, 0x01, 0x31, 0x27, 0x00, 0x10, 0x32});
    EXPECT_EQ(modify(bounded, box(0, 100, 0, 255, 110, 1), {1, 2}), std::vector<int>{4});
}

#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuKDopGeometriesVirtualMachine.h>

#include "../zvpTazuTestCodes.h"
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

using namespace zvTazuTest;

namespace
{
    // x split; the low side bounded on x [10, 20] holds key 1; the high side a
    // y + z split whose low child is key 2 and whose high child repeats key 1.
    const std::vector<zvUint8> kTree = {0x10, 0x80, 0x80, 0x04, 0x26, 10, 20, 0x31,
                                        0x13, 5, 250, 0x01, 0x32, 0x31};

    int query(const zvpTazuCode* code, zvpTazuKDopQuery& q, std::vector<zvpTazuInfo>& out, int capacity = 16)
    {
        out.assign(16, zvpTazuInfo());
        const int n = zvpTazuKDopGeometriesVirtualMachine_queryKDops(code, q, out.data(), capacity);
        out.resize(n);
        return n;
    }
}

TEST(TazuKDopGeometriesVirtualMachine, DefaultRecordsOneTerminalPerDistinctKey)
{
    Code code(kTree);
    zvpTazuKDopQuery q;
    std::vector<zvpTazuInfo> out;
    ASSERT_EQ(query(code, q, out), 2);
    EXPECT_EQ(out[0].m_key, 1u);
    EXPECT_EQ(out[0].m_terminal, 1);
    EXPECT_FLOAT_EQ(out[0].m_kdop[0][0], 10.0f);
    EXPECT_FLOAT_EQ(out[0].m_kdop[0][1], 20.0f);
    EXPECT_EQ(out[0].m_level, 1);
    EXPECT_EQ(out[1].m_key, 2u);
    // Unnormalised diagonal: the low child of y + z at 5 ends at y + z = 10.
    EXPECT_FLOAT_EQ(out[1].m_kdop[3][1], 10.0f);
    EXPECT_FLOAT_EQ(out[1].m_kdop[0][0], 128.0f);
    EXPECT_FALSE(q.m_found);
    // Key 0 under a default query does not stop the listing.
    Code zeroFirst({0x10, 0x80, 0x80, 0x01, 0x30, 0x31});
    EXPECT_EQ(query(zeroFirst, q, out), 2);
}

TEST(TazuKDopGeometriesVirtualMachine, DepthLimitSearchAndCapacity)
{
    Code code(kTree);
    std::vector<zvpTazuInfo> out;
    zvpTazuKDopQuery all;
    all.m_depthLimit = 0;
    ASSERT_EQ(query(code, all, out), 3);
    EXPECT_EQ(out[0].m_terminal, 0);
    EXPECT_EQ(out[0].m_level, 0);
    EXPECT_EQ(out[1].m_terminal, 1);

    // A search keeps the bound node on the path and the key's record, then stops.
    zvpTazuKDopQuery search;
    search.m_search = true;
    search.m_searchedKey = 1;
    search.m_depthLimit = 0;
    ASSERT_EQ(query(code, search, out), 2);
    EXPECT_TRUE(search.m_found);
    EXPECT_EQ(out[1].m_key, 1u);
    // An absent key leaves the write position where it started.
    zvpTazuKDopQuery absent = search;
    absent.m_found = false;
    absent.m_searchedKey = 9;
    EXPECT_EQ(query(code, absent, out), 0);
    EXPECT_FALSE(absent.m_found);

    // The records are bounded by the caller's capacity.
    zvpTazuKDopGeometriesVirtualMachine m;
    zvpTazuInfo one[1];
    EXPECT_EQ(m.queryKDops(code, all, one, 1), 1);
    EXPECT_TRUE(m.isTruncated());
    EXPECT_EQ(m.queryKDops(code, all, one, 0), 0);

    // 32-bit terminals are not read here.
    zvTest::MessageCapture cap;
    zvpTazuKDopQuery d;
    EXPECT_EQ(query(Code({0x53, 0, 0, 0, 1}), d, out), 0);
    EXPECT_TRUE(cap.hasId(ZV_TAZU_REPORT_INVALID_OPCODE));
}

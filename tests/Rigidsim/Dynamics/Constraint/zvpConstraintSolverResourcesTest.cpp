/*
 * Checks how one scratch buffer is divided into accumulators, their backup, three schema classes
 * and solver temporaries, by comparing the resulting pointers as byte offsets. The ratios decide
 * how the schema space is shared, and a sum above one is reported.
 */
#include <Rigidsim/Dynamics/Constraint/Setup/zvpConstraintSolverResources.h>
#include <Rigidsim/Dynamics/Constraint/Setup/zvpConstraintSolverSetup.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace
{
    // Holds pointers into its own buffer, so a copy would still refer to the original.
    struct Split
    {
        alignas(16) char m_buffer[6512];
        zvpConstraintSolverResources m_r{};

        explicit Split(const zvReal* ratios, int size = 6500)
        {
            const zvUint8 map[6] = {0, 0, 1, 1, 2, 2};
            zvpConstraintSolverSetup::subSolverBuffers(ZV_NULL, ZV_NULL, ZV_NULL, m_buffer, size, map, ratios, m_r);
        }
        long offset(const void* p) const { return static_cast<const char*>(p) - m_buffer; }
    };
} // namespace

TEST(zvpConstraintSolverResources, SplitOfTheScratchpad)
{
    const zvReal ratios[3] = {0.5f, 0.3f, 0.2f};
    Split s(ratios);
    const zvpConstraintSolverResources& r = s.m_r;
    EXPECT_EQ(s.offset(r.m_accumulators), 0);
    EXPECT_EQ(s.offset(r.m_accumulatorsCurrent), 0);
    EXPECT_EQ(s.offset(r.m_accumulatorsEnd), 992);
    EXPECT_EQ(s.offset(r.m_accumulatorsBackup), 992);
    EXPECT_EQ(s.offset(r.m_accumulatorsBackupEnd), 1488);
    // The schema space is 5488 - 1488 = 4000 bytes, shared as 2000, 1200 and 800 by the ratios
    // 0.5, 0.3 and 0.2.
    const long classes[4] = {1488, 3488, 4688, 5488};
    for (int c = 0; c < 3; c++)
    {
        EXPECT_EQ(s.offset(r.m_schemas[c].m_begin), classes[c]) << c;
        EXPECT_EQ(s.offset(r.m_schemas[c].m_current), classes[c]) << c;
        EXPECT_EQ(s.offset(r.m_schemas[c].m_end), classes[c + 1]) << c;
    }
    EXPECT_EQ(s.offset(r.m_elemTemp), 5488);
    // The size of 6500 is no multiple of 16; the last region ends at 6496.
    EXPECT_EQ(s.offset(r.m_elemTempEnd), 6496);
    EXPECT_EQ(r.m_priorityClassMap[5], 2);

    // Nothing to add always fits.
    bool fits = false;
    zvpConstraintSolverSetup::hasEnoughResources(fits, r, ZV_NULL, 0);
    EXPECT_TRUE(fits);
}

TEST(zvpConstraintSolverResources, RatioSumAboveOneIsReported)
{
    const zvReal ratios[3] = {0.5f, 0.4f, 0.2f};
    zvTest::MessageCapture capture;
    // The split runs in the constructor, hence the capture before it.
    Split s(ratios, 4000);
    EXPECT_TRUE(capture.hasId(0x8E9A23EB));
}

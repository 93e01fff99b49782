/*
 * Exercises a vector of run-time size stored in blocks of four lanes, above all the rule that
 * unused lanes of the last block stay zero. It also covers who owns the blocks: storage can be
 * owned, borrowed through alias or held in place, and growing or unalias moves a borrowed vector
 * to storage of its own. paddingIsZero is applied after the operations that could disturb the
 * unused lanes.
 */
#include <Common/Base/Math/Vector/zvVectorNf.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    /// Lanes past the size in the last block.
    bool paddingIsZero(const zvVectorNf& v)
    {
        const zvVector4f& last = v.getBlocks()[v.getNumBlocks() - 1];
        // The size modulo 4 is the first unused lane: size 5 gives lanes 1 to 3. A remainder of 0
        // means a full last block with nothing to look at.
        for (int lane = v.getSize() & 3; lane != 0 && lane < 4; ++lane)
            if (last.getComponent(lane) != 0.0f)
                return false;
        return true;
    }

    const float kFive[5] = {1, 2, 3, 4, 5};
} // namespace

TEST(VectorN, PaddingStaysZero)
{
    zvVectorNf v;
    v.set(kFive, 5);
    EXPECT_EQ(v.getNumBlocks(), 2);
    EXPECT_TRUE(paddingIsZero(v));
    EXPECT_TRUE(v.equalsStrided(kFive, 5, 1, 0.0f));
    EXPECT_TRUE(v.isOk());

    zvVectorNf w(kFive, 5);
    v.add(w);
    EXPECT_TRUE(paddingIsZero(v));
    EXPECT_EQ(v[4], 10.0f);
    EXPECT_NEAR(v.horizontalAdd().getReal(), 30.0f, 0);

    const zvSimdReal len = v.normalize();
    // normalize returns the length from before scaling: 4 + 16 + 36 + 64 + 100 = 220.
    EXPECT_NEAR(len.getReal(), std::sqrt(220.0f), 1e-3f);
    EXPECT_NEAR(v.lengthSquared().getReal(), 1.0f, 1e-5f);
    EXPECT_TRUE(paddingIsZero(v));

    v.setSizeAndZero(7);
    EXPECT_EQ(v.horizontalAdd().getReal(), 0.0f);
    v.setSizeAndClearPadding(5);
    EXPECT_TRUE(paddingIsZero(v));

    const float stride[10] = {1, 9, 2, 9, 3, 9, 4, 9, 5, 9};
    w.set(kFive, 5);
    EXPECT_TRUE(w.equalsStrided(stride, 5, 2, 1e-6f));
    // The elements match, but a count of 4 against a size of 5 is already a mismatch.
    EXPECT_FALSE(w.equalsStrided(stride, 4, 2, 1e-6f));
}

TEST(VectorN, NormalizeZeroGivesFirstAxis)
{
    zvVectorNf v;
    v.setSizeAndZero(6);
    EXPECT_EQ(v.normalize().getReal(), 0.0f);
    EXPECT_EQ(v[0], 1.0f);
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(v[i], 0.0f);
    EXPECT_TRUE(paddingIsZero(v));
}

TEST(VectorN, AliasingAndOwnership)
{
    alignas(16) zvVector4f blocks[2] = {zvVector4f(1, 2, 3, 4), zvVector4f(5, 0, 0, 0)};
    zvVectorNf v;
    zvTest::MessageCapture cap;
    v.alias(blocks, 5);
    EXPECT_TRUE(cap.lines().empty());
    EXPECT_FALSE(v.isAllocated());

    v.setSize(3); // shrinking keeps the alias
    EXPECT_EQ(v.getBlocks(), blocks);
    // Nine elements need three blocks and the borrowed array has two.
    v.setSize(9); // growing allocates owned storage
    EXPECT_TRUE(v.isAllocated());
    EXPECT_NE(v.getBlocks(), blocks);

    v.alias(blocks, 5);
    v.unalias();
    EXPECT_TRUE(v.isAllocated());
    // unalias carries the values over into the owned storage.
    EXPECT_EQ(v[4], 5.0f);

    // At size 5 the 6 lies in the padding, so alias reports it.
    alignas(16) zvVector4f dirty[2] = {zvVector4f(1, 2, 3, 4), zvVector4f(5, 6, 0, 0)};
    zvVectorNf d;
    d.alias(dirty, 5);
    EXPECT_TRUE(cap.hasId(0x92FBA014));
    EXPECT_TRUE(cap.contains("Illegal alias operation"));

    zvVectorNf copy(v);
    EXPECT_TRUE(copy.isApproximatelyEqual(v, 0.0f));
    EXPECT_NE(copy.getBlocks(), v.getBlocks());

    zvInplaceVectorNf<5> in;
    EXPECT_EQ(in.getSize(), 5);
    EXPECT_FALSE(in.isAllocated());
    EXPECT_TRUE(paddingIsZero(in));
}

TEST(VectorN, MismatchedSizesAreReportedAndSkipped)
{
    zvVectorNf a(kFive, 5), b(kFive, 4);
    zvTest::MessageCapture cap;
    a.add(b);
    EXPECT_TRUE(cap.hasId(0x5435A435));
    EXPECT_EQ(a[4], 5.0f);
    // Without clearing, the message from add would stay in the capture.
    cap.clear();
    EXPECT_EQ(a.dot(b).getReal(), 0.0f);
    EXPECT_TRUE(cap.hasId(0x4234A324));
}

TEST(VectorN, PlaneDistanceAndSelfTest)
{
    const float av[3] = {1, 2, 3}, bv[3] = {2, -3, -5}, cv[3] = {3, -9, 7};
    zvVectorNf a(av, 3), b(bv, 3), c(cv, 3), u, v;
    zvVectorNf::calcPerpendicularBasis(a, b, c, u, v);
    EXPECT_NEAR(u.dot(v).getReal(), 0.0f, 1e-5f);
    // c lies in the plane through a, b and c that the basis spans, so its distance is zero up to
    // rounding.
    EXPECT_NEAR(zvVectorNf::calcDistanceSquaredToPlane(c, u, v, a).getReal(), 0.0f, 1e-3f);

    zvTest::MessageCapture cap;
    zvVectorNf::selfTest();
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
}

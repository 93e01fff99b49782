/*
 * Checks the height-field base shape apart from casting: triangle choice, height range and
 * bounding box, limits on resolution and scale, the coarse min-max tree and the hooks left to
 * subclasses. FunctionField supplies computed heights, so expected values follow from a formula,
 * and its read counter shows when the shape scans the grid. A range left out at construction is
 * filled in by the first getAabb call, so the cached members are compared before and after it.
 */
#include <Rigidsim/Collide/Shape/HeightField/zvpHeightFieldTestUtil.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace zvHeightFieldTest;

namespace
{
    // h00 = 0, h10 = 1, h01 = 0, h11 = 1: rises along x.
    zvReal rampX(int x, int) { return zvReal(x); }
}

TEST(zvpSampledHeightFieldShape, HeightAndNormalPickTheTriangleOfThePoint)
{
    struct Case
    {
        bool flip;
        zvReal subX, subZ;
        int tri;
        zvReal height;
    };
    // Without flip the cell is split along subX + subZ = 1, with triangle 0 on the (0, 0) side:
    // 0.5 + 0.25 gives 0 and 0.75 + 0.5 gives 1. With flip the split is subX = subZ and triangle 1
    // is the side where subX is larger; a point on that diagonal, as in the last row, counts as
    // triangle 0.
    const Case cases[] = {
        {false, 0.5f, 0.25f, 0, 0.5f},  {false, 0.75f, 0.5f, 1, 0.75f}, {true, 0.5f, 0.25f, 1, 0.5f},
        {true, 0.25f, 0.5f, 0, 0.25f},  {true, 0.5f, 0.5f, 0, 0.5f},
    };
    for (const Case& c : cases)
    {
        FunctionField f(cinfo(2, 2, 0, 1), rampX, c.flip);
        zvVector4f n;
        n.setZero();
        zvReal h = -1;
        int tri = -1;
        f.getHeightAndNormalAt(0, 0, c.subX, c.subZ, n, h, tri);
        EXPECT_EQ(tri, c.tri) << c.flip << " " << c.subX << " " << c.subZ;
        EXPECT_FLOAT_EQ(h, c.height);
        // Any triangle of a ramp along x has the normal (-1, 1, 0) in grid units.
        EXPECT_FLOAT_EQ(n.getComponent<0>(), -1.0f);
        EXPECT_FLOAT_EQ(n.getComponent<1>(), 1.0f);
        EXPECT_FLOAT_EQ(n.getComponent<2>(), 0.0f);
    }
}

TEST(zvpSampledHeightFieldShape, MissingRangeIsScannedOnTheFirstBoxOnly)
{
    // A minimum of 1 above a maximum of 0 marks the range as missing. The heights x * z - 1 really
    // run from -1 to 3 * 2 - 1 = 5.
    FunctionField f(cinfo(4, 3, 1.0f, 0.0f, zvVector4f(2, 3, 1, 0)), [](int x, int z) { return zvReal(x * z) - 1.0f; });
    EXPECT_EQ(f.m_extents.getComponent<1>(), -1.0f);
    EXPECT_EQ(f.m_heightCenter, -1.0f);

    zvAabb box;
    f.getAabb(zvTransformf::getIdentity(), 0.0f, box);
    // The cached range is in unscaled heights, while the box applies scale.y = 3: -1 and 5 become
    // -3 and 15.
    EXPECT_EQ(f.m_raycastMinY, -1.0f);
    EXPECT_EQ(f.m_raycastMaxY, 5.0f);
    EXPECT_FLOAT_EQ(box.m_min.getComponent<1>(), -3.0f);
    EXPECT_FLOAT_EQ(box.m_max.getComponent<1>(), 15.0f);
    EXPECT_FLOAT_EQ(box.m_max.getComponent<0>(), 6.0f);
    EXPECT_FLOAT_EQ(box.m_max.getComponent<2>(), 2.0f);

    const int readsAfterScan = f.m_reads;
    f.getAabb(zvTransformf::getIdentity(), 0.5f, box);
    EXPECT_EQ(f.m_reads, readsAfterScan + 1); // only h(0, 0)
    EXPECT_FLOAT_EQ(box.m_max.getComponent<1>(), 15.5f);
}

TEST(zvpSampledHeightFieldShape, NegativeHeightScaleGivesANonNegativeExtent)
{
    FunctionField f(cinfo(3, 3, 0.0f, 2.0f, zvVector4f(1, -2, 1, 0)), [](int x, int) { return zvReal(x); });
    // The extent is negative until the first box is computed, which then stores the magnitude 2 *
    // |-2| = 4.
    EXPECT_LT(f.m_extents.getComponent<1>(), 0.0f);
    zvAabb box;
    f.getAabb(zvTransformf::getIdentity(), 0.0f, box);
    EXPECT_FLOAT_EQ(f.m_extents.getComponent<1>(), 4.0f);
    EXPECT_FLOAT_EQ(box.m_min.getComponent<1>(), -4.0f);
    EXPECT_FLOAT_EQ(box.m_max.getComponent<1>(), 0.0f);
}

TEST(zvpSampledHeightFieldShape, ResolutionLimitAndZeroScale)
{
    {
        zvTest::MessageCapture cap;
        FunctionField f(cinfo(0x7FFF, 2, 0, 1), rampX);
        EXPECT_FALSE(cap.hasId(0x746BD538));
    }
    {
        zvTest::MessageCapture cap;
        FunctionField f(cinfo(2, 0x8000, 0, 1), rampX);
        EXPECT_TRUE(cap.hasId(0x746BD538));
    }
    FunctionField f(cinfo(2, 2, 0, 1, zvVector4f(1, 0, -0.0f, 0)), rampX);
    // The inverse of a zero scale is held at a huge finite value, since infinity times 0 would
    // give NaN. The sign of the zero is kept, so -0.0 gives the negative one.
    EXPECT_EQ(f.m_floatToIntScale.getComponent<1>(), 3.40282e38f);
    EXPECT_EQ(f.m_floatToIntScale.getComponent<2>(), -3.40282e38f);
    EXPECT_EQ(f.m_floatToIntOffsetFloorCorrected.getComponent<0>(), 0.0f);
}

TEST(zvpSampledHeightFieldShape, CoarseTreeMatchesBruteForceBlocks)
{
    auto height = [](int x, int z) { return std::sin(0.7f * zvReal(x)) * 3.0f + std::cos(1.3f * zvReal(z)) + 0.1f * zvReal(x * z % 7); };
    FunctionField f(cinfo(33, 17, 0, 10), height);
    f.buildCoarseMinMaxTree(2);
    ASSERT_EQ(f.m_coarseTreeData.getSize(), 4);
    // 33 samples over nodes of 2 * 4 cells round up to 5, 17 to 3, and each further level halves
    // the one before, rounding up.
    const int dims[4][2] = {{5, 3}, {3, 2}, {2, 1}, {1, 1}};
    const int laneX[4] = {0, 1, 1, 0}, laneZ[4] = {0, 0, 1, 1};
    for (int k = 0; k < 4; k++)
    {
        const auto& level = f.m_coarseTreeData[k];
        EXPECT_EQ(level.m_xRes, dims[k][0]);
        EXPECT_EQ(level.m_zRes, dims[k][1]);
        const int a = 1 << (2 + k);
        for (int x = 0; x < level.m_xRes; x++)
        {
            for (int z = 0; z < level.m_zRes; z++)
            {
                zvVector4f mn, mx;
                f.getCoarseMinMax(2 + k, x, z, mn, mx);
                for (int lane = 0; lane < 4; lane++)
                {
                    const int i = 2 * x + laneX[lane], j = 2 * z + laneZ[lane];
                    // Blocks beyond the grid keep this inverted range. On the first level, node x
                    // = 4, i = 9 starts at sample 36, past the last one at 32, so nothing is
                    // scanned and the lane must hold exactly these limits.
                    zvReal bmin = 3.40282e38f, bmax = -3.40282e38f;
                    // The + 1 takes in the far border samples, which belong to the next block as
                    // well, because a cell needs all its corners.
                    for (int px = a * i; px < std::min(a * (i + 1) + 1, 33); px++)
                        for (int pz = a * j; pz < std::min(a * (j + 1) + 1, 17); pz++)
                        {
                            bmin = std::min(bmin, height(px, pz));
                            bmax = std::max(bmax, height(px, pz));
                        }
                    EXPECT_EQ(mn.getComponent(lane), bmin) << k << " " << x << " " << z << " " << lane;
                    EXPECT_EQ(mx.getComponent(lane), bmax) << k << " " << x << " " << z << " " << lane;
                }
            }
        }
    }

    // A node outside its level leaves the outputs alone.
    zvVector4f mn(7, 7, 7, 7), mx(8, 8, 8, 8);
    f.getCoarseMinMax(2, 5, 0, mn, mx);
    EXPECT_EQ(mn.getComponent<0>(), 7.0f);
    EXPECT_EQ(mx.getComponent<3>(), 8.0f);

    // A coarseness of 0 drops the tree; asking for a node after that reports a message and leaves
    // the outputs as they were.
    f.buildCoarseMinMaxTree(0);
    EXPECT_EQ(f.m_coarseness, 0);
    EXPECT_TRUE(f.m_coarseTreeData.isEmpty());
    zvTest::MessageCapture cap;
    f.getCoarseMinMax(0, 0, 0, mn, mx);
    EXPECT_TRUE(cap.hasId(0x42893575));
    EXPECT_EQ(mn.getComponent<0>(), 7.0f);
}

TEST(zvpSampledHeightFieldShape, UnimplementedHooksWarn)
{
    // Overrides nothing, so the calls below land in the base versions, which report four different
    // ids.
    class Bare : public zvpSampledHeightFieldShape
    {
    public:
        Bare() : zvpSampledHeightFieldShape(cinfo(2, 2, 0, 1), HEIGHTFIELD_USER) {}
    };
    Bare b;
    zvTest::MessageCapture cap;
    EXPECT_EQ(b.getHeightAtImpl(0, 0), 0.0f);
    EXPECT_FALSE(b.getTriangleFlipImpl());
    zvVector4f out[1];
    out[0].set(9, 9, 9, 9);
    zvSphere s(zvVector4f(0.5f, 1, 0.5f), zvSimdReal(0.1f));
    b.collideSpheres({&s, 1}, out);
    zvpSampledHeightFieldBaseCinfo ci;
    b.getCinfo(ci);
    EXPECT_TRUE(cap.hasId(0x4B50036B));
    EXPECT_TRUE(cap.hasId(0x4B50036C));
    EXPECT_TRUE(cap.hasId(0x4B50036A));
    EXPECT_TRUE(cap.hasId(0x4B50036D));
    EXPECT_EQ(out[0].getComponent<3>(), 9.0f);
}

/*
 * Loads start simplices from a cache through the shape interfaces and checks the ids, the reported
 * messages and the packing of the cache info. A valid cache fills the two vertex arrays silently,
 * while a bad id is reported and replaced by a one-by-one start. MessageCapture has to exist
 * before the call whose messages a test examines.
 */
#include <Geometry/Internal/Algorithms/Gsk/zvcdGsk.h>

#include <Geometry/Internal/Algorithms/Gsk/zvcdGskTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

using namespace zvcdGskTest;

namespace
{
    // A has the five points (0, 0, 0) to (4, 0, 0), so its valid ids are 0 to 4; B is a cube with
    // ids 0 to 7.
    struct CacheFixture : public ::testing::Test
    {
        Hull m_a;
        Hull m_b = box(0, 0, 0, 1, 1, 1);
        zvcdGsk_Vector4Shape m_shapeA{};
        zvcdGsk_Vector4Shape m_shapeB{};

        void SetUp() override
        {
            for (int i = 0; i < 5; ++i)
                m_a.add(float(i), 0.0f, 0.0f);
            m_a.pad();
            // Taken after the padding, because growing the vector may reallocate it and leave the
            // shape with a dangling pointer.
            m_shapeA = {m_a.data(), m_a.m_num};
            m_shapeB = {m_b.data(), m_b.m_num};
        }
    };
}

TEST_F(CacheFixture, LoadsTheCachedSimplex)
{
    zvcdGsk::Cache cache;
    cache.m_vertexIds[0] = 3;
    cache.m_vertexIds[1] = 4;
    cache.m_vertexIds[2] = 6;
    cache.m_vertexIds[3] = 1;
    // The ids are packed without a gap: with dimA = 2, slots 0 and 1 belong to A, and B's ids
    // follow in slots 2 and 3.
    cache.setInfo(2, 2, 0);
    zvcdVertex va[4], vb[4];
    int dimA = 0, dimB = 0;
    zvTest::MessageCapture cap;
    zvcdGsk_Vector4ShapeInterface::getCachedVertices(cache, &m_shapeA, &m_shapeB, dimA, va, dimB, vb);
    EXPECT_TRUE(cap.lines().empty());
    EXPECT_EQ(dimA, 2);
    EXPECT_EQ(dimB, 2);
    EXPECT_EQ(va[0].getId(), 3);
    EXPECT_EQ(va[1].getId(), 4);
    EXPECT_EQ(vb[0].getId(), 6);
    EXPECT_EQ(vb[1].getId(), 1);
}

TEST_F(CacheFixture, OutOfRangeIdIsReportedAndTheStartCacheUsed)
{
    zvcdGsk::Cache cache;
    cache.init();
    // One past the last valid id of A. The padded array does have an element 5, so the check must
    // go by the vertex count and not by the storage size.
    cache.m_vertexIds[0] = 5;
    zvcdVertex va[4], vb[4];
    int dimA = 0, dimB = 0;
    zvTest::MessageCapture cap;
    zvcdGsk_Vector4ShapeInterface::getCachedVertices(cache, &m_shapeA, &m_shapeB, dimA, va, dimB, vb);
    EXPECT_TRUE(cap.contains("Invalid cache vertex index"));
    EXPECT_EQ(dimA, 1);
    EXPECT_EQ(dimB, 1);
    EXPECT_EQ(va[0].getId(), 0);
    EXPECT_EQ(vb[0].getId(), 0);
}

TEST_F(CacheFixture, IdCheckIgnoresBits24To29Only)
{
    // 0x3F shifted by 24 sets bits 24 to 29, which the check masks out. Bit 30 on the next vertex
    // is outside that range and makes its id mismatch. The shape sees both edits because it points
    // into this storage.
    m_a.m_storage[2].setWBits(2 | (0x3F << 24));
    m_a.m_storage[3].setWBits(3 | (1 << 30));
    const zvUint8 ids[2] = {2, 3};
    zvcdVertex out[2];
    zvTest::MessageCapture cap;
    m_shapeA.getVerticesById(ids, 1, out);
    // Must come before the second lookup, which adds a message to the same capture.
    EXPECT_TRUE(cap.lines().empty());
    m_shapeA.getVerticesById(ids + 1, 1, out);
    EXPECT_TRUE(cap.contains("Invalid vertex index"));
}

TEST_F(CacheFixture, RayCastInterfaceSupportsOnlyItsOwnStartCache)
{
    zvcdGskVector4RayCastShapeInterface rayInterface;
    zvcdVertex va[4], vb[4];
    int dimA = 0, dimB = 0;
    {
        zvTest::MessageCapture cap;
        // The interface serves as its own cache, and B may be null because the ray side has no
        // vertex array.
        rayInterface.getCachedVertices(rayInterface, &m_shapeA, ZV_NULL, dimA, va, dimB, vb);
        EXPECT_TRUE(cap.lines().empty());
        EXPECT_EQ(va[0].getId(), 0);
    }
    // Two vertices for B is a simplex this interface cannot load, so it has to report it.
    rayInterface.setInfo(1, 2, 0);
    zvTest::MessageCapture cap;
    rayInterface.getCachedVertices(rayInterface, &m_shapeA, ZV_NULL, dimA, va, dimB, vb);
    EXPECT_TRUE(cap.contains("Not supported!"));
}

TEST(zvcdGskCache, InfoPacking)
{
    zvcdGsk::Cache c;
    c.init();
    // 0x41 is 1 * 64 + 0 * 4 + 1: one dimension counts in units of 64, the status in units of 4,
    // and the other dimension sits in the lowest two bits.
    EXPECT_EQ(c.m_info, 0x41);
    c.setInfo(2, 2, zvcdGsk::STATUS_PD_DISTANCE_TOO_BIG);
    EXPECT_EQ(c.m_info, 2 * 64 + 5 * 4 + 2);
    EXPECT_EQ(c.getDimA(), 2);
    EXPECT_EQ(c.getDimB(), 2);
    EXPECT_EQ(c.getStatus(), 5);
}

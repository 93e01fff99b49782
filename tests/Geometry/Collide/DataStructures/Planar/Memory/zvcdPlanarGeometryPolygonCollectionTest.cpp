#include <Geometry/Collide/DataStructures/Planar/Memory/zvcdPlanarGeometryPolygonCollection.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

using namespace zvcdPlanarGeometryPrimitives;

namespace
{
    typedef zvcdPlanarGeometryPolygonCollection Polygons;

    zvUint32 at(const Polygons& p, zvUint32 i)
    {
        return zvUint32(p.getWords()[i]);
    }

    /// A polygon's observable content, read through the getters.
    struct Content
    {
        zvUint32 m_material, m_pos, m_neg, m_support;
        std::vector<zvUint32> m_planes, m_vertices;
        bool operator==(const Content&) const = default;
    };

    Content read(Polygons& p, Polygons::PolygonId id)
    {
        Polygons::Polygon poly = p.getPolygon(id);
        Content c{poly.getMaterialId(), poly.getPosCellId(), poly.getNegCellId(), poly.getSupportPlaneId(), {}, {}};
        for (int k = 0; k < p.getNumBoundaryPlanes(id); k++)
        {
            c.m_planes.push_back(poly.getBoundaryPlaneId(k));
            c.m_vertices.push_back(poly.getVertexId(k));
        }
        return c;
    }

    Polygons::PolygonId add(Polygons& p, int n, zvUint32 seed)
    {
        const Polygons::PolygonId id = p.addPolygon(0x10000000u | seed, seed * 3, n);
        Polygons::Polygon poly = p.getPolygon(id);
        poly.setPosCellId(seed + 1);
        poly.setNegCellId(seed + 2);
        for (int k = 0; k < n; k++)
        {
            poly.setBoundaryPlaneId(k, seed * 100 + zvUint32(k));
            poly.setVertexId(k, Polygons::INVALID_VERTEX_ID);
        }
        return id;
    }
} // namespace

TEST(PlanarPolygonCollection, LayoutAndFlags)
{
    zvTest::ScopedRecordingHeap exactHeap;
    Polygons p;
    EXPECT_EQ(p.getStorageSize(), 8);

    // No boundary planes: 4 words, the payload ends on the support plane word.
    const Polygons::PolygonId empty = p.addPolygon(7, 5, 0);
    EXPECT_EQ(empty, 4u);
    EXPECT_EQ(p.getNumBoundaryPlanes(empty), 0);
    EXPECT_EQ(at(p, empty + 3) & zvUint32(END_PAYLOAD_FLAG | END_BLOCK_FLAG),
              zvUint32(END_PAYLOAD_FLAG | END_BLOCK_FLAG));

    const Polygons::PolygonId tri = add(p, 3, 9);
    EXPECT_EQ(p.getNumBoundaryPlanes(tri), 3);
    EXPECT_EQ(p.getNextPolygonId(tri), 0u);
    EXPECT_EQ(p.getFirstPolygonId(), empty);
    EXPECT_EQ(p.getNextPolygonId(empty), tri);
    EXPECT_TRUE(at(p, tri + 9) & zvUint32(END_PAYLOAD_FLAG)); // 10 words
    EXPECT_TRUE(at(p, tri + 9) & zvUint32(END_BLOCK_FLAG));
    for (zvUint32 i = 3; i < 9; i++)
        EXPECT_EQ(at(p, tri + i) & zvUint32(BLOCK_FLAGS_MASK), 0u) << i;

    // Getters mask the flags away, setters keep them; the flipped-plane bit is payload.
    Polygons::Polygon poly = p.getPolygon(tri);
    EXPECT_EQ(poly.getSupportPlaneId(), 0x10000009u);
    poly.setVertexId(2, 0x1FFFFFFFu);
    EXPECT_EQ(poly.getVertexId(2), 0x1FFFFFFFu);
    poly.setVertexId(2, 77);
    EXPECT_EQ(poly.getVertexId(2), 77u);
    EXPECT_EQ(p.getNumBoundaryPlanes(tri), 3);
    EXPECT_EQ(p.validate(), ZV_SUCCESS);

    zvTest::MessageCapture cap;
    poly.setMaterialId(0x20000001u);
    EXPECT_TRUE(cap.contains("!(mtlId & BLOCK_FLAGS_MASK)"));
    EXPECT_EQ(p.getNumBoundaryPlanes(tri), 3);

    cap.clear();
    p.removePolygon(0);
    EXPECT_TRUE(cap.hasId(0x072E86D4)) << cap.text();
    EXPECT_FALSE(p.getPolygon(zvUint32(p.getStorageSize())).isValid());

    p.removePolygon(empty);
    EXPECT_EQ(p.getFirstPolygonId(), tri);
    EXPECT_EQ(p.validate(), ZV_SUCCESS);

    // A removed id is refused: its view reads 0 and writes nothing, so the
    // free block's links survive.
    cap.clear();
    Polygons::Polygon stale = p.getPolygon(empty);
    EXPECT_FALSE(stale.isValid());
    stale.setPosCellId(5);
    EXPECT_EQ(stale.getPosCellId(), 0u);
    EXPECT_TRUE(cap.contains("i >= 0 && i < m_size"));
    p.removePolygon(empty);
    EXPECT_EQ(p.validate(), ZV_SUCCESS);
}

TEST(PlanarPolygonCollection, CopiesKeepIdsAndCompactKeepsOrder)
{
    Polygons p;
    std::vector<Polygons::PolygonId> ids;
    for (int i = 0; i < 40; i++)
        ids.push_back(add(p, i % 7, zvUint32(i)));
    for (int i = 0; i < 40; i += 3)
        p.removePolygon(ids[i]);

    Polygons copy;
    ASSERT_EQ(copy.copyFrom(p), ZV_SUCCESS);
    std::vector<Content> expected;
    for (Polygons::PolygonId id = p.getFirstPolygonId(); id; id = p.getNextPolygonId(id))
    {
        expected.push_back(read(p, id));
        EXPECT_EQ(read(copy, id), expected.back());
    }

    const int before = p.getStorageSize();
    p.compact();
    EXPECT_EQ(p.validate(), ZV_SUCCESS);
    EXPECT_LT(p.getStorageSize(), before);
    EXPECT_EQ(p.m_primaryBitmap, 0u);
    std::vector<Content> after;
    zvUint32 expectedId = 4;
    for (Polygons::PolygonId id = p.getFirstPolygonId(); id; id = p.getNextPolygonId(id))
    {
        EXPECT_EQ(id, expectedId); // packed: each polygon right after the previous
        expectedId += 2 * zvUint32(p.getNumBoundaryPlanes(id)) + 4;
        after.push_back(read(p, id));
    }
    EXPECT_EQ(after, expected);
    EXPECT_EQ(zvUint32(p.getStorageSize()), expectedId + 4);
    EXPECT_LE(p.m_storage.getCapacity(), 2 * p.getStorageSize());

    // The compacted store keeps working.
    const Polygons::PolygonId more = add(p, 2, 99);
    EXPECT_EQ(p.getNumBoundaryPlanes(more), 2);
    EXPECT_EQ(p.validate(), ZV_SUCCESS);
}

TEST(PlanarPolygonCollection, SizesAreReadFromEachPayloadEnd)
{
    // Every size, back to back, so that payload ends fall at every place of
    // a four-word group and the last polygon ends by the trailing sentinel.
    Polygons p;
    std::vector<Polygons::PolygonId> ids;
    for (int n = 0; n <= 24; n++)
        ids.push_back(add(p, n, zvUint32(n)));
    for (int n = 0; n <= 24; n++)
        EXPECT_EQ(p.getNumBoundaryPlanes(ids[n]), n) << n;
    Polygons packed;
    ASSERT_EQ(packed.copyFrom(p), ZV_SUCCESS);
    packed.compact();
    int n = 0;
    for (Polygons::PolygonId id = packed.getFirstPolygonId(); id; id = packed.getNextPolygonId(id), n++)
        EXPECT_EQ(packed.getNumBoundaryPlanes(id), n) << n;
    EXPECT_EQ(n, 25);

    // A block that lost its payload end has no size: the scan stops at its
    // block end, never at the next polygon's payload end.
    for (int k : {3, 5, 6})
    {
        zvUint32& last = reinterpret_cast<zvUint32&>(p.m_storage[int(ids[k] + 2 * zvUint32(k) + 3)]);
        last &= ~zvUint32(END_PAYLOAD_FLAG);
        zvTest::MessageCapture cap;
        EXPECT_EQ(p.getNumBoundaryPlanes(ids[k]), 0) << k;
        EXPECT_TRUE(cap.contains("polygon payload end")) << k;
        EXPECT_EQ(p.getNumBoundaryPlanes(ids[k + 1]), k + 1);
        last |= zvUint32(END_PAYLOAD_FLAG);
        EXPECT_EQ(p.getNumBoundaryPlanes(ids[k]), k);
    }
}

TEST(PlanarPolygonCollection, NewPolygonReportsEachFlagLeftInItsBlock)
{
    // A freed block keeps its inner words: a flag planted in one of them is
    // in the block the next polygon of the same size takes (16 words, the
    // least of its size class), and each such word is reported once,
    // whatever its place in the block.
    const int n = 6;
    const zvUint32 size = 2 * zvUint32(n) + 4;
    const zvUint32 flags[] = {zvUint32(END_BLOCK_FLAG), zvUint32(END_PAYLOAD_FLAG),
                              zvUint32(END_BLOCK_FLAG | END_PAYLOAD_FLAG)};
    for (const zvUint32 flag : flags)
    {
        // Words 3 on, up to the free block's own size copy, are left as they were.
        for (zvUint32 k = 3; k + 2 < size; k++)
        {
            Polygons p;
            add(p, n, 1);
            const Polygons::PolygonId id = add(p, n, 2);
            add(p, n, 3);
            p.removePolygon(id);
            zvUint32& w = reinterpret_cast<zvUint32&>(p.getWords()[id + k]);
            w |= flag;
            zvTest::MessageCapture cap;
            ASSERT_EQ(p.addPolygon(7, 8, n), id) << k;
            EXPECT_EQ(cap.countId(0x0E2B5D75), (flag & END_BLOCK_FLAG) ? 1 : 0) << flag << " " << k << cap.text();
            EXPECT_EQ(cap.countId(0x0E2B5D73), (flag & END_PAYLOAD_FLAG) ? 1 : 0) << flag << " " << k << cap.text();
            EXPECT_EQ(cap.countId(0x0E2B5D74), 0) << k;
            w &= ~flag;
        }
    }
    // A clean block says nothing.
    Polygons p;
    zvTest::MessageCapture cap;
    for (int m = 0; m <= 24; m++)
        add(p, m, zvUint32(m));
    EXPECT_EQ(cap.text(), "");
}

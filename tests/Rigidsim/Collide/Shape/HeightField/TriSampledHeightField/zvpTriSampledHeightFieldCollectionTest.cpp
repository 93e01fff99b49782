/*
 * Checks the collection that presents the cells of a sampled height field as triangles, two to a
 * cell. A key packs z, x and the triangle number; the tests walk the keys, build child triangles
 * from them into a caller's buffer and compare these with the field's own choice of triangle.
 * Radius, extrusion and welding data belong to the collection and show up in the children it
 * builds. Message captures, which have to be in place before the call they watch, confirm the
 * asserts for a null field, oversized grids and bad welding keys.
 */
#include <Rigidsim/Collide/Shape/HeightField/zvpHeightFieldTestUtil.h>

#include <Rigidsim/Collide/Shape/HeightField/TriSampledHeightField/zvpTriSampledHeightFieldCollection.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

using namespace zvHeightFieldTest;

namespace
{
    // The cap of 100 ends the walk if getNextKey fails to reach the invalid key; the fields used
    // with it have at most 8 triangles.
    std::vector<zvpShapeKey> allKeys(const zvpShapeContainer& c)
    {
        std::vector<zvpShapeKey> keys;
        for (zvpShapeKey k = c.getFirstKey(); k != ZV_INVALID_SHAPE_KEY && keys.size() < 100; k = c.getNextKey(k))
            keys.push_back(k);
        return keys;
    }

    void expectPoint(const zvVector4f& v, zvReal x, zvReal y, zvReal z)
    {
        EXPECT_FLOAT_EQ(v.getComponent<0>(), x);
        EXPECT_FLOAT_EQ(v.getComponent<1>(), y);
        EXPECT_FLOAT_EQ(v.getComponent<2>(), z);
    }
}

TEST(zvpTriSampledHeightFieldCollection, KeysRunThroughTheCellsXFastest)
{
    struct Row
    {
        int xRes, zRes;
        std::vector<zvpShapeKey> keys;
    };
    // The expected count is 2 * (xRes - 1) * (zRes - 1): 3 x 2 points give 2 * 2 * 1 = 4. In the 3
    // x 3 case the walk steps from key 3, the end of row z = 0, to 0x10000, the start of row z =
    // 1.
    const Row rows[] = {
        {3, 2, {0, 1, 2, 3}},
        {2, 3, {0, 1, 0x10000, 0x10001}},
        {3, 3, {0, 1, 2, 3, 0x10000, 0x10001, 0x10002, 0x10003}},
        {1, 4, {}}, // a field without a cell has no children at all
        {4, 1, {}},
    };
    for (const Row& r : rows)
    {
        FunctionField f(cinfo(r.xRes, r.zRes, 0, 1), [](int, int) { return 0.0f; });
        zvpTriSampledHeightFieldCollection c(&f, 0.0f);
        EXPECT_EQ(allKeys(c), r.keys) << r.xRes << "x" << r.zRes;
        EXPECT_EQ(c.getNumChildShapes(), int(r.keys.size()));
        // back() needs a list with content, so fields without cells skip the check on the end of
        // the walk.
        if (!r.keys.empty())
        {
            EXPECT_EQ(c.getNextKey(r.keys.back()), ZV_INVALID_SHAPE_KEY);
        }
    }
}

TEST(zvpTriSampledHeightFieldCollection, HeaderAndReferences)
{
    FunctionField f(cinfo(3, 3, 0, 1), [](int, int) { return 0.0f; });
    // The collection adds one reference and gives it back in its destructor. The field lives on
    // the stack and must outlast the collection, hence the inner block.
    const int refs = f.getReferenceCount();
    {
        zvpTriSampledHeightFieldCollection c(&f, 0.1f);
        EXPECT_EQ(c.getType(), zvcdShapeType::TRI_SAMPLED_HEIGHT_FIELD_COLLECTION);
        EXPECT_EQ(c.m_collectionType, zvpShapeCollection::COLLECTION_TRISAMPLED_HEIGHTFIELD);
        EXPECT_EQ(c.getHeightField(), &f);
        EXPECT_EQ(c.getContainer(), static_cast<const zvpShapeContainer*>(&c));
        EXPECT_EQ(f.getReferenceCount(), refs + 1);
        EXPECT_EQ(c.getCollisionFilterInfo(3), 0u);
        EXPECT_TRUE(c.isWeldingEnabled());
    }
    EXPECT_EQ(f.getReferenceCount(), refs);
}

TEST(zvpTriSampledHeightFieldCollection, NullFieldAssertsAndHasNoChildren)
{
    // The message is raised in the constructor, so the capture comes first. The object stays
    // usable afterwards and acts as an empty collection.
    zvTest::MessageCapture cap;
    zvpTriSampledHeightFieldCollection c(ZV_NULL, 0.0f);
    EXPECT_TRUE(cap.hasId(0xF89724AB));
    EXPECT_EQ(c.getFirstKey(), ZV_INVALID_SHAPE_KEY);
    EXPECT_EQ(c.getNumChildShapes(), 0);
    zvpShapeBufferStorage buffer;
    EXPECT_EQ(c.getChildShape(0, buffer), nullptr);
    zvAabb box;
    c.getAabb(zvTransformf::getIdentity(), 0.0f, box);
    EXPECT_TRUE(box.isEmpty());
    EXPECT_EQ(c.calcSizeForSpu(zvpShape::CalcSizeForSpuInput(), 1024), -1);
}

TEST(zvpTriSampledHeightFieldCollection, ResolutionLimitsOfTheKeyLayout)
{
    struct Row
    {
        int xRes, zRes;
        bool xAssert, zAssert;
    };
    // The key leaves 15 bits for x and 16 for z. With 32766 points the last cell is x = 32764, and
    // 32764 * 2 + 1 = 65529 stays below bit 16. Each limit is tried at a size that asserts and at
    // one point less, with the other side kept at 2.
    const Row rows[] = {{32767, 2, true, false}, {32766, 2, false, false}, {2, 65535, false, true}, {2, 65534, false, false}};
    for (const Row& r : rows)
    {
        FunctionField f(cinfo(r.xRes, r.zRes, 0, 1), [](int, int) { return 0.0f; });
        zvTest::MessageCapture cap;
        zvpTriSampledHeightFieldCollection c(&f, 0.0f);
        EXPECT_EQ(cap.hasId(0x128376AB), r.xAssert) << r.xRes;
        EXPECT_EQ(cap.hasId(0x128377AB), r.zAssert) << r.zRes;
        if (r.xAssert)
        {
            EXPECT_TRUE(cap.contains("X Resolution of the HeightField must be less than 32767"));
        }
    }
}

TEST(zvpTriSampledHeightFieldCollection, ChildTrianglesOfAFlatCell)
{
    FunctionField f(cinfo(3, 3, 0, 1), [](int, int) { return 0.0f; });
    zvpTriSampledHeightFieldCollection c(&f, 0.0f);
    zvpShapeBufferStorage buffer;
    // Triangle 0 takes corners (0, 0), (0, 1) and (1, 0) in x and z, and triangle 1 the other
    // half; they share the diagonal from (0, 1) to (1, 0). The vertex order makes the face look
    // up: the edges (0, 0, 1) and (1, 0, 0) have the cross product (0, 1, 0).
    auto* t0 = static_cast<const zvpTriangleShape*>(c.getChildShape(0, buffer));
    ASSERT_NE(t0, nullptr);
    EXPECT_EQ(t0->getType(), zvcdShapeType::TRIANGLE);
    expectPoint(t0->getVertex(0), 0, 0, 0);
    expectPoint(t0->getVertex(1), 0, 0, 1);
    expectPoint(t0->getVertex(2), 1, 0, 0);
    // This call gets the same buffer and may overwrite the first triangle, so t0 is not read from
    // here on.
    auto* t1 = static_cast<const zvpTriangleShape*>(c.getChildShape(1, buffer));
    expectPoint(t1->getVertex(0), 1, 0, 1);
    expectPoint(t1->getVertex(1), 1, 0, 0);
    expectPoint(t1->getVertex(2), 0, 0, 1);
    EXPECT_EQ(t1->getWeldingType(), zvpWeldingUtility::WELDING_TYPE_NONE);
    EXPECT_FALSE(t1->isExtruded());
}

TEST(zvpTriSampledHeightFieldCollection, ChildTrianglesMatchTheFieldsTriangleChoice)
{
    // Key 0x00010003 is triangle 1 of cell (1, 1); every child must be the
    // triangle the field itself picks for points inside it, facing up.
    const zvVector4f scale(2.0f, 0.5f, 3.0f, 0.0f);
    for (bool flip : {false, true})
    {
        // The formula gives nine different heights on the 3 x 3 points, so a wrong corner shows up
        // as a wrong y.
        FunctionField f(cinfo(3, 3, 0, 30, scale), [](int x, int z) { return zvReal(x * x + 7 * z); }, flip);
        zvpTriSampledHeightFieldCollection c(&f, 0.25f);
        zvpShapeBufferStorage buffer;
        auto* t = static_cast<const zvpTriangleShape*>(c.getChildShape(0x00010003, buffer));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->getRadius(), 0.25f);
        if (!flip)
        {
            // The far corner of cell (1, 1) is point (2, 2): x = 2 * 2, z = 2 * 3, and height 4 +
            // 14 = 18 before the y scale of 0.5.
            expectPoint(t->getVertex(0), 4, 0.5f * 18, 6);
            expectPoint(t->getVertex(1), 4, 0.5f * 11, 3);
            expectPoint(t->getVertex(2), 2, 0.5f * 15, 6);
        }
        for (zvpShapeKey key : allKeys(c))
        {
            t = static_cast<const zvpTriangleShape*>(c.getChildShape(key, buffer));
            zvVector4f centroid;
            // The centroid lies well away from the diagonal, so rounding cannot change which
            // triangle the field picks. It is brought to grid units because the field is asked by
            // cell and position within the cell; for triangle 0 without flip that position is
            // (1/3, 1/3).
            centroid.setAdd(t->getVertex(0), t->getVertex(1));
            centroid.add(t->getVertex(2));
            centroid.mul(zvSimdReal(1.0f / 3.0f));
            centroid.mul(f.m_floatToIntScale);
            const int x = int((key >> 1) & 0x7FFF), z = int(key >> 16);
            zvVector4f n;
            n.setZero();
            zvReal h;
            int tri;
            f.getHeightAndNormalAt(x, z, centroid.getComponent<0>() - zvReal(x), centroid.getComponent<2>() - zvReal(z), n, h,
                                   tri);
            EXPECT_EQ(tri, int(key & 1)) << flip << " " << key;
            // The scaling above covered y as well, so both heights are in grid units here.
            EXPECT_NEAR(h, centroid.getComponent<1>(), 1e-4f) << flip << " " << key;
            zvVector4f e1, e2, faceNormal;
            e1.setSub(t->getVertex(1), t->getVertex(0));
            e2.setSub(t->getVertex(2), t->getVertex(0));
            // The edges are taken in vertex order, so a swapped pair of vertices would turn this
            // normal downwards.
            faceNormal.setCross(e1, e2);
            EXPECT_GT(faceNormal.getComponent<1>(), 0.0f) << flip << " " << key;
        }
        EXPECT_EQ(c.getChildShape(0x00000005, buffer), nullptr); // x = 2 has no cell
        EXPECT_EQ(c.getChildShape(0x00020000, buffer), nullptr); // neither has z = 2
    }
}

TEST(zvpTriSampledHeightFieldCollection, WeldingInfoPerTriangle)
{
    FunctionField f(cinfo(3, 3, 0, 1), [](int, int) { return 0.0f; });
    zvpTriSampledHeightFieldCollection c(&f, 0.0f);
    zvpShapeBufferStorage buffer;
    c.initWeldingInfo(zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE);
    ASSERT_EQ(c.m_weldingInfo.getSize(), 8);
    // The array has no gaps, unlike the keys: 0x00010003 is triangle 1 of cell (1, 1), so its
    // index is 2 * (1 + 1 * 2) + 1 = 7.
    c.setWeldingInfo(0x00010003, 0x1234);
    EXPECT_EQ(c.m_weldingInfo[7], 0x1234);
    EXPECT_EQ(c.getWeldingInfo(0x00010003), 0x1234);
    auto* t = static_cast<const zvpTriangleShape*>(c.getChildShape(0x00010003, buffer));
    EXPECT_EQ(t->getWeldingType(), zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE);
    EXPECT_EQ(t->getWeldingInfo(), 0x1234);
    // The other triangle of the same cell was not set, so it shows the 0 left by initWeldingInfo.
    t = static_cast<const zvpTriangleShape*>(c.getChildShape(0x00010002, buffer));
    EXPECT_EQ(t->getWeldingInfo(), 0);

    {
        zvTest::MessageCapture cap;
        // Its index would be 2 * (0 + 2 * 2) = 8, the first one past the array. The loop below
        // leaves out entry 7, which was set above.
        c.setWeldingInfo(0x00020000, 7); // row z = 2 has no cells
        EXPECT_TRUE(cap.hasId(0x3B082FA1));
        EXPECT_TRUE(cap.contains("index >= 0 && index < m_weldingInfo.getSize()"));
        EXPECT_TRUE(cap.contains("zvpTriSampledHeightFieldCollection does not have a triangle at index"));
        for (int i = 0; i < 7; i++)
            EXPECT_EQ(c.m_weldingInfo[i], 0) << i;
    }

    // This type empties the array, so the children must report 0 without indexing into it.
    c.initWeldingInfo(zvpWeldingUtility::WELDING_TYPE_NONE);
    EXPECT_TRUE(c.m_weldingInfo.isEmpty());
    for (zvpShapeKey key : allKeys(c))
    {
        t = static_cast<const zvpTriangleShape*>(c.getChildShape(key, buffer));
        EXPECT_EQ(t->getWeldingType(), zvpWeldingUtility::WELDING_TYPE_NONE);
        EXPECT_EQ(t->getWeldingInfo(), 0);
    }

    zvTest::MessageCapture cap;
    // Clockwise welding raises a message but still sizes the array, so the call is reported and
    // not refused.
    c.initWeldingInfo(zvpWeldingUtility::WELDING_TYPE_CLOCKWISE);
    EXPECT_TRUE(cap.hasId(0x775DBC32));
    EXPECT_EQ(c.m_weldingInfo.getSize(), 8);
}

TEST(zvpTriSampledHeightFieldCollection, BoxGrowsByRadiusAndExtrusion)
{
    FunctionField f(cinfo(3, 5, 0, 2), [](int, int) { return 1.0f; });
    zvpTriSampledHeightFieldCollection c(&f, 0.1f);
    zvTransformf t;
    t.setIdentity();
    t.getTranslation().set(10, 0, 0, 0);
    zvAabb box;
    c.getAabb(t, 0.5f, box);
    // The y range comes from the limits 0 and 2 given to cinfo, not from the actual height of 1.
    // Radius 0.1 and tolerance 0.5 add 0.6 on each side, so x runs from 10 - 0.6 to 10 + 2 + 0.6.
    expectPoint(box.m_min, 9.4f, -0.6f, -0.6f);
    expectPoint(box.m_max, 12.6f, 2.6f, 4.6f);

    // Extrusion moves just the sides it points to: the lower y by -3 and the upper z by 1.
    c.setTriangleExtrusion(zvVector4f(0, -3, 1, 0));
    c.getAabb(t, 0.5f, box);
    expectPoint(box.m_min, 9.4f, -3.6f, -0.6f);
    expectPoint(box.m_max, 12.6f, 2.6f, 5.6f);
    zvpShapeBufferStorage buffer;
    auto* tri = static_cast<const zvpTriangleShape*>(c.getChildShape(1, buffer));
    EXPECT_TRUE(tri->isExtruded());
    EXPECT_FLOAT_EQ(tri->getExtrusion().getComponent<1>(), -3.0f);
}

TEST(zvpTriSampledHeightFieldCollection, CoprocessorSize)
{
    auto* s = storageField(cinfo(3, 3, 0, 1), std::vector<zvReal>(9, 0.0f));
    zvpTriSampledHeightFieldCollection c(s, 0.0f);
    s->removeReference();
    const zvpShape::CalcSizeForSpuInput in;
    const int own = int(sizeof(zvpTriSampledHeightFieldCollection));
    // A generous limit yields the field's own size, from which the exact boundary is built below.
    const int field = s->calcSizeForSpu(in, 1 << 20);
    // The returned size is the collection's alone, with the field's size kept in m_childSize, yet
    // the limit has to hold both: one byte less gives -1.
    EXPECT_EQ(c.calcSizeForSpu(in, own + field), own);
    EXPECT_EQ(c.m_childSize, field);
    EXPECT_EQ(c.calcSizeForSpu(in, own + field - 1), -1);
}

/*
 * Checks box, oriented-box and ray queries on a bounding-tree shape wrapped around a triangle
 * collection over a height field. Small fields with known heights give exact key lists; random
 * fields compare the queries with a walk over the collection's children or with the field's own
 * ray cast. A key holds the cell's z from bit 16 up, its x below that and the triangle number in
 * bit 0, so 0x10002 is triangle 0 of cell (1, 1). The tree keeps a reference to its collection, so
 * a test can drop its own early unless it still uses the collection directly.
 */
#include <Rigidsim/Collide/Shape/HeightField/zvpHeightFieldTestUtil.h>

#include <Rigidsim/Collide/Shape/HeightField/TriSampledHeightField/zvpTriSampledHeightFieldBvTreeShape.h>
#include <Rigidsim/Collide/Shape/HeightField/TriSampledHeightField/zvpTriSampledHeightFieldCollection.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Common/Base/Config/zvOptionalComponent.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace zvHeightFieldTest;

namespace
{
    zvAabb box(zvReal x0, zvReal y0, zvReal z0, zvReal x1, zvReal y1, zvReal z1)
    {
        zvAabb b;
        b.m_min.set(x0, y0, z0, 0);
        b.m_max.set(x1, y1, z1, 0);
        return b;
    }

    // Runs the growable-array query. The keys keep the order in which the tree reports them, which
    // some tests compare exactly.
    std::vector<zvpShapeKey> query(const zvpTriSampledHeightFieldBvTreeShape& s, const zvAabb& b)
    {
        zvArray<zvpShapeKey> hits;
        s.queryAabb(b, hits);
        return std::vector<zvpShapeKey>(hits.begin(), hits.end());
    }

    // Runs the fixed-buffer query, which returns how many keys it wrote. The buffer starts filled
    // with a marker that is not a key of these small fields, so a count larger than what was
    // written would show up in a comparison.
    std::vector<zvpShapeKey> queryImpl(const zvpTriSampledHeightFieldBvTreeShape& s, const zvAabb& b, int room = 256)
    {
        std::vector<zvpShapeKey> keys(size_t(room), 0xDEADBEEF);
        const zvUint32 n = s.queryAabbImpl(b, keys.data(), room);
        EXPECT_LE(int(n), room);
        keys.resize(n);
        return keys;
    }

    // 5 x 5 points: a rim at height 5 around a flat valley floor at 0 over points 1..3.
    zvReal valley(int x, int z) { return (x >= 1 && x <= 3 && z >= 1 && z <= 3) ? 0.0f : 5.0f; }
}

TEST(zvpTriSampledHeightFieldBvTreeShape, HeaderAndDelegation)
{
    FunctionField f(cinfo(4, 4, 0, 5), valley);
    auto* c = new zvpTriSampledHeightFieldCollection(&f, 0.0f);
    zvpTriSampledHeightFieldBvTreeShape s(c, true);
    // The tree must hold its own reference by now, because c is still read below.
    c->removeReference();
    EXPECT_EQ(s.getType(), zvcdShapeType::TRI_SAMPLED_HEIGHT_FIELD_BV_TREE);
    EXPECT_EQ(s.getDispatchType(), zvcdShapeDispatchType::USER);
    EXPECT_EQ(s.m_bvTreeType, zvpBvTreeShape::BVTREE_TRISAMPLED_HEIGHTFIELD);
    EXPECT_EQ(s.getContainer(), static_cast<const zvpShapeContainer*>(c));
    EXPECT_EQ(s.getShapeCollection(), c);
    zvAabb a, b;
    // A tolerance other than zero shows that it is passed on to the collection and not dropped.
    s.getAabb(zvTransformf::getIdentity(), 0.25f, a);
    c->getAabb(zvTransformf::getIdentity(), 0.25f, b);
    EXPECT_TRUE(a.m_min.allExactlyEqual<3>(b.m_min) && a.m_max.allExactlyEqual<3>(b.m_max));

    const zvpShape::CalcSizeForSpuInput in;
    EXPECT_EQ(s.calcSizeForSpu(in, 0), -1); // the function field cannot go there
}

TEST(zvpTriSampledHeightFieldBvTreeShape, NullCollectionOrNoCellsGiveNothing)
{
    // With a null collection the container is null too, and queries and casts must come back empty
    // without reading it.
    zvpTriSampledHeightFieldBvTreeShape none(ZV_NULL, true);
    EXPECT_EQ(none.getContainer(), nullptr);
    EXPECT_TRUE(query(none, box(-10, -10, -10, 10, 10, 10)).empty());
    zvpShapeRayCastOutput out;
    zvpShapeRayCastInput in;
    in.m_from.set(0.5f, 5, 0.5f, 0);
    in.m_to.set(0.5f, -5, 0.5f, 0);
    EXPECT_FALSE(none.castRay(in, out));

    // Five points in x but one in z make no cell, although a field is present, so both query forms
    // must return nothing.
    FunctionField line(cinfo(5, 1, 0, 1), [](int, int) { return 0.0f; });
    auto* c = new zvpTriSampledHeightFieldCollection(&line, 0.0f);
    zvpTriSampledHeightFieldBvTreeShape s(c, false);
    c->removeReference();
    EXPECT_TRUE(query(s, box(-10, -10, -10, 10, 10, 10)).empty());
    EXPECT_TRUE(queryImpl(s, box(-10, -10, -10, 10, 10, 10)).empty());
}

TEST(zvpTriSampledHeightFieldBvTreeShape, BoundedQueryStopsAtTheRoomGiven)
{
    FunctionField f(cinfo(4, 4, 0, 5), valley);
    auto* c = new zvpTriSampledHeightFieldCollection(&f, 0.0f);
    zvpTriSampledHeightFieldBvTreeShape s(c, false);
    c->removeReference();
    // Covers cells x = 0 and x = 1 of row z = 0, which hold four triangles.
    const zvAabb twoCells = box(0.2f, -1, 0.2f, 1.8f, 6, 0.8f);
    // Room for three keys cuts the second cell in half: key 2 is written, key 3 is dropped and the
    // returned count is 3.
    EXPECT_EQ(queryImpl(s, twoCells, 3), (std::vector<zvpShapeKey>{0, 1, 2}));
    EXPECT_EQ(queryImpl(s, twoCells), (std::vector<zvpShapeKey>{0, 1, 2, 3}));
    // x outer, z inner.
    EXPECT_EQ(query(s, box(0.2f, -1, 0.2f, 1.8f, 6, 1.8f)),
              (std::vector<zvpShapeKey>{0, 1, 0x10000, 0x10001, 2, 3, 0x10002, 0x10003}));
}

// Two trees share one collection, one with the height rejection test and one without. The off
// column counts two triangles for each cell under the box, whatever the box's height; the on
// column falls to 0 when the box lies wholly above or below the heights of the covered block.
TEST(zvpTriSampledHeightFieldBvTreeShape, RejectionTestOverAValley)
{
    FunctionField f(cinfo(5, 5, 0, 5), valley);
    auto* c = new zvpTriSampledHeightFieldCollection(&f, 0.0f);
    zvpTriSampledHeightFieldBvTreeShape on(c, true);
    zvpTriSampledHeightFieldBvTreeShape off(c, false);
    c->removeReference();
    struct Row
    {
        const char* what;
        zvAabb box;
        int keysOn, keysOff;
    };
    // In the first row, x from 1.2 to 2.8 and z from 1.2 to 1.8 cover cells (1, 1) and (2, 1),
    // hence four keys without the test. Their corner points are all at 0 and the box starts at 1,
    // hence none with it. In the last row cell (2, 2) is flat at 0, yet it is kept together with
    // cell (3, 2), because the height range is taken over the block as a whole and reaches 5.
    const Row rows[] = {
        {"above the valley floor", box(1.2f, 1, 1.2f, 2.8f, 2, 1.8f), 0, 4},
        {"below the valley floor", box(1.2f, -3, 1.2f, 1.8f, -2, 1.8f), 0, 2},
        {"above the whole field", box(-1, 6, -1, 10, 7, 10), 0, 32},
        {"beside the field in x", box(4.5f, -1, 1, 6, 6, 2), 0, 0},
        {"beside the field in z", box(1, -1, -3, 2, 6, -0.5f), 0, 0},
        {"over a cell rising from floor to rim", box(0.2f, 1, 1.2f, 0.8f, 2, 1.8f), 2, 2},
        {"up to the rim edge of the valley", box(2.2f, 1, 2.2f, 3.5f, 2, 2.8f), 4, 4},
    };
    for (const Row& r : rows)
    {
        // The growable and the fixed-buffer form are held to the same counts.
        EXPECT_EQ(int(query(on, r.box).size()), r.keysOn) << r.what;
        EXPECT_EQ(int(query(off, r.box).size()), r.keysOff) << r.what;
        EXPECT_EQ(int(queryImpl(on, r.box).size()), r.keysOn) << r.what;
        EXPECT_EQ(int(queryImpl(off, r.box).size()), r.keysOff) << r.what;
    }

    // A rejected query leaves what the array held before.
    zvArray<zvpShapeKey> hits;
    hits.pushBack(0xABCu);
    on.queryAabb(rows[0].box, hits);
    ASSERT_EQ(hits.getSize(), 1);
    EXPECT_EQ(hits[0], 0xABCu);
}

// Radius and extrusion are read from the collection at query time, so changing c between queries
// takes effect without building a new tree.
TEST(zvpTriSampledHeightFieldBvTreeShape, RadiusAndExtrusionWidenTheQuery)
{
    FunctionField f(cinfo(5, 5, 0, 5), valley);
    auto* c = new zvpTriSampledHeightFieldCollection(&f, 0.5f);
    zvpTriSampledHeightFieldBvTreeShape s(c, true);
    // 0.3 above the floor: within the radius.
    const zvAabb b = box(1.2f, 0.3f, 1.2f, 1.8f, 0.4f, 1.8f);
    // Widening by 0.5 turns x and z into 0.7 to 2.3, so cells 0 to 2 are covered in both
    // directions: 3 x 3 cells with 2 triangles each. The lower y falls to -0.2, below the floor.
    EXPECT_EQ(query(s, b).size(), 18u); // the radius reaches the neighbour cells too
    c->m_radius = 0.0f;
    // Without a radius just cell (1, 1) is covered, and its floor at 0 stays below the box, which
    // starts at 0.3.
    EXPECT_TRUE(query(s, b).empty());
    // Triangles extruded upwards by 1 reach a box above them, for the bounded query only.
    c->setTriangleExtrusion(zvVector4f(0, 1, 0, 0));
    // The floor of cell (1, 1) sweeps from 0 to 1 and so passes through the box at 0.3 to 0.4.
    EXPECT_EQ(queryImpl(s, b), (std::vector<zvpShapeKey>{0x10002, 0x10003}));
    EXPECT_TRUE(query(s, b).empty());
    // Released last, since the test changes c directly up to this point.
    c->removeReference();
}

TEST(zvpTriSampledHeightFieldBvTreeShape, QueriesNeverMissATriangleTheBoxTouches)
{
    // Property over scales of either sign: every triangle whose box overlaps
    // the query box is reported, and the rejection test drops only boxes that
    // no triangle reaches.
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    // A negative factor swaps the field's minimum and maximum on that axis, so a query that scales
    // a box corner by corner has to put them in order again.
    const zvVector4f scales[] = {zvVector4f(1, 1, 1, 0), zvVector4f(0.7f, 2.0f, 1.3f, 0), zvVector4f(-1.5f, 1, 0.8f, 0),
                                 zvVector4f(1.2f, -0.5f, -2, 0)};
    int nonEmpty = 0;
    for (int field = 0; field < 4; field++)
    {
        const zvVector4f& sc = scales[field];
        // The resolutions differ between x and z in three of the four fields, so a mix-up of the
        // axes would show.
        const int xr = 6 + field, zr = 5 + 2 * field;
        std::vector<zvReal> heights(size_t(xr * zr));
        for (auto& h : heights)
            h = u(rng) * 4.0f;
        // Odd fields flip the cell diagonal, and the collection's radius grows with the field
        // number from 0 to 0.15.
        zvpStorageSampledHeightFieldShape* hf = storageField(cinfo(xr, zr, 0, 4, sc), heights, (field & 1) != 0);
        auto* c = new zvpTriSampledHeightFieldCollection(hf, 0.05f * zvReal(field));
        hf->removeReference();
        zvpTriSampledHeightFieldBvTreeShape s(c, true);
        zvAabb fieldBox;
        // Taking the box from the collection and not from the grid sizes keeps it right for
        // negative scales and includes the radius.
        c->getAabb(zvTransformf::getIdentity(), 0.0f, fieldBox);
        for (int q = 0; q < 150; q++)
        {
            zvVector4f a = zvVector4f::getConstant<ZV_QUADREAL_0>(), b = a;
            for (int i = 0; i < 3; i++)
            {
                const zvReal lo = fieldBox.m_min.getComponent(i), hi = fieldBox.m_max.getComponent(i);
                const zvReal span = hi - lo;
                // The lower corner lands anywhere from 20% of the span before the field to 20%
                // beyond it, and the box is up to 30% of the span long. Queries can therefore hang
                // over an edge or miss the field, while min does not exceed max.
                const zvReal p = lo - 0.2f * span + u(rng) * 1.4f * span;
                a.setComponent(i, p);
                b.setComponent(i, p + u(rng) * 0.3f * span);
            }
            a.setComponent(3, 0);
            b.setComponent(3, 0);
            zvAabb qb;
            qb.m_min = a;
            qb.m_max = b;
            std::vector<zvpShapeKey> keys = query(s, qb);
            // Both adjacent_find and binary_search need sorted keys; the first shows that no
            // triangle is reported twice.
            std::sort(keys.begin(), keys.end());
            EXPECT_TRUE(std::adjacent_find(keys.begin(), keys.end()) == keys.end());
            zvpShapeBufferStorage buffer;
            // The reference answer: each child's box is tested directly, without the tree. The
            // buffer is shared by all children, so a child's box is taken before the next key
            // reuses the storage.
            for (zvpShapeKey k = c->getFirstKey(); k != ZV_INVALID_SHAPE_KEY; k = c->getNextKey(k))
            {
                zvAabb tb;
                c->getChildShape(k, buffer)->getAabb(zvTransformf::getIdentity(), 0.0f, tb);
                // Shrink a little: a box that only grazes a corner may fall either way.
                tb.m_min.add(zvVector4f(1e-3f, 1e-3f, 1e-3f, 0));
                tb.m_max.sub(zvVector4f(1e-3f, 1e-3f, 1e-3f, 0));
                if (tb.overlaps(qb))
                {
                    // Counts overlapping pairs of triangle and query, so that the test cannot pass
                    // on boxes that touch nothing.
                    nonEmpty++;
                    EXPECT_TRUE(std::binary_search(keys.begin(), keys.end(), k)) << field << " " << q << " " << k;
                }
            }
        }
        c->removeReference();
    }
    EXPECT_GT(nonEmpty, 200);
}

TEST(zvpTriSampledHeightFieldBvTreeShape, ObbQueryUsesTheWorldBoxOfTheOrientedBox)
{
    FunctionField f(cinfo(8, 8, 0, 5), [](int x, int z) { return zvReal((x + z) % 3); });
    auto* c = new zvpTriSampledHeightFieldCollection(&f, 0.0f);
    zvpTriSampledHeightFieldBvTreeShape s(c, true);
    c->removeReference();
    zvTransformf t;
    t.setIdentity();
    // An eighth of a turn about y: the half sizes of 1 project to cos 45 + sin 45 = sqrt(2) on x
    // and z, while y keeps 1.
    t.getRotation().setAxisAngle(zvVector4f(0, 1, 0, 0), 0.7853982f);
    t.getTranslation().set(3.5f, 1, 3.5f, 0);
    zvArray<zvpShapeKey> obbHits;
    s.queryObb(t, zvVector4f(1, 1, 1, 0), 0.1f, obbHits);
    // The tolerance of 0.1 is added after the rotation, so e is about 1.514. In y the centre at 1
    // gives 1 - 1 - 0.1 = -0.1 and 1 + 1 + 0.1 = 2.1.
    const zvReal e = std::sqrt(2.0f) + 0.1f;
    EXPECT_EQ(std::vector<zvpShapeKey>(obbHits.begin(), obbHits.end()),
              query(s, box(3.5f - e, -0.1f, 3.5f - e, 3.5f + e, 2.1f, 3.5f + e)));
    // Two empty lists would also compare equal, so the result is checked for content.
    EXPECT_FALSE(obbHits.isEmpty());
}

TEST(zvpTriSampledHeightFieldBvTreeShape, RayCastsAgreeWithTheFieldsWalkers)
{
    std::mt19937 rng(4321);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    int hits = 0;
    for (int walker = 0; walker < 2; walker++)
    {
        // The request names no field: it holds for the casts that follow until another one is
        // made, so it has to come before the fields are cast.
        if (walker == 0)
            zvpSampledHeightFieldShape_DdaCast_registerComponent().request();
        else
            zvpSampledHeightFieldShape_CoarseCast_registerComponent().request();
        for (int field = 0; field < 3; field++)
        {
            const int xr = 5 + field * 3, zr = 6 + field;
            std::vector<zvReal> heights(size_t(xr * zr));
            for (auto& h : heights)
                h = u(rng) * 3.0f;
            const zvVector4f scale(0.5f + u(rng), 0.5f + u(rng), 0.5f + u(rng), 0);
            zvpStorageSampledHeightFieldShape* hf = storageField(cinfo(xr, zr, 0, 3, scale), heights, field == 1);
            // Built in both rounds and before the first cast, so that either walker finds the
            // min/max data it may need.
            hf->buildCoarseMinMaxTree(1);
            auto* c = new zvpTriSampledHeightFieldCollection(hf, 0.0f);
            zvpTriSampledHeightFieldBvTreeShape s(c, true);
            for (int r = 0; r < 100; r++)
            {
                zvpShapeRayCastInput in;
                // Heights stay below 3 and the start lies between 3.2 and 4.2 before scaling, so
                // rays begin above the field. The far end may lie up to 20% outside the grid and
                // at a height between -1.5 and 1.5, so a ray can also leave without a hit.
                in.m_from.set(u(rng) * zvReal(xr - 1) * scale.getComponent<0>(), (3.2f + u(rng)) * scale.getComponent<1>(),
                              u(rng) * zvReal(zr - 1) * scale.getComponent<2>(), 0);
                in.m_to.set((u(rng) * 1.4f - 0.2f) * zvReal(xr - 1) * scale.getComponent<0>(),
                            (u(rng) * 3 - 1.5f) * scale.getComponent<1>(),
                            (u(rng) * 1.4f - 0.2f) * zvReal(zr - 1) * scale.getComponent<2>(), 0);
                zvpShapeRayCastOutput viaField, viaTree, viaTriangles;
                const bool hField = hf->castRay(in, viaField);
                const bool hTree = s.castRay(in, viaTree);
                const bool hTri = c->castRay(in, viaTriangles);
                ASSERT_EQ(hTree, hField);
                // Tree and field are compared without a tolerance, down to the triangle key in
                // m_extraInfo; the collection's result gets a margin further down.
                EXPECT_EQ(viaTree.m_hitFraction, viaField.m_hitFraction);
                EXPECT_EQ(viaTree.m_extraInfo, viaField.m_extraInfo);
                if (!hField || !hTri)
                {
                    // Only rays grazing an edge may slip past one of the two.
                    EXPECT_TRUE(hField == hTri || std::fabs(viaField.m_hitFraction - viaTriangles.m_hitFraction) < 1e-3f ||
                                (!hField ? viaTriangles.m_hitFraction > 0.999f : viaField.m_hitFraction > 0.999f))
                        << walker << " " << field << " " << r;
                    continue;
                }
                hits++;
                EXPECT_NEAR(viaTriangles.m_hitFraction, viaField.m_hitFraction, 1e-3f) << walker << " " << field << " " << r;
                // Keys may differ only on a triangle border.
                zvVector4f p;
                // Rebuilds the hit point and brings it to grid units, where the fractional parts
                // give the position within the cell.
                p.setInterpolate(in.m_from, in.m_to, zvSimdReal(viaField.m_hitFraction));
                p.mul(hf->m_floatToIntScale);
                const zvReal fx = p.getComponent<0>() - std::floor(p.getComponent<0>());
                const zvReal fz = p.getComponent<2>() - std::floor(p.getComponent<2>());
                // Distance from the diagonal: a flipped cell is split along fx = fz, the other
                // kind along fx + fz = 1. Unflipped, fx = 0.3 and fz = 0.695 give 0.005, which is
                // under the margin of 0.01, so the keys are not compared.
                const zvReal diag = field == 1 ? std::fabs(fx - fz) : std::fabs(fx + fz - 1);
                if (std::min({fx, fz, 1 - fx, 1 - fz, diag}) > 1e-2f)
                {
                    EXPECT_EQ(viaTriangles.m_shapeKeys[0], zvpShapeKey(viaField.m_extraInfo))
                        << walker << " " << field << " " << r;
                }
            }
            c->removeReference();
            hf->removeReference();
        }
    }
    // Requests the full set of casts again, so that tests running later do not inherit the coarse
    // walker.
    zvpSampledHeightField_AllCasts_registerComponent().request();
    // The loops cast 600 rays; this keeps the comparison from passing on misses alone.
    EXPECT_GT(hits, 150);
}

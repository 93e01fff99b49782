/*
 * Checks how path points are stored, measured and moved between the world, section-local and
 * fixed-section frames, and what remains when storage runs out or a heap request is refused. The
 * conversion tests share a fixture whose two sections are turned and moved differently, so a point
 * sent through the wrong section lands visibly elsewhere. The other tests build paths, point
 * buffers and arrays by hand. Misuse is checked through a message capture that must be alive
 * before the call it watches, and message ids tell the reports apart.
 */
#include <Ai/Pathfinding/Character/zvaiPathPointBuffer.h>

#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTestMeshes.h>
#include <Ai/Pathfinding/Utilities/zvaiPathProjectionUtil.h>
#include <Support/zvTestRefusals.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
    // The fourth component defaults to zero; tests pass it explicitly where the w lane matters, as
    // it does for the distance a path stores in a position's w.
    zvVector4f v(zvReal x, zvReal y, zvReal z, zvReal w = 0.0f)
    {
        return zvVector4f(x, y, z, w);
    }

    // Compares x, y and z and leaves w out, so positions can match whatever distance their w
    // holds. The component index is streamed to name the axis that failed.
    void expectNear(const zvVector4f& a, const zvVector4f& b)
    {
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(a.getComponent(i), b.getComponent(i), 1e-5f) << i;
    }

    // Two loaded sections, each turned about z and moved; a third slot is never filled.
    struct zvaiPathConversionTest : public ::testing::Test
    {
        // Both instances share one mesh, so the transform is what separates the sections. Section
        // 0 is a quarter turn about z moved by (10, 2, 1), section 1 a half turn moved by (20, 2,
        // 1). The insertion order gives the section ids that the path points use.
        zvaiPathConversionTest()
        {
            m_mesh = new zvaiNavMesh();
            zvaiTest::buildGrid(*m_mesh, 1, 1);
            const zvReal s = std::sqrt(0.5f);
            const zvQuaternionf turns[2] = {zvQuaternionf(0.0f, 0.0f, s, s), zvQuaternionf(0.0f, 0.0f, 1.0f, 0.0f)};
            for (int i = 0; i < 2; ++i)
            {
                m_instances[i] = new zvaiNavMeshInstance();
                m_instances[i]->init(m_mesh, zvUint32(i + 1), false);
                m_instances[i]->getReferenceFrame().m_transform.set(turns[i], v(10.0f * zvReal(i + 1), 2.0f, 1.0f));
                // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the
                // function and cannot be used in a constructor.
                EXPECT_TRUE(m_collection.addInstance(m_instances[i], ZV_NULL).isSuccess());
            }
        }
        ~zvaiPathConversionTest() override
        {
            // The collection is a member and so outlives this body. Clearing it first means it no
            // longer lists the instances when the fixture gives up its references to them. The
            // mesh goes last, after the instances that were initialised with it.
            m_collection.clear();
            for (zvaiNavMeshInstance* instance : m_instances)
                instance->removeReference();
            m_mesh->removeReference();
        }

        // Covers the cases a conversion must tell apart: two points in section 0, the second with
        // user data 7, one in section 1, one with no section (-1), and one whose id, 50, has no
        // slot in the collection.
        zvaiPath localPath() const
        {
            zvaiPath path(zvaiPath::REFERENCE_FRAME_SECTION_LOCAL);
            path.addPoint(v(1, 0, 0), v(0, 0, 1), 0, 0, zvaiPath::EDGE_TYPE_SEGMENT_START);
            path.addPoint(v(0, 1, 0), v(1, 0, 0), 0, 7, 0);
            path.addPoint(v(2, 3, 0), v(0, 1, 0), 1, 0, 0);
            path.addPoint(v(4, 5, 6), v(0, 0, 1), -1, 0, zvaiPath::EDGE_TYPE_SEGMENT_END);
            path.addPoint(v(7, 8, 9), v(0, 0, 1), 50, 0, 0);
            return path;
        }

        zvaiStreamingCollection m_collection;
        zvaiNavMesh* m_mesh;
        zvaiNavMeshInstance* m_instances[2];
    };
} // namespace

TEST(zvaiPathTest, DefaultPointIsATerminatorAndFlagsAboveFifteenAreReported)
{
    // A default point already reads as a terminator, so code that fills one by hand has to set its
    // fields.
    const zvaiPath::PathPoint point;
    EXPECT_TRUE(point.isTerminator());
    EXPECT_EQ(0x80000000u, point.m_userEdgeData);
    EXPECT_EQ(-1, point.m_sectionId);
    zvaiPath path;
    zvTest::MessageCapture capture;
    // 15 is the highest flag value accepted without a report. This check has to precede the call
    // with 16, since the same capture collects both.
    path.addPoint(v(0, 0, 0), v(0, 0, 1), 0, 0, 15);
    EXPECT_FALSE(capture.hasId(0x288909D2));
    path.addPoint(v(0, 0, 0), v(0, 0, 1), 0, 0, 16);
    EXPECT_TRUE(capture.hasId(0x288909D2));
    // The report does not reject the point: both are in the path.
    EXPECT_EQ(2, path.m_points.getSize());
}

TEST(zvaiPathTest, PointDistancesAccumulateAlongThePath)
{
    zvaiPath path;
    path.calculatePointDistances(); // empty: nothing to do
    // The w of 9 is stale input that the calculation must overwrite with 0, the distance at the
    // first point, while x, y and z stay.
    path.addPoint(v(5, 1, 2, 9), v(0, 0, 1), 0, 0, 0);
    path.calculatePointDistances();
    EXPECT_EQ(0.0f, path.m_points[0].m_position.getComponent<3>());
    expectNear(v(5, 1, 2), path.m_points[0].m_position);
    path.addPoint(v(8, 1, 2), v(0, 0, 1), 0, 0, 0);
    path.addPoint(v(12, 1, 2), v(0, 0, 1), 0, 0, 0);
    // A second run starts again from the positions: 5 to 8 gives 3, and 8 to 12 adds 4, which
    // makes 7.
    path.calculatePointDistances();
    EXPECT_EQ(3.0f, path.m_points[1].m_position.getComponent<3>());
    EXPECT_EQ(7.0f, path.m_points[2].m_position.getComponent<3>());

    // Points of a section-local path may lie in different frames, so distances between them mean
    // nothing. The call reports this even though the path is empty.
    zvaiPath local(zvaiPath::REFERENCE_FRAME_SECTION_LOCAL);
    zvTest::MessageCapture capture;
    local.calculatePointDistances();
    EXPECT_TRUE(capture.hasId(0x5059E1E4));
}

TEST_F(zvaiPathConversionTest, LocalToWorldAndBackReturnsInPlaceOrNot)
{
    const zvaiPath local = localPath();
    zvaiPath world;
    zvaiPath::convertLocalToWorld(m_collection, local, world);
    EXPECT_EQ(zvaiPath::REFERENCE_FRAME_WORLD, world.m_referenceFrame);
    // Section 0 turns a quarter about z and moves by (10, 2, 1).
    expectNear(v(10, 3, 1), world.m_points[0].m_position);
    // Normals are turned but not moved: (0, 0, 1) lies on the turning axis and stays, while (1, 0,
    // 0) becomes (0, 1, 0).
    expectNear(v(0, 0, 1), world.m_points[0].m_normal);
    expectNear(v(0, 1, 0), world.m_points[1].m_normal);
    // Section 1 turns (2, 3, 0) to (-2, -3, 0) and then adds (20, 2, 1).
    expectNear(v(18, -1, 1), world.m_points[2].m_position);
    // No section, or one not loaded: the coordinates stay.
    expectNear(v(4, 5, 6), world.m_points[3].m_position);
    expectNear(v(7, 8, 9), world.m_points[4].m_position);
    EXPECT_EQ(7u, world.m_points[1].m_userEdgeData);
    EXPECT_EQ(zvaiPath::EDGE_TYPE_SEGMENT_END, world.m_points[3].m_flags);

    // The way back relies on the section id each point kept in world space; without it the inverse
    // transform could not be chosen.
    zvaiPath back;
    zvaiPath::convertWorldToLocal(m_collection, world, back);
    EXPECT_EQ(zvaiPath::REFERENCE_FRAME_SECTION_LOCAL, back.m_referenceFrame);
    zvaiPath inPlace = localPath();
    // Source and target are the same object here. A conversion that emptied its target before
    // reading the source would lose the points, which the size check below would catch.
    zvaiPath::convertLocalToWorld(m_collection, inPlace, inPlace);
    zvaiPath::convertWorldToLocal(m_collection, inPlace, inPlace);
    ASSERT_EQ(local.m_points.getSize(), back.m_points.getSize());
    ASSERT_EQ(local.m_points.getSize(), inPlace.m_points.getSize());
    for (int i = 0; i < local.m_points.getSize(); ++i)
    {
        expectNear(local.m_points[i].m_position, back.m_points[i].m_position);
        expectNear(local.m_points[i].m_normal, back.m_points[i].m_normal);
        expectNear(back.m_points[i].m_position, inPlace.m_points[i].m_position);
    }
}

TEST_F(zvaiPathConversionTest, AppendingToWorldPointsMovesOnlySectionPointsAndFitsAFilledArray)
{
    const zvaiPath local = localPath();
    // Three points already held in an array of capacity three: the appended ones need more room.
    zvArray<zvaiPath::PathPoint> points;
    points.reserveExactly(3);
    for (int i = 0; i < 3; ++i)
        points.pushBack(local.m_points[0]);
    // Starts at index 1, so the first local point is skipped and four of the five are appended.
    local.appendPointsToWorld(m_collection, 1, points);
    ASSERT_EQ(3 + 4, points.getSize());
    // The points held before stay as they were.
    expectNear(v(1, 0, 0), points[2].m_position);
    // (0, 1, 0) in section 0 turns to (-1, 0, 0) and moves by (10, 2, 1); its normal is copied.
    expectNear(v(9, 2, 1), points[3].m_position);
    expectNear(v(1, 0, 0), points[3].m_normal);
    expectNear(v(18, -1, 1), points[4].m_position);
    expectNear(v(4, 5, 6), points[5].m_position);
    expectNear(v(7, 8, 9), points[6].m_position);
    EXPECT_EQ(7u, points[3].m_userEdgeData);
    // Nothing past the end.
    local.appendPointsToWorld(m_collection, 5, points);
    EXPECT_EQ(7, points.getSize());
}

// Going to the fixed frame applies the point's own section and then the inverse of the chosen one.
// For (1, 0, 0) in section 0 that gives (10, 3, 1) in the world, then (-10, 1, 0) after taking off
// (20, 2, 1), and (10, -1, 0) after the half turn. Converting back through section 1 must return
// the world position.
TEST_F(zvaiPathConversionTest, FixedFrameGoesThroughTheChosenSection)
{
    const zvaiPath local = localPath();
    zvaiPath fixed, world, direct;
    zvaiPath::convertLocalToFixed(m_collection, 1, local, fixed);
    EXPECT_EQ(zvaiPath::REFERENCE_FRAME_SECTION_FIXED, fixed.m_referenceFrame);
    zvaiPath::convertFixedToWorld(m_collection, 1, fixed, world);
    zvaiPath::convertLocalToWorld(m_collection, local, direct);
    for (int i = 0; i < 3; ++i)
        expectNear(direct.m_points[i].m_position, world.m_points[i].m_position);
    // A point of no section moves by the inverse of the fixed section alone.
    zvTransformf inverse;
    inverse.setInverse(m_instances[1]->getTransform());
    zvVector4f expected;
    // By hand: (4, 5, 6) less (20, 2, 1) is (-16, 3, 5), and the half turn makes it (16, -3, 5).
    expected.setTransformedPos(inverse, v(4, 5, 6));
    expectNear(expected, fixed.m_points[3].m_position);

    // Three misuses, each with its own id so that one capture can serve them all: a fixed section
    // of -1, a world path given as local, and a local path given as world.
    zvTest::MessageCapture capture;
    zvaiPath::convertLocalToFixed(m_collection, -1, local, fixed);
    EXPECT_TRUE(capture.hasId(0x6C37D512));
    zvaiPath::convertLocalToWorld(m_collection, world, fixed);
    EXPECT_TRUE(capture.hasId(0x26CBE876));
    zvaiPath::convertWorldToLocal(m_collection, local, fixed);
    EXPECT_TRUE(capture.hasId(0x26CBE877));
}

TEST(zvaiPathPointBufferTest, FixedStorageDropsOverflowButCountsItsLength)
{
    zvaiPath::PathPoint storage[2];
    zvArray<zvaiPath::PathPoint> grown;
    zvaiPathPointBuffer buffer;
    // The buffer writes to both targets: the array grows with each point, while the block takes
    // what fits in its two slots.
    buffer.setStorage(&grown, storage, 2);
    const zvVector4f points[4] = {v(0, 0, 0), v(3, 0, 0), v(3, 4, 0), v(3, 4, 12)};
    for (const zvVector4f& p : points)
        buffer.addPoint(p, v(0, 0, 1), 0, 0, 0);
    EXPECT_EQ(2, buffer.m_numStored);
    EXPECT_EQ(4, buffer.m_numAdded);
    EXPECT_EQ(4, grown.getSize());
    // The length covers the dropped points too, 19 in all. The steps run along single axes with
    // small whole lengths, so exact comparison works.
    EXPECT_EQ(3.0f + 4.0f + 12.0f, buffer.m_length.getReal());
    expectNear(v(3, 0, 0), storage[1].m_position);
    // The block is full, so the terminator finds no slot and must not overwrite the last stored
    // point.
    buffer.addInvalidPoint();
    EXPECT_EQ(2, buffer.m_numStored);

    zvaiPath::PathPoint two[2];
    zvaiPathPointBuffer single;
    single.setStorage(ZV_NULL, two, 2);
    single.addPoint(v(1, 2, 3), v(0, 0, 1), 4, 5, zvaiPath::EDGE_TYPE_USER_START);
    // With a slot free, the terminator takes it and counts as stored but not as added, so
    // m_numAdded remains the number of real points.
    single.addInvalidPoint();
    EXPECT_EQ(2, single.m_numStored);
    EXPECT_EQ(1, single.m_numAdded);
    EXPECT_EQ(0.0f, single.m_length.getReal());
    EXPECT_FALSE(two[0].isTerminator());
    EXPECT_EQ(4, two[0].m_sectionId);
    EXPECT_TRUE(two[1].isTerminator());

    zvaiPathPointBuffer none;
    // A null block counts as no room whatever capacity is passed with it. The point is still
    // counted as added.
    none.setStorage(ZV_NULL, ZV_NULL, 5);
    none.addPoint(v(1, 0, 0), v(0, 0, 1), 0, 0, 0);
    none.addInvalidPoint();
    EXPECT_EQ(0, none.m_numStored);
    EXPECT_EQ(1, none.m_numAdded);
}

TEST(zvaiPathPointBufferTest, PointsKeepEveryFieldInTheArrayAndTheBlock)
{
    struct Case
    {
        int m_section;
        zvUint32 m_userData;
        zvUint8 m_flags;
    };
    // Extremes of each field: a lane out of order or a flag byte carried into its neighbours shows in one of them.
    const Case cases[] = {{0, 0u, 0},
                          {-1, zvaiPath::NO_USER_EDGE_DATA, zvaiPath::EDGE_TYPE_SEGMENT_END},
                          {0x7FFFFFFF, 0x80000001u, 0xFF},
                          {int(0x80000000u), 1u, zvaiPath::EDGE_TYPE_USER_START},
                          {3, 0xDEADBEEFu, zvaiPath::EDGE_TYPE_SEGMENT_START}};
    constexpr int N = int(sizeof(cases) / sizeof(cases[0]));
    zvaiPath::PathPoint block[N];
    zvArray<zvaiPath::PathPoint> grown;
    zvaiPathPointBuffer buffer;
    buffer.setStorage(&grown, block, N);
    for (int i = 0; i < N; ++i)
        buffer.addPoint(v(zvReal(i), -2.5f, 1e-30f, 7.0f), v(0.0f, -0.0f, 1.0f, -3.0f), cases[i].m_section,
                        cases[i].m_userData, cases[i].m_flags);
    ASSERT_EQ(N, grown.getSize());
    for (int i = 0; i < N; ++i)
    {
        // The same values must reach both targets, so the array element and the block slot go
        // through identical checks.
        for (const zvaiPath::PathPoint* p : {&grown[i], &block[i]})
        {
            EXPECT_EQ(cases[i].m_section, p->m_sectionId) << i;
            EXPECT_EQ(cases[i].m_userData, p->m_userEdgeData) << i;
            EXPECT_EQ(cases[i].m_flags, p->m_flags) << i;
            const zvVector4f position = v(zvReal(i), -2.5f, 1e-30f, 7.0f);
            const zvVector4f normal = v(0.0f, -0.0f, 1.0f, -3.0f);
            // Bytes are compared because == would accept 0.0 for -0.0. This also covers the w
            // lanes, 7 and -3, which expectNear ignores.
            EXPECT_EQ(0, std::memcmp(&position, &p->m_position, sizeof(position))) << i;
            EXPECT_EQ(0, std::memcmp(&normal, &p->m_normal, sizeof(normal))) << i;
        }
    }
}

// Points added or appended to a path and a path simplified after a point it has, under each heap request refused
// in turn: every point of the unrefused run or, said, all but the refused one (it was written through a null, or
// an appended one left out unsaid) or only those the path had (a refused push after a merge lost the merged point
// unsaid).
TEST(zvaiPathTest, ARefusedPointIsSaidAndThePathKeepsWhatItHad)
{
    zvArray<zvaiPath::PathPoint> points;
    for (int i = 0; i < 6; ++i)
    {
        zvaiPath::PathPoint p;
        // Pairs 0.05 apart on a zigzag: the second of each merges into the first.
        p.m_position = v(zvReal(i / 2) + (i % 2 ? 0.05f : 0.0f), zvReal((i / 2) % 2), 0.0f);
        p.m_normal = v(0, 0, 1);
        p.m_sectionId = 0;
        p.m_userEdgeData = zvUint32(i);
        p.m_flags = 0;
        points.pushBack(p);
    }
    // Form 0 adds the points field by field, form 2 appends them whole, and form 1 simplifies the
    // array into the path. Each adds to what the path already holds.
    const auto make = [&](zvaiPath& path, int form)
    {
        if (form == 0)
            for (const zvaiPath::PathPoint& p : points)
                path.addPoint(p.m_position, p.m_normal, p.m_sectionId, p.m_userEdgeData, p.m_flags);
        else if (form == 2)
            for (const zvaiPath::PathPoint& p : points)
                path.appendPoint(p);
        else
            zvaiPathProjectionUtil::simplifyPath(points, path, 0.1f, 0.998f, 0.998f);
    };
    // Compares field by field, so padding bytes inside the struct cannot make equal points differ.
    const auto same = [](const zvaiPath::PathPoint& a, const zvaiPath::PathPoint& b)
    {
        return std::memcmp(&a.m_position, &b.m_position, sizeof(zvVector4f)) == 0 &&
               std::memcmp(&a.m_normal, &b.m_normal, sizeof(zvVector4f)) == 0 && a.m_sectionId == b.m_sectionId &&
               a.m_userEdgeData == b.m_userEdgeData && a.m_flags == b.m_flags;
    };
    for (int form = 0; form < 3; ++form)
    {
        SCOPED_TRACE(form == 0 ? "added" : form == 1 ? "simplified" : "appended");
        zvaiPath expected;
        expected.appendPoint(points[0]);
        make(expected, form);
        ASSERT_GT(expected.m_points.getSize(), 3);
        // Adding or appending gives 1 + 6 = 7 points. Simplifying has to give fewer than 7, which
        // proves that merging took place and that the case is exercised.
        ASSERT_LT(expected.m_points.getSize(), form == 1 ? 7 : 8);
        int numSaid = 0;
        zvaiPath path;
        zvTest::underEachRefusal(
            [&]
            {
                // The capacity is released as well as the points. A path that kept its storage
                // from the previous run might need no heap request, leaving nothing to refuse.
                path.m_points.clearAndDeallocate();
                path.appendPoint(points[0]);
            },
            [&] { make(path, form); },
            [&](bool refused, const zvTest::MessageCapture& capture)
            {
                const int n = path.m_points.getSize();
                // The refused point is dropped alone: the points before and after it are in order.
                int skipped = n;
                if (capture.hasId(form == 1 ? 0x5A1D0A05 : 0x5A1D0A04))
                {
                    ++numSaid;
                    EXPECT_TRUE(refused);
                    // A refused add or append costs one point, while a refused simplification
                    // leaves just the point the path began with. ASSERT inside this lambda leaves
                    // the lambda, not the whole test.
                    ASSERT_EQ(n, form == 1 ? 1 : expected.m_points.getSize() - 1);
                    skipped = 0;
                    // Finds where the two paths part. If the third of seven points was dropped,
                    // indices 0 and 1 match and index 2 does not, so skipped is 2 and the path's
                    // point 2 is compared with expected point 3. If the last was dropped, all n
                    // match and nothing shifts.
                    while (skipped < n && same(path.m_points[skipped], expected.m_points[skipped]))
                        ++skipped;
                }
                else
                {
                    // Without a message the result must be complete, even when a request was
                    // refused.
                    ASSERT_EQ(n, expected.m_points.getSize());
                }
                for (int i = 0; i < n; ++i)
                    EXPECT_TRUE(same(path.m_points[i], expected.m_points[i < skipped ? i : i + 1])) << "point " << i;
            });
        // At least one refusal must have been reported; otherwise the checks on a dropped point
        // would never have run.
        EXPECT_GT(numSaid, 0);
    }
}

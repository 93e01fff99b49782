/*
 * Checks how zvaiNavMeshUtils finds the walls of square grid rooms, measures the distance to them,
 * pushes points off them and picks points clear of them. The fixtures build a grid mesh, place it
 * as section 0 of a query world and leave each test to address face f as zvaiGetPackedKey(0, f),
 * faces being numbered row by row with four consecutive edges each. Searches that write into an
 * array return walls as consecutive pairs of points, which the flood helper turns into segments.
 * Results are held against known counts, a brute force over the edges, or a second run that must
 * agree exactly. Several tests also swap the router's heap for one that refuses a chosen request,
 * so output arrays are reserved beforehand and the swap is kept to a narrow scope.
 */
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>

#include <Ai/Pathfinding/Collide/NavMesh/zvaiNavMeshQueryTestWorld.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshEdgePairInfo.h>
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestRefusals.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using zvaiTest::Mediator;

namespace
{
    zvVector4f at(float x, float y, float z = 0.0f)
    {
        return zvVector4f(x, y, z);
    }

    // The corners are stored as given, not sorted, so lo must be the lower one on each axis.
    zvAabb box(const zvVector4f& lo, const zvVector4f& hi)
    {
        zvAabb b;
        b.m_min = lo;
        b.m_max = hi;
        return b;
    }

    /// A closed room of n x n unit faces; the outer edges are its walls.
    struct RoomFixture : public ::testing::Test
    {
        // The default argument also makes this the default constructor that gtest needs to create
        // the fixture. The section is the first one added and sits at the origin, so its index is
        // 0 and local and world positions agree until a test changes its transform.
        explicit RoomFixture(int n = 3) : m_world(makeRoom(n)) { m_world.addSection(at(0.0f, 0.0f)); }

        // Static because it runs in the initialiser list, before m_world exists. The raw pointer
        // goes straight to the query world; the fixture never deletes it.
        static zvaiNavMesh* makeRoom(int n)
        {
            zvaiNavMesh* mesh = new zvaiNavMesh();
            zvaiTest::buildGrid(*mesh, n, n);
            return mesh;
        }

        /// Boundary segments found by the flood from face f, at most capacity points; the flood
        /// takes its memory from floodHeap when one is given.
        std::vector<std::pair<zvVector4f, zvVector4f>> flood(int f, const zvAabb& aabb, int capacity = 64,
                                                             const zvaiAstarEdgeFilter* filter = ZV_NULL,
                                                             zvMemoryAllocator* floodHeap = ZV_NULL,
                                                             const zvVector4f* const* worldVertices = ZV_NULL,
                                                             const zvVector4f& up = at(0.0f, 0.0f, 1.0f))
        {
            zvArray<zvVector4f> out;
            // Reserved before the heap is swapped below, so the flood's own requests are the ones
            // floodHeap sees. The reserved size is also the limit on the output: with a capacity
            // of 2 a single segment comes back, however many walls are in reach.
            out.reserveExactly(capacity);
            const zvaiStreamingCollection& c = *m_world.m_collection;
            {
                // Without a floodHeap the current heap is simply installed again, which keeps one
                // code path for both cases. The braces end the swap before the results are copied
                // and the output is freed.
                zvTest::ScopedHeap heap(floodHeap != ZV_NULL ? *floodHeap : zvMemoryRouter::getInstance().heap());
                zvaiNavMeshUtils::getNearbyBoundariesFlood(c.m_instances.begin(), c.getNumInstanceInfos(),
                                                           zvaiGetPackedKey(0, f), aabb, ZV_NULL, filter, up, out,
                                                           worldVertices);
            }
            std::vector<std::pair<zvVector4f, zvVector4f>> segments;
            // Points 0 and 1 form the first segment, 2 and 3 the second. Testing i + 1 keeps the
            // loop from reading past the end on an empty array or an odd count.
            for (int i = 0; i + 1 < out.getSize(); i += 2)
            {
                segments.push_back({out[i], out[i + 1]});
            }
            // Freed after the scope has ended, so the block goes back through the heap it was
            // reserved from.
            out.clearAndDeallocate();
            return segments;
        }

        zvaiTest::QueryWorld m_world;
    };

    /// More faces than the flood's table on the stack holds.
    struct WideRoomFixture : public RoomFixture
    {
        // Gives 400 faces, 0 to 399, with face f in column f % 20 and row f / 20. Face 210, where
        // several floods start, is therefore column 10 of row 10, far from all walls.
        WideRoomFixture() : RoomFixture(20) {}
    };

    // Compares each pair of segments once, on exact x, y and z. Direction counts: the same wall
    // with its ends swapped would not be seen as a repeat.
    void expectNoSegmentTwice(const std::vector<std::pair<zvVector4f, zvVector4f>>& walls)
    {
        for (size_t i = 0; i < walls.size(); ++i)
        {
            for (size_t j = 0; j < i; ++j)
            {
                EXPECT_FALSE(walls[i].first.allExactlyEqual<3>(walls[j].first) &&
                             walls[i].second.allExactlyEqual<3>(walls[j].second))
                    << i << " " << j;
            }
        }
    }

    // Refuses a single directed edge. The opposite edge of the neighbouring face has a key of its
    // own, so closing the passage as seen from that face takes a second filter with that key.
    struct RefuseEdge : public zvaiAstarEdgeFilter
    {
        explicit RefuseEdge(zvaiPackedKey key) : m_key(key) {}
        bool isEnabledNavMeshEdge(const NavMeshEdgeFilterContext& context) const override
        {
            // Also checks that the search tells the filter which kind of query is asking. The
            // expectation is not fatal, so the search carries on and the test still reports its
            // other results.
            EXPECT_EQ(STEP_BOUNDARY_QUERY, context.m_flags);
            return context.m_edgePairInfo->m_outgoingEdgeInfo.getEdgeKey() != m_key;
        }
        zvaiPackedKey m_key;
    };
} // namespace

TEST_F(RoomFixture, InvalidStartFaceChangesNoOutput)
{
    const zvaiStreamingCollection& c = *m_world.m_collection;
    zvArray<zvVector4f> out;
    // Room for four segments, so an empty result below comes from the invalid key and not from a
    // full output.
    out.reserveExactly(8);
    const zvAabb all = box(at(-1.0f, -1.0f, -1.0f), at(4.0f, 4.0f, 1.0f));
    for (auto type : {zvaiNavMeshUtils::SEARCH_NEIGHBORS, zvaiNavMeshUtils::SEARCH_FLOOD_FILL})
    {
        zvaiNavMeshUtils::getNearbyBoundaries(c.m_instances.begin(), c.getNumInstanceInfos(), ZVAI_INVALID_PACKED_KEY,
                                              all, ZV_NULL, ZV_NULL, type, at(1.0f, 1.0f), at(0.0f, 0.0f, 1.0f), out);
    }
    EXPECT_EQ(0, out.getSize());
    zvaiNavMeshUtils::DistanceToBoundaryInput input;
    zvaiNavMeshUtils::DistanceToBoundaryResult result;
    // Values no search would produce: a squared distance cannot be negative. Afterwards the key
    // must have been overwritten with the invalid one while the distance is still -3, which shows
    // that the two fields are treated differently when there is no start face.
    result.m_edgeKey = 5;
    result.m_distanceSquared = zvSimdReal(-3.0f);
    zvaiNavMeshUtils::getDistanceToNearestBoundary(c, input, result);
    EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, result.m_edgeKey);
    EXPECT_FLOAT_EQ(-3.0f, result.m_distanceSquared.getReal());
    out.clearAndDeallocate();
}

TEST_F(RoomFixture, FloodReportsOnlyTheWallsTheBoxReachesFromInside)
{
    // Inside the corner face, touching its left wall only, then both corner walls.
    auto one = flood(0, box(at(-0.1f, 0.4f, -0.1f), at(0.3f, 0.6f, 0.1f)));
    // Fatal, since the next lines index the first segment. Both of its ends must have x = 0, which
    // identifies the left wall.
    ASSERT_EQ(1u, one.size());
    EXPECT_FLOAT_EQ(0.0f, one[0].first.getComponent(0));
    EXPECT_FLOAT_EQ(0.0f, one[0].second.getComponent(0));
    // This box is centred at (0.1, 0.1) and reaches past both x = 0 and y = 0, so the two walls
    // meeting in the corner are reported.
    EXPECT_EQ(2u, flood(0, box(at(-0.1f, -0.1f, -0.1f), at(0.3f, 0.3f, 0.1f))).size());
    // The same wall seen from a box centred outside the room faces away.
    EXPECT_TRUE(flood(0, box(at(-0.3f, 0.4f, -0.1f), at(0.2f, 0.6f, 0.1f))).empty());
    // A box over the whole room reaches all twelve wall edges; room for one segment takes one.
    const zvAabb all = box(at(-0.1f, -0.1f, -0.1f), at(3.1f, 3.1f, 0.1f));
    // Face 4 is the middle one and has no wall itself, so all 4 * 3 = 12 segments depend on the
    // flood crossing into other faces. They need 24 points, well within the default capacity of
    // 64.
    EXPECT_EQ(12u, flood(4, all).size());
    EXPECT_EQ(1u, flood(4, all, 2).size());
}

TEST_F(WideRoomFixture, AFloodOverFourHundredFacesReportsEveryWallOnce)
{
    // A 20 x 20 room has 4 * 20 = 80 wall edges, or 160 points, so a capacity of 400 never cuts
    // the list short. A repeat would mean that a face was visited twice, which is why the segments
    // are also compared with each other.
    const auto walls = flood(210, box(at(-0.1f, -0.1f, -0.1f), at(20.1f, 20.1f, 0.1f)), 400);
    ASSERT_EQ(80u, walls.size());
    expectNoSegmentTwice(walls);
}

TEST_F(WideRoomFixture, ARefusedSpillStopsTheFloodAndSaysSo)
{
    // Each heap block the flood's spilled face set asks for is refused in turn.
    bool refusedPastTheEnd = false;
    // The loop ends by itself once refuse exceeds the last request made. With two requests, passes
    // 0 and 1 each refuse one and pass 2 refuses none.
    for (int refuse = 0; !refusedPastTheEnd; ++refuse)
    {
        zvTest::MessageCapture capture;
        zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
        refusing.m_refuse = refuse;
        const auto walls = flood(210, box(at(-0.1f, -0.1f, -0.1f), at(20.1f, 20.1f, 0.1f)), 400, ZV_NULL, &refusing);
        // Requests are counted from zero, so number refuse was reached only if the count is larger
        // than refuse. Otherwise nothing was refused and this pass must give the full result.
        refusedPastTheEnd = refusing.m_count <= refuse;
        expectNoSegmentTwice(walls);
        // A flood that stopped early may return fewer walls, but still none twice and none beyond
        // the 80 that exist.
        EXPECT_LE(walls.size(), 80u) << refuse;
        // Every block asked for is the face set's.
        EXPECT_EQ(!refusedPastTheEnd, capture.contains("Out of memory flooding")) << refuse;
        if (refusedPastTheEnd)
        {
            EXPECT_EQ(80u, walls.size());
        }
    }
}

// Reading the vertices' world positions from a table gives the walls the
// flood computes itself, bit for bit, on a turned and moved section.
TEST_F(WideRoomFixture, AFloodReadingWorldPositionsFromATableFindsTheSameWalls)
{
    zvaiNavMeshInstance& instance = *m_world.m_sections[0];
    zvQuaternionf turn;
    turn.setAxisAngle(at(0.0f, 0.0f, 1.0f), 0.3f);
    instance.getReferenceFrame().m_transform.setRotation(turn);
    instance.getReferenceFrame().m_transform.setTranslation(at(2.5f, -1.25f, 0.5f));
    // Indexed by the section's vertex number. It is filled after the transform has been set;
    // positions taken earlier would describe the unturned section and the two floods would
    // disagree.
    std::vector<zvVector4f> positions(size_t(instance.getNumVertices()));
    for (int v = 0; v < instance.getNumVertices(); ++v)
    {
        instance.getVertexPositionWorld(v, positions[size_t(v)]);
    }
    // One pointer per section, in section order; this world has a single section.
    const zvVector4f* const table[] = {positions.data()};
    zvPseudoRandomGenerator random(77);
    size_t walls = 0;
    for (int trial = 0; trial < 60; ++trial)
    {
        // The range stops just short of 400, so truncation gives a face from 0 to 399. The seed is
        // fixed, which makes a failing trial repeatable.
        const int f = int(random.getRandRange(0.0f, 399.99f));
        const zvaiNavMesh::Face& face = instance.getFace(f);
        zvVector4f centre;
        centre.setZero();
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            // Each edge contributes its start vertex, so every corner of the face is counted once
            // before the sum is divided by the number of edges.
            centre.add(positions[size_t(instance.getEdge(e).m_a)]);
        }
        centre.mul(zvSimdReal(1.0f / float(face.m_numEdges)));
        const float half = random.getRandRange(0.5f, 4.0f);
        // The z range of -1 to 2 has its middle at 0.5, the height the section was moved to, so
        // the box centre lies in the plane of the faces.
        const zvAabb aabb = box(at(centre.getComponent<0>() - half, centre.getComponent<1>() - half, -1.0f),
                                at(centre.getComponent<0>() + half, centre.getComponent<1>() + half, 2.0f));
        const auto plain = flood(f, aabb, 400);
        const auto read = flood(f, aabb, 400, ZV_NULL, ZV_NULL, table);
        ASSERT_EQ(plain.size(), read.size()) << trial;
        // Compared index by index, so the table must leave the order of the walls unchanged as
        // well as their coordinates.
        for (size_t i = 0; i < plain.size(); ++i)
        {
            EXPECT_TRUE(plain[i].first.allExactlyEqual<3>(read[i].first) &&
                        plain[i].second.allExactlyEqual<3>(read[i].second))
                << trial << " " << i;
        }
        walls += plain.size();
    }
    // Matching empty lists would prove nothing, so the 60 trials together must have found more
    // than one wall each on average.
    EXPECT_GT(walls, 60u);
    // A section without a table transforms as it reads.
    const zvVector4f* const none[] = {ZV_NULL};
    // Large enough for the whole room after the turn and the move: its farthest corner, (20, 20),
    // ends up near (15.7, 23.8). Both floods can therefore reach all walls.
    const zvAabb all = box(at(-30.0f, -30.0f, -1.0f), at(30.0f, 30.0f, 2.0f));
    EXPECT_EQ(flood(210, all, 400).size(), flood(210, all, 400, ZV_NULL, ZV_NULL, none).size());
}

// An up of exactly +z takes a side test of its own; ups along +z of other lengths take the
// general one and must see every edge on the same side, so the walls match bit for bit.
TEST_F(WideRoomFixture, AFloodWithAnUpAlongZOfAnyLengthFindsTheSameWalls)
{
    zvaiNavMeshInstance& instance = *m_world.m_sections[0];
    instance.getReferenceFrame().m_transform.setTranslation(at(-3.75f, 1.5f, 0.25f));
    zvPseudoRandomGenerator random(31);
    size_t walls = 0;
    for (int trial = 0; trial < 40; ++trial)
    {
        const int f = int(random.getRandRange(0.0f, 399.99f));
        zvVector4f centre;
        zvaiNavMeshUtils::calcFaceCentroidWorld(instance, f, centre);
        const float half = random.getRandRange(0.5f, 4.0f);
        // Centres above and below the faces give the sides x and y lanes of either sign.
        const float lift = random.getRandRange(-1.0f, 1.0f);
        const zvAabb aabb = box(at(centre.getComponent<0>() - half, centre.getComponent<1>() - half, lift - 0.5f),
                                at(centre.getComponent<0>() + half, centre.getComponent<1>() + half, lift + 0.5f));
        const auto unit = flood(f, aabb, 400);
        // The side test looks at the sign of a dot product with up. A positive factor, below or
        // above one, scales that product without changing its sign, so neither length may alter
        // the result.
        for (const float length : {0.25f, 3.0f})
        {
            const auto scaled = flood(f, aabb, 400, ZV_NULL, ZV_NULL, ZV_NULL, at(0.0f, 0.0f, length));
            ASSERT_EQ(unit.size(), scaled.size()) << trial << " " << length;
            for (size_t i = 0; i < unit.size(); ++i)
            {
                EXPECT_TRUE(unit[i].first.allExactlyEqual<3>(scaled[i].first) &&
                            unit[i].second.allExactlyEqual<3>(scaled[i].second))
                    << trial << " " << length << " " << i;
            }
        }
        walls += unit.size();
    }
    EXPECT_GT(walls, 40u);
    // Seen with up along -z the corner face's edges all face away from its centroid: nothing is
    // entered and its walls are not reported.
    zvVector4f centre;
    zvaiNavMeshUtils::calcFaceCentroidWorld(instance, 0, centre);
    zvVector4f lo, hi;
    lo.setSub(centre, zvSimdReal(3.0f));
    hi.setAdd(centre, zvSimdReal(3.0f));
    // The control for the next line: the same face and box do give walls with up along +z, so the
    // empty result there is due to the direction of up alone.
    EXPECT_FALSE(flood(0, box(lo, hi), 400).empty());
    EXPECT_TRUE(flood(0, box(lo, hi), 400, ZV_NULL, ZV_NULL, ZV_NULL, at(0.0f, 0.0f, -1.0f)).empty());
}

// A wall whose corner lies within a few ulps of the flood's radius (the half-diagonal of a
// flat box whose corner is at the wall's) is reported exactly when the distance test says so:
// the walls found are those a brute force over every wall finds with the same test, near the
// origin and on a section far from it, where the coordinates' rounding is larger.
TEST_F(WideRoomFixture, WallsAtTheEdgeOfTheRadiusAreThoseTheExactTestFinds)
{
    zvaiNavMeshInstance& instance = *m_world.m_sections[0];
    const zvVector4f up = at(0.0f, 0.0f, 1.0f);
    zvPseudoRandomGenerator random(4242);
    // Relative changes of the box size of a few float steps. 1.0f + 1e-7f rounds to the next float
    // above one, and 4e-7f is about three steps, so the cases fall just inside, on and just
    // outside the radius.
    const float stretches[] = {-4e-7f, -1e-7f, 0.0f, 1e-7f, 4e-7f};
    int reached = 0, missed = 0;
    for (const zvVector4f& offset : {at(0.0f, 0.0f), at(1000.25f, -2000.5f, 3.0f)})
    {
        instance.getReferenceFrame().m_transform.setTranslation(offset);
        std::vector<std::pair<zvVector4f, zvVector4f>> walls;
        // Gathered anew for each offset, after the transform is set, because the rounding of the
        // world positions is part of what is compared. An edge without an opposite is a wall.
        for (int e = 0; e < instance.getNumEdges(); ++e)
        {
            if (!instance.getEdge(e).hasOpposite())
            {
                zvVector4f a, b;
                instance.getEdgePointsWorld(e, a, b);
                walls.push_back({a, b});
            }
        }
        for (int trial = 0; trial < 40; ++trial)
        {
            // A face near the wall at y = 0 or x = 0, and a corner of that wall near it.
            const bool alongX = trial % 2 == 0;
            const int across = int(random.getRandRange(0.0f, 2.99f));
            const int along = 3 + int(random.getRandRange(0.0f, 13.99f));
            // Rows run along x, so swapping the roles of along and across picks the mirrored face:
            // along 5 and across 1 give face 25 by the wall y = 0, or face 101 by the wall x = 0.
            const int f = alongX ? across * 20 + along : along * 20 + across;
            const zvVector4f local = alongX ? at(float(along) + random.getRandRange(0.1f, 0.9f),
                                                 float(across) + random.getRandRange(0.1f, 0.9f))
                                            : at(float(across) + random.getRandRange(0.1f, 0.9f),
                                                 float(along) + random.getRandRange(0.1f, 0.9f));
            // The conversion truncates towards zero, so the corner is at most two vertices from
            // along. With along between 3 and 16 it stays within 1 to 18, inside the wall and away
            // from the corners of the room.
            const int corner = along + int(random.getRandRange(-2.0f, 2.99f));
            const zvVector4f vertex = alongX ? at(float(corner), 0.0f) : at(0.0f, float(corner));
            for (float stretch : stretches)
            {
                zvVector4f c, v;
                c.setAdd(local, offset);
                v.setAdd(vertex, offset);
                // The half-extents are the distances to the vertex on each axis, so the
                // half-diagonal is the distance to the vertex itself. For a centre (5.5, 1.5) and
                // a vertex (6, 0) they are 0.5 and 1.5, and both squared lengths are 2.5 before
                // stretching.
                const float hx = std::fabs(v.getComponent<0>() - c.getComponent<0>()) * (1.0f + stretch);
                const float hy = std::fabs(v.getComponent<1>() - c.getComponent<1>()) * (1.0f + stretch);
                const zvAabb aabb = box(at(c.getComponent<0>() - hx, c.getComponent<1>() - hy, c.getComponent<2>()),
                                        at(c.getComponent<0>() + hx, c.getComponent<1>() + hy, c.getComponent<2>()));
                zvVector4f centre, half;
                // Centre and radius are derived again from the finished box, because the box is
                // what the flood receives. Using c, hx and hy directly would miss the rounding of
                // its corners, which at the far offset is larger than the stretches.
                centre.setAdd(aabb.m_min, aabb.m_max);
                centre.mul(zvSimdReal(0.5f));
                half.setSub(aabb.m_max, aabb.m_min);
                half.mul(zvSimdReal(0.5f));
                const float r2 = half.lengthSquared<3>().getReal();
                std::vector<std::pair<zvVector4f, zvVector4f>> expected;
                for (const auto& wall : walls)
                {
                    zvVector4f toA, along2, side, d2;
                    toA.setSub(wall.first, centre);
                    along2.setSub(wall.second, wall.first);
                    side.setCross(toA, along2);
                    zvaiNavMeshUtils::getClosestPointOnSegment(centre, wall.first, wall.second, d2);
                    // A wall counts if the centre is on its inner side or exactly in line with it,
                    // if it is strictly nearer than the radius, and if it touches the box. For a
                    // wall from (0, 0) to (1, 0) and a centre (0.5, 0.5) the cross product has z =
                    // 0.5, so the wall faces the centre.
                    if (side.dot<3>(up).getReal() >= 0.0f && d2.getComponent<0>() < r2 &&
                        zvaiNavMeshUtils::segmentOverlapsAabb(wall.first, wall.second, aabb))
                    {
                        expected.push_back(wall);
                    }
                }
                const auto found = flood(f, aabb, 400);
                // Equal counts, together with the lookup below, tie the two lists to each other
                // without requiring the same order; the flood reports walls in the order it meets
                // them.
                ASSERT_EQ(expected.size(), found.size()) << trial << " " << stretch;
                for (const auto& wall : found)
                {
                    bool listed = false;
                    for (const auto& e : expected)
                    {
                        listed = listed ||
                                 (e.first.allExactlyEqual<3>(wall.first) && e.second.allExactlyEqual<3>(wall.second));
                    }
                    EXPECT_TRUE(listed) << trial << " " << stretch;
                }
                (found.empty() ? missed : reached) += 1;
            }
        }
    }
    // Both outcomes occur at the radius.
    EXPECT_GT(reached, 20);
    EXPECT_GT(missed, 5);
}

TEST_F(RoomFixture, RefusedEdgesAreWallsFromBothSides)
{
    const zvaiStreamingCollection& c = *m_world.m_collection;
    // Edge 1 is the right side of face 0, shared with face 1.
    RefuseEdge filter(zvaiGetPackedKey(0, 1));
    // Edge 7 is 1 * 4 + 3, the left side of face 1: the same border as edge 1, seen from the other
    // face.
    RefuseEdge mirror(zvaiGetPackedKey(0, 7));
    zvArray<zvVector4f> out;
    out.reserveExactly(32);
    // Centred at x = 1, on the shared border itself. The centre is then on neither side of it, so
    // the same box can be used from face 0 and from face 1.
    const zvAabb around = box(at(0.9f, 0.4f, -0.1f), at(1.1f, 0.6f, 0.1f));
    zvaiNavMeshUtils::getBoundariesNeighbors(c.m_instances.begin(), c.getNumInstanceInfos(), zvaiGetPackedKey(0, 0),
                                             around, ZV_NULL, &filter, at(0.5f, 0.5f), out);
    // Two points, which is one wall.
    EXPECT_EQ(2, out.getSize());
    out.clear();
    // Unfiltered, the border is a passage and the box touches no real wall, so the segments found
    // next come from the filters alone.
    EXPECT_TRUE(flood(0, around, 32, ZV_NULL).empty());
    EXPECT_EQ(1u, flood(0, around, 32, &filter).size());
    EXPECT_EQ(1u, flood(1, around, 32, &mirror).size());
    out.clearAndDeallocate();
}

// The brute force ignores which faces can be reached, yet the answers must agree: the straight
// line to the nearest wall crosses no other wall, since that one would be nearer still. A search
// spreading from the start face can therefore get to it.
TEST(BoundaryDistanceTest, NearestBoundaryMatchesABruteForce)
{
    std::mt19937 random(0xB0DA);
    for (int round = 0; round < 5; ++round)
    {
        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiTest::buildGrid(*mesh, 6, 6);
        // Random inner walls, blocked from both sides.
        for (int e = 0; e < mesh->getNumEdges(); ++e)
        {
            zvaiNavMesh::Edge& edge = mesh->m_edges[e];
            // Requiring the opposite edge to have the higher index draws once per shared border,
            // so about one in five is blocked. Drawing for both directions would make blocked
            // borders more frequent than intended.
            if (edge.hasOpposite() && int(edge.m_oppositeEdge) > e && random() % 5 == 0)
            {
                edge.m_flags |= zvaiNavMesh::EDGE_BLOCKED;
                mesh->m_edges[edge.m_oppositeEdge].m_flags |= zvaiNavMesh::EDGE_BLOCKED;
            }
        }
        zvaiTest::QueryWorld world(mesh);
        world.addSection(at(0.0f, 0.0f));
        std::uniform_real_distribution<float> xy(0.0f, 6.0f);
        for (int q = 0; q < 40; ++q)
        {
            zvaiNavMeshUtils::DistanceToBoundaryInput input;
            input.m_position = at(xy(random), xy(random));
            // A coordinate that comes out as 6.0 would give column 6, which does not exist, so it
            // is held to 5. The position (2.3, 4.7) gives column 2 and row 4, hence face 4 * 6 + 2
            // = 26.
            const int fx = std::min(5, int(input.m_position.getComponent(0)));
            const int fy = std::min(5, int(input.m_position.getComponent(1)));
            input.m_startFaceKey = zvaiGetPackedKey(0, fy * 6 + fx);
            zvaiNavMeshUtils::DistanceToBoundaryResult result;
            zvaiNavMeshUtils::getDistanceToNearestBoundary(*world.m_collection, input, result);

            float best = 1e30f;
            for (int e = 0; e < mesh->getNumEdges(); ++e)
            {
                const zvaiNavMesh::Edge& edge = mesh->getEdge(e);
                if (edge.hasOpposite() && !edge.isBlocked())
                {
                    continue;
                }
                zvVector4f d2;
                // Mesh vertices can be compared with the query position directly because the
                // section was added at the origin.
                zvaiNavMeshUtils::getClosestPointOnSegment(input.m_position, mesh->getVertex(edge.m_a),
                                                           mesh->getVertex(edge.m_b), d2);
                best = std::min(best, d2.getComponent<0>());
            }
            ASSERT_NE(ZVAI_INVALID_PACKED_KEY, result.m_edgeKey);
            EXPECT_FLOAT_EQ(best, result.m_distanceSquared.getReal());
        }
    }
}

TEST_F(RoomFixture, DistanceBeyondTheMaximumFindsNoWall)
{
    zvaiNavMeshUtils::DistanceToBoundaryInput input;
    input.m_position = at(1.5f, 1.5f);
    input.m_startFaceKey = zvaiGetPackedKey(0, 4);
    // The point is in the middle of the room, 1.5 from each wall. A maximum of 1.25 finds nothing
    // and the result holds the square of that maximum, 1.5625; with 1.75 the wall is found at 1.5
    // squared, 2.25.
    input.m_maxDistance = zvSimdReal(1.25f);
    zvaiNavMeshUtils::DistanceToBoundaryResult result;
    zvaiNavMeshUtils::getDistanceToNearestBoundary(*m_world.m_collection, input, result);
    EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, result.m_edgeKey);
    EXPECT_FLOAT_EQ(1.5625f, result.m_distanceSquared.getReal());
    input.m_maxDistance = zvSimdReal(1.75f);
    zvaiNavMeshUtils::getDistanceToNearestBoundary(*m_world.m_collection, input, result);
    EXPECT_NE(ZVAI_INVALID_PACKED_KEY, result.m_edgeKey);
    EXPECT_FLOAT_EQ(2.25f, result.m_distanceSquared.getReal());
    // A NaN position is at no distance from any wall, not even from a corner face.
    input.m_position = at(std::nanf(""), 0.5f);
    input.m_startFaceKey = zvaiGetPackedKey(0, 0);
    zvaiNavMeshUtils::getDistanceToNearestBoundary(*m_world.m_collection, input, result);
    EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, result.m_edgeKey);
    EXPECT_FLOAT_EQ(3.0625f, result.m_distanceSquared.getReal());
}

TEST_F(RoomFixture, PenetrationsArePushedOutTowardsTheFace)
{
    const Mediator& mediator = *m_world.m_mediator;
    const Mediator::QueryInputBase input;
    zvVector4f out;
    // The point lies on the wall y = 0, where the offset from wall to point is zero and gives no
    // direction to push in. It must still move into the room, to a distance equal to the radius of
    // 0.2.
    zvaiNavMeshUtils::resolveEdgePenetrations(*m_world.m_collection, mediator, input, at(0.5f, 0.0f), zvSimdReal(0.2f),
                                              out);
    EXPECT_NEAR(0.5f, out.getComponent(0), 1e-5f);
    EXPECT_NEAR(0.2f, out.getComponent(1), 1e-5f);
    zvaiNavMeshUtils::resolveEdgePenetrations(*m_world.m_collection, mediator, input, at(0.5f, 0.1f), zvSimdReal(0.2f),
                                              out);
    EXPECT_NEAR(0.2f, out.getComponent(1), 1e-5f);
    // Already farther from the wall than the radius, so the point is returned unchanged.
    zvaiNavMeshUtils::resolveEdgePenetrations(*m_world.m_collection, mediator, input, at(0.5f, 0.3f), zvSimdReal(0.2f),
                                              out);
    EXPECT_FLOAT_EQ(0.3f, out.getComponent(1));
    EXPECT_FALSE(zvaiNavMeshUtils::isPointClearOfBoundaries(*m_world.m_collection, mediator, input, at(0.5f, 0.1f),
                                                            zvSimdReal(0.2f)));
    EXPECT_TRUE(zvaiNavMeshUtils::isPointClearOfBoundaries(*m_world.m_collection, mediator, input, at(1.5f, 1.5f),
                                                           zvSimdReal(0.2f)));
}

// A point by a wall resolved under each heap request refused in turn is pushed off it or, reported as a
// failure, comes back as it was (a refused list of walls gave back the point unresolved as a success).
TEST_F(RoomFixture, ARefusedPenetrationResolveFailsWithThePointAsItWas)
{
    const Mediator& mediator = *m_world.m_mediator;
    const Mediator::QueryInputBase input;
    const zvVector4f point = at(0.5f, 0.1f);
    Mediator::GetClosestPointInput query(input);
    query.m_position = point;
    query.m_queryRadius = 0.4f;
    zvVector4f onMesh;
    // The face is looked up with the ordinary heap and passed in, so the requests refused below
    // belong to the resolve and not to this query.
    const zvaiPackedKey face = mediator.getClosestPoint(query, onMesh);
    ASSERT_NE(ZVAI_INVALID_PACKED_KEY, face);
    bool refusedPastTheEnd = false;
    for (int refuse = 0; !refusedPastTheEnd; ++refuse)
    {
        SCOPED_TRACE(::testing::Message() << "request " << refuse);
        zvTest::MessageCapture capture;
        zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
        refusing.m_refuse = refuse;
        // Neither the input point nor the resolved one, so an output that was never written shows
        // up in the checks below.
        zvVector4f out(9.0f, 9.0f, 9.0f);
        zvResult result = ZV_FAILURE;
        {
            zvTest::ScopedHeap heap(refusing);
            result = zvaiNavMeshUtils::resolveEdgePenetrations(*m_world.m_collection, mediator, input, point, face,
                                                               zvSimdReal(0.2f), out);
        }
        refusedPastTheEnd = refusing.m_count <= refuse;
        // Said by the edge listing or by the box query under it.
        EXPECT_EQ(result.isFailure(), capture.hasId(0x5A1F10D4) || capture.hasId(0x5A1D0A01)) << capture.text();
        EXPECT_NEAR(0.5f, out.getComponent(0), 1e-5f);
        if (result.isFailure())
        {
            // Exact, unlike the success case: after a failure the coordinate must be the one
            // passed in, not a partly pushed one.
            EXPECT_EQ(0.1f, out.getComponent(1));
        }
        else
        {
            EXPECT_NEAR(0.2f, out.getComponent(1), 1e-5f);
        }
    }
}

// Points by a wall and clear of the walls tested under each heap request refused in turn: the one by the wall is
// never clear, the other clear or, when the box query says it was refused, not (a refused query answered clear).
TEST_F(RoomFixture, ARefusedClearanceTestIsNotClear)
{
    const Mediator& mediator = *m_world.m_mediator;
    const Mediator::QueryInputBase input;
    const zvVector4f points[2] = {at(0.5f, 0.1f), at(1.5f, 1.5f)};
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i == 0 ? "by the wall" : "clear");
        bool clear = false;
        // The first function runs the test and leaves its answer in clear; the second then judges
        // that answer along with the messages of the same run.
        const int numRefused = zvTest::underEachRefusal(
            [&]
            {
                clear = zvaiNavMeshUtils::isPointClearOfBoundaries(*m_world.m_collection, mediator, input, points[i],
                                                                   zvSimdReal(0.2f));
            },
            [&](bool refused, const zvTest::MessageCapture& capture)
            {
                const bool said = capture.hasId(0x5A1D0A01);
                // The message may appear only in a run with a refusal. A refusal without the
                // message is accepted, but the answer must then be the true one: clear for the
                // second point and not for the first.
                EXPECT_TRUE(!said || refused);
                EXPECT_EQ(clear, i == 1 && !said) << capture.text();
            });
        // Without a single refused request the checks above would have exercised only the ordinary
        // case.
        EXPECT_GT(numRefused, 0);
    }
}

TEST_F(RoomFixture, RandomClearPointsAreClearOrFail)
{
    const Mediator& mediator = *m_world.m_mediator;
    const Mediator::QueryInputBase input;
    zvPseudoRandomGenerator random(7);
    const zvAabb room = box(at(0.0f, 0.0f, -1.0f), at(3.0f, 3.0f, 1.0f));
    zvVector4f point(9.0f, 9.0f, 9.0f);
    // The last argument is the number of tries. With none the call fails and must leave the point
    // at its starting value of 9.
    EXPECT_TRUE(zvaiNavMeshUtils::findRandomClearPoint(*m_world.m_collection, &mediator, input, room,
                                                       at(0.0f, 0.0f, 1.0f), random, zvSimdReal(0.3f), point, 0)
                    .isFailure());
    EXPECT_FLOAT_EQ(9.0f, point.getComponent(0));
    // Points at least 0.3 from the walls fill a square of 2.4 by 2.4, or 64 percent of the 3 x 3
    // room, so fifty tries leave ample margin for finding one.
    ASSERT_TRUE(zvaiNavMeshUtils::findRandomClearPoint(*m_world.m_collection, &mediator, input, room,
                                                       at(0.0f, 0.0f, 1.0f), random, zvSimdReal(0.3f), point, 50)
                    .isSuccess());
    EXPECT_TRUE(
        zvaiNavMeshUtils::isPointClearOfBoundaries(*m_world.m_collection, mediator, input, point, zvSimdReal(0.3f)));
    // The box reaches from -1 to 1 in height, but the point has to lie on the mesh, at z = 0.
    EXPECT_NEAR(0.0f, point.getComponent(2), 1e-6f);

    zvTest::MessageCapture capture;
    EXPECT_TRUE(zvaiNavMeshUtils::findRandomClearPoint(*m_world.m_collection, ZV_NULL, input, room,
                                                       at(0.0f, 0.0f, 1.0f), random, zvSimdReal(0.3f), point, 5)
                    .isFailure());
    EXPECT_TRUE(capture.hasId(0x05465453));
    zvAabb inverted;
    // An emptied box has its minimum above its maximum, so there is no range to draw from; the
    // call must report that and fail.
    inverted.setEmpty();
    EXPECT_TRUE(zvaiNavMeshUtils::findRandomClearPoint(*m_world.m_collection, &mediator, input, inverted,
                                                       at(0.0f, 0.0f, 1.0f), random, zvSimdReal(0.3f), point, 5)
                    .isFailure());
    EXPECT_TRUE(capture.hasId(0x05465454));
}

// The edges in a box, listed after an entry already held, with each heap block refused in turn:
// the whole list, or, reported, the list as it was (a refused growth left edges out unsaid).
// A refused face query of the mediator still finds no face, unsaid.
TEST_F(RoomFixture, ARefusedEdgeListIsWholeOrAsItWas)
{
    const Mediator& mediator = *m_world.m_mediator;
    const zvaiNavMeshInstance& instance = *m_world.m_collection->m_instances[0].m_instancePtr;
    const zvAabb room = box(at(-0.1f, -0.1f, -0.1f), at(3.1f, 3.1f, 0.1f));
    // Edge 35 is 8 * 4 + 3, the last edge of the last face. Holding an entry beforehand shows
    // whether a failed call also preserves what the caller had already gathered.
    const zvaiNavMeshUtils::FaceEdgeKeyPair held = {zvaiGetPackedKey(0, 8), zvaiGetPackedKey(0, 35)};
    zvArray<zvaiNavMeshUtils::FaceEdgeKeyPair> all;
    all.pushBack(held);
    ASSERT_TRUE(zvaiNavMeshUtils::getEdgesOverlappingAabbInInstance(instance, mediator, Mediator::QueryInputBase(),
                                                                    room, all)
                    .isSuccess());
    // The room has 24 distinct unit sides, 12 along each axis. Counting the held entry, the list
    // must have more than 24 entries to cover them.
    ASSERT_GT(all.getSize(), 24);
    // Order matters as well as content, since both runs list the same box in the same mesh.
    const auto same = [](const zvArray<zvaiNavMeshUtils::FaceEdgeKeyPair>& a,
                         const zvArray<zvaiNavMeshUtils::FaceEdgeKeyPair>& b)
    {
        if (a.getSize() != b.getSize())
            return false;
        for (int i = 0; i < a.getSize(); ++i)
            if (a[i].m_faceKey != b[i].m_faceKey || a[i].m_edgeKey != b[i].m_edgeKey)
                return false;
        return true;
    };
    bool refusedPastTheEnd = false;
    for (int refuse = 0; !refusedPastTheEnd; ++refuse)
    {
        SCOPED_TRACE(::testing::Message() << "request " << refuse);
        zvArray<zvaiNavMeshUtils::FaceEdgeKeyPair> pairs;
        pairs.pushBack(held);
        zvTest::MessageCapture capture;
        zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
        refusing.m_refuse = refuse;
        zvResult result = ZV_FAILURE;
        {
            zvTest::ScopedHeap heap(refusing);
            result = zvaiNavMeshUtils::getEdgesOverlappingAabbInInstance(instance, mediator,
                                                                         Mediator::QueryInputBase(), room, pairs);
        }
        refusedPastTheEnd = refusing.m_count <= refuse;
        EXPECT_EQ(result.isFailure(), capture.hasId(0x5A1F10D4));
        // A size of 1 with success is the refused face query: no face was found, so there were no
        // edges to add. The held entry has to survive in that case as it does after a failure.
        if (result.isFailure() || pairs.getSize() == 1)
        {
            ASSERT_EQ(1, pairs.getSize());
            EXPECT_EQ(held.m_edgeKey, pairs[0].m_edgeKey);
        }
        else
        {
            EXPECT_TRUE(same(pairs, all));
        }
        pairs.clearAndDeallocate();
    }
    all.clearAndDeallocate();
}

// The walls of a face and its neighbours are gathered with no heap block of their own, so none
// can be refused (a refused list of neighbours left their walls out unsaid).
TEST_F(RoomFixture, TheNeighboursWallsNeedNoHeap)
{
    const zvaiStreamingCollection& c = *m_world.m_collection;
    const zvAabb room = box(at(-0.1f, -0.1f, -0.1f), at(3.1f, 3.1f, 0.1f));
    // Face 0 is a corner with two walls of its own; face 4, in the middle, has none, so its result
    // depends entirely on the neighbours.
    for (int f : {0, 4})
    {
        zvArray<zvVector4f> expected, out;
        expected.reserveExactly(64);
        // Reserved in advance, since growing the output would itself ask the refusing heap for a
        // block and spoil the count.
        out.reserveExactly(64);
        zvaiNavMeshUtils::getBoundariesNeighbors(c.m_instances.begin(), c.getNumInstanceInfos(),
                                                 zvaiGetPackedKey(0, f), room, ZV_NULL, ZV_NULL, at(0.5f, 0.5f),
                                                 expected);
        zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
        // Refuses the very first request. The count of zero checked below is the stronger
        // statement: no request was made at all.
        refusing.m_refuse = 0;
        {
            zvTest::ScopedHeap heap(refusing);
            zvaiNavMeshUtils::getBoundariesNeighbors(c.m_instances.begin(), c.getNumInstanceInfos(),
                                                     zvaiGetPackedKey(0, f), room, ZV_NULL, ZV_NULL, at(0.5f, 0.5f),
                                                     out);
        }
        EXPECT_EQ(0, refusing.m_count) << f;
        ASSERT_EQ(expected.getSize(), out.getSize()) << f;
        for (int i = 0; i < out.getSize(); ++i)
            EXPECT_TRUE(out[i].allExactlyEqual<3>(expected[i])) << f << " " << i;
        // Rules out two empty lists agreeing with each other.
        EXPECT_GT(out.getSize(), 0) << f;
        expected.clearAndDeallocate();
        out.clearAndDeallocate();
    }
}

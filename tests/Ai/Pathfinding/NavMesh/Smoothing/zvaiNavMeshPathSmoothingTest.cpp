/*
 * Tests how a corridor of edge keys becomes path points, mostly on unit-cell grids where the
 * answer can be worked out by hand. The fixture loads a grid into a world, lets the search find a
 * corridor, and hands that corridor to the smoothing functions. Shortcuts for straight lines and
 * paths without width are compared bit for bit with zvaiStringPulling run on the same input, and
 * lengths with an independent numeric minimum. Further tests use unreadable keys and refused
 * allocations, where a failed call must leave its output unwritten. A test has to load a world
 * before it asks for a corridor.
 */
#include <Ai/Pathfinding/NavMesh/Smoothing/zvaiNavMeshPathSmoothingUtil.h>

#include <Ai/Pathfinding/NavMesh/Smoothing/zvaiStringPulling.h>

#include <Ai/Pathfinding/NavMesh/UserEdge/zvaiUserEdgeUtils.h>
#include <Ai/Pathfinding/Utilities/LineOfSight/zvaiLineOfSightUtil.h>
#include <Ai/Pathfinding/Utilities/zvaiPathProjectionUtil.h>
#include <Ai/Pathfinding/Utilities/zvaiPathfindingTestWorld.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using zvaiTest::at;
using zvaiTest::face0;
using zvaiTest::upZ;
typedef zvaiNavMeshPathSmoothingUtil Smooth;
typedef zvaiAstarOutputParameters Out;

namespace
{
    // Declared ahead of the fixture, whose member function calls it before the definition further
    // down.
    void expectSamePoints(const zvaiPath::PathPoint* got, const zvaiPath::PathPoint* want, int count,
                          const std::string& what);

    // Holds one world at a time and deletes it in the destructor. Loading only overwrites the
    // pointer, so a test that loads again deletes the earlier world first.
    struct Corridors : public ::testing::Test
    {
        // nx has to be the number of faces in a row of the mesh, because centre derives a face's
        // position from it.
        void load(zvaiNavMesh* mesh, int nx)
        {
            m_nx = nx;
            m_world = new zvaiTest::ClearanceWorld(mesh);
            m_world->add();
        }
        void loadGrid(int nx, int ny, const std::vector<int>& holes = {})
        {
            load(zvaiTest::gridWithHoles(nx, ny, holes), nx);
        }
        /// An n by n grid with holes, its vertices moved off the lattice and bumped (drawing from random), so that
        /// portals slant and the funnel meets every kind of turn.
        void loadBumpyGrid(int n, const std::vector<int>& holes, zvPseudoRandomGenerator& random)
        {
            zvaiNavMesh* mesh = zvaiTest::gridWithHoles(n, n, holes);
            for (int v = 0; v < mesh->m_vertices.getSize(); ++v)
            {
                zvVector4f& p = mesh->m_vertices[v];
                // Each vertex moves at most 0.3 along an axis. Neighbours start 1 apart, so at
                // least 0.4 remains between them and the cells do not fold over.
                p.add(at(0.3f * random.getRandRange(-1.0f, 1.0f), 0.3f * random.getRandRange(-1.0f, 1.0f)));
                // The height comes from the vertex index, not from a random draw: vertex 3 gives
                // 15 % 7 = 1 and so 0.2. Heights run from 0 to 1.2.
                p.setComponent<2>(0.2f * float((v * 5) % 7));
            }
            load(mesh, n);
        }
        ~Corridors() override { delete m_world; }

        const Smooth::Sections& sections() const { return m_world->m_collection->m_instances; }
        // Faces are numbered row by row and holes keep their numbers. With 8 faces in a row, face
        // 19 is column 3 of row 2, so its centre is (3.5, 2.5).
        zvVector4f centre(int f) const { return at(float(f % m_nx) + 0.5f, float(f / m_nx) + 0.5f); }

        /// True when faces a and b are open and a path joins their centres.
        bool joined(const std::vector<int>& holes, int a, int b) const
        {
            // Holes are ruled out first, so the distance is asked only between open faces. A
            // distance above 1e299 stands for no route.
            return !zvaiTest::isHole(holes, a) && !zvaiTest::isHole(holes, b) &&
                   !(zvaiTest::midpointDijkstra(*m_world->m_collection, centre(a), face0(a), centre(b), face0(b)) >
                     1e299);
        }

        /// The corridor the search finds between two face centres.
        zvArray<zvaiPackedKey> corridor(int a, int b)
        {
            zvaiTest::PathRequest r;
            r.from(centre(a), a).to(centre(b), b);
            // Without this a clear line could answer the request directly; the tests want the
            // edges of a real search.
            r.m_input->m_searchParameters.m_lineOfSightFlags = zvaiNavMeshPathSearchParameters::NO_LINE_OF_SIGHT_CHECK;
            const zvaiPathfindingUtil::FindPathOutput& out = r.run(*m_world->m_collection);
            EXPECT_EQ(out.m_outputParameters.m_status, Out::SEARCH_SUCCEEDED);
            // Returned by value, because out refers to output held by the request, which ends with
            // this function.
            return out.m_visitedEdges;
        }

        // Shortens the smoothing call for the tests: normals are off, up is z and no length is
        // asked for. Points go to the array, to the block, or to both, and either may be null.
        bool pull(const zvArray<zvaiPackedKey>& edges, int a, const zvVector4f& from, const zvVector4f& to,
                  zvReal radius, bool simple, zvArray<zvaiPath::PathPoint>* array, zvaiPath::PathPoint* block = ZV_NULL,
                  int capacity = 0, bool projected = false)
        {
            return Smooth::smoothPath(sections(), edges, face0(a), from, to, projected, false, upZ(), radius, simple,
                                      array, block, capacity);
        }

        /// The straight line written into an array (when withArray) and a block of the capacity, against the puller's
        /// segment written into the same: the same answer, points and block, bit for bit. Answers the points written.
        int expectStraightLineAsPuller(const zvArray<zvaiPackedKey>& edges, zvaiPackedKey startFace,
                                       const zvVector4f& from, const zvVector4f& to, bool projected, bool normals,
                                       int capacity, bool withArray, const std::string& what)
        {
            zvArray<zvaiPath::PathPoint> got;
            // One element more than the capacity passed on. That last element shows whether the
            // call writes past the room it was given.
            std::vector<zvaiPath::PathPoint> gotBlock(size_t(capacity) + 1);
            const bool gotOk = Smooth::addStraightPath(sections(), edges, startFace, from, to, projected, normals,
                                                       upZ(), 0.3f, withArray ? &got : ZV_NULL, gotBlock.data(),
                                                       capacity);
            zvArray<zvaiPath::PathPoint> want;
            std::vector<zvaiPath::PathPoint> wantBlock(size_t(capacity) + 1);
            zvaiSectionAccessor accessor(sections().begin());
            zvaiPathPointBuffer buffer;
            buffer.setStorage(withArray ? &want : ZV_NULL, wantBlock.data(), capacity);
            zvaiStringPulling puller(&accessor, sections().getSize(), edges, startFace, from, to, projected, normals,
                                     upZ(), 0.3f, &buffer);
            // The reference result: one segment from start to goal, then finish, whose answer also
            // tells whether the block had room for everything.
            puller.addSegment(puller.makeStart(), puller.makeGoal());
            const bool wantOk = puller.finish();
            EXPECT_EQ(gotOk, wantOk) << what;
            EXPECT_EQ(got.getSize(), want.getSize()) << what;
            // The shorter size bounds the loop, so differing sizes are reported above without
            // reading past either array.
            expectSamePoints(got.begin(), want.begin(), zvMin2(got.getSize(), want.getSize()), what);
            // The block past its capacity must stay untouched, as the puller leaves it.
            expectSamePoints(gotBlock.data(), wantBlock.data(), capacity + 1, what + " block");
            // Without an array the buffer's own counter is used. It also counts points that no
            // longer fitted the block, so a block of 40 can still answer 71.
            return withArray ? got.getSize() : buffer.m_numAdded;
        }

        int m_nx = 0;
        zvaiTest::ClearanceWorld* m_world = ZV_NULL;
    };

    /// The identifiers and texts of the captured reports, without their source positions and stack traces.
    std::string reports(const zvTest::MessageCapture& capture)
    {
        std::string out;
        for (const std::string& line : capture.lines())
        {
            const size_t from = line.find("[0x");
            if (from != std::string::npos)
            {
                out += line.substr(from, line.find("Stack trace", from) - from) + "\n";
            }
        }
        return out;
    }

    /// Bit for bit: positions, normals, sections, user data and flags.
    void expectSamePoints(const zvaiPath::PathPoint* got, const zvaiPath::PathPoint* want, int count,
                          const std::string& what)
    {
        for (int i = 0; i < count; ++i)
        {
            // Bytes are compared, not values, so 0 and -0 count as different and the fourth
            // component is included.
            EXPECT_EQ(std::memcmp(&got[i].m_position, &want[i].m_position, sizeof(zvVector4f)), 0) << what << " " << i;
            EXPECT_EQ(std::memcmp(&got[i].m_normal, &want[i].m_normal, sizeof(zvVector4f)), 0) << what << " " << i;
            EXPECT_EQ(got[i].m_sectionId, want[i].m_sectionId) << what << " " << i;
            EXPECT_EQ(got[i].m_userEdgeData, want[i].m_userEdgeData) << what << " " << i;
            EXPECT_EQ(got[i].m_flags, want[i].m_flags) << what << " " << i;
        }
    }

    void expectSamePoints(const zvArray<zvaiPath::PathPoint>& got, const zvArray<zvaiPath::PathPoint>& want,
                          const std::string& what)
    {
        // The assertion leaves this function when the sizes differ, before the loop could read
        // past the shorter array.
        ASSERT_EQ(got.getSize(), want.getSize()) << what;
        expectSamePoints(got.begin(), want.begin(), got.getSize(), what);
    }

    /// The shortest polyline through the portals by coordinate descent on the portal parameters;
    /// the problem is convex, so sweeps of exact one-dimensional minimisations converge.
    double bruteForceThroughPortals(const zvaiStreamingCollection& collection, const zvArray<zvaiPackedKey>& edges,
                                    const zvVector4f& from, const zvVector4f& to)
    {
        zvaiSectionAccessor accessor(collection);
        const int n = edges.getSize();
        std::vector<double> ax(n), ay(n), bx(n), by(n), t(n, 0.5);
        for (int i = 0; i < n; ++i)
        {
            zvVector4f a;
            zvVector4f b;
            const zvaiNavMesh::EdgeData* data;
            accessor.getEdgePointsWorldByKey(edges[i], a, b, data);
            ax[i] = a.getComponent<0>();
            ay[i] = a.getComponent<1>();
            bx[i] = b.getComponent<0>();
            by[i] = b.getComponent<1>();
        }
        // Index -1 means the start and n the goal, so the callers need no special case for the
        // first and last portal. The parameter is ignored for those two, which is why 0.0 is
        // passed for them.
        auto point = [&](int i, double s, double& x, double& y)
        {
            if (i < 0)
            {
                x = from.getComponent<0>();
                y = from.getComponent<1>();
            }
            else if (i >= n)
            {
                x = to.getComponent<0>();
                y = to.getComponent<1>();
            }
            else
            {
                x = ax[i] + s * (bx[i] - ax[i]);
                y = ay[i] + s * (by[i] - ay[i]);
            }
        };
        // Moving point i changes just the two pieces that meet in it, so their sum is all that has
        // to be minimised.
        auto local = [&](int i, double s)
        {
            double px, py, qx, qy, nx, ny;
            point(i - 1, i > 0 ? t[i - 1] : 0.0, px, py);
            point(i, s, qx, qy);
            point(i + 1, i + 1 < n ? t[i + 1] : 0.0, nx, ny);
            return std::hypot(qx - px, qy - py) + std::hypot(nx - qx, ny - qy);
        };
        for (int sweep = 0; sweep < 400; ++sweep)
        {
            for (int i = 0; i < n; ++i)
            {
                double lo = 0.0, hi = 1.0;
                // Each step keeps two thirds of the interval, so 80 steps shrink it from 1 to
                // about 8e-15.
                for (int k = 0; k < 80; ++k)
                {
                    // The interval 0 to 1 is probed at 1/3 and 2/3. If the first probe is shorter,
                    // the minimum cannot lie beyond the second and hi becomes 2/3; otherwise lo
                    // becomes 1/3. Both conditions depend on the probes alone, so they agree on
                    // which bound is replaced.
                    const double m1 = lo + (hi - lo) / 3.0, m2 = hi - (hi - lo) / 3.0;
                    (local(i, m1) < local(i, m2) ? hi : lo) = local(i, m1) < local(i, m2) ? m2 : m1;
                }
                t[i] = 0.5 * (lo + hi);
            }
        }
        double length = 0.0;
        // n portals split the line into n + 1 pieces, hence the inclusive bound.
        for (int i = 0; i <= n; ++i)
        {
            double px, py, qx, qy;
            point(i - 1, i > 0 ? t[i - 1] : 0.0, px, py);
            point(i, i < n ? t[i] : 0.0, qx, qy);
            length += std::hypot(qx - px, qy - py);
        }
        return length;
    }
} // namespace

TEST_F(Corridors, AnEmptyCorridorGivesStartGoalAndTheTerminator)
{
    loadGrid(1, 1);
    const zvArray<zvaiPackedKey> none;
    // Exactly enough room: start, goal and the terminator.
    zvaiPath::PathPoint block[3];
    EXPECT_TRUE(pull(none, 0, at(0.2f, 0.2f), at(0.8f, 0.7f), 0.0f, false, ZV_NULL, block, 3));
    EXPECT_EQ(block[0].m_flags, zvaiPath::EDGE_TYPE_SEGMENT_START);
    EXPECT_EQ(block[1].m_flags, zvaiPath::EDGE_TYPE_SEGMENT_END);
    EXPECT_TRUE(block[2].isTerminator());
    EXPECT_EQ(block[0].m_sectionId, 0);

    // The simple smoother: flags 0, both in the start face's section.
    zvArray<zvaiPath::PathPoint> simple;
    EXPECT_TRUE(pull(none, 0, at(0.2f, 0.2f), at(0.8f, 0.7f), 0.0f, true, &simple));
    ASSERT_EQ(simple.getSize(), 2);
    EXPECT_EQ(simple[0].m_flags, 0);
    EXPECT_EQ(simple[1].m_flags, 0);
    EXPECT_EQ(simple[1].m_sectionId, 0);
}

// A block has to hold the points and a terminator for the call to succeed, and the simple smoother
// asks for one element more than that.
TEST_F(Corridors, BlockRoomDecidesTheResult)
{
    loadGrid(3, 1);
    const zvArray<zvaiPackedKey> edges = corridor(0, 2);
    ASSERT_EQ(edges.getSize(), 2);
    const zvVector4f a = centre(0);
    const zvVector4f b = centre(2);
    // String puller: start and goal (a straight corridor). Simple smoother: one point per portal too.
    struct Case
    {
        bool simple;
        int points;
    } cases[] = {{false, 2}, {true, 4}};
    // With room for the points plus one, the puller succeeds (3 elements) while the simple
    // smoother fails (5 elements), although both have written the terminator. With room for the
    // points alone both fail, and with two to spare both succeed.
    for (const Case& c : cases)
    {
        std::vector<zvaiPath::PathPoint> block(c.points + 1);
        const bool roomForTerminator = pull(edges, 0, a, b, 0.0f, c.simple, ZV_NULL, block.data(), c.points + 1);
        EXPECT_EQ(roomForTerminator, !c.simple) << c.simple;
        EXPECT_TRUE(block[c.points].isTerminator()) << c.simple;
        std::vector<zvaiPath::PathPoint> exact(c.points);
        EXPECT_FALSE(pull(edges, 0, a, b, 0.0f, c.simple, ZV_NULL, exact.data(), c.points)) << c.simple;
        std::vector<zvaiPath::PathPoint> roomy(c.points + 2);
        EXPECT_TRUE(pull(edges, 0, a, b, 0.0f, c.simple, ZV_NULL, roomy.data(), c.points + 2)) << c.simple;
        EXPECT_EQ(roomy[c.points].m_sectionId, -1) << c.simple;
    }
}

// The straight line from 0.5 to 2.5 crosses the edges at x 1 and x 2. With projection each
// crossing becomes a point with flags 0 between start and goal, four points in all.
TEST_F(Corridors, ProjectionAddsAPointOnEveryCrossedEdge)
{
    loadGrid(3, 1);
    const zvArray<zvaiPackedKey> edges = corridor(0, 2);
    zvArray<zvaiPath::PathPoint> points;
    EXPECT_TRUE(pull(edges, 0, centre(0), centre(2), 0.0f, false, &points, ZV_NULL, 0, true));
    ASSERT_EQ(points.getSize(), 4);
    EXPECT_EQ(points[1].m_flags, 0);
    EXPECT_EQ(points[2].m_flags, 0);
    EXPECT_NEAR(points[1].m_position.getComponent<0>(), 1.0f, 1e-5f);
    EXPECT_NEAR(points[2].m_position.getComponent<0>(), 2.0f, 1e-5f);
}

TEST_F(Corridors, TheStraightLineIsThePullersSegmentBitForBit)
{
    // A bumpy grid with holes: projection lifts the crossings and every face has its own normal.
    const int n = 8;
    // The holes come from a seeded generator, so the same grid and the same face pairs are met on
    // every run.
    const std::vector<int> holes = zvaiTest::randomHoles(n, n, 5);
    zvaiNavMesh* mesh = zvaiTest::gridWithHoles(n, n, holes);
    for (int v = 0; v < mesh->m_vertices.getSize(); ++v)
    {
        mesh->m_vertices[v].setComponent<2>(0.15f * float((v * 7) % 5));
    }
    load(mesh, n);
    zvPseudoRandomGenerator random(4);
    int compared = 0;
    int crossings = 0;
    for (int k = 0; k < 40; ++k)
    {
        const int a = random.getRandChar(n * n);
        const int b = random.getRandChar(n * n);
        if (!joined(holes, a, b))
        {
            continue;
        }
        const zvArray<zvaiPackedKey> edges = corridor(a, b);
        zvVector4f local0 = centre(a);
        zvVector4f local1 = centre(b);
        // Offsets up to 0.3 from the centre of a unit cell keep both ends inside their faces.
        local0.add(at(0.3f * random.getRandRange(-1.0f, 1.0f), 0.3f * random.getRandRange(-1.0f, 1.0f)));
        local1.add(at(0.3f * random.getRandRange(-1.0f, 1.0f), 0.3f * random.getRandRange(-1.0f, 1.0f)));
        // The three bits of mode switch projection, normals and the moved section independently;
        // mode 5 is projected and moved without normals.
        for (int mode = 0; mode < 8; ++mode)
        {
            const bool projected = (mode & 1) != 0;
            const bool normals = (mode & 2) != 0;
            // A section off the identity reads its portals through the transform.
            const bool moved = (mode & 4) != 0;
            const zvVector4f shift = moved ? zvVector4f(0.37f, -0.21f, 0.13f, 0.0f) : at(0.0f, 0.0f);
            // The section and both ends move by the same shift, so the line crosses the same
            // edges, but their positions now have to go through the transform.
            m_world->section(0).getReferenceFrame().m_transform.m_translation = shift;
            zvVector4f from = local0, to = local1;
            if (moved)
            {
                from.setAdd(local0, shift);
                to.setAdd(local1, shift);
            }
            // A block one short of the points and the terminator, so the result reports the overflow too.
            const std::string what = std::to_string(a) + " -> " + std::to_string(b) + " mode " + std::to_string(mode);
            // A projected line over 5 edges writes 7 points and gets a block of 7, which leaves no
            // room for the terminator. An unprojected one writes 2 points and fits, so both
            // answers are compared.
            const int points = expectStraightLineAsPuller(edges, face0(a), from, to, projected, normals,
                                                          edges.getSize() + 2, true, what);
            crossings += projected ? points - 2 : 0;
        }
        // Put back before the next pair, because corridor asks for a path between centres that are
        // not shifted.
        m_world->section(0).getReferenceFrame().m_transform.setIdentity();
        ++compared;
    }
    // Pairs without a route are skipped, so these counts make sure that enough lines, with enough
    // crossings, were really compared.
    EXPECT_GT(compared, 8);
    EXPECT_GT(crossings, 2 * compared);
}

TEST_F(Corridors, ALongStraightLineIsThePullersSegmentBitForBit)
{
    // 70 faces in a row: the line's crossings are worked out in runs of corridor edges, the last run and the last
    // group of four short; written into an array and a block, or a block alone that is full before the goal.
    loadGrid(70, 1);
    const zvArray<zvaiPackedKey> edges = corridor(0, 69);
    ASSERT_EQ(edges.getSize(), 69);
    const zvVector4f from = zvVector4f(0.2f, 0.15f, 0.0f, 0.0f);
    const zvVector4f to = zvVector4f(69.7f, 0.85f, 0.0f, 0.0f);
    for (const bool projected : {false, true})
    {
        for (const bool withArray : {true, false})
        {
            // The projected line has 71 points: 72 also holds the terminator, 71 holds just the
            // points, and 40 runs full on the way.
            for (const int capacity : {71, 72, 40})
            {
                const std::string what = std::string(projected ? "projected" : "flat") +
                                         (withArray ? ", array and block of " : ", block of ") +
                                         std::to_string(capacity);
                const int points =
                    expectStraightLineAsPuller(edges, face0(0), from, to, projected, false, capacity, withArray, what);
                // 69 crossings plus start and goal make 71, or 2 without projection. The count is
                // the same for each capacity, since points past the block are still counted.
                EXPECT_EQ(points, projected ? 71 : 2) << what;
            }
        }
    }
}

TEST_F(Corridors, ALineOfSightPathIsTheStraightLineOverItsWalkedEdgesBitForBit)
{
    // The walk hands its edges' ends to the straight path: on and off the identity, with and without a width (which
    // walks face by face), over a bumpy grid and a 200-face row, whose ends outgrow the request's in-place room.
    struct Floor
    {
        int m_nx, m_ny;
        std::vector<std::pair<int, int>> m_pairs;
    };
    const Floor floors[] = {{8, 8, {{0, 63}, {7, 56}, {9, 54}, {3, 60}, {16, 23}}}, {200, 1, {{0, 199}, {3, 150}}}};
    int lines = 0;
    for (const Floor& floor : floors)
    {
        zvaiNavMesh* mesh = zvaiTest::gridWithHoles(floor.m_nx, floor.m_ny, {});
        for (int v = 0; v < mesh->m_vertices.getSize(); ++v)
        {
            mesh->m_vertices[v].setComponent<2>(0.15f * float((v * 7) % 5));
        }
        // The second floor replaces the first world. In the first round the pointer is still null,
        // and deleting null does nothing.
        delete m_world;
        load(mesh, floor.m_nx);
        for (const bool moved : {false, true})
        {
            const zvVector4f shift = moved ? zvVector4f(0.37f, -0.21f, 0.13f, 0.0f) : at(0.0f, 0.0f);
            m_world->section(0).getReferenceFrame().m_transform.m_translation = shift;
            for (const zvReal diameter : {0.0f, 0.2f})
            {
                for (const std::pair<int, int>& ab : floor.m_pairs)
                {
                    zvVector4f from, to;
                    from.setAdd(centre(ab.first), shift);
                    to.setAdd(centre(ab.second), shift);
                    // Moves the start off its face centre, so the line does not simply join two
                    // centres.
                    from.add(at(0.1f, 0.05f));
                    const std::string what = std::to_string(floor.m_nx) + ": " + std::to_string(ab.first) + " -> " +
                                             std::to_string(ab.second) + (moved ? " moved" : "") + " diameter " +
                                             std::to_string(diameter);
                    zvaiTest::PathRequest r;
                    r.from(from, ab.first).to(to, ab.second);
                    r.m_input->m_agentInfo.m_diameter = diameter;
                    const zvaiPathfindingUtil::FindPathOutput& out = r.run(*m_world->m_collection);
                    ASSERT_EQ(out.m_outputParameters.m_status, Out::SEARCH_SUCCEEDED) << what;
                    // A nonzero iteration count means that a search ran, so its edges need not lie
                    // on a straight line.
                    if (out.m_outputParameters.m_numIterations != 0)
                    {
                        // The line was not clear: searched, not walked.
                        continue;
                    }
                    const zvArray<zvaiPackedKey>& edges = out.m_visitedEdges;

                    // The walk's ends are the mesh's, two an edge in its order.
                    zvaiLineOfSightUtil::LineOfSightInput sight;
                    // Repeats the request's ends, faces and diameter, so this walk should cross
                    // the very edges the request reported.
                    sight.m_startPoint = from;
                    sight.m_goalPoint = to;
                    sight.m_startFaceKey = face0(ab.first);
                    sight.m_goalFaceKey = face0(ab.second);
                    sight.m_up = upZ();
                    sight.m_agentInfo.m_diameter = diameter;
                    zvArray<zvUint32> walked;
                    zvArray<zvVector4f> ends;
                    zvReal length = 0.0f;
                    ASSERT_TRUE(zvaiLineOfSightUtil::checkLineOfSightEdges(sections().begin(), sight, walked, length,
                                                                           ZV_NULL, &ends))
                        << what;
                    // Both sizes are asserted before the loop, which indexes walked edges and
                    // their ends by the same i: edge i owns ends 2i and 2i + 1.
                    ASSERT_EQ(walked.getSize(), edges.getSize()) << what;
                    ASSERT_EQ(ends.getSize(), 2 * edges.getSize()) << what;
                    const zvaiNavMeshInstance& instance = m_world->section(0);
                    for (int i = 0; i < edges.getSize(); ++i)
                    {
                        const zvaiNavMesh::Edge& edge = instance.getEdge(int(zvaiGetIndexFromPacked(edges[i])));
                        zvVector4f a, b;
                        instance.getVertexPositionWorld(edge.m_a, a);
                        instance.getVertexPositionWorld(edge.m_b, b);
                        // Only x, y and z are compared; the fourth component is left out.
                        EXPECT_EQ(std::memcmp(&a, &ends[2 * i], 3 * sizeof(zvReal)), 0) << what << " edge " << i;
                        EXPECT_EQ(std::memcmp(&b, &ends[2 * i + 1], 3 * sizeof(zvReal)), 0) << what << " edge " << i;
                    }

                    // The request's path is the straight line read from the mesh.
                    zvArray<zvaiPath::PathPoint> want;
                    // The radius is half the diameter, so 0.2 becomes 0.1. Projection is on, which
                    // puts a point on each crossed edge: 5 edges give 7 points.
                    ASSERT_TRUE(Smooth::addStraightPath(sections(), edges, face0(ab.first), from, to, true, false,
                                                        upZ(), 0.5f * diameter, &want, ZV_NULL, 0))
                        << what;
                    ASSERT_EQ(out.m_pathOut.getSize(), want.getSize()) << what;
                    EXPECT_EQ(want.getSize(), edges.getSize() + 2) << what;
                    expectSamePoints(out.m_pathOut.begin(), want.begin(), want.getSize(), what);
                    ++lines;
                }
            }
        }
        m_world->section(0).getReferenceFrame().m_transform.setIdentity();
    }
    // Seven pairs, two placements and two diameters give 28 requests, some of which are searched.
    // At least 16 must have been answered by the line, or the test would show little.
    EXPECT_GE(lines, 16);
}

TEST_F(Corridors, WithoutWidthThePathIsThePullersBitForBit)
{
    // A bumpy grid with holes, the ends on the face centres (where portal ends tie) or off them; every option of
    // the path, a block one short of it, and corridors with a key that cannot be read (nothing written, the same
    // reports).
    const int n = 12;
    const std::vector<int> holes = zvaiTest::randomHoles(n, n, 17);
    zvPseudoRandomGenerator random(12);
    loadBumpyGrid(n, holes, random);
    int compared = 0;
    int bent = 0;
    int failed = 0;
    for (int k = 0; k < 150; ++k)
    {
        const int a = random.getRandChar(n * n);
        const int b = random.getRandChar(n * n);
        if (!joined(holes, a, b))
        {
            continue;
        }
        zvArray<zvaiPackedKey> edges = corridor(a, b);
        zvVector4f from = centre(a);
        zvVector4f to = centre(b);
        // Even rounds keep both ends on the centres. Odd rounds move them inside their cells and
        // lift the start by 0.3 as well.
        if (k % 2 == 1)
        {
            from.add(at(0.2f * random.getRandRange(-1.0f, 1.0f), 0.2f * random.getRandRange(-1.0f, 1.0f), 0.3f));
            to.add(at(0.2f * random.getRandRange(-1.0f, 1.0f), 0.2f * random.getRandRange(-1.0f, 1.0f)));
        }
        // Every third corridor gets a bad key: a section not loaded, an edge past the end, or none.
        if (k % 3 == 2 && !edges.isEmpty())
        {
            const zvaiPackedKey bad[3] = {zvaiGetPackedKey(5, 1), zvaiGetPackedKey(0, 1 << 20),
                                          ZVAI_INVALID_PACKED_KEY};
            // k runs through the three bad keys in turn: k 2 takes the first, 5 the second, 8 the
            // third, and 11 the first again. The position in the corridor is random, so the key
            // can come early or late.
            edges[random.getRandChar(edges.getSize())] = bad[k % 9 / 3];
        }
        for (int mode = 0; mode < 4; ++mode)
        {
            const bool projected = (mode & 1) != 0;
            const bool normals = (mode & 2) != 0;
            // Enough for a point on each edge plus start and goal, but not for a terminator after
            // them.
            const int capacity = edges.getSize() + 2;
            const std::string what = std::to_string(a) + " -> " + std::to_string(b) + " mode " + std::to_string(mode);
            zvArray<zvaiPath::PathPoint> got;
            std::vector<zvaiPath::PathPoint> gotBlock(capacity);
            // A length no path can have, so a call that does not write it shows up in the
            // comparison.
            zvReal gotLength = -1.0f;
            zvTest::MessageCapture gotCapture;
            const bool gotOk = Smooth::smoothPath(sections(), edges, face0(a), from, to, projected, normals, upZ(),
                                                  0.0f, false, &got, gotBlock.data(), capacity, &gotLength);
            // The reports of the first run are saved and the capture cleared, so that the puller's
            // reports are collected alone and the two texts can be compared.
            const std::string gotText = reports(gotCapture);
            gotCapture.clear();

            zvArray<zvaiPath::PathPoint> want;
            std::vector<zvaiPath::PathPoint> wantBlock(capacity);
            zvaiSectionAccessor accessor(sections().begin());
            zvaiPathPointBuffer buffer;
            buffer.setStorage(&want, wantBlock.data(), capacity);
            bool wantOk;
            {
                zvaiStringPulling puller(&accessor, sections().getSize(), edges, face0(a), from, to, projected, normals,
                                         upZ(), 0.0f, &buffer);
                wantOk = puller.stringPull();
            }
            EXPECT_EQ(gotText, reports(gotCapture)) << what;
            failed += gotText.empty() ? 0 : 1;
            EXPECT_EQ(gotOk, wantOk) << what;
            EXPECT_EQ(gotLength, buffer.m_length.getReal()) << what;
            expectSamePoints(got, want, what);
            expectSamePoints(gotBlock.data(), wantBlock.data(), capacity, what + " block");
            // Counted in mode 0 only: without projection more than two points mean a bend, while
            // projection adds a point for each crossed edge.
            bent += mode == 0 && got.getSize() > 2 ? 1 : 0;
        }
        ++compared;
    }
    // The random pairs and keys must have produced enough compared corridors, bent paths and
    // reported failures for the comparison to mean something.
    EXPECT_GT(compared, 15);
    EXPECT_GT(bent, 3);
    EXPECT_GT(failed, 3);
}

TEST_F(Corridors, TheSimpleSmootherKeepsAStraightCorridorOnItsLine)
{
    loadGrid(5, 1);
    const zvArray<zvaiPackedKey> edges = corridor(0, 4);
    zvArray<zvaiPath::PathPoint> points;
    // The line rises from 0.3 to 0.7 over a length of 4. Five faces have four edges between them,
    // so start and goal included there are six points.
    EXPECT_TRUE(pull(edges, 0, at(0.5f, 0.3f), at(4.5f, 0.7f), 0.0f, true, &points));
    ASSERT_EQ(points.getSize(), 6);
    for (int i = 1; i < 5; ++i)
    {
        const float x = points[i].m_position.getComponent<0>();
        // The expected height on the line is 0.35 at the first edge (x 1) and 0.65 at the last (x
        // 4).
        EXPECT_NEAR(points[i].m_position.getComponent<1>(), 0.3f + 0.4f * (x - 0.5f) / 4.0f, 1e-3f) << i;
    }
}

TEST_F(Corridors, AroundACornerTheSimpleSmootherStaysNearTheShortestPath)
{
    // An L: along the bottom row, then up the last column.
    loadGrid(3, 3, {3, 4, 6, 7});
    const zvArray<zvaiPackedKey> edges = corridor(0, 8);
    zvArray<zvaiPath::PathPoint> simple;
    zvArray<zvaiPath::PathPoint> pulled;
    EXPECT_TRUE(pull(edges, 0, centre(0), centre(8), 0.0f, true, &simple));
    EXPECT_TRUE(pull(edges, 0, centre(0), centre(8), 0.0f, false, &pulled));
    // The string puller bends at the inner corner (2, 1) only.
    ASSERT_EQ(pulled.getSize(), 4);
    EXPECT_TRUE(pulled[1].m_position.allEqual<3>(at(2.0f, 1.0f), zvSimdReal(1e-5f)));
    const zvReal shortest = zvaiTest::polylineLength(pulled);
    // The pulled path, about 1.58 + 1.58 = 3.16 long, is the lower bound, less a little for
    // rounding. The simple path may be at most 5 percent longer, about 3.32.
    EXPECT_GE(zvaiTest::polylineLength(simple), shortest - 1e-4f);
    EXPECT_LE(zvaiTest::polylineLength(simple), 1.05f * shortest);
}

TEST_F(Corridors, WithARadiusTheCornerIsPassedOnItsTangentPoints)
{
    // The L again: the path bends round the boundary vertex (2, 1) at the radius, touching the circle
    // about it where the lines from the start and from the goal are tangent to it.
    loadGrid(3, 3, {3, 4, 6, 7});
    const zvArray<zvaiPackedKey> edges = corridor(0, 8);
    const zvReal radius = 0.2f;
    zvArray<zvaiPath::PathPoint> points;
    ASSERT_TRUE(pull(edges, 0, centre(0), centre(8), radius, false, &points));
    ASSERT_EQ(points.getSize(), 4);
    const zvVector4f corner = at(2.0f, 1.0f);
    // The tangent point at index 1 belongs to the line from the start, the one at index 2 to the
    // line to the goal.
    const zvVector4f viewers[2] = {centre(0), centre(8)};
    for (int k = 0; k < 2; ++k)
    {
        const zvVector4f& p = points[1 + k].m_position;
        zvVector4f toCorner;
        toCorner.setSub(corner, p);
        zvVector4f toViewer;
        toViewer.setSub(viewers[k], p);
        // A tangent point lies at the radius from the corner, and there the direction to the
        // corner is perpendicular to the direction to the viewer, so their dot product is 0.
        EXPECT_NEAR(toCorner.length<3>().getReal(), radius, 1e-4f) << k;
        EXPECT_NEAR(toCorner.dot<3>(toViewer).getReal(), 0.0f, 1e-4f) << k;
        // On the open side of the corner, away from the hole at (1..2, 1..2).
        EXPECT_TRUE(p.getComponent<0>() > 2.0f || p.getComponent<1>() < 1.0f) << k;
    }
    // The path comes in below the corner and leaves to the right of it, which fixes the order of
    // the two points.
    EXPECT_LT(points[1].m_position.getComponent<1>(), 1.0f);
    EXPECT_GT(points[2].m_position.getComponent<0>(), 2.0f);
    // Start and end flags alternate over the two segments: 4 opens a segment and 8 closes it.
    const zvUint8 flags[4] = {4, 8, 4, 8};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(points[i].m_flags, flags[i]) << i;
    }
}

TEST_F(Corridors, SeededCorridorsPullToTheShortestPolyline)
{
    const int n = 10;
    const std::vector<int> holes = zvaiTest::randomHoles(n, n, 21);
    loadGrid(n, n, holes);
    zvPseudoRandomGenerator random(9);
    int checked = 0;
    // No funnel invariant may break on the way.
    zvTest::MessageCapture capture;
    for (int k = 0; k < 30; ++k)
    {
        const int a = random.getRandChar(n * n);
        const int b = random.getRandChar(n * n);
        if (!joined(holes, a, b))
        {
            continue;
        }
        const zvArray<zvaiPackedKey> edges = corridor(a, b);
        zvArray<zvaiPath::PathPoint> points;
        ASSERT_TRUE(pull(edges, a, centre(a), centre(b), 0.0f, false, &points));
        const double reference = bruteForceThroughPortals(*m_world->m_collection, edges, centre(a), centre(b));
        // The tolerance grows with the length: 12 allows 0.0012, while lengths below 1 still get
        // 1e-4.
        EXPECT_NEAR(zvaiTest::polylineLength(points), reference, 1e-4 * zvMax2(reference, 1.0)) << a << " -> " << b;

        zvArray<zvaiPath::PathPoint> wide;
        ASSERT_TRUE(pull(edges, a, centre(a), centre(b), 0.2f, false, &wide));
        // Keeping a distance from corners can only lengthen the path through the same corridor.
        EXPECT_GE(zvaiTest::polylineLength(wide), zvaiTest::polylineLength(points) - 1e-4f) << a << " -> " << b;
        // Every point lies on a face of the corridor.
        zvaiSectionAccessor accessor(*m_world->m_collection);
        for (const zvaiPath::PathPoint& p : wide)
        {
            bool onCorridor = false;
            // Index -1 stands for the start face; after it come the faces entered through each
            // edge. The loop ends at the first one that holds the point.
            for (int i = -1; i < edges.getSize() && !onCorridor; ++i)
            {
                // The opposite face is a packed key, used as a plain index here because the
                // world's single section is section 0.
                const int f = i < 0 ? a : int(accessor.getEdgeByKey(edges[i]).m_oppositeFace);
                const float x = p.m_position.getComponent<0>() - float(f % n);
                const float y = p.m_position.getComponent<1>() - float(f / n);
                // The face's column and row were subtracted above, so the point is on the face
                // when both values lie in 0 to 1, with a little slack for points on a border.
                onCorridor = x >= -1e-4f && x <= 1.0001f && y >= -1e-4f && y <= 1.0001f;
            }
            EXPECT_TRUE(onCorridor) << a << " -> " << b;
        }
        ++checked;
    }
    EXPECT_GT(checked, 8);
    EXPECT_EQ(capture.text(), "");
}

// The hole cuts the row in two, so the user edge is the one way across. The path has to go to it,
// jump and continue from the landing side, whichever smoother writes it.
TEST_F(Corridors, AUserEdgeIsPassedAsAForcedWaypoint)
{
    // Three faces in a row, the middle one a hole; a user edge jumps from face 0 to face 2.
    loadGrid(3, 1, {1});
    zvaiUserEdgeUtils::UserEdgePair pair;
    // Points 0 and 1 lie on the near side, 2 and 3 on the far side in the opposite direction.
    // Their y values therefore mirror each other: 1 faces 2 and 0 faces 3.
    pair.setPoint(0, at(0.5f, 0.25f));
    pair.setPoint(1, at(0.5f, 0.75f));
    pair.setPoint(2, at(2.5f, 0.75f));
    pair.setPoint(3, at(2.5f, 0.25f));
    pair.m_instanceUidA = m_world->section(0).getSectionUid();
    pair.m_instanceUidB = pair.m_instanceUidA;
    pair.m_faceA = 0;
    pair.m_faceB = 2;
    pair.m_userDataA = 11;
    pair.m_userDataB = 22;
    pair.m_direction = zvaiUserEdgeUtils::USER_EDGE_BIDIRECTIONAL;
    // The pair has to be in the collection before the request runs; without it face 2 cannot be
    // reached.
    zvaiUserEdgeUtils::addUserEdgePair(*m_world->m_collection, pair, zvaiUserEdgeUtils::UpdateParameters());

    zvaiTest::PathRequest r;
    r.from(at(0.2f, 0.5f), 0).to(at(2.8f, 0.5f), 2);
    r.m_input->m_searchParameters.m_lineOfSightFlags = zvaiNavMeshPathSearchParameters::NO_LINE_OF_SIGHT_CHECK;
    r.m_input->m_searchParameters.m_simpleRadiusThreshold = -1.0f;
    r.m_input->m_searchParameters.m_outputPathFlags = zvaiNavMeshPathSearchParameters::OUTPUT_PATH_SMOOTHED;
    const zvaiPathfindingUtil::FindPathOutput& out = r.run(*m_world->m_collection);
    ASSERT_EQ(out.m_outputParameters.m_status, Out::SEARCH_SUCCEEDED);
    // The jump counts as one crossed edge, although it passes over a whole face.
    ASSERT_EQ(out.m_visitedEdges.getSize(), 1);
    // Start to the edge, its cost once, landing edge to the goal.
    const zvReal cost =
        m_world->section(0).getEdge(int(zvaiGetIndexFromPacked(out.m_visitedEdges[0]))).m_userEdgeCost.getReal();
    // The walk from x 0.2 to 0.5 and from 2.5 to 2.8 is 0.3 each, and the edge's own cost stands
    // in for the gap between them.
    EXPECT_NEAR(out.m_outputParameters.m_pathLength, 0.3f + cost + 0.3f, 1e-4f);
    ASSERT_EQ(out.m_pathOut.getSize(), 4);
    // The jump point closes the first segment and opens the user edge, and the landing point does
    // the reverse, so each carries two flags along with the user data of its own side.
    EXPECT_EQ(out.m_pathOut[1].m_flags, zvaiPath::EDGE_TYPE_SEGMENT_END | zvaiPath::EDGE_TYPE_USER_START);
    EXPECT_EQ(out.m_pathOut[2].m_flags, zvaiPath::EDGE_TYPE_SEGMENT_START | zvaiPath::EDGE_TYPE_USER_END);
    EXPECT_EQ(out.m_pathOut[1].m_userEdgeData, 11u);
    EXPECT_EQ(out.m_pathOut[2].m_userEdgeData, 22u);
    EXPECT_NEAR(out.m_pathOut[1].m_position.getComponent<0>(), 0.5f, 1e-5f);
    EXPECT_NEAR(out.m_pathOut[2].m_position.getComponent<0>(), 2.5f, 1e-5f);
    // The far point mirrors the near one across the pair.
    EXPECT_NEAR(out.m_pathOut[1].m_position.getComponent<1>(), out.m_pathOut[2].m_position.getComponent<1>(), 1e-5f);

    // Without width the corridor is the puller's: it keeps the forced waypoint.
    {
        zvArray<zvaiPath::PathPoint> narrow;
        // Calls the smoother directly with no radius and compares with a puller fed the same
        // corridor. The landing side's data must still be there.
        EXPECT_TRUE(pull(out.m_visitedEdges, 0, at(0.2f, 0.5f), at(2.8f, 0.5f), 0.0f, false, &narrow));
        zvArray<zvaiPath::PathPoint> want;
        zvaiSectionAccessor accessor(sections().begin());
        zvaiPathPointBuffer buffer;
        buffer.setStorage(&want, ZV_NULL, 0);
        zvaiStringPulling puller(&accessor, sections().getSize(), out.m_visitedEdges, face0(0), at(0.2f, 0.5f),
                                 at(2.8f, 0.5f), false, false, upZ(), 0.0f, &buffer);
        EXPECT_TRUE(puller.stringPull());
        expectSamePoints(narrow, want, "user edge");
        ASSERT_EQ(narrow.getSize(), 4);
        EXPECT_EQ(narrow[2].m_userEdgeData, 22u);
    }

    // The simple smoother: flags 1 then 2 at mirrored parameters.
    zvArray<zvaiPath::PathPoint> simple;
    // This smoother writes one point for each side of the jump, flagged 1 and 2 alone, without the
    // segment bits 4 and 8.
    EXPECT_TRUE(pull(out.m_visitedEdges, 0, at(0.2f, 0.5f), at(2.8f, 0.5f), 0.0f, true, &simple));
    ASSERT_EQ(simple.getSize(), 4);
    EXPECT_EQ(simple[1].m_flags, 1);
    EXPECT_EQ(simple[2].m_flags, 2);
    EXPECT_NEAR(simple[1].m_position.getComponent<1>(), simple[2].m_position.getComponent<1>(), 1e-5f);
}

// A key that cannot be read has to fail the call and leave the output empty, even when the keys
// before it were fine. Points already worked out must not remain.
TEST_F(Corridors, ABadCorridorKeyWritesNothing)
{
    loadGrid(3, 1);
    zvArray<zvaiPackedKey> edges = corridor(0, 2);
    // Section 5 is not loaded. The bad key goes in after the search, as the search itself needs a
    // readable corridor.
    edges[1] = zvaiGetPackedKey(5, 1);
    for (bool simple : {false, true})
    {
        zvArray<zvaiPath::PathPoint> points;
        zvTest::MessageCapture capture;
        EXPECT_FALSE(pull(edges, 0, centre(0), centre(2), 0.0f, simple, &points));
        EXPECT_TRUE(points.isEmpty());
        EXPECT_TRUE(capture.contains("thisRuntimeId >= 0 && thisRuntimeId < (int) ZVAI_MAX_NUM_SECTIONS"));
    }
    // The straight line reads the corridor as it goes, and still writes nothing for it: a key of a section not
    // loaded, one past the section's edges, the invalid key, each after a key it has read.
    const zvArray<zvaiPackedKey> good = corridor(0, 2);
    // Edge indices start at 0, so the number of edges is the first index past the end.
    const int numEdges = sections()[0].m_instancePtr->getNumEdges();
    for (zvaiPackedKey bad : {zvaiGetPackedKey(5, 1), zvaiGetPackedKey(0, numEdges), ZVAI_INVALID_PACKED_KEY})
    {
        // Starts again from the readable corridor, so each round has one bad key at index 1 and a
        // good one before it.
        edges = good;
        edges[1] = bad;
        for (bool projected : {false, true})
        {
            zvArray<zvaiPath::PathPoint> points;
            zvaiPath::PathPoint block[4];
            zvTest::MessageCapture capture;
            EXPECT_FALSE(Smooth::addStraightPath(sections(), edges, face0(0), centre(0), centre(2), projected, false,
                                                 upZ(), 0.0f, &points, block, 4))
                << bad;
            EXPECT_TRUE(points.isEmpty()) << bad;
            // A point that was not written keeps its section -1, so this shows that the block was
            // left alone too.
            EXPECT_EQ(block[0].m_sectionId, -1) << bad;
            EXPECT_TRUE(capture.contains("thisRuntimeId >= 0 && thisRuntimeId < (int) ZVAI_MAX_NUM_SECTIONS")) << bad;
        }
    }
}

TEST_F(Corridors, ARefusedFunnelWritesNothing)
{
    // The L round a hole, passed at a radius: the funnel's storage comes from the heap, which refuses it.
    loadGrid(3, 3, {3, 4, 6, 7});
    // The corridor and the block are made before the refusing heap is put in place, so the
    // smoothing call is the one that meets the refusal.
    const zvArray<zvaiPackedKey> edges = corridor(0, 8);
    zvaiPath::PathPoint block[8];
    zvTest::FailingAllocator refusing(0);
    bool ok;
    {
        zvTest::ScopedHeap scope(refusing);
        ok = pull(edges, 0, centre(0), centre(8), 0.2f, false, ZV_NULL, block, 8);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(block[0].m_sectionId, -1);
    // A failed call must not keep any memory it got from this allocator.
    EXPECT_EQ(refusing.getNumBlocksInUse(), 0);
}

namespace
{
    /// Refuses the request counted m_refuse from 0 and, when m_onward, every one after it.
    class RefuseFrom : public zvTest::ForwardingAllocator
    {
    public:
        using zvTest::ForwardingAllocator::ForwardingAllocator;
        void* allocateBlock(int size) override
        {
            // Refused requests are counted too, so m_count is the number of requests made so far,
            // whatever their outcome.
            const int k = m_count++;
            return k == m_refuse || (m_onward && k > m_refuse) ? ZV_NULL : m_next.allocateBlock(size);
        }
        // A count no greater than m_refuse after a run means that the chosen request was not
        // reached. The start value -1 refuses nothing as long as m_onward is false; with it set,
        // it would refuse every request.
        int m_count = 0;
        int m_refuse = -1;
        bool m_onward = false;
    };
} // namespace

// Every writer into a growable array, with each heap request refused in turn (alone, and with every one after
// it): it succeeds with the points it writes unrefused, or fails and leaves the array as it was, never a
// success with points missing.
TEST_F(Corridors, ARefusedPointFailsTheSmoothingAndLeavesTheArrayAsItWas)
{
    struct Case
    {
        const char* name;
        bool lShape; // round a hole, else a straight corridor
        int mode;    // 0 puller, 1 simple smoother, 2 straight line
        zvReal radius;
        bool projected;
    } cases[] = {{"puller", true, 0, 0.0f, false},          {"puller with a radius", true, 0, 0.2f, false},
                 {"projected puller", true, 0, 0.0f, true}, {"simple smoother", true, 1, 0.0f, false},
                 {"straight line", false, 2, 0.0f, false},  {"projected straight line", false, 2, 0.0f, true}};
    // Taken before any other heap is put in place, so the refusing allocator forwards to the
    // normal one.
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (const Case& c : cases)
    {
        if (c.lShape)
            loadGrid(3, 3, {3, 4, 6, 7});
        else
            loadGrid(3, 1);
        const int goal = c.lShape ? 8 : 2;
        const zvArray<zvaiPackedKey> edges = corridor(0, goal);
        // One call for all the writers, with no block passed, so the growable array is the only
        // output and its growth is what gets refused.
        auto write = [&](zvArray<zvaiPath::PathPoint>& points)
        {
            if (c.mode == 2)
                return Smooth::addStraightPath(sections(), edges, face0(0), centre(0), centre(goal), c.projected,
                                               false, upZ(), 0.0f, &points, ZV_NULL, 0);
            return pull(edges, 0, centre(0), centre(goal), c.radius, c.mode == 1, &points, ZV_NULL, 0, c.projected);
        };
        // The result with nothing refused, which any later success has to match bit for bit.
        zvArray<zvaiPath::PathPoint> expected;
        ASSERT_TRUE(write(expected)) << c.name;
        ASSERT_GT(expected.getSize(), 1) << c.name;
        for (const bool onward : {false, true})
        {
            int failed = 0;
            // Has no bound of its own. If a run makes 3 requests, refusing 0, 1 and 2 can fail it;
            // refusing 3 touches nothing, the count of 3 is not above 3, and the loop ends. It
            // also stops at the first recorded failure.
            for (int refuse = 0;; ++refuse)
            {
                const std::string what = std::string(c.name) + (onward ? ", from request " : ", request ") +
                                         std::to_string(refuse);
                // Outlives the refusing allocator and frees its storage after the normal heap is
                // back. That works because the allocator only forwards, so the memory came from
                // the normal heap.
                zvArray<zvaiPath::PathPoint> points;
                RefuseFrom refusing(heap);
                refusing.m_refuse = refuse;
                refusing.m_onward = onward;
                bool ok;
                {
                    zvTest::MessageCapture capture;
                    zvTest::ScopedHeap scope(refusing);
                    ok = write(points);
                }
                // Success is allowed even when a request was refused, provided that all the points
                // are there.
                if (ok)
                    expectSamePoints(points, expected, what);
                else
                {
                    EXPECT_TRUE(points.isEmpty()) << what;
                    failed++;
                }
                if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
                    break;
            }
            // At least one refusal must have failed the call, or the path for refused points was
            // not exercised.
            EXPECT_GT(failed, 0) << c.name;
        }
        // Each case loads its own world. The pointer is cleared so that the fixture's destructor
        // does not delete the last one again.
        delete m_world;
        m_world = ZV_NULL;
    }
}

// A request answered by the straight line or by a search, its smoothed path refused a point under each heap
// request refused in turn: the same route and points as unrefused, or an invalid result without either.
TEST_F(Corridors, AFindPathWhosePathIsRefusedAPointIsInvalid)
{
    loadGrid(3, 3, {3, 4, 6, 7});
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (const bool direct : {true, false})
    {
        zvaiTest::PathRequest r;
        // Face 2 ends the open bottom row and can be seen from face 0. Face 8 lies round the
        // corner and needs a search.
        const int goal = direct ? 2 : 8;
        r.from(centre(0), 0).to(centre(goal), goal);
        r.m_input->m_searchParameters.m_lineOfSightFlags = direct ? zvaiNavMeshPathSearchParameters::EARLY_OUT_ALWAYS
                                                                  : zvaiNavMeshPathSearchParameters::NO_LINE_OF_SIGHT_CHECK;
        const zvaiPathfindingUtil::FindPathOutput& expected = r.run(*m_world->m_collection);
        ASSERT_EQ(Out::SEARCH_SUCCEEDED, expected.m_outputParameters.m_status);
        // Copies of the unrefused result, to hold each later run against.
        zvArray<zvaiPath::PathPoint> expectedPoints;
        expectedPoints = expected.m_pathOut;
        const zvArray<zvaiPackedKey> expectedEdges = expected.m_visitedEdges;
        int invalid = 0;
        for (int refuse = 0;; ++refuse)
        {
            const std::string what = std::string(direct ? "direct" : "searched") + ", request " + std::to_string(refuse);
            // Created before the refusing heap is in place and released after it is gone, so the
            // refusals hit only what findPath itself requests.
            zvaiPathfindingUtil::FindPathOutput* out = new zvaiPathfindingUtil::FindPathOutput();
            zvTest::RefuseOneAllocator refusing(heap);
            refusing.m_refuse = refuse;
            {
                zvTest::MessageCapture capture;
                zvTest::ScopedHeap scope(refusing);
                zvaiPathfindingUtil::findPath(*m_world->m_collection, *r.m_input, *out);
            }
            if (out->m_outputParameters.m_status == Out::SEARCH_SUCCEEDED)
            {
                expectSamePoints(out->m_pathOut, expectedPoints, what);
                EXPECT_EQ(expectedEdges.getSize(), out->m_visitedEdges.getSize()) << what;
            }
            else
            {
                // An invalid result must come without points and without edges, so a caller cannot
                // pick up half of a route.
                EXPECT_EQ(Out::SEARCH_INVALID, out->m_outputParameters.m_status) << what;
                EXPECT_TRUE(out->m_pathOut.isEmpty()) << what;
                EXPECT_TRUE(out->m_visitedEdges.isEmpty()) << what;
                invalid++;
            }
            out->removeReference();
            // Same ending as in the writer test: once the run makes no more requests than the
            // index to refuse, nothing was refused and all requests have been tried.
            if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
                break;
        }
        EXPECT_GT(invalid, 0) << direct;
    }
}

TEST(zvaiPathProjectionUtilTest, CalcBaryLiftsInsideTheFanAndReducesOutside)
{
    // A square tilted about x: z = y.
    zvArray<zvVector4f> loop;
    // The loop is closed by repeating its first vertex at the end.
    for (const zvVector4f& v : {at(0, 0, 0), at(1, 0, 0), at(1, 1, 1), at(0, 1, 1), at(0, 0, 0)})
    {
        loop.pushBack(v);
    }
    // x of 1 + 4e-6 still counts as inside, so the border has a small tolerance, while 1.01 is
    // outside.
    struct Case
    {
        float x, y;
        bool inside;
    } cases[] = {
        {0.3f, 0.6f, true}, {0.5f, 0.5f, true}, {1.0f + 4e-6f, 0.5f, true}, {1.01f, 0.5f, false}, {-0.2f, 0.5f, false}};
    for (const Case& c : cases)
    {
        // Starts at height 7, far from the plane. Inside, the height has to become y, as the
        // square follows z = y; outside it has to become 0.
        zvVector4f p = at(c.x, c.y, 7.0f);
        EXPECT_EQ(zvaiPathProjectionUtil::calcBary(loop, upZ(), p), c.inside) << c.x << ", " << c.y;
        EXPECT_NEAR(p.getComponent<2>(), c.inside ? c.y : 0.0f, 1e-4f) << c.x << ", " << c.y;
    }
}

// Four points lie 0.05 apart and the merge distance is 0.1, so each would count as near its
// neighbour. The second is kept all the same.
TEST(zvaiPathProjectionUtilTest, SimplifyMergesNearPointsButNeverTheFirstTwo)
{
    zvArray<zvaiPath::PathPoint> points;
    for (int i = 0; i < 4; ++i)
    {
        zvaiPath::PathPoint p;
        p.m_position = at(0.05f * float(i), 0.0f);
        p.m_normal = upZ();
        p.m_sectionId = 0;
        p.m_flags = 0;
        points.pushBack(p);
    }
    zvaiPath path;
    zvaiPathProjectionUtil::simplifyPath(points, path, 0.1f, 0.998f, 0.998f);
    // The first two stay; each later point replaces the last by their midpoint.
    ASSERT_EQ(path.m_points.getSize(), 2);
    EXPECT_NEAR(path.m_points[0].m_position.getComponent<0>(), 0.0f, 1e-6f);
    // The point at 0.1 merges with 0.05 to 0.075, and the one at 0.15 then merges with that to
    // 0.1125.
    EXPECT_NEAR(path.m_points[1].m_position.getComponent<0>(), 0.5f * (0.5f * (0.05f + 0.1f) + 0.15f), 1e-6f);
}

TEST_F(Corridors, WithoutWidthEndsOnPortalsAreThePullersBitForBit)
{
    // Ends on the corridor's first and last portals (their ends and middles), on each other, and corridors of
    // one face: the funnel meets ties and zero-length steps there.
    const int n = 8;
    const std::vector<int> holes = zvaiTest::randomHoles(n, n, 5);
    zvPseudoRandomGenerator random(3);
    loadBumpyGrid(n, holes, random);
    int compared = 0;
    for (int k = 0; k < 120; ++k)
    {
        const int a = random.getRandChar(n * n);
        // Every tenth round takes the same face twice, which gives an empty corridor with start
        // and goal on the same centre.
        const int b = k % 10 == 0 ? a : random.getRandChar(n * n);
        if (!joined(holes, a, b))
        {
            continue;
        }
        zvArray<zvaiPackedKey> edges = a == b ? zvArray<zvaiPackedKey>() : corridor(a, b);
        zvaiSectionAccessor reader(sections().begin());
        zvVector4f from = centre(a);
        zvVector4f to = centre(b);
        if (!edges.isEmpty())
        {
            const zvaiNavMesh::EdgeData* data;
            zvVector4f p0, p1, q0, q1;
            reader.getEdgePointsWorldByKey(edges[0], p0, p1, data);
            reader.getEdgePointsWorldByKey(edges.back(), q0, q1, data);
            zvVector4f pm, qm;
            pm.setInterpolate(p0, p1, zvSimdReal::fromFloat(0.5f));
            qm.setInterpolate(q0, q1, zvSimdReal::fromFloat(0.5f));
            const zvVector4f starts[4] = {p0, p1, pm, centre(a)};
            const zvVector4f goals[4] = {q0, q1, qm, centre(b)};
            // k picks the start and k / 4 the goal, so 16 rounds go through all the pairs: k 6
            // starts at the middle of the first portal and ends at the second end of the last.
            from = starts[k % 4];
            to = goals[(k / 4) % 4];
            // The fourth component is cleared, since the ends come from mesh vertices and their
            // interpolation and not from centre.
            from.setComponent<3>(0.0f);
            to.setComponent<3>(0.0f);
            // Puts the goal on the start while the corridor still has edges, so the path has no
            // length of its own to go.
            if (k % 7 == 3)
            {
                to = from;
            }
        }
        for (int mode = 0; mode < 4; ++mode)
        {
            const bool projected = (mode & 1) != 0;
            const bool normals = (mode & 2) != 0;
            const std::string what = std::to_string(a) + " -> " + std::to_string(b) + " k " + std::to_string(k) +
                                     " mode " + std::to_string(mode);
            zvArray<zvaiPath::PathPoint> got;
            zvReal gotLength = -1.0f;
            const bool gotOk = Smooth::smoothPath(sections(), edges, face0(a), from, to, projected, normals, upZ(),
                                                  0.0f, false, &got, ZV_NULL, 0, &gotLength);
            zvArray<zvaiPath::PathPoint> want;
            zvaiSectionAccessor accessor(sections().begin());
            zvaiPathPointBuffer buffer;
            buffer.setStorage(&want, ZV_NULL, 0);
            bool wantOk;
            {
                zvaiStringPulling puller(&accessor, sections().getSize(), edges, face0(a), from, to, projected, normals,
                                         upZ(), 0.0f, &buffer);
                wantOk = puller.stringPull();
            }
            EXPECT_EQ(gotOk, wantOk) << what;
            // The length is compared exactly, so it has to be summed in a way that rounds just as
            // the puller does.
            EXPECT_EQ(gotLength, buffer.m_length.getReal()) << what;
            expectSamePoints(got, want, what);
        }
        ++compared;
    }
    // Skipped pairs do not count, so enough corridors must have been compared for the test to
    // pass.
    EXPECT_GT(compared, 15);
}

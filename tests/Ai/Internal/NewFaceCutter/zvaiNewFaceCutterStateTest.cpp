// The sweep-line cutter's state, event heap and input conversion.

#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutterChecks.h>
#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutterInput.h>
#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutterOutput.h>
#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutterSweep.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace zvaiNewFaceCutterUtil;

namespace
{
    // Flattens the segments from index first on into a list of ends, two per segment, so that
    // hasPoint can look for a corner without regard to the segment or end it belongs to.
    std::vector<Vec2> segmentsOf(const State& state, int first)
    {
        std::vector<Vec2> points;
        for (int i = first; i < state.m_segments.getSize(); ++i)
        {
            points.push_back(state.m_segments[i].m_a);
            points.push_back(state.m_segments[i].m_b);
        }
        return points;
    }

    bool hasPoint(const std::vector<Vec2>& points, Vec2 v)
    {
        for (Vec2 p : points)
            if (p == v)
                return true;
        return false;
    }

    /// A state whose domain maps world x, y in [0, 16383] one to one.
    void unitDomain(State& state)
    {
        const zvVector4f corners[] = {zvVector4f(0, 0, 0, 0), zvVector4f(16383, 0, 0, 0),
                                      zvVector4f(16383, 16383, 0, 0), zvVector4f(0, 16383, 0, 0)};
        // A cell of 1 across 16383 steps just holds these corners, so world coordinates can be
        // read as grid coordinates in the tests below.
        setupDomain(state, corners, 4, 1.0f);
    }
} // namespace

TEST(zvaiNewFaceCutterStateTest, WallsEndOnTheirDomainSide)
{
    zvTest::MessageCapture capture;
    State state;
    const Vec2 p(5, 7);
    // The wall down ends one column to the right of its start. In order of x and then y, (6, 0)
    // still follows (5, 7), whereas (5, 0) would come before it.
    EXPECT_EQ(Vec2(6, 0), state.getSegment(state.addWallDown(p)).m_b);
    EXPECT_EQ(Vec2(5, 16383), state.getSegment(state.addWallUp(p, 3)).m_b);
    const Segment& right = state.getSegment(state.addWallRight(p, 4));
    EXPECT_EQ(Vec2(16383, 7), right.m_b);
    EXPECT_TRUE(right.isWall());
    EXPECT_EQ(4, right.m_regionAbove);
    EXPECT_TRUE(capture.lines().empty());
    // A wall cannot start on the side it would end on.
    EXPECT_EQ(INVALID_SEGMENT_INDEX, state.addWallDown(Vec2(5, 0)));
    EXPECT_EQ(INVALID_SEGMENT_INDEX, state.addWallUp(Vec2(5, 16383), 0));
    EXPECT_EQ(INVALID_SEGMENT_INDEX, state.addWallRight(Vec2(16383, 5), 0));
    EXPECT_TRUE(capture.hasId(0x2C4E0F05) && capture.hasId(0x2C4E0F06) && capture.hasId(0x2C4E0F07));
}

TEST(zvaiNewFaceCutterStateTest, OutputVerticesStaySortedAndEdgesFollowAnInsertion)
{
    zvTest::MessageCapture capture;
    State state;
    EXPECT_EQ(0, state.getOrAddOutputVertex(Vec2(5, 5)));
    // Vertices are ordered by x and then y, so (9, 1) follows (5, 5) despite its lower y. Asking
    // for a point again answers the index it already has.
    EXPECT_EQ(1, state.getOrAddOutputVertex(Vec2(9, 1)));
    EXPECT_EQ(1, state.getOrAddOutputVertex(Vec2(9, 1)));
    const zvInt32 e = state.addRegionEdges(2);
    state.getRegionEdge(e).m_outputVertexIndex = 0;
    state.getRegionEdge(e + 1).m_outputVertexIndex = 1;
    // (5, 9) sorts between the two vertices and takes index 1, which pushes (9, 1) to index 2.
    // Region edges that refer to shifted vertices must be renumbered: edge e + 1 goes from 1 to 2,
    // and edge e stays at 0.
    EXPECT_EQ(1, state.getOrAddOutputVertex(Vec2(5, 9)));
    EXPECT_EQ(3, state.m_outputVertices.getSize());
    EXPECT_EQ(0, state.getRegionEdge(e).m_outputVertexIndex);
    EXPECT_EQ(2, state.getRegionEdge(e + 1).m_outputVertexIndex);
    EXPECT_EQ(0, state.getOrAddOutputVertex(Vec2(5, 5)));
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
}

TEST(zvaiNewFaceCutterStateTest, EventsAtOnePointComeOutIntersectionStartEndAndStaleOnesAreDropped)
{
    State state;
    const zvInt32 lower = state.addSegment(Vec2(0, 0), Vec2(10, 10), Membership::face(), -1, -1);
    const zvInt32 upper = state.addSegment(Vec2(0, 10), Vec2(10, 0), Membership::face(), -1, -1);
    EventQueue& q = state.m_eventQueue;
    // The events are pushed out of order on purpose. The point decides first, so (1, 1) comes out
    // before the three at (5, 5) although it was pushed last; at the same point, the type decides.
    q.pushEvent({Event::makeKey(Vec2(5, 5), Event::END_SEGMENT), lower, -1, 0, 0});
    q.pushStartEvent(Vec2(5, 5), upper);
    q.pushIntersectionEvent(Vec2(5, 5), lower, upper, 0, 0);
    q.pushStartEvent(Vec2(1, 1), lower);
    EXPECT_EQ(Event::START_SEGMENT, q.top().getType());
    EXPECT_EQ(Vec2(1, 1), q.top().getPoint());
    q.pop();
    const Event::Type order[] = {Event::INTERSECTION, Event::START_SEGMENT, Event::END_SEGMENT};
    for (Event::Type t : order)
    {
        ASSERT_FALSE(q.isEmpty());
        EXPECT_EQ(t, q.top().getType());
        q.pop();
    }
    EXPECT_TRUE(q.isEmpty());

    // A crossing whose segments were moved or separated is stale.
    state.getSegment(lower).m_nextSegment = upper;
    q.pushIntersectionEvent(Vec2(5, 5), lower, upper, 0, 0);
    EXPECT_TRUE(EventQueue::isEventValid(state, q.top()));
    ++state.getSegment(upper).m_version;
    // A valid event behind the stale one gives popInvalidEvents something to stop at: raising
    // upper's version to 1 has to remove the crossing and leave this one on top.
    q.pushEvent({Event::makeKey(Vec2(7, 7), Event::END_SEGMENT), lower, -1, 0, 0});
    q.popInvalidEvents(state);
    EXPECT_EQ(Event::END_SEGMENT, q.top().getType());
}

TEST(zvaiNewFaceCutterStateTest, APresetCellTooSmallWarnsOncePerAxisPerProcess)
{
    zvTest::MessageCapture capture;
    State state;
    const zvVector4f face[] = {zvVector4f(0, 0, 0, 0), zvVector4f(20, 0, 0, 0), zvVector4f(20, 20, 0, 0),
                               zvVector4f(0, 20, 0, 0)};
    // A cell of 0.001 spans 16.383 units over 16383 steps, less than the face's 20 in x and in y.
    // The first call therefore reports both axes and the second adds nothing, which makes 2 and
    // not 4.
    setupDomain(state, face, 4, 0.001f);
    setupDomain(state, face, 4, 0.001f);
    EXPECT_EQ(2, capture.count("Pre-set domain size is too small to contain the face"));
}

TEST(zvaiNewFaceCutterStateTest, SilhouettesAreClippedClosedAlongTheBorderAndHulled)
{
    struct Row
    {
        const char* m_name;
        std::vector<zvVector4f> m_loop;
        std::vector<Vec2> m_mustHave;
        int m_numSegments;
    };
    // The third loop's long side is x + y = 200, which leaves (200, 0), (0, 200) and the corner
    // (0, 0), so three segments. The fourth enters and leaves through x = 0 at y = 150 and 250 and
    // keeps its tip, three again. The L loses its inner corner (120, 120) to the hull, so its six
    // points give five segments.
    const Row rows[] = {
        {"around the domain: its corners",
         {zvVector4f(-10, -10, 0, 0), zvVector4f(20000, -10, 0, 0), zvVector4f(20000, 20000, 0, 0),
          zvVector4f(-10, 20000, 0, 0)},
         {Vec2(0, 0), Vec2(16383, 0), Vec2(16383, 16383), Vec2(0, 16383)},
         4},
        {"left of the domain: nothing",
         {zvVector4f(-30, 10, 0, 0), zvVector4f(-10, 10, 0, 0), zvVector4f(-10, 30, 0, 0)},
         {},
         0},
        {"across the left and bottom sides: the corner between",
         {zvVector4f(-100, -100, 0, 0), zvVector4f(300, -100, 0, 0), zvVector4f(-100, 300, 0, 0)},
         {Vec2(0, 0)},
         3},
        {"clockwise across the left side: the short way round",
         {zvVector4f(-100, 100, 0, 0), zvVector4f(100, 200, 0, 0), zvVector4f(-100, 300, 0, 0)},
         {Vec2(100, 200)},
         3},
        {"an L: its hull",
         {zvVector4f(100, 100, 0, 0), zvVector4f(300, 100, 0, 0), zvVector4f(300, 120, 0, 0),
          zvVector4f(120, 120, 0, 0), zvVector4f(120, 300, 0, 0), zvVector4f(100, 300, 0, 0)},
         {Vec2(100, 100), Vec2(300, 100), Vec2(300, 120), Vec2(120, 300), Vec2(100, 300)},
         5},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.m_name);
        zvTest::MessageCapture capture;
        State state;
        unitDomain(state);
        // A loop that adds nothing, such as the one left of the domain, still answers true; false
        // is kept for loops that can't be used.
        ASSERT_TRUE(addSilhouetteLoopToState(state, row.m_loop.data(), int(row.m_loop.size()), Membership::cutter()));
        EXPECT_EQ(row.m_numSegments, state.m_segments.getSize());
        const std::vector<Vec2> points = segmentsOf(state, 0);
        for (Vec2 v : row.m_mustHave)
        {
            EXPECT_TRUE(hasPoint(points, v)) << v.getX() << "," << v.getY();
        }
        // Closing a loop along the border the wrong way would pass the corner (0, 16383). The test
        // is limited to rows with three segments, because the loop around the whole domain rightly
        // has that corner.
        EXPECT_FALSE(hasPoint(points, Vec2(0, 16383)) && row.m_numSegments == 3) << "not the long way round";
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
    }
}

TEST(zvaiNewFaceCutterStateTest, NonFiniteSilhouettesAreDroppedWithAReport)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float bad : {inf, -inf, nan})
    {
        zvTest::MessageCapture capture;
        State state;
        unitDomain(state);
        const zvVector4f loop[] = {zvVector4f(10, 10, 0, 0), zvVector4f(bad, 10, 0, 0), zvVector4f(10, 30, 0, 0)};
        EXPECT_FALSE(addSilhouetteLoopToState(state, loop, 3, Membership::cutter()));
        // One bad coordinate drops the whole loop: the two finite corners must not leave segments
        // behind.
        EXPECT_EQ(0, state.m_segments.getSize());
        EXPECT_EQ(1, capture.count("non-finite"));
    }
}

TEST(zvaiNewFaceCutterStateTest, AZigZagAcrossTheBorderKeepsEveryCrossing)
{
    // Every tooth leaves and re-enters the domain: two points and a corner walk per edge.
    zvTest::MessageCapture capture;
    State state;
    unitDomain(state);
    std::vector<zvVector4f> loop;
    for (int i = 0; i < 40; ++i)
    {
        // The 40 points alternate between y = 300 and y = -200, so the 39 edges between them all
        // cross the bottom side. The last point is below it too, and the edge up to (16000, 5000)
        // makes the 40th crossing.
        loop.push_back(zvVector4f(float(i * 400), (i % 2) ? -200.0f : 300.0f, 0, 0));
    }
    loop.push_back(zvVector4f(16000, 5000, 0, 0));
    loop.push_back(zvVector4f(0, 5000, 0, 0));
    ASSERT_TRUE(addSilhouetteLoopToState(state, loop.data(), int(loop.size()), Membership::cutter()));
    // The bound is loose because the clipped loop is reduced to its hull; it only rules out a
    // result that has collapsed to a triangle or less.
    EXPECT_GT(state.m_segments.getSize(), 3);
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
}

TEST(zvaiNewFaceCutterStateTest, AReflexVertexPassesTheConvexityCheckUpToThreeGridUnits)
{
    // A closed region (0,0) -> (100,0) -> (100,100) -> (50, 100 - off) -> (0,100): the fourth vertex turns
    // clockwise by off units.
    for (int off : {3, 4})
    {
        SCOPED_TRACE(off);
        zvTest::MessageCapture capture;
        State state;
        // The neighbours of the fourth vertex both lie on y = 100, so its distance from the line
        // between them is off itself: the squared heights compared are 9 and 16.
        const Vec2 corners[] = {Vec2(0, 0), Vec2(100, 0), Vec2(100, 100), Vec2(50, 100 - off), Vec2(0, 100)};
        const zvInt32 first = state.addRegionEdges(5);
        for (int k = 0; k < 5; ++k)
        {
            RegionEdge& e = state.getRegionEdge(first + k);
            // The index can change with the next insertion: (50, 97) sorts before (100, 0) and
            // moves it up by one.
            e.m_outputVertexIndex = state.getOrAddOutputVertex(corners[k]);
            // The modulo links the fifth edge back to the first, which closes the region's ring.
            e.m_next = first + (k + 1) % 5;
            e.m_connectivity = RegionEdgeConnectivity::make(RegionEdgeConnectivity::SILHOUETTE, 0);
        }
        // Inserting later vertices moved the earlier edges' indices along.
        for (int k = 0; k < 5; ++k)
            state.getRegionEdge(first + k).m_outputVertexIndex = state.getOrAddOutputVertex(corners[k]);
        state.addRegion(first, first, NO_PAINTER);
        checkRegions(state);
        // The report must appear for 4 and stay away for 3, so the test pins the limit from both
        // sides.
        EXPECT_EQ(off > 3, capture.contains("minimalHeightSq <= MAX_ALLOWABLE_ADJUSTMENT_SQ")) << capture.text();
    }
}

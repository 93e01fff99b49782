/*
 * Walks the sweep list and the edge rings of the regions and asserts that links, order and
 * geometry agree. checkSweepState looks at the list for one sweep point, while checkRegions
 * expects finished, closed rings; both also run checkRegionTwins. The state is const throughout,
 * and the walks along links carry counters taken from the array sizes, so a corrupt link can't
 * keep them running forever.
 */
#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutterChecks.h>

#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutterIntersection.h>

namespace zvaiNewFaceCutterUtil
{
    // Two regions that share an inner border each hold an edge for it, and the two must name each
    // other. If edge 5 is INTERNAL with payload 9, edge 9 must be INTERNAL with payload 5.
    void checkRegionTwins(const State& state)
    {
        const int numEdges = state.m_regionEdges.getSize();
        for (const Region& region : state.m_regions)
        {
            // A closed ring ends back at the head and an open chain at INVALID_EDGE_INDEX. The
            // guard ends a chain that loops without passing the head again.
            int guard = numEdges;
            for (zvInt32 ire = region.m_head; ire != INVALID_EDGE_INDEX && guard-- > 0;)
            {
                const RegionEdge& edge = state.getRegionEdge(ire);
                if (edge.m_connectivity.getType() == RegionEdgeConnectivity::INTERNAL)
                {
                    const zvInt32 twin = edge.m_connectivity.m_payload;
                    if (twin < 0 || twin >= numEdges)
                    {
                        ZV_ASSERT(0x2C4E1201, false, "oppositeEdge index in range");
                    }
                    else
                    {
                        const RegionEdge& opposite = state.getRegionEdge(twin);
                        ZV_ASSERT(0x2C4E1202, opposite.m_connectivity.getType() == RegionEdgeConnectivity::INTERNAL,
                                  "oppositeEdge.m_connectivity.getType() == RegionEdgeConnectivity::INTERNAL");
                        // The first clause mutes this assert when the type is already wrong, as
                        // the payload then need not be an edge index.
                        ZV_ASSERT(0x2C4E1203,
                                  opposite.m_connectivity.getType() != RegionEdgeConnectivity::INTERNAL ||
                                      opposite.m_connectivity.m_payload == ire,
                                  "oppositeEdge.m_connectivity.getOppositeRegionEdgeIndex() == ire");
                    }
                }
                ire = edge.m_next;
                if (ire == region.m_head)
                    break;
            }
        }
    }

    void checkSweepState(const State& state, Vec2 sweepLine)
    {
        const SweepState& sweep = state.m_sweepState;
        ZV_ASSERT(
            0x2C4E1204,
            (sweep.m_firstSegment == INVALID_SEGMENT_INDEX) == (sweep.m_lastSegment == INVALID_SEGMENT_INDEX),
            "(state.m_sweepState.m_firstSegment == INVALID_SEGMENT_INDEX) == (state.m_sweepState.m_lastSegment == "
            "INVALID_SEGMENT_INDEX)");
        // A sound list holds no segment twice, so more steps than there are segments means a
        // cycle.
        int counter = state.m_segments.getSize();
        // The list runs from the lowest segment up, and nothing encloses the space below the first
        // one, so the running value starts empty.
        Membership expected = Membership::empty();
        zvInt32 prev = INVALID_SEGMENT_INDEX;
        for (zvInt32 cur = sweep.m_firstSegment; cur != INVALID_SEGMENT_INDEX;)
        {
            if (--counter < 0)
            {
                ZV_ASSERT(0x2C4E1205, false, "--counter >= 0");
                break;
            }
            const Segment& segment = state.getSegment(cur);
            if (prev == INVALID_SEGMENT_INDEX)
            {
                ZV_ASSERT(0x2C4E1206, segment.m_prevSegment == INVALID_SEGMENT_INDEX,
                          "segment.m_prevSegment == INVALID_SEGMENT_INDEX");
            }
            else
            {
                ZV_ASSERT(0x2C4E1207, state.getSegment(segment.m_prevSegment).m_nextSegment == cur,
                          "state.getSegment(segment.m_prevSegment).m_nextSegment == curSegmentIndex");
            }
            if (segment.m_nextSegment == INVALID_SEGMENT_INDEX)
            {
                ZV_ASSERT(0x2C4E1208, cur == sweep.m_lastSegment,
                          "curSegmentIndex == state.m_sweepState.m_lastSegment");
            }
            // Crossing a segment upwards applies its change. The stored m_aboveMembership must
            // equal the changes of this segment and all those below it combined, so one wrong link
            // or stale value shows up here.
            combineInPlace(expected, segment.m_membershipChange);
            ZV_ASSERT(0x2C4E1209, segment.m_aboveMembership == expected,
                      "segment.m_aboveMembership == expectedMembership");
            // A listed segment has already begun at the sweep point. A start later on the same x
            // is let through, since a vertical sweep line touches such a segment as well.
            ZV_ASSERT(0x2C4E120A, !lessLex(sweepLine, segment.m_a) || sweepLine.getX() == segment.m_a.getX(),
                      "!lessLex(sweepLine, segment.m_a) || sweepLine.getX() == segment.m_a.getX()");
            ZV_ASSERT(0x2C4E120B, !lessLex(segment.m_b, sweepLine), "!lessLex(segment.m_b, sweepLine)");
            if (prev != INVALID_SEGMENT_INDEX)
            {
                const Segment& lower = state.getSegment(prev);
                const Segment& upper = segment;
                // Order is tested just for neighbours that have both begun and have some length; a
                // segment shrunk to a point has no direction to compare.
                if (!lessLex(sweepLine, lower.m_a) && !lessLex(sweepLine, upper.m_a) && lessLex(lower.m_a, lower.m_b) &&
                    lessLex(upper.m_a, upper.m_b))
                {
                    ZV_ASSERT(0x2C4E120C, !intersectsBefore(upper.m_a, upper.m_b, lower.m_a, lower.m_b, sweepLine),
                              "!intersectsBefore( upper.m_a, upper.m_b, lower.m_a, lower.m_b, sweepLine)");
                    // Both segments pass through the sweep point and began before it, so their
                    // order to its left depends on slope. Take the upper from (0,4) to (8,0) and
                    // the lower from (0,0) to (8,4), which meet at (4,2): the upper has slope
                    // -0.5, the lower 0.5, so the upper must have the smaller one.
                    if (orientation3(lower.m_a, lower.m_b, sweepLine) == 0 &&
                        orientation3(upper.m_a, upper.m_b, sweepLine) == 0 && lessLex(lower.m_a, sweepLine) &&
                        lessLex(upper.m_a, sweepLine))
                    {
                        ZV_ASSERT(0x2C4E120D, slopeLess(upper.m_a, upper.m_b, lower.m_a, lower.m_b),
                                  "slopeLess(upper.m_a, upper.m_b, lower.m_a, lower.m_b)");
                    }
                }
            }
            prev = cur;
            cur = segment.m_nextSegment;
        }
        checkRegionTwins(state);
    }

    void checkOutputVertices(const State& state)
    {
        const zvArray<Vec2>& v = state.m_outputVertices;
        for (int i = 0; i < v.getSize(); ++i)
        {
            ZV_ASSERT(0x2C4E120E, v[i].isOk(), "state.getOutputVertex(OutputVertexIndex(i)).isOk()");
            if (i + 1 < v.getSize())
            {
                // Strict order also rules out duplicates, so two different indices mean two
                // different points. checkRegions relies on this when it compares vertex indices
                // instead of coordinates.
                ZV_ASSERT(0x2C4E120F, lessLex(v[i], v[i + 1]),
                          "lessLex(state.getOutputVertex(OutputVertexIndex(i)), "
                          "state.getOutputVertex(OutputVertexIndex(i+1)))");
            }
        }
    }

    void checkRegions(const State& state)
    {
        for (const Region& region : state.m_regions)
        {
            ZV_ASSERT(0x2C4E1210, region.m_head == region.m_tail, "region.m_head == region.m_tail");
        }
        checkRegionTwins(state);
        const int numEdges = state.m_regionEdges.getSize();
        for (const Region& region : state.m_regions)
        {
            // An open region was reported above and is skipped here, because the walk below reads
            // two edges ahead and would run off the end of the chain.
            if (region.m_head != region.m_tail)
                continue;
            int guard = numEdges;
            zvInt32 e = region.m_head;
            do
            {
                const RegionEdge& edge = state.getRegionEdge(e);
                const RegionEdge& next = state.getRegionEdge(edge.m_next);
                const RegionEdge& nextNext = state.getRegionEdge(next.m_next);
                ZV_ASSERT(0x2C4E1211, edge.m_outputVertexIndex != next.m_outputVertexIndex,
                          "regionEdge.m_outputVertexIndex != nextEdge.m_outputVertexIndex");
                const Vec2 a = state.getOutputVertex(edge.m_outputVertexIndex);
                const Vec2 b = state.getOutputVertex(next.m_outputVertexIndex);
                const Vec2 d = state.getOutputVertex(nextNext.m_outputVertexIndex);
                ZV_ASSERT(0x2C4E1212, a != b, "a != b");
                const zvInt64 o = orientation3(a, b, d);
                // Regions run counterclockwise, so a negative value is a dent at b. Rounding may
                // cause a shallow one, which is measured by the smallest height of the triangle a,
                // b, d.
                if (o < 0)
                {
                    auto lenSq = [](Difference x) { return zvInt64(x.m_dx) * x.m_dx + zvInt64(x.m_dy) * x.m_dy; };
                    zvInt64 h = lenSq(b - a);
                    h = lenSq(d - b) > h ? lenSq(d - b) : h;
                    h = lenSq(a - d) > h ? lenSq(a - d) : h;
                    // o is twice the triangle's area, so o squared over the longest squared side
                    // is the squared height on that side. For (0,0), (10,2), (20,0), o is -40 and
                    // h is 400, giving 1600 / 400 = 4, which passes. With (10,4) in the middle it
                    // is 6400 / 400 = 16, which is reported. The division rounds down.
                    const zvInt64 minimalHeightSq = h != 0 ? (o * o) / h : 0;
                    ZV_ASSERT(0x2C4E1213, h != 0, "z != 0");
                    ZV_ASSERT(0x2C4E1214, minimalHeightSq <= MAX_ALLOWABLE_ADJUSTMENT_SQ,
                              "minimalHeightSq <= MAX_ALLOWABLE_ADJUSTMENT_SQ");
                }
                int guard2 = numEdges;
                // Comparing each edge with all later ones up to the head finds a ring that touches
                // itself at a vertex, which the test of consecutive vertices misses. The cost is
                // quadratic in the ring's length.
                for (zvInt32 later = edge.m_next; later != region.m_head && later != INVALID_EDGE_INDEX && guard2-- > 0;
                     later = state.getRegionEdge(later).m_next)
                {
                    ZV_ASSERT(0x2C4E1215, state.getRegionEdge(later).m_outputVertexIndex != edge.m_outputVertexIndex,
                              "oviA != oviB");
                }
                e = edge.m_next;
            } while (e != region.m_head && e != INVALID_EDGE_INDEX && guard-- > 0);
        }
    }
} // namespace zvaiNewFaceCutterUtil

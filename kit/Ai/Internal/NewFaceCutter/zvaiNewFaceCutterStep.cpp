/*
 * Advances the sweep by one point: step() takes the events at the lowest point, finds the segments
 * that reach it and those that leave it, and swaps the former for the latter in the sweep list. On
 * the way, regions beside the point are extended, closed, split or walled off to keep them convex.
 * StepContext carries neighbours and regions between the stages, while the incoming and outgoing
 * lists live in State and are cleared at each step. The stages depend on their order: sorting
 * needs a common start point, merging needs sorted segments, and crossings are scheduled after
 * relinking.
 */
#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutterSweep.h>

#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutterChecks.h>
#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutterIntersection.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>

#include <algorithm>

namespace zvaiNewFaceCutterUtil
{
    namespace
    {
        typedef RegionEdgeConnectivity Conn;

        Conn codeOf(const Segment& s)
        {
            return s.m_inputEdge >= 0 ? Conn::make(Conn::ORIGINAL, s.m_inputEdge) : Conn::make(Conn::SILHOUETTE, 0);
        }

        Event endEvent(const State& state, zvInt32 s)
        {
            return {Event::makeKey(state.getSegment(s).m_b, Event::END_SEGMENT), s, INVALID_SEGMENT_INDEX, 0, 0};
        }

        // m_bottom and m_top are the segments that stay in the list directly below and above the
        // point, -1 at either end of the list. m_bottomRegion is the region just above m_bottom
        // and m_topRegion the one just below m_top; they are the same region when no segment
        // reaches the point, until a split parts them.
        struct StepContext
        {
            Vec2 m_p;
            zvInt32 m_bottom = INVALID_SEGMENT_INDEX;
            zvInt32 m_top = INVALID_SEGMENT_INDEX;
            zvInt32 m_bottomRegion = INVALID_REGION_INDEX;
            zvInt32 m_topRegion = INVALID_REGION_INDEX;
            bool m_collinear = false;
            bool m_sorted = false;
        };

        /// A strict order of segments leaving one point, lowest direction first.
        struct OutgoingSegmentLessComparator
        {
            const State& m_state;
            bool& m_collinear;
            bool operator()(zvInt32 a, zvInt32 b) const
            {
                const Segment& segA = m_state.getSegment(a);
                const Segment& segB = m_state.getSegment(b);
                ZV_ASSERT(0x2C4E1101, segA.m_a == segB.m_a, "segA.m_a == segB.m_a");
                // Segments run to a lexicographically later end, so their directions lie within
                // half a turn and the sign of one cross product orders them. Directions (4, 0) and
                // (4, 3) give 4 * 3 - 0 * 4 = 12, so the first is the lower.
                const zvInt32 c = cross(segA.m_b - segA.m_a, segB.m_b - segA.m_a);
                if (c != 0)
                    return c > 0;
                // The flag is a reference, so the copies of the comparator that std::sort makes
                // still report to the caller's context. Sorting has to compare the final
                // neighbours with each other, so an overlap does not go unnoticed.
                m_collinear = true;
                // On one line the nearer end comes first, which mergeCollinearOutgoing counts on;
                // the index then keeps identical segments in a strict order, as std::sort
                // requires.
                if (segA.m_b != segB.m_b)
                    return lessLex(segA.m_b, segB.m_b);
                return a < b;
            }
        };

        void sortOutgoing(State& state, StepContext& ctx)
        {
            zvArray<zvInt32>& out = state.m_outgoingSegments;
            OutgoingSegmentLessComparator less{state, ctx.m_collinear};
            std::sort(out.begin(), out.end(), less);
            ctx.m_sorted = true;
        }

        void checkNoDuplicates(const zvArray<zvInt32>& list, zvUint32 id, const char* text)
        {
            if (list.getSize() < 2)
                return;
            zvLocalArray<zvInt32> sorted(list.getSize());
            sorted.append(list.begin(), list.getSize());
            std::sort(sorted.begin(), sorted.end());
            for (int i = 0; i + 1 < sorted.getSize(); ++i)
            {
                ZV_ASSERT(id, sorted[i] != sorted[i + 1], text);
            }
        }

        /// Takes in the neighbours beyond end that pass through p within the rounding (p not strictly
        /// beyond them); answers the first one that does not.
        zvInt32 widenThroughPoint(const State& state, zvInt32& end, Vec2 p, bool upwards)
        {
            const Segment& first = state.getSegment(end);
            zvInt32 s = upwards ? first.m_nextSegment : first.m_prevSegment;
            while (s != INVALID_SEGMENT_INDEX)
            {
                const Segment& seg = state.getSegment(s);
                // Going down, the ends are swapped, which flips the sign, so in both directions a
                // negative result means that p lies strictly on the near side of the segment.
                if ((upwards ? orientationOrDot(seg.m_a, seg.m_b, p) : orientationOrDot(seg.m_b, seg.m_a, p)) < 0)
                    break;
                end = s;
                s = upwards ? seg.m_nextSegment : seg.m_prevSegment;
            }
            return s;
        }

        // Drains the events at p, then works out which run of the sweep list meets there.
        // Crossings and ends name segments in the list, so the run is grown from them; with only
        // starts, the place of p has to be searched for. A segment that goes on past p lands in
        // both lists, one that ends there only in the incoming, a new one only in the outgoing.
        void gatherEvents(State& state, StepContext& ctx)
        {
            EventQueue& queue = state.m_eventQueue;
            const Vec2 p = ctx.m_p;
            zvInt32 lowest = INVALID_SEGMENT_INDEX;
            zvInt32 highest = INVALID_SEGMENT_INDEX;
            while (!queue.isEmpty() && queue.top().getPoint() == p)
            {
                // A copy, since pop and replaceTop overwrite the top slot.
                const Event e = queue.top();
                switch (e.getType())
                {
                case Event::INTERSECTION:
                {
                    queue.pop();
                    if (!EventQueue::isEventValid(state, e))
                        break;
                    const zvInt32 lower = e.m_segmentA;
                    const zvInt32 upper = e.m_segmentB;
                    const bool lowerIn = state.isSegmentInState(lower);
                    const bool upperIn = state.isSegmentInState(upper);
                    ZV_ASSERT(0x2C4E1102, lowerIn, "isSegmentInState(state, lowerSegmentIndex)");
                    ZV_ASSERT(0x2C4E1103, upperIn, "isSegmentInState(state, upperSegmentIndex)");
                    if (!lowerIn || !upperIn)
                        break;
                    const Segment& lo = state.getSegment(lower);
                    const Segment& up = state.getSegment(upper);
                    if (!lo.isWall() && !up.isWall())
                    {
                        ZV_ASSERT(0x2C4E1104, lo.m_b != p, "lowerSegment.m_b != eventPos");
                        ZV_ASSERT(0x2C4E1105, up.m_b != p, "upperSegment.m_b != eventPos");
                    }
                    if (lowest == INVALID_SEGMENT_INDEX)
                    {
                        lowest = lower;
                        highest = upper;
                    }
                    else
                    {
                        // Several crossings at p merge into one run: with 3, 5, 8 in the list, the
                        // pairs (3, 5) and (5, 8) leave lowest at 3 and raise highest to 8.
                        if (state.isAbove(lower, lowest))
                            lowest = lower;
                        if (state.isAbove(highest, upper))
                            highest = upper;
                    }
                    break;
                }
                case Event::START_SEGMENT:
                {
                    const zvInt32 s = e.m_segmentA;
                    state.m_outgoingSegments.pushBack(s);
                    // A nonzero version means that mergeCollinearOutgoing clipped the segment and
                    // queued it to start again; its end event is still waiting, and a second one
                    // would process the end twice.
                    if (state.getSegment(s).m_version == 0)
                        queue.replaceTop(endEvent(state, s));
                    else
                        queue.pop();
                    if (e.m_segmentB != INVALID_SEGMENT_INDEX)
                    {
                        state.m_outgoingSegments.pushBack(e.m_segmentB);
                        queue.pushEvent(endEvent(state, e.m_segmentB));
                    }
                    break;
                }
                case Event::END_SEGMENT:
                {
                    const zvInt32 s = e.m_segmentA;
                    const Segment& seg = state.getSegment(s);
                    // Merging can shrink a segment to its end point. Such a one is not in the
                    // sweep list and only passes on to its continuation.
                    if (seg.m_a != seg.m_b)
                    {
                        // If the run is already set, this segment is left to widenThroughPoint,
                        // which takes in neighbours that touch p.
                        if (lowest == INVALID_SEGMENT_INDEX)
                        {
                            const bool in = state.isSegmentInState(s);
                            ZV_ASSERT(0x2C4E1106, in, "isSegmentInState(state, endingSegmentIndex)");
                            if (in)
                            {
                                lowest = s;
                                highest = s;
                            }
                        }
                    }
                    else
                    {
                        ZV_ASSERT(0x2C4E1107, !state.isSegmentInState(s),
                                  "!isSegmentInState(state, endingSegmentIndex)");
                    }
                    const zvInt32 cont = seg.m_continuation;
                    // The next piece of the chain leaves at once, without a start event of its
                    // own, so its end event has to be queued here.
                    if (cont != INVALID_SEGMENT_INDEX)
                    {
                        state.m_outgoingSegments.pushBack(cont);
                        queue.replaceTop(endEvent(state, cont));
                    }
                    else
                    {
                        queue.pop();
                    }
                    break;
                }
                }
            }

            if (lowest != INVALID_SEGMENT_INDEX)
            {
                ctx.m_bottom = widenThroughPoint(state, lowest, p, false);
                ctx.m_top = widenThroughPoint(state, highest, p, true);
                int guard = state.m_segments.getSize();
                for (zvInt32 i = lowest; i != ctx.m_top && i != INVALID_SEGMENT_INDEX && guard-- > 0;
                     i = state.getSegment(i).m_nextSegment)
                {
                    state.m_incomingSegments.pushBack(i);
                    Segment& seg = state.getSegment(i);
                    // A wall stops at the first point that meets it: it is not passed on, and the
                    // new version voids its other queued crossings.
                    if (seg.isWall())
                        ++seg.m_version;
                    else if (seg.m_b != p)
                        state.m_outgoingSegments.pushBack(i);
                }
            }
            else
            {
                // No event named a listed segment, so the list is searched from the bottom.
                // Segments run left to right, so a positive orientation puts p above the segment.
                zvInt32 prev = INVALID_SEGMENT_INDEX;
                zvInt32 s = state.m_sweepState.m_firstSegment;
                ctx.m_top = INVALID_SEGMENT_INDEX;
                ctx.m_bottom = INVALID_SEGMENT_INDEX;
                while (s != INVALID_SEGMENT_INDEX)
                {
                    Segment& seg = state.getSegment(s);
                    const zvInt32 o = orientation3(seg.m_a, seg.m_b, p);
                    if (o > 0)
                    {
                        prev = s;
                        s = seg.m_nextSegment;
                        continue;
                    }
                    // p lies on this segment, which is then split there: it counts as arriving
                    // and, unless it is a wall, as leaving again. The check on the next one holds
                    // that no second segment runs through p.
                    if (o == 0)
                    {
                        ZV_ASSERT(0x2C4E1108, seg.m_a != p && seg.m_b != p,
                                  "segment.m_a != eventPos && segment.m_b != eventPos");
                        state.m_incomingSegments.pushBack(s);
                        if (seg.isWall())
                            ++seg.m_version;
                        else
                            state.m_outgoingSegments.pushBack(s);
                        const zvInt32 higher = seg.m_nextSegment;
                        if (higher != INVALID_SEGMENT_INDEX)
                        {
                            const Segment& h = state.getSegment(higher);
                            ZV_ASSERT(0x2C4E1109, orientation3(h.m_a, h.m_b, p) < 0,
                                      "orientation3(higherSegment.m_a, higherSegment.m_b, eventPos) < 0");
                        }
                        prev = seg.m_prevSegment;
                        s = higher;
                    }
                    break;
                }
                ctx.m_bottom = prev;
                ctx.m_top = s;
            }
            checkNoDuplicates(state.m_incomingSegments, 0x2C4E110A,
                              "incomingSegmentsSorted[i] != incomingSegmentsSorted[i+1]");
            checkNoDuplicates(state.m_outgoingSegments, 0x2C4E110B,
                              "outgoingSegmentsSorted[i] != outgoingSegmentsSorted[i+1]");
        }

        // The incoming segments separate the bottom region, the ones between and the top region.
        // With two segments and regions R0, R1, R2 from below, R0 gets p on its upper boundary, R1
        // ends at p, and R2 gets p on its lower boundary; last carries the edge below each segment
        // so that it can be linked to the edge above it. Without a region on one side there is no
        // twin to link.
        void closeRegionsAtEvent(State& state, StepContext& ctx)
        {
            const zvArray<zvInt32>& in = state.m_incomingSegments;
            if (in.isEmpty())
                return;
            zvInt32 r = ctx.m_bottomRegion;
            zvInt32 last = INVALID_EDGE_INDEX;
            for (int i = 0; i < in.getSize() && !state.m_refused; ++i)
            {
                const Segment& s = state.getSegment(in[i]);
                if (i == 0)
                {
                    last = r != INVALID_REGION_INDEX ? prependUpper(state, r, ctx.m_p, codeOf(s)) : INVALID_EDGE_INDEX;
                }
                else if (r != INVALID_REGION_INDEX)
                {
                    zvInt32 lowerEdge, upperEdge;
                    closeRegionAt(state, r, ctx.m_p, codeOf(state.getSegment(in[i - 1])), codeOf(s), lowerEdge,
                                  upperEdge);
                    if (last != INVALID_EDGE_INDEX && lowerEdge != INVALID_EDGE_INDEX)
                        linkInternal(state, last, lowerEdge);
                    last = upperEdge;
                }
                else
                {
                    last = INVALID_EDGE_INDEX;
                }
                r = state.getSegment(in[i]).m_regionAbove;
            }
            if (r != INVALID_REGION_INDEX && !state.m_refused)
            {
                const zvInt32 e = appendLower(state, r, ctx.m_p, codeOf(state.getSegment(in.back())));
                if (last != INVALID_EDGE_INDEX && e != INVALID_EDGE_INDEX)
                    linkInternal(state, last, e);
            }
        }

        Vec2 headPoint(State& state, zvInt32 r)
        {
            return state.getOutputVertex(state.getRegionEdge(state.getRegion(r).m_head).m_outputVertexIndex);
        }
        Vec2 tailPoint(State& state, zvInt32 r)
        {
            return state.getOutputVertex(state.getRegionEdge(state.getRegion(r).m_tail).m_outputVertexIndex);
        }

        void appendOutgoing(State& state, zvInt32 s)
        {
            if (s != INVALID_SEGMENT_INDEX)
                state.m_outgoingSegments.pushBack(s);
        }
        void prependOutgoing(State& state, zvInt32 s)
        {
            if (s != INVALID_SEGMENT_INDEX)
                state.m_outgoingSegments.insertAt(0, s);
        }

        /// True when it arranged the outgoing list itself (start and merge steps are skipped).
        bool openRegionsAtEvent(State& state, StepContext& ctx)
        {
            if (ctx.m_bottomRegion == INVALID_REGION_INDEX)
                return false;
            const Vec2 p = ctx.m_p;
            zvArray<zvInt32>& out = state.m_outgoingSegments;
            // Everything ends at p while regions lie on both sides, so a wall to the right takes
            // over as their common boundary.
            if (out.isEmpty())
            {
                ZV_ASSERT(0x2C4E1110, ctx.m_topRegion != INVALID_REGION_INDEX,
                          "topRegionIndex != INVALID_REGION_INDEX");
                if (ctx.m_topRegion == INVALID_REGION_INDEX)
                    return false;
                appendOutgoing(state, state.addWallRight(p, ctx.m_topRegion));
                return true;
            }
            // Regions next to arriving segments are handled by keepRegionsConvex; from here on p
            // is a start inside region r, which has to be split.
            if (!state.m_incomingSegments.isEmpty())
                return false;
            sortOutgoing(state, ctx);
            const zvInt32 r = ctx.m_bottomRegion;
            const Vec2 h = headPoint(state, r);
            const Vec2 t = tailPoint(state, r);
            const Vec2 f = state.getSegment(out[0]).m_b;
            const Vec2 l = state.getSegment(out.back()).m_b;
            // The bottom region's upper boundary would run h, p, f, and a left turn there is not
            // convex. With h = (0, 4), t = (0, 0), p = (4, 2) and one segment to (8, 2), h gives 4
            // * -2 - -2 * 8 = 8 and t gives 4 * 2 - 2 * 8 = -8: neither old boundary can run on
            // through p, so splitAtBoth is taken.
            if (orientation3(h, p, f) > 0)
            {
                if (orientation3(t, p, l) < 0)
                {
                    ZV_ASSERT(0x2C4E1111, orientation3(h, p, l) >= 0,
                              "orientation3(regionTopVertex, eventPos, topOutgoingSegment.m_b) >= 0");
                    ZV_ASSERT(0x2C4E1112, orientation3(t, p, f) <= 0,
                              "orientation3(regionBottomVertex, eventPos, bottomOutgoingSegment.m_b) <= 0");
                    splitAtBoth(state, r, p, ctx.m_bottomRegion, ctx.m_topRegion);
                }
                else
                {
                    ZV_ASSERT(0x2C4E1113, orientation3(h, p, l) >= 0,
                              "orientation3(regionTopVertex, eventPos, topOutgoingSegment.m_b) >= 0");
                    ctx.m_bottomRegion = splitAtTail(state, r, p);
                    // Measured from t the turn is still to the left, so a wall down bounds the
                    // bottom region instead. replaceInSweepList can then start a region between
                    // the wall and the next segment.
                    if (orientation3(t, p, f) > 0)
                        prependOutgoing(state, state.addWallDown(p));
                }
            }
            else
            {
                ZV_ASSERT(0x2C4E1114, orientation3(t, p, f) <= 0,
                          "orientation3(regionBottomVertex, eventPos, bottomOutgoingSegment.m_b) <= 0");
                ctx.m_topRegion = splitAtHead(state, r, p);
                if (orientation3(h, p, l) < 0)
                {
                    ZV_ASSERT(0x2C4E1115, orientation3(t, p, l) <= 0,
                              "orientation3(regionBottomVertex, eventPos, topOutgoingSegment.m_b) <= 0");
                    appendOutgoing(state, state.addWallUp(p, ctx.m_topRegion));
                }
            }
            return true;
        }

        void moveStartsToEvent(State& state, const StepContext& ctx)
        {
            for (zvInt32 i : state.m_outgoingSegments)
            {
                Segment& s = state.getSegment(i);
                if (s.isWall())
                {
                    ZV_ASSERT(0x2C4E1116, s.m_a == ctx.m_p, "s.m_a == pos");
                    continue;
                }
                if (s.m_a != ctx.m_p)
                {
                    // A rounded crossing can lie off the segment, and moving the start then tilts
                    // it, so crossings computed from the old line are voided. For (0, 0) to (4,
                    // 2), p = (2, 1) gives 0 and keeps the version; p = (1, 1) gives 4 * 1 - 2 * 1
                    // = 2 and raises it.
                    if (orientation3(s.m_a, s.m_b, ctx.m_p) != 0)
                        ++s.m_version;
                    s.m_a = ctx.m_p;
                }
            }
        }

        // Cuts overlapping segments from p into pieces that no longer overlap. With ends at 2, 5,
        // 9 along one line and changes a, b, c, going from the longest down makes c start at 5 and
        // b at 2, and the pieces carry a+b+c, b+c and c. Only the shortest stays in the outgoing
        // list.
        void mergeCollinearOutgoing(State& state, const StepContext& ctx)
        {
            zvArray<zvInt32>& out = state.m_outgoingSegments;
            int write = 0;
            int i = 0;
            while (i < out.getSize())
            {
                const Vec2 first = state.getSegment(out[i]).m_b;
                int j = i + 1;
                while (j < out.getSize())
                {
                    const Vec2 e = state.getSegment(out[j]).m_b;
                    if (orientation3(ctx.m_p, first, e) != 0)
                        break;
                    ++j;
                }
                // The run [i, j) is sorted by increasing end.
                for (int k = j - 1; k > i; --k)
                {
                    Segment& longer = state.getSegment(out[k]);
                    Segment& shorter = state.getSegment(out[k - 1]);
                    const Vec2 clip = shorter.m_b;
                    // The nonzero version tells gatherEvents that the end event is already queued.
                    ++longer.m_version;
                    longer.m_a = clip;
                    // A segment with the same end shrinks to a point and gets no new start; its
                    // queued end event still leads on to the continuation.
                    if (longer.m_b != clip)
                    {
                        ZV_ASSERT(0x2C4E1117, lessLex(clip, longer.m_b), "lessLex(clipPoint, clippedSegment.m_b)");
                        state.m_eventQueue.pushStartEvent(clip, out[k]);
                    }
                    combineInPlace(shorter.m_membershipChange, longer.m_membershipChange);
                    // Lets the surviving piece name a face edge, for codeOf, if either of the two
                    // has one.
                    if (shorter.m_inputEdge < 0)
                        shorter.m_inputEdge = longer.m_inputEdge;
                }
                out[write++] = out[i];
                i = j;
            }
            out.setSize(write);
        }

        void keepRegionsConvex(State& state, StepContext& ctx)
        {
            const zvArray<zvInt32>& in = state.m_incomingSegments;
            if (in.isEmpty())
                return;
            const Vec2 p = ctx.m_p;
            if (ctx.m_topRegion != INVALID_REGION_INDEX && !state.m_refused)
            {
                ZV_ASSERT(0x2C4E1118, !state.m_outgoingSegments.isEmpty(), "!outgoingSegments.isEmpty()");
                if (!state.m_outgoingSegments.isEmpty())
                {
                    const Segment& q = state.getSegment(state.m_outgoingSegments.back());
                    const Segment& i = state.getSegment(in.back());
                    const Difference dq = q.m_b - q.m_a;
                    const Difference di = i.m_b - i.m_a;
                    // Compares slopes without dividing, so vertical segments work too. Arriving
                    // with (4, 2) and leaving with (4, -1) gives -4 < 8: the lower boundary of the
                    // top region would turn right, which is not convex.
                    if (dq.m_dy * di.m_dx < di.m_dy * dq.m_dx)
                    {
                        // Even a straight line from the head would turn right at p, so a wall up
                        // is needed; otherwise closing along a chord is enough.
                        if (orientation3(headPoint(state, ctx.m_topRegion), p, q.m_b) < 0)
                            appendOutgoing(state, state.addWallUp(p, ctx.m_topRegion));
                        else
                            ctx.m_topRegion = closeTopWithChord(state, ctx.m_topRegion);
                    }
                }
            }
            if (ctx.m_bottomRegion != INVALID_REGION_INDEX && !state.m_refused)
            {
                ZV_ASSERT(0x2C4E1119, !state.m_outgoingSegments.isEmpty(), "!outgoingSegments.isEmpty()");
                if (!state.m_outgoingSegments.isEmpty())
                {
                    const Segment& s = state.getSegment(state.m_outgoingSegments[0]);
                    const Segment& j = state.getSegment(in[0]);
                    const Difference ds = s.m_b - s.m_a;
                    const Difference dj = j.m_b - j.m_a;
                    // The mirror case: the upper boundary of the bottom region must not turn left.
                    // Arriving with (4, 0) and leaving with (4, 2) gives 0 < 8.
                    if (dj.m_dy * ds.m_dx < ds.m_dy * dj.m_dx)
                    {
                        if (orientation3(tailPoint(state, ctx.m_bottomRegion), p, s.m_b) <= 0)
                            ctx.m_bottomRegion = closeBottomWithChord(state, ctx.m_bottomRegion);
                        else
                            prependOutgoing(state, state.addWallDown(p));
                    }
                }
            }
        }

        void replaceInSweepList(State& state, const StepContext& ctx)
        {
            SweepState& sweep = state.m_sweepState;
            const zvArray<zvInt32>& out = state.m_outgoingSegments;
            // m is the membership just above the last linked segment, built up by applying each
            // change in turn from the bottom.
            zvInt32 below = ctx.m_bottom;
            Membership m =
                below != INVALID_SEGMENT_INDEX ? state.getSegment(below).m_aboveMembership : Membership::empty();
            for (int k = 0; k < out.getSize(); ++k)
            {
                Segment& s = state.getSegment(out[k]);
                s.m_prevSegment = below;
                if (below != INVALID_SEGMENT_INDEX)
                    state.getSegment(below).m_nextSegment = out[k];
                else
                    sweep.m_firstSegment = out[k];
                combineInPlace(m, s.m_membershipChange);
                s.m_aboveMembership = m;
                // Only the gaps between outgoing segments open a new region; above the last one
                // lies the top region, which step() has already stored.
                if (k + 1 < out.getSize())
                {
                    s.m_regionAbove =
                        isOutputMembership(m) ? startRegion(state, ctx.m_p, getPainterIndex(m)) : INVALID_REGION_INDEX;
                }
                below = out[k];
            }
            // With no outgoing segments this joins m_bottom directly to m_top, and with neither of
            // those the list ends up empty.
            if (below != INVALID_SEGMENT_INDEX)
                state.getSegment(below).m_nextSegment = ctx.m_top;
            else
                sweep.m_firstSegment = ctx.m_top;
            if (ctx.m_top != INVALID_SEGMENT_INDEX)
                state.getSegment(ctx.m_top).m_prevSegment = below;
            else
                sweep.m_lastSegment = below;
        }

        void testIntersection(State& state, zvInt32 lower, zvInt32 upper)
        {
            ZV_ASSERT(0x2C4E111A, lower != INVALID_SEGMENT_INDEX && upper != INVALID_SEGMENT_INDEX,
                      "lowerSegmentIndex != INVALID_SEGMENT_INDEX && upperSegmentIndex != INVALID_SEGMENT_INDEX");
            const Segment& lo = state.getSegment(lower);
            const Segment& up = state.getSegment(upper);
            ZV_ASSERT(
                0x2C4E111B, lo.m_nextSegment == upper && up.m_prevSegment == lower,
                "lowerSegment.m_nextSegment == upperSegmentIndex && upperSegment.m_prevSegment == lowerSegmentIndex");
            Vec2 x;
            if (!computeIntersection(lo.m_a, lo.m_b, up.m_a, up.m_b, x))
            {
                // A wall has no end event, so touching is tested as well: if its end lies on the
                // neighbour, that point is queued as a crossing and takes the wall off the list.
                // Two ordinary segments that do not cross need nothing.
                if (!lo.isWall() && !up.isWall())
                    return;
                if (!lo.isWall())
                {
                    if (!isStrictlyInside(lo.m_a, lo.m_b, up.m_b))
                        return;
                    x = up.m_b;
                }
                else
                {
                    if (!isStrictlyInside(up.m_a, up.m_b, lo.m_b))
                        return;
                    x = lo.m_b;
                }
            }
            if (lessLex(lo.m_b, x) || lessLex(up.m_b, x))
            {
                ZV_ASSERT(0x2C4E111C, false,
                          "!lessLex(lowerSegment.m_b, intersectionPos) && !lessLex(upperSegment.m_b, intersectionPos)");
                return;
            }
            // The versions are stamped as they are now; raising either one later makes the event
            // stale.
            state.m_eventQueue.pushIntersectionEvent(x, lower, upper, lo.m_version, up.m_version);
        }

        void scheduleIntersections(State& state, const StepContext& ctx)
        {
            const zvArray<zvInt32>& out = state.m_outgoingSegments;
            // Only pairs around the changed stretch are tested; the outgoing segments spread from
            // p in different directions and do not meet again.
            if (!out.isEmpty())
            {
                if (ctx.m_bottom != INVALID_SEGMENT_INDEX)
                    testIntersection(state, ctx.m_bottom, out[0]);
                if (ctx.m_top != INVALID_SEGMENT_INDEX)
                    testIntersection(state, out.back(), ctx.m_top);
                return;
            }
            if (ctx.m_bottom == INVALID_SEGMENT_INDEX || ctx.m_top == INVALID_SEGMENT_INDEX)
                return;
            const Segment& b = state.getSegment(ctx.m_bottom);
            const Segment& t = state.getSegment(ctx.m_top);
            const Difference db = b.m_b - b.m_a;
            const Difference dt = t.m_b - t.m_a;
            // Neighbours can meet only if the upper one rises more slowly. With (4, 2) below and
            // (4, 1) above, 1 * 4 < 2 * 4 holds and the pair is tested.
            if (dt.m_dy * db.m_dx < db.m_dy * dt.m_dx)
                testIntersection(state, ctx.m_bottom, ctx.m_top);
        }
    } // namespace

    bool step(State& state)
    {
        state.m_eventQueue.popInvalidEvents(state);
        // False means that the sweep is finished or the face is refused; m_refused tells which.
        if (state.m_eventQueue.isEmpty() || state.m_refused)
            return false;
        StepContext ctx;
        ctx.m_p = state.m_eventQueue.top().getPoint();
        checkSweepState(state, ctx.m_p);
        state.m_incomingSegments.clear();
        state.m_outgoingSegments.clear();
        gatherEvents(state, ctx);

        ctx.m_bottomRegion =
            ctx.m_bottom != INVALID_SEGMENT_INDEX ? state.getSegment(ctx.m_bottom).m_regionAbove : INVALID_REGION_INDEX;
        // With no arriving segment p lies within one gap, so both names mean the same region.
        ctx.m_topRegion = state.m_incomingSegments.isEmpty()
                              ? ctx.m_bottomRegion
                              : state.getSegment(state.m_incomingSegments.back()).m_regionAbove;

        closeRegionsAtEvent(state, ctx);
        if (!openRegionsAtEvent(state, ctx))
        {
            moveStartsToEvent(state, ctx);
            sortOutgoing(state, ctx);
        }
        if (ctx.m_collinear)
            mergeCollinearOutgoing(state, ctx);
        keepRegionsConvex(state, ctx);
        if (state.m_refused)
            return false;

        zvArray<zvInt32>& out = state.m_outgoingSegments;
        if (!out.isEmpty())
        {
            // Splits and chords may have replaced the regions next to the point, so the segments
            // that border them are updated here.
            state.getSegment(out.back()).m_regionAbove = ctx.m_topRegion;
        }
        else
        {
            ZV_ASSERT(0x2C4E111D, ctx.m_topRegion == INVALID_REGION_INDEX, "topRegionIndex == INVALID_REGION_INDEX");
        }
        if (ctx.m_bottom != INVALID_SEGMENT_INDEX)
        {
            state.getSegment(ctx.m_bottom).m_regionAbove = ctx.m_bottomRegion;
        }
        else
        {
            ZV_ASSERT(0x2C4E111E, ctx.m_bottomRegion == INVALID_REGION_INDEX,
                      "bottomRegionIndex == INVALID_REGION_INDEX");
        }
        replaceInSweepList(state, ctx);
        scheduleIntersections(state, ctx);
        return !state.m_refused;
    }
} // namespace zvaiNewFaceCutterUtil

/*
 * Shortens the traced vertex lists of navigation mesh borders while holding them close to what was
 * traced. simplifySegments looks for the twin of an interior segment, puts the segments in order,
 * and gives a pair one result, reversed for the second side. For one segment the neighbours' boxes
 * are gathered first; a closed boundary loop may then be swapped for a rectangle, and otherwise a
 * convex pass drops corners and a concave pass fills notches. Both passes run a RemovalPass
 * through runRounds and share one TracedBorder, whose positions must stay in step with the
 * segment's ring. New points are appended to the shared vertex array and old ones stay, so indices
 * keep their meaning.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationProgressCallback.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationTimers.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationPartitioner.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationQueries.h>
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Math/Quaternion/zvQuaternionUtil.h>
#include <Common/Base/Math/Util/zvVector2fUtil.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/Math/zvMathTypes.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>

using namespace zvaiSimplificationMath;

namespace
{
    typedef zvaiNavMeshSimplificationUtils Utils;
    typedef Utils::Segment Segment;
    typedef Utils::Settings Settings;

    /// The concave chord passes this far beyond the notch vertex.
    constexpr zvReal CHORD_CLEARANCE = 0.0015f;
    /// Box half-axes grow by this, so the box clears the hole it replaces.
    constexpr zvReal BOX_CLEARANCE = 0.002f;
    // The callback is asked at places 0, 99, 198 and so on of the order. Places are counted, not
    // work done, so struck twins and segments passed over count too.
    constexpr int PROGRESS_INTERVAL = 99;

    /// The segment pass's twin record: sorted by (smaller, larger, count).
    struct TwinRecord
    {
        // simplifySegments fills a record with a brace list in this order, count first and smaller
        // last, so moving a field would change what the sort compares.
        int m_count;
        int m_segment;
        int m_larger;
        int m_smaller;
    };
    static_assert(sizeof(TwinRecord) == 16, "twin records are 16 bytes");

    // Sort key of a closed segment: its area without sign, then its index, so that equal areas
    // still give one definite order.
    struct OrderKey
    {
        zvReal m_area;
        int m_segment;
    };

    // An empty list passes, so a caller that needs at least one vertex has to test for that
    // itself, as neighbourBox does.
    bool indicesInRange(const Segment& segment, int numVertices)
    {
        for (int i = 0; i < segment.m_indices.getSize(); i++)
        {
            if (segment.m_indices[i] < 0 || segment.m_indices[i] >= numVertices)
            {
                return false;
            }
        }
        return true;
    }

    // An index outside the bit field counts as unlocked, so a field made before new points were
    // appended can still be asked about them.
    bool isLocked(const zvBitField& locked, int vertex)
    {
        return vertex >= 0 && vertex < locked.getSize() && locked.get(vertex) != 0;
    }

    /// The areas of the outlines a segment's removals must keep: the closed segment's own loop, or
    /// the chain of the partition's other segments plus the segment itself, on one or two sides.
    struct TrackedAreas
    {
        // How many outlines are held: with 0, check passes every trial, with 1 it tests A alone,
        // with 2 it tests A and B.
        int m_numTracked = 0;
        // The share of each outline that comes from the other segments. It stays constant during a
        // pass, because only this segment changes.
        zvReal m_chainA = 0.0f, m_chainB = 0.0f;
        // The totals of the last accepted state, which the next trial is compared with.
        zvReal m_areaA = 0.0f, m_areaB = 0.0f;

        zvResult init(const zvArrayBase<zvVector4f>& vertices, const zvArrayBase<Segment>& segments,
                      const zvArrayBase<int>& twins, const Utils::PartitionSegmentMap& map, int s, int axisA, int axisB)
        {
            zvResult result = ZV_SUCCESS;
            m_numTracked =
                Utils::closedChainAreas(vertices, segments, twins, map, s, axisA, axisB, m_chainA, m_chainB, result);
            // A closed segment is a whole outline by itself, so no chain area may be added to it.
            if (segments[s].isClosed())
            {
                m_chainA = m_chainB = 0.0f;
            }
            // The first baseline is the segment as it stands at this moment. For the concave pass
            // that is the outline the convex pass left, not the traced one.
            measure(vertices, segments, s, axisA, axisB, m_areaA, m_areaB);
            return result;
        }

        // Reads the segment's stored indices, so a trial has to be written into the segment before
        // it can be measured. The outputs start at the chain's share and the segment's own part is
        // accumulated onto them.
        void measure(const zvArrayBase<zvVector4f>& vertices, const zvArrayBase<Segment>& segments, int s, int axisA,
                     int axisB, zvReal& areaAOut, zvReal& areaBOut) const
        {
            areaAOut = m_chainA;
            areaBOut = m_chainB;
            Utils::accumulatePartitionAreas(vertices, segments, s, axisA, axisB, areaAOut, areaBOut);
        }

        // The area must keep its sign and stay strictly above the fraction of its former size.
        // With 10 before and a fraction of 0.8, 9 passes while 8 and -9 fail. With two axes it may
        // not grow either, so 11 fails there but passes with one axis. A former area of zero has
        // no sign to keep and fails.
        static bool keeps(zvReal before, zvReal after, zvReal shrinkFraction, bool twoAxes)
        {
            const bool sameSign = (before > 0.0f && after > 0.0f) || (before < 0.0f && after < 0.0f);
            const zvReal b = zvMath::fabs(before), a = zvMath::fabs(after);
            return sameSign && a > shrinkFraction * b && (!twoAxes || a <= b);
        }

        /// Makes an accepted change's areas the ones later changes are held to; true.
        bool take(zvReal areaA, zvReal areaB)
        {
            m_areaA = areaA;
            m_areaB = areaB;
            return true;
        }

        /// The segment's current indices are the trial; true when they pass, with their areas.
        bool check(const zvArrayBase<zvVector4f>& vertices, const zvArrayBase<Segment>& segments, int s, int axisA,
                   int axisB, zvReal shrinkFraction, bool twoAxes, zvReal& areaAOut, zvReal& areaBOut) const
        {
            measure(vertices, segments, s, axisA, axisB, areaAOut, areaBOut);
            // The limit holds from step to step, because take moves the baseline. With a fraction
            // of 0.8 the areas 10, 8.5 and 7 pass in turn: 7 is above 0.8 x 8.5 = 6.8, although it
            // is below 0.8 x 10.
            return !((m_numTracked >= 1 && !keeps(m_areaA, areaAOut, shrinkFraction, twoAxes)) ||
                     (m_numTracked >= 2 && !keeps(m_areaB, areaBOut, shrinkFraction, twoAxes)));
        }
    };

    /// A segment's index list as a ring: a closed list without its closing duplicate.
    struct Ring
    {
        bool m_closed;
        int m_size;

        // A snapshot that does not follow later changes, which is why runRounds makes a new one
        // for each round. A triangle stored as 5, 6, 7, 5 gives a size of 3.
        explicit Ring(const Segment& segment)
            : m_closed(segment.isClosed()), m_size(segment.m_indices.getSize() - (m_closed ? 1 : 0))
        {
        }
        // The second remainder brings negative positions round: in a closed ring of 5, -1 gives 4
        // and -2 gives 3. An open ring returns the position as it is, so there the caller must
        // stay in range. A closed ring needs at least one entry, or the remainder divides by zero.
        int wrap(int i) const { return m_closed ? ((i % m_size) + m_size) % m_size : i; }
    };

    /// Writes the ring (a closed one re-closed on its first entry) back into the segment.
    void storeRing(Segment& segment, const zvArrayBase<int>& ring, bool closed)
    {
        const int n = ring.getSize() + (closed ? 1 : 0);
        // Lists only shrink here, so the arrays keep their storage.
        segment.m_indices.setSize(n);
        for (int i = 0; i < ring.getSize(); i++)
        {
            segment.m_indices[i] = ring[i];
        }
        if (closed)
        {
            // Removing ring entry 0 moves the start of the loop, so the closing duplicate has to
            // be written anew from the current first entry.
            segment.m_indices[n - 1] = ring[0];
        }
        // There is one boundary entry per edge, one fewer than indices: a closed ring of 4 gives 5
        // indices and 4 edges.
        segment.m_boundary.setSize(n - 1);
    }

    // Looks the settings up for the three points of one corner, so the limits may change along a
    // single segment. The scratch array is overwritten and must already have room for three
    // points: nothing here reports a failed allocation, so both passes reserve it beforehand.
    const Settings& settingsFor(const zvaiNavMeshGenerationSettings& settings, zvArray<zvVector4f>& scratch,
                                const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, int settingsIndex)
    {
        scratch.setSize(3);
        scratch[0] = a;
        scratch[1] = b;
        scratch[2] = c;
        return settings.getSimplificationSettingsForFaces(scratch, settingsIndex);
    }

    /// The per-segment state both removal passes share.
    struct RemovalPass
    {
        const zvaiNavMeshGenerationSettings& m_settings;
        zvArray<zvVector4f>& m_vertices;
        zvArray<Segment>& m_segments;
        int m_s;
        int m_axisA, m_axisB;
        // Read once at construction, which holds because the passes change a segment's vertices
        // but neither its partitions nor whether it is closed. m_twoAxes means the opposite side
        // has a differing axis code, so the limits have to hold in both projections.
        bool m_boundary, m_closed, m_twoAxes;
        zvVector4f m_frameA[3], m_frameB[3];
        TrackedAreas m_areas;
        // Working copy of the segment's ring, without the closing duplicate. Between two
        // candidates it has to match the segment, since corner reads positions ranked from the
        // segment out of this array.
        zvArray<int> m_ring;
        // The segment's list before a trial. Unlike m_ring it includes the closing duplicate, so
        // restore can copy it back entry by entry.
        zvArray<int> m_saved;
        // Scratch points for settings lookups. What it holds lasts only until settingsFor writes
        // the next corner into it.
        zvArray<zvVector4f> m_points;
        Utils::RemovalCandidates m_candidates;

        RemovalPass(const zvaiNavMeshGenerationSettings& settings, zvArray<zvVector4f>& vertices,
                    zvArray<Segment>& segments, int s, int axisA, int axisB)
            : m_settings(settings), m_vertices(vertices), m_segments(segments), m_s(s), m_axisA(axisA), m_axisB(axisB),
              m_boundary(segments[s].m_oppositePartition == -1), m_closed(segments[s].isClosed()),
              m_twoAxes(axisA != axisB && axisB != -1)
        {
            Utils::getAxisFrame(axisA, m_frameA);
            // Code -1 stands for no opposite side and has no frame of its own, so frame A fills
            // the place and the crossing tests still get two usable frames.
            Utils::getAxisFrame(axisB >= 0 ? axisB : axisA, m_frameB);
        }

        Segment& segment() { return m_segments[m_s]; }

        /// Ranks the next round's candidates; false when the segment is too short to shorten or
        /// memory ran out (resultOut).
        bool rank(bool convexForm, zvaiSimplifySegmentsConvexTimers* timers, zvResult& resultOut)
        {
            // A closed list of 4 is a triangle with its duplicate. An open list needs a corner
            // with one neighbour on each side, 3 entries, for the convex form. The concave form
            // reads two neighbours on each side, r - 2 to r + 2, and so needs 5.
            const int minimum = m_closed ? 4 : (convexForm ? 3 : 5);
            if (segment().m_indices.getSize() < minimum)
            {
                return false;
            }
            Utils::buildRemovalCandidates(m_closed, resultOut, convexForm, segment().m_indices, m_vertices,
                                          m_candidates, m_axisA, m_twoAxes, timers);
            // A false return alone does not tell a list that is too short from a failure. The
            // caller has to look at resultOut, which runRounds returns.
            return resultOut == ZV_SUCCESS;
        }

        /// The ring positions and vertices of a candidate and its two neighbours.
        struct Corner
        {
            int m_r, m_rp, m_rn;
            int m_p, m_v, m_q;
        };
        // Must be called while m_ring still matches the ranked segment, so before a trial or after
        // it was undone. In a closed ring of 5, a candidate at position 0 gets 4 as its previous
        // and 1 as its next position.
        Corner corner(const Ring& ring, int candidate) const
        {
            Corner c;
            c.m_r = ring.wrap(m_candidates.m_candidates[candidate].m_position);
            c.m_rp = ring.wrap(c.m_r - 1);
            c.m_rn = ring.wrap(c.m_r + 1);
            c.m_p = m_ring[c.m_rp];
            c.m_v = m_ring[c.m_r];
            c.m_q = m_ring[c.m_rn];
            return c;
        }

        zvResult loadRing()
        {
            const Ring r(segment());
            // Reserving m_saved here as well is what lets save run without a result to check.
            if (m_ring.reserve(r.m_size) != ZV_SUCCESS || m_saved.reserve(segment().m_indices.getSize()) != ZV_SUCCESS)
            {
                return ZV_FAILURE;
            }
            m_ring.setSize(r.m_size);
            for (int i = 0; i < r.m_size; i++)
            {
                m_ring[i] = segment().m_indices[i];
            }
            return ZV_SUCCESS;
        }

        // Needs an earlier loadRing for its room. The list does not grow during a pass, so that
        // reservation lasts to the end.
        void save()
        {
            m_saved.setSize(segment().m_indices.getSize());
            for (int i = 0; i < m_saved.getSize(); i++)
            {
                m_saved[i] = segment().m_indices[i];
            }
        }

        // Puts back the segment alone. The caller has to repair m_ring itself, by inserting the
        // removed vertex again or by calling loadRing.
        void restore()
        {
            Segment& seg = segment();
            seg.m_indices.setSize(m_saved.getSize());
            for (int i = 0; i < m_saved.getSize(); i++)
            {
                seg.m_indices[i] = m_saved[i];
            }
            seg.m_boundary.setSize(m_saved.getSize() - 1);
        }

        /// A convex corner seen from the segment's partition has a cross product that is not positive.
        bool isConvexCorner(const zvVector4f& p, const zvVector4f& v, const zvVector4f& n, int axis) const
        {
            // Both edge vectors point towards v. A straight corner gives zero and counts as
            // convex, so on a boundary it belongs to the convex pass, and the concave pass leaves
            // it alone when there is one axis.
            zvVector4f vp, vn;
            vp.setSub(v, p);
            vn.setSub(v, n);
            return !(Utils::axisFrameCross(vp, vn, axis).getReal() > 0.0f);
        }

        bool heightErrorTooLarge(const zvVector4f& v, const zvVector4f& p, const zvVector4f& n, zvReal limit) const
        {
            // The limit is squared once so that the squared errors can be compared without a root.
            // With two axes, exceeding it along either one is enough.
            const zvReal limitSq = limit * limit;
            return Utils::heightErrorSq(v, p, n, m_axisA) > limitSq ||
                   (m_twoAxes && Utils::heightErrorSq(v, p, n, m_axisB) > limitSq);
        }

        // Takes axis A and its frame only, which is why both passes ask it just when the two axis
        // codes are equal. The result has to be checked apart from the answer, because memory may
        // run out during the test.
        bool corridorClosed(const Settings& s, const zvVector4f& start, const zvVector4f& removed,
                            const zvVector4f& end, int removedIndex, const zvArrayBase<zvAabb>& aabbs,
                            zvcdDynamicAabbTree& tree, zvResult& resultOut)
        {
            return Utils::isCorridorImpassable(s.m_minCorridorWidth, s.m_maxCorridorWidth, start, removed, end,
                                               removedIndex, m_vertices, m_segments, aabbs, m_s, m_axisA, m_frameA,
                                               tree, resultOut);
        }
    };
    /// What trying one candidate came to.
    enum Verdict
    {
        REJECT,
        ACCEPT,
        /// The pass ends with success.
        STOP,
        /// Memory ran out.
        FAIL
    };

    /// Greedy rounds: rank the candidates, apply the first one tryCandidate accepts, start again.
    template <typename TRY>
    zvResult runRounds(RemovalPass& pass, bool convexForm, zvaiSimplifySegmentsConvexTimers* timers, TRY tryCandidate)
    {
        zvResult result = ZV_SUCCESS;
        // An accepted change takes one entry off the ring, so the rounds come to an end, at the
        // latest when rank finds the list too short. A failed ranking also leaves the loop, and
        // result carries the failure out.
        while (pass.rank(convexForm, timers, result))
        {
            const Ring ring(pass.segment());
            Verdict verdict = REJECT;
            // Only one change is made per round: it gives the neighbouring corners new shapes and
            // shifts the ring positions, so the remaining keys and positions of this ranking are
            // out of date.
            for (int c = 0; c < pass.m_candidates.m_candidates.getSize() && verdict == REJECT; c++)
            {
                verdict = tryCandidate(ring, pass.m_candidates.m_candidates[c].m_key, pass.corner(ring, c));
            }
            if (verdict == FAIL)
            {
                return ZV_FAILURE;
            }
            // REJECT at this point means that no candidate of the round was accepted, and STOP
            // that the pass asked to end. Both leave the segment in its last accepted state and
            // count as success.
            if (verdict != ACCEPT)
            {
                break;
            }
        }
        return result;
    }

    /// The segment's vertex list as traced, and where each ring entry of the current list came
    /// from in it: a moved vertex keeps the place of the one it replaces. Both removal passes hold
    /// the traced vertices they replace near the new border.
    struct TracedBorder
    {
        // Written by init and not changed afterwards, so it still lists the traced vertices when
        // the segment has lost or moved some of them.
        zvArray<int> m_indices;
        // Has one entry per entry of the current ring. With traced vertices 10, 11, 12, 13 it
        // starts as 0, 1, 2, 3; after ring entry 1 is removed it is 0, 2, 3, and the stretch
        // between ring entries 0 and 1 gathers 10, 11, 12. A pass that removes a ring entry must
        // remove the same entry here.
        zvArray<int> m_positions;
        int m_ringSize = 0;
        bool m_closed = false;

        zvResult init(const Segment& segment)
        {
            const Ring ring(segment);
            if (m_indices.reserve(segment.m_indices.getSize()) != ZV_SUCCESS ||
                m_positions.reserve(zvMax2(ring.m_size, 0)) != ZV_SUCCESS)
            {
                return ZV_FAILURE;
            }
            m_indices.setSize(segment.m_indices.getSize());
            for (int i = 0; i < m_indices.getSize(); i++)
            {
                m_indices[i] = segment.m_indices[i];
            }
            // The size as traced. It does not shrink with the ring, because gather walks the
            // traced list.
            m_ringSize = zvMax2(ring.m_size, 0);
            m_closed = ring.m_closed;
            m_positions.setSize(m_ringSize);
            for (int i = 0; i < m_ringSize; i++)
            {
                m_positions[i] = i;
            }
            return ZV_SUCCESS;
        }

        /// The traced vertices from ring entry from to ring entry to, both included (a closed ring
        /// from an entry round to itself gives the whole loop).
        zvResult gather(int fromEntry, int toEntry, zvArray<int>& out) const
        {
            out.clear();
            const int from = m_positions[fromEntry], to = m_positions[toEntry];
            // The whole loop plus its repeated start is the longest possible answer, so the pushes
            // below stay within this reservation.
            if (out.reserve(m_ringSize + 1) != ZV_SUCCESS)
            {
                return ZV_FAILURE;
            }
            out.pushBack(m_indices[from]);
            // The walk steps before it compares with the end, so equal ends on a closed ring go
            // once round instead of stopping at once. The size test bounds the loop at one full
            // turn.
            for (int k = from; out.getSize() <= m_ringSize;)
            {
                k = m_closed ? (k + 1) % m_ringSize : k + 1;
                // Reached on open lists only, since the closed step wraps. The walk then ends at
                // the last traced vertex.
                if (k >= m_ringSize)
                {
                    break;
                }
                out.pushBack(m_indices[k]);
                if (k == to)
                {
                    break;
                }
            }
            return ZV_SUCCESS;
        }
    };

    /// True when every listed vertex lies within distanceLimit of the polyline a-b-c-d, seen along
    /// axis, and within heightLimit of the line of the piece nearest to it.
    bool staysNearPolyline(const zvArrayBase<zvVector4f>& vertices, const zvArrayBase<int>& listed, const zvVector4f& a,
                           const zvVector4f& b, const zvVector4f& c, const zvVector4f& d, int axis,
                           zvReal distanceLimit, zvReal heightLimit)
    {
        // The four ends make three pieces. The unprojected points are kept as well, because the
        // height error is measured on the real positions while the distance is measured in the
        // projection.
        const zvVector4f ends[4] = {a, b, c, d};
        zvVector4f projected[4];
        for (int k = 0; k < 4; k++)
        {
            projected[k] = Utils::projectToAxisFrame(ends[k], axis);
        }
        for (int i = 0; i < listed.getSize(); i++)
        {
            // The first and last listed vertices are tested like the others. That matters where
            // the neighbour there was itself moved earlier: its traced original must still be near
            // the new border.
            const zvVector4f v = Utils::projectToAxisFrame(vertices[listed[i]], axis);
            zvReal best = Utils::pointSegmentDistanceSq(v, projected[0], projected[1], ZV_NULL);
            int nearest = 0;
            for (int k = 1; k < 3; k++)
            {
                const zvReal d2 = Utils::pointSegmentDistanceSq(v, projected[k], projected[k + 1], ZV_NULL);
                // On a tie the earlier piece stays the nearest, so a vertex straight across from a
                // joint has its height compared with the piece before that joint.
                if (d2 < best)
                {
                    best = d2;
                    nearest = k;
                }
            }
            // Written as a negated comparison so that a distance that is not a number fails too.
            // With a limit of 0.1 the squared bound is 0.01, and a vertex 0.11 away gives 0.0121
            // and fails.
            if (!(best <= distanceLimit * distanceLimit) ||
                Utils::heightErrorSq(vertices[listed[i]], ends[nearest], ends[nearest + 1], axis) >
                    heightLimit * heightLimit)
            {
                return false;
            }
        }
        return true;
    }
} // namespace

namespace
{
    typedef Utils::PartitionSegmentMap PartitionSegmentMap;

    zvResult convexPass(const zvaiNavMeshGenerationSettings& settings, zvArray<zvVector4f>& vertices,
                        zvArray<Segment>& segments, const zvArrayBase<zvAabb>& segmentAabbs, zvcdDynamicAabbTree& tree,
                        const zvArrayBase<int>& twins, int segmentIndex, int axisA, int axisB,
                        const PartitionSegmentMap& partitionSegments, zvaiSimplifySegmentsConvexTimers& timers,
                        const zvBitField& lockedVertices, TracedBorder& traced)
    {
        RemovalPass pass(settings, vertices, segments, segmentIndex, axisA, axisB);
        zvArray<int> between;
        {
            zvaiTimedScope scope(timers.m_timer_setup);
            const Segment& seg = pass.segment();
            if (between.reserve(seg.m_indices.getSize()) != ZV_SUCCESS ||
                pass.m_points.reserve(zvMax2(seg.m_indices.getSize(), 3)) != ZV_SUCCESS)
            {
                return ZV_FAILURE;
            }
            // Here the array holds the whole segment for one lookup. From the first corner on,
            // settingsFor reuses it for three points, hence the reservation of at least three.
            pass.m_points.setSize(seg.m_indices.getSize());
            for (int i = 0; i < pass.m_points.getSize(); i++)
            {
                pass.m_points[i] = vertices[seg.m_indices[i]];
            }
            // Removing a corner would have to leave more than the whole former area, so a fraction
            // of 1 or more switches this pass off for the segment before any candidate is ranked.
            if (settings.getSimplificationSettingsForFaces(pass.m_points, seg.m_settingsIndex)
                    .m_maxLoopShrinkFraction >= 1.0f)
            {
                return ZV_SUCCESS;
            }
        }
        if (pass.loadRing() != ZV_SUCCESS)
        {
            return ZV_FAILURE;
        }
        {
            zvaiTimedScope scope(timers.m_timer_signedPartitionAreas);
            if (pass.m_areas.init(vertices, segments, twins, partitionSegments, segmentIndex, axisA, axisB) !=
                ZV_SUCCESS)
            {
                return ZV_FAILURE;
            }
        }
        const bool closed = pass.m_closed;
        return runRounds(
            pass, true, &timers,
            [&](const Ring&, zvReal key, const RemovalPass::Corner& corner) -> Verdict
            {
                const int n = pass.segment().m_indices.getSize();
                const int r = corner.m_r, rp = corner.m_rp, rn = corner.m_rn;
                const int p = corner.m_p, v = corner.m_v, q = corner.m_q;
                // A loop that touches itself can have the same vertex on both sides of v, and the
                // chord between them would have no length. Locked vertices stay whatever the
                // limits say.
                if ((closed && p == q) || isLocked(lockedVertices, v))
                {
                    return REJECT;
                }
                // These are references into the vertex array. They stay valid because this pass
                // appends no vertices.
                const zvVector4f &pp = vertices[p], &vp = vertices[v], &qp = vertices[q];
                // Beyond a boundary there is no partition to take over the ground, so only corners
                // whose cut gives ground away may go, judged along both axes where they differ.
                // Notches on a boundary are left to the concave pass.
                if (pass.m_boundary && (!pass.isConvexCorner(pp, vp, qp, axisA) ||
                                        (pass.m_twoAxes && !pass.isConvexCorner(pp, vp, qp, axisB))))
                {
                    return REJECT;
                }
                const Settings& s = settingsFor(settings, pass.m_points, pp, vp, qp, pass.segment().m_settingsIndex);
                // Rejects this corner only and does not end the round: the limit was looked up for
                // these three points, so a corner with a larger key may still have a higher limit.
                if (key > s.m_maxBorderSimplifyArea)
                {
                    return REJECT;
                }
                {
                    zvaiTimedScope scope(timers.m_timer_heightError);
                    if (pass.heightErrorTooLarge(vp, pp, qp, s.m_maxBorderHeightError))
                    {
                        return REJECT;
                    }
                }
                {
                    zvaiTimedScope scope(timers.m_timer_intersectPartition);
                    // Comes after the cheap tests, so a corner that fails them costs no tree. The
                    // call is repeated for later corners on the same tree and relies on a filled
                    // tree being left as it is.
                    if (fillNeighbourTree(tree, segmentAabbs) != ZV_SUCCESS)
                    {
                        return FAIL;
                    }
                    if (Utils::shortcutIntersectsBorders(p, q, vertices, segments, tree, segmentIndex, axisA, axisB,
                                                         pass.m_frameA, pass.m_frameB))
                    {
                        return REJECT;
                    }
                }
                // n counts the closing duplicate, so a value below 5 means a triangle here, and
                // two vertices would remain.
                if (closed && r == 0 && n < 5)
                {
                    // Re-closing the loop on a new first vertex would leave it too small.
                    return STOP;
                }
                // The trial is written into the segment because the area check reads its indices
                // from there. v leaves m_ring as well, which the reject path further down has to
                // undo.
                pass.save();
                pass.m_ring.removeAtAndCopy(r);
                storeRing(pass.segment(), pass.m_ring, closed);
                bool keep;
                zvReal newAreaA, newAreaB;
                {
                    zvaiTimedScope scope(timers.m_timer_signedPartitionAreas);
                    keep = pass.m_areas.check(vertices, segments, segmentIndex, axisA, axisB, s.m_maxLoopShrinkFraction,
                                              pass.m_twoAxes, newAreaA, newAreaB);
                }
                // The corridor is judged against the border as it is, with the edges at v left out: the
                // trial's chord would otherwise count as the far side of the corridor.
                pass.restore();
                // Runs after the area check and only if that passed, since it is the more involved
                // test. It needs the restored segment, and v names the corner whose edges are left
                // out.
                if (keep && axisA == axisB)
                {
                    zvaiTimedScope scope(timers.m_timer_corridorImpassable);
                    zvResult corridorResult = ZV_SUCCESS;
                    keep = !pass.corridorClosed(s, pp, vp, qp, v, segmentAabbs, tree, corridorResult);
                    if (corridorResult != ZV_SUCCESS)
                    {
                        return FAIL;
                    }
                }
                if (keep)
                {
                    // The traced vertices between p and q must stay near the new chord.
                    if (traced.gather(rp, rn, between) != ZV_SUCCESS)
                    {
                        return FAIL;
                    }
                    // gather had to run before the traced position of v is dropped, as rp and rn
                    // are positions in the ring that still contains v. Vertices removed in earlier
                    // rounds are in the list too, so small errors cannot add up beyond the limit.
                    const zvReal limitSq = s.m_maxBorderDistanceError * s.m_maxBorderDistanceError;
                    keep = !(Utils::maxLineDistanceSq(pp, qp, vertices, between, axisA) > limitSq) &&
                           !(pass.m_twoAxes && Utils::maxLineDistanceSq(pp, qp, vertices, between, axisB) > limitSq);
                }
                if (!keep)
                {
                    // The segment was restored before the corridor test, so only the ring still
                    // lacks v. Putting it back at r makes both match for the next candidate.
                    pass.m_ring.insertAt(r, v);
                    return REJECT;
                }
                // Writes the same shortened ring a second time, now for good, because restore had
                // taken the trial back.
                storeRing(pass.segment(), pass.m_ring, closed);
                // Keeps the positions in step with the ring. Skipping this would make later
                // gathers start and end at the wrong traced vertices.
                traced.m_positions.removeAtAndCopy(r);
                pass.m_areas.take(newAreaA, newAreaB);
                return ACCEPT;
            });
    }

    zvResult concavePass(const zvaiNavMeshGenerationSettings& settings, zvArray<zvVector4f>& vertices,
                         zvArray<Segment>& segments, const zvArrayBase<zvAabb>& segmentAabbs, zvcdDynamicAabbTree& tree,
                         const zvArrayBase<int>& twins, int segmentIndex, int axisA, int axisB,
                         const PartitionSegmentMap& partitionSegments, TracedBorder& traced)
    {
        RemovalPass pass(settings, vertices, segments, segmentIndex, axisA, axisB);
        zvArray<int> between;
        // The ring has to be loaded anew from the segment, which the convex pass may have
        // shortened. The areas are measured anew for the same reason.
        if (pass.loadRing() != ZV_SUCCESS || pass.m_points.reserve(3) != ZV_SUCCESS ||
            pass.m_areas.init(vertices, segments, twins, partitionSegments, segmentIndex, axisA, axisB) != ZV_SUCCESS)
        {
            return ZV_FAILURE;
        }
        const bool closed = pass.m_closed;
        return runRounds(
            pass, false, ZV_NULL,
            [&](const Ring& ring, zvReal key, const RemovalPass::Corner& corner) -> Verdict
            {
                const int r = corner.m_r, rp = corner.m_rp, rn = corner.m_rn;
                const int p = corner.m_p, v = corner.m_v, q = corner.m_q;
                // The outer neighbours stay where they are. They end the replaced stretch, which
                // runs over the three new edges pp-p', p'-q' and q'-qq.
                const int pp = pass.m_ring[ring.wrap(r - 2)], qq = pass.m_ring[ring.wrap(r + 2)];
                const zvVector4f &pPos = vertices[p], &vPos = vertices[v], &qPos = vertices[q];
                // With one axis only notches are wanted here. With two axes the corner is not
                // sorted out by its shape, and the area check, which then also refuses growth, has
                // to decide.
                if (!pass.m_twoAxes && pass.isConvexCorner(pPos, vPos, qPos, axisA))
                {
                    return REJECT;
                }
                const Settings& s =
                    settingsFor(settings, pass.m_points, pPos, vPos, qPos, pass.segment().m_settingsIndex);
                // The key must be strictly below the limit, so a limit of 0 turns notch filling
                // off for keys of 0 and more. The negated form also rejects a key that is not a
                // number.
                if (!(key < s.m_maxConcaveBorderSimplifyArea) ||
                    pass.heightErrorTooLarge(vPos, pPos, qPos, s.m_maxBorderHeightError))
                {
                    return REJECT;
                }
                // Move the chord p-q parallel to itself until it passes just beyond v.
                zvVector4f closest;
                // The squared distance is not needed, only the nearest point on the chord. When
                // that point is an end of the chord, the chord is still shifted as a whole by the
                // same offset.
                Utils::pointSegmentDistanceSq(vPos, pPos, qPos, &closest);
                Vec3 e = sub(load(vPos), load(closest));
                const zvReal len = zvMath::sqrt(dot(e, e));
                // Lengthens the offset by the clearance: a notch 0.1 deep gives 0.1015 / 0.1 =
                // 1.015, so the chord moves 0.1015. If v lies on the chord already, the length is
                // 0, the scale is set to 0 to avoid the division, and p and q stay in place.
                const zvReal scale = len > 0.0f ? (len + CHORD_CLEARANCE) / len : 0.0f;
                e = {e.x * scale, e.y * scale, e.z * scale};
                // Adding one offset to both ends keeps the chord's length and direction. The
                // offset is taken in space, not in the projection, so the new points may change
                // height as well.
                const zvVector4f newP = store(add(load(pPos), e)), newQ = store(add(load(qPos), e));
                // The traced vertices the new edges pp-p', p'-q' and q'-qq replace must stay near them, in
                // distance and in height.
                if (traced.gather(ring.wrap(r - 2), ring.wrap(r + 2), between) != ZV_SUCCESS)
                {
                    return FAIL;
                }
                if (!staysNearPolyline(vertices, between, vertices[pp], newP, newQ, vertices[qq], axisA,
                                       s.m_maxBorderDistanceError, s.m_maxBorderHeightError) ||
                    (pass.m_twoAxes && !staysNearPolyline(vertices, between, vertices[pp], newP, newQ, vertices[qq],
                                                          axisB, s.m_maxBorderDistanceError, s.m_maxBorderHeightError)))
                {
                    return REJECT;
                }
                // Left until the distance limits have passed, for the same reason as in
                // convexPass: many notches are settled without asking about neighbours.
                if (fillNeighbourTree(tree, segmentAabbs) != ZV_SUCCESS)
                {
                    return FAIL;
                }
                // The new points have no index yet, so the test that takes positions is used. All
                // three new edges have to be clear of the borders.
                if (Utils::shortcutIntersectsBordersAtPoints(vertices[pp], newP, vertices, segments, tree, segmentIndex,
                                                             axisA, axisB, pass.m_frameA, pass.m_frameB) ||
                    Utils::shortcutIntersectsBordersAtPoints(newP, newQ, vertices, segments, tree, segmentIndex, axisA,
                                                             axisB, pass.m_frameA, pass.m_frameB) ||
                    Utils::shortcutIntersectsBordersAtPoints(newQ, vertices[qq], vertices, segments, tree, segmentIndex,
                                                             axisA, axisB, pass.m_frameA, pass.m_frameB))
                {
                    return REJECT;
                }
                if (axisA == axisB)
                {
                    zvResult corridorResult = ZV_SUCCESS;
                    // One test for each replaced corner, p, v and q, against the piece of new
                    // border that takes its place. The later tests are skipped once one reports a
                    // closed corridor.
                    const bool closes =
                        pass.corridorClosed(s, vertices[pp], pPos, newP, p, segmentAabbs, tree, corridorResult) ||
                        pass.corridorClosed(s, newP, vPos, newQ, v, segmentAabbs, tree, corridorResult) ||
                        pass.corridorClosed(s, newQ, qPos, vertices[qq], q, segmentAabbs, tree, corridorResult);
                    // Looked at before the answer, because an answer from a test that ran out of
                    // memory means nothing.
                    if (corridorResult != ZV_SUCCESS)
                    {
                        return FAIL;
                    }
                    if (closes)
                    {
                        return REJECT;
                    }
                }
                // May move the vertex array, after which pPos, vPos and qPos no longer refer to
                // anything. Code below must not read them; newP and newQ are copies and stay
                // usable. With the room reserved, the two pushes need no check.
                if (vertices.reserve(vertices.getSize() + 2) != ZV_SUCCESS)
                {
                    return FAIL;
                }
                // The new points stay in the vertex array even when the change is undone.
                const int newPIndex = vertices.getSize();
                vertices.pushBack(newP);
                vertices.pushBack(newQ);
                pass.save();
                // Both replacements come before the removal, which shifts the entries behind r.
                // Ring 0, 1, 2, 3, 4 with r = 2 and new points 20 and 21 becomes 0, 20, 21, 4.
                pass.m_ring[rp] = newPIndex;
                pass.m_ring[rn] = newPIndex + 1;
                pass.m_ring.removeAtAndCopy(r);
                storeRing(pass.segment(), pass.m_ring, closed);
                zvReal newAreaA, newAreaB;
                if (!pass.m_areas.check(vertices, segments, segmentIndex, axisA, axisB, s.m_maxLoopShrinkFraction,
                                        pass.m_twoAxes, newAreaA, newAreaB))
                {
                    // Three ring entries were changed, so the ring is read back from the restored
                    // segment instead of being mended in place. The room is there from the first
                    // loadRing, so the reload cannot run short.
                    pass.restore();
                    pass.loadRing();
                    return REJECT;
                }
                pass.m_areas.take(newAreaA, newAreaB);
                // Only the entry of v goes. The entries of p and q stay and now belong to the
                // moved points, so later checks still measure from the traced vertices those
                // points replaced.
                traced.m_positions.removeAtAndCopy(r);
                return ACCEPT;
            });
    }
} // namespace

zvResult zvaiNavMeshSimplificationUtils::simplifyConvex(
    const zvaiNavMeshGenerationSettings& settings, zvArray<zvVector4f>& vertices, zvArray<Segment>& segments,
    const zvArrayBase<zvAabb>& segmentAabbs, zvcdDynamicAabbTree& tree, const zvArrayBase<int>& twins, int segmentIndex,
    int axisA, int axisB, const PartitionSegmentMap& partitionSegments, zvaiSimplifySegmentsConvexTimers& timers,
    const zvBitField& lockedVertices)
{
    // Traces the segment as it is handed in, so the distance limit counts from this state, not
    // from any earlier simplification.
    TracedBorder traced;
    if (traced.init(segments[segmentIndex]) != ZV_SUCCESS)
    {
        return ZV_FAILURE;
    }
    return convexPass(settings, vertices, segments, segmentAabbs, tree, twins, segmentIndex, axisA, axisB,
                      partitionSegments, timers, lockedVertices, traced);
}

zvResult zvaiNavMeshSimplificationUtils::simplifyConcave(const zvaiNavMeshGenerationSettings& settings,
                                                         zvArray<zvVector4f>& vertices, zvArray<Segment>& segments,
                                                         const zvArrayBase<zvAabb>& segmentAabbs,
                                                         zvcdDynamicAabbTree& tree, const zvArrayBase<int>& twins,
                                                         int segmentIndex, int axisA, int axisB,
                                                         const PartitionSegmentMap& partitionSegments)
{
    // Starts a trace of its own. Vertices that a separate simplifyConvex call removed before are
    // therefore not checked here, unlike in simplifyOneSegment, where one trace serves both
    // passes.
    TracedBorder traced;
    if (traced.init(segments[segmentIndex]) != ZV_SUCCESS)
    {
        return ZV_FAILURE;
    }
    return concavePass(settings, vertices, segments, segmentAabbs, tree, twins, segmentIndex, axisA, axisB,
                       partitionSegments, traced);
}

zvResult zvaiNavMeshSimplificationUtils::fitPlaneThroughPoints(const zvArrayBase<zvVector4f>& points,
                                                               zvVector4f& planeOut)
{
    // An empty array is not treated apart: the fitter is then asked for a plane without points,
    // and its result is passed on as it is.
    PlaneFitter fitter;
    for (int i = 0; i < points.getSize(); i++)
    {
        fitter.addPoint(points[i]);
    }
    return fitter.fitPlane(planeOut);
}

bool zvaiNavMeshSimplificationUtils::replaceLoopWithBox(const zvaiNavMeshGenerationSettings& settings,
                                                        zvArray<zvVector4f>& vertices, zvArray<Segment>& segments,
                                                        int segmentIndex, int axisCode, int oppositeAxisCode,
                                                        const zvcdDynamicAabbTree& tree, zvResult& resultOut,
                                                        PlaneFit fitPlane)
{
    Segment& seg = segments[segmentIndex];
    const int n = seg.m_indices.getSize();
    // Five entries are already four corners and the duplicate, so a box would save nothing. The
    // false returns here and below mean that the loop was left as it is; a failure is reported in
    // resultOut only when memory ran out.
    if (!fitPlane || n <= 5 || !seg.isClosed() || seg.m_oppositePartition != -1)
    {
        return false;
    }
    const bool otherAxis = oppositeAxisCode != axisCode && oppositeAxisCode != -1;
    const zvReal area = loopArea(vertices, seg.m_indices, axisCode);
    const zvReal otherArea = otherAxis ? loopArea(vertices, seg.m_indices, oppositeAxisCode) : area;
    // The sign matters: a loop that turns the other way, or has no area along one of the axes, is
    // not taken.
    if (!(area > 0.0f) || !(otherArea > 0.0f))
    {
        return false;
    }
    zvArray<zvVector4f> points;
    zvArray<zvVector2f> flat;
    if (points.reserve(n - 1) != ZV_SUCCESS || flat.reserve(n - 1) != ZV_SUCCESS)
    {
        resultOut = ZV_FAILURE;
        return false;
    }
    points.setSize(n - 1);
    for (int i = 0; i < n - 1; i++)
    {
        points[i] = vertices[seg.m_indices[i]];
    }
    const Settings& s = settings.getSimplificationSettingsForFaces(points, seg.m_settingsIndex);
    // Both projected areas may be at most the limit. Written as a negation, the first half also
    // refuses an area that is not a number.
    if (!(area <= s.m_holeReplacementArea) || s.m_holeReplacementArea < otherArea)
    {
        return false;
    }
    zvVector4f plane;
    // A plane that cannot be fitted is no error. The loop simply goes on to the ordinary passes.
    if (fitPlane(points, plane) != ZV_SUCCESS)
    {
        return false;
    }
    Vec3 normal = load(plane);
    const zvReal normalLength = zvMath::sqrt(dot(normal, normal));
    if (!(normalLength > 0.0f))
    {
        return false;
    }
    // The fitter's normal may point either way; facing it along the axis keeps the box turning
    // the way the hole does.
    const zvReal facing = dot(normal, load(getAxisVector(axisCode))) < 0.0f ? -1.0f : 1.0f;
    // Turning the normal round needs the offset turned round as well, since the two together
    // describe the plane. Both are divided by the length so that the distances below come out in
    // world units.
    normal = {facing * normal.x / normalLength, facing * normal.y / normalLength, facing * normal.z / normalLength};
    const zvReal offset = facing * plane.getComponent<3>() / normalLength;
    zvQuaternionf toZ;
    // Rotating the normal onto +z lays the fitted plane flat, so the rectangle can be found in x
    // and y alone.
    zvQuaternion::setShortestRotation(store(normal), zvVector4f(0, 0, 1, 0), toZ);
    zvReal height = 0.0f;
    for (int i = 0; i < n - 1; i++)
    {
        const Vec3 p = load(points[i]);
        const zvReal distance = dot(normal, p) + offset;
        // A single vertex farther from the plane than the height limit rules the box out, because
        // the box lies wholly in that plane.
        if (!(zvMath::fabs(distance) <= s.m_maxBorderHeightError))
        {
            return false;
        }
        zvVector4f rotated;
        // The point is first moved onto the plane along the normal, then rotated. With a distance
        // of 0.2 it moves 0.2 against the normal.
        rotated.setRotatedDirQuaternion(toZ, store(addMul(p, normal, -distance)));
        flat.pushBack(zvVector2f(rotated.getComponent<0>(), rotated.getComponent<1>()));
        height += rotated.getComponent<2>();
    }
    // After the rotation the points share one z up to rounding, so the average gives the height
    // for the corners.
    height /= zvReal(n - 1);

    zvVector2f centre, a1, a2;
    zvResult rectangleResult = ZV_SUCCESS;
    const zvReal rectangleArea = zvVector2fUtil::minimumAreaRectangle(flat, centre, a1, a2, rectangleResult);
    if (rectangleResult != ZV_SUCCESS || !(rectangleArea < 3.40282002e38f))
    {
        return false;
    }
    zvVector2f boxCentre, boxU, boxV;
    const zvReal boxArea = boundingRectangle2d(flat, boxCentre, boxU, boxV);
    // Prefers the bounding rectangle when it is not much larger than the smallest one: with a
    // fraction of 1.2 and a smallest area of 10, a bounding area of 11 is taken and one of 12 is
    // not.
    if (boxArea < s.m_aabbReplacementAreaFraction * rectangleArea)
    {
        centre = boxCentre;
        a1 = boxU;
        a2 = boxV;
    }
    zvVector2f* axes[2] = {&a1, &a2};
    for (zvVector2f* axis : axes)
    {
        const zvReal length = zvMath::sqrt(axis->dot(*axis));
        // A loop that is flat in one direction has a half-axis of almost no length, which could
        // not be scaled by the division below.
        if (!(length >= ZV_REAL_EPSILON))
        {
            return false;
        }
        // Grows the half-axis without turning it: a length of 0.5 becomes 0.502, so the box gains
        // the clearance on both ends.
        axis->setMul(*axis, (length + BOX_CLEARANCE) / length);
    }
    // The sign pairs walk round the rectangle, changing one sign per step, so that successive
    // corners share an edge. Another order could cross the loop over itself or turn it the other
    // way.
    const zvReal su[4] = {-1.0f, 1.0f, 1.0f, -1.0f}, sv[4] = {1.0f, 1.0f, -1.0f, -1.0f};
    zvVector4f corners[4];
    for (int k = 0; k < 4; k++)
    {
        const zvVector4f local(centre.m_x + su[k] * a1.m_x + sv[k] * a2.m_x,
                               centre.m_y + su[k] * a1.m_y + sv[k] * a2.m_y, height, 0.0f);
        // Undoes the rotation onto z and so brings the corner back to world space; the w lane is
        // cleared after it.
        corners[k].setRotatedInverseDirQuaternion(toZ, local);
        corners[k].zeroComponent3();
    }
    zvVector4f frameA[3], frameB[3];
    getAxisFrame(axisCode, frameA);
    getAxisFrame(oppositeAxisCode >= 0 ? oppositeAxisCode : axisCode, frameB);
    for (int k = 0; k < 4; k++)
    {
        // The mask closes the loop, taking corner 3 on to corner 0. The tree has to be filled by
        // the caller, and the corners are not in the vertex array yet, so a refusal here leaves
        // nothing behind.
        if (shortcutIntersectsBordersAtPoints(corners[k], corners[(k + 1) & 3], vertices, segments, tree, segmentIndex,
                                              axisCode, oppositeAxisCode, frameA, frameB))
        {
            return false;
        }
    }
    const int first = vertices.getSize();
    // Everything that can fail is reserved before the first write, so on failure the segment is
    // still the old loop.
    if (vertices.reserve(first + 4) != ZV_SUCCESS || seg.m_indices.reserve(5) != ZV_SUCCESS ||
        seg.m_boundary.reserve(4) != ZV_SUCCESS)
    {
        resultOut = ZV_FAILURE;
        return false;
    }
    for (int k = 0; k < 4; k++)
    {
        vertices.pushBack(corners[k]);
    }
    seg.m_indices.setSize(5);
    for (int k = 0; k < 5; k++)
    {
        // With first = 40 the list becomes 40, 41, 42, 43, 40: the mask turns the fifth entry into
        // the closing duplicate.
        seg.m_indices[k] = first + (k & 3);
    }
    seg.m_boundary.setSize(4);
    ZV_ASSERT(0x5A1C0E21, seg.isOK(), "segmentsInOut[segmentIndex].isOK()");
    return true;
}

namespace
{
    /// Boxes of the segments as they stand, kept across the pass: only the segment being
    /// simplified and its twin change, so every other box is measured once, not once per
    /// segment of each partition it borders.
    struct SegmentBoxes
    {
        zvArray<zvAabb> m_boxes;
        // One flag per segment. A cleared flag means the box has to be measured again, whatever
        // m_boxes holds at that place.
        zvArray<zvUint8> m_known;
        /// How far beyond a segment's own box its tests can look: ten corridor widths at the
        /// widest setting. Not finite: every neighbour goes into the tree.
        zvReal m_reach = ZV_REAL_MAX;

        zvResult reset(int numSegments)
        {
            if (m_boxes.reserve(numSegments) != ZV_SUCCESS || m_known.reserve(numSegments) != ZV_SUCCESS)
            {
                return ZV_FAILURE;
            }
            m_boxes.setSize(numSegments);
            m_known.setSize(numSegments);
            for (int j = 0; j < numSegments; j++)
            {
                m_known[j] = 0;
            }
            return ZV_SUCCESS;
        }

        // Has to be called after a segment's vertices changed, or later neighbours would be tested
        // against its former box. An index out of range is ignored, so the -1 of a segment without
        // a twin can be passed in directly.
        void forget(int j)
        {
            if (j >= 0 && j < m_known.getSize())
            {
                m_known[j] = 0;
            }
        }
    };

    /// The box of segment j tagged with its index, or false when j cannot be boxed. Only good
    /// boxes are kept: vertices are only ever appended, so a segment whose indices leave the
    /// array now may come into it later.
    bool neighbourBox(const zvArrayBase<zvVector4f>& vertices, const zvArrayBase<Segment>& segments, int j,
                      SegmentBoxes* cache, zvAabb& boxOut)
    {
        // Without a cache the box is measured on each call. j must be a valid segment index here,
        // which simplifyOneSegment checks before it calls.
        if (cache && j < cache->m_known.getSize() && cache->m_known[j])
        {
            boxOut = cache->m_boxes[j];
            return true;
        }
        // Not remembered as a failure: the flag stays cleared, and the segment is looked at again
        // the next time.
        if (segments[j].m_indices.isEmpty() || !indicesInRange(segments[j], vertices.getSize()))
        {
            return false;
        }
        ZV_ASSERT(0x5A1C0E24, j < (1 << 24), "can only store 24 bit integer");
        zvAabb box;
        box.setEmpty();
        for (int i = 0; i < segments[j].m_indices.getSize(); i++)
        {
            box.includePoint(vertices[segments[j].m_indices[i]]);
        }
        ZV_ASSERT(0x5A1C0E25, box.isValid(), "segAabb.isValid()");
        // Repeats the two assertions as a real test, so an index of 16777216 or more, which does
        // not fit the 24 bits of the tag, is refused instead of stored wrongly.
        if (j >= (1 << 24) || !box.isValid())
        {
            return false;
        }
        // The tag has to be set before the box is cached, because cached boxes are handed out
        // without another look at j.
        box.m_min.setInt24W(j);
        if (cache && j < cache->m_known.getSize())
        {
            cache->m_boxes[j] = box;
            cache->m_known[j] = 1;
        }
        boxOut = box;
        return true;
    }

    zvResult simplifyOneSegment(const zvaiNavMeshGenerationSettings& settings, zvArray<zvVector4f>& vertices,
                                zvArray<Segment>& segments, const zvArrayBase<int>& twins, int segmentIndex,
                                int axisCode, int oppositeAxisCode, const Utils::PartitionSegmentMap& partitionSegments,
                                const zvBitField& lockedVertices, zvaiSimplifySegmentsTimers& timers,
                                Utils::PlaneFit fitPlane, SegmentBoxes* cache)
    {
        typedef Utils::PartitionSegmentMap PartitionSegmentMap;
        {
            const Segment& seg = segments[segmentIndex];
            ZV_ASSERT(0x5A1C0E22, seg.m_indices.getSize() >= 2, "indices.getSize() >= 2");
            // Fewer than two entries have no first and last vertex to keep: nothing to shorten.
            if (seg.m_indices.getSize() < 2 || (seg.isClosed() && seg.m_indices.getSize() <= 2))
            {
                return ZV_SUCCESS;
            }
            if (!seg.isOK() || !indicesInRange(seg, vertices.getSize()))
            {
                ZV_ASSERT(0x5A1C0E23, false, "segmentsInOut[segmentIndex].isOK()");
                return ZV_SUCCESS;
            }
        }
        zvArray<int> neighbours;
        zvArray<zvAabb> aabbs;
        {
            zvaiTimedScope scope(timers.m_timer_gatherSegments);
            const Segment& seg = segments[segmentIndex];
            // A boundary segment has a negative opposite partition, which the loop skips, so its
            // neighbours come from one partition.
            const int sides[2] = {seg.m_partition, seg.m_oppositePartition};
            for (int side = 0; side < 2; side++)
            {
                if (sides[side] < 0)
                {
                    continue;
                }
                for (PartitionSegmentMap::Iterator it = partitionSegments.findKey(zvUint32(sides[side]));
                     partitionSegments.isValid(it); it = partitionSegments.findNextIndex(it, zvUint32(sides[side])))
                {
                    if (neighbours.reserve(neighbours.getSize() + 1) != ZV_SUCCESS)
                    {
                        return ZV_FAILURE;
                    }
                    neighbours.pushBack(int(partitionSegments.getValue(it)));
                }
            }
            if (neighbours.getSize() > 1)
            {
                // Sorting brings duplicates side by side: a segment between the same two
                // partitions is found once from each side. It also makes the order independent of
                // how the map stores its entries.
                zvAlgorithm::quickSort(neighbours.begin(), 0, neighbours.getSize() - 1,
                                       [](int a, int b) { return a < b; });
            }
        }
        if (aabbs.reserve(neighbours.getSize()) != ZV_SUCCESS)
        {
            return ZV_FAILURE;
        }
        // Every crossing, box and corridor test of this segment stays near it: its chords, the
        // points a notch fill moves them to, the rectangle of a boxed hole and a corridor's reach.
        // A neighbour far from all of them can never be reported, so the tree is built without it.
        zvAabb near;
        // Stays false without a cache or with an unlimited reach, and then all neighbours that can
        // be boxed go into the tree.
        bool nearOnly = false;
        if (cache && cache->m_reach < ZV_REAL_MAX)
        {
            const Segment& seg = segments[segmentIndex];
            near.setEmpty();
            for (int i = 0; i < seg.m_indices.getSize(); i++)
            {
                near.includePoint(vertices[seg.m_indices[i]]);
            }
            const Vec3 extent = sub(load(near.m_max), load(near.m_min));
            // Four times the box diagonal, plus the corridor reach, plus 1. An extent of 3, 4, 0
            // has a diagonal of 5, and with a reach of 20 the margin is 41.
            const zvReal margin = 4.0f * zvMath::sqrt(dot(extent, extent)) + cache->m_reach + 1.0f;
            // A margin that overflowed or is not a number would make the filter meaningless, so it
            // is switched off and nothing is left out.
            nearOnly = near.isValid() && margin == margin && margin < ZV_REAL_MAX;
            for (int axis = 0; axis < 3 && nearOnly; axis++)
            {
                // Crossing tests look along the whole line of either side's axis.
                const bool column = axis == axisCode % 3 || (oppositeAxisCode >= 0 && axis == oppositeAxisCode % 3);
                near.m_min.setComponent(axis, column ? -ZV_REAL_MAX : near.m_min.getComponent(axis) - margin);
                near.m_max.setComponent(axis, column ? ZV_REAL_MAX : near.m_max.getComponent(axis) + margin);
            }
        }
        for (int k = 0; k < neighbours.getSize(); k++)
        {
            const int j = neighbours[k];
            // The twin runs over the segment's own traced border and is overwritten by its result, so
            // its stale edges would block every chord through an old vertex.
            const int twin = segmentIndex < twins.getSize() ? twins[segmentIndex] : -1;
            zvAabb box;
            // The order of these tests matters: the range checks on j have to come before
            // neighbourBox reads the segment, and the box is only filled in when neighbourBox
            // returned true. A duplicate is found by comparing with the entry before it.
            if (j == segmentIndex || j == twin || (k > 0 && neighbours[k - 1] == j) || j < 0 ||
                j >= segments.getSize() || !neighbourBox(vertices, segments, j, cache, box) ||
                (nearOnly && !near.overlaps(box)))
            {
                continue;
            }
            aabbs.pushBack(box);
        }
        // The tree is filled at the first crossing or corridor test: most segments are settled by
        // the error limits before any border is asked about. Only a boundary hole the box test may
        // take asks before that.
        zvcdDynamicAabbTree tree;
        {
            const Segment& seg = segments[segmentIndex];
            // Mirrors the first checks of replaceLoopWithBox, which takes the tree as const and
            // cannot fill it itself. If those checks change, this condition has to change with
            // them.
            if (fitPlane && seg.isClosed() && seg.m_oppositePartition == -1 && seg.m_indices.getSize() > 5 &&
                fillNeighbourTree(tree, aabbs) != ZV_SUCCESS)
            {
                return ZV_FAILURE;
            }
        }
        if (axisCode == oppositeAxisCode || oppositeAxisCode == -1)
        {
            zvaiTimedScope scope(timers.m_timer_convertToObb);
            zvResult result = ZV_SUCCESS;
            // Tried before the passes, on the full traced loop. A loop that becomes a box skips
            // both of them.
            const bool boxed = Utils::replaceLoopWithBox(settings, vertices, segments, segmentIndex, axisCode,
                                                         oppositeAxisCode, tree, result, fitPlane);
            if (result != ZV_SUCCESS)
            {
                return ZV_FAILURE;
            }
            if (boxed)
            {
                return ZV_SUCCESS;
            }
        }
        // Both passes hold the vertices as traced near the border, the concave one also those the
        // convex one removed.
        TracedBorder traced;
        // A refused box leaves the segment as it was, so this still records the traced vertices.
        if (traced.init(segments[segmentIndex]) != ZV_SUCCESS)
        {
            return ZV_FAILURE;
        }
        {
            zvaiTimedScope scope(timers.m_timer_simplifyConvex);
            // Leaves the positions in traced in step with the shortened ring, which the concave
            // pass then depends on.
            if (convexPass(settings, vertices, segments, aabbs, tree, twins, segmentIndex, axisCode, oppositeAxisCode,
                           partitionSegments, timers.m_convexTimers, lockedVertices, traced) != ZV_SUCCESS)
            {
                return ZV_FAILURE;
            }
        }
        {
            zvaiTimedScope scope(timers.m_timer_simplifyConcave);
            if (concavePass(settings, vertices, segments, aabbs, tree, twins, segmentIndex, axisCode, oppositeAxisCode,
                            partitionSegments, traced) != ZV_SUCCESS)
            {
                return ZV_FAILURE;
            }
        }
        ZV_ASSERT(0x5A1C0E26, segments[segmentIndex].isOK(), "segmentsInOut[segmentIndex].isOK()");
        return ZV_SUCCESS;
    }
} // namespace

zvResult zvaiNavMeshSimplificationUtils::simplifySegment(const zvaiNavMeshGenerationSettings& settings,
                                                         zvArray<zvVector4f>& vertices, zvArray<Segment>& segments,
                                                         const zvArrayBase<int>& twins, int segmentIndex, int axisCode,
                                                         int oppositeAxisCode,
                                                         const PartitionSegmentMap& partitionSegments,
                                                         const zvBitField& lockedVertices,
                                                         zvaiSimplifySegmentsTimers& timers, PlaneFit fitPlane)
{
    // Without a cache every neighbour's box is measured for this call and no neighbour is left out
    // for being far away.
    return simplifyOneSegment(settings, vertices, segments, twins, segmentIndex, axisCode, oppositeAxisCode,
                              partitionSegments, lockedVertices, timers, fitPlane, ZV_NULL);
}

zvResult zvaiNavMeshSimplificationUtils::simplifySegments(
    const zvaiNavMeshGenerationSettings& settings, zvArray<zvVector4f>& vertices, zvArray<Segment>& segments,
    zvArray<int>& twinsOut, const zvaiNavMesh& mesh, const zvBitField& lockedVertices,
    zvaiSimplifySegmentsTimers& timers, const zvArrayBase<zvVector4f>* partitionAxes,
    zvaiNavMeshGenerationProgressCallback* callback, const SegmentPassServices& services)
{
    const int numSegments = segments.getSize();
    if (twinsOut.reserve(numSegments) != ZV_SUCCESS)
    {
        return ZV_FAILURE;
    }
    // Filled with -1 before anything else, as -1 means no twin to the matching and to the main
    // loop.
    twinsOut.setSize(numSegments);
    for (int s = 0; s < numSegments; s++)
    {
        twinsOut[s] = -1;
    }

    // Twins: segments along one border from both sides have the same partitions and vertex count.
    zvArray<TwinRecord> records;
    if (records.reserve(numSegments) != ZV_SUCCESS)
    {
        return ZV_FAILURE;
    }
    for (int s = 0; s < numSegments; s++)
    {
        const Segment& seg = segments[s];
        if (seg.m_oppositePartition != -1 && indicesInRange(seg, vertices.getSize()))
        {
            // Using the smaller and larger partition instead of own and opposite gives both sides
            // of a border the same key, since each side names the two partitions the other way
            // round.
            records.pushBack({seg.m_indices.getSize(), s, zvMax2(seg.m_partition, seg.m_oppositePartition),
                              zvMin2(seg.m_partition, seg.m_oppositePartition)});
        }
    }
    if (records.getSize() > 1)
    {
        zvAlgorithm::quickSort(records.begin(), 0, records.getSize() - 1,
                               [](const TwinRecord& a, const TwinRecord& b)
                               {
                                   if (a.m_smaller != b.m_smaller)
                                   {
                                       return a.m_smaller < b.m_smaller;
                                   }
                                   if (a.m_larger != b.m_larger)
                                   {
                                       return a.m_larger < b.m_larger;
                                   }
                                   return a.m_count < b.m_count;
                               });
    }
    // Without a twin test no pairs are made, and the main loop then passes over the interior
    // segments.
    for (int i = 0; i < records.getSize() && services.m_areTwins; i++)
    {
        const TwinRecord& a = records[i];
        if (twinsOut[a.m_segment] != -1)
        {
            continue;
        }
        for (int j = i + 1; j < records.getSize(); j++)
        {
            const TwinRecord& b = records[j];
            // The records are sorted by these three values, so the first difference ends the group
            // of possible partners.
            if (b.m_smaller != a.m_smaller || b.m_larger != a.m_larger || b.m_count != a.m_count)
            {
                break;
            }
            if (twinsOut[b.m_segment] != -1)
            {
                continue;
            }
            zvResult result = ZV_SUCCESS;
            const bool twins =
                services.m_areTwins(vertices, segments[a.m_segment], segments[b.m_segment], mesh, result);
            if (result != ZV_SUCCESS)
            {
                return ZV_FAILURE;
            }
            if (twins)
            {
                // Entered on both sides, so that whichever of the two is met later is recognised
                // as paired. The first partner that passes the test is taken.
                twinsOut[a.m_segment] = b.m_segment;
                twinsOut[b.m_segment] = a.m_segment;
                break;
            }
        }
    }

    // Axis codes of both sides.
    zvArray<int> axes;
    if (axes.reserve(2 * numSegments) != ZV_SUCCESS)
    {
        return ZV_FAILURE;
    }
    axes.setSize(2 * numSegments);
    const int upCode = majorAxisCode(settings.m_up);
    for (int s = 0; s < numSegments; s++)
    {
        const Segment& seg = segments[s];
        if (!partitionAxes)
        {
            // Without partition axes both codes are the up axis, for boundary segments too, so no
            // segment is then tested along two axes.
            axes[2 * s] = axes[2 * s + 1] = upCode;
            continue;
        }
        // A partition outside the array, or a negative one, falls back to the up axis.
        auto codeOf = [&](int partition)
        {
            return partition >= 0 && partition < partitionAxes->getSize() ? majorAxisCode((*partitionAxes)[partition])
                                                                          : upCode;
        };
        axes[2 * s] = codeOf(seg.m_partition);
        // Code -1 tells the later steps that there is no second side to project for.
        axes[2 * s + 1] = seg.m_oppositePartition == -1 ? -1 : codeOf(seg.m_oppositePartition);
    }

    // Order: closed segments by growing area, then the open ones as traced. A segment whose
    // indices leave the vertex array is not measured (simplifySegment leaves it alone).
    zvArray<OrderKey> closedKeys;
    zvArray<int> order, positionOf;
    if (closedKeys.reserve(numSegments) != ZV_SUCCESS || order.reserve(numSegments) != ZV_SUCCESS ||
        positionOf.reserve(numSegments) != ZV_SUCCESS)
    {
        return ZV_FAILURE;
    }
    for (int s = 0; s < numSegments; s++)
    {
        if (segments[s].isClosed() && indicesInRange(segments[s], vertices.getSize()))
        {
            const zvReal area = zvMath::fabs(loopArea(vertices, segments[s].m_indices, axes[2 * s]));
            // The sign is dropped so that loops of either turning direction sort by size. An area
            // that is not a number would break the sort's ordering, so it is replaced by the
            // largest value and comes last.
            closedKeys.pushBack({area == area ? area : ZV_REAL_MAX, s});
        }
    }
    if (closedKeys.getSize() > 1)
    {
        zvAlgorithm::quickSort(closedKeys.begin(), 0, closedKeys.getSize() - 1,
                               [](const OrderKey& a, const OrderKey& b)
                               { return a.m_area < b.m_area || (a.m_area == b.m_area && a.m_segment < b.m_segment); });
    }
    positionOf.setSize(numSegments);
    for (int k = 0; k < closedKeys.getSize(); k++)
    {
        order.pushBack(closedKeys[k].m_segment);
    }
    for (int s = 0; s < numSegments; s++)
    {
        // The exact opposite of the condition for the closed keys, so each segment gets one place
        // in the order. Closed segments with indices out of range land here too.
        if (!(segments[s].isClosed() && indicesInRange(segments[s], vertices.getSize())))
        {
            order.pushBack(s);
        }
    }
    for (int k = 0; k < order.getSize(); k++)
    {
        // The inverse of order, needed to find and strike a twin's place without a search.
        positionOf[order[k]] = k;
    }

    PartitionSegmentMap partitionSegments;
    if (partitionSegments.reserve(2 * numSegments) != ZV_SUCCESS)
    {
        return ZV_FAILURE;
    }
    for (int s = 0; s < numSegments; s++)
    {
        const Segment& seg = segments[s];
        // Segments left out of the map are not found as neighbours, though twins and order still
        // have entries for them.
        if (!indicesInRange(seg, vertices.getSize()))
        {
            continue;
        }
        // A segment is entered under each of its partitions, which is why twice the segment count
        // was reserved. The map stays right during the pass, because copying a result to a twin
        // keeps the same pair of partitions.
        if (seg.m_partition >= 0 && partitionSegments.tryInsert(zvUint32(seg.m_partition), zvUint32(s)) != ZV_SUCCESS)
        {
            return ZV_FAILURE;
        }
        if (seg.m_oppositePartition >= 0 &&
            partitionSegments.tryInsert(zvUint32(seg.m_oppositePartition), zvUint32(s)) != ZV_SUCCESS)
        {
            return ZV_FAILURE;
        }
    }

    SegmentBoxes boxes;
    if (boxes.reset(numSegments) != ZV_SUCCESS)
    {
        return ZV_FAILURE;
    }
    {
        zvReal widest = settings.m_simplificationSettings.m_maxCorridorWidth;
        for (int i = 0; i < settings.m_overrideSettings.getSize(); i++)
        {
            // Overrides can ask for wider corridors than the default, so the widest of all has to
            // set the reach. With 0.5 as the default and 2 in an override the reach is 20.
            widest = zvMax2(widest, settings.m_overrideSettings[i].m_simplificationSettings.m_maxCorridorWidth);
        }
        const zvReal reach = 10.0f * zvMax2(widest, zvReal(0.0f));
        // A reach that is not a number or is very large becomes the largest value, which turns the
        // distance filter off in simplifyOneSegment.
        boxes.m_reach = reach == reach && reach < 0.25f * ZV_REAL_MAX ? reach : ZV_REAL_MAX;
    }
    zvaiNavMeshGenerationProgressCallbackContext context(&settings);
    // The context holds pointers to the live arrays, so the callback sees the segments as far as
    // they have been simplified.
    context.m_segments = &segments;
    context.m_segmentVertices = &vertices;
    for (int k = 0; k < order.getSize(); k++)
    {
        if (callback && k % PROGRESS_INTERVAL == 0 &&
            !callback->stepProgress(zvaiNavMeshGenerationProgressCallback::STEP_SIMPLIFY_SEGMENTS, k, order.getSize(),
                                    &context))
        {
            // A callback that returns false ends the pass early and still reports success.
            // Segments not reached yet stay as they were traced.
            return ZV_SUCCESS;
        }
        const int s = order[k];
        // Negative places are twins that already received their result. An interior segment
        // without a twin is skipped as well, since shortening one side alone would part it from
        // the other side's border.
        if (s < 0 || (segments[s].m_oppositePartition != -1 && twinsOut[s] == -1))
        {
            continue;
        }
        if (simplifyOneSegment(settings, vertices, segments, twinsOut, s, axes[2 * s], axes[2 * s + 1],
                               partitionSegments, lockedVertices, timers, services.m_fitPlane, &boxes) != ZV_SUCCESS)
        {
            return ZV_FAILURE;
        }
        // Both boxes are out of date from here on: this segment's vertices may have changed and
        // the twin's are about to be overwritten.
        boxes.forget(s);
        boxes.forget(twinsOut[s]);
        const int t = twinsOut[s];
        // Of a pair, the result of the lower index is the one that stands: it is copied to the
        // higher one. For a segment without a twin t is -1 and the copy is skipped.
        if (t > s)
        {
            Segment& from = segments[s];
            Segment& to = segments[t];
            const int n = from.m_indices.getSize();
            if (to.m_indices.reserve(n) != ZV_SUCCESS || to.m_boundary.reserve(zvMax2(n - 1, 0)) != ZV_SUCCESS)
            {
                return ZV_FAILURE;
            }
            // Seen from the other side the two partitions change places, and the border runs the
            // opposite way, so 5, 9, 12 is stored as 12, 9, 5. A closed list keeps its first and
            // last entry equal when reversed.
            to.m_partition = from.m_oppositePartition;
            to.m_oppositePartition = from.m_partition;
            to.m_indices.setSize(n);
            for (int i = 0; i < n; i++)
            {
                to.m_indices[i] = from.m_indices[n - 1 - i];
            }
            to.m_boundary.setSize(zvMax2(n - 1, 0));
            // Strikes the twin from the order so that it is not simplified a second time from the
            // copied result.
            order[positionOf[t]] = -1;
        }
    }
    return ZV_SUCCESS;
}

zvResult zvaiNavMeshSimplificationUtils::simplifySegments(const zvaiNavMeshGenerationSettings& settings,
                                                          zvArray<zvVector4f>& vertices, zvArray<Segment>& segments,
                                                          zvArray<int>& twinsOut, const zvaiNavMesh& mesh,
                                                          const zvBitField& lockedVertices,
                                                          zvaiSimplifySegmentsTimers& timers,
                                                          const zvArrayBase<zvVector4f>* partitionAxes,
                                                          zvaiNavMeshGenerationProgressCallback* callback)
{
    // Runs the same pass with the twin test and plane fit that a default SegmentPassServices
    // holds.
    return simplifySegments(settings, vertices, segments, twinsOut, mesh, lockedVertices, timers, partitionAxes,
                            callback, SegmentPassServices());
}

/*
 * Decides whether a border piece, or a vertex taken out of a border, conflicts with the other
 * borders of a simplified mesh, working in 2-D projections along an axis. The shortcut tests
 * gather nearby segments from an AABB tree and run each of their edges through one segment
 * distance test. The corridor test collects the edges beside a chord, then samples along the chord
 * to measure how much width is left. Tree leaves carry indices into the segment array, so the tree
 * and that array must describe the same segments.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>

#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationQueries.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/Math/zvMathTypes.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>

using namespace zvaiSimplificationMath;

namespace
{
    typedef zvaiNavMeshSimplificationUtils Utils;
    typedef Utils::Segment Segment;

    /// The single-precision value just above 1e-6: pieces closer than 0.001 touch.
    constexpr zvReal PIECE_TOLERANCE_SQ = 1.0000001e-6f;
    /// Pieces whose boxes are this far apart are not compared.
    constexpr zvReal BOX_MARGIN = 0.001f;
    /// Ends closer than this on every axis are one point.
    constexpr zvReal SAME_POINT = 0.001f;
    /// A chord takes at most this many corridor samples, whatever the corridor width: a tiny
    /// width would otherwise make the step tiny and the sampling endless.
    constexpr int MAX_CORRIDOR_SAMPLES = 1024;

    /// The piece under test: by vertex indices, or by positions.
    struct Piece
    {
        bool m_byIndex;
        int m_vertexA, m_vertexB;
        zvVector4f m_pointA, m_pointB;
    };

    // Written as a negated "greater than", so a difference of exactly the limit still counts as
    // the same point, and so does a NaN difference on an axis.
    bool samePoint(const zvVector4f& a, const zvVector4f& b)
    {
        const Vec3 d = sub(load(a), load(b));
        return !(zvMath::fabs(d.x) > SAME_POINT || zvMath::fabs(d.y) > SAME_POINT || zvMath::fabs(d.z) > SAME_POINT);
    }

    /// Edges that share an end with the piece are where the piece attaches, not crossings.
    bool touchesPiece(const Piece& piece, const zvArrayBase<zvVector4f>& vertices, int i0, int i1)
    {
        // With indices, the ends match by identity, so two distinct vertices at the same place do
        // not count as shared. Without them, only positions can tell, within SAME_POINT.
        if (piece.m_byIndex)
        {
            return i0 == piece.m_vertexA || i0 == piece.m_vertexB || i1 == piece.m_vertexA || i1 == piece.m_vertexB;
        }
        const zvVector4f& a = vertices[i0];
        const zvVector4f& b = vertices[i1];
        return samePoint(a, piece.m_pointA) || samePoint(a, piece.m_pointB) || samePoint(b, piece.m_pointA) ||
               samePoint(b, piece.m_pointB);
    }

    bool validIndex(int i, const zvArrayBase<zvVector4f>& vertices)
    {
        return i >= 0 && i < vertices.getSize();
    }

    // A segment is an open chain: each pair of neighbouring indices is one edge, and the last
    // index is not joined back to the first. With fewer than two indices there is nothing to hit.
    bool segmentEdgesHit(const Piece& piece, const zvArrayBase<zvVector4f>& vertices, const Segment& segment,
                         const zvVector4f* frame)
    {
        const zvArrayBase<int>& idx = segment.m_indices;
        for (int i = 0; i + 1 < idx.getSize(); i++)
        {
            // The index checks must come first, because touchesPiece reads both vertices when the
            // piece is given by positions. A bad index drops just the edges that use it, and the
            // rest of the chain is still tested.
            if (!validIndex(idx[i], vertices) || !validIndex(idx[i + 1], vertices) ||
                touchesPiece(piece, vertices, idx[i], idx[i + 1]))
            {
                continue;
            }
            if (Utils::segmentsIntersect2d(piece.m_pointA, piece.m_pointB, vertices[idx[i]], vertices[idx[i + 1]],
                                           frame, PIECE_TOLERANCE_SQ))
            {
                return true;
            }
        }
        return false;
    }

    /// Segments of the tree whose edges cross the piece.
    class PartitionIntersectionQuery : public zvcdAabbTreeQueries::AabbCollector
    {
    public:
        PartitionIntersectionQuery(const zvArrayBase<zvVector4f>& vertices, const zvArrayBase<Segment>& segments,
                                   const Piece& piece, const zvVector4f* frame, int partitionFilter)
            : m_vertices(&vertices), m_segments(&segments), m_frame(frame), m_piece(piece),
              m_partitionFilter(partitionFilter)
        {
        }

        // Returning true carries on with the traversal and false ends it. Stopping at the first
        // hit matters for the result too, since a later leaf would overwrite m_found.
        bool processLeaf(zvUint32 leafData, const zvcdTreeNodeView&) override
        {
            const int j = int(leafData);
            if (j < 0 || j >= m_segments->getSize())
            {
                return true;
            }
            const Segment& segment = (*m_segments)[j];
            // A filter below -1 lets every segment through, while -1 is compared like any other
            // partition value. A segment passes if either of its sides matches: filter 3 keeps
            // segments with sides (3, 7) and (7, 3) and skips (5, 7).
            if (m_partitionFilter >= -1 && segment.m_partition != m_partitionFilter &&
                segment.m_oppositePartition != m_partitionFilter)
            {
                return true;
            }
            m_found = segmentEdgesHit(m_piece, *m_vertices, segment, m_frame);
            return !m_found;
        }

        const zvArrayBase<zvVector4f>* m_vertices;
        const zvArrayBase<Segment>* m_segments;
        const zvVector4f* m_frame;
        Piece m_piece;
        int m_partitionFilter;
        bool m_found = false;
    };

    /// The box with its extent along the axis of the code replaced by the whole line.
    zvAabb columnBox(const zvAabb& box, int axisCode)
    {
        // Codes 0 to 5 name three axes, so 1 and 4 both give axis 1. The second modulo keeps a
        // negative code in range: -1 gives -1, then 2, then 2.
        const int axis = ((axisCode % 3) + 3) % 3;
        zvAabb column = box;
        // The crossing test ignores height along this axis, so the box must as well; otherwise an
        // edge far above or below the piece, yet crossing it in projection, would never be
        // visited.
        column.m_min.setComponent(axis, -ZV_REAL_MAX);
        column.m_max.setComponent(axis, ZV_REAL_MAX);
        return column;
    }

    bool treeHit(const Piece& piece, const zvArrayBase<zvVector4f>& vertices, const zvArrayBase<Segment>& segments,
                 const zvcdDynamicAabbTree& tree, const zvAabb& box, const zvVector4f* frame, int partitionFilter)
    {
        if (tree.isEmpty())
        {
            return false;
        }
        PartitionIntersectionQuery query(vertices, segments, piece, frame, partitionFilter);
        tree.queryAabb(box, &query);
        return query.m_found;
    }

    // Tests the piece against its own segment directly and against the others through the tree,
    // once per side of the segment. An unusable segment index or first axis yields false, the same
    // answer as no crossing.
    bool shortcutHits(const Piece& piece, const zvArrayBase<zvVector4f>& vertices, const zvArrayBase<Segment>& segments,
                      const zvcdDynamicAabbTree& tree, int segmentIndex, int axisA, int axisB, const zvVector4f* frameA,
                      const zvVector4f* frameB)
    {
        if (segmentIndex < 0 || segmentIndex >= segments.getSize() || axisA < 0 || axisA > 5)
        {
            return false;
        }
        const Segment& own = segments[segmentIndex];
        zvAabb box;
        box.setEmpty();
        box.includePoint(piece.m_pointA);
        box.includePoint(piece.m_pointB);
        const zvVector4f margin(BOX_MARGIN, BOX_MARGIN, BOX_MARGIN, 0.0f);
        box.m_min.sub(margin);
        box.m_max.add(margin);
        const zvAabb boxA = columnBox(box, axisA);
        ZV_ASSERT(0x5A1C0E11, boxA.isValid(), "lineSegAabbA.isValid()");
        // When both sides project along the same axis, one pass is enough, and -2 switches the
        // partition filter off so that segments of all partitions are tested together.
        if (axisA == axisB)
        {
            return segmentEdgesHit(piece, vertices, own, frameA) ||
                   treeHit(piece, vertices, segments, tree, boxA, frameA, -2);
        }
        // With different axes, each side is judged in its own projection and only against segments
        // bordering that side's partition. A crossing seen in the other side's projection would
        // mean nothing here.
        if (segmentEdgesHit(piece, vertices, own, frameA) ||
            treeHit(piece, vertices, segments, tree, boxA, frameA, own.m_partition))
        {
            return true;
        }
        // An out-of-range second axis means there is no second side to test, so the result of the
        // first side stands.
        if (axisB < 0 || axisB > 5)
        {
            return false;
        }
        const zvAabb boxB = columnBox(box, axisB);
        ZV_ASSERT(0x5A1C0E12, boxB.isValid(), "lineSegAabbB.isValid()");
        return segmentEdgesHit(piece, vertices, own, frameB) ||
               treeHit(piece, vertices, segments, tree, boxB, frameB, own.m_oppositePartition);
    }

    /// Border edges near a corridor, gathered from the tree's segments.
    class CorridorIntersectionQuery : public zvcdAabbTreeQueries::AabbCollector
    {
    public:
        bool processLeaf(zvUint32 leafData, const zvcdTreeNodeView&) override
        {
            const int j = int(leafData);
            if (j < 0 || j >= m_segments->getSize())
            {
                return true;
            }
            Utils::gatherCorridorEdges(m_result, *m_vertices, (*m_segments)[j], m_frame, m_skipVertex, m_corners[0],
                                       m_corners[1], m_corners[2], m_corners[3], *m_candidates);
            // Ends the traversal once storing an edge has failed; the caller reads m_result
            // afterwards to tell this from a finished search.
            return m_result == ZV_SUCCESS;
        }

        const zvArrayBase<zvVector4f>* m_vertices;
        const zvArrayBase<Segment>* m_segments;
        const zvVector4f* m_frame;
        int m_skipVertex;
        zvVector4f m_corners[4];
        zvArray<zvVector4f>* m_candidates;
        zvResult m_result = ZV_SUCCESS;
    };

    // Corridor corners are already projected and packed as (u, v, 0, 0), so they are unpacked here
    // and must not go through applyFrame again.
    Uv uvOf(const zvVector4f& v)
    {
        return {v.getComponent<0>(), v.getComponent<1>()};
    }

    zvReal uvDistance(const Uv& a, const Uv& b)
    {
        const Uv d = sub2(a, b);
        return zvMath::sqrt(dot2(d, d));
    }

    bool isFiniteReal(zvReal x)
    {
        return x == x && x <= ZV_REAL_MAX && x >= -ZV_REAL_MAX;
    }
} // namespace

// Finds the closest points of the two projected pieces and reports a hit when their squared
// distance is below toleranceSq. For (0,0)-(2,0) and (1,-1)-(1,1): a = 4, e = 4, f = 0, g = 2, h =
// -2, so s = 8/16 = 0.5 and t = 2/4 = 0.5; both points are (1,0), at distance 0, which is a hit.
bool zvaiNavMeshSimplificationUtils::segmentsIntersect2d(const zvVector4f& a0, const zvVector4f& a1,
                                                         const zvVector4f& b0, const zvVector4f& b1,
                                                         const zvVector4f* frame, zvReal toleranceSq)
{
    const Uv p0 = applyFrame(frame, a0), p1 = applyFrame(frame, a1), q0 = applyFrame(frame, b0),
             q1 = applyFrame(frame, b1);
    // Cheap rejection by boxes, widened by BOX_MARGIN so that pieces that nearly touch still reach
    // the distance test.
    if (zvMax2(q0.u, q1.u) < zvMin2(p0.u, p1.u) - BOX_MARGIN || zvMax2(p0.u, p1.u) + BOX_MARGIN < zvMin2(q0.u, q1.u) ||
        zvMax2(q0.v, q1.v) < zvMin2(p0.v, p1.v) - BOX_MARGIN || zvMax2(p0.v, p1.v) + BOX_MARGIN < zvMin2(q0.v, q1.v))
    {
        return false;
    }
    // A piece of no length has a zero cross product as well and leaves here, ahead of the
    // divisions by e and a.
    const Uv d1 = sub2(q1, q0), d2 = sub2(p1, p0);
    // Collinear overlapping pieces land here too: they are never reported.
    if (!(d1.v * d2.u - d1.u * d2.v != 0.0f))
    {
        return false;
    }
    const Uv r = sub2(q0, p0);
    const zvReal a = dot2(d2, d2), e = dot2(d1, d1), f = dot2(d1, d2);
    const zvReal det = zvMax2(e * a - f * f, ZV_REAL_EPSILON);
    const zvReal g = dot2(d2, r), h = dot2(r, d1);
    auto clamp01 = [](zvReal x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; };
    // For nearly parallel or very short pieces det falls to its floor and the quotient would be
    // unreliable, so s starts at the end of the first piece. The next two lines then fit t to s
    // and s to t, which also corrects s after t has been clamped.
    zvReal s = det <= ZV_REAL_EPSILON ? 1.0f : clamp01((e * g - h * f) / det);
    const zvReal t = clamp01((s * f - h) / e);
    s = clamp01((t * f + g) / a);
    const Uv pa = {p0.u + s * d2.u, p0.v + s * d2.v}, qb = {q0.u + t * d1.u, q0.v + t * d1.v};
    const Uv d = sub2(pa, qb);
    return dot2(d, d) < toleranceSq;
}

bool zvaiNavMeshSimplificationUtils::shortcutIntersectsBorders(int vertexA, int vertexB,
                                                               const zvArrayBase<zvVector4f>& vertices,
                                                               const zvArrayBase<Segment>& segments,
                                                               const zvcdDynamicAabbTree& tree, int segmentIndex,
                                                               int axisA, int axisB, const zvVector4f* frameA,
                                                               const zvVector4f* frameB)
{
    if (!validIndex(vertexA, vertices) || !validIndex(vertexB, vertices))
    {
        return false;
    }
    // The piece carries positions as well as indices: the indices only decide which edges share an
    // end with it, while the crossing test works on the positions.
    const Piece piece = {true, vertexA, vertexB, vertices[vertexA], vertices[vertexB]};
    return shortcutHits(piece, vertices, segments, tree, segmentIndex, axisA, axisB, frameA, frameB);
}

bool zvaiNavMeshSimplificationUtils::shortcutIntersectsBordersAtPoints(
    const zvVector4f& pointA, const zvVector4f& pointB, const zvArrayBase<zvVector4f>& vertices,
    const zvArrayBase<Segment>& segments, const zvcdDynamicAabbTree& tree, int segmentIndex, int axisA, int axisB,
    const zvVector4f* frameA, const zvVector4f* frameB)
{
    const Piece piece = {false, -1, -1, pointA, pointB};
    return shortcutHits(piece, vertices, segments, tree, segmentIndex, axisA, axisB, frameA, frameB);
}

// Appends the segment's edges that may lie beside the chord, already projected. The corners are
// the start, the end and the start shifted across the corridor; the fourth is not needed.
// resultOut is written only on failure, so the caller must set it to success beforehand.
void zvaiNavMeshSimplificationUtils::gatherCorridorEdges(zvResult& resultOut, const zvArrayBase<zvVector4f>& vertices,
                                                         const Segment& segment, const zvVector4f* frame,
                                                         int skipVertex, const zvVector4f& corner0,
                                                         const zvVector4f& corner1, const zvVector4f& corner2,
                                                         const zvVector4f&, zvArray<zvVector4f>& candidatesOut)
{
    const Uv s = uvOf(corner0), e = uvOf(corner1), sj = uvOf(corner2);
    const Uv along = sub2(e, s), across = sub2(sj, s);
    const zvArrayBase<int>& idx = segment.m_indices;
    for (int i = 0; i + 1 < idx.getSize(); i++)
    {
        const int i0 = idx[i], i1 = idx[i + 1];
        if (i0 == skipVertex || i1 == skipVertex || !validIndex(i0, vertices) || !validIndex(i1, vertices))
        {
            continue;
        }
        const Uv a = applyFrame(frame, vertices[i0]), b = applyFrame(frame, vertices[i1]);
        // Behind the chord, before its start or past its end: outside the corridor.
        if ((cross2(along, sub2(a, s)) < 0.0f && cross2(along, sub2(b, s)) < 0.0f) ||
            (cross2(across, sub2(a, s)) > 0.0f && cross2(across, sub2(b, s)) > 0.0f) ||
            (cross2(across, sub2(a, e)) < 0.0f && cross2(across, sub2(b, e)) < 0.0f))
        {
            continue;
        }
        // Room is reserved before the push so that running out of memory comes back as a result.
        if (candidatesOut.reserve(candidatesOut.getSize() + 1) != ZV_SUCCESS)
        {
            resultOut = ZV_FAILURE;
            return;
        }
        // One vector holds a whole projected edge, (a.u, a.v, b.u, b.v); isCorridorImpassable
        // unpacks it in this order.
        candidatesOut.pushBack(zvVector4f(a.u, a.v, b.u, b.v));
    }
}

// Tells whether replacing the path start-removed-end by the straight chord leaves a stretch beside
// it that was wide enough before and is too narrow after. False is also returned on failure, so
// resultOut has to be checked first. The frame and axisCode must describe the same projection,
// since the corners are made with one and turned back with the other.
bool zvaiNavMeshSimplificationUtils::isCorridorImpassable(
    zvReal minCorridorWidth, zvReal maxCorridorWidth, const zvVector4f& start, const zvVector4f& removed,
    const zvVector4f& end, int skipVertex, const zvArrayBase<zvVector4f>& vertices,
    const zvArrayBase<Segment>& segments, const zvArrayBase<zvAabb>& segmentAabbs, int segmentIndex, int axisCode,
    const zvVector4f* frame, zvcdDynamicAabbTree& tree, zvResult& resultOut)
{
    resultOut = ZV_SUCCESS;
    const zvReal w0 = minCorridorWidth, w1 = maxCorridorWidth;
    const zvReal mean = (w0 + w1) / 2.0f;
    zvReal step = 0.2f * mean;
    // Not a positive, finite width (NaN included): no corridor to keep.
    if (!(w1 > 0.0f) || !(mean > 0.0f) || !isFiniteReal(mean) || segmentIndex < 0 ||
        segmentIndex >= segments.getSize() || axisCode < 0 || axisCode > 5)
    {
        return false;
    }
    // A vertex within one hundredth of the mean width of the chord hardly moves the border, so the
    // costly search is skipped.
    const zvReal nearLine = 0.01f * mean;
    if (!(pointSegmentDistanceSq(removed, start, end, ZV_NULL) > nearLine * nearLine))
    {
        return false;
    }
    const Uv s = applyFrame(frame, start), r = applyFrame(frame, removed), e = applyFrame(frame, end);
    const Uv d = sub2(e, s);
    const zvReal length = zvMath::sqrt(dot2(d, d));
    // A chord of no length (or of unmeasurable length) has no corridor beside it.
    if (!(length > 0.0f) || !isFiniteReal(length))
    {
        return false;
    }
    const Uv dir = {d.u / length, d.v / length};
    // The corridor side is to the left of the direction from start to end, and borders are looked
    // for up to ten maximum widths away on that side.
    const zvReal reach = 10.0f * w1;
    const Uv j = {-dir.v * reach, dir.u * reach};
    if (!isFiniteReal(j.u) || !isFiniteReal(j.v))
    {
        return false;
    }
    // Keeps the sample count bounded on long chords. With a mean width of 0.1 and a length of 100
    // the step would be 0.02, needing 5000 samples; it becomes 100/1024, about 0.098.
    step = zvMax2(step, length / zvReal(MAX_CORRIDOR_SAMPLES));

    // The query box in world coordinates: the quadrilateral's box, whole along the axis.
    const Uv corners[4] = {s, e, {s.u + j.u, s.v + j.v}, {e.u + j.u, e.v + j.v}};
    Uv lo = corners[0], hi = corners[0];
    for (int k = 1; k < 4; k++)
    {
        lo = {zvMin2(lo.u, corners[k].u), zvMin2(lo.v, corners[k].v)};
        hi = {zvMax2(hi.u, corners[k].u), zvMax2(hi.v, corners[k].v)};
    }
    const FrameAxes f = frameAxes(axisCode);
    zvReal mn[3] = {0.0f, 0.0f, 0.0f}, mx[3] = {0.0f, 0.0f, 0.0f};
    // Multiplying by the axis sign undoes the projection. A negative sign swaps the ends, so min
    // and max are taken again: 2 to 5 with sign -1 becomes -5 to -2.
    mn[f.m_u] = zvMin2(lo.u * f.m_signU, hi.u * f.m_signU) - BOX_MARGIN;
    mx[f.m_u] = zvMax2(lo.u * f.m_signU, hi.u * f.m_signU) + BOX_MARGIN;
    mn[f.m_v] = zvMin2(lo.v * f.m_signV, hi.v * f.m_signV) - BOX_MARGIN;
    mx[f.m_v] = zvMax2(lo.v * f.m_signV, hi.v * f.m_signV) + BOX_MARGIN;
    const int axis = axisCode % 3;
    mn[axis] = -ZV_REAL_MAX;
    mx[axis] = ZV_REAL_MAX;
    const zvAabb box(zvVector4f(mn[0], mn[1], mn[2]), zvVector4f(mx[0], mx[1], mx[2]));
    ZV_ASSERT(0x5A1C0E13, box.isValid(), "aabb.isValid()");

    zvArray<zvVector4f> candidates;
    if (candidates.reserve(16) != ZV_SUCCESS)
    {
        resultOut = ZV_FAILURE;
        return false;
    }
    CorridorIntersectionQuery query;
    query.m_vertices = &vertices;
    query.m_segments = &segments;
    query.m_frame = frame;
    query.m_skipVertex = skipVertex;
    for (int k = 0; k < 4; k++)
    {
        query.m_corners[k].set(corners[k].u, corners[k].v, 0.0f, 0.0f);
    }
    query.m_candidates = &candidates;
    // The own segment is gathered directly, without relying on the tree. Should an edge be
    // collected twice, nothing changes, because only the nearest hit per sample counts.
    gatherCorridorEdges(query.m_result, vertices, segments[segmentIndex], frame, skipVertex, query.m_corners[0],
                        query.m_corners[1], query.m_corners[2], query.m_corners[3], candidates);
    if (query.m_result != ZV_SUCCESS)
    {
        resultOut = ZV_FAILURE;
        return false;
    }
    // The tree is filled on first need and reused while it is not empty, so whoever owns it must
    // clear it when the neighbouring segments or their boxes change.
    if (zvaiSimplificationMath::fillNeighbourTree(tree, segmentAabbs) != ZV_SUCCESS)
    {
        resultOut = ZV_FAILURE;
        return false;
    }
    if (box.isValid() && !tree.isEmpty())
    {
        tree.queryAabb(box, &query);
        if (query.m_result != ZV_SUCCESS)
        {
            resultOut = ZV_FAILURE;
            return false;
        }
    }

    // Samples sit in the middle of their steps, and a chord no longer than one step gets a single
    // sample at its midpoint, so the chord's ends, where the old path meets it, are avoided.
    zvReal y = length <= step ? 0.5f * length : 0.5f * step;
    int run = 0, longestRun = 0, samples = 0;
    for (int k = 0; k <= MAX_CORRIDOR_SAMPLES; k++)
    {
        const Uv p = {s.u + y * dir.u, s.v + y * dir.v};
        const Uv back = {p.u - j.u, p.v - j.v};
        Uv hit, kPoint;
        bool found = false;
        // Looks from the chord away from the corridor for the old path through the removed vertex.
        // If neither leg is hit, the sample neither extends nor breaks the current run.
        if (intersect2d(p, back, r, s, hit))
        {
            kPoint = hit;
            found = true;
        }
        if (intersect2d(p, back, r, e, hit))
        {
            kPoint = hit;
            found = true;
        }
        samples++;
        if (found)
        {
            // Measures from the old path across the chord to the nearest border edge. Without one,
            // the width stays at the largest value and the corridor counts as open.
            const Uv ahead = {p.u + j.u, p.v + j.v};
            zvReal width = ZV_REAL_MAX;
            for (int c = 0; c < candidates.getSize(); c++)
            {
                const zvVector4f& edge = candidates[c];
                const Uv a = {edge.getComponent<0>(), edge.getComponent<1>()};
                const Uv b = {edge.getComponent<2>(), edge.getComponent<3>()};
                if (intersect2d(kPoint, ahead, a, b, hit))
                {
                    width = zvMin2(width, uvDistance(kPoint, hit));
                }
            }
            // The first condition is the width before the shortcut, the second the width left once
            // the strip between path and chord is taken off. With limits 1 and 2, a width of 2.5
            // and a strip of 0.8 leave 1.7, so the sample counts; a width of 0.9 was already too
            // narrow and breaks the run.
            if (width >= w0 && width - uvDistance(p, kPoint) <= w1)
            {
                run++;
            }
            else
            {
                longestRun = zvMax2(longestRun, run);
                run = 0;
            }
        }
        y += step;
        // The narrowed stretch must be at least as long as the mean width. With limits 1 and 2 the
        // mean is 1.5 and the usual step 0.3, so it takes a run of about five samples. Only runs
        // that have ended are seen here.
        if (mean <= zvReal(longestRun) * step)
        {
            return true;
        }
        if (y >= length)
        {
            break;
        }
    }
    // A run still open at the end of the chord has not been counted yet. A chord with one or two
    // samples is usually too short to reach the mean width, so there a single narrowed sample is
    // enough.
    longestRun = zvMax2(longestRun, run);
    return mean <= zvReal(longestRun) * step || (samples <= 2 && longestRun > 0);
}

// Fills the tree once from the boxes; a tree that already has leaves is left as it is, even if the
// boxes differ.
zvResult zvaiSimplificationMath::fillNeighbourTree(zvcdDynamicAabbTree& tree, const zvArrayBase<zvAabb>& boxes)
{
    if (!tree.isEmpty() || boxes.isEmpty())
    {
        return ZV_SUCCESS;
    }
    if (tree.reserveLeaves(boxes.getSize()) != ZV_SUCCESS)
    {
        return ZV_FAILURE;
    }
    for (int k = 0; k < boxes.getSize(); k++)
    {
        zvResult inserted = ZV_SUCCESS;
        // The fourth component of each box's minimum must hold the segment index as a 24-bit
        // integer; it becomes the leaf data that the queries use to look up the segment.
        tree.tryInsert(boxes[k], zvUint32(boxes[k].m_min.getInt24W()), inserted);
        if (inserted != ZV_SUCCESS)
        {
            return ZV_FAILURE;
        }
    }
    return ZV_SUCCESS;
}

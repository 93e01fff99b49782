// Extra vertices along borders: user vertices that lie on a border edge, even
// splits of long edges, and the mirrored splitting of twin partition borders
// so that both partitions are triangulated against the same vertices.

#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationInternal.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>

#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/System/Error/zvError.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
    /// Sorts the points after the first by their parameter (w), keeping equal ones in order.
    void sortByParameter(zvArray<zvVector4f>& points)
    {
        // The first point is left out of the sort so that the start stays at index 0. With two
        // points or fewer there is nothing to order.
        if (points.getSize() > 2)
        {
            std::stable_sort(points.begin() + 1, points.end(),
                             [](const zvVector4f& a, const zvVector4f& b)
                             { return a.getComponent<3>() < b.getComponent<3>(); });
        }
    }

    /// Inserts values[0 .. n - 1] after position, in reverse order when reversed; room was reserved.
    void insertAfter(zvArray<int>& array, int position, const int* values, int n, bool reversed)
    {
        // With {1, 2}, position 0 and values {8, 9}, the result is {1, 8, 9, 2}, or {1, 9, 8, 2}
        // when reversed.
        int* slots = array.expandAt(position + 1, n);
        for (int i = 0; i < n; ++i)
        {
            slots[i] = values[reversed ? n - 1 - i : i];
        }
    }
} // namespace

// Fills pointsOut with the points from start to end in order: both ends, nearby user vertices
// projected onto the segment, and even splits of the gaps that are still too long. On success
// there are at least two points. w holds the position along the segment, 0 at the start and 1 at
// the end, so a caller that wants plain positions must clear it.
zvResult zvaiNavMeshSimplificationUtils::generateSegmentPoints(const zvVector4f& start, const zvVector4f& end,
                                                               const ExtraVertexSettings& settings, bool boundary,
                                                               const zvArrayBase<zvVector4f>& userVertices,
                                                               zvBitField& usedUserVertices,
                                                               zvArray<zvVector4f>& pointsOut)
{
    pointsOut.clear();
    zvVector4f s = start;
    s.setComponent<3>(0.0f);
    zvVector4f e = end;
    e.setComponent<3>(1.0f);
    if (!zvaiSimplification::append(pointsOut, s))
    {
        return ZV_FAILURE;
    }

    zvVector4f direction;
    direction.setSub(e, s);
    const zvReal lengthSq = direction.lengthSquared<3>().getReal();
    const zvReal toleranceSq = settings.m_userVertexOnBoundaryTolerance * settings.m_userVertexOnBoundaryTolerance;
    int placed = 0;
    // A segment of zero length takes no user vertices, which also keeps the division by lengthSq
    // away from zero.
    for (int i = 0; i < userVertices.getSize() && lengthSq > 0.0f; ++i)
    {
        // A user vertex without a bit in usedUserVertices is treated as already used.
        if (i >= usedUserVertices.getSize() || usedUserVertices.get(i))
        {
            continue;
        }
        zvVector4f fromStart;
        fromStart.setSub(userVertices[i], s);
        const zvReal t = std::clamp(fromStart.dot<3>(direction).getReal() / lengthSq, 0.0f, 1.0f);
        zvVector4f closest = s;
        closest.addMul(direction, zvSimdReal::fromFloat(t));
        // t is clamped, so a vertex that projects onto or past an end gets exactly 0 or 1 and is
        // dropped, which avoids doubling the end points. The projection is stored, not the user
        // vertex itself, so the border stays straight.
        if (closest.distanceToSquared(userVertices[i]).getReal() < toleranceSq && t > 0.0f && t < 1.0f)
        {
            closest.setComponent<3>(t);
            if (!zvaiSimplification::append(pointsOut, closest))
            {
                return ZV_FAILURE;
            }
            // The bit outlives this call, so later segments given the same bit field do not place
            // this vertex again.
            usedUserVertices.set(i);
            ++placed;
        }
    }
    // A single placed point is already in order, since the end is appended after it.
    if (placed >= 2)
    {
        sortByParameter(pointsOut);
    }
    if (!zvaiSimplification::append(pointsOut, e))
    {
        return ZV_FAILURE;
    }

    const bool split =
        boundary ? bool(settings.m_addVerticesOnBoundaryEdges) : bool(settings.m_addVerticesOnPartitionBorders);
    const zvReal splitLength = boundary ? settings.m_boundaryEdgeSplitLength : settings.m_partitionBordersSplitLength;
    // The negated comparison also turns away a NaN length.
    if (!split || !(splitLength > 0.0f))
    {
        return ZV_SUCCESS;
    }
    bool anySplit = false;
    // The start index is read once, so points appended in the loop are not visited as gaps
    // themselves. Appending also leaves the entries at k and k - 1 in place.
    for (int k = pointsOut.getSize() - 1; k >= 1; --k)
    {
        // These are copies because reserving more room may move the array.
        const zvVector4f q = pointsOut[k];
        const zvVector4f r = pointsOut[k - 1];
        const zvReal length = q.distanceTo(r).getReal();
        if (!(length > splitLength))
        {
            continue;
        }
        // The quotient counts the new points, not the pieces, so each piece ends up shorter than
        // splitLength. A gap of 10 with a split length of 3 gives 3 points and 4 pieces of 2.5.
        // The gap is longer than splitLength here, so there is at least one point.
        const double pieces = std::floor(double(length) / double(splitLength));
        // The bound is tested in double before the conversion, because a tiny split length could
        // give a count that does not fit an int.
        if (!(pieces < double(INT_MAX / 2)) || pointsOut.reserve(pointsOut.getSize() + int(pieces)).isFailure())
        {
            return ZV_FAILURE;
        }
        const int n = int(pieces);
        zvVector4f step;
        step.setSub(r, q);
        step.setMul(step, zvSimdReal::fromFloat(1.0f / zvReal(n + 1)));
        for (int i = 1; i <= n; ++i)
        {
            zvVector4f point = q;
            // The step runs from q back towards r and includes w, so each new point gets its own
            // place along the segment for the sort below.
            point.addMul(step, zvSimdReal::fromFloat(zvReal(i)));
            pointsOut.pushBackUnchecked(point);
        }
        anySplit = true;
    }
    // The split points were appended behind the end point. Their parameters lie below 1, so
    // sorting puts the end last again.
    if (anySplit)
    {
        sortByParameter(pointsOut);
    }
    return ZV_SUCCESS;
}

// Returns the point at equal distance from the three corners, in their plane, as an offset from
// p0. For (0,0,0), (2,0,0) and (0,2,0), n is (0,0,-4), nSq is 16, offset is (32,32,0), and
// dividing by 32 gives (1,1,0).
zvVector4f zvaiNavMeshSimplificationUtils::calcCircumcentre(const zvVector4f& p0, const zvVector4f& p1,
                                                            const zvVector4f& p2)
{
    zvVector4f d, e, n;
    d.setSub(p2, p0);
    e.setSub(p1, p0);
    n.setCross(d, e);
    const zvReal nSq = n.lengthSquared<3>().getReal();
    zvVector4f result;
    // The length of n is twice the triangle's area, so nSq nears zero for corners almost in a line
    // and for very small triangles. Dividing by it would then throw the centre far away, so the
    // mean of the corners is used instead.
    if (nSq >= 1.1920929e-7f)
    {
        zvVector4f m;
        m.setMul(d, e.lengthSquared<3>());
        m.subMul(e, d.lengthSquared<3>());
        zvVector4f offset;
        offset.setCross(n, m);
        result = p0;
        result.addMul(offset, zvSimdReal::fromFloat(1.0f / (2.0f * nSq)));
    }
    else
    {
        result.setAdd(p0, p1);
        result.setAdd(result, p2);
        result.setMul(result, zvSimdReal::fromFloat(1.0f / 3.0f));
    }
    result.setComponent<3>(0.0f);
    return result;
}

// Walks pairs of twin segments, which follow the same border in opposite directions, and puts new
// points on their edges. Both sides receive the same vertex ids, in mirrored order. After a
// failure, edges handled earlier keep their new points.
zvResult zvaiNavMeshSimplificationUtils::addPartitionBorderVertices(
    const zvaiNavMeshGenerationSettings& settings, zvArray<zvVector4f>& vertices, zvArray<Segment>& segments,
    const zvArrayBase<int>& twins, const zvaiNavMesh& mesh, zvBitField& usedUserVertices, zvArray<int>& oppositeEdges)
{
    (void)mesh; // new edge ids follow the opposite-edge array, which starts at the input edge count
    const zvArrayBase<zvVector4f>& userVertices =
        settings.m_simplificationSettings.m_extraVertexSettings.m_userVertices;
    zvArray<zvVector4f> newPoints;
    zvArray<int> ids;
    const int numSegments = std::min(segments.getSize(), twins.getSize());
    for (int ri = 0; ri < numSegments; ++ri)
    {
        const int si = twins[ri];
        // Requiring si > ri handles each pair once, from its lower index, and also skips negative
        // entries and a segment that is its own twin.
        if (si <= ri || si >= segments.getSize())
        {
            continue;
        }
        Segment& seg = segments[ri];
        Segment& oppositeSegment = segments[si];
        ZV_ASSERT(0x6E2B4D10, seg.isOK(), "seg.isOK()");
        ZV_ASSERT(0x6E2B4D11, oppositeSegment.isOK(), "oppositeSegment.isOK()");
        ZV_ASSERT(0x6E2B4D12, seg.m_indices.getSize() == oppositeSegment.m_indices.getSize(),
                  "seg.m_indices.getSize() == oppositeSegment.m_indices.getSize()");
        // Mirrored positions only exist when both sides have the same vertices.
        if (!seg.isOK() || !oppositeSegment.isOK() || seg.m_indices.getSize() != oppositeSegment.m_indices.getSize())
        {
            continue;
        }
        // One index is chosen for the pair, so the settings do not depend on which side is looked
        // at first.
        const int settingsIndex = std::min(seg.m_settingsIndex, oppositeSegment.m_settingsIndex);
        // Going backwards keeps the positions up to k valid while points are inserted behind them,
        // and the new edges are not split again.
        for (int k = seg.m_indices.getSize() - 2; k >= 0; --k)
        {
            const int vertIdx0 = seg.m_indices[k];
            const int vertIdx1 = seg.m_indices[k + 1];
            if (vertIdx0 < 0 || vertIdx0 >= vertices.getSize() || vertIdx1 < 0 || vertIdx1 >= vertices.getSize())
            {
                continue;
            }
            // The ends are copied because vertices may be moved when it grows below.
            zvVector4f ends[2] = {vertices[vertIdx0], vertices[vertIdx1]};
            const zvArrayBase<zvVector4f> endsView(ends, 2, 2);
            const ExtraVertexSettings& extra =
                settings.getSimplificationSettingsForFaces(endsView, settingsIndex).m_extraVertexSettings;
            // This test comes before the point generation, so user vertices are not placed on this
            // edge either when border splitting is off.
            if (!(extra.m_partitionBordersSplitLength > 0.0f) || !extra.m_addVerticesOnPartitionBorders)
            {
                continue;
            }
            if (generateSegmentPoints(ends[0], ends[1], extra, false, userVertices, usedUserVertices, newPoints)
                    .isFailure())
            {
                return ZV_FAILURE;
            }
            ZV_ASSERT(0x6E2B4D13, newPoints.getSize() >= 2, "newPoints.getSize() >= 2");
            // The first and last points are the existing ends, so only those between them become
            // new vertices.
            const int numNewPoints = newPoints.getSize() - 2;
            if (numNewPoints <= 0)
            {
                continue;
            }
            // Everything is reserved first so that a failure leaves both sides as they were.
            const int b = vertices.getSize();
            const int firstId = oppositeEdges.getSize();
            if (vertices.reserve(b + numNewPoints).isFailure() ||
                seg.m_indices.reserve(seg.m_indices.getSize() + numNewPoints).isFailure() ||
                oppositeSegment.m_indices.reserve(oppositeSegment.m_indices.getSize() + numNewPoints).isFailure() ||
                seg.m_boundary.reserve(seg.m_boundary.getSize() + numNewPoints).isFailure() ||
                oppositeSegment.m_boundary.reserve(oppositeSegment.m_boundary.getSize() + numNewPoints).isFailure() ||
                oppositeEdges.reserve(firstId + 2 * numNewPoints).isFailure() ||
                ids.reserve(2 * numNewPoints).isFailure())
            {
                return ZV_FAILURE;
            }
            // ids serves twice, first for n vertex ids and then for 2n edge ids, hence the larger
            // reservation above.
            ids.clear();
            for (int i = 0; i < numNewPoints; ++i)
            {
                // w held the position along the edge and is cleared before the point is stored as
                // a vertex.
                zvVector4f p = newPoints[i + 1];
                p.setComponent<3>(0.0f);
                vertices.pushBackUnchecked(p);
                ids.pushBackUnchecked(b + i);
            }
            // Must be computed before the twin grows. The edge from k to k + 1 starts at size - 2
            // - k on the twin: with 4 vertices and k = 0, the new ids go between its vertices 2
            // and 3. Both sides grow by the same number, so this holds for the next k as well.
            const int mirroredVertex = oppositeSegment.m_indices.getSize() - 2 - k;
            insertAfter(seg.m_indices, k, ids.begin(), numNewPoints, false);
            insertAfter(oppositeSegment.m_indices, mirroredVertex, ids.begin(), numNewPoints, true);

            // r_i = firstId + 2i on this side, s_i = firstId + 2i + 1 on the twin; each names the other.
            ids.clear();
            for (int i = 0; i < numNewPoints; ++i)
            {
                oppositeEdges.pushBackUnchecked(firstId + 2 * i + 1);
                oppositeEdges.pushBackUnchecked(firstId + 2 * i);
            }
            for (int i = 0; i < numNewPoints; ++i)
            {
                ids.pushBackUnchecked(firstId + 2 * i);
            }
            for (int i = 0; i < numNewPoints; ++i)
            {
                ids.pushBackUnchecked(firstId + 2 * i + 1);
            }
            const int mirroredEdge = oppositeSegment.m_boundary.getSize() - 1 - k;
            insertAfter(seg.m_boundary, k, ids.begin(), numNewPoints, false);
            insertAfter(oppositeSegment.m_boundary, mirroredEdge, ids.begin() + numNewPoints, numNewPoints, true);

            const zvArray<int>& fwdIndices = seg.m_indices;
            const zvArray<int>& revIndices = oppositeSegment.m_indices;
            // The old ends must now enclose the new points, and the two sides must still begin and
            // end at each other's end vertices.
            ZV_ASSERT(0x6E2B4D14, fwdIndices[k] == vertIdx0, "indices[ v ] == vertIdx0");
            ZV_ASSERT(0x6E2B4D15, fwdIndices[k + 1 + numNewPoints] == vertIdx1,
                      "indices[ v+1+numNewPoints ] == vertIdx1");
            ZV_ASSERT(0x6E2B4D16, fwdIndices[0] == revIndices.back(), "fwdIndices[0] == revIndices.back()");
            ZV_ASSERT(0x6E2B4D17, revIndices[0] == fwdIndices.back(), "revIndices[0] == fwdIndices.back()");
            ZV_ASSERT(0x6E2B4D18, seg.isOK(), "seg.isOK()");
            ZV_ASSERT(0x6E2B4D19, oppositeSegment.isOK(), "oppositeSegment.isOK()");
        }
    }
    return ZV_SUCCESS;
}

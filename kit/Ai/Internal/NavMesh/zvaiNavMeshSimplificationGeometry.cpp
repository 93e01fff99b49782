/*
 * Supplies the geometric measures for simplifying navmesh boundaries: signed areas of loops and
 * segments, triangle areas, distances to lines and segments, and an ordered list of vertices to
 * try removing. Many functions take an axis code from 0 to 5, which selects a signed coordinate
 * axis and with it the 2D frame that points are projected into. Segment areas all come from one
 * fan sum, which chainLoopArea adds up while walking from segment to segment through a partition.
 * Candidate ordering builds on the triangle areas, and the height error builds on the projected
 * line distance. Nothing is kept between calls; results go to return values and output arguments.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationTimers.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationQueries.h>
#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/Math/zvMathTypes.h>

#include <bit>

using namespace zvaiSimplificationMath;

namespace
{
    /// The area below which a candidate counts as lying on its neighbours' line.
    constexpr zvReal COLLINEAR_AREA = 0.001f;

    zvReal fanTerm(const Uv& origin, const Uv& a, const Uv& b)
    {
        // Swapping a and b flips the sign, which is how fanArea reverses direction.
        return cross2(sub2(b, origin), sub2(a, origin));
    }

    /// Forward: 0.5 * sum cross2(p(i+1) - p0, p(i) - p0), i ascending; backward: the negation,
    /// summed from the last edge to the first.
    zvReal fanArea(const zvArrayBase<zvVector4f>& vertices, const zvArrayBase<int>& indices, bool forward, int axisCode)
    {
        const int n = indices.getSize();
        if (n < 2)
        {
            return 0.0f;
        }
        // Measuring from the list's first point makes the result independent of where the shape
        // lies in the world. For an open list the sum is the area between the polyline and the
        // straight line joining its ends.
        const Uv origin = toUv(load(vertices[indices[0]]), axisCode);
        zvReal sum = 0.0f;
        if (forward)
        {
            for (int i = 0; i < n - 1; i++)
            {
                sum += fanTerm(origin, toUv(load(vertices[indices[i]]), axisCode),
                               toUv(load(vertices[indices[i + 1]]), axisCode));
            }
        }
        else
        {
            // Adds the same triangles with a and b exchanged, still fanned from the first index
            // and not from the last.
            for (int i = n - 2; i >= 0; i--)
            {
                sum += fanTerm(origin, toUv(load(vertices[indices[i + 1]]), axisCode),
                               toUv(load(vertices[indices[i]]), axisCode));
            }
        }
        return 0.5f * sum;
    }

    /// Float bits ordered as unsigned integers in the order of the floats.
    zvUint32 sortableKey(zvReal f)
    {
        const zvUint32 bits = std::bit_cast<zvUint32>(f);
        // The arithmetic shift spreads the sign bit, so a negative float has all its bits flipped
        // and a non-negative one only its top bit. 1.0 (0x3F800000) becomes 0xBF800000 and -1.0
        // (0xBF800000) becomes 0x407FFFFF, which sorts lower.
        const zvUint32 mask = zvUint32(zvInt32(bits) >> 31) | 0x80000000u;
        return bits ^ mask;
    }
} // namespace

// Writes three vectors, so columnsOut needs room for that many. Entry k tells what world axis k
// contributes to u (first component) and to v (second); the axis that is projected away gets
// zeros.
void zvaiNavMeshSimplificationUtils::getAxisFrame(int axisCode, zvVector4f* columnsOut)
{
    ZV_ASSERT(0x5A1C0E01, axisCode >= 0 && axisCode < 6, "axis code out of range");
    const FrameAxes f = frameAxes(axisCode);
    zvReal c[3][2] = {{0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}};
    c[f.m_u][0] = f.m_signU;
    c[f.m_v][1] = f.m_signV;
    for (int k = 0; k < 3; k++)
    {
        columnsOut[k].set(c[k][0], c[k][1], 0.0f, 0.0f);
    }
}

zvVector4f zvaiNavMeshSimplificationUtils::getAxisVector(int axisCode)
{
    ZV_ASSERT(0x5A1C0E02, axisCode >= 0 && axisCode < 6, "axis code out of range");
    zvReal c[3] = {0.0f, 0.0f, 0.0f};
    // Where the assert does not stop execution, a code out of range falls back to 2, the +z axis.
    const int code = (axisCode >= 0 && axisCode < 6) ? axisCode : 2;
    // Codes 0 to 2 are +x, +y, +z and 3 to 5 are their negatives, so 4 gives 4 % 3 = 1 and the
    // vector (0,-1,0,0).
    c[code % 3] = code < 3 ? 1.0f : -1.0f;
    return zvVector4f(c[0], c[1], c[2], 0.0f);
}

zvVector4f zvaiNavMeshSimplificationUtils::projectToAxisFrame(const zvVector4f& v, int axisCode)
{
    // Code 2 hands the vector back whole, with z and w intact, while the other codes clear both.
    // Callers should not count on a zero z.
    if (axisCode == 2)
    {
        return v;
    }
    const Uv p = toUv(load(v), axisCode);
    return zvVector4f(p.u, p.v, 0.0f, 0.0f);
}

zvSimdReal zvaiNavMeshSimplificationUtils::axisFrameCross(const zvVector4f& a, const zvVector4f& b, int axisCode)
{
    return zvSimdReal::fromFloat(cross2(toUv(load(a), axisCode), toUv(load(b), axisCode)));
}

// Finds the code whose getAxisVector lies closest to v: (1,-5,2) has its largest magnitude in y
// with a negative sign and gives 1 + 3 = 4. A zero vector gives 0.
int zvaiNavMeshSimplificationUtils::majorAxisCode(const zvVector4f& v)
{
    const Vec3 p = load(v);
    int best = 0;
    zvReal bestAbs = zvMath::fabs(p.x);
    for (int i = 1; i < 3; i++)
    {
        // Ties go to the earlier axis.
        if (zvMath::fabs(p[i]) > bestAbs)
        {
            best = i;
            bestAbs = zvMath::fabs(p[i]);
        }
    }
    return p[best] < 0.0f ? best + 3 : best;
}

// The list must repeat its first vertex at the end, though an empty list is accepted and gives 0.
// For {3,7,9,3} the first and last fan terms vanish because they contain the origin itself,
// leaving the one triangle 3, 7, 9.
zvReal zvaiNavMeshSimplificationUtils::loopArea(const zvArrayBase<zvVector4f>& vertices,
                                                const zvArrayBase<int>& indices, int axisCode)
{
    ZV_ASSERT(0x5A1C0E03, indices.isEmpty() || indices[0] == indices.back(), "indices[0] == indices.back()");
    return fanArea(vertices, indices, true, axisCode);
}

zvReal zvaiNavMeshSimplificationUtils::polylineArea(const zvArrayBase<zvVector4f>& vertices, const Segment& segment,
                                                    bool forward, int axisCode)
{
    return fanArea(vertices, segment.m_indices, forward, axisCode);
}

void zvaiNavMeshSimplificationUtils::accumulatePartitionAreas(const zvArrayBase<zvVector4f>& vertices,
                                                              const zvArrayBase<Segment>& segments, int segmentIndex,
                                                              int axisA, int axisB, zvReal& areaA, zvReal& areaB)
{
    const Segment& segment = segments[segmentIndex];
    // A closed segment is a complete loop by itself, so its area replaces areaA instead of being
    // added, and areaB is left alone.
    if (segment.isClosed())
    {
        areaA = loopArea(vertices, segment.m_indices, axisA);
        return;
    }
    // Open segments are measured from last vertex to first. chainLoopArea walks from first to last
    // through other segments, so the two directions together close the loop.
    const zvReal a = polylineArea(vertices, segment, false, axisA);
    areaA += a;
    // With equal axes the projection is the same and the sum is reused. An axisB of -1 means there
    // is no second area to update.
    if (axisB == axisA)
    {
        areaB += a;
    }
    else if (axisB != -1)
    {
        areaB += polylineArea(vertices, segment, false, axisB);
    }
}

// Tries to get from the segment's first vertex to its last through other open segments of the
// partition, adding up their fan areas. It returns false with areaOut at 0 when no such chain is
// found. Running out of memory also returns false, so resultOut must be checked to tell the two
// apart. A closed segment needs no chain and succeeds with area 0.
bool zvaiNavMeshSimplificationUtils::chainLoopArea(const zvArrayBase<zvVector4f>& vertices,
                                                   const zvArrayBase<Segment>& segments, const zvArrayBase<int>& twins,
                                                   const PartitionSegmentMap& partitionSegments, int segmentIndex,
                                                   int partition, int axisCode, zvReal& areaOut, zvResult& resultOut)
{
    const Segment& segment = segments[segmentIndex];
    areaOut = 0.0f;
    if (segment.isClosed())
    {
        return true;
    }
    if (segment.m_indices.getSize() < 2 || partition < 0)
    {
        return false;
    }
    zvArray<int> open;
    for (PartitionSegmentMap::Iterator it = partitionSegments.findKey(zvUint32(partition));
         partitionSegments.isValid(it); it = partitionSegments.findNextIndex(it, zvUint32(partition)))
    {
        const int j = int(partitionSegments.getValue(it));
        // Closed segments are left out because they have no free end to join, and very short ones
        // because they span no edge.
        if (j < 0 || j >= segments.getSize() || segments[j].m_indices.getSize() < 2 || segments[j].isClosed())
        {
            continue;
        }
        // Room is made first so that a failed allocation is reported here and the push below needs
        // no growth.
        if (open.reserve(open.getSize() + 1) != ZV_SUCCESS)
        {
            resultOut = ZV_FAILURE;
            return false;
        }
        open.pushBack(j);
    }
    int current = segment.m_indices[0];
    const int target = segment.m_indices.back();
    // Starting with the segment itself as last used keeps the first step from running straight
    // back along it or its twin.
    int lastUsed = segmentIndex;
    zvReal area = 0.0f;
    // Each step uses up one collected segment, so the walk ends.
    while (current != target)
    {
        int found = -1;
        for (int k = 0; k < open.getSize(); k++)
        {
            const int j = open[k];
            // The pairing is tested from both sides and with bounds checks, so twins may be
            // shorter than segments or record a pair on one side only.
            if (j == lastUsed || (j < twins.getSize() && twins[j] == lastUsed) ||
                (lastUsed < twins.getSize() && twins[lastUsed] == j))
            {
                continue;
            }
            const Segment& other = segments[j];
            // The first segment touching the current vertex is taken and the choice is never
            // undone, so the order of the collected list matters when several meet there.
            if (other.m_indices[0] == current || other.m_indices.back() == current)
            {
                found = k;
                break;
            }
        }
        if (found < 0)
        {
            return false;
        }
        const int j = open[found];
        const Segment& other = segments[j];
        // The segment is measured in the direction it is walked. From a segment running 5 to 9,
        // with others {5,6,2} and {9,8,2}, the walk takes the first forward to 2, then the second
        // backward to 9, and stops.
        if (other.m_indices[0] == current)
        {
            area += polylineArea(vertices, other, true, axisCode);
            current = other.m_indices.back();
        }
        else
        {
            area += polylineArea(vertices, other, false, axisCode);
            current = other.m_indices[0];
        }
        // Removal by moving the last entry into the gap is cheap but changes the order of those
        // left. The reference other points into segments, so it is unaffected.
        open[found] = open.back();
        open.popBack();
        lastUsed = j;
    }
    areaOut = area;
    return true;
}

// Returns how many of the segment's two sides have a closed chain: 0, 1 or 2. A closed segment
// returns 1 and leaves both areas as the caller set them.
int zvaiNavMeshSimplificationUtils::closedChainAreas(const zvArrayBase<zvVector4f>& vertices,
                                                     const zvArrayBase<Segment>& segments,
                                                     const zvArrayBase<int>& twins,
                                                     const PartitionSegmentMap& partitionSegments, int segmentIndex,
                                                     int axisA, int axisB, zvReal& areaAOut, zvReal& areaBOut,
                                                     zvResult& resultOut)
{
    const Segment& segment = segments[segmentIndex];
    if (segment.isClosed())
    {
        return 1;
    }
    areaAOut = 0.0f;
    areaBOut = 0.0f;
    // A local result keeps a failure already stored in resultOut from being mistaken for one that
    // happens here. resultOut is written only on failure.
    zvResult result = ZV_SUCCESS;
    const bool r1 = chainLoopArea(vertices, segments, twins, partitionSegments, segmentIndex, segment.m_partition,
                                  axisA, areaAOut, result);
    if (result != ZV_SUCCESS)
    {
        resultOut = ZV_FAILURE;
        return 0;
    }
    if (segment.m_oppositePartition == -1)
    {
        return r1 ? 1 : 0;
    }
    const bool r2 = chainLoopArea(vertices, segments, twins, partitionSegments, segmentIndex,
                                  segment.m_oppositePartition, axisB, areaBOut, result);
    if (result != ZV_SUCCESS)
    {
        resultOut = ZV_FAILURE;
        return 0;
    }
    if (!r2)
    {
        return r1 ? 1 : 0;
    }
    if (!r1)
    {
        // When only the opposite side closes, its area moves into the first output, so a return of
        // 1 from an open segment means that areaAOut is the one to read.
        areaAOut = areaBOut;
    }
    return (r1 ? 1 : 0) + 1;
}

zvReal zvaiNavMeshSimplificationUtils::projectedTriangleArea(const zvVector4f& p0, const zvVector4f& p1,
                                                             const zvVector4f& p2, int axisCode)
{
    const Uv a = toUv(load(p0), axisCode), b = toUv(load(p1), axisCode), c = toUv(load(p2), axisCode);
    // The absolute value drops the winding, so the order of the points does not matter.
    return 0.5f * zvMath::fabs(cross2(sub2(c, b), sub2(c, a)));
}

zvReal zvaiNavMeshSimplificationUtils::triangleArea(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& p2)
{
    const Vec3 a = load(p0);
    // Half the length of the cross product of two sides: (0,0,0), (2,0,0), (0,3,0) gives a normal
    // of length 6 and an area of 3, whichever way the triangle faces.
    const Vec3 n = cross(sub(load(p2), a), sub(load(p1), a));
    return 0.5f * zvMath::sqrt(dot(n, n));
}

// Empties all four arrays so that one object can serve many calls, but reserves room only for the
// main list. A negative count is treated as zero.
zvResult zvaiNavMeshSimplificationUtils::RemovalCandidates::reset(int n)
{
    m_candidates.clear();
    m_collinear.clear();
    m_sortKeys.clear();
    m_sortBuffer.clear();
    return m_candidates.reserve(zvMax2(n, 0));
}

// Fills candidates with positions in indices, not vertex numbers, in the order in which to try
// them. Nearly collinear vertices come first, ordered by 3D area, and the rest follow by ascending
// key. In threeD mode the key is the 3D area and nothing is set apart as collinear. A failed
// reservation sets resultOut and leaves the list incomplete.
void zvaiNavMeshSimplificationUtils::buildRemovalCandidates(bool closed, zvResult& resultOut, bool convexForm,
                                                            const zvArrayBase<int>& indices,
                                                            const zvArrayBase<zvVector4f>& vertices,
                                                            RemovalCandidates& candidates, int axisCode, bool threeD,
                                                            zvaiSimplifySegmentsConvexTimers* timers)
{
    const int n = indices.getSize();
    int first, last;
    // The form decides how much of an open list's ends is held back. With n = 6, the convex form
    // offers positions 1 to 4 and the other form only 2 and 3.
    if (convexForm)
    {
        first = 1;
        last = n - (closed ? 1 : 2);
    }
    else
    {
        first = closed ? 0 : 2;
        last = n - (closed ? 1 : 3);
    }
    const int count = last >= first ? last - first + 1 : 0;
    // Each vertex goes to one list or the other and the split is not known yet, so both get room
    // for the full count and the pushes in the loop need no growth.
    if (candidates.reset(count) != ZV_SUCCESS || candidates.m_collinear.reserve(count) != ZV_SUCCESS)
    {
        resultOut = ZV_FAILURE;
        return;
    }
    // A closed list repeats its first vertex at the end, so it wraps over n - 1 distinct entries.
    const int ring = closed ? n - 1 : n;
    {
        zvaiTimedScope scope(timers ? &timers->m_timer_triKeys : ZV_NULL);
        for (int i = first; i <= last; i++)
        {
            // Adding ring before the remainder keeps position 0 from going negative. For a closed
            // list with n = 5, ring is 4, and position 4 gets neighbours 3 and 1, the same as
            // position 0, which names the same vertex.
            const int prev = (i - 1 + ring) % ring;
            const int next = (i + 1) % ring;
            const zvVector4f& p = vertices[indices[prev]];
            const zvVector4f& v = vertices[indices[i]];
            const zvVector4f& q = vertices[indices[next]];
            zvReal key;
            if (threeD)
            {
                key = triangleArea(p, v, q);
            }
            else
            {
                key = projectedTriangleArea(p, v, q, axisCode);
                // A NaN area fails this comparison and falls through to the main list, where it is
                // replaced by the largest real so that the sort never has to compare a NaN.
                if (key < COLLINEAR_AREA)
                {
                    candidates.m_collinear.pushBack({i, triangleArea(p, v, q), key});
                    continue;
                }
            }
            // An unmeasurable vertex is tried last.
            candidates.m_candidates.pushBack({key == key ? key : ZV_REAL_MAX, i});
        }
    }
    {
        zvaiTimedScope scope(timers ? &timers->m_timer_sort : ZV_NULL);
        if (candidates.m_candidates.getSize() > 1)
        {
            // The upper bound is inclusive, hence the size minus one.
            zvAlgorithm::quickSort(candidates.m_candidates.begin(), 0, candidates.m_candidates.getSize() - 1,
                                   [](const RemovalCandidates::Candidate& a, const RemovalCandidates::Candidate& b)
                                   { return a.m_key < b.m_key; });
        }
    }
    const int numCollinear = candidates.m_collinear.getSize();
    if (numCollinear == 0)
    {
        return;
    }
    zvaiTimedScope scope(timers ? &timers->m_timer_sortColinear : ZV_NULL);
    // Rounds up to a multiple of four, so 5 entries become 8. The filler rows carry the largest
    // key and a marker value, so they sort to the end and the copy loop can recognise them.
    const int padded = (numCollinear + 3) & ~3;
    if (candidates.m_sortKeys.reserve(padded) != ZV_SUCCESS || candidates.m_sortBuffer.reserve(padded) != ZV_SUCCESS ||
        candidates.m_candidates.reserve(candidates.m_candidates.getSize() + numCollinear) != ZV_SUCCESS)
    {
        resultOut = ZV_FAILURE;
        return;
    }
    candidates.m_sortKeys.setSize(padded);
    candidates.m_sortBuffer.setSize(padded);
    for (int k = 0; k < padded; k++)
    {
        candidates.m_sortKeys[k] =
            k < numCollinear ? zvRadixSort::SortData32{sortableKey(candidates.m_collinear[k].m_area3d), zvUint32(k)}
                             : zvRadixSort::SortData32{0xFFFFFFFFu, 0xFFFFFFFFu};
    }
    zvRadixSort::sort32(candidates.m_sortKeys.begin(), padded, candidates.m_sortBuffer.begin());
    const int numOthers = candidates.m_candidates.getSize();
    candidates.m_candidates.setSize(numOthers + numCollinear);
    // Shifts the sorted entries up to free the front, going from the back so that none is
    // overwritten before it is moved. With 3 entries and 2 collinear ones the moves are 2 to 4, 1
    // to 3 and 0 to 2.
    for (int k = numOthers - 1; k >= 0; k--)
    {
        candidates.m_candidates[k + numCollinear] = candidates.m_candidates[k];
    }
    int placed = 0;
    for (int k = 0; k < padded && placed < numCollinear; k++)
    {
        const zvUint32 c = candidates.m_sortKeys[k].m_value;
        if (c == 0xFFFFFFFFu)
        {
            continue;
        }
        const RemovalCandidates::Collinear& entry = candidates.m_collinear[int(c)];
        // The order came from the 3D area but the stored key is the projected one, so keys in this
        // front part need not ascend.
        candidates.m_candidates[placed++] = {entry.m_projectedArea, entry.m_position};
    }
}

// Measures to the infinite line through p and q after dropping the coordinate along the axis; t is
// not clamped. For point (1,2,5), p at the origin, q = (4,0,9) and code 2, t = 4/16 = 0.25, the
// closest point is (1,0,0) and the result is 4. closestOut has 0 along the dropped axis.
zvReal zvaiNavMeshSimplificationUtils::projectedLineDistanceSq(const zvVector4f& point, const zvVector4f& p,
                                                               const zvVector4f& q, int axisCode,
                                                               zvVector4f& closestOut)
{
    // The extra step maps a negative code to a valid axis too: -1 becomes 2.
    const int axis = ((axisCode % 3) + 3) % 3;
    Vec3 x = load(point), a = load(p), b = load(q);
    x[axis] = 0.0f;
    a[axis] = 0.0f;
    b[axis] = 0.0f;
    const Vec3 d = sub(b, a);
    const zvReal len2 = dot(d, d);
    // If p and q nearly coincide in projection, the line shrinks to p, which avoids dividing by a
    // tiny length.
    const zvReal t = len2 < 1e-8f ? 0.0f : dot(sub(x, a), d) / len2;
    const Vec3 c = addMul(a, d, t);
    closestOut = store(c);
    const Vec3 e = sub(c, x);
    return dot(e, e);
}

zvReal zvaiNavMeshSimplificationUtils::heightErrorSq(const zvVector4f& point, const zvVector4f& p, const zvVector4f& q,
                                                     int axisCode)
{
    zvVector4f closest;
    projectedLineDistanceSq(point, p, q, axisCode, closest);
    const int axis = ((axisCode % 3) + 3) % 3;
    Vec3 k = load(closest);
    // Moves the point sideways onto the line as seen along the axis but keeps its own height, so
    // that only the height difference is left to measure.
    k[axis] = load(point)[axis];
    const Vec3 a = load(p);
    const Vec3 d = sub(load(q), a);
    const zvReal len2 = dot(d, d);
    const zvReal t = len2 < 1e-8f ? 0.0f : dot(sub(k, a), d) / len2;
    // The error is perpendicular to the 3D line, not taken along the axis. For p at the origin, q
    // = (3,0,4), point (3,1,0) and code 2, the gap along z is 4 but the result is 5.76, which is
    // 2.4 squared.
    const Vec3 e = sub(k, addMul(a, d, t));
    return dot(e, e);
}

zvReal zvaiNavMeshSimplificationUtils::maxLineDistanceSq(const zvVector4f& p, const zvVector4f& q,
                                                         const zvArrayBase<zvVector4f>& vertices,
                                                         const zvArrayBase<int>& indices, int axisCode)
{
    // With no indices this value is returned unchanged, below any real squared distance, so an
    // empty list passes any upper limit.
    zvReal best = -ZV_REAL_MAX;
    zvVector4f closest;
    for (int i = 0; i < indices.getSize(); i++)
    {
        best = zvMax2(best, projectedLineDistanceSq(vertices[indices[i]], p, q, axisCode, closest));
    }
    return best;
}

// The rectangle is aligned with the coordinate axes and is not the smallest possible. Points (1,2)
// and (5,4) give centre (3,3), half axes (2,0) and (0,1), and area 8. An empty list returns 0 and
// leaves the three outputs unwritten.
zvReal zvaiNavMeshSimplificationUtils::boundingRectangle2d(const zvArrayBase<zvVector2f>& points, zvVector2f& centreOut,
                                                           zvVector2f& halfAxisUOut, zvVector2f& halfAxisVOut)
{
    if (points.isEmpty())
    {
        return 0.0f;
    }
    zvReal minX = points[0].m_x, maxX = points[0].m_x, minY = points[0].m_y, maxY = points[0].m_y;
    for (int i = 1; i < points.getSize(); i++)
    {
        minX = zvMin2(minX, points[i].m_x);
        maxX = zvMax2(maxX, points[i].m_x);
        minY = zvMin2(minY, points[i].m_y);
        maxY = zvMax2(maxY, points[i].m_y);
    }
    const zvReal w = maxX - minX, h = maxY - minY;
    centreOut.set(minX + w / 2.0f, minY + h / 2.0f);
    halfAxisUOut.set(w / 2.0f, 0.0f);
    halfAxisVOut.set(0.0f, h / 2.0f);
    return w * h;
}

zvReal zvaiNavMeshSimplificationUtils::pointSegmentDistanceSq(const zvVector4f& point, const zvVector4f& a,
                                                              const zvVector4f& b, zvVector4f* closestOut)
{
    const Vec3 x = load(point), s = load(a);
    const Vec3 d = sub(load(b), s);
    const zvReal len2 = dot(d, d);
    zvReal t = len2 > 0.0f ? dot(sub(x, s), d) / len2 : 0.0f;
    // Clamping keeps the closest point between a and b, and because the comparisons fail for NaN,
    // such a t becomes 0. For a at the origin, b = (4,0,0) and point (6,0,3), t drops from 1.5 to
    // 1 and the result is 4 + 9 = 13.
    t = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
    const Vec3 c = addMul(s, d, t);
    // The closest point is optional; when requested, its fourth component carries the clamped t.
    if (closestOut)
    {
        *closestOut = store(c, t);
    }
    const Vec3 e = sub(c, x);
    return dot(e, e);
}

// Works in the frame of axis code 2, so heights are ignored and segments at different z can still
// meet. intersectionOut is written only on a hit, with z and w set to 0.
bool zvaiNavMeshSimplificationUtils::intersectSegments2d(const zvVector4f& a0, const zvVector4f& a1,
                                                         const zvVector4f& b0, const zvVector4f& b1,
                                                         zvVector4f& intersectionOut)
{
    Uv hit;
    const Uv p0 = toUv(load(a0), 2), p1 = toUv(load(a1), 2), q0 = toUv(load(b0), 2), q1 = toUv(load(b1), 2);
    if (!intersect2d(p0, p1, q0, q1, hit))
    {
        return false;
    }
    intersectionOut.set(hit.u, hit.v, 0.0f, 0.0f);
    return true;
}

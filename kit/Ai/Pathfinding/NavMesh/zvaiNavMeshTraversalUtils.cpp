/*
 * Decides whether an agent of diameter d fits through a nav-mesh face, using clearances worked out
 * on demand and cached in the instance as halves. Faces are treated as fans of triangles around
 * their vertex 0: walkAngles lists the corners between two edges, and the two crossing checks
 * compare them with d squared. computeAngleClearance floods for a missing corner value and needs
 * vertex clearances, which come from computeVertexGlobalClearance or, for a whole section, from
 * calcGlobalVertexClearances. The floods stay in their starting section. In a vertex entry -1
 * means "on a boundary"; in an angle entry the same value means "not computed".
 */
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTraversalUtils.h>

#include <Ai/Pathfinding/Collide/NavMesh/zvaiNavMeshQueryMediator.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTraversalMath.h>
#include <Common/Base/Algorithm/Collide/1AxisSweep/zv1AxisSweep.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Monitor/zvMonitorStream.h>

#include <bit>
#include <cmath>

namespace
{
    using namespace zvaiTraversalMath;
    typedef zvaiNavMesh::Edge Edge;
    typedef zvaiNavMesh::Face Face;
    typedef zvaiNavMeshTraversalUtils Utils;
    typedef zvaiNavMeshTraversalUtils::Angle Angle;

    // A finite value close to the largest float, passed as the bound when an angle's clearance is
    // not to be limited.
    constexpr zvReal LARGE_VALUE = std::bit_cast<zvReal>(0x7F7FFFEEu);

    // A blocked edge is a wall here even though it still has an opposite, so floods must ask this
    // before they follow a link.
    ZV_FORCE_INLINE bool isBoundary(const Edge& e)
    {
        return e.m_oppositeEdge == ZVAI_INVALID_PACKED_KEY || e.isBlocked();
    }

    bool contains(const zvArray<zvUint32>& list, zvUint32 key)
    {
        for (int i = 0; i < list.getSize(); ++i)
        {
            if (list[i] == key)
            {
                return true;
            }
        }
        return false;
    }

    void reportMissingCaches(int id)
    {
        ZV_MESSAGE_IMPL_(messageAssert, id,
                         "Clearance information not set up for nav mesh instance. Make sure to call "
                         "zvaiNavMeshInstance::initClearanceCache and zvaiNavMeshInstance::resetVertexClearances.",
                         true);
    }

    // Reports and returns: the check that calls it goes on with vertex clearances that are cut at
    // the cap.
    void reportDiameterAboveCap(int id)
    {
        ZV_MESSAGE_IMPL_(messageAssert, id,
                         "The maximum global clearance for the nav mesh instance must not be smaller than the "
                         "character diameter (including the character radius multiplier, if any).",
                         true);
    }

    /// The vertex clearance of edge's m_a, computed and stored first when the cache has none. A cache short of the
    /// vertex (a refused layout, a section whose vertices grew since) has none: the value is computed, not stored.
    zvReal vertexClearance(zvaiSectionAccessor& accessor, zvaiPackedKey faceKey, const Edge& edge, const zvVector4f& up)
    {
        // The instance is read before any section is chosen, so the accessor must already stand on
        // the section of faceKey.
        const zvaiNavMeshInstance& instance = *accessor.getInstance();
        const zvReal cap = instance.m_maxGlobalClearance;
        // The unsigned comparison turns a negative index into a huge one, so a single test covers
        // both ends of the range.
        const bool held = zvUint32(edge.m_a) < zvUint32(instance.m_globalClearanceCache.getSize());
        const zvReal cached = Utils::halfToReal(held ? Utils::loadHalf(instance.m_globalClearanceCache[edge.m_a])
                                                     : zvInt16(zvaiNavMeshInstance::GLOBAL_CLEARANCE_RESET));
        // A computed clearance and the boundary mark -1 both lie at or below the cap and are
        // returned as they are. The reset mark has to read above the cap, or it would pass for a
        // value.
        if (cached <= cap)
        {
            return cached;
        }
        zvSimdReal value;
        Utils::computeVertexGlobalClearance(value, accessor, faceKey, edge, up, zvSimdReal(cap));
        // Rounded in the same way as the stored entry, so the first answer and the later cached
        // ones are the same number.
        return Utils::halfToReal(Utils::roundedHalf(value.getReal()));
    }

    /// The entry of the face's angle in the face cache, or -1 when the layout does not hold the face's entries (its
    /// start missing, or entries past the cache's end, as a refused layout or a section whose faces changed since
    /// leaves them): the clearance is then computed and not stored.
    ZV_FORCE_INLINE int angleEntry(const zvaiNavMeshInstance& instance, int faceIndex, const Face& face, int angleIndex)
    {
        if (zvUint32(faceIndex) >= zvUint32(instance.m_faceClearanceIndices.getSize()))
        {
            return -1;
        }
        const int start = instance.getFaceClearanceIndex(faceIndex);
        // A face of n edges has n - 2 fan triangles with three angles each, so 3n - 6 entries. A
        // quad needs 6: with start 10 the cache must hold at least 16.
        const bool held = start >= 0 && start + 3 * int(face.m_numEdges) - 6 <= instance.m_clearanceCache.getSize();
        return held ? start + angleIndex : -1;
    }

    /// Local index of an own edge of the face.
    int localIndex(const Face& face, zvaiPackedKey edgeKey)
    {
        // Edge keys hold the instance-wide edge index. Taking off the face's first edge leaves 0
        // to m_numEdges - 1, the numbering that the angles use.
        const int x = int(zvaiGetIndexFromPacked(edgeKey)) - face.m_startEdgeIndex;
        ZV_ASSERT(0x26271C16, x >= 0 && x < face.m_numEdges, "x < face.m_numEdges");
        return x;
    }

    /// Signed distances of the wedge's two planes; negative inside.
    struct Wedge
    {
        zvReal dist1(const zvVector4f& p) const { return dot3(m_n1, p) + m_o1; }
        zvReal dist2(const zvVector4f& p) const { return dot3(m_n2, p) + m_o2; }

        bool meets(const zvVector4f& a, const zvVector4f& b, const zvVector4f& corner) const
        {
            const zvReal a1 = dist1(a), b1 = dist1(b), a2 = dist2(a), b2 = dist2(b);
            // Both ends outside the same plane: no part of the segment can be inside. A point
            // exactly on a plane counts as outside.
            if ((a1 >= 0.0f && b1 >= 0.0f) || (a2 >= 0.0f && b2 >= 0.0f))
            {
                return false;
            }
            // The segment is wholly inside one plane and, after the test above, has at least one
            // end inside the other, so it must enter the wedge.
            if ((a1 < 0.0f && b1 < 0.0f) || (a2 < 0.0f && b2 < 0.0f))
            {
                return true;
            }
            // What is left crosses both planes and may pass the corner on either side. Its point
            // nearest to the corner decides: if that point is inside both planes, the segment
            // meets the wedge.
            const zvVector4f u = sub(b, a);
            const zvReal l2 = dot3(u, u);
            zvReal t = l2 > 0.0f ? dot3(sub(corner, a), u) / l2 : 0.0f;
            t = zvMin2(zvMax2(t, 0.0f), 1.0f);
            zvVector4f p;
            p.setAddMul(a, u, zvSimdReal(t));
            return dist1(p) < 0.0f && dist2(p) < 0.0f;
        }

        /// Moves the end on the positive side of a plane the segment crosses to the crossing, w = 1.
        void clip(zvVector4f& a, zvVector4f& b) const
        {
            // The second cut works on the ends the first one left, so the result lies between both
            // planes when the segment meets the wedge.
            clipPlane(a, b, m_n1, m_o1);
            clipPlane(a, b, m_n2, m_o2);
        }

        static void clipPlane(zvVector4f& a, zvVector4f& b, const zvVector4f& n, zvReal o)
        {
            const zvReal da = dot3(n, a) + o;
            const zvReal db = dot3(n, b) + o;
            if ((da < 0.0f) == (db < 0.0f))
            {
                return;
            }
            zvVector4f x;
            // With da = -1 and db = 3 the crossing is at -1 / (-1 - 3) = 0.25 of the way from a to
            // b, and b, the end outside, is moved there. The signs differ here, so the divisor is
            // not zero.
            x.setInterpolate(a, b, zvSimdReal(da / (da - db)));
            // computeAngleClearance keeps a vertex clearance in w, where -1 marks a boundary
            // vertex. A cut end is no vertex, and w = 1 keeps it from being taken for one.
            x.setW(zvSimdReal(1.0f));
            (da < 0.0f ? b : a) = x;
        }

        zvVector4f m_n1, m_n2;
        zvReal m_o1, m_o2;
    };

    struct FloodRecord
    {
        // Squared distance from the corner to the nearest point of the crossed edge's part inside
        // the wedge. It is compared again when the record is taken off the stack, because the best
        // value may have dropped meanwhile.
        zvReal m_distanceSquared;
        zvaiPackedKey m_faceKey;
        // The crossed edge as seen from the waiting face, so the flood does not turn back through
        // it; invalid for the start face.
        zvaiPackedKey m_entryEdgeKey;
    };

    /// The angle walk; visit answers true to stop it.
    template <typename Visit> bool walkAngles(int x, int y, int n, Visit&& visit)
    {
        // Lists the angles a path turns around from edge x to edge y over the fan's diagonals,
        // starting at the lower edge. In a quad, edges 1 and 3 give 1,2,0 (edge 1 to diagonal 2-0)
        // and then 3,0,2 (the diagonal to edge 3). The edges must differ.
        ZV_ASSERT(0x27244BF1, x != y, "x != y");
        // Two edges of a triangle, or edges 0 and 1 of any face, are sides of the same fan
        // triangle, so one angle joins them.
        if (n == 3 || x + y == 1)
        {
            return visit(Angle(x, (x + 1) % n, y, (y + 1) % n));
        }
        int lo = zvMin2(x, y);
        const int hi = zvMax2(x, y);
        int d = (lo + 1) % n;
        // Edge 0 starts at the fan's centre, so the diagonal that closes its triangle runs to
        // vertex 2, not to vertex 1.
        int e = lo != 0 ? d : 2;
        for (;;)
        {
            if (visit(Angle(lo, d, e, 0)))
            {
                return true;
            }
            const int g = (e + 1) % n;
            // g == 0 means that the walk has gone round the face; g > hi means that the diagonal
            // to vertex hi has been reached.
            if (g == 0 || g > hi)
            {
                break;
            }
            d = 0;
            lo = e;
            e = g;
        }
        // Edge n - 1 ends at vertex 0 and was itself the last line visited in the loop. Any other
        // hi still needs the angle between diagonal 0-hi and edge hi.
        if (n != hi + 1)
        {
            return visit(Angle(e, 0, hi, (hi + 1) % n));
        }
        return false;
    }
} // namespace

// Finds the nearest points as fractions s and t along the two segments. For (0,0,0)-(2,0,0) and
// (3,1,0)-(3,5,0), s comes out as 1.5 and is clamped to 1; t is -0.25, so it becomes 0 and s is
// worked out again, still 1. The distance from (2,0,0) to (3,1,0) gives 2.
zvReal zvaiNavMeshTraversalUtils::segmentDistanceSquared(const zvVector4f& p0, const zvVector4f& p1,
                                                         const zvVector4f& q0, const zvVector4f& q1)
{
    const zvVector4f d1 = sub(p1, p0);
    const zvVector4f d2 = sub(q1, q0);
    const zvVector4f r = sub(p0, q0);
    const zvReal a = dot3(d1, d1);
    const zvReal e = dot3(d2, d2);
    const zvReal f = dot3(d2, r);
    zvReal s = 0.0f, t = 0.0f;
    // Segments of zero length are sorted out first, because each division below is by the squared
    // length of one of them.
    if (a <= 0.0f && e <= 0.0f)
    {
        return dot3(r, r);
    }
    if (a <= 0.0f)
    {
        t = zvMin2(zvMax2(f / e, 0.0f), 1.0f);
    }
    else
    {
        const zvReal c = dot3(d1, r);
        if (e <= 0.0f)
        {
            // A point: the nearest point of the other segment to it.
            s = zvMin2(zvMax2(-c / a, 0.0f), 1.0f);
        }
        else
        {
            const zvReal b = dot3(d1, d2);
            // For parallel segments a * e - b * b is zero; the floor keeps the division finite,
            // and s is clamped afterwards anyway.
            const zvReal denom = zvMax2(a * e - b * b, 1.1920929e-07f);
            s = zvMin2(zvMax2((b * f - c * e) / denom, 0.0f), 1.0f);
            t = (b * s + f) / e;
            if (t < 0.0f)
            {
                // Once t is moved to an end of the second segment, the old s no longer belongs to
                // it and must be found again for that end. The branch for t > 1 does the same.
                t = 0.0f;
                s = zvMin2(zvMax2(-c / a, 0.0f), 1.0f);
            }
            else if (t > 1.0f)
            {
                t = 1.0f;
                s = zvMin2(zvMax2((b - c) / a, 0.0f), 1.0f);
            }
        }
    }
    zvVector4f cp, cq;
    cp.setAddMul(p0, d1, zvSimdReal(s));
    cq.setAddMul(q0, d2, zvSimdReal(t));
    return sub(cp, cq).lengthSquared<3>().getReal();
}

// Angle

zvaiNavMeshTraversalUtils::Angle::Angle(int p, int q, int r, int s)
{
    // The arguments are two lines, p-q and r-s, that share a vertex. The shared vertex becomes the
    // corner m_b, the free ends become m_a and m_c: (1, 2, 2, 0) gives 1,2,0.
    if (p == r || p == s)
    {
        m_a = q;
        m_b = p;
        m_c = p == r ? s : r;
    }
    else
    {
        ZV_ASSERT(0x3C8F3426, q == r || q == s, "y == w");
        m_a = p;
        m_b = q;
        m_c = q == r ? s : r;
    }
    ZV_ASSERT(0x5EB305E0, m_a != m_b, "a != b");
    ZV_ASSERT(0x5EB305E0, m_a != m_c, "a != c");
    ZV_ASSERT(0x5EB305E0, m_c != m_b, "c != b");
    normalize();
}

void zvaiNavMeshTraversalUtils::Angle::normalize()
{
    // An odd number of inversions means the wrong turning sense. Swapping the outer vertices mends
    // it and leaves the corner in place: 2,0,3 becomes 3,0,2. A fan triangle 0,i,i+1 can then
    // appear only in its three rotations, which getIndex and isEdgeBeyondAngle count on.
    const int inversions = int(m_a > m_b) + int(m_a > m_c) + int(m_b > m_c);
    if (inversions & 1)
    {
        const int t = m_a;
        m_a = m_c;
        m_c = t;
    }
}

// Numbers the angles of fan triangle 0,i,i+1 from 3(i - 1): plus 0 for 0,i,i+1, plus 1 for i+1,0,i
// and plus 2 for i,i+1,0. In a quad, 1,2,0 gets 2 and 3,0,2 gets 4. The cache layout depends on
// this order, and one of the vertices must be 0.
int zvaiNavMeshTraversalUtils::Angle::getIndex() const
{
    if (m_a == 0)
    {
        return 3 * m_b - 3;
    }
    if (m_b == 0)
    {
        return 3 * m_c - 2;
    }
    ZV_ASSERT(0x79510CC6, m_c == 0, "c == 0");
    return 3 * m_a - 1;
}

bool zvaiNavMeshTraversalUtils::Angle::isValid(int numEdges) const
{
    return m_a >= 0 && m_a < numEdges && m_b >= 0 && m_b < numEdges && m_c >= 0 && m_c < numEdges;
}

// Tells whether the face's edge x lies on or past the side opposite the corner, where a flood from
// the corner leaves the triangle. For angle 0,2,3 in a face of five edges these are edges 3 and 4;
// for 3,0,2 it is edge 2 alone.
bool zvaiNavMeshTraversalUtils::Angle::isEdgeBeyondAngle(int x) const
{
    if (m_a == 0 && m_c == m_b + 1)
    {
        return x > m_b;
    }
    if (m_b == 0 && m_a == m_c + 1)
    {
        return x == m_c;
    }
    if (m_c == 0 && m_b == m_a + 1)
    {
        return x < m_a;
    }
    return x != m_a && x != m_b;
}

// Edge x runs from vertex x to the next one, wrapping at the last edge, and must match a side in
// the angle's own direction.
bool zvaiNavMeshTraversalUtils::Angle::isSideOf(int x, int numEdges) const
{
    const int next = (x + 1) % numEdges;
    return (m_a == x && m_b == next) || (m_b == x && m_c == next);
}

// Makes the next vertex the corner. A rotation keeps the turning sense, so no new normalize is
// needed.
void zvaiNavMeshTraversalUtils::Angle::rotate()
{
    const int a = m_a;
    m_a = m_b;
    m_b = m_c;
    m_c = a;
}

// ClearanceValue

zvaiNavMeshTraversalUtils::ClearanceValue zvaiNavMeshTraversalUtils::ClearanceValue::fromHalf(zvUint16 half)
{
    // Just the rounded value is known here, so isExactValueComputed has to stay false for callers
    // to fall back on the bounds.
    ClearanceValue v;
    v.m_half = half;
    v.m_value = zvSimdReal(halfToReal(zvInt16(half)));
    return v;
}

zvaiNavMeshTraversalUtils::ClearanceValue zvaiNavMeshTraversalUtils::ClearanceValue::fromExact(zvSimdReal exact)
{
    ClearanceValue v;
    v.m_exactValue = exact;
    // The half is the upper 16 bits of the float; the lower bits are cut off, so for a positive
    // value m_value is not above the exact one.
    v.m_half = zvUint16(std::bit_cast<zvUint32>(exact.getReal()) >> 16);
    v.m_value = zvSimdReal(halfToReal(zvInt16(v.m_half)));
    v.m_isExact = true;
    return v;
}

zvSimdReal zvaiNavMeshTraversalUtils::ClearanceValue::getExactValue() const
{
    ZV_ASSERT(0x263E9120, isExactValueComputed(), "isExactValueComputed()");
    return m_exactValue;
}

zvSimdReal zvaiNavMeshTraversalUtils::ClearanceValue::getUpperBound() const
{
    // The next half up bounds whatever was cut off: 1.0 is 0x3F80, the next is 0x3F81, or
    // 1.0078125. For a negative half the next bit pattern is lower, so the maximum returns the
    // value itself.
    const zvReal next = std::bit_cast<zvReal>(zvUint32(zvUint16(m_half + 1)) << 16);
    return zvSimdReal(zvMax2(next, m_value.getReal()));
}

// Instance cache entries

void zvaiNavMeshInstance::setGlobalVertexClearance(int v, zvSimdReal value)
{
    // Unlike the overload with an accessor, this one does not check v against the cache's size.
    zvaiNavMeshTraversalUtils::storeHalf(m_globalClearanceCache[v],
                                         zvaiNavMeshTraversalUtils::roundedHalf(value.getReal()));
}

void zvaiNavMeshInstance::setGlobalVertexClearance(zvaiSectionAccessor& accessor, int v, zvSimdReal value)
{
    // Stores through the reader's accessor: the cache is filled by queries on a shared instance. A cache short of
    // the vertex keeps nothing of it.
    const zvArray<zvHalf>& cache = accessor.getInstance()->m_globalClearanceCache;
    if (zvUint32(v) < zvUint32(cache.getSize()))
    {
        zvaiNavMeshTraversalUtils::storeHalf(cache[v], zvaiNavMeshTraversalUtils::roundedHalf(value.getReal()));
    }
}

// Clears entries so that the next query computes them again. The two kinds need different marks,
// since -1 in a vertex entry is a real answer. Vertex entries are shared by the faces around the
// vertex, so resetting them affects those faces too.
void zvaiNavMeshInstance::resetFaceClearances(int f, bool resetFaceEntries, bool resetVertexEntries)
{
    const Face& face = getFace(f);
    if (resetFaceEntries)
    {
        const int start = m_faceClearanceIndices[f];
        const int n = 3 * int(face.m_numEdges) - 6;
        for (int i = 0; i < n; ++i)
        {
            m_clearanceCache[start + i].setBits(CLEARANCE_NOT_COMPUTED);
        }
    }
    if (resetVertexEntries)
    {
        // The edges run round the face, so taking m_a of each reaches every vertex once.
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            m_globalClearanceCache[getEdge(e).m_a].setBits(GLOBAL_CLEARANCE_RESET);
        }
    }
}

// Vertex clearance

void zvaiNavMeshTraversalUtils::computeVertexGlobalClearance(zvSimdReal& out, zvaiSectionAccessor& accessor,
                                                             zvaiPackedKey faceKey, const Edge& edge,
                                                             const zvVector4f& up, zvSimdReal cap)
{
    ZV_ASSERT(0x6AE4D2C3,
              (edge.m_oppositeEdge == ZVAI_INVALID_PACKED_KEY) == (edge.m_oppositeFace == ZVAI_INVALID_PACKED_KEY),
              "(m_oppositeEdge == ZVAI_INVALID_PACKED_KEY) == (m_oppositeFace == ZVAI_INVALID_PACKED_KEY)");
    const int startSection = int(zvaiGetRuntimeIdFromPacked(faceKey));
    accessor.setSection(startSection);
    zvReal result;
    if (isBoundary(edge))
    {
        // An edge that is a wall puts its own first vertex on the boundary, so no flood is needed.
        result = -1.0f;
    }
    else
    {
        const zvReal capValue = cap.getReal();
        // Starting from the cap squared keeps the result at or below the cap and also limits how
        // far the flood spreads.
        zvReal best = capValue * capValue;
        const int vertex = edge.m_a;
        zvVector4f v;
        accessor.getInstance()->getVertexPositionWorld(vertex, v);
        const zvReal h = dot3(up, v);
        bool onBoundary = false;
        zvLocalArray<zvUint32> open(64);
        zvLocalArray<zvUint32> processed(64);
        open.pushBack(faceKey);
        while (open.getSize() > 0 && !onBoundary)
        {
            const zvaiPackedKey f = open.back();
            open.popBack();
            processed.pushBack(f);
            const Face& face = accessor.getFaceByKey(f);
            ZV_ASSERT(0x762BAAAD, accessor.getSection() == startSection, "accessor.getSection() == startSection");
            const zvaiNavMeshInstance& instance = *accessor.getInstance();
            // User edges can be walls or links as well and are visited before the face's own
            // edges; a negative start index means the face has none.
            const int numUser = face.m_startUserEdgeIndex < 0 ? 0 : face.m_numUserEdges;
            const int total = numUser + face.m_numEdges;
            for (int k = 0; k < total; ++k)
            {
                const int e = k < numUser ? face.m_startUserEdgeIndex + k : face.m_startEdgeIndex + (k - numUser);
                const Edge& other = instance.getEdge(e);
                zvVector4f a, b;
                instance.getEdgePointsWorld(e, a, b);
                // Both ends are moved along up to the height of the vertex, so that height
                // differences do not add to the clearance.
                a.addMul(up, zvSimdReal(h - dot3(up, a)));
                b.addMul(up, zvSimdReal(h - dot3(up, b)));
                const zvReal d2 = pointSegmentDistanceSquared(v, a, b);
                if (isBoundary(other))
                {
                    // A wall that touches the vertex settles the answer as -1, whatever has been
                    // found so far.
                    if (other.m_a == vertex || other.m_b == vertex)
                    {
                        onBoundary = true;
                        break;
                    }
                    best = zvMin2(best, d2);
                }
                else if (d2 <= best)
                {
                    const zvaiPackedKey next = oppositeFaceKey(other, startSection);
                    // Neighbours in another section are not entered, which keeps the edge indices
                    // valid for the one instance being read.
                    if (int(zvaiGetRuntimeIdFromPacked(next)) == startSection && !contains(processed, next))
                    {
                        open.pushBack(next);
                    }
                }
            }
        }
        result = onBoundary ? -1.0f : rootOrZero(best);
        accessor.setSection(startSection);
    }
    out = zvSimdReal(result);
    // The result goes straight into the cache under m_a, so the caller does not have to store it.
    zvaiNavMeshInstance::setGlobalVertexClearance(accessor, edge.m_a, out);
}

// Gets a vertex's clearance from the mediator's closest-boundary query instead of a flood, and
// leaves the cache alone. The w of closest holds a squared distance; when no edge is found within
// the radius, the result is the cap.
void zvaiNavMeshTraversalUtils::calcVertexClearance(zvSimdReal& out, const zvaiNavMeshInstance& instance,
                                                    const zvaiNavMeshQueryMediator& mediator, int vertexIndex,
                                                    const zvVector4f& up)
{
    SameSectionFilter filter;
    filter.m_sectionRuntimeId = instance.getRuntimeId();
    zvaiNavMeshQueryMediator::GetClosestBoundaryEdgeInput input;
    input.m_filterInfo = 0;
    input.m_layerMask = instance.m_layer;
    input.m_userData = 0;
    input.m_hitFilter = &filter;
    input.m_instance = ZV_NULL;
    input.m_localToWorldTransform = ZV_NULL;
    instance.getVertexPositionWorld(vertexIndex, input.m_position);
    input.m_queryRadius = instance.m_maxGlobalClearance;
    input.m_navMeshCutter = ZV_NULL;
    input.m_up = up;
    const zvReal cap = instance.m_maxGlobalClearance;
    zvVector4f closest(0.0f, 0.0f, 0.0f, cap * cap);
    const zvaiPackedKey key = mediator.getClosestBoundaryEdge(input, closest);
    out = zvSimdReal(key != ZVAI_INVALID_PACKED_KEY ? rootOrZero(closest.getComponent<3>()) : cap);
}

// Fills the entries of a whole section that still hold the reset mark. Boxes around those
// vertices, grown by the cap, are swept against the boxes of the boundary edges, and only
// overlapping pairs are measured. Values already in the cache are kept, except that vertices on a
// boundary are set to -1.
void zvaiNavMeshTraversalUtils::calcGlobalVertexClearances(zvaiNavMeshInstance& instance, const zvVector4f& up)
{
    typedef zv1AxisSweep::AabbInt AabbInt;
    const int numVertices = instance.getNumVertices();
    // A cache the heap refused room to grow is short of the vertices: nothing is written into it.
    if (instance.m_globalClearanceCache.getSize() != numVertices)
    {
        ZV_WARN(0x77AA9C9F, "A section's vertex clearance cache is short of its vertices: its global clearances are "
                            "not computed.");
        return;
    }
    zvArray<AabbInt> vertexBoxes;
    zvArray<AabbInt> edgeBoxes;
    // Room for all boxes and the padding is taken up front, before anything is written to the
    // cache, so giving up here leaves it as it was.
    if (vertexBoxes.reserveExactly(numVertices + zv1AxisSweep::NUM_PADDING).isFailure() ||
        edgeBoxes.reserveExactly(instance.getNumEdges() + zv1AxisSweep::NUM_PADDING).isFailure())
    {
        vertexBoxes.clearAndDeallocate();
        edgeBoxes.clearAndDeallocate();
        return;
    }
    const zvInt16 onBoundary = zvaiNavMeshInstance::CLEARANCE_NOT_COMPUTED; // -1.0
    zvArray<zvHalf>& cache = instance.m_globalClearanceCache;

    ZV_TIMER_BEGIN("TtboundaryAabbs");
    const bool hasFlags = instance.m_faceFlags.getSize() > 0;
    for (int f = 0; f < instance.getNumFaces(); ++f)
    {
        if (hasFlags && (instance.getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) != 0)
        {
            continue;
        }
        const Face& face = instance.getFace(f);
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            const Edge& edge = instance.getEdge(e);
            if (!isBoundary(edge))
            {
                continue;
            }
            // Marking both ends now keeps them out of the vertex boxes, because -1 is not above
            // the cap.
            storeHalf(cache[edge.m_a], onBoundary);
            storeHalf(cache[edge.m_b], onBoundary);
            zvVector4f a, b;
            instance.getEdgePointsWorld(e, a, b);
            zvAabb box;
            box.m_min.setMin(a, b);
            box.m_max.setMax(a, b);
            edgeBoxes.expandBy(1)->set(box, zvUint32(e));
        }
    }
    ZV_TIMER_END();

    ZV_TIMER_BEGIN("TtvertAabbs");
    ZV_ASSERT(0x77AA9C9E, numVertices == cache.getSize(),
              "meshInstance.getNumVertices() == meshInstance.getGlobalClearanceCache().getSize()");
    const zvReal cap = instance.m_maxGlobalClearance;
    const zvInt16 capHalf = roundedHalf(cap);
    for (int v = 0; v < numVertices && v < cache.getSize(); ++v)
    {
        // Entries at or below the cap already have their answer; the reset mark reads above the
        // cap and is picked up.
        if (!(halfToReal(loadHalf(cache[v])) > cap))
        {
            continue;
        }
        zvVector4f p;
        instance.getVertexPositionWorld(v, p);
        zvAabb box;
        // The cap is added on the vertex side alone. With cap 2, a vertex at x = 5 gets the range
        // 3 to 7, so an edge box that starts at 7.5 gives no pair.
        box.m_min.setSub(p, zvSimdReal(cap));
        box.m_max.setAdd(p, zvSimdReal(cap));
        vertexBoxes.expandBy(1)->set(box, zvUint32(v));
    }
    ZV_TIMER_END();

    const int numVertexBoxes = vertexBoxes.getSize();
    const int numEdgeBoxes = edgeBoxes.getSize();
    // The end markers are added after the counts were taken, so the sort leaves them behind the
    // real boxes, where the sweep needs them.
    for (int i = 0; i < zv1AxisSweep::NUM_PADDING; ++i)
    {
        vertexBoxes.expandBy(1)->setEndMarker();
        edgeBoxes.expandBy(1)->setEndMarker();
    }

    ZV_TIMER_BEGIN("Ttsort");
    const bool sorted = zv1AxisSweep::sortAabbs(vertexBoxes.begin(), numVertexBoxes).isSuccess() &&
                        zv1AxisSweep::sortAabbs(edgeBoxes.begin(), numEdgeBoxes).isSuccess();
    ZV_TIMER_END();

    ZV_TIMER_BEGIN("Ttcalc");
    zvArray<zvKeyPair> pairs;
    // Refused the room of the sort or a pair, a vertex could keep the cap below its boundary: the vertices
    // listed keep no value, as when the boxes' room is refused, and are filled when first read.
    if (!sorted ||
        zv1AxisSweep::collideAB(vertexBoxes.begin(), numVertexBoxes, edgeBoxes.begin(), numEdgeBoxes, pairs)
            .isFailure())
    {
        pairs.clearAndDeallocate();
        vertexBoxes.clearAndDeallocate();
        edgeBoxes.clearAndDeallocate();
        ZV_TIMER_END();
        return;
    }
    // This must come before the pair loop, which can only lower a value. A vertex that appears in
    // no pair keeps the cap as its clearance.
    for (int i = 0; i < numVertexBoxes; ++i)
    {
        storeHalf(cache[int(vertexBoxes[i].getKey())], capHalf);
    }
    for (int i = 0; i < pairs.getSize(); ++i)
    {
        const int v = int(pairs[i].m_keyA);
        zvVector4f p, a, b;
        instance.getVertexPositionWorld(v, p);
        instance.getEdgePointsWorld(int(pairs[i].m_keyB), a, b);
        const zvReal d =
            rootOrZero(pointSegmentDistanceSquared(projectAcross(p, up), projectAcross(a, up), projectAcross(b, up)));
        // A vertex can be paired with several edges; the smallest distance stays.
        if (!(halfToReal(loadHalf(cache[v])) <= d))
        {
            storeHalf(cache[v], roundedHalf(d));
        }
    }
    pairs.clearAndDeallocate();
    ZV_TIMER_END();

    vertexBoxes.clearAndDeallocate();
    edgeBoxes.clearAndDeallocate();
}

// Face crossing

int zvaiNavMeshTraversalUtils::findFanTriangle(const zvaiNavMeshInstance& instance, const Face& face,
                                               const zvVector4f& q, const zvVector4f& up)
{
    const int n = face.m_numEdges;
    if (n < 4)
    {
        // A triangle is its own fan and has the number 1.
        return 1;
    }
    zvVector4f p0;
    instance.getVertexPositionWorld(instance.getEdge(face.m_startEdgeIndex).m_a, p0);
    const zvVector4f dq = sub(q, p0);
    int i = 2;
    while (i < n - 1)
    {
        zvVector4f pi, c;
        instance.getVertexPositionWorld(instance.getEdge(face.m_startEdgeIndex + i).m_a, pi);
        c.setCross(sub(pi, p0), dq);
        // Moves on while q is on or to the left of the diagonal from vertex 0 to vertex i, seen
        // against up. In a quad, a q left of diagonal 0-2 gives 2, triangle 0,2,3, and otherwise
        // 1, triangle 0,1,2. A q outside the face still gets a number from 1 to n - 2.
        if (dot3(c, up) >= 0.0f)
        {
            ++i;
        }
        else
        {
            break;
        }
    }
    // The number is also the index of the edge that faces vertex 0 in that triangle, which is how
    // checkEdgeClearance can compare it with an edge.
    return i - 1;
}

// The visitor returns false each time, so the walk runs to its end and out receives the angles
// from the lower edge to the higher one.
void zvaiNavMeshTraversalUtils::gatherAngles(int x, int y, int numEdges, zvArray<Angle>& out)
{
    walkAngles(x, y, numEdges,
               [&out](const Angle& a)
               {
                   out.pushBack(a);
                   return false;
               });
}

// Computes the squared width available for turning around the corner m_b. It floods from the
// corner through the wedge between the angle's sides, lowers the value at boundary edges and
// boundary vertices, and finally adds the corner's own clearance. The result is returned exactly
// and stored rounded.
void zvaiNavMeshTraversalUtils::computeAngleClearance(zvSimdReal& out, zvaiSectionAccessor& accessor,
                                                      zvaiPackedKey faceKey, const Face& face, const Angle& angle,
                                                      const zvVector4f& up, zvSimdReal bound)
{
    const int angleIndex = angle.getIndex();
    ZV_ASSERT(0x55EF4FBA, angleIndex < 3 * (face.m_numEdges - 2), "angleIndex < 3 * (face.m_numEdges - 2)");
    ZV_ASSERT(0x47920710, angle.isValid(face.m_numEdges), "angle.isValid(face.m_numEdges)");
    const int currentSection = int(zvaiGetRuntimeIdFromPacked(faceKey));
    accessor.setSection(currentSection);
    const int faceIndex = int(zvaiGetIndexFromPacked(faceKey));
    const int cacheIndex = angleEntry(*accessor.getInstance(), faceIndex, face, angleIndex);

    const Edge& e0 = accessor.getInstance()->getEdge(face.m_startEdgeIndex + angle.m_a);
    const Edge& e1 = accessor.getInstance()->getEdge(face.m_startEdgeIndex + angle.m_b);
    const Edge& e2 = accessor.getInstance()->getEdge(face.m_startEdgeIndex + angle.m_c);
    zvVector4f p0, p1, p2;
    accessor.getInstance()->getVertexPositionWorld(e0.m_a, p0);
    accessor.getInstance()->getVertexPositionWorld(e1.m_a, p1);
    accessor.getInstance()->getVertexPositionWorld(e2.m_a, p2);

    Wedge wedge;
    // Both planes contain the corner and the up direction, with normals pointing out of the angle,
    // so a point between the sides has two negative distances.
    wedge.m_n1.setCross(up, sub(p0, p1));
    wedge.m_n1.normalize<3>();
    wedge.m_n2.setCross(sub(p2, p1), up);
    wedge.m_n2.normalize<3>();
    wedge.m_o1 = -dot3(wedge.m_n1, p1);
    wedge.m_o2 = -dot3(wedge.m_n2, p1);

    const zvReal c2 = vertexClearance(accessor, faceKey, e2, up);
    const zvReal c0 = vertexClearance(accessor, faceKey, e0, up);
    const zvReal l21 = sub(p2, p1).length<3>().getReal();
    const zvReal l01 = sub(p0, p1).length<3>().getReal();
    zvReal value;
    bool flood = true;
    zvReal s = 0.0f, g = 0.0f;
    if (c2 >= 0.0f)
    {
        // An end with a clearance of its own lets the agent reach past it, so the side's length
        // and that clearance add up.
        s = c2 + l21;
    }
    else if (dot3(sub(p2, p0), sub(p2, p1)) > 0.0f)
    {
        s = l21;
    }
    else
    {
        // With a right or obtuse angle at p2, that vertex is the nearest point of the opposite
        // side to the corner, so its distance is the answer and no flood is needed. The branches
        // for p0 mirror this.
        value = l21 * l21;
        flood = false;
    }
    if (flood)
    {
        if (c0 >= 0.0f)
        {
            g = c0 + l01;
        }
        else if (dot3(sub(p2, p0), sub(p0, p1)) < 0.0f)
        {
            g = l01;
        }
        else
        {
            value = l01 * l01;
            flood = false;
        }
    }

    if (flood)
    {
        // Three upper limits start the value, and the flood can only lower it. The caller's bound
        // is therefore part of what gets cached; the crossing checks here pass LARGE_VALUE.
        value = zvMin2(zvMin2(s * s, g * g), bound.getReal());
        const int cornerVertex = e1.m_a;
        zvLocalArray<FloodRecord> open(64);
        zvLocalArray<zvUint32> processed(64);
        FloodRecord first = {0.0f, faceKey, ZVAI_INVALID_PACKED_KEY};
        open.pushBack(first);
        while (open.getSize() > 0)
        {
            const FloodRecord record = open.back();
            open.popBack();
            processed.pushBack(record.m_faceKey);
            // Other branches may have lowered the value since this face was put on the stack;
            // nothing beyond its entry edge can then matter.
            if (record.m_distanceSquared > value)
            {
                continue;
            }
            const Face& current = accessor.getFaceByKey(record.m_faceKey);
            ZV_ASSERT(0x514935F9, accessor.getSection() == currentSection, "accessor.getSection() == currentSection");
            const zvaiNavMeshInstance& instance = *accessor.getInstance();
            const bool isStartFace = record.m_faceKey == faceKey;
            for (int k = 0; k < current.m_numEdges; ++k)
            {
                const int e = current.m_startEdgeIndex + k;
                // In the first face, the edges before the opposite side belong to the angle's own
                // sides or lie outside it, so the flood leaves through the far edges alone.
                if (isStartFace && !angle.isEdgeBeyondAngle(k))
                {
                    continue;
                }
                const zvaiPackedKey edgeKey = zvaiGetPackedKey(currentSection, e);
                const Edge& edge = instance.getEdge(e);
                // Edges at the corner are at distance zero and would wrongly end the search; the
                // corner's own clearance is added at the end instead.
                if (edgeKey == record.m_entryEdgeKey || edge.m_a == cornerVertex || edge.m_b == cornerVertex)
                {
                    continue;
                }
                // vertexClearance works on an edge's first vertex, so the far end of this edge is
                // asked for through the edge that follows it.
                const Edge& nextEdge = instance.getEdge(current.m_startEdgeIndex + (k + 1) % current.m_numEdges);
                zvVector4f a, bp;
                instance.getVertexPositionWorld(edge.m_a, a);
                instance.getVertexPositionWorld(edge.m_b, bp);
                a.setW(zvSimdReal(vertexClearance(accessor, record.m_faceKey, edge, up)));
                bp.setW(zvSimdReal(vertexClearance(accessor, record.m_faceKey, nextEdge, up)));
                if (!wedge.meets(a, bp, p1))
                {
                    continue;
                }
                wedge.clip(a, bp);
                const zvVector4f u = sub(bp, a);
                zvReal f;
                bool vertexHit = false;
                // The nearest point to the corner is a, b or between them. A segment shrunk to a
                // point has u = 0 and ends up here, so the division in the next branch is not
                // reached with a zero divisor.
                if (dot3(u, sub(a, p1)) >= 0.0f)
                {
                    f = sub(a, p1).lengthSquared<3>().getReal();
                    // Holds only for an end that was not cut off by the wedge, since clip puts 1
                    // into w.
                    vertexHit = a.getComponent<3>() == -1.0f;
                }
                else if (dot3(u, sub(bp, p1)) > 0.0f)
                {
                    const zvReal t = -dot3(u, sub(a, p1)) / dot3(u, u);
                    zvVector4f p;
                    p.setAddMul(a, u, zvSimdReal(t));
                    f = sub(p, p1).lengthSquared<3>().getReal();
                    // A wall limits the value here when its nearest point lies inside the clipped
                    // part. When that point is a cut end, the wall does not lower the value.
                    if (isBoundary(edge))
                    {
                        value = zvMin2(value, f);
                    }
                }
                else
                {
                    f = sub(bp, p1).lengthSquared<3>().getReal();
                    vertexHit = bp.getComponent<3>() == -1.0f;
                }
                if (vertexHit)
                {
                    value = zvMin2(value, f);
                    // The value is now at most f, so the flood could not have gone on through this
                    // edge anyway.
                    continue;
                }
                if (f < value && !isBoundary(edge))
                {
                    const zvaiPackedKey nextFace = oppositeFaceKey(edge, currentSection);
                    const zvaiPackedKey nextEntry = oppositeEdgeKey(edge, currentSection);
                    // Links into other sections are not followed, so the clearance reflects just
                    // what this section contains.
                    if (!contains(processed, nextFace) && int(zvaiGetRuntimeIdFromPacked(nextEntry)) == currentSection)
                    {
                        FloodRecord r = {f, nextFace, nextEntry};
                        open.pushBack(r);
                    }
                }
            }
        }
        accessor.setSection(currentSection);
    }

    const zvReal cb = vertexClearance(accessor, faceKey, e1, up);
    // Roots are added before squaring: with value 4 and corner clearance 0.5 the result is 2.5
    // squared, 6.25. A corner on a boundary has -1 and adds nothing.
    const zvReal result = cb >= 0.0f ? (rootOrZero(value) + cb) * (rootOrZero(value) + cb) : value;
    if (cacheIndex >= 0)
    {
        storeHalf(accessor.getInstance()->m_clearanceCache[cacheIndex], roundedHalf(result));
    }
    out = zvSimdReal(result);
}

// Reads the cached half, or computes and stores the angle when there is none. The caller can tell
// the two apart through isExactValueComputed: a cached entry is rounded and may need a closer
// look.
void zvaiNavMeshTraversalUtils::getAngleClearance(zvaiSectionAccessor& accessor, zvaiPackedKey faceKey,
                                                  const Face& face, const Angle& angle, const zvVector4f& up,
                                                  zvSimdReal bound, ClearanceValue& out)
{
    const int angleIndex = angle.getIndex();
    ZV_ASSERT(0x55EF4FBA, angleIndex < 3 * (face.m_numEdges - 2), "angleIndex < 3 * (face.m_numEdges - 2)");
    accessor.setSection(int(zvaiGetRuntimeIdFromPacked(faceKey)));
    const zvaiNavMeshInstance& instance = *accessor.getInstance();
    const int cacheIndex = angleEntry(instance, int(zvaiGetIndexFromPacked(faceKey)), face, angleIndex);
    const zvInt16 bits =
        cacheIndex >= 0 ? loadHalf(instance.m_clearanceCache[cacheIndex]) : zvaiNavMeshInstance::CLEARANCE_NOT_COMPUTED;
    if (bits == zvaiNavMeshInstance::CLEARANCE_NOT_COMPUTED)
    {
        zvSimdReal exact;
        computeAngleClearance(exact, accessor, faceKey, face, angle, up, bound);
        out = ClearanceValue::fromExact(exact);
    }
    else
    {
        out = ClearanceValue::fromHalf(zvUint16(bits));
    }
}

bool zvaiNavMeshTraversalUtils::isAngleClearanceLessThan(zvaiSectionAccessor& accessor, zvaiPackedKey faceKey,
                                                         const Face& face, const Angle& angle, const zvVector4f& up,
                                                         zvSimdReal bound, zvSimdReal d2)
{
    ClearanceValue value;
    getAngleClearance(accessor, faceKey, face, angle, up, bound, value);
    const zvReal required = d2.getReal();
    if (value.isExactValueComputed())
    {
        return value.getExactValue().getReal() < required;
    }
    // The stored half is treated as a lower limit and the next half as an upper one, so most
    // comparisons need no flood. With 1.0 stored, a required 1.0 is met and 1.02 is not, but 1.005
    // lies below 1.0078125 and is decided by the exact value computed below.
    if (value.m_value.getReal() >= required)
    {
        return false;
    }
    if (required > value.getUpperBound().getReal())
    {
        return true;
    }
    zvSimdReal exact;
    computeAngleClearance(exact, accessor, faceKey, face, angle, up, bound);
    return exact.getReal() < required;
}

// Checks the way from a point q in the face out through one of its edges. When diagonals lie
// between q's fan triangle and the edge, their angles are tested; otherwise the edge's own width
// decides.
bool zvaiNavMeshTraversalUtils::checkEdgeClearance(zvReal d, zvaiSectionAccessor& accessor, zvaiPackedKey faceKey,
                                                   const Face& face, const zvVector4f& up, const Edge& edge,
                                                   zvaiPackedKey edgeKey, const zvVector4f& q)
{
    if (edge.isUserEdge())
    {
        return true;
    }
    accessor.setSection(int(zvaiGetRuntimeIdFromPacked(faceKey)));
    const zvaiNavMeshInstance& instance = *accessor.getInstance();
    if (!instance.hasClearanceInfo())
    {
        // Without caches there is nothing to read or fill: refuse rather than guess.
        reportMissingCaches(0x19BEDECD);
        return false;
    }
    if (instance.m_maxGlobalClearance < d)
    {
        reportDiameterAboveCap(0x2EC909A1);
    }
    const int t = findFanTriangle(instance, face, q, up);
    const int u = localIndex(face, edgeKey);
    const int n = face.m_numEdges;
    const Edge& previous = instance.getEdge(face.m_startEdgeIndex + (u + n - 1) % n);
    const Edge& next = instance.getEdge(face.m_startEdgeIndex + (u + 1) % n);
    const zvReal cu = vertexClearance(accessor, faceKey, edge, up);
    // The result is dropped on purpose: the call fills the cache entry of the previous edge's
    // first vertex.
    vertexClearance(accessor, faceKey, previous, up);
    if (t != u)
    {
        zvLocalArray<Angle> angles(n);
        gatherAngles(t, u, n, angles);
        if (angles.getSize() >= 2)
        {
            // The angle that touches edge t comes first when t < u and last otherwise. It is left
            // out because the path starts at q and does not enter over edge t. In a quad with q in
            // triangle 1 and edge 3 as the exit, 1,2,0 is skipped and 3,0,2 is tested.
            const int skip = t < u ? 0 : angles.getSize() - 1;
            const zvSimdReal d2(d * d);
            for (int i = 0; i < angles.getSize(); ++i)
            {
                if (i != skip &&
                    isAngleClearanceLessThan(accessor, faceKey, face, angles[i], up, zvSimdReal(LARGE_VALUE), d2))
                {
                    return false;
                }
            }
            return true;
        }
    }
    zvVector4f a, b;
    accessor.setSection(int(zvaiGetRuntimeIdFromPacked(faceKey)));
    accessor.getInstance()->getEdgePointsWorld(int(zvaiGetIndexFromPacked(edgeKey)), a, b);
    const zvReal length = sub(b, a).length<3>().getReal();
    const zvReal cu1 = vertexClearance(accessor, faceKey, next, up);
    // The edge is a side of q's own fan triangle. Its length plus the clearance beyond each end
    // must hold the diameter; a boundary end has -1 and counts as 0. With length 1 and clearances
    // 0.3 and -1, d may be at most 1.3.
    return d <= length + zvMax2(cu, 0.0f) + zvMax2(cu1, 0.0f);
}

// Checks the way through a face from one edge to another. Crossings with a user edge are judged by
// edge length, since user edges are not part of the fan; the rest first try a cheap distance test
// and then the angles.
bool zvaiNavMeshTraversalUtils::checkFaceCrossingClearance(zvReal d, zvaiSectionAccessor& accessor,
                                                           zvaiPackedKey faceKey, const Face& face,
                                                           const zvVector4f& up, const Edge& entry, const Edge& exit,
                                                           zvaiPackedKey entryKey, zvaiPackedKey exitKey,
                                                           const zvVector4f& eb, const zvVector4f& ea,
                                                           const zvVector4f& xa, const zvVector4f& xb)
{
    accessor.setSection(int(zvaiGetRuntimeIdFromPacked(faceKey)));
    const zvaiNavMeshInstance& instance = *accessor.getInstance();
    if (!instance.hasClearanceInfo())
    {
        reportMissingCaches(0x19BEDECE);
        return false;
    }
    const zvReal d2 = d * d;
    if (entry.isUserEdge() || exit.isUserEdge())
    {
        if (instance.m_maxGlobalClearance < d)
        {
            reportDiameterAboveCap(0x2EC909A2);
        }
        if (!exit.isUserEdge())
        {
            // These two calls are made for the cache as well: they fill the entries of the exit
            // edge's two end vertices.
            const int x = localIndex(face, exitKey);
            vertexClearance(accessor, faceKey, exit, up);
            vertexClearance(accessor, faceKey, instance.getEdge(face.m_startEdgeIndex + (x + 1) % face.m_numEdges), up);
        }
        if (entry.isUserEdge() && exit.isUserEdge())
        {
            return true;
        }
        if (exit.isUserEdge())
        {
            // With just one user edge, the length of the ordinary edge decides.
            return d2 <= sub(eb, ea).lengthSquared<3>().getReal();
        }
        return d2 <= sub(xa, xb).lengthSquared<3>().getReal();
    }
    // The two segments join the entry's ends to the exit's ends along either side of the crossing.
    // If they are at least d apart, the agent fits and no angle has to be looked at.
    if (d2 <= segmentDistanceSquared(xa, eb, ea, xb))
    {
        return true;
    }
    const int x = localIndex(face, entryKey);
    const int y = localIndex(face, exitKey);
    const zvSimdReal required(d2);
    // The walk stops at the first angle that is too narrow, so later angles are not computed.
    // Entry and exit must be different edges, as walkAngles asserts.
    const bool blocked = walkAngles(
        x, y, face.m_numEdges,
        [&](const Angle& angle)
        { return isAngleClearanceLessThan(accessor, faceKey, face, angle, up, zvSimdReal(LARGE_VALUE), required); });
    return !blocked;
}

// Answers the crossing question for a single instance without a streaming collection. inEdge
// belongs to the neighbouring face, so its opposite is the entry edge on this side. The check can
// fill the instance's clearance caches even though the instance is passed as const.
bool zvaiNavMeshTraversalUtils::traverseCheck(zvReal d, const zvaiNavMeshInstance& instance, int faceIndex, int inEdge,
                                              int outEdge, const zvVector4f& up)
{
    ZV_TIMER_BEGIN("TttraverseCheck");
    const Face& face = instance.getFace(faceIndex);
    const Edge& edgeIn = instance.getEdge(inEdge);
    const Edge& edgeOut = instance.getEdge(outEdge);
    ZV_ASSERT(0x5DA474C6, outEdge >= face.m_startEdgeIndex && outEdge < face.m_startEdgeIndex + face.m_numEdges,
              "edgeOutIndex >= face.m_startEdgeIndex && edgeOutIndex < face.m_startEdgeIndex + face.m_numEdges");
    ZV_ASSERT(0x79A19AB4, !edgeIn.isExternal(), "!edgeIn. isExternal()");
    ZV_ASSERT(0x79A19AB4, !edgeOut.isExternal(), "!edgeOut.isExternal()");
    const int inside = edgeIn.getOppositeEdgeIndex();
    const bool insideOk =
        edgeIn.hasOpposite() && inside >= face.m_startEdgeIndex && inside < face.m_startEdgeIndex + face.m_numEdges;
    ZV_ASSERT(0x5DA474C6, insideOk,
              "edgeInIndex >= face.m_startEdgeIndex && edgeInIndex < face.m_startEdgeIndex + face.m_numEdges");
    // A missing opposite, or one outside the face, would make the local edge index meaningless, so
    // the crossing is refused. The timer has to be closed on this way out too.
    if (!insideOk)
    {
        ZV_TIMER_END();
        return false;
    }
    zvVector4f ia, ib, xa, xb;
    instance.getEdgePointsWorld(inside, ia, ib);
    instance.getEdgePointsWorld(outEdge, xa, xb);
    zvaiStreamingCollection* collection = new zvaiStreamingCollection();
    collection->m_isTemporary = true;
    zvaiStreamingCollection::InstanceInfo info;
    info.m_instancePtr = const_cast<zvaiNavMeshInstance*>(&instance);
    // The instance becomes entry 0 of the collection, which is why the keys below are packed with
    // section 0 and not with the instance's own runtime id.
    collection->m_instances.pushBack(info);
    zvaiSectionAccessor accessor(*collection);
    const bool result =
        checkFaceCrossingClearance(d, accessor, zvaiGetPackedKey(0, faceIndex), face, up, instance.getEdge(inside),
                                   edgeOut, zvaiGetPackedKey(0, inside), zvaiGetPackedKey(0, outEdge), ib, ia, xa, xb);
    // The instance belongs to the caller, so it is taken out before the temporary collection is
    // released.
    collection->m_instances.clear();
    collection->removeReference();
    ZV_TIMER_END();
    return result;
}

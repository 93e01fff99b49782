#include <Common/Internal/GeometryProcessing/CollisionGeometryOptimizer/zvgpCgoInternal.h>
#include <Common/Internal/GeometryProcessing/CollisionGeometryOptimizer/zvgpCgoVectorOps.h>

#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Geometry/Internal/Util/zvcdTriangleUtil.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <xmmintrin.h>

namespace
{
    using namespace zvgpCgoVectorOps;

    ZV_FORCE_INLINE float signedDistance(const zvVector4f& plane, const zvVector4f& x)
    {
        return plane.dot4xyz1(x).getReal();
    }

    /// The signed distances of x from the four planes at p, a plane to a lane. Each takes
    /// signedDistance's steps in its order: the products of x, y and z summed left to right, then
    /// the offset, so each lane holds signedDistance's bits.
    ZV_FORCE_INLINE __m128 signedDistances4(const zvVector4f* p, const zvVector4f& x)
    {
        __m128 r0 = p[0].m_quad, r1 = p[1].m_quad, r2 = p[2].m_quad, r3 = p[3].m_quad;
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        const __m128 q = x.m_quad;
        const __m128 px = _mm_mul_ps(r0, _mm_shuffle_ps(q, q, _MM_SHUFFLE(0, 0, 0, 0)));
        const __m128 py = _mm_mul_ps(r1, _mm_shuffle_ps(q, q, _MM_SHUFFLE(1, 1, 1, 1)));
        const __m128 pz = _mm_mul_ps(r2, _mm_shuffle_ps(q, q, _MM_SHUFFLE(2, 2, 2, 2)));
        return _mm_add_ps(_mm_add_ps(_mm_add_ps(px, py), pz), r3);
    }

    /// The plane of the unit normal through p0, negated under inverse orientation.
    ZV_FORCE_INLINE zvVector4f planeThrough(const zvVector4f& normal, const zvVector4f& p0, bool inverse)
    {
        zvVector4f plane = normal;
        plane.setComponent<3>(-dot3(plane, p0));
        if (inverse)
        {
            plane.setNeg<4>(plane);
        }
        return plane;
    }

    /// The triangle's cross product (p1 - p0) x (p2 - p0) with w 0, and its squared length: the
    /// normal and the degeneracy test share them.
    struct TriangleCross
    {
        TriangleCross(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& p2)
            : m_cross(cross(sub(p1, p0), sub(p2, p0))), m_length2(dot3(m_cross, m_cross))
        {
        }
        /// The unit normal of the corners; zero when the cross product vanishes.
        ZV_FORCE_INLINE zvVector4f unitNormal() const { return normalized3(m_cross, m_length2); }

        zvVector4f m_cross;
        float m_length2;
    };

    /// The point of segment p0-p1 nearest to x.
    zvVector4f nearestOnSegment(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& x)
    {
        const zvVector4f d = sub(p0, p1);
        const float len2 = dot3(d, d);
        float t = len2 > 0.0f ? dot3(sub(p0, x), d) / len2 : 0.0f;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        zvVector4f c = p0;
        c.subMul(d, zvSimdReal(t));
        return c;
    }

    float triangleQuality(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c)
    {
        const float l0 = dot3(sub(b, a), sub(b, a));
        const float l1 = dot3(sub(c, b), sub(c, b));
        const float l2 = dot3(sub(a, c), sub(a, c));
        const float lo = std::min(l0, std::min(l1, l2));
        const float hi = std::max(l0, std::max(l1, l2));
        return hi > 0.0f ? std::sqrt(lo) / std::sqrt(hi) : 0.0f;
    }

    /// Whether a and b hold the same x, y and z bits. A pass over the planes reads and writes
    /// w nowhere but in w, so equal xyz before and after a pass means every later pass gives
    /// the same xyz again.
    ZV_FORCE_INLINE bool sameXyz(const zvVector4f& a, const zvVector4f& b)
    {
        return std::memcmp(&a, &b, 3 * sizeof(float)) == 0;
    }

    /// cos(angle), computed again only when the angle changes: every evaluation asks it.
    float cosOfAngle(float angle)
    {
        struct Cached
        {
            zvUint32 m_bits;
            float m_cos;
            bool m_valid;
        };
        thread_local Cached s_cached = {0u, 0.0f, false};
        const zvUint32 bits = std::bit_cast<zvUint32>(angle);
        if (!s_cached.m_valid || s_cached.m_bits != bits)
        {
            s_cached = {bits, std::cos(angle), true};
        }
        return s_cached.m_cos;
    }

    std::atomic<bool> s_reportedCombinator{false};
} // namespace

zvgpCgoInternal::zvgpCgoInternal() : m_jobQueue(-1), m_lock(0) {}

zvgpCgoInternal::~zvgpCgoInternal()
{
    reset();
    // The workers may not outlive the records they evaluate.
    m_jobQueue.destroy();
    m_sets.clearAndDeallocate();
    m_invalidEdges.clearAndDeallocate();
    m_freedNodes.clearAndDeallocate();
    m_edgesTree.m_nodes.clearAndDeallocate();
    m_edgesStorage.clearAndDeallocate();
    m_triangles.clearAndDeallocate();
    m_vertices.clearAndDeallocate();
}

void zvgpCgoInternal::reset()
{
    if (m_cstMetric)
    {
        m_cstMetric->reset(*this);
    }
    m_geometry = ZV_NULL;
    m_topology.reset();
    // A release reads and writes the head of the block it gives back, and the rings' blocks lie
    // wherever the collapses left them: each is asked for a few vertices ahead.
    constexpr int AHEAD = 8;
    const int numVertices = m_vertices.getSize();
    for (int i = 0; i < numVertices; i++)
    {
        if (i + AHEAD < numVertices)
        {
            const std::uintptr_t ring = reinterpret_cast<std::uintptr_t>(m_vertices[i + AHEAD].m_ring.begin());
            __builtin_prefetch(reinterpret_cast<const void*>(ring - 16));
        }
        m_vertices[i].freeArrays();
    }
    m_vertices.setSize(0);
    m_triangles.setSize(0);
    m_invalidEdges.setSize(0);
    m_edgesTree.clear(0);
    m_freedNodes.setSize(0);
    m_edgesStorage.setSize(0);
    m_queueRefused = false;
    m_checkRefused.store(false, std::memory_order_relaxed);
}

void zvgpCgoInternal::refuseQueue()
{
    if (!m_queueRefused)
    {
        m_queueRefused = true;
        ZV_WARN(0x5A17E0C3, "Out of memory queueing the optimiser's edges: it stops with the geometry as it is.");
    }
}

zvgpCgoInternal::EdgeInfo* zvgpCgoInternal::getBestCollapse() const
{
    const zvInt32 node = m_edgesTree.getMin();
    if (node == 0 || m_queueRefused)
    {
        return ZV_NULL;
    }
    EdgeInfo* e = m_edgesTree.getValue(node).m_record;
    return e->m_cost < MAX_COST ? e : ZV_NULL;
}

void zvgpCgoInternal::setEdgeInfo(Triangle* t, int side, EdgeInfo* record)
{
    if (record)
    {
        record->m_edge = Edge(t, side);
    }
    m_triangles[t->m_id].m_edges[side] = record;
    const Edge e(t, side);
    if (!e.isNaked())
    {
        const Edge twin = e.link();
        m_triangles[twin.m_triangle->m_id].m_edges[twin.m_index] = ZV_NULL;
    }
}

void zvgpCgoInternal::invalidateEdge(EdgeInfo* record)
{
    if (!record || record->m_invalidIndex >= 0)
    {
        return;
    }
    const int slot = m_invalidEdges.getSize();
    m_invalidEdges.pushBack(record);
    if (m_invalidEdges.getSize() == slot)
    {
        // Left out of the list, the edge would never be costed again.
        refuseQueue();
    }
    else
    {
        record->m_invalidIndex = slot;
    }
    if (record->m_treeNode)
    {
        m_edgesTree.remove(record->m_treeNode);
        m_freedNodes.pushBack(record->m_treeNode);
        record->m_treeNode = 0;
    }
}

void zvgpCgoInternal::dropTakenFreedNodes()
{
    // The insertions took the free list's first nodes, the last logged: the log keeps those before
    // the list's new first node, or none when that node is not logged.
    const zvInt32 first = m_edgesTree.m_free;
    while (m_freedNodes.getSize() && m_freedNodes.back() != first)
    {
        m_freedNodes.popBack();
    }
}

void zvgpCgoInternal::removeInvalidEdge(EdgeInfo* record)
{
    const int slot = record->m_invalidIndex;
    if (slot < 0)
    {
        return;
    }
    EdgeInfo* last = m_invalidEdges.back();
    m_invalidEdges[slot] = last;
    last->m_invalidIndex = slot;
    m_invalidEdges.popBack();
    record->m_invalidIndex = -1;
}

zvVector4f zvgpCgoInternal::computePlane(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& p2) const
{
    return planeThrough(TriangleCross(p0, p1, p2).unitNormal(), p0, m_config.m_inverseOrientation);
}

void zvgpCgoInternal::updateTrianglePlane(const Triangle* t)
{
    const zvArray<zvVector4f>& v = m_geometry->m_vertices;
    const zvVector4f& p0 = v[t->vertices[0]->m_index];
    const zvVector4f& p1 = v[t->vertices[1]->m_index];
    const zvVector4f& p2 = v[t->vertices[2]->m_index];
    TriangleInfo& info = m_triangles[t->m_id];
    const TriangleCross k(p0, p1, p2);
    info.m_plane = planeThrough(k.unitNormal(), p0, m_config.m_inverseOrientation);
    info.m_degenerate = zvcdTriangleUtil::isDegenerateGivenCross(p0, p1, p2, k.m_length2,
                                                                 zvSimdReal(m_config.m_degenerateTolerance)) != 0;
}

// Cost evaluation.

namespace
{
    /// Sorted union of two ascending lists; an element in both is written once. false, with out
    /// empty, when out cannot hold both lists.
    template <typename T, typename KEY>
    bool mergeSorted(const zvArray<T>& a, const zvArray<T>& b, zvArray<T>& out, KEY key)
    {
        out.clear();
        if (out.reserve(a.getSize() + b.getSize()) != ZV_SUCCESS)
        {
            return false;
        }
        const int na = a.getSize(), nb = b.getSize();
        int i = 0, j = 0;
        if (na > 0 && nb > 0)
        {
            // Each key is read once, when its element comes up: a ring's key sits in the
            // triangle it names.
            auto ka = key(a[0]);
            auto kb = key(b[0]);
            for (;;)
            {
                if (!(kb < ka))
                {
                    if (!(ka < kb) && ++j < nb)
                    {
                        kb = key(b[j]);
                    }
                    out.pushBackUnchecked(a[i]);
                    if (++i == na || j == nb)
                    {
                        break;
                    }
                    ka = key(a[i]);
                }
                else
                {
                    out.pushBackUnchecked(b[j]);
                    if (++j == nb)
                    {
                        break;
                    }
                    kb = key(b[j]);
                }
            }
        }
        out.append(a.begin() + i, na - i);
        out.append(b.begin() + j, nb - j);
        return true;
    }
} // namespace

bool zvgpCgoInternal::mergeRings(const zvArray<HTriangle>& a, const zvArray<HTriangle>& b, zvArray<HTriangle>& out)
{
    return mergeSorted(a, b, out, [](const HTriangle& h) { return zvUint32(h.m_triangle->m_id); });
}

bool zvgpCgoInternal::mergePlaneIds(const zvArray<zvInt32>& a, const zvArray<zvInt32>& b, zvArray<zvInt32>& out)
{
    return mergeSorted(a, b, out, [](zvInt32 id) { return id; });
}

bool zvgpCgoInternal::mergeVertexRings(const VertexInfo& a, const VertexInfo& b, zvArray<HTriangle>& out) const
{
    return mergeRings(a.m_ring, b.m_ring, out);
}

bool zvgpCgoInternal::collectEdgePlanes(const VertexInfo& a, const VertexInfo& b, ProcessConfig& scratch) const
{
    zvInplaceArray<zvInt32, 32> ids;
    scratch.m_planes.clear();
    if (!mergePlaneIds(a.m_planes, b.m_planes, ids) ||
        scratch.m_planes.reserve(scratch.m_ring.getSize() + ids.getSize()) != ZV_SUCCESS)
    {
        ids.clearAndDeallocate();
        return false;
    }
    for (const HTriangle& h : scratch.m_ring)
    {
        scratch.m_planes.pushBackUnchecked(m_triangles[h.m_triangle->m_id].m_plane);
    }
    for (zvInt32 id : ids)
    {
        scratch.m_planes.pushBackUnchecked(m_triangles[id].m_plane);
    }
    ids.clearAndDeallocate();
    return true;
}

bool zvgpCgoInternal::isInsidePlanes(const zvArray<zvVector4f>& planes, const zvVector4f& x) const
{
    const float tolerance = m_config.m_planeTolerance;
    const zvVector4f* p = planes.begin();
    const zvVector4f* const end = planes.end();
    const __m128 limit = _mm_set1_ps(tolerance);
    for (; end - p >= 4; p += 4)
    {
        // A NaN distance is not in front either.
        if (_mm_movemask_ps(_mm_cmpnge_ps(signedDistances4(p, x), limit)))
        {
            return false;
        }
    }
    for (; p != end; ++p)
    {
        if (!(signedDistance(*p, x) >= tolerance))
        {
            return false;
        }
    }
    return true;
}

float zvgpCgoInternal::maxPlaneDistance(const zvArray<zvVector4f>& planes, const zvVector4f& x)
{
    // The largest square, four planes to a lane and then the lanes: a square is never a negative
    // zero, and a NaN one is passed over, as std::max passes it over, so the order changes nothing.
    const zvVector4f* p = planes.begin();
    const zvVector4f* const end = planes.end();
    __m128 squares = _mm_setzero_ps();
    for (; end - p >= 4; p += 4)
    {
        const __m128 d = signedDistances4(p, x);
        // The square where it is larger, else the lane's best: a NaN square loses.
        squares = _mm_max_ps(_mm_mul_ps(d, d), squares);
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, squares);
    float best = 0.0f;
    for (const float lane : lanes)
    {
        best = std::max(best, lane);
    }
    for (; p != end; ++p)
    {
        const float s = signedDistance(*p, x);
        best = std::max(best, s * s);
    }
    return std::sqrt(best);
}

void zvgpCgoInternal::projectOnPlanes(zvVector4f& x, const zvArray<zvVector4f>& planes)
{
    // Each plane moves c by -min(0, s) times the plane. A plane that c is not behind still takes its
    // step of zero, which can only turn a negative zero of c positive (or a non-finite plane make
    // it NaN): those steps are kept, but four distances at a time find the next plane c is behind,
    // so the long chain of a distance, a move and the next distance runs only through the moves.
    const zvSimdReal zero(0.0f);
    const __m128 none = _mm_setzero_ps();
    zvVector4f c = x;
    const zvVector4f* p = planes.begin();
    const zvVector4f* const end = planes.end();
    while (end - p >= 4)
    {
        const __m128 d = signedDistances4(p, c);
        const int behind = _mm_movemask_ps(_mm_cmplt_ps(d, none));
        if (!behind)
        {
            c.subMul(p[0], zero);
            c.subMul(p[1], zero);
            c.subMul(p[2], zero);
            c.subMul(p[3], zero);
            p += 4;
            continue;
        }
        const int first = std::countr_zero(unsigned(behind));
        for (int k = 0; k < first; k++)
        {
            c.subMul(p[k], zero);
        }
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, d);
        c.subMul(p[first], zvSimdReal(lanes[first]));
        p += first + 1;
    }
    for (; p != end; ++p)
    {
        const float s = std::min(0.0f, signedDistance(*p, c));
        c.subMul(*p, zvSimdReal(s));
    }
    x = c;
}

bool zvgpCgoInternal::pushInsidePlanes(const zvArray<zvVector4f>& planes, zvVector4f& x) const
{
    const float tolerance = m_config.m_planeTolerance;
    const __m128 limit = _mm_set1_ps(tolerance);
    float best = MAX_COST;
    // Where the last passes began.
    constexpr int RECENT = 8;
    zvVector4f recent[RECENT];
    int numRecent = 0;
    // One pass per plane, and one more to confirm the last move.
    for (int pass = 0; pass <= planes.getSize(); pass++)
    {
        zvVector4f c = x;
        bool violated = false;
        const zvVector4f* p = planes.begin();
        const zvVector4f* const end = planes.end();
        while (p != end)
        {
            float s;
            if (end - p >= 4)
            {
                // Most planes hold c in front: four at a time are tested for one that does not, and
                // those before it are passed over, as they move nothing. The lane holds that plane's
                // distance, which is not taken again.
                const __m128 d = signedDistances4(p, c);
                const int behind = _mm_movemask_ps(_mm_cmplt_ps(d, limit));
                if (!behind)
                {
                    p += 4;
                    continue;
                }
                const int first = std::countr_zero(unsigned(behind));
                alignas(16) float lanes[4];
                _mm_store_ps(lanes, d);
                s = lanes[first];
                p += first;
            }
            else
            {
                s = signedDistance(*p, c);
                if (!(s < tolerance))
                {
                    ++p;
                    continue;
                }
            }
            violated = true;
            c.subMul(*p, zvSimdReal(s));
            ++p;
        }
        if (!violated)
        {
            return true;
        }
        // A pass that ends where this pass or one of the last few began starts a cycle of
        // violated passes (a pass that violates nothing would have ended the push): repeated,
        // it either moves farther than the pass before, or moves as far until the passes run
        // out. Both answer no, so the answer is already known.
        if (sameXyz(c, x))
        {
            return false;
        }
        for (int k = 0; k < numRecent; k++)
        {
            if (sameXyz(c, recent[k]))
            {
                return false;
            }
        }
        const zvVector4f d = sub(c, x);
        const float moved = dot3(d, d);
        if (moved > best)
        {
            return false;
        }
        recent[pass % RECENT] = x;
        numRecent = std::min(numRecent + 1, RECENT);
        x = c;
        best = moved;
    }
    return false;
}

bool zvgpCgoInternal::evaluatePosition(const ProcessConfig& scratch, const zvVector4f& candidate,
                                       zvVector4f& positionOut, float& costOut) const
{
    const zvgpCgo::Config& cfg = m_config;
    positionOut = candidate;
    costOut = scratch.m_cost;
    if (cfg.m_checkPlanes && !isInsidePlanes(scratch.m_planes, candidate))
    {
        return false;
    }
    const zvVector4f& p0 = scratch.m_endPoints[0];
    const zvVector4f& p1 = scratch.m_endPoints[1];
    zvVector4f position = candidate;
    if (!cfg.m_scaleAttractionByError && cfg.m_edgeAttraction != 0.0f)
    {
        const zvVector4f c = nearestOnSegment(p0, p1, candidate);
        position.addMul(sub(c, candidate), zvSimdReal(cfg.m_edgeAttraction));
    }
    float error = maxPlaneDistance(scratch.m_planes, position);
    if (cfg.m_accumulateErrors)
    {
        error += scratch.m_accumulatedError;
    }
    float limit = scratch.m_cost;
    const float v = scratch.m_vertexValue;
    switch (cfg.m_vertexSemantic)
    {
    case zvgpCgo::Config::VS_DISTANCE:
        limit = cfg.m_planeTolerance + (cfg.m_maxError - cfg.m_planeTolerance) * v;
        break;
    case zvgpCgo::Config::VS_LIMIT:
        limit = v;
        break;
    case zvgpCgo::Config::VS_MULTIPLY:
        error = error * v;
        break;
    case zvgpCgo::Config::VS_ADD:
        error = error + v;
        break;
    default:
        break;
    }
    limit = std::min(limit, scratch.m_cost);
    if (!(error < limit))
    {
        return false;
    }
    costOut = error;
    if (cfg.m_scaleAttractionByError && cfg.m_edgeAttraction != 0.0f)
    {
        float f = error / limit * cfg.m_edgeAttraction;
        f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
        const zvVector4f c = nearestOnSegment(p0, p1, position);
        position.addMul(sub(c, position), zvSimdReal(f));
    }
    positionOut = position;
    return true;
}

bool zvgpCgoInternal::evaluateCandidate(ProcessConfig& scratch, bool check, const zvVector4f& candidate) const
{
    zvVector4f x = candidate;
    if (check && !pushInsidePlanes(scratch.m_planes, x))
    {
        return false;
    }
    zvVector4f position;
    float cost;
    if (!evaluatePosition(scratch, x, position, cost))
    {
        return false;
    }
    scratch.m_position = position;
    scratch.m_cost = cost;
    scratch.m_flip = 0;
    scratch.m_hasTarget = 1;
    return true;
}

bool zvgpCgoInternal::isCollapseValid(int a, int b, const zvVector4f& position, const zvArray<HTriangle>& ring,
                                      zvArray<MovedPlane>* moved) const
{
    const float threshold = std::max(1.1920929e-07f, cosOfAngle(m_config.m_maxNormalAngle));
    const zvArray<zvVector4f>& v = m_geometry->m_vertices;
    // A collapse onto an end leaves that end's triangles where they are: only x, y and z enter a
    // plane, the degeneracy and the quality.
    const bool stayA = sameXyz(position, v[a]);
    const bool stayB = sameXyz(position, v[b]);
    for (const HTriangle& h : ring)
    {
        const Triangle* t = h.m_triangle;
        int index[3];
        bool hasA = false, hasB = false;
        for (int k = 0; k < 3; k++)
        {
            index[k] = t->vertices[k]->m_index;
            hasA |= index[k] == a;
            hasB |= index[k] == b;
        }
        // The collapsed edge's own triangles vanish.
        if (hasA && hasB)
        {
            continue;
        }
        if ((!hasA || stayA) && (!hasB || stayB))
        {
            // Its plane and flag are those of its corners, which the move keeps: it keeps both, its
            // degeneracy and its quality, and its normal meets the threshold when its own does.
            const TriangleInfo& info = m_triangles[t->m_id];
            if (moved)
            {
                moved->pushBackUnchecked(MovedPlane{info.m_plane, t, info.m_degenerate});
            }
            if (!(dot3(info.m_plane, info.m_plane) >= threshold))
            {
                return false;
            }
            continue;
        }
        zvVector4f before[3], after[3];
        for (int k = 0; k < 3; k++)
        {
            before[k] = v[index[k]];
            after[k] = index[k] == a || index[k] == b ? position : before[k];
        }
        // The corners before the move are those the plane and flag were last computed from.
        const TriangleInfo& info = m_triangles[t->m_id];
        const float tol = m_config.m_degenerateTolerance;
        const bool oldDegenerate = info.m_degenerate;
        const TriangleCross k(after[0], after[1], after[2]);
        const bool newDegenerate =
            zvcdTriangleUtil::isDegenerateGivenCross(after[0], after[1], after[2], k.m_length2, zvSimdReal(tol)) != 0;
        if (!oldDegenerate && newDegenerate)
        {
            return false;
        }
        const bool unchecked = oldDegenerate && !newDegenerate;
        if (unchecked && !moved)
        {
            continue;
        }
        const zvVector4f n1 = k.unitNormal();
        if (moved)
        {
            // computePlane's steps on the moved corners, which the collapse gives this triangle.
            moved->pushBackUnchecked(
                MovedPlane{planeThrough(n1, after[0], m_config.m_inverseOrientation), t, newDegenerate});
        }
        if (unchecked)
        {
            continue;
        }
        // The plane's normal is the unit normal of the same corners, negated under
        // inverse orientation.
        zvVector4f n0 = info.m_plane;
        if (m_config.m_inverseOrientation)
        {
            n0.setNeg<4>(n0);
        }
        if (!(dot3(n0, n1) >= threshold))
        {
            return false;
        }
        if (m_config.m_minTriangleQuality > 0.0f)
        {
            const float q0 = triangleQuality(before[0], before[1], before[2]);
            const float q1 = triangleQuality(after[0], after[1], after[2]);
            if (q1 < q0 && q1 < m_config.m_minTriangleQuality)
            {
                return false;
            }
        }
    }
    return true;
}

void zvgpCgoInternal::processEdge(ProcessConfig& scratch, EdgeInfo* record)
{
    if (evaluateEdge(scratch, record))
    {
        m_lock.enter();
        record->m_treeNode = m_edgesTree.insert(QueuedEdge{record, record->m_cost});
        if (record->m_treeNode == 0)
        {
            refuseQueue();
        }
        dropTakenFreedNodes();
        m_lock.leave();
    }
}

bool zvgpCgoInternal::evaluateEdge(ProcessConfig& scratch, EdgeInfo* record)
{
    const bool state = record->m_invalidIndex != -1 && record->m_treeNode == 0;
    ZV_ASSERT(0xD13EBF35, state, "Invalid edge state");
    if (!state)
    {
        return false;
    }
    if (!record->m_edge.m_triangle)
    {
        record->m_invalidIndex = -1;
        return false;
    }
    const zvgpCgo::Config& cfg = m_config;
    scratch.m_ring.clear();
    scratch.m_planes.clear();
    scratch.m_flip = 0;
    scratch.m_hasTarget = 0;
    scratch.m_cost = MAX_COST;
    scratch.m_position.setZero();

    const Edge e = record->m_edge;
    const int a = e.start()->m_index;
    const int b = e.end()->m_index;
    scratch.m_vertexIds[0] = a;
    scratch.m_vertexIds[1] = b;
    const zvVector4f p0 = m_geometry->m_vertices[a];
    const zvVector4f p1 = m_geometry->m_vertices[b];
    scratch.m_endPoints[0] = p0;
    scratch.m_endPoints[1] = p1;
    const VertexInfo& va = m_vertices[a];
    const VertexInfo& vb = m_vertices[b];
    scratch.m_accumulatedError = std::max(va.m_error, vb.m_error);

    const float w0 = p0.getComponent<3>(), w1 = p1.getComponent<3>();
    switch (cfg.m_vertexCombinator)
    {
    case zvgpCgo::Config::VC_MAX:
        scratch.m_vertexValue = std::max(w0, w1);
        break;
    case zvgpCgo::Config::VC_MEAN:
        scratch.m_vertexValue = (w0 + w1) * 0.5f;
        break;
    default:
        // An unknown combinator would leave the previous edge's value and make costs
        // depend on batch order: take the minimum instead.
        if (cfg.m_vertexCombinator != zvgpCgo::Config::VC_MIN && !s_reportedCombinator.exchange(true))
        {
            ZV_REPORT(0xFFFFFFFF, "Unknown vertex combinator " << int(cfg.m_vertexCombinator) << ", using the minimum");
        }
        scratch.m_vertexValue = std::min(w0, w1);
        break;
    }

    // The merge reads every ring triangle, the plane list their records, the check at the end their
    // corners' positions: each level's loads are started together.
    for (const zvArray<HTriangle>* r : {&va.m_ring, &vb.m_ring})
    {
        for (const HTriangle& h : *r)
        {
            zvgpCgoPrefetch(h.m_triangle);
        }
    }
    const bool mergedRing = mergeVertexRings(va, vb, scratch.m_ring);
    if (mergedRing)
    {
        for (const HTriangle& h : scratch.m_ring)
        {
            const Triangle* t = h.m_triangle;
            zvgpCgoPrefetch(&m_triangles[t->m_id]);
            zvgpCgoPrefetch(t->vertices[0]);
            zvgpCgoPrefetch(t->vertices[1]);
            zvgpCgoPrefetch(t->vertices[2]);
        }
    }
    if (!mergedRing || !collectEdgePlanes(va, vb, scratch))
    {
        // Without the whole ring and every plane no position can be checked: no collapse.
        m_checkRefused.store(true, std::memory_order_relaxed);
        record->m_position.setZero();
        record->m_cost = MAX_COST;
        record->m_flip = 0;
        record->m_hasTarget = 0;
        record->m_invalidIndex = -1;
        return false;
    }

    const zvVector4f* positions = m_geometry->m_vertices.begin();
    for (const HTriangle& h : scratch.m_ring)
    {
        const Triangle* t = h.m_triangle;
        __builtin_prefetch(&positions[t->vertices[0]->m_index]);
        __builtin_prefetch(&positions[t->vertices[1]->m_index]);
        __builtin_prefetch(&positions[t->vertices[2]->m_index]);
    }

    auto takeResult = [&](const zvVector4f& x)
    {
        zvVector4f position;
        float cost;
        if (evaluatePosition(scratch, x, position, cost))
        {
            scratch.m_position = position;
            scratch.m_cost = cost;
            scratch.m_flip = 0;
            scratch.m_hasTarget = 1;
        }
    };

    if (va.m_locked && vb.m_locked)
    {
    }
    else if (m_cstMetric)
    {
        m_cstMetric->evaluate(*record, scratch);
    }
    else if (va.m_locked != vb.m_locked)
    {
        takeResult(va.m_locked ? p0 : p1);
    }
    else if (va.m_border != vb.m_border)
    {
        takeResult(va.m_border ? p0 : p1);
    }
    else
    {
        evaluateCandidate(scratch, cfg.m_checkPlanes, p0);
        evaluateCandidate(scratch, cfg.m_checkPlanes, p1);
        const int n = int(cfg.m_solverAccuracy);
        if (cfg.m_sampleEdges)
        {
            if (n > 0)
            {
                zvInplaceArray<float, 128> samples;
                samples.setSize(n + 2);
                float lo = 0.0f, hi = 1.0f;
                const zvVector4f d = sub(p1, p0);
                for (int pass = 0; pass < n; pass++)
                {
                    const float prev = scratch.m_cost;
                    samples[0] = lo;
                    samples[n + 1] = hi;
                    int best = -1;
                    for (int k = 1; k <= n; k++)
                    {
                        const float t = lo + float(k) * (hi - lo) / float(n + 1);
                        samples[k] = t;
                        zvVector4f x = p0;
                        x.addMul(d, zvSimdReal(t));
                        if (evaluateCandidate(scratch, cfg.m_checkPlanes, x))
                        {
                            best = k;
                        }
                    }
                    if (best < 0 || !(prev - scratch.m_cost > cfg.m_sampleTolerance))
                    {
                        break;
                    }
                    lo = samples[best - 1];
                    hi = samples[best + 1];
                }
                samples.clearAndDeallocate();
            }
        }
        else
        {
            zvVector4f d = sub(p1, p0);
            d.zeroComponent3();
            const float len2 = dot3(d, d);
            const float len = std::sqrt(len2);
            zvVector4f dir;
            dir.setZero();
            if (len2 > 0.0f)
            {
                dir.setMul(d, zvSimdReal(1.0f / len));
            }
            zvVector4f x;
            x.setAdd(p0, p1);
            x.mul(zvSimdReal(0.5f));
            for (int k = 1; k <= n; k++)
            {
                float t = dot3(sub(x, p0), dir);
                t = t > len ? len : t;
                t = t < 0.0f ? 0.0f : t;
                zvVector4f q = p0;
                q.addMul(dir, zvSimdReal(t));
                x.subMul(sub(x, q), zvSimdReal(1.0f / float(k)));
                projectOnPlanes(x, scratch.m_planes);
            }
            for (int k = 0; k < n; k++)
            {
                const zvVector4f before = x;
                projectOnPlanes(x, scratch.m_planes);
                // Settled: the remaining passes would change only w, which the position drops.
                if (sameXyz(before, x))
                {
                    break;
                }
            }
            takeResult(x);
        }
    }

    record->m_position = scratch.m_position;
    record->m_cost = scratch.m_cost;
    record->m_flip = scratch.m_flip;
    record->m_hasTarget = scratch.m_hasTarget;
    record->m_invalidIndex = -1;

    if (cfg.m_limitCostBySetSize)
    {
        // Small parts: the cap also applies to edges with locked vertices and aims at the
        // midpoint, so a whole part can shrink away.
        const Set& s = m_sets[e.m_triangle->m_set];
        if (record->m_cost > s.m_value)
        {
            record->m_cost = s.m_value;
            record->m_hasTarget = 1;
            record->m_position.setAdd(p0, p1);
            record->m_position.mul(zvSimdReal(0.5f));
        }
    }
    record->m_position.setComponent<3>(scratch.m_vertexValue);

    // The rounds stop at the first queued collapse that costs the limit: the check of one that does
    // could only keep it out of a queue nothing else reads.
    if (m_leaveOutUnreachable && !m_cstMetric && !(record->m_cost < cfg.m_maxError))
    {
        return false;
    }
    return record->m_cost < MAX_COST && isCollapseValid(a, b, record->m_position, scratch.m_ring);
}

void zvgpCgoInternal::UpdateJob::run()
{
    ProcessConfig scratch;
    for (int i = 0; i < m_count; i++)
    {
        m_instance->processEdge(scratch, m_edges[i]);
    }
}

bool zvgpCgoInternal::checkConsistency() const
{
    bool ok = true;
    for (Triangle* t = m_topology.m_triangles.getFirst(); t; t = t->next)
    {
        if (t->vertices[0] == t->vertices[1] || t->vertices[1] == t->vertices[2] || t->vertices[0] == t->vertices[2])
        {
            ZV_ERROR(0x1FD03A80, "Invalid triangle vertices");
            ok = false;
        }
        const TriangleInfo& info = m_triangles[t->m_id];
        for (int k = 0; k < 3; k++)
        {
            const Edge e(t, k);
            const EdgeInfo* r = info.m_edges[k];
            if (r && !(r->m_edge == e))
            {
                ZV_ERROR(0x166BBC3C, "Invalid edge reference");
                ok = false;
            }
            if (!e.isNaked())
            {
                const Edge twin = e.link();
                const EdgeInfo* q = m_triangles[twin.m_triangle->m_id].m_edges[twin.m_index];
                if (r && q)
                {
                    ZV_ERROR(0x6029180D, "Non-null edge info");
                    ok = false;
                }
                if (!r && !q)
                {
                    ZV_ERROR(0x6C583399, "Null edge info");
                    ok = false;
                }
            }
            const zvArray<HTriangle>& ring = m_vertices[t->vertices[k]->m_index].m_ring;
            bool found = false;
            for (const HTriangle& h : ring)
            {
                found |= h.m_triangle == t;
            }
            if (!found)
            {
                ZV_ERROR(0x109EE5BE, "Cannot find triangle reference in vertex ring");
                ok = false;
            }
        }
    }
    return ok;
}

/*
 * Turns a corridor of crossed edges into path points by pulling a string through its portals. The
 * constructor caches the corridor's edges in world space, stringPull feeds the portal ends to a
 * funnel, and addSegment writes a stretch to the point buffer when the funnel's apex moves, a user
 * edge is reached or the goal comes in. Two shorter routes fill the same kind of buffer:
 * pullWithoutWidth for radius 0 without user edges, and straightPath for one segment. All three
 * write no point when the corridor cannot be read, and close a written path with an invalid point.
 */
#include <Ai/Pathfinding/NavMesh/Smoothing/zvaiStringPulling.h>

#include <Ai/Pathfinding/Astar/Search/NavMeshSearch/zvaiNavMeshSectionGraph.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTraversalUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/Utilities/zvaiPathProjectionUtil.h>
#include <Common/Base/Monitor/zvMonitorStream.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include <emmintrin.h>

namespace
{
    constexpr int s_userEdgeWarningId = 0x2E1E6CF6;
    /// Portal points this near the funnel's end on their side add no corner.
    constexpr zvReal s_sameCornerDistance = 0.01f;

    /// p with w replaced, in registers: a lane written through memory stalls the load that follows.
    ZV_FORCE_INLINE zvVector4f withW(const zvVector4f& p, zvReal w)
    {
        // The first shuffle builds the pair z, w that the second one needs, because a shuffle
        // takes its upper two lanes from its second operand. x, y and z pass through unchanged.
        const __m128 zw = _mm_shuffle_ps(p.m_quad, _mm_set_ss(w), _MM_SHUFFLE(0, 0, 2, 2)); // z z w w
        return zvVector4f(_mm_shuffle_ps(p.m_quad, zw, _MM_SHUFFLE(2, 0, 1, 0)));
    }

    /// A buffer's state in locals while a run of points is added, where each point's stores into the path made the
    /// next load the buffer's counts, length and last point again; finish hands it back.
    struct PointWriter
    {
        // Takes over the buffer's counters, so the buffer itself must not be added to until finish
        // has run: finish overwrites its counts, length and last point with the copies held here.
        // Points pushed to the array are there at once, while the fixed block's fill count does
        // not show in the buffer before finish.
        explicit PointWriter(zvaiPathPointBuffer& buffer)
            : m_buffer(buffer), m_array(buffer.m_array), m_storage(buffer.m_storage), m_capacity(buffer.m_capacity),
              m_numStored(buffer.m_numStored), m_numAdded(buffer.m_numAdded), m_lastPosition(buffer.m_lastPosition),
              m_length(buffer.m_length)
        {
        }
        // A copy would hand back its own counts, and the later finish of the two would drop what
        // the other had added.
        PointWriter(const PointWriter&) = delete;
        PointWriter& operator=(const PointWriter&) = delete;
        // Has to run before the buffer's own fields are read again: straightPath calls it ahead of
        // its capacity check and of the closing invalid point.
        void finish()
        {
            m_buffer.m_storage = m_storage;
            m_buffer.m_numStored = m_numStored;
            m_buffer.m_numAdded = m_numAdded;
            m_buffer.m_lastPosition = m_lastPosition;
            m_buffer.m_length = m_length;
        }

        zvaiPathPointBuffer& m_buffer;
        zvArray<zvaiPath::PathPoint>* const m_array;
        zvaiPath::PathPoint* m_storage;
        const zvInt32 m_capacity;
        zvInt32 m_numStored;
        zvInt32 m_numAdded;
        zvVector4f m_lastPosition;
        zvSimdReal m_length;
    };

    /// The buffer's addPoint through a writer.
    ZV_FORCE_INLINE void addPoint(PointWriter& writer, const zvVector4f& position, const zvVector4f& normal,
                                  int sectionId, zvUint32 userEdgeData, zvUint8 flags)
    {
        const zvaiPath::PathPoint point =
            zvaiPathPointBuffer::makePoint(position, normal, sectionId, userEdgeData, flags);
        if (writer.m_array)
        {
            writer.m_array->pushBack(point);
        }
        // A full block drops the point, but the count of added points and the length still grow,
        // so the length covers the whole path. With an empty block of capacity 2 and three points
        // added, m_numStored stops at 2 and m_numAdded reaches 3.
        if (writer.m_storage && writer.m_numStored < writer.m_capacity)
        {
            *writer.m_storage++ = point;
            ++writer.m_numStored;
        }
        // The first point has no predecessor, so the length starts with the second one: points at
        // 0, 3 and 7 on a line add 0, 3 and 4.
        if (writer.m_numAdded > 0)
        {
            writer.m_length =
                writer.m_length + zvSimdReal(zvaiPathPointBuffer::distance3(position, writer.m_lastPosition));
        }
        ++writer.m_numAdded;
        writer.m_lastPosition = position;
    }

    typedef zvaiStringPulling::Vertex Vertex;
    static_assert(offsetof(Vertex, m_index) == 0 && offsetof(Vertex, m_side) == 4 && offsetof(Vertex, m_kind) == 5 &&
                      offsetof(Vertex, m_offsettable) == 6 && offsetof(Vertex, m_userEdge) == 7 &&
                      offsetof(Vertex, m_swapped) == 8 && offsetof(Vertex, m_position) == 16,
                  "a vertex's index and flags fill its first 16 bytes");

    /// A vertex whose index and flags are written with one 16-byte store: vertices are copied 16 bytes at a time,
    /// and a copy that reads bytes stored one by one waits until they reach the cache.
    ZV_FORCE_INLINE Vertex makeVertex(int index, int side, int kind, int offsettable, int userEdge, int swapped,
                                      const zvVector4f& position, const zvVector4f& corner)
    {
        // Byte k of the word lands at offset k of the vertex, which is why the asserted offsets
        // matter. Index 5, side 1, kind 0, offsettable 1 and no user edge give 0x0001000100000005.
        // The cast to 32 unsigned bits keeps an index of -1 from spreading its sign over the flag
        // bytes.
        const zvUint64 low = zvUint64(zvUint32(index)) | zvUint64(zvUint8(side)) << 32 | zvUint64(zvUint8(kind)) << 40 |
                             zvUint64(zvUint8(offsettable)) << 48 | zvUint64(zvUint8(userEdge)) << 56;
        const __m128i header = _mm_set_epi64x(zvInt64(zvUint8(swapped)), zvInt64(low));
        Vertex v;
        std::memcpy(static_cast<void*>(&v), &header, sizeof(header));
        v.m_position = position;
        v.m_corner = corner;
        return v;
    }

    /// Where segment from -> to crosses edge ea -> eb, lifted along up onto the edge: false when it does not cross
    /// the edge's vertical plane strictly, or crosses it beyond the edge's ends.
    ZV_FORCE_INLINE bool edgeCrossing(const zvVector4f& ea, const zvVector4f& eb, const zvVector4f& from,
                                      const zvVector4f& to, const zvVector4f& up, zvVector4f& p)
    {
        // n is square to both up and the edge, so sa and sb are the signed distances of the
        // segment's two ends from the vertical plane through the edge. The heights of the segment
        // play no part in them.
        zvVector4f edge;
        edge.setSub(eb, ea);
        zvVector4f n;
        n.setCross(up, edge);
        n.normalize<3>();
        const zvReal offset = n.dot<3>(ea).getReal();
        const zvReal sa = n.dot<3>(from).getReal() - offset;
        const zvReal sb = n.dot<3>(to).getReal() - offset;
        // A segment end whose distance comes out as 0 does not count as crossing, so a corner
        // lying on its own portal is not written a second time as a crossing. The strict signs
        // also keep sa - sb from being zero in the division below, and a NaN distance fails both
        // tests.
        if (!((sa < 0.0f && sb > 0.0f) || (sa > 0.0f && sb < 0.0f)))
        {
            return false;
        }
        // With sa = -1 and sb = 3 the factor is -1 / -4 = 0.25, a quarter of the way along the
        // segment.
        p.setInterpolate(from, to, zvSimdReal(sa / (sa - sb)));
        // Along up onto the plane through the edge that contains the edge's across direction.
        zvVector4f m;
        m.setCross(edge, n);
        m.normalize<3>();
        // Moving p along up by m.(ea - p) / mu puts it in the plane through the edge with normal
        // m. For a level edge at height 2 and a crossing at height 0.5, m equals up, mu is 1 and
        // the lift is 1.5. Where mu is 0 no lift can reach the plane and p stays as interpolated.
        const zvReal mu = m.dot<3>(up).getReal();
        if (mu != 0.0f)
        {
            zvVector4f rel;
            rel.setSub(ea, p);
            p.setAddMul(p, up, zvSimdReal(m.dot<3>(rel).getReal() / mu));
        }
        zvVector4f rel;
        rel.setSub(p, ea);
        // Compares against the squared edge length instead of dividing by it: on an edge of length
        // 4, along = 8 of 16 is the middle. Both ends of the edge count as on it.
        const zvReal along = rel.dot<3>(edge).getReal();
        return along >= 0.0f && along <= edge.dot<3>(edge).getReal();
    }

    /// Three lanes of four points each: x, y and z of point i in lane i.
    struct FourPoints
    {
        __m128 m_x, m_y, m_z;
    };

    ZV_FORCE_INLINE FourPoints transposed(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& p2,
                                          const zvVector4f& p3)
    {
        // The fourth row, holding the w lanes, is dropped, so a clearance kept in w would not
        // reach the crossing test.
        __m128 x = p0.m_quad, y = p1.m_quad, z = p2.m_quad, w = p3.m_quad;
        _MM_TRANSPOSE4_PS(x, y, z, w);
        return {x, y, z};
    }

    /// (x0 y0 + x1 y1) + x2 y2 per lane, as dot<3> sums.
    ZV_FORCE_INLINE __m128 dot4(__m128 x0, __m128 y0, __m128 x1, __m128 y1, __m128 x2, __m128 y2)
    {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(x0, y0), _mm_mul_ps(x1, y1)), _mm_mul_ps(x2, y2));
    }

    /// The factor normalize<3> scales by, per lane: the fast inverse square root, 0 where l2 <= 0.
    ZV_FORCE_INLINE __m128 inverseLength4(__m128 l2)
    {
        const __m128 r0 = _mm_rsqrt_ps(l2);
        // One Newton step sharpens the estimate r0: r = 0.5 r0 (3 - l2 r0 r0). For l2 = 4 and r0 =
        // 0.5 that is 0.25 times 2 = 0.5, the exact inverse length.
        const __m128 t = _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(_mm_mul_ps(l2, r0), r0));
        const __m128 r = _mm_mul_ps(t, _mm_mul_ps(_mm_set1_ps(0.5f), r0));
        // For l2 = 0 the estimate is infinite and the Newton step turns it into NaN; the mask
        // makes it 0, so an edge without length gives a zero vector instead of spreading NaN
        // through its lane.
        return _mm_and_ps(_mm_cmpgt_ps(l2, _mm_setzero_ps()), r);
    }

    /// a x b per lane, normalised as normalize<3> does.
    ZV_FORCE_INLINE void normalizedCross4(__m128 ax, __m128 ay, __m128 az, __m128 bx, __m128 by, __m128 bz, __m128& x,
                                          __m128& y, __m128& z)
    {
        x = _mm_sub_ps(_mm_mul_ps(ay, bz), _mm_mul_ps(az, by));
        y = _mm_sub_ps(_mm_mul_ps(az, bx), _mm_mul_ps(ax, bz));
        z = _mm_sub_ps(_mm_mul_ps(ax, by), _mm_mul_ps(ay, bx));
        const __m128 scale = inverseLength4(dot4(x, x, y, y, z, z));
        x = _mm_mul_ps(x, scale);
        y = _mm_mul_ps(y, scale);
        z = _mm_mul_ps(z, scale);
    }

    /// edgeCrossing for four edges at once, lane by lane in its operations and their order, so each lane gives its
    /// bits: the mask of the edges crossed, their points in x, y, z.
    ZV_FORCE_INLINE int edgeCrossings4(const FourPoints& ea, const FourPoints& eb, const zvVector4f& from,
                                       const zvVector4f& to, const zvVector4f& up, FourPoints& p)
    {
        // Lanes cannot leave early as edgeCrossing does, so a lane that fails a test still runs to
        // the end and may hold an infinite or NaN point. The caller may read a point from p if its
        // bit is set in the returned mask. Regrouping the sums would change the last bits of the
        // results and break the match with the scalar version.
        const __m128 ux = _mm_set1_ps(up.getComponent(0));
        const __m128 uy = _mm_set1_ps(up.getComponent(1));
        const __m128 uz = _mm_set1_ps(up.getComponent(2));
        const __m128 fx = _mm_set1_ps(from.getComponent(0));
        const __m128 fy = _mm_set1_ps(from.getComponent(1));
        const __m128 fz = _mm_set1_ps(from.getComponent(2));
        const __m128 tx = _mm_set1_ps(to.getComponent(0));
        const __m128 ty = _mm_set1_ps(to.getComponent(1));
        const __m128 tz = _mm_set1_ps(to.getComponent(2));
        const __m128 zero = _mm_setzero_ps();

        const __m128 ex = _mm_sub_ps(eb.m_x, ea.m_x);
        const __m128 ey = _mm_sub_ps(eb.m_y, ea.m_y);
        const __m128 ez = _mm_sub_ps(eb.m_z, ea.m_z);
        // n = up x edge, normalised.
        __m128 nx, ny, nz;
        normalizedCross4(ux, uy, uz, ex, ey, ez, nx, ny, nz);
        const __m128 offset = dot4(nx, ea.m_x, ny, ea.m_y, nz, ea.m_z);
        const __m128 sa = _mm_sub_ps(dot4(nx, fx, ny, fy, nz, fz), offset);
        const __m128 sb = _mm_sub_ps(dot4(nx, tx, ny, ty, nz, tz), offset);
        // Clears the lanes where sa equals sb as well: their t divides by zero just below, and
        // this mask keeps the result from being reported.
        const __m128 opposite = _mm_or_ps(_mm_and_ps(_mm_cmplt_ps(sa, zero), _mm_cmpgt_ps(sb, zero)),
                                          _mm_and_ps(_mm_cmpgt_ps(sa, zero), _mm_cmplt_ps(sb, zero)));
        const __m128 t = _mm_div_ps(sa, _mm_sub_ps(sa, sb));
        __m128 px = _mm_add_ps(fx, _mm_mul_ps(_mm_sub_ps(tx, fx), t));
        __m128 py = _mm_add_ps(fy, _mm_mul_ps(_mm_sub_ps(ty, fy), t));
        __m128 pz = _mm_add_ps(fz, _mm_mul_ps(_mm_sub_ps(tz, fz), t));
        // m = edge x n, normalised; along up onto the plane through the edge that contains m.
        __m128 mx, my, mz;
        normalizedCross4(ex, ey, ez, nx, ny, nz, mx, my, mz);
        const __m128 mu = dot4(mx, ux, my, uy, mz, uz);
        const __m128 lift =
            _mm_div_ps(dot4(mx, _mm_sub_ps(ea.m_x, px), my, _mm_sub_ps(ea.m_y, py), mz, _mm_sub_ps(ea.m_z, pz)), mu);
        // Where mu is 0 the lift is infinite or NaN. The blend then keeps the point without lift,
        // as the scalar code does by skipping its branch.
        const __m128 lifted = _mm_cmpneq_ps(mu, zero);
        px = _mm_or_ps(_mm_and_ps(lifted, _mm_add_ps(px, _mm_mul_ps(ux, lift))), _mm_andnot_ps(lifted, px));
        py = _mm_or_ps(_mm_and_ps(lifted, _mm_add_ps(py, _mm_mul_ps(uy, lift))), _mm_andnot_ps(lifted, py));
        pz = _mm_or_ps(_mm_and_ps(lifted, _mm_add_ps(pz, _mm_mul_ps(uz, lift))), _mm_andnot_ps(lifted, pz));
        const __m128 along = dot4(_mm_sub_ps(px, ea.m_x), ex, _mm_sub_ps(py, ea.m_y), ey, _mm_sub_ps(pz, ea.m_z), ez);
        const __m128 within = _mm_and_ps(_mm_cmpge_ps(along, zero), _mm_cmple_ps(along, dot4(ex, ex, ey, ey, ez, ez)));
        p = {px, py, pz};
        // Bit i belongs to the edge in lane i: a result of 5 means the edges in lanes 0 and 2 are
        // crossed.
        return _mm_movemask_ps(_mm_and_ps(opposite, within));
    }

    // Gives 0 both for an edge that is not a user edge and for a mesh that supplies no edge data,
    // so callers need no null test.
    zvUint32 userData(const zvaiNavMesh::Edge& edge, const zvaiNavMesh::EdgeData* data)
    {
        return edge.isUserEdge() && data ? zvUint32(*data) : 0u;
    }

    /// The vertex clearance stored in the w lane of a portal point: negative on a boundary.
    zvReal vertexClearance(zvaiSectionAccessor& accessor, zvaiPackedKey faceKey, const zvaiNavMesh::Edge& startingEdge,
                           int vertex, const zvVector4f& up)
    {
        const zvaiNavMeshInstance* instance = accessor.getInstance();
        // The caller passes the edge that starts at the vertex, so without a cache entry that edge
        // alone decides. portalVertex uses just the sign of the result: a negative value makes the
        // corner one to be passed at the radius, zero or more leaves it as a plain point.
        if (!instance->hasClearanceInfo() || vertex >= instance->m_globalClearanceCache.getSize())
        {
            // Without clearance caches every vertex that starts a boundary edge is a boundary vertex.
            return startingEdge.hasOpposite() && !startingEdge.isBlocked() ? 0.0f : -1.0f;
        }
        zvReal value = instance->getGlobalClearance(vertex);
        // A cached value above the instance's maximum is treated as not worked out yet: the
        // traversal runs and the cache is read again. A negative result of the traversal overrides
        // whatever the cache then holds.
        if (value > instance->m_maxGlobalClearance)
        {
            zvSimdReal out;
            zvaiNavMeshTraversalUtils::computeVertexGlobalClearance(out, accessor, faceKey, startingEdge, up,
                                                                    zvSimdReal(instance->m_maxGlobalClearance));
            value = instance->getGlobalClearance(vertex);
            if (out.getReal() < 0.0f)
            {
                value = -1.0f;
            }
        }
        return value;
    }
} // namespace

// A radius of zero, below zero or NaN becomes 0 and sets m_zeroRadius, because the test is written
// as !(radius > 0). The accessor and the buffer are kept as pointers and must outlive this object.
// The whole corridor is read here, so a failure shows up in m_valid before stringPull is called.
zvaiStringPulling::zvaiStringPulling(zvaiSectionAccessor* accessor, int numSections,
                                     const zvArrayBase<zvaiPackedKey>& edgeKeys, zvaiPackedKey startFaceKey,
                                     const zvVector4f& startPoint, const zvVector4f& goalPoint, bool projected,
                                     bool computeNormals, const zvVector4f& up, zvReal radius,
                                     zvaiPathPointBuffer* buffer)
    : m_radius(radius > 0.0f ? radius : 0.0f), m_zeroRadius(!(radius > 0.0f)), m_pathLength(edgeKeys.getSize()),
      m_accessor(accessor), m_numSections(numSections), m_pathEdges(edgeKeys.getSize()), m_up(up),
      m_startPoint(startPoint), m_goalPoint(goalPoint), m_buffer(buffer), m_projected(projected),
      m_computeNormals(computeNormals), m_valid(true), m_startFaceKey(startFaceKey)
{
    zvVector4f zero;
    zero.setZero();
    // A placeholder until the first point is written. outputGoalChain is the one reader, and it
    // needs the value for a corner that an earlier segment has led to, so the placeholder itself
    // is not used as a segment start.
    m_lastOutput = makeVertex(-1, SIDE_NONE, TYPE_CORNER, 0, 0, 0, zero, zero);
    m_pathEdges.setSize(m_pathLength);
    if (m_pathEdges.getSize() != m_pathLength)
    {
        // No room for the corridor's records: nothing can be read.
        m_valid = false;
        return;
    }
    for (int i = 0; i < m_pathLength; ++i)
    {
        m_pathEdges[i].m_edgeKey = edgeKeys[i];
    }
    cacheMeshData();
}

zvaiStringPulling::~zvaiStringPulling() = default;

// Walks the corridor once, carrying in faceKey the face about to be left, and stores for each edge
// what the pull needs later: world ends, clearances, global opposite keys, user data and the
// normal beyond. The first edge that cannot be read clears m_valid and ends the walk, leaving the
// later records unfilled.
void zvaiStringPulling::cacheMeshData()
{
    ZV_TIMER_BEGIN("TtcacheMeshData");
    const int numSections = zvMin2(m_numSections, int(ZVAI_MAX_NUM_SECTIONS));
    auto loaded = [&](zvaiPackedKey key)
    {
        // The bits from 22 up are the section: 12582917 >> 22 = 3, since 3 times 4194304 is
        // 12582912.
        const int section = int(key >> 22);
        // The range test has to stand before the lookup in m_instanceInfos, otherwise a key of a
        // high section would index past the sections handed in.
        const bool ok = key != ZVAI_INVALID_PACKED_KEY && section >= 0 && section < numSections &&
                        m_accessor->m_instanceInfos[section].m_instancePtr != ZV_NULL;
        return ok;
    };
    m_startNormal = m_up;
    if (!loaded(m_startFaceKey))
    {
        ZV_ASSERT(0x5A1C0E30, false, "thisRuntimeId >= 0 && thisRuntimeId < (int) ZVAI_MAX_NUM_SECTIONS");
        m_valid = false;
        ZV_TIMER_END();
        return;
    }
    if (m_computeNormals)
    {
        m_accessor->setSection(int(m_startFaceKey >> 22));
        zvaiNavMeshUtils::calcFaceNormalWorld(*m_accessor->getInstance(), int(zvaiGetIndexFromPacked(m_startFaceKey)),
                                              m_startNormal);
    }
    zvaiPackedKey faceKey = m_startFaceKey;
    for (int i = 0; i < m_pathLength && m_valid; ++i)
    {
        PathEdge& pe = m_pathEdges[i];
        const zvaiPackedKey key = pe.m_edgeKey;
        // A corridor key of a section not loaded (or out of range) cannot be read: the path stops here.
        if (!loaded(key) || zvaiGetIndexFromPacked(key) >=
                                zvUint32(m_accessor->m_instanceInfos[key >> 22].m_instancePtr->getNumEdges()))
        {
            ZV_ASSERT(0x5A1C0E31, false, "thisRuntimeId >= 0 && thisRuntimeId < (int) ZVAI_MAX_NUM_SECTIONS");
            m_valid = false;
            break;
        }
        ZV_ASSERT(0x5A1C0E32, (key >> 22) == (faceKey >> 22),
                  "zvaiGetRuntimeIdFromPacked(incomingEdgeKey) == zvaiGetRuntimeIdFromPacked(faceKey)");
        const int section = int(key >> 22);
        const zvaiNavMesh::EdgeData* data;
        const zvaiNavMesh::Edge& edge = m_accessor->getEdgePointsWorldByKey(key, pe.m_a, pe.m_b, data);
        pe.m_faceKey = faceKey;
        pe.m_incomingEdge = edge;
        // The opposite keys in the mesh are relative to the edge's own section. Stored as global
        // keys they can be used later, when the accessor stands at some other section.
        pe.m_incomingEdge.m_oppositeEdge = zvaiGlobalOppositeKey(edge, edge.m_oppositeEdge, section);
        pe.m_incomingEdge.m_oppositeFace = zvaiGlobalOppositeKey(edge, edge.m_oppositeFace, section);
        pe.m_incomingUserEdgeData = userData(edge, data);
        zvReal ca = 0.0f;
        zvReal cb = 0.0f;
        // A path without width is never offset from a corner, so it needs no vertex clearances: reading them
        // would fill each vertex's clearance by a flood on the first path through it.
        if (!edge.isUserEdge() && !m_zeroRadius)
        {
            const zvaiNavMeshInstance* instance = m_accessor->getInstance();
            const zvaiNavMesh::Face& face = instance->getFace(int(zvaiGetIndexFromPacked(faceKey)));
            const int e = int(zvaiGetIndexFromPacked(key));
            // The edge after the last one of a face is its first: with edges 8 to 11, the edge
            // after 11 is 8. The next edge starts at this edge's end b, which is what
            // vertexClearance expects for b.
            const int next = e + 1 < face.endEdgeIndex() ? e + 1 : face.m_startEdgeIndex;
            // Copied by value because the clearance calls get the accessor and may move it to
            // another section. For the same reason the section is set again after each of the two
            // calls.
            const zvaiNavMesh::Edge edgeCopy = edge;
            const zvaiNavMesh::Edge nextEdge = instance->getEdge(next);
            ca = vertexClearance(*m_accessor, faceKey, edgeCopy, edgeCopy.m_a, m_up);
            m_accessor->setSection(section);
            cb = vertexClearance(*m_accessor, faceKey, nextEdge, edgeCopy.m_b, m_up);
            m_accessor->setSection(section);
        }
        // From here on the w lane of the two ends carries the clearance. Code that wants a
        // position takes it with w set back to 0.
        pe.m_a = withW(pe.m_a, ca);
        pe.m_b = withW(pe.m_b, cb);

        const zvaiPackedKey oppositeKey = pe.m_incomingEdge.m_oppositeEdge;
        // Catches a boundary edge, which has no opposite, as well as a neighbour section that is
        // not loaded. Neither can be crossed, so the corridor counts as unreadable.
        if (!loaded(oppositeKey))
        {
            ZV_ASSERT(0x5A1C0E33, false, "key != ZVAI_INVALID_PACKED_KEY");
            m_valid = false;
            break;
        }
        const zvaiNavMesh::EdgeData* oppositeData;
        const zvaiNavMesh::Edge& opposite = m_accessor->getEdgeAndDataByKey(oppositeKey, oppositeData);
        // Only the crossing of a user edge lands on its opposite edge.
        if (pe.m_incomingEdge.isUserEdge())
        {
            // The vertices belong to the opposite edge's section, where the lookup by key has just
            // put the accessor. Reading them from the incoming edge's instance would take other
            // vertices with the same index.
            m_accessor->getInstance()->getVertexPositionWorld(opposite.m_a, pe.m_oppositeA);
            m_accessor->getInstance()->getVertexPositionWorld(opposite.m_b, pe.m_oppositeB);
        }
        else
        {
            pe.m_oppositeA.setZero();
            pe.m_oppositeB.setZero();
        }
        pe.m_oppositeEdge = opposite;
        // Closes the loop between the two records: the opposite edge points back at this corridor
        // edge and at the face being left.
        pe.m_oppositeEdge.m_oppositeEdge = key;
        pe.m_oppositeEdge.m_oppositeFace = faceKey;
        pe.m_oppositeUserEdgeData = userData(opposite, oppositeData);
        // The face across this edge is the one the next edge leaves. After the last edge it is the
        // goal's face, which project and outputVertex read from that edge's record.
        faceKey = pe.m_incomingEdge.m_oppositeFace;
        pe.m_farNormal = m_up;
        if (m_computeNormals && loaded(faceKey))
        {
            m_accessor->setSection(int(faceKey >> 22));
            zvaiNavMeshUtils::calcFaceNormalWorld(*m_accessor->getInstance(), int(zvaiGetIndexFromPacked(faceKey)),
                                                  pe.m_farNormal);
        }
    }
    ZV_TIMER_END();
}

// The sign of (b - a) x (c - a) along up. With up = (0,0,1), a at the origin, b = (1,0,0) and c =
// (0,1,0) the product is 1, so c is left. Three points in line give 0 and count as not left;
// callers that compare the result with a side therefore treat the line itself differently for left
// and right.
ZV_FORCE_INLINE bool zvaiStringPulling::isLeftOf(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c) const
{
    zvVector4f ab;
    ab.setSub(b, a);
    zvVector4f ac;
    ac.setSub(c, a);
    zvVector4f n;
    n.setCross(ab, ac);
    return n.dot<3>(m_up).getReal() > 0.0f;
}

// Takes away the part along up, which requires up to have length 1: (3,4,5) with up (0,0,1)
// becomes (3,4,0). The w lane is cleared too.
ZV_FORCE_INLINE zvVector4f zvaiStringPulling::horizontal(const zvVector4f& v) const
{
    zvVector4f out;
    out.setSubMul(v, m_up, v.dot<3>(m_up));
    return withW(out, 0.0f);
}

// The side a vertex is offset for, or -1 for one that stays where it is: start, goal, user edge
// points and corners whose clearance was not negative.
ZV_FORCE_INLINE int zvaiStringPulling::effectiveSide(const Vertex& v) const
{
    return v.m_userEdge || v.m_side == SIDE_NONE || !v.m_offsettable ? -1 : int(v.m_side);
}

// True when one vertex is a corner to be passed at the radius and the other a fixed point inside
// the circle around that corner. From such a point no tangent to the circle exists, so callers ask
// this before they offset the pair. Two corners, or two fixed points, are not close by this test
// however near they are. Heights are ignored.
ZV_FORCE_INLINE bool zvaiStringPulling::isClose(const Vertex& u, const Vertex& v) const
{
    if (m_zeroRadius || (effectiveSide(u) < 0) == (effectiveSide(v) < 0))
    {
        return false;
    }
    zvVector4f diff;
    diff.setSub(u.m_corner, v.m_corner);
    return horizontal(diff).lengthSquared<3>().getReal() < m_radius * m_radius;
}

// Picks the end of user edge i that serves as its left or right point. A user edge may run either
// way relative to the funnel, so its order is decided from the funnel as it stands: by default a
// is right and b is left, and swapped exchanges them. The answer can change as vertices are
// popped, hence callers ask again instead of keeping it.
zvVector4f zvaiStringPulling::userEdgePoint(int i, int side, bool& swapped) const
{
    const PathEdge& pe = m_pathEdges[i];
    const zvVector4f a = withW(pe.m_a, 0.0f);
    const zvVector4f b = withW(pe.m_b, 0.0f);
    ZV_ASSERT(0x5A1C0E38, m_funnel.m_data.getSize() > m_funnel.m_start, "Invalid funnel");
    swapped = false;
    if (m_funnel.m_data.getSize() > m_funnel.m_start)
    {
        // Once one point of the edge is in the funnel the other follows in the same order.
        const int back = m_funnel.end(SIDE_RIGHT);
        const int front = m_funnel.end(SIDE_LEFT);
        if (m_funnel[back].m_index == i)
        {
            ZV_ASSERT(0x5A1C0E39, m_funnel[back].m_userEdge, "m_funnel[ri].m_userEdge");
            swapped = m_funnel[back].m_swapped != 0;
        }
        else if (m_funnel[front].m_index == i)
        {
            ZV_ASSERT(0x5A1C0E3A, m_funnel[front].m_userEdge, "m_funnel[li].m_userEdge");
            swapped = m_funnel[front].m_swapped != 0;
        }
        else if (back != m_funnel.m_apex && front != m_funnel.m_apex)
        {
            // Both chains have corners, so the line from the right end to the left end tells which
            // way is left. With that line (0,2,0) and a to b (0,-3,0) the product is -6 and the
            // ends are swapped.
            zvVector4f across;
            across.setSub(m_funnel[front].m_position, m_funnel[back].m_position);
            zvVector4f ab;
            ab.setSub(b, a);
            swapped = across.dot<3>(ab).getReal() < 0.0f;
        }
        else
        {
            // With at least one chain empty the apex decides: a stays on the right if b lies to
            // the left of the line from the apex through a.
            swapped = !isLeftOf(m_funnel.apex().m_position, a, b);
        }
    }
    const zvVector4f& first = swapped ? b : a;
    const zvVector4f& second = swapped ? a : b;
    return side == SIDE_LEFT ? second : first;
}

// Builds the funnel vertex for one side of portal i, where i equal to the corridor's length means
// the goal. Position and corner start out equal; offsetSegment later moves the position and leaves
// the corner as the centre to keep away from. A user edge's point is not offsettable, and it
// remembers whether its ends were swapped.
ZV_FORCE_INLINE zvaiStringPulling::Vertex zvaiStringPulling::portalVertex(int i, int side) const
{
    if (i >= m_pathLength)
    {
        return makeVertex(i, SIDE_NONE, TYPE_GOAL, 0, 0, 0, m_goalPoint, m_goalPoint);
    }
    const PathEdge& pe = m_pathEdges[i];
    if (pe.m_incomingEdge.isUserEdge())
    {
        bool swapped;
        const zvVector4f position = withW(userEdgePoint(i, side, swapped), 0.0f);
        return makeVertex(i, side, TYPE_CORNER, 0, 1, swapped ? 1 : 0, position, position);
    }
    const zvVector4f& end = side == SIDE_LEFT ? pe.m_b : pe.m_a;
    const zvVector4f position = withW(end, 0.0f);
    return makeVertex(i, side, TYPE_CORNER, end.getComponent<3>() < 0.0f ? 1 : 0, 0, 0, position, position);
}

// The point where a line from viewer touches the circle of the agent's radius around corner, at
// the corner's height. A left corner is passed on its right and a right one on its left. For a
// corner 5 ahead and radius 3, rest is 16: the point lies 16 / 5 = 3.2 ahead and 3 times 4 / 5 =
// 2.4 across, which is 4 from the viewer and 3 from the corner.
zvVector4f zvaiStringPulling::tangentPoint(const zvVector4f& viewer, const zvVector4f& corner, int side) const
{
    ZV_ASSERT(0x5A1C0E3B, side >= 0, "side != UNDEFINED");
    zvVector4f toCorner;
    toCorner.setSub(corner, viewer);
    toCorner = withW(toCorner, 0.0f);
    const zvVector4f g = horizontal(toCorner);
    zvVector4f f;
    f.setSub(toCorner, g);
    const zvReal l2 = g.lengthSquared<3>().getReal();
    // Limits the circle to the distance from the viewer, so a viewer inside the radius still gets
    // a finite answer. On level ground d then equals l, rest is 0 and the result falls on the
    // viewer itself.
    const zvReal d = zvMin2(std::sqrt(toCorner.lengthSquared<3>().getReal()), m_radius);
    ZV_ASSERT(0x5A1C0E3C, d == d, "d.isOk()");
    if (l2 <= 0.0f || side < 0)
    {
        // Seen from straight above or below there is no tangent: the corner stands.
        return corner;
    }
    const zvReal l = std::sqrt(l2);
    const zvReal rest = zvMax2(l2 - d * d, 0.0f);
    zvVector4f n;
    n.setCross(g, m_up);
    n.setMul(n, zvSimdReal(1.0f / std::sqrt(n.lengthSquared<3>().getReal())));
    zvVector4f end;
    end.setAdd(viewer, f);
    end.setAddMul(end, g, zvSimdReal(rest / l2));
    const zvReal across = d * std::sqrt(rest) / l;
    end.setAddMul(end, n, zvSimdReal(side == SIDE_LEFT ? across : -across));
    end = withW(end, 0.0f);
    ZV_ASSERT(0x5A1C0E3D, end.isOk<3>(), "end.isOk<3>()");
    return end;
}

// Moves the ends of a segment so that it passes its corners at the radius. Of two ends, the one
// without an effective side stays and serves as the viewer for the other. In the case of two
// corners on one side the shift is added to the current position, so calling this twice on the
// same vertices would shift them twice; callers work on copies for that reason.
void zvaiStringPulling::offsetSegment(Vertex& from, Vertex& to) const
{
    if (m_zeroRadius)
    {
        return;
    }
    const int sf = effectiveSide(from);
    const int st = effectiveSide(to);
    if (sf < 0 && st < 0)
    {
        return;
    }
    if (sf < 0)
    {
        to.m_position = tangentPoint(from.m_position, to.m_corner, st);
    }
    else if (st < 0)
    {
        // Here the tangent is taken looking back from the segment's end, where left and right
        // change places, hence 1 - sf.
        from.m_position = tangentPoint(to.m_position, from.m_corner, 1 - sf);
    }
    else if (sf == st)
    {
        // Both corners on one side: the segment moves sideways as a whole.
        zvVector4f dir;
        dir.setSub(to.m_position, from.m_position);
        zvVector4f n;
        n.setCross(dir, m_up);
        const zvReal len2 = n.lengthSquared<3>().getReal();
        if (len2 > 0.0f)
        {
            // n points to the right of the direction of travel, so a segment past two left corners
            // moves right and one past two right corners moves left. Travelling along x with up
            // along z and radius 0.5, left corners shift the segment by 0.5 towards -y.
            const zvReal scale = (sf == SIDE_LEFT ? m_radius : -m_radius) / std::sqrt(len2);
            from.m_position.setAddMul(from.m_position, n, zvSimdReal(scale));
            to.m_position.setAddMul(to.m_position, n, zvSimdReal(scale));
        }
    }
    else
    {
        // Crossing over: both tangents as seen from the middle.
        zvVector4f mid;
        // Seen from the middle, the far corner lies ahead and the near one behind. Looking back
        // turns from's side into the other one, which is st, so both calls use the same side.
        mid.setInterpolate(from.m_position, to.m_position, zvSimdReal(0.5f));
        to.m_position = tangentPoint(mid, to.m_corner, st);
        from.m_position = tangentPoint(mid, from.m_corner, st);
    }
}

// Decides for a candidate lying within the radius of the chain end, where no tangent direction can
// be compared. x is set so that the line from the corner to it separates ahead from behind, and
// the line from behind to the corner separates the two sides. The candidate is refused when it
// lies both behind the corner and on the inner side of the chain's direction.
bool zvaiStringPulling::turnTest(const Vertex& j, const Vertex& dv, const Vertex& q) const
{
    Vertex jo = j;
    Vertex d = dv;
    offsetSegment(jo, d);
    zvVector4f v;
    v.setSub(d.m_position, jo.m_position);
    zvVector4f perp;
    perp.setCross(m_up, v);
    zvVector4f x;
    if (dv.m_side == SIDE_LEFT)
    {
        x.setSub(dv.m_corner, perp);
    }
    else
    {
        x.setAdd(dv.m_corner, perp);
    }
    zvVector4f behind;
    behind.setSub(dv.m_corner, v);
    const bool side = dv.m_side == SIDE_LEFT;
    return !(isLeftOf(dv.m_corner, x, q.m_corner) != side && isLeftOf(behind, dv.m_corner, q.m_corner) != side);
}

// Tells whether the chain may grow by q behind its end dv. A chain bends outwards as it leaves the
// apex, so q has to lie on the outer side of the line from j to dv; a point further in narrows the
// funnel, and the caller then pops dv. A point that is outside but behind dv needs the extra look
// at the portal before it.
ZV_FORCE_INLINE bool zvaiStringPulling::narrowingTest(int d, const Vertex& j, const Vertex& dv, const Vertex& q) const
{
    Vertex joCopy, dofCopy;
    if (!m_zeroRadius)
    {
        joCopy = j;
        dofCopy = dv;
        offsetSegment(joCopy, dofCopy);
    }
    const Vertex& jo = m_zeroRadius ? j : joCopy;
    const Vertex& dof = m_zeroRadius ? dv : dofCopy;
    zvVector4f v;
    v.setSub(dof.m_position, jo.m_position);
    zvVector4f g;
    g.setCross(m_up, v);
    if (dv.m_side != SIDE_LEFT)
    {
        // g now points outwards, away from the other chain, whichever side dv is on. The two tests
        // below rely on that.
        g.setNeg<4>(g);
    }
    zvVector4f qr = q.m_corner;
    const zvReal g2 = g.lengthSquared<3>().getReal();
    if (effectiveSide(q) >= 0 && g2 > 0.0f)
    {
        // Brings an offsettable candidate inwards by the radius, to the place where the path would
        // really pass it, before it is compared with the already offset line from jo to dof.
        qr.setSubMul(qr, g, zvSimdReal(m_radius / std::sqrt(g2)));
    }
    const bool side = dv.m_side == SIDE_LEFT;
    if (isLeftOf(jo.m_position, dof.m_position, qr) != side)
    {
        return false;
    }
    zvVector4f ahead;
    ahead.setAdd(dof.m_position, g);
    // At the first portal there is no earlier portal to compare with, so the outer side alone is
    // enough there.
    if (d <= 0 || isLeftOf(dof.m_position, ahead, qr) != side)
    {
        return true;
    }
    // Behind the chain end: refuse only when the chain has already turned back against the corridor.
    const PathEdge& prev = m_pathEdges[d - 1];
    zvVector4f dir;
    dir.setSub(side ? prev.m_a : prev.m_b, side ? prev.m_b : prev.m_a);
    const zvVector4f hd = horizontal(dir);
    const zvVector4f hv = horizontal(v);
    const zvReal norms = std::sqrt(hd.lengthSquared<3>().getReal() * hv.lengthSquared<3>().getReal());
    // hd runs across the earlier portal from dv's side to the other. The point is refused when the
    // chain's last step runs against it, with a cosine of -0.001 or less, which is a little over
    // 90 degrees. The small margin lets a step along the corridor pass despite rounding, and a
    // zero length on either side also accepts.
    return !(norms > 0.0f && hd.dot<3>(hv).getReal() <= -0.001f * norms);
}

// Asked once the apex p has been popped: does q come before r, the corner that would be the next
// apex? Three things must hold: r lies from p towards its own side of the earlier portal, q is
// strictly nearer to p than r when seen from above, and q is past the line from p to r. Distances
// 3 and 5 satisfy the second, 5 and 5 do not.
bool zvaiStringPulling::isBeyond(int d, const Vertex& p, const Vertex& r, const Vertex& q) const
{
    zvVector4f pr;
    pr.setSub(r.m_position, p.m_position);
    const zvVector4f hpr = horizontal(pr);
    if (d > 0)
    {
        const PathEdge& prev = m_pathEdges[d - 1];
        zvVector4f dir;
        dir.setSub(prev.m_b, prev.m_a);
        const zvReal along = horizontal(dir).dot<3>(hpr).getReal();
        if (r.m_side == SIDE_LEFT ? along <= 0.0f : along > 0.0f)
        {
            return false;
        }
    }
    zvVector4f pq;
    pq.setSub(q.m_position, p.m_position);
    if (horizontal(pq).lengthSquared<3>().getReal() >= hpr.lengthSquared<3>().getReal())
    {
        return false;
    }
    return isLeftOf(p.m_position, r.m_corner, q.m_corner) != (r.m_side == SIDE_LEFT);
}

zvaiStringPulling::Vertex zvaiStringPulling::makeStart() const
{
    return makeVertex(-1, SIDE_NONE, TYPE_START, 0, 0, 0, m_startPoint, m_startPoint);
}

zvaiStringPulling::Vertex zvaiStringPulling::makeGoal() const
{
    return makeVertex(m_pathLength, SIDE_NONE, TYPE_GOAL, 0, 0, 0, m_goalPoint, m_goalPoint);
}

bool zvaiStringPulling::visitPortal(int d, int side)
{
    // At radius 0 nothing is offset and nothing is close: that copy of the step drops those tests and the
    // vertex copies they need.
    return m_zeroRadius ? visitPortalOf<false>(d, side) : visitPortalOf<true>(d, side);
}

// Adds one side of portal d to the funnel and returns true once the goal has been written. A
// refused candidate pops the vertex at its side's end and is tried again on the shorter funnel. If
// the apex itself is popped, the path is fixed up to the next corner and that stretch is written.
// Every further round has one vertex less, so the loop ends at the latest when a single vertex is
// left.
template <bool WIDE> bool zvaiStringPulling::visitPortalOf(int d, int side)
{
    const bool isGoal = d >= m_pathLength;
    Funnel::Iterator e(m_funnel, side);
    Funnel::Iterator f(m_funnel, side);
    f++;
    // Only a user edge's points depend on the funnel; the others are made once. At radius 0 nothing offsets the
    // apex, the candidate or the chain end, so the step reads them in place instead of copying them.
    Vertex made = portalVertex(d, side);
    Vertex a, candidate;
    for (;;)
    {
        if (WIDE)
        {
            // The tests below offset the apex and the candidate in place. Both are taken anew in
            // each round, as otherwise the shift of a refused round would be added to the next
            // one.
            a = m_funnel.apex();
        }
        if (WIDE || made.m_userEdge)
        {
            candidate = made.m_userEdge ? portalVertex(d, side) : made;
        }
        Vertex& q = WIDE || made.m_userEdge ? candidate : made;
        // The goal and user edge points must go on to the funnel even when they lie on its end:
        // the goal is what finishes the pass, and handleUserEdge waits for both points of its
        // edge.
        if (!isGoal && !q.m_userEdge)
        {
            // A point at the side's end, or one the radius cannot pass beside the apex, adds no corner.
            if (q.m_position.distanceToSquared(m_funnel[e.m_index].m_position).getReal() <
                    s_sameCornerDistance * s_sameCornerDistance ||
                (WIDE && d > 0 && isClose(q, a)))
            {
                return false;
            }
        }
        bool accept;
        bool pairOffset = true;
        // No neighbour means the funnel holds one vertex, so there is no direction to test against
        // and the point simply starts a chain.
        if (!f.isValid())
        {
            accept = true;
        }
        else
        {
            // The chain end on this side and its neighbour, or the apex and the first corner of the other chain.
            const bool onChain = e.m_index != m_funnel.m_apex;
            Vertex dvCopy, jCopy;
            if (WIDE)
            {
                dvCopy = m_funnel[onChain ? e.m_index : f.m_index];
                jCopy = m_funnel[onChain ? f.m_index : e.m_index];
            }
            Vertex& dv = WIDE ? dvCopy : m_funnel[onChain ? e.m_index : f.m_index];
            Vertex& j = WIDE ? jCopy : m_funnel[onChain ? f.m_index : e.m_index];
            if (WIDE && isClose(q, dv))
            {
                if (!isGoal && !q.m_userEdge)
                {
                    return false;
                }
                // Getting here means q is the goal or a user edge point inside the radius of dv,
                // as other points have returned. Across the funnel there is nothing to turn
                // around, so a dv of the other side refuses.
                accept = side == dv.m_side && turnTest(j, dv, q);
                offsetSegment(a, q);
            }
            else if (WIDE && isClose(j, dv))
            {
                // Between a corner and a point inside its radius there is no tangent line to judge
                // q by, so the vertex at this side's end is popped.
                accept = false;
                pairOffset = false;
            }
            else if (side == dv.m_side)
            {
                accept = narrowingTest(d, j, dv, q);
                if (WIDE)
                {
                    offsetSegment(a, q);
                }
            }
            else
            {
                if (WIDE)
                {
                    offsetSegment(a, q);
                    offsetSegment(j, dv);
                }
                // The chain on this side is empty and dv is the first corner of the opposite
                // chain. The candidate may start the chain as long as it has not crossed over the
                // line from the apex to that corner.
                accept = isLeftOf(j.m_position, dv.m_position, q.m_position) == (side == SIDE_LEFT);
            }
        }
        if (accept)
        {
            // What goes into the funnel is the vertex without offset: how far it moves depends on
            // which neighbours it ends up with, so the shift is worked out when a segment is
            // written. A user edge's point is asked for again because the pops may have changed
            // its order.
            m_funnel.push(side, made.m_userEdge ? portalVertex(d, side) : made);
            if (m_funnel[m_funnel.end(side)].m_userEdge)
            {
                handleUserEdge(d);
                return false;
            }
            if (isGoal)
            {
                outputGoalChain();
                return true;
            }
            return false;
        }
        const bool wasApex = e.m_index == m_funnel.m_apex;
        // A copy, because the pop gives the slot free and the push below may fill it while p is
        // still needed.
        Vertex p = m_funnel[e.m_index];
        m_funnel.pop(side);
        if (wasApex)
        {
            Vertex r = m_funnel[f.m_index];
            if (WIDE)
            {
                offsetSegment(p, r);
            }
            // p and r are offset as a pair here while q keeps the shift of the tests above, so the
            // question is asked about the lines that would actually be written.
            if (isBeyond(d, p, r, q))
            {
                // The candidate is seen from the old apex before the corner that would replace it; after a
                // refusal because that corner and its neighbour are close, both stand as made.
                (void)pairOffset;
                // At radius 0 the popped apex p is the apex as it stood.
                addSegment(WIDE ? a : p, q);
                // The stretch from the old apex ends at the candidate, which becomes the new apex.
                // r and what follows it stay in the funnel as the opposite chain. For the goal
                // there is nothing left to do, so the result is true.
                const Vertex stored = made.m_userEdge ? portalVertex(d, side) : made;
                m_funnel.push(side, stored);
                m_funnel.m_apex = m_funnel.end(side);
                if (stored.m_userEdge)
                {
                    handleUserEdge(d);
                }
                return isGoal;
            }
            addSegment(p, r);
            // The first corner of the opposite chain becomes the apex and the candidate is tried
            // again from there. One portal can thus write several segments before its point is
            // accepted.
            m_funnel.m_apex = f.m_index;
        }
        e = Funnel::Iterator(m_funnel, side);
        f = e;
        f++;
    }
}

// Chooses which sides of portal d to visit and in what order, and returns how many. Neighbouring
// portals in one section often share a mesh vertex; that end is in the funnel's history already,
// so only the end that moved is visited.
int zvaiStringPulling::portalOrder(int d, int order[2])
{
    if (d >= m_pathLength)
    {
        // The goal's two sides are one point: the first visit ends the pass.
        order[0] = SIDE_RIGHT;
        return 1;
    }
    if (d > 0)
    {
        const PathEdge& current = m_pathEdges[d - 1];
        const zvaiNavMesh::Edge& next = m_pathEdges[d].m_incomingEdge;
        ZV_ASSERT(0x5A1C0E3E, current.m_incomingEdge.isExternal() == current.m_oppositeEdge.isExternal(),
                  "incomingEdge.isExternal() == oppositeEdge.isExternal()");
        // Vertex indices only compare within one section, and a user edge restarts the funnel beyond it.
        if (!current.m_incomingEdge.isExternal() && !current.m_incomingEdge.isUserEdge())
        {
            // The opposite edge runs the other way, so its a is the left end of the portal before.
            // If edge 4 to 7 has the opposite 7 to 4 and the next edge is 9 to 7, then 7 is shared
            // on the left and just the right end, 9, is new.
            if (next.m_b == current.m_oppositeEdge.m_a)
            {
                order[0] = SIDE_RIGHT;
                return 1;
            }
            if (next.m_a == current.m_oppositeEdge.m_b)
            {
                order[0] = SIDE_LEFT;
                return 1;
            }
        }
    }
    zvReal dist2[2];
    if (m_zeroRadius && !m_pathEdges[d].m_incomingEdge.isUserEdge())
    {
        // Nothing moves at radius 0: the portal points as cached.
        const zvVector4f& apex = m_funnel.apex().m_position;
        dist2[SIDE_RIGHT] = withW(m_pathEdges[d].m_a, 0.0f).distanceToSquared(apex).getReal();
        dist2[SIDE_LEFT] = withW(m_pathEdges[d].m_b, 0.0f).distanceToSquared(apex).getReal();
    }
    for (int side = 0; side < 2 && !(m_zeroRadius && !m_pathEdges[d].m_incomingEdge.isUserEdge()); ++side)
    {
        Vertex apex = m_funnel.apex();
        Vertex v = portalVertex(d, side);
        // Measures to the point where the path would pass the corner, not to the corner itself.
        // apex and v are copies, so the funnel is not touched.
        offsetSegment(apex, v);
        dist2[side] = v.m_position.distanceToSquared(apex.m_position).getReal();
    }
    // The nearer end goes first, and equal distances go to the right side.
    order[0] = dist2[SIDE_LEFT] < dist2[SIDE_RIGHT] ? SIDE_LEFT : SIDE_RIGHT;
    order[1] = 1 - order[0];
    return 2;
}

// Ends the funnel at a user edge and starts a new one on its far side. It is called after each
// point of the edge is pushed and acts when both are in. It writes the chain that leads to the
// edge, picks the place t along the edge where the path enters, from 0 at the right point to 1 at
// the left one, and maps t to the opposite edge, where the path goes on.
void zvaiStringPulling::handleUserEdge(int d)
{
    const int frontIndex = m_funnel.end(SIDE_LEFT);
    const int backIndex = m_funnel.end(SIDE_RIGHT);
    const Vertex& front = m_funnel[frontIndex];
    const Vertex& back = m_funnel[backIndex];
    ZV_ASSERT(0x5A1C0E3F, front.m_index == d || back.m_index == d,
              "left->m_index == vertex.m_index || right->m_index == vertex.m_index");
    if (frontIndex == backIndex || front.m_index != d || back.m_index != d || !front.m_userEdge || !back.m_userEdge)
    {
        // Wait for the edge's other point.
        return;
    }
    // Runs from the right point of the edge to its left point. Both walks below measure the chains
    // against this direction.
    zvVector4f e;
    e.setSub(front.m_position, back.m_position);
    const int apex = m_funnel.m_apex;
    // The shortest way to the edge leaves the funnel where a chain stops running along the edge.
    int backStop = apex;
    // Follows the right chain for as long as it leads towards the left point. Each such corner has
    // to be rounded to reach the edge; at the first step back, the edge can be approached
    // directly.
    while (backStop + 1 <= backIndex)
    {
        zvVector4f step;
        step.setSub(m_funnel[backStop + 1].m_position, m_funnel[backStop].m_position);
        if (step.dot<3>(e).getReal() < 0.0f)
        {
            break;
        }
        ++backStop;
    }
    // The mirrored walk on the left chain, which goes on while the steps lead towards the right
    // point.
    int frontStop = apex;
    while (frontStop - 1 >= frontIndex)
    {
        zvVector4f step;
        step.setSub(m_funnel[frontStop - 1].m_position, m_funnel[frontStop].m_position);
        if (step.dot<3>(e).getReal() >= 0.0f)
        {
            break;
        }
        --frontStop;
    }
    const bool swapped = front.m_swapped != 0;
    const zvVector4f backPoint = back.m_position;
    const Vertex frontCopy = front;
    zvReal t = 0.5f;
    if (frontStop != apex && backStop != apex)
    {
        char buffer[ZV_ERR_STREAM_SIZE];
        {
            zvErrStream os(buffer, sizeof(buffer));
            os << "Cannot handle user edge " << d << ". Is this edge not completely contained in its face?";
        }
        zvError::messageWarning(s_userEdgeWarningId, buffer, __FILE__, __LINE__);
        // Copied from a point of the edge so that it keeps the index d and the user edge mark,
        // from which addSegment makes the flag for the start of a user edge. t stays 0.5, so the
        // path leaves at the middle of the opposite edge too.
        Vertex mid = frontCopy;
        mid.m_position.setInterpolate(front.m_position, back.m_position, zvSimdReal(0.5f));
        mid.m_corner = mid.m_position;
        mid.m_side = SIDE_NONE;
        addSegment(m_funnel.apex(), mid);
    }
    else
    {
        // At most one of the walks has left the apex here. If neither has, stop is the apex
        // itself, the loop writes nothing and the way to the edge starts right there.
        const bool useBack = frontStop == apex;
        const int stop = useBack ? backStop : frontStop;
        const int step = useBack ? 1 : -1;
        for (int i = apex; i != stop; i += step)
        {
            Vertex from = m_funnel[i];
            Vertex to = m_funnel[i + step];
            offsetSegment(from, to);
            addSegment(from, to);
        }
        const Vertex& reached = m_funnel[stop];
        const zvReal e2 = e.lengthSquared<3>().getReal();
        if (stop == (useBack ? backIndex : frontIndex))
        {
            // The chain was followed all the way to an end of the edge, so the last segment of the
            // loop already arrives on it and no further one is needed.
            t = useBack ? 0.0f : 1.0f;
        }
        else if (reached.m_userEdge && reached.m_index == d)
        {
            // An end of the edge itself, already output as the apex.
            t = stop == frontIndex ? 1.0f : 0.0f;
        }
        else if (e2 > 0.0f)
        {
            Vertex from = reached;
            const int side = effectiveSide(reached);
            if (side >= 0)
            {
                // Steps aside from the corner by the radius, along the edge and towards the other
                // side, before dropping the perpendicular. On an edge of length 4 with a right
                // corner 1 along it and radius 0.5, the shift is 0.125 of e and t = 1.5 times 4 /
                // 16 = 0.375.
                const zvReal shift = (side == SIDE_RIGHT ? m_radius : -m_radius) / std::sqrt(e2);
                from.m_position.setAddMul(from.m_position, e, zvSimdReal(shift));
            }
            zvVector4f rel;
            rel.setSub(from.m_position, backPoint);
            t = rel.dot<3>(e).getReal() / e2;
            Vertex onEdge = frontCopy;
            onEdge.m_position.setAddMul(backPoint, e, zvSimdReal(t));
            onEdge.m_corner = onEdge.m_position;
            addSegment(from, onEdge);
        }
    }
    if (swapped)
    {
        // So far t runs from the funnel's right point to its left one. With swapped ends the right
        // point is b, so t is turned round to run from a to b as the interpolation below expects.
        t = 1.0f - t;
    }
    t = zvMin2(zvMax2(t, 0.0f), 1.0f);
    const PathEdge& pe = m_pathEdges[d];
    zvVector4f exit;
    // The opposite edge is wound the other way, so its b faces this edge's a: t = 0 leaves at
    // m_oppositeB and t = 1 at m_oppositeA. The clamp above keeps the exit on the edge.
    exit.setInterpolate(withW(pe.m_oppositeB, 0.0f), withW(pe.m_oppositeA, 0.0f), zvSimdReal(t));
    // Keeps the index d and the user edge mark, so the next segment starts with the flag for a
    // user edge's end and outputVertex takes section and data from the opposite edge. Clearing the
    // funnel ends the use of front and back, which refer into it.
    const Vertex restart = makeVertex(d, SIDE_NONE, TYPE_CORNER, 0, 1, 0, exit, exit);
    m_funnel.clear();
    m_funnel.push(SIDE_RIGHT, restart);
}

// Writes the rest of the path when the goal has been accepted. The goal is visited on the right
// side, so it is the last entry there and the corners still to be rounded lie between the apex and
// it.
void zvaiStringPulling::outputGoalChain()
{
    const int last = m_funnel.end(SIDE_RIGHT);
    const Vertex goal = m_funnel[last];
    for (int i = m_funnel.m_apex; i < last; ++i)
    {
        Vertex from = m_funnel[i];
        if (isClose(from, goal))
        {
            // The goal lies within the radius of this corner: straight on from the last point.
            addSegment(m_lastOutput, goal);
            return;
        }
        Vertex to = m_funnel[i + 1];
        offsetSegment(from, to);
        if (i + 1 == last)
        {
            to.m_kind = TYPE_GOAL;
        }
        addSegment(from, to);
    }
}

// Moves a point along up onto the face it stands over, if projection is wanted. The start uses the
// start face and the goal the face beyond the last edge, or the start face when the corridor has
// no edges.
void zvaiStringPulling::project(const Vertex& v, zvVector4f& p)
{
    if (!m_projected)
    {
        return;
    }
    zvaiPackedKey faceKey = m_startFaceKey;
    if (v.m_kind == TYPE_GOAL && m_pathLength > 0)
    {
        faceKey = m_pathEdges[m_pathLength - 1].m_incomingEdge.m_oppositeFace;
    }
    else if (v.m_kind == TYPE_CORNER)
    {
        // A corner on its edge is on the surface already; one pushed off it lies in one of the faces
        // around its mesh vertex, the one whose wedge holds the push.
        const int side = effectiveSide(v);
        if (m_radius < 1.1920929e-07f || side < 0 || v.m_index < 0 || v.m_index >= m_pathLength)
        {
            return;
        }
        zvVector4f o;
        o.setSub(v.m_position, v.m_corner);
        // The mesh vertex the corner stands on. The loop follows the corridor's portals that turn
        // around this vertex, and stops at another vertex or another section, where equal indices
        // would mean different vertices.
        const zvInt32 vertex =
            side == SIDE_LEFT ? m_pathEdges[v.m_index].m_incomingEdge.m_b : m_pathEdges[v.m_index].m_incomingEdge.m_a;
        faceKey = ZVAI_INVALID_PACKED_KEY;
        int i = v.m_index;
        for (; i < m_pathLength; ++i)
        {
            const PathEdge& pe = m_pathEdges[i];
            if ((side == SIDE_LEFT ? pe.m_incomingEdge.m_b : pe.m_incomingEdge.m_a) != vertex ||
                (i > v.m_index && pe.m_edgeKey >> 22 != m_pathEdges[v.m_index].m_edgeKey >> 22))
            {
                break;
            }
            zvVector4f w;
            w.setSub(withW(side == SIDE_LEFT ? pe.m_a : pe.m_b, 0.0f), v.m_corner);
            zvVector4f c;
            // Compares the push o with the direction w from the corner to the portal's other end.
            // For a left corner with w = (0,-1,0) and o = (-0.1,-1,0) the product along up is 0.1,
            // above zero: the pushed point lies before this portal, in the face the portal leaves.
            c.setCross(o, w);
            if ((c.dot<3>(m_up).getReal() > 0.0f) == (side == SIDE_LEFT))
            {
                faceKey = pe.m_faceKey;
                break;
            }
        }
        // The push lies beyond the last portal around the vertex, so the face on the far side of
        // that portal is taken.
        if (faceKey == ZVAI_INVALID_PACKED_KEY)
        {
            faceKey = m_pathEdges[zvMax2(i - 1, int(v.m_index))].m_incomingEdge.m_oppositeFace;
        }
    }
    ZV_ASSERT(0x5A1C0E34, faceKey != ZVAI_INVALID_PACKED_KEY,
              "lastI != -1 || specificFaceKey != ZVAI_INVALID_PACKED_KEY");
    if (faceKey != ZVAI_INVALID_PACKED_KEY)
    {
        zvaiPathProjectionUtil::projectPointOntoFace(*m_accessor, m_up, faceKey, p);
    }
}

// Adds one point with the section, normal and user data that belong to its index: -1 is the start,
// the corridor's length the goal, and the values between are corridor edges. On a corridor without
// edges the goal has index 0 and falls through to the start face's values, which are the right
// ones there. The vertex is remembered for outputGoalChain.
void zvaiStringPulling::outputVertex(const Vertex& v, zvUint8 flags)
{
    zvaiPackedKey sectionKey = m_startFaceKey;
    zvUint32 data = 0;
    zvVector4f normal = m_startNormal;
    if (m_pathLength > 0 && v.m_index >= m_pathLength)
    {
        sectionKey = m_pathEdges[m_pathLength - 1].m_incomingEdge.m_oppositeFace;
        normal = m_pathEdges[m_pathLength - 1].m_farNormal;
    }
    else if (v.m_index >= 0 && v.m_index < m_pathLength)
    {
        const PathEdge& pe = m_pathEdges[v.m_index];
        normal = pe.m_farNormal;
        // The landing point of a user edge lies on the opposite edge, perhaps in another section,
        // so section and data come from there and not from the edge that was entered.
        if (flags & zvaiPath::EDGE_TYPE_USER_END)
        {
            ZV_ASSERT(0x5A1C0E35, v.m_userEdge, "a.m_userEdge");
            sectionKey = pe.m_incomingEdge.m_oppositeEdge;
            data = pe.m_oppositeUserEdgeData;
        }
        else
        {
            sectionKey = pe.m_edgeKey;
            data = v.m_userEdge ? pe.m_incomingUserEdgeData : 0u;
        }
    }
    zvVector4f p = withW(v.m_position, 0.0f);
    m_buffer->addPoint(p, normal, int(sectionKey >> 22), data, flags);
    m_lastOutput = v;
}

// Writes one straight stretch as a start point, the crossings with the portals in between if
// projection is on, and an end point. Where two stretches meet, the shared corner is therefore
// written twice, once as an end and once as a start. The arguments must be offset already; the
// projection works on copies, and the crossings are found from the points without it.
void zvaiStringPulling::addSegment(const Vertex& from, const Vertex& to)
{
    if (!m_valid)
    {
        return;
    }
    Vertex a = from;
    Vertex b = to;
    project(a, a.m_position);
    project(b, b.m_position);
    zvUint8 startFlags = zvaiPath::EDGE_TYPE_SEGMENT_START;
    startFlags |= from.m_userEdge ? zvUint8(zvaiPath::EDGE_TYPE_USER_END) : zvUint8(0);
    zvUint8 endFlags = zvaiPath::EDGE_TYPE_SEGMENT_END;
    endFlags |= to.m_userEdge ? zvUint8(zvaiPath::EDGE_TYPE_USER_START) : zvUint8(0);
    outputVertex(a, startFlags);
    if (m_projected)
    {
        // to's own portal is tested too, since an offset corner may have been pushed past it. The
        // goal's index is the corridor's length and is cut to the last edge.
        const int last = zvMin2(int(to.m_index), int(m_pathLength - 1));
        for (int i = from.m_index + 1; i <= last; ++i)
        {
            const PathEdge& pe = m_pathEdges[i];
            zvVector4f p;
            if (edgeCrossing(withW(pe.m_a, 0.0f), withW(pe.m_b, 0.0f), from.m_position, to.m_position, m_up, p))
            {
                const Vertex crossing = makeVertex(i, SIDE_NONE, TYPE_CORNER, 0, 0, 0, p, p);
                outputVertex(crossing, 0);
            }
        }
    }
    outputVertex(b, endFlags);
}

// Writes the start, the crossings and the goal without a funnel. The corridor is checked
// completely before the first point goes out, so a return of false from the checks leaves the
// buffer as it was. A false at the end means instead that the fixed block filled up. edgeEnds,
// when used, holds two points per edge: entries 2i and 2i + 1 are the ends of edge i.
bool zvaiStringPulling::straightPath(zvaiSectionAccessor* accessor, int numSections,
                                     const zvArrayBase<zvaiPackedKey>& edgeKeys, zvaiPackedKey startFaceKey,
                                     const zvVector4f& startPoint, const zvVector4f& goalPoint, bool projected,
                                     bool computeNormals, const zvVector4f& up, zvaiPathPointBuffer* buffer,
                                     const zvArrayBase<zvVector4f>* edgeEnds)
{
    // The checks of cacheMeshData, in its order: a corridor that cannot be read writes nothing.
    const int numLoaded = zvMin2(numSections, int(ZVAI_MAX_NUM_SECTIONS));
    auto loaded = [&](zvaiPackedKey key)
    {
        const int section = int(key >> 22);
        return key != ZVAI_INVALID_PACKED_KEY && section >= 0 && section < numLoaded &&
               accessor->m_instanceInfos[section].m_instancePtr != ZV_NULL;
    };
    if (!loaded(startFaceKey))
    {
        ZV_ASSERT(0x5A1C0E30, false, "thisRuntimeId >= 0 && thisRuntimeId < (int) ZVAI_MAX_NUM_SECTIONS");
        return false;
    }
    const int pathLength = edgeKeys.getSize();
    // Ends for every edge, from the walk that found the corridor: the corridor was read by that walk, and only the
    // goal's face is looked up. Normals need every edge's far face, so they read the corridor.
    const zvVector4f* ends =
        projected && !computeNormals && edgeEnds != ZV_NULL && edgeEnds->getSize() == 2 * pathLength && pathLength > 0
            ? edgeEnds->begin()
            : ZV_NULL;
    zvaiPackedKey faceKey = startFaceKey;
    if (ends != ZV_NULL)
    {
        // The last edge leads to the goal's face, which is needed for the projection of the goal
        // and for its section number.
        const zvaiPackedKey key = edgeKeys[pathLength - 1];
        const int section = int(key >> 22);
        accessor->setSection(section);
        const zvaiNavMesh::Edge& edge = accessor->getInstance()->getEdge(int(zvaiGetIndexFromPacked(key)));
        faceKey = zvaiGlobalOppositeKey(edge, edge.m_oppositeFace, section);
    }
    // A corridor's keys share a section but at its links: the section, its instance and its edge count are looked
    // up where the section changes, and an opposite in the same section is loaded with it.
    int section = -1;
    zvUint32 numEdges = 0;
    for (int i = 0; ends == ZV_NULL && i < pathLength; ++i)
    {
        const zvaiPackedKey key = edgeKeys[i];
        // The invalid key is sent through the full test even when its section bits match the
        // current section, because loaded is what turns it down.
        if (int(key >> 22) != section || key == ZVAI_INVALID_PACKED_KEY)
        {
            if (!loaded(key))
            {
                ZV_ASSERT(0x5A1C0E31, false, "thisRuntimeId >= 0 && thisRuntimeId < (int) ZVAI_MAX_NUM_SECTIONS");
                return false;
            }
            section = int(key >> 22);
            // The edge lookups below read from this section. Nothing else in the loop moves the
            // accessor, so it need not be set again before the section changes.
            accessor->setSection(section);
            numEdges = zvUint32(accessor->getInstance()->getNumEdges());
        }
        if (zvaiGetIndexFromPacked(key) >= numEdges)
        {
            ZV_ASSERT(0x5A1C0E31, false, "thisRuntimeId >= 0 && thisRuntimeId < (int) ZVAI_MAX_NUM_SECTIONS");
            return false;
        }
        ZV_ASSERT(0x5A1C0E32, (key >> 22) == (faceKey >> 22),
                  "zvaiGetRuntimeIdFromPacked(incomingEdgeKey) == zvaiGetRuntimeIdFromPacked(faceKey)");
        const zvaiNavMesh::Edge& edge = accessor->getInstance()->getEdge(int(zvaiGetIndexFromPacked(key)));
        const zvaiPackedKey opposite = zvaiGlobalOppositeKey(edge, edge.m_oppositeEdge, section);
        if ((int(opposite >> 22) != section || opposite == ZVAI_INVALID_PACKED_KEY) && !loaded(opposite))
        {
            ZV_ASSERT(0x5A1C0E33, false, "key != ZVAI_INVALID_PACKED_KEY");
            return false;
        }
        faceKey = zvaiGlobalOppositeKey(edge, edge.m_oppositeFace, section);
    }
    auto normalOf = [&](zvaiPackedKey face, zvVector4f& out)
    {
        out = up;
        if (computeNormals && loaded(face))
        {
            accessor->setSection(int(face >> 22));
            zvaiNavMeshUtils::calcFaceNormalWorld(*accessor->getInstance(), int(zvaiGetIndexFromPacked(face)), out);
        }
    };
    const zvaiPackedKey goalFaceKey = pathLength > 0 ? faceKey : startFaceKey;
    zvVector4f startNormal;
    normalOf(startFaceKey, startNormal);
    zvVector4f goalNormal = startNormal;
    if (pathLength > 0)
    {
        normalOf(goalFaceKey, goalNormal);
    }
    // The projected points go out as the two ends, while the crossings below are computed from
    // startPoint and goalPoint as given, in the same way as addSegment does it.
    zvVector4f start = startPoint;
    zvVector4f goal = goalPoint;
    if (projected)
    {
        zvaiPathProjectionUtil::projectPointOntoFace(*accessor, up, startFaceKey, start);
        ZV_ASSERT(0x5A1C0E34, goalFaceKey != ZVAI_INVALID_PACKED_KEY,
                  "lastI != -1 || specificFaceKey != ZVAI_INVALID_PACKED_KEY");
        if (goalFaceKey != ZVAI_INVALID_PACKED_KEY)
        {
            zvaiPathProjectionUtil::projectPointOntoFace(*accessor, up, goalFaceKey, goal);
        }
    }
    // From here to finish, points go through the writer and the buffer's own counters are out of
    // date.
    PointWriter writer(*buffer);
    addPoint(writer, withW(start, 0.0f), startNormal, int(startFaceKey >> 22), 0, zvaiPath::EDGE_TYPE_SEGMENT_START);
    if (projected)
    {
        // Four edges' crossings at a time; the last group repeats its last edge in the lanes it lacks. A group's
        // crossings are one long chain of dependent operations, so the groups of a run are all computed before any
        // is written out, which lets the processor overlap them.
        constexpr int GROUPS_PER_RUN = 8;
        const zvaiNavMeshInstance* judged = ZV_NULL;
        bool identity = false;
        int readSection = -1;
        // A run covers 32 edges. A corridor of 70 gives runs starting at 0, 32 and 64; the last
        // has two groups, one of 4 edges and one of 2.
        for (int run = 0; run < pathLength; run += 4 * GROUPS_PER_RUN)
        {
            const int runEnd = zvMin2(pathLength, run + 4 * GROUPS_PER_RUN);
            const zvaiNavMesh::Edge* edges[4 * GROUPS_PER_RUN];
            FourPoints crossings[GROUPS_PER_RUN];
            int crossed[GROUPS_PER_RUN];
            int numGroups = 0;
            for (int first = run; first < runEnd; first += 4, ++numGroups)
            {
                const int count = zvMin2(4, pathLength - first);
                const zvaiNavMesh::Edge** groupEdges = edges + 4 * numGroups;
                zvVector4f a[4], b[4];
                for (int j = 0; j < 4; ++j)
                {
                    if (j < count && ends != ZV_NULL)
                    {
                        a[j] = ends[2 * (first + j)];
                        b[j] = ends[2 * (first + j) + 1];
                    }
                    else if (j < count)
                    {
                        // The keys were checked above; the section is looked up where it changes.
                        const zvaiPackedKey key = edgeKeys[first + j];
                        // The instance is kept in judged and not fetched from the accessor again,
                        // because normalOf moves the accessor while the points of a run are
                        // written out.
                        if (int(key >> 22) != readSection)
                        {
                            readSection = int(key >> 22);
                            accessor->setSection(readSection);
                            if (accessor->getInstance() != judged)
                            {
                                judged = accessor->getInstance();
                                identity = zvaiNavMeshUtils::isAtIdentity(*judged);
                            }
                        }
                        const zvaiNavMeshInstance& instance = *judged;
                        // Remembered so that the writing loop can find the far face for the
                        // normal. The pointers are set, and read, when the ends come from the mesh
                        // and not from the caller.
                        groupEdges[j] = &instance.getEdge(int(zvaiGetIndexFromPacked(key)));
                        if (identity)
                        {
                            // At the identity the transform of a finite point only turns -0 into +0, as adding +0
                            // does.
                            const zvVector4f zero = zvVector4f::getConstant<ZV_QUADREAL_0>();
                            a[j].setAdd(instance.getVertexPositionLocal(groupEdges[j]->m_a), zero);
                            b[j].setAdd(instance.getVertexPositionLocal(groupEdges[j]->m_b), zero);
                        }
                        else
                        {
                            instance.getVertexPositionWorld(groupEdges[j]->m_a, a[j]);
                            instance.getVertexPositionWorld(groupEdges[j]->m_b, b[j]);
                        }
                    }
                    else
                    {
                        a[j] = a[count - 1];
                        b[j] = b[count - 1];
                    }
                }
                crossed[numGroups] =
                    edgeCrossings4(transposed(a[0], a[1], a[2], a[3]), transposed(b[0], b[1], b[2], b[3]), startPoint,
                                   goalPoint, up, crossings[numGroups]);
            }
            for (int g = 0; g < numGroups; ++g)
            {
                if (crossed[g] == 0)
                {
                    continue;
                }
                const int first = run + 4 * g;
                const int count = zvMin2(4, pathLength - first);
                zvVector4f points[4];
                // Transposes back from lanes to points. The zero row becomes the w lane, so the
                // points have w = 0 like all others that are written.
                __m128 w = _mm_setzero_ps();
                __m128 x = crossings[g].m_x, y = crossings[g].m_y, z = crossings[g].m_z;
                _MM_TRANSPOSE4_PS(x, y, z, w);
                points[0].m_quad = x;
                points[1].m_quad = y;
                points[2].m_quad = z;
                points[3].m_quad = w;
                // Stops at count, so the repeated edges that fill up the last group are not
                // written again.
                for (int j = 0; j < count; ++j)
                {
                    if ((crossed[g] >> j) & 1)
                    {
                        const zvaiPackedKey key = edgeKeys[first + j];
                        zvVector4f normal = up;
                        if (ends == ZV_NULL)
                        {
                            const zvaiNavMesh::Edge& edge = *edges[4 * g + j];
                            normalOf(zvaiGlobalOppositeKey(edge, edge.m_oppositeFace, int(key >> 22)), normal);
                        }
                        addPoint(writer, points[j], normal, int(key >> 22), 0, 0);
                    }
                }
            }
        }
    }
    addPoint(writer, withW(goal, 0.0f), goalNormal, int(goalFaceKey >> 22), 0, zvaiPath::EDGE_TYPE_SEGMENT_END);
    writer.finish();
    // Asks for one free slot, which the closing invalid point needs: a block of 10 with 9 points
    // is fine, one with 10 has filled up. This has to be read before addInvalidPoint. With an
    // array the fixed block's fill does not matter.
    const bool ok = buffer->m_array != ZV_NULL || buffer->m_numStored < buffer->m_capacity;
    buffer->addInvalidPoint();
    return ok;
}

namespace
{
    /// A corridor edge as the pull without width reads it: 48 bytes, the portal's world ends (w 0) first.
    struct NarrowEdge
    {
        zvVector4f m_a;
        zvVector4f m_b;
        // Global key of the face across the edge. The last edge's far face is where the goal is
        // projected.
        zvaiPackedKey m_farFace;
        /// The one side visited when the portal shares a mesh vertex with the one before; -1 both.
        zvInt32 m_onlySide;
        /// The edge before and its opposite disagree on being external (reported where the sides are chosen).
        zvInt32 m_previousMismatch;
        zvInt32 m_padding;
    };
    static_assert(sizeof(NarrowEdge) == 48, "two points and a 16-byte tail");

    struct NarrowVertex
    {
        /// Portal ends have w 0; the start and goal keep the caller's points as given.
        zvVector4f m_position;
        /// Corridor edge of the portal it lies on; -1 the start, the corridor's length the goal.
        zvInt32 m_index;
        zvInt32 m_side;
        zvInt32 m_padding[2];
    };

    /// The funnel of zvaiStringPulling at radius 0 without user edges: nothing is offset, nothing is close and no
    /// portal point depends on the funnel, so a vertex is its point, its edge and its side, the funnel is one
    /// array filled from the middle, and every test reads as the puller's does on the same values.
    class NarrowPuller
    {
    public:
        // The edge records and the funnel's storage belong to the caller and must live until pull
        // has returned. edges holds one filled record per corridor edge, and funnel at least twice
        // the corridor's length plus 5 entries.
        NarrowPuller(zvaiSectionAccessor& accessor, int numLoaded, const zvArrayBase<zvaiPackedKey>& edgeKeys,
                     const NarrowEdge* edges, NarrowVertex* funnel, zvaiPackedKey startFaceKey,
                     const zvVector4f& startPoint, const zvVector4f& goalPoint, bool projected, bool computeNormals,
                     const zvVector4f& up, const zvVector4f& startNormal, zvaiPathPointBuffer* buffer)
            : m_accessor(accessor), m_numLoaded(numLoaded), m_edgeKeys(edgeKeys), m_edges(edges), m_funnel(funnel),
              m_pathLength(edgeKeys.getSize()), m_startFaceKey(startFaceKey), m_up(up), m_startNormal(startNormal),
              m_buffer(buffer), m_projected(projected), m_computeNormals(computeNormals)
        {
            m_start.m_position = startPoint;
            m_start.m_index = -1;
            m_start.m_side = zvaiStringPulling::SIDE_NONE;
            m_goal.m_position = goalPoint;
            m_goal.m_index = m_pathLength;
            m_goal.m_side = zvaiStringPulling::SIDE_NONE;
        }

        // The same pass as zvaiStringPulling::stringPull: both sides of the first portal, left
        // first, then the sides portalOrder names, up to the goal at index m_pathLength. The edges
        // must have been checked before, since nothing in here can fail on a key.
        void pull()
        {
            if (m_pathLength == 0)
            {
                addSegment(m_start, m_goal);
                return;
            }
            // Each side gets at most one vertex a portal: room for a corridor's worth on either side of the start.
            m_front = m_back = m_apex = m_pathLength + 2;
            // For 3 portals the array has 11 slots and the start sits in slot 5. The left chain
            // grows down and the right one, which also takes the goal, grows up by at most 4, to
            // slot 9.
            m_funnel[m_apex] = m_start;
            int order[2] = {zvaiStringPulling::SIDE_LEFT, zvaiStringPulling::SIDE_RIGHT};
            int numSides = 2;
            for (int d = 0; d <= m_pathLength; ++d)
            {
                if (d > 0)
                {
                    numSides = portalOrder(d, order);
                }
                for (int k = 0; k < numSides; ++k)
                {
                    if (visitPortal(d, order[k]))
                    {
                        return;
                    }
                }
            }
        }

    private:
        // Has to agree with zvaiStringPulling::isLeftOf down to how it treats points in line, so
        // that a corridor gives the same corners through either class.
        ZV_FORCE_INLINE bool isLeftOf(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c) const
        {
            zvVector4f ab;
            ab.setSub(b, a);
            zvVector4f ac;
            ac.setSub(c, a);
            zvVector4f n;
            n.setCross(ab, ac);
            return n.dot<3>(m_up).getReal() > 0.0f;
        }

        ZV_FORCE_INLINE zvVector4f horizontal(const zvVector4f& v) const
        {
            zvVector4f out;
            out.setSubMul(v, m_up, v.dot<3>(m_up));
            return withW(out, 0.0f);
        }

        // The shared vertex test was done while the edges were read and left its answer in
        // m_onlySide, so just the distances remain. Ties go to the right, as in the puller.
        ZV_FORCE_INLINE int portalOrder(int d, int order[2])
        {
            if (d >= m_pathLength)
            {
                order[0] = zvaiStringPulling::SIDE_RIGHT;
                return 1;
            }
            const NarrowEdge& pe = m_edges[d];
            ZV_ASSERT(0x5A1C0E3E, !pe.m_previousMismatch, "incomingEdge.isExternal() == oppositeEdge.isExternal()");
            if (pe.m_onlySide >= 0)
            {
                order[0] = pe.m_onlySide;
                return 1;
            }
            const zvVector4f& apex = m_funnel[m_apex].m_position;
            const zvReal right = pe.m_a.distanceToSquared(apex).getReal();
            const zvReal left = pe.m_b.distanceToSquared(apex).getReal();
            order[0] = left < right ? zvaiStringPulling::SIDE_LEFT : zvaiStringPulling::SIDE_RIGHT;
            order[1] = 1 - order[0];
            return 2;
        }

        // The puller's test with the offsets left out, since they are zero: q must lie outside the
        // line from j to dv, and if it also lies behind dv, the chain's last step must not run
        // against the portal before.
        ZV_FORCE_INLINE bool narrowingTest(int d, const NarrowVertex& j, const NarrowVertex& dv,
                                           const NarrowVertex& q) const
        {
            zvVector4f v;
            v.setSub(dv.m_position, j.m_position);
            zvVector4f g;
            g.setCross(m_up, v);
            if (dv.m_side != zvaiStringPulling::SIDE_LEFT)
            {
                g.setNeg<4>(g);
            }
            const bool side = dv.m_side == zvaiStringPulling::SIDE_LEFT;
            if (isLeftOf(j.m_position, dv.m_position, q.m_position) != side)
            {
                return false;
            }
            zvVector4f ahead;
            ahead.setAdd(dv.m_position, g);
            if (d <= 0 || isLeftOf(dv.m_position, ahead, q.m_position) != side)
            {
                return true;
            }
            const NarrowEdge& prev = m_edges[d - 1];
            zvVector4f dir;
            dir.setSub(side ? prev.m_a : prev.m_b, side ? prev.m_b : prev.m_a);
            const zvVector4f hd = horizontal(dir);
            const zvVector4f hv = horizontal(v);
            const zvReal norms = std::sqrt(hd.lengthSquared<3>().getReal() * hv.lengthSquared<3>().getReal());
            return !(norms > 0.0f && hd.dot<3>(hv).getReal() <= -0.001f * norms);
        }

        // Same three conditions as zvaiStringPulling::isBeyond: r towards its own side, q strictly
        // nearer to p than r, and q past the line from p to r.
        bool isBeyond(int d, const NarrowVertex& p, const NarrowVertex& r, const NarrowVertex& q) const
        {
            zvVector4f pr;
            pr.setSub(r.m_position, p.m_position);
            const zvVector4f hpr = horizontal(pr);
            const bool left = r.m_side == zvaiStringPulling::SIDE_LEFT;
            if (d > 0)
            {
                const NarrowEdge& prev = m_edges[d - 1];
                zvVector4f dir;
                dir.setSub(prev.m_b, prev.m_a);
                const zvReal along = horizontal(dir).dot<3>(hpr).getReal();
                if (left ? along <= 0.0f : along > 0.0f)
                {
                    return false;
                }
            }
            zvVector4f pq;
            pq.setSub(q.m_position, p.m_position);
            if (horizontal(pq).lengthSquared<3>().getReal() >= hpr.lengthSquared<3>().getReal())
            {
                return false;
            }
            return isLeftOf(p.m_position, r.m_position, q.m_position) != left;
        }

        /// One side of portal d; true once the goal has been output.
        bool visitPortal(int d, int side)
        {
            const bool isGoal = d >= m_pathLength;
            const bool leftSide = side == zvaiStringPulling::SIDE_LEFT;
            NarrowVertex made = m_goal;
            if (!isGoal)
            {
                made.m_position = leftSide ? m_edges[d].m_b : m_edges[d].m_a;
                made.m_index = d;
                made.m_side = side;
            }
            // The left chain lies below the apex and the right one above it, so one step towards
            // the apex is up for the left and down for the right. Stepping on from the apex leads
            // into the opposite chain.
            const int step = leftSide ? 1 : -1;
            for (;;)
            {
                const int e = leftSide ? m_front : m_back;
                const int f = e + step;
                // A point at the side's end adds no corner.
                if (!isGoal && made.m_position.distanceToSquared(m_funnel[e].m_position).getReal() <
                                   s_sameCornerDistance * s_sameCornerDistance)
                {
                    return false;
                }
                bool accept;
                // Past the other end of the used range: the funnel has a single vertex and any
                // point may follow it.
                if (leftSide ? f > m_back : f < m_front)
                {
                    accept = true;
                }
                else
                {
                    const bool onChain = e != m_apex;
                    const NarrowVertex& dv = m_funnel[onChain ? e : f];
                    const NarrowVertex& j = m_funnel[onChain ? f : e];
                    if (side == dv.m_side)
                    {
                        accept = narrowingTest(d, j, dv, made);
                    }
                    else
                    {
                        accept = isLeftOf(j.m_position, dv.m_position, made.m_position) == leftSide;
                    }
                }
                if (accept)
                {
                    push(leftSide, made);
                    if (isGoal)
                    {
                        outputGoalChain();
                        return true;
                    }
                    return false;
                }
                const bool wasApex = e == m_apex;
                // Taken by value, because push below writes into the slot that the pop has just
                // freed.
                const NarrowVertex p = m_funnel[e];
                if (leftSide)
                {
                    ++m_front;
                }
                else
                {
                    --m_back;
                }
                if (wasApex)
                {
                    const NarrowVertex& r = m_funnel[f];
                    // r may stay a reference: the push fills the slot of the old apex next to it
                    // and leaves r where it is, as the first corner of the opposite chain.
                    if (isBeyond(d, p, r, made))
                    {
                        addSegment(p, made);
                        push(leftSide, made);
                        m_apex = leftSide ? m_front : m_back;
                        return isGoal;
                    }
                    addSegment(p, r);
                    // The apex moves on to r, which is now the end on this side as well, and the
                    // candidate is tried again from there.
                    m_apex = f;
                }
            }
        }

        // Writes into the slot just outside the range. There is no bounds test; the room made in
        // pullWithoutWidth covers one vertex per portal and the goal.
        ZV_FORCE_INLINE void push(bool leftSide, const NarrowVertex& v)
        {
            if (leftSide)
            {
                m_funnel[--m_front] = v;
            }
            else
            {
                m_funnel[++m_back] = v;
            }
        }

        // The goal was pushed on the right, so it sits at m_back and the chain from the apex up to
        // it is the rest of the path.
        void outputGoalChain()
        {
            for (int i = m_apex; i < m_back; ++i)
            {
                addSegment(m_funnel[i], m_funnel[i + 1]);
            }
        }

        bool loaded(zvaiPackedKey key) const
        {
            const int section = int(key >> 22);
            return key != ZVAI_INVALID_PACKED_KEY && section >= 0 && section < m_numLoaded &&
                   m_accessor.m_instanceInfos[section].m_instancePtr != ZV_NULL;
        }

        // The normal of the face beyond edge i, worked out when a point is written and not for the
        // whole corridor. up stands in when normals are not wanted or the face's section is not
        // loaded. Moves the accessor to that face's section.
        void farNormal(int i, zvVector4f& out)
        {
            out = m_up;
            const zvaiPackedKey face = m_edges[i].m_farFace;
            if (m_computeNormals && loaded(face))
            {
                m_accessor.setSection(int(face >> 22));
                zvaiNavMeshUtils::calcFaceNormalWorld(*m_accessor.getInstance(), int(zvaiGetIndexFromPacked(face)),
                                                      out);
            }
        }

        /// Only the start and the goal move onto their faces: a corner without width is on its edge already.
        void project(int index, zvVector4f& p)
        {
            if (!m_projected)
            {
                return;
            }
            zvaiPackedKey faceKey = m_startFaceKey;
            if (index >= m_pathLength)
            {
                if (m_pathLength > 0)
                {
                    faceKey = m_edges[m_pathLength - 1].m_farFace;
                }
            }
            else if (index >= 0)
            {
                return;
            }
            ZV_ASSERT(0x5A1C0E34, faceKey != ZVAI_INVALID_PACKED_KEY,
                      "lastI != -1 || specificFaceKey != ZVAI_INVALID_PACKED_KEY");
            if (faceKey != ZVAI_INVALID_PACKED_KEY)
            {
                zvaiPathProjectionUtil::projectPointOntoFace(m_accessor, m_up, faceKey, p);
            }
        }

        // Chooses section and normal by index in the way the puller's outputVertex does. User data
        // is 0 throughout, as pullWithoutWidth turns away a corridor with a user edge.
        void outputVertex(int index, const zvVector4f& position, zvUint8 flags)
        {
            zvaiPackedKey sectionKey = m_startFaceKey;
            zvVector4f normal = m_startNormal;
            if (m_pathLength > 0 && index >= m_pathLength)
            {
                sectionKey = m_edges[m_pathLength - 1].m_farFace;
                farNormal(m_pathLength - 1, normal);
            }
            else if (index >= 0 && index < m_pathLength)
            {
                farNormal(index, normal);
                sectionKey = m_edgeKeys[index];
            }
            m_buffer->addPoint(withW(position, 0.0f), normal, int(sectionKey >> 22), 0u, flags);
        }

        // Writes start, crossings and end, with the shared corner of two stretches appearing as
        // the end of one and the start of the next. The crossings are computed from the points
        // before projection, so they do not depend on the heights the projection gives.
        void addSegment(const NarrowVertex& from, const NarrowVertex& to)
        {
            zvVector4f a = from.m_position;
            zvVector4f b = to.m_position;
            project(from.m_index, a);
            project(to.m_index, b);
            outputVertex(from.m_index, a, zvaiPath::EDGE_TYPE_SEGMENT_START);
            if (m_projected)
            {
                // Four edges' crossings at a time, each lane with edgeCrossing's bits; the last group repeats its
                // last edge in the lanes it lacks. A segment spans many edges of a corridor of small faces.
                const int last = zvMin2(to.m_index, m_pathLength - 1);
                for (int first = from.m_index + 1; first <= last; first += 4)
                {
                    // With 2 edges left the lanes hold first, first + 1, first + 1 and first + 1,
                    // and the mask below is 3, which keeps the two real ones.
                    const int count = zvMin2(4, last + 1 - first);
                    const NarrowEdge& e0 = m_edges[first];
                    const NarrowEdge& e1 = m_edges[first + zvMin2(1, count - 1)];
                    const NarrowEdge& e2 = m_edges[first + zvMin2(2, count - 1)];
                    const NarrowEdge& e3 = m_edges[first + count - 1];
                    FourPoints p;
                    int crossed = edgeCrossings4(transposed(e0.m_a, e1.m_a, e2.m_a, e3.m_a),
                                                 transposed(e0.m_b, e1.m_b, e2.m_b, e3.m_b), from.m_position,
                                                 to.m_position, m_up, p);
                    // Lanes past count repeat the last edge: their bits go.
                    crossed &= (1 << count) - 1;
                    if (crossed != 0)
                    {
                        alignas(16) float x[4], y[4], z[4];
                        _mm_store_ps(x, p.m_x);
                        _mm_store_ps(y, p.m_y);
                        _mm_store_ps(z, p.m_z);
                        // The shift drops the bit just handled, so the loop ends with the last
                        // crossing, and the points come out in corridor order.
                        for (int j = 0; crossed != 0; ++j, crossed >>= 1)
                        {
                            if (crossed & 1)
                            {
                                outputVertex(first + j, zvVector4f(x[j], y[j], z[j], 0.0f), 0);
                            }
                        }
                    }
                }
            }
            outputVertex(to.m_index, b, zvaiPath::EDGE_TYPE_SEGMENT_END);
        }

        zvaiSectionAccessor& m_accessor;
        int m_numLoaded;
        const zvArrayBase<zvaiPackedKey>& m_edgeKeys;
        const NarrowEdge* m_edges;
        NarrowVertex* m_funnel;
        int m_pathLength;
        // The used range of the funnel. Between visits m_front is at most m_apex and m_apex at
        // most m_back; the left chain runs from m_apex down to m_front, the right one up to
        // m_back. pull sets all three.
        int m_front = 0;
        int m_back = 0;
        int m_apex = 0;
        zvaiPackedKey m_startFaceKey;
        NarrowVertex m_start;
        NarrowVertex m_goal;
        zvVector4f m_up;
        zvVector4f m_startNormal;
        zvaiPathPointBuffer* m_buffer;
        bool m_projected;
        bool m_computeNormals;
    };
} // namespace

// Returns whether this route has dealt with the corridor, and the path's own success goes into
// resultOut. A return of false, for a refused block or a user edge, means nothing was written and
// the full puller has to take over; after a refused block resultOut is not set. True with
// resultOut false stands for a corridor that cannot be read or a block that filled up.
bool zvaiStringPulling::pullWithoutWidth(zvaiSectionAccessor* accessor, int numSections,
                                         const zvArrayBase<zvaiPackedKey>& edgeKeys, zvaiPackedKey startFaceKey,
                                         const zvVector4f& startPoint, const zvVector4f& goalPoint, bool projected,
                                         bool computeNormals, const zvVector4f& up, zvaiPathPointBuffer* buffer,
                                         bool& resultOut)
{
    const int pathLength = edgeKeys.getSize();
    zvLocalArray<NarrowEdge> edges(pathLength);
    zvLocalArray<NarrowVertex> funnel(pathLength > 0 ? 2 * pathLength + 5 : 0);
    // The local arrays may come without the room asked for, so a second, exact request is made
    // before giving up.
    if (pathLength > 0 &&
        ((edges.getCapacity() < pathLength && edges.reserveExactly(pathLength).isFailure()) ||
         (funnel.getCapacity() < 2 * pathLength + 5 && funnel.reserveExactly(2 * pathLength + 5).isFailure())))
    {
        return false;
    }
    // The checks of cacheMeshData, in its order, up to the first user edge: a corridor that cannot be read writes
    // nothing and reports as the puller does.
    const int numLoaded = zvMin2(numSections, int(ZVAI_MAX_NUM_SECTIONS));
    auto loaded = [&](zvaiPackedKey key)
    {
        const int section = int(key >> 22);
        return key != ZVAI_INVALID_PACKED_KEY && section >= 0 && section < numLoaded &&
               accessor->m_instanceInfos[section].m_instancePtr != ZV_NULL;
    };
    // Set before the first check, so each early return of true below reports a failed path.
    resultOut = false;
    if (!loaded(startFaceKey))
    {
        ZV_ASSERT(0x5A1C0E30, false, "thisRuntimeId >= 0 && thisRuntimeId < (int) ZVAI_MAX_NUM_SECTIONS");
        return true;
    }
    zvVector4f startNormal = up;
    if (computeNormals)
    {
        accessor->setSection(int(startFaceKey >> 22));
        zvaiNavMeshUtils::calcFaceNormalWorld(*accessor->getInstance(), int(zvaiGetIndexFromPacked(startFaceKey)),
                                              startNormal);
    }
    NarrowEdge* out = edges.begin();
    zvaiPackedKey faceKey = startFaceKey;
    // The opposite of the edge before, when the portals compare by mesh vertex (same section, no user edge).
    bool chained = false;
    zvInt32 oppositeA = 0;
    zvInt32 oppositeB = 0;
    bool mismatch = false;
    for (int i = 0; i < pathLength; ++i)
    {
        const zvaiPackedKey key = edgeKeys[i];
        if (!loaded(key) ||
            zvaiGetIndexFromPacked(key) >= zvUint32(accessor->m_instanceInfos[key >> 22].m_instancePtr->getNumEdges()))
        {
            ZV_ASSERT(0x5A1C0E31, false, "thisRuntimeId >= 0 && thisRuntimeId < (int) ZVAI_MAX_NUM_SECTIONS");
            return true;
        }
        const int section = int(key >> 22);
        const zvaiNavMesh::Edge& edge = accessor->getEdgeByKey(key);
        if (edge.isUserEdge())
        {
            // The ends of a user edge depend on the state of the funnel, which the records here
            // cannot express. No point has been written so far, so the caller can start over with
            // the full puller.
            return false;
        }
        ZV_ASSERT(0x5A1C0E32, (key >> 22) == (faceKey >> 22),
                  "zvaiGetRuntimeIdFromPacked(incomingEdgeKey) == zvaiGetRuntimeIdFromPacked(faceKey)");
        NarrowEdge& ne = out[i];
        const zvaiNavMeshInstance* instance = accessor->getInstance();
        zvVector4f a, b;
        instance->getVertexPositionWorld(edge.m_a, a);
        instance->getVertexPositionWorld(edge.m_b, b);
        ne.m_a = withW(a, 0.0f);
        ne.m_b = withW(b, 0.0f);
        ne.m_onlySide = -1;
        ne.m_previousMismatch = mismatch ? 1 : 0;
        ne.m_padding = 0;
        // Finds the portal ends that stay the same from one edge to the next. If the opposite of
        // the edge before is 7 to 4, a next edge 9 to 7 has its left end in common and gets the
        // right side only, and an edge 4 to 9 gets the left side only.
        if (chained)
        {
            if (edge.m_b == oppositeA)
            {
                ne.m_onlySide = SIDE_RIGHT;
            }
            else if (edge.m_a == oppositeB)
            {
                ne.m_onlySide = SIDE_LEFT;
            }
        }
        const zvaiPackedKey oppositeKey = zvaiGlobalOppositeKey(edge, edge.m_oppositeEdge, section);
        // Tested for the last edge as well, although its opposite is not read, so that this route
        // refuses the same corridors as cacheMeshData.
        if (!loaded(oppositeKey))
        {
            ZV_ASSERT(0x5A1C0E33, false, "key != ZVAI_INVALID_PACKED_KEY");
            return true;
        }
        ne.m_farFace = zvaiGlobalOppositeKey(edge, edge.m_oppositeFace, section);
        faceKey = ne.m_farFace;
        if (i + 1 < pathLength)
        {
            const zvaiNavMesh::Edge& opposite = accessor->getEdgeByKey(oppositeKey);
            mismatch = edge.isExternal() != opposite.isExternal();
            // Vertex indices of different sections cannot be compared, so an external edge breaks
            // the chain and the portal after it gets both of its sides visited.
            chained = !edge.isExternal();
            oppositeA = opposite.m_a;
            oppositeB = opposite.m_b;
        }
    }
    NarrowPuller puller(*accessor, numLoaded, edgeKeys, out, funnel.begin(), startFaceKey, startPoint, goalPoint,
                        projected, computeNormals, up, startNormal, buffer);
    // Everything the pull reads has been checked by now, which is why points may go straight into
    // the buffer.
    puller.pull();
    resultOut = buffer->m_array != ZV_NULL || buffer->m_numStored < buffer->m_capacity;
    buffer->addInvalidPoint();
    return true;
}

// Runs the funnel over the corridor and writes the path, and is meant for one call per object, as
// the points go straight to the buffer. The start enters first and is the apex; portal 0 gets both
// sides, left first, later portals those that portalOrder names. The round with d equal to the
// corridor's length brings in the goal. A corridor without edges becomes one segment.
bool zvaiStringPulling::stringPull()
{
    if (!m_valid)
    {
        return false;
    }
    if (m_pathLength == 0)
    {
        addSegment(makeStart(), makeGoal());
        return finish();
    }
    m_funnel.clear();
    // Every vertex the pass pushes fits: a refused block fails the path before anything is written.
    if (m_funnel.m_data.reserve(2 * m_pathLength + 4).isFailure())
    {
        return false;
    }
    m_funnel.push(SIDE_RIGHT, makeStart());
    int order[2] = {SIDE_LEFT, SIDE_RIGHT};
    int numSides = 2;
    for (int d = 0; d <= m_pathLength; ++d)
    {
        if (d > 0)
        {
            // Asked after the portal before has been fully visited, since the order depends on
            // where the apex now stands.
            numSides = portalOrder(d, order);
        }
        for (int k = 0; k < numSides; ++k)
        {
            if (visitPortal(d, order[k]))
            {
                return finish();
            }
        }
    }
    return finish();
}

bool zvaiStringPulling::finish()
{
    if (!m_valid)
    {
        return false;
    }
    // One slot must still be free for the invalid point that closes the path, so a block filled to
    // its capacity counts as a failure. With an array present the block's fill is not looked at.
    // The value has to be taken before the closing point is added.
    const bool ok = m_buffer->m_array != ZV_NULL || m_buffer->m_numStored < m_buffer->m_capacity;
    m_buffer->addInvalidPoint();
    return ok;
}

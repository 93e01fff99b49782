/*
 * Answers support, box and ray queries for the hull of a point set. Points are stored four to a
 * block, as separate x, y and z lanes, so that SSE handles four at once; the id of a point is 4 *
 * block + lane, and support results carry it in w. copyVertexData fills the blocks and derives the
 * box without the radius. Rays are clipped against the plane equations when there are at least
 * four, otherwise an iterative cast runs on the vertices behind a cheap box test. Planes are
 * optional, and sortPlaneEquations can put them in the face order of a connectivity.
 */
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesShape.h>

#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesConnectivity.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Rigidsim/Collide/Shape/zvpShapeBufferStorage.h>
#include <Common/Base/Types/Geometry/Sphere/zvSphere.h>
#include <Common/Base/Math/Vector/zvVector4Util.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/Allocator/Lifo/zvLifoAllocator.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Geometry/Internal/Algorithms/Gsk/zvcdGsk.h>

#include <cstring>
#include <limits>

static_assert(sizeof(zvpConvexVerticesShape) <= sizeof(zvpShapeBufferStorage),
              "a convex vertices shape must fit zvpShapeBufferStorage");
static_assert(sizeof(zvpConvexVerticesShape) == 112, "zvpConvexVerticesShape layout (64-bit)");

namespace
{
    // Takes a where the mask lane is all ones and b where it is zero. The blend is bitwise, so the
    // mask must come from a compare.
    ZV_FORCE_INLINE __m128 selectPs(__m128 mask, __m128 a, __m128 b)
    {
        return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
    }
    ZV_FORCE_INLINE __m128i selectEpi(__m128 mask, __m128i a, __m128i b)
    {
        const __m128i m = _mm_castps_si128(mask);
        return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
    }

    ZV_FORCE_INLINE __m128 dotBlock(const zvFourTransposedPoints& b, __m128 dx, __m128 dy, __m128 dz)
    {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(b.m_vertices[0].m_quad, dx), _mm_mul_ps(b.m_vertices[1].m_quad, dy)),
                          _mm_mul_ps(b.m_vertices[2].m_quad, dz));
    }

    /// Per lane: the largest dot product so far and the id of the first vertex that gave it.
    struct BestLanes
    {
        ZV_FORCE_INLINE void init(__m128 dots, int block)
        {
            m_best = dots;
            m_ids = _mm_add_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(4 * block));
        }
        // The compare is strict, so an equal value in a later block does not displace the earlier
        // id. A NaN compares false and changes nothing.
        ZV_FORCE_INLINE void update(__m128 dots, int block)
        {
            const __m128 better = _mm_cmpgt_ps(dots, m_best);
            m_best = selectPs(better, dots, m_best);
            m_ids = selectEpi(better, _mm_add_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(4 * block)), m_ids);
        }
        // Accumulators see blocks out of order, so ties need the id compare here; update gets by
        // without it because its blocks come in rising order.
        ZV_FORCE_INLINE void merge(const BestLanes& o)
        {
            const __m128 tie =
                _mm_and_ps(_mm_cmpeq_ps(o.m_best, m_best), _mm_castsi128_ps(_mm_cmplt_epi32(o.m_ids, m_ids)));
            const __m128 take = _mm_or_ps(_mm_cmpgt_ps(o.m_best, m_best), tie);
            m_best = selectPs(take, o.m_best, m_best);
            m_ids = selectEpi(take, o.m_ids, m_ids);
        }
        __m128 m_best;
        __m128i m_ids;
    };

    // Swaps neighbours, then halves, so that each lane ends with the maximum: (1, 5, 2, 4) becomes
    // (5, 5, 4, 4) and then (5, 5, 5, 5). The full vector lets the caller compare against it lane
    // by lane.
    ZV_FORCE_INLINE __m128 horizontalMaxPs(__m128 v)
    {
        const __m128 a = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
        return _mm_max_ps(a, _mm_shuffle_ps(a, a, _MM_SHUFFLE(1, 0, 3, 2)));
    }
    ZV_FORCE_INLINE __m128 horizontalMinPs(__m128 v)
    {
        const __m128 a = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
        return _mm_min_ps(a, _mm_shuffle_ps(a, a, _MM_SHUFFLE(1, 0, 3, 2)));
    }

    ZV_FORCE_INLINE int laneOf(__m128i v, int lane)
    {
        // The lane is known only at run time, while the SSE extract instructions want a constant,
        // hence the way through memory.
        alignas(16) int a[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(a), v);
        return a[lane];
    }

    /// Reads a float triple at p; p need not be aligned.
    ZV_FORCE_INLINE zvVector4f loadFloat3(const char* p)
    {
        // Exactly twelve bytes are read, so the last point of a tightly packed array is not
        // overrun.
        zvFloat32 f[3];
        std::memcpy(f, p, sizeof(f));
        return zvVector4f(f[0], f[1], f[2], 0.0f);
    }

    /// Replaces the elements of a by the n planes at src; new storage of exactly
    /// n elements when the capacity is short.
    void copyPlanes(zvArray<zvVector4f>& a, const zvVector4f* src, int n)
    {
        n = zvMax2(n, 0);
        if (a.getCapacity() < n)
        {
            a.clearAndDeallocate();
            a.reserveExactly(n);
        }
        // If the reservation fell short, only the planes that fit are kept, and the size never
        // passes the capacity.
        const int m = zvMin2(n, a.getCapacity());
        a.setSizeUnchecked(m);
        if (m > 0 && a.begin() != src)
        {
            std::memmove(static_cast<void*>(a.begin()), src, size_t(m) * sizeof(zvVector4f));
        }
    }
} // namespace

zvpConvexVerticesShape::zvpConvexVerticesShape(zvReal radius)
    : zvpConvexShape(zvcdShapeType::CONVEX_VERTICES, radius), m_numVertices(0), m_useSpuBuffer(false),
      m_connectivity(ZV_NULL)
{
    m_aabbHalfExtents.setZero();
    m_aabbCenter.setZero();
}

// The stride is in bytes, so points may sit inside larger records. The vertices and planes are
// copied, and the planes are not checked against the vertices here.
zvpConvexVerticesShape::zvpConvexVerticesShape(const zvStridedVertices& vertices,
                                               const zvArrayBase<zvVector4f>& planeEquations, zvReal radius)
    : zvpConvexVerticesShape(radius)
{
    ZV_ASSERT(0x393378da, (vertices.m_striding & 3) == 0, "vertsIn.m_striding is not a multiple of zvSizeOf(float).");
    const int numPlanes = planeEquations.getSize();
    ZV_ASSERT(0x393378db, numPlanes == 0 || numPlanes >= 4,
              "Where plane equations are provided, at least 4 are required.");
    copyPlanes(m_planeEquations, planeEquations.begin(), numPlanes);
    copyVertexData(vertices.m_vertices, vertices.m_striding, vertices.m_numVertices);
}

// Uses the caller's arrays in place, so they have to outlive their use by the shape. Five vertices
// are taken as two blocks, and the caller also has to fill the three spare lanes, because the
// support search looks at whole blocks.
zvpConvexVerticesShape::zvpConvexVerticesShape(zvFourTransposedPoints* rotatedVertices, int numVertices,
                                               zvVector4f* planes, int numPlanes, const zvAabb& aabb, zvReal radius)
    : zvpConvexVerticesShape(radius)
{
    if (rotatedVertices != ZV_NULL && numVertices > 0)
    {
        const int numBlocks = (numVertices + 3) / 4;
        m_rotatedVertices.setDataUserFree(rotatedVertices, numBlocks, numBlocks);
        m_numVertices = numVertices;
    }
    if (planes != ZV_NULL && numPlanes > 0)
    {
        m_planeEquations.setDataUserFree(planes, numPlanes, numPlanes);
    }

    bool valid = true;
    for (int i = 0; i < m_numVertices; ++i)
    {
        zvVector4f v;
        getVertex(i, v);
        for (int p = 0; p < m_planeEquations.getSize(); ++p)
        {
            // A point more than 0.1 in front of a plane means the two sets do not belong together.
            // This only warns; the shape is built regardless.
            if (m_planeEquations[p].dot4xyz1(v).getReal() > 0.1f)
            {
                valid = false;
                break;
            }
        }
    }
    ZV_WARN_IF(!valid, 0xad876bb4, "Vertices or planes are invalid");
    ZV_ASSERT(0x393378db, m_planeEquations.getSize() == 0 || m_planeEquations.getSize() >= 4,
              "Where plane equations are provided, at least 4 are required.");

    // The box is taken on trust and not recomputed from the points. It must leave the radius out,
    // since getAabb adds m_radius on top.
    m_aabbHalfExtents.setSub(aabb.m_max, aabb.m_min);
    m_aabbHalfExtents.mul(zvSimdReal(0.5f));
    m_aabbCenter.setAdd(aabb.m_max, aabb.m_min);
    m_aabbCenter.mul(zvSimdReal(0.5f));
}

zvpConvexVerticesShape::~zvpConvexVerticesShape()
{
    if (m_connectivity != ZV_NULL)
    {
        m_connectivity->removeReference();
    }
}

// The stored box leaves the radius out and the queries read m_radius when they run, so nothing
// else has to be derived again.
void zvpConvexVerticesShape::setRadius(zvReal radius)
{
    ZV_ASSERT(0x20b67de1, radius >= 0.0f, "zvpConvexShape should not have a negative radius");
    m_radius = radius;
}

namespace
{
    // The rare ends of the supporting vertex report from out of line, so its hot path keeps the vertex in
    // registers and needs no stack frame.
    [[gnu::cold, gnu::noinline]] void supportOfNoVertices(zvcdVertex& out)
    {
        ZV_ASSERT(0x4c5c7d57, false, "numVertexBatches > 0");
        out.setZero();
        out.setInt24W(0);
    }

    /// Ids past 24 bits (2^24 vertices or more) assert in setInt24W.
    [[gnu::cold, gnu::noinline]] void storeWithWideId(zvcdVertex v, int id, zvcdVertex& out)
    {
        v.setInt24W(id);
        out = v;
    }

    /// (x, y, z, 0) of vertex id of the transposed blocks.
    ZV_FORCE_INLINE __m128 vertexOf(const zvFourTransposedPoints* blocks, int id)
    {
        // A block is twelve floats: four x, four y, four z. Id 6 is block 1, lane 2, so its floats
        // are 2, 6 and 10 of that block. The single loads clear their upper lanes, which is what
        // makes w zero.
        const zvFloat32* b = reinterpret_cast<const zvFloat32*>(&blocks[id >> 2]) + (id & 3);
        return _mm_movelh_ps(_mm_unpacklo_ps(_mm_load_ss(b), _mm_load_ss(b + 4)), _mm_load_ss(b + 8));
    }
} // namespace

// The id is not checked; callers must keep it below four times the number of blocks.
void zvpConvexVerticesShape::getVertex(int id, zvVector4f& out) const
{
    out.m_quad = vertexOf(m_rotatedVertices.begin(), id);
}

// Builds the blocks and the box from the points. The source must not be the shape's own blocks,
// since these are overwritten while the source is still being read.
void zvpConvexVerticesShape::copyVertexData(const zvFloat32* vertices, int strideInBytes, int numVertices)
{
    ZV_ASSERT(0x601f8f0d, numVertices > 0, "numVertices <=0! must be > 0");
    const int numBlocks = (numVertices + 3) / 4;
    if (numVertices <= 0 || vertices == ZV_NULL || m_rotatedVertices.reserve(numBlocks).isFailure())
    {
        // Nothing to build from: leave the shape without vertices rather than with a negative block count.
        m_numVertices = 0;
        m_rotatedVertices.clear();
        m_aabbHalfExtents.setZero();
        m_aabbCenter.setZero();
        return;
    }
    m_numVertices = numVertices;
    m_rotatedVertices.setSize(numBlocks);

    const char* base = reinterpret_cast<const char*>(vertices);
    zvAabb box;
    box.setEmpty();
    for (int k = 0; k < numBlocks; ++k)
    {
        zvVector4f p[4];
        for (int j = 0; j < 4; ++j)
        {
            // Spare lanes repeat the last point: five points give a second block of point 4 four
            // times. The copies change neither the box nor the support value, and as they tie with
            // the real point in a lower lane, their ids do not win the search.
            const int i = zvMin2(4 * k + j, numVertices - 1);
            p[j] = loadFloat3(base + zvLong(i) * strideInBytes);
            box.includePoint(p[j]);
        }
        m_rotatedVertices[k].set(p[0], p[1], p[2], p[3]);
    }
    m_aabbHalfExtents.setSub(box.m_max, box.m_min);
    m_aabbHalfExtents.mul(zvSimdReal(0.5f));
    m_aabbHalfExtents.zeroComponent3();
    m_aabbCenter.setAdd(box.m_max, box.m_min);
    m_aabbCenter.mul(zvSimdReal(0.5f));
    m_aabbCenter.zeroComponent3();
}

void zvpConvexVerticesShape::getOriginalVertices(zvArray<zvVector4f>& out) const
{
    const int numBlocks = m_rotatedVertices.getSize();
    const int n = zvMin2(m_numVertices, 4 * numBlocks);
    // Space for whole blocks is made first and cut afterwards: five vertices get eight slots, then
    // a size of five. A size that could not be reached gives an empty result.
    out.setSize(4 * numBlocks);
    if (n <= 0 || out.getSize() < 4 * numBlocks)
    {
        out.clear();
        return;
    }
    zvVector4Util::unpackTransposedVertices(m_rotatedVertices.begin(), n, out.begin());
    out.setSize(n);
}

// Turns the stored box instead of visiting the vertices, so the cost does not grow with their
// number but the result can be looser than the hull's own box. Half extents (2, 1, 1) turned by 90
// degrees about z become (1, 2, 1), and then the radius and the tolerance are added on each axis.
void zvpConvexVerticesShape::getAabb(const zvTransformf& t, zvReal tolerance, zvAabb& out) const
{
    const zvMatrix3f& r = t.getRotation();
    zvVector4f c;
    c.setRotatedDir(r, m_aabbCenter);
    c.add(t.m_translation);

    zvVector4f h, a;
    a.setAbs(r.m_col0);
    h.setMul(a, m_aabbHalfExtents.getX());
    a.setAbs(r.m_col1);
    h.addMul(a, m_aabbHalfExtents.getY());
    a.setAbs(r.m_col2);
    h.addMul(a, m_aabbHalfExtents.getZ());
    h.add(zvSimdReal(m_radius + tolerance));

    out.m_min.setSub(c, h);
    out.m_max.setAdd(c, h);
}

void zvpConvexVerticesShape::getSupportingVertex(const zvVector4f& direction, zvcdVertex& out) const
{
    const int numBlocks = m_rotatedVertices.getSize();
    if (ZV_UNLIKELY(numBlocks <= 0))
    {
        supportOfNoVertices(out);
        return;
    }
    const zvFourTransposedPoints* b = m_rotatedVertices.begin();
    const __m128 d = direction.m_quad;
    const __m128 dx = _mm_shuffle_ps(d, d, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 dy = _mm_shuffle_ps(d, d, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 dz = _mm_shuffle_ps(d, d, _MM_SHUFFLE(2, 2, 2, 2));

    // Four independent running maxima (blocks k mod 4) hide the compare latency.
    // Each keeps the first block with its lane's maximum; merging prefers the
    // larger value and, between equal ones, the lower id, so the result is that
    // of a single pass: equal values keep the earlier block.
    BestLanes acc[4];
    acc[0].init(dotBlock(b[0], dx, dy, dz), 0);
    int k = 1;
    // Below four blocks one accumulator does all the work, and the other three are neither set nor
    // merged.
    if (numBlocks >= 4)
    {
        for (int j = 1; j < 4; ++j)
        {
            acc[j].init(dotBlock(b[j], dx, dy, dz), j);
        }
        for (k = 4; k + 4 <= numBlocks; k += 4)
        {
            acc[0].update(dotBlock(b[k], dx, dy, dz), k);
            acc[1].update(dotBlock(b[k + 1], dx, dy, dz), k + 1);
            acc[2].update(dotBlock(b[k + 2], dx, dy, dz), k + 2);
            acc[3].update(dotBlock(b[k + 3], dx, dy, dz), k + 3);
        }
    }
    // Left-over blocks join the first accumulator: with six blocks it sees 0, 4 and 5, while the
    // others see 1, 2 and 3.
    for (; k < numBlocks; ++k)
    {
        acc[0].update(dotBlock(b[k], dx, dy, dz), k);
    }
    if (numBlocks >= 4)
    {
        acc[0].merge(acc[1]);
        acc[2].merge(acc[3]);
        acc[0].merge(acc[2]);
    }
    const __m128 best = acc[0].m_best;
    const __m128i bestIds = acc[0].m_ids;
    // Lowest lane among the equal maxima; lane 0 when nothing compares (a NaN direction).
    const int mask = _mm_movemask_ps(_mm_cmpeq_ps(best, horizontalMaxPs(best)));
    // Between lanes it is the lowest lane that wins, not the lowest id: if vertices 1 and 4 tie,
    // lane 0 gives 4. This is also what keeps the repeated points of the last block from being
    // chosen.
    const int lane = mask ? __builtin_ctz(unsigned(mask)) : 0;
    int id = laneOf(bestIds, lane);
    if (id >= m_numVertices && m_numVertices > 0)
    {
        // Only reachable when a caller filled the filler lanes with other points.
        id = m_numVertices - 1;
    }
    // Built in a local and stored once: the output may alias the direction.
    zvcdVertex v;
    v.m_quad = vertexOf(b, id);
    if (ZV_UNLIKELY(zvUint32(id) >> 24))
    {
        storeWithWideId(v, id, out);
        return;
    }
    // The id travels in w, where convertVertexIdsToVertices puts it as well, so a vertex from
    // either method has the same form.
    v.setInt24W(id & 0xFFFFFF);
    out = v;
}

void zvpConvexVerticesShape::convertVertexIdsToVertices(const zvpVertexId* ids, int numIds,
                                                        zvcdVertex* verticesOut) const
{
    const int numBlocks = m_rotatedVertices.getSize();
    for (int k = 0; k < numIds; ++k)
    {
        int id = ids[k];
        // The limit is the number of lanes, not of vertices: with five vertices the ids 5 to 7
        // still pass and give whatever the spare lanes hold. An id past the blocks falls back to
        // vertex 0 and is rewritten to 0, so that position and id still agree.
        const bool inside = id < 4 * numBlocks;
        ZV_ASSERT(0x4c5c7d58, inside, "vertex id " << id << " is past the vertices of the shape");
        zvVector4f v;
        if (inside)
        {
            getVertex(id, v);
        }
        else if (numBlocks > 0)
        {
            getVertex(0, v);
            id = 0;
        }
        else
        {
            v.setZero();
            id = 0;
        }
        verticesOut[k] = v;
        verticesOut[k].setInt24W(id);
    }
}

// This is the middle of the box, not the centre of mass; a dense cluster of points on one side
// does not pull it.
void zvpConvexVerticesShape::getCentre(zvVector4f& centreOut) const
{
    centreOut = m_aabbCenter;
}

int zvpConvexVerticesShape::getNumCollisionSpheres() const
{
    return m_numVertices;
}

// One sphere of the shape's radius sits on each vertex. The buffer needs room for
// getNumCollisionSpheres entries.
const zvSphere* zvpConvexVerticesShape::getCollisionSpheres(zvSphere* sphereBuffer) const
{
    const int n = zvMin2(m_numVertices, 4 * m_rotatedVertices.getSize());
    const zvSimdReal r(m_radius);
    for (int i = 0; i < n; ++i)
    {
        zvVector4f v;
        getVertex(i, v);
        v.setW(r);
        sphereBuffer[i].setPositionAndRadius(v);
    }
    return sphereBuffer;
}

// Counts the object alone; the vertex and plane arrays are not part of it, and the budget is left
// for the caller to compare.
int zvpConvexVerticesShape::calcSizeForSpu(const CalcSizeForSpuInput&, int) const
{
    return int(sizeof(*this));
}

void zvpConvexVerticesShape::getFirstVertex(zvVector4f& v) const
{
    const bool hasBlock = m_rotatedVertices.getSize() > 0;
    ZV_ASSERT(0x264718F3, hasBlock, "i >= 0 && i < m_size");
    if (!hasBlock)
    {
        v.setZero();
        return;
    }
    getVertex(0, v);
}

int zvpConvexVerticesShape::getObjectSize() const
{
    return int(sizeof(*this));
}

// Chooses the method by the number of planes. Both paths take the incoming m_hitFraction as the
// limit of the ray and write to the output only on a hit, so one output can be carried through
// several shapes to find the nearest.
bool zvpConvexVerticesShape::castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const
{
    if (m_planeEquations.getSize() > 0)
    {
        const bool enough = m_planeEquations.getSize() >= 4;
        ZV_ASSERT(0xeb015a17, enough, "Convex hull requires at least 4 planes.");
        if (enough)
        {
            ZV_TIMER_BEGIN("TtconvexVertCastRayPlaneEq");
            const bool hit = castRayPlanes(input, output);
            ZV_TIMER_END("Et");
            return hit;
        }
        // Too few planes to bound a hull: the vertices still do.
    }
    ZV_TIMER_BEGIN("TtconvexVertCastRayGSK");
    const bool hit = castRayGsk(input, output);
    ZV_TIMER_END();
    return hit;
}

// Clips the segment against all planes: the hit is the last plane entered, provided that no plane
// is left before it. Normals point outwards, so a distance of zero or more is outside. The planes
// are used as stored, without adding m_radius, and at least four are needed because they are read
// in fours.
bool zvpConvexVerticesShape::castRayPlanes(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const
{
    const int n = m_planeEquations.getSize();
    const zvVector4f* planes = m_planeEquations.begin();
    const zvSimdReal f(output.m_hitFraction);

    zvVector4f s = input.m_from, e;
    e.setSub(input.m_to, input.m_from);
    // The segment is shortened to the current limit, so fractions below are relative to the
    // shortened one and have to be scaled back at the end.
    e.mul(f);
    e.add(s);
    const __m128 sx = s.getX().m_real, sy = s.getY().m_real, sz = s.getZ().m_real;
    const __m128 ex = e.getX().m_real, ey = e.getY().m_real, ez = e.getZ().m_real;

    const __m128 zero = _mm_setzero_ps();
    // Both start values lie outside 0..1. If no plane is entered, which is the case for a start
    // inside the hull, the -1 survives and the cast reports a miss.
    __m128 bestEnter = _mm_set1_ps(-1.0f);
    __m128 bestLeave = _mm_set1_ps(2.0f);
    __m128i enterIds = _mm_setzero_si128();
    const __m128i laneIds = _mm_setr_epi32(0, 1, 2, 3);

    // One group of four planes; false when the segment lies outside one of them.
    auto clipGroup = [&](int start)
    {
        __m128 px = planes[start].m_quad, py = planes[start + 1].m_quad, pz = planes[start + 2].m_quad,
               pd = planes[start + 3].m_quad;
        // After this px, py, pz and pd each hold one component of four planes, so one pass gives
        // four distances.
        _MM_TRANSPOSE4_PS(px, py, pz, pd);
        const __m128 dS =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(px, sx), _mm_mul_ps(py, sy)), _mm_add_ps(_mm_mul_ps(pz, sz), pd));
        const __m128 dE =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(px, ex), _mm_mul_ps(py, ey)), _mm_add_ps(_mm_mul_ps(pz, ez), pd));
        const __m128 sOut = _mm_cmpge_ps(dS, zero);
        const __m128 eOut = _mm_cmpge_ps(dE, zero);
        // Both ends outside the same plane put the whole segment outside the hull, so the
        // remaining planes need no look.
        if (_mm_movemask_ps(_mm_and_ps(sOut, eOut)) != 0)
        {
            return false;
        }
        // With dS = 2 and dE = -2 the crossing is at 2 / 4 = 0.5. Where both distances are equal
        // the divisor is zero, but then both ends are on the same side and neither mask below
        // takes the lane.
        const __m128 t =
            _mm_mul_ps(dS, zvSseMath::quadReciprocal<ZV_ACCURACY_FAST, ZV_DIV_RESULT_ZERO>(_mm_sub_ps(dS, dE)));
        const __m128 entering = _mm_and_ps(_mm_andnot_ps(eOut, sOut), _mm_cmpgt_ps(t, bestEnter));
        const __m128 leaving = _mm_and_ps(_mm_andnot_ps(sOut, eOut), _mm_cmplt_ps(t, bestLeave));
        bestEnter = selectPs(entering, t, bestEnter);
        enterIds = selectEpi(entering, _mm_add_epi32(laneIds, _mm_set1_epi32(start)), enterIds);
        bestLeave = selectPs(leaving, t, bestLeave);
        return true;
    };
    // The last four planes first, then groups from the front; the overlap is seen twice, which does no harm.
    if (!clipGroup(n - 4))
    {
        return false;
    }
    for (int start = 0; start < n - 4; start += 4)
    {
        if (!clipGroup(start))
        {
            return false;
        }
    }

    const __m128 maxEnter = horizontalMaxPs(bestEnter);
    const __m128 minLeave = horizontalMinPs(bestLeave);
    const zvReal tEnter = _mm_cvtss_f32(maxEnter);
    // The negated form turns a NaN into a miss.
    if (!(tEnter >= 0.0f && tEnter <= _mm_cvtss_f32(minLeave)))
    {
        return false;
    }
    // Equal entering fractions in several lanes: the higher lane's plane.
    const int mask = _mm_movemask_ps(_mm_cmpeq_ps(bestEnter, maxEnter));
    // maxEnter is one of the lanes of bestEnter, so the mask has a bit set and the bit scan is
    // defined.
    const int lane = 31 - __builtin_clz(unsigned(mask));
    // Back to a fraction of the full ray: a crossing at 0.5 under a limit of 0.5 is 0.25.
    output.m_hitFraction = tEnter * f.getReal();
    // The whole plane is stored, so w of the normal holds the plane's distance term.
    output.m_normal = planes[laneOf(enterIds, lane)];
    output.setKey(ZV_INVALID_SHAPE_KEY);
    return true;
}

// Slab test that may only answer true when the ray surely misses; in any doubt it answers false
// and the full cast decides. The direction is the whole ray, and fraction is the part of it still
// of interest.
bool zvpConvexVerticesShape::missesBounds(const zvVector4f& from, const zvVector4f& direction, zvReal fraction) const
{
    // The iterative cast costs as much for a ray that passes the hull as for one that hits it; a ray that
    // stays clear of the vertices' box grown by the radius and a wide margin cannot hit. The margin covers
    // the cast's tolerance and the rounding of this test, which grows with the distances involved.
    zvVector4f scale;
    scale.setAbs(from);
    zvVector4f a;
    a.setAbs(m_aabbCenter);
    scale.add(a);
    scale.add(m_aabbHalfExtents);
    a.setAbs(direction);
    scale.add(a);
    const zvReal size = scale.horizontalMax<3>().getReal();
    // NaN or infinity anywhere: left to the cast.
    if (!(size < std::numeric_limits<float>::max()))
    {
        return false;
    }
    // With radius 0.05 and coordinates adding up to 100 the box grows by 0.05 + 0.01 + 0.01 = 0.07
    // on each side.
    const zvReal margin = m_radius + 0.01f + 1e-4f * size;
    zvVector4f lo, hi;
    lo.setSub(m_aabbCenter, m_aabbHalfExtents);
    lo.sub(zvSimdReal::fromFloat(margin));
    // From here the box is relative to the ray's start, so the sign of lo and hi tells whether the
    // start lies between the two faces.
    lo.sub(from);
    hi.setAdd(m_aabbCenter, m_aabbHalfExtents);
    hi.add(zvSimdReal::fromFloat(margin));
    hi.sub(from);
    // Zero direction components stay zero, so their slabs are 0 or +-infinity wide: the start decides.
    const __m128 d = direction.m_quad;
    const __m128 t1 = _mm_div_ps(lo.m_quad, d);
    const __m128 t2 = _mm_div_ps(hi.m_quad, d);
    const __m128 zero = _mm_setzero_ps();
    const __m128 parallel = _mm_cmpeq_ps(d, zero);
    const __m128 outside = _mm_or_ps(_mm_cmpgt_ps(lo.m_quad, zero), _mm_cmplt_ps(hi.m_quad, zero));
    // A ray that runs parallel to a pair of faces and starts outside them never gets in. The 7
    // keeps x, y and z and drops the meaningless w lane.
    if ((_mm_movemask_ps(_mm_and_ps(parallel, outside)) & 7) != 0)
    {
        return true;
    }
    // Parallel lanes give NaN or infinities here; they are masked to the whole line.
    const __m128 inf = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128 enter = _mm_or_ps(_mm_and_ps(parallel, _mm_sub_ps(zero, inf)),
                                   _mm_andnot_ps(parallel, _mm_min_ps(t1, t2)));
    const __m128 leave = _mm_or_ps(_mm_and_ps(parallel, inf), _mm_andnot_ps(parallel, _mm_max_ps(t1, t2)));
    // The ray is inside the box between the latest entry and the earliest exit, cut to
    // 0..fraction. Entries at 0.2 and 0.5 with exits at 0.4 and 0.7 give 0.5 > 0.4, a miss.
    const zvReal e = zvMax2(zvMax2(enter[0], enter[1]), zvMax2(enter[2], 0.0f));
    const zvReal l = zvMin2(zvMin2(leave[0], leave[1]), zvMin2(leave[2], fraction));
    return e > l;
}

// Casts against the vertices alone, with the radius around them. The spare lanes of the last block
// are not counted in n.
bool zvpConvexVerticesShape::castRayGsk(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const
{
    const int n = zvMin2(m_numVertices, 4 * m_rotatedVertices.getSize());
    if (n <= 0)
    {
        return false;
    }
    zvcdGsk::RayCastInput in;
    in.m_from = input.m_from;
    in.m_direction.setSub(input.m_to, input.m_from);
    if (missesBounds(in.m_from, in.m_direction, output.m_hitFraction))
    {
        return false;
    }
    // The ray is already in the shape's space, so no transform is left to apply.
    in.m_aTb.setIdentity();
    const zvReal widened = m_radius + 0.001f;
    // The second value is the square of the slightly widened radius: 0.05 gives 0.051 * 0.051 =
    // 0.002601.
    in.m_radiusAndTolerance.set(m_radius, widened * widened, 0.0f, 0.0f);
    zvcdGsk::RayCastOutput out;
    out.m_normal.setZero();
    // The cast starts from the hit fraction already found.
    out.m_fraction.setAll(output.m_hitFraction);
    if (!zvcdGsk::rayCastTransposedVertexShape(m_rotatedVertices.begin(), n, in, out))
    {
        return false;
    }
    output.m_normal = out.m_normal;
    output.m_hitFraction = out.m_fraction.getComponent<0>();
    output.setKey(ZV_INVALID_SHAPE_KEY);
    return true;
}

// Moves points and planes together in place. The order of both stays as it was, so vertex ids and
// a connectivity that matched before still match.
void zvpConvexVerticesShape::transformVerticesAndPlaneEquations(const zvTransformf& transform)
{
    const int n = zvMin2(getNumCollisionSpheres(), 4 * m_rotatedVertices.getSize());
    ZV_ASSERT(0xf0237abd, n >= 1, "At least one element required");
    if (n >= 1)
    {
        // The scratch space covers whole blocks, not just n points. The same byte count has to go
        // back to freeBlock, since the stack allocator releases in reverse order of allocation.
        const int bytes = 4 * m_rotatedVertices.getSize() * int(sizeof(zvVector4f));
        zvLifoAllocator& stack = zvMemoryRouter::getInstance().stack();
        zvVector4f* scratch = static_cast<zvVector4f*>(stack.allocateBlock(bytes));
        if (scratch == ZV_NULL)
        {
            // Leaving before the planes are touched keeps them in agreement with the unmoved
            // vertices.
            return;
        }
        zvVector4Util::unpackTransposedVertices(m_rotatedVertices.begin(), n, scratch);
        zvVector4Util::transformPoints(transform, scratch, n, scratch);
        // Packing the points anew also derives the box from their new positions, which is tighter
        // than turning the old box.
        copyVertexData(reinterpret_cast<const zvFloat32*>(scratch), int(sizeof(zvVector4f)), n);
        stack.freeBlock(scratch, bytes);
    }
    const zvMatrix3f& r = transform.getRotation();
    for (int i = 0; i < m_planeEquations.getSize(); ++i)
    {
        zvVector4f& p = m_planeEquations[i];
        zvVector4f rn;
        rn.setRotatedDir(r, p);
        // A point on the moved plane is R * x + t, so the distance term drops by the part of t
        // along the new normal: the plane x = 1, stored as (1, 0, 0, -1), moved by 3 along x
        // becomes (1, 0, 0, -4).
        const zvSimdReal d = p.getW() - rn.dot<3>(transform.m_translation);
        p.setXYZ_W(rn, d);
    }
}

// New planes arrive in any order, so with a connectivity attached they are sorted to its faces
// again. An empty array removes the planes and sends rays to the vertex cast.
void zvpConvexVerticesShape::setPlaneEquations(const zvArrayBase<zvVector4f>& planes)
{
    const int n = planes.getSize();
    ZV_ASSERT(0x393378db, n == 0 || n >= 4, "Where plane equations are provided, at least 4 are required.");
    copyPlanes(m_planeEquations, planes.begin(), n);
    if (m_connectivity != ZV_NULL)
    {
        ZV_ASSERT(0xddfe4534, m_planeEquations.getSize() >= m_connectivity->getNumFaces(),
                  "planes.getSize() >= m_connectivity->getNumFaces()");
        sortPlaneEquations();
    }
}

void zvpConvexVerticesShape::setConnectivity(zvpConvexVerticesConnectivity* connectivity, bool sortPlanes)
{
    if (connectivity != ZV_NULL)
    {
        // The new reference is taken before the old one is dropped, so setting the same object
        // again cannot destroy it in between.
        connectivity->addReference();
    }
    if (m_connectivity != ZV_NULL)
    {
        m_connectivity->removeReference();
    }
    m_connectivity = connectivity;
    // Without sortPlanes the planes keep their order, and matching them to the faces is up to the
    // caller.
    if (sortPlanes && connectivity != ZV_NULL)
    {
        sortPlaneEquations();
    }
}

// Gives plane i to face i by matching normals: each face in turn takes, from the planes still
// free, the one that points most nearly its way. Faces must be wound anticlockwise as seen from
// outside, or the cross product points inwards and picks the opposite plane.
void zvpConvexVerticesShape::sortPlaneEquations()
{
    ZV_ASSERT(0xdd76ed11, m_connectivity != ZV_NULL, "m_connectivity != ZV_NULL");
    if (m_connectivity == ZV_NULL)
    {
        return;
    }
    zvArray<zvVector4f> unsorted;
    unsorted.append(m_planeEquations.begin(), m_planeEquations.getSize());
    // The copy could not be made in full, so the planes stay as they are instead of losing some.
    if (unsorted.getSize() != m_planeEquations.getSize())
    {
        return;
    }
    m_planeEquations.clear();

    const int numBlocks = m_rotatedVertices.getSize();
    const int numVertices = zvMin2(m_numVertices, 4 * numBlocks);
    // At least one vector is requested, so that a shape without vertices does not ask for zero
    // bytes.
    const int bytes = zvMax2(4 * numBlocks * int(sizeof(zvVector4f)), int(sizeof(zvVector4f)));
    zvLifoAllocator& stack = zvMemoryRouter::getInstance().stack();
    zvVector4f* verts = static_cast<zvVector4f*>(stack.allocateBlock(bytes));
    if (verts != ZV_NULL)
    {
        zvVector4Util::unpackTransposedVertices(m_rotatedVertices.begin(), numVertices, verts);
    }

    const zvpConvexVerticesConnectivity& c = *m_connectivity;
    const int numIndices = c.m_vertexIndices.getSize();
    int cursor = 0;
    for (int f = 0; f < c.getNumFaces() && unsorted.getSize() > 0; ++f)
    {
        const int k = c.m_numVerticesPerFace[f];
        bool usable = verts != ZV_NULL && k >= 3 && cursor + k <= numIndices;
        zvVector4f m;
        m.setZero();
        if (usable)
        {
            const zvUint16* idx = c.m_vertexIndices.begin() + cursor;
            // Only the first three ids of a face are used for its normal, so only these are
            // checked.
            usable = idx[0] < numVertices && idx[1] < numVertices && idx[2] < numVertices;
            ZV_ASSERT(0xdd34eddf, usable, "face " << f << " names a vertex past the shape's vertices");
            if (usable)
            {
                zvVector4f e1, e2;
                e1.setSub(verts[idx[1]], verts[idx[0]]);
                e2.setSub(verts[idx[2]], verts[idx[0]]);
                m.setCross(e1, e2);
            }
        }
        // The cursor moves on for an unusable face too, or every later face would read the wrong
        // ids.
        cursor += k;
        const zvSimdReal len2 = m.lengthSquared<3>();
        if (len2.getReal() > 0.0f)
        {
            m.mul(len2.sqrtInverse());
            int bestIdx = 0;
            zvReal bestDot = unsorted[0].dot<3>(m).getReal();
            for (int i = 1; i < unsorted.getSize(); ++i)
            {
                const zvReal d = unsorted[i].dot<3>(m).getReal();
                if (d > bestDot)
                {
                    bestDot = d;
                    bestIdx = i;
                }
            }
            m_planeEquations.pushBack(unsorted[bestIdx]);
            // A plane that has been given out is removed, so two nearly parallel faces cannot both
            // claim it.
            unsorted.removeAt(bestIdx);
        }
        else
        {
            // A face without a normal gets a copy of the first free plane to hold its place, so
            // the planes after it stay in step with their faces. The plane itself remains free for
            // a later face.
            m_planeEquations.pushBack(unsorted[0]);
        }
    }
    // Planes that no face claimed go to the end; dropping them would open the hull for
    // castRayPlanes.
    m_planeEquations.append(unsorted.begin(), unsorted.getSize());
    ZV_ASSERT(0xdd34edde, m_planeEquations.getSize() >= c.getNumFaces(), "You do not have enough plane equations");
    if (verts != ZV_NULL)
    {
        stack.freeBlock(verts, bytes);
    }
}

// Checks that the vertex count and the number of blocks fit each other: nine vertices need exactly
// three blocks. A mismatch is repaired far enough to keep reads inside the blocks, but still
// returns false.
bool zvpConvexVerticesShape::validateLoadedData()
{
    const int numBlocks = m_rotatedVertices.getSize();
    const bool blocksOk = numBlocks >= 0 && (numBlocks == 0 || m_rotatedVertices.begin() != ZV_NULL);
    if (!blocksOk || m_numVertices < 0 || (m_numVertices + 3) / 4 != numBlocks)
    {
        ZV_ASSERT(0x3A7C1E02, false,
                  "Loaded convex vertices shape has " << m_numVertices << " vertices in " << numBlocks << " blocks.");
        if (!blocksOk)
            m_rotatedVertices.setDataUserFree(ZV_NULL, 0, 0);
        // Nine vertices in two blocks are cut to eight, and a negative count becomes zero.
        m_numVertices = zvClamp(m_numVertices, 0, 4 * m_rotatedVertices.getSize());
        return false;
    }
    return true;
}

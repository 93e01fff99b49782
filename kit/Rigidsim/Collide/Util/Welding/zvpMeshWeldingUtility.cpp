#include <Rigidsim/Collide/Util/Welding/zvpMeshWeldingUtility.h>

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Geometry/Internal/Util/zvcdTriangleUtil.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/zvpShapeCollection.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/zvpBvTreeShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>

#include <algorithm>
#include <cmath>
#include <emmintrin.h>
#include <limits>

namespace
{
    constexpr zvReal PI = 3.1415927f;
    /// Neighbours must contain the edge's direction within this cosine.
    constexpr zvReal IN_PLANE_TOLERANCE = 0.05f;
    constexpr zvReal PRISM_MARGIN = 0.05f;
    constexpr zvReal VERTEX_MATCH = 0.001f;
    constexpr zvReal COLLECTION_DEGENERACY = 1e-5f;
    constexpr int INCONSISTENT_WINDING_ID = int(0xABBA751E);

    ZV_FORCE_INLINE zvVector4f sub(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f r;
        r.setSub(a, b);
        return r;
    }

    ZV_FORCE_INLINE zvVector4f cross(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f r;
        r.setCross(a, b);
        return r;
    }

    ZV_FORCE_INLINE zvReal dot3(const zvVector4f& a, const zvVector4f& b)
    {
        return a.dot<3>(b).getReal();
    }

    /// Unit vector or zero.
    ZV_FORCE_INLINE zvVector4f unit(const zvVector4f& v)
    {
        zvVector4f r = v;
        const zvReal len2 = dot3(v, v);
        if (len2 > 0.0f)
            r.mul(zvSimdReal(1.0f / std::sqrt(len2)));
        else
            r.setZero();
        return r;
    }

    ZV_FORCE_INLINE bool nearlyEqual(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f d;
        d.setSub(a, b);
        d.setAbs(d);
        return d.getComponent<0>() <= VERTEX_MATCH && d.getComponent<1>() <= VERTEX_MATCH &&
               d.getComponent<2>() <= VERTEX_MATCH;
    }

    ZV_FORCE_INLINE bool isTriangle(const zvpShape* s)
    {
        return s != ZV_NULL && s->getType() == zvcdShapeType::TRIANGLE;
    }

    bool isTriangleCollection(zvUint8 type)
    {
        switch (type)
        {
        case zvpShapeCollection::COLLECTION_EXTENDED_MESH:
        case zvpShapeCollection::COLLECTION_TRISAMPLED_HEIGHTFIELD:
        case zvpShapeCollection::COLLECTION_SIMPLE_MESH:
        case zvpShapeCollection::COLLECTION_MESH_SHAPE:
        case zvpShapeCollection::COLLECTION_COMPRESSED_MESH:
            return true;
        default:
            return false;
        }
    }

    /// The five planes of a neighbour's prism, distances positive outside: its face both ways, then
    /// its edges pushed out by the margin.
    void buildTrianglePrismPlanes(const zvVector4f* q, const zvVector4f& m, zvReal margin, zvVector4f* planes)
    {
        const zvReal mq = dot3(m, q[0]);
        planes[0] = m;
        planes[0].setComponent<3>(-mq - margin);
        planes[1].setNeg<4>(m);
        planes[1].setComponent<3>(mq - margin);
        for (int j = 0; j < 3; ++j)
        {
            const zvVector4f k = unit(cross(sub(q[(j + 1) % 3], q[j]), m));
            planes[2 + j] = k;
            planes[2 + j].setComponent<3>(-dot3(k, q[j]) - margin);
        }
    }

    /// Clips u0 -> u1 to the planes; false when nothing survives. moved tells whether a plane cut it.
    bool clipSegmentToPlanes(const zvVector4f& u0, const zvVector4f& u1, const zvVector4f* planes, zvReal& t0,
                             zvReal& t1, bool& moved)
    {
        zvVector4f s = u0, t = u1;
        moved = false;
        for (int p = 0; p < 5; ++p)
        {
            const zvReal w = planes[p].getComponent<3>();
            const zvReal ds = dot3(planes[p], s) + w;
            const zvReal dt = dot3(planes[p], t) + w;
            if (ds >= 0.0f && dt >= 0.0f)
                return false;
            if (ds * dt < 0.0f)
            {
                zvVector4f x;
                x.setInterpolate(s, t, zvSimdReal(ds / (ds - dt)));
                if (ds > 0.0f)
                    s = x;
                else
                    t = x;
                moved = true;
            }
        }
        const zvVector4f g = sub(u1, u0);
        const zvReal g2 = dot3(g, g);
        t0 = g2 > 0.0f ? dot3(sub(s, u0), g) / g2 : 0.0f;
        t1 = g2 > 0.0f ? dot3(sub(t, u0), g) / g2 : 0.0f;
        ZV_ASSERT(0xDD1298AA, t0 <= t1, "L1.getReal() <= L2.getReal()");
        return true;
    }

    void fetchTriangle(const zvpTriangleShape* t, zvVector4f* v)
    {
        v[0] = t->getVertex(0);
        v[1] = t->getVertex(1);
        v[2] = t->getVertex(2);
    }

    /// What a neighbour triangle contributes to every edge that finds it: each triangle is found by a
    /// dozen or more edge queries, and its corners, normal and prism depend on it alone.
    struct NeighbourTriangle
    {
        zvVector4f m_corners[3];
        zvVector4f m_normal;
        zvVector4f m_planes[5];
        const zvpShapeContainer* m_container;
        zvpShapeKey m_key;
        bool m_isTriangle;
        bool m_degenerate;
        bool m_hasPlanes;
    };

    /// Direct-mapped on the key's low bits: the edges of one triangle and of the next ones in key order
    /// meet the same few rows of neighbours.
    class NeighbourCache
    {
    public:
        static constexpr int SIZE = 4096;

        /// Without the memory for the cache every lookup is worked out afresh, with the same result.
        NeighbourCache()
        {
            if (m_slots.reserveExactly(SIZE) == ZV_SUCCESS)
            {
                m_slots.setSizeUnchecked(SIZE);
                for (NeighbourTriangle& t : m_slots)
                    t.m_container = ZV_NULL;
            }
        }

        NeighbourTriangle& get(const zvpShapeContainer* container, zvpShapeKey key)
        {
            NeighbourTriangle& t = m_slots.isEmpty() ? m_scratch : m_slots[int(zvUint32(key) & (SIZE - 1))];
            if (t.m_container == container && t.m_key == key && !m_slots.isEmpty())
                return t;
            t.m_container = container;
            t.m_key = key;
            t.m_hasPlanes = false;
            const zvpShape* child = container->getChildShape(key, m_buffer);
            t.m_isTriangle = isTriangle(child);
            if (!t.m_isTriangle)
                return t;
            fetchTriangle(static_cast<const zvpTriangleShape*>(child), t.m_corners);
            t.m_degenerate = zvcdTriangleUtil::isDegenerate(t.m_corners[0], t.m_corners[1], t.m_corners[2],
                                                            zvSimdReal(COLLECTION_DEGENERACY));
            if (!t.m_degenerate)
                zvpMeshWeldingUtility::calcTriangleNormal(t.m_corners[0], t.m_corners[1], t.m_corners[2], t.m_normal);
            return t;
        }

        /// Built on first need: most neighbours never reach the prism test.
        static const zvVector4f* planes(NeighbourTriangle& t)
        {
            if (!t.m_hasPlanes)
            {
                buildTrianglePrismPlanes(t.m_corners, t.m_normal, PRISM_MARGIN, t.m_planes);
                t.m_hasPlanes = true;
            }
            return t.m_planes;
        }

    private:
        zvArray<NeighbourTriangle> m_slots;
        NeighbourTriangle m_scratch;
        zvpShapeBufferStorage m_buffer;
    };

    /// Keys a query keeps without the heap.
    constexpr int INLINE_HITS = 128;

    /// The keys of the tree's children overlapping box into hits (empty, with room for INLINE_HITS); false when
    /// some were lost. A list that had to grow may have lost keys to a refused block, and some trees drop all
    /// they found: a second query into room for one key more tells.
    bool queryAllKeys(const zvpBvTreeShape* tree, const zvAabb& box, zvArray<zvpShapeKey>& hits)
    {
        tree->queryAabb(box, hits);
        const int size = hits.getSize();
        if (ZV_LIKELY(size > 0 && size < INLINE_HITS))
            return true;
        zvInplaceArray<zvpShapeKey, INLINE_HITS> again;
        if (again.reserve(size + 1).isFailure())
            return false;
        tree->queryAabb(box, again);
        return again.getSize() == size;
    }

    /// The corners of triangle key of the tree's container; reported and false for any other child.
    bool fetchTriangleOfTree(zvpShapeKey key, const zvpBvTreeShape* bvTree, zvVector4f* v)
    {
        zvpShapeBufferStorage buffer;
        const zvpShape* child = bvTree->getContainer()->getChildShape(key, buffer);
        if (!isTriangle(child))
        {
            ZV_ASSERT(0x86AF9431, false,
                      "calcWeldingInfoForTriangle() called on a shape that is not a triangle. Make sure the TazuShape "
                      "references a mesh");
            return false;
        }
        fetchTriangle(static_cast<const zvpTriangleShape*>(child), v);
        return true;
    }

    /// Welds one edge of a triangle from its exact edge-sharing neighbours (the vertex box query);
    /// true when a neighbour was found wound the same way round, with checkWinding.
    bool calcEdgeWeldingInfo(zvpShapeKey key, const zvVector4f* tri, int e, const zvpBvTreeShape* bvTree,
                             bool checkWinding, zvUint16& word)
    {
        const zvVector4f& f = tri[e % 3];
        zvVector4f margin;
        margin.set(0.0001f, 0.0001f, 0.0001f, 0.0f);
        zvAabb box;
        box.m_min.setSub(f, margin);
        box.m_max.setAdd(f, margin);
        zvInplaceArray<zvpShapeKey, 128> hits;
        bvTree->queryAabb(box, hits);

        const zvpShapeContainer* container = bvTree->getContainer();
        bool inconsistent = false;
        zvpShapeBufferStorage buffer;
        for (int h = hits.getSize() - 1; h >= 0; --h)
        {
            const zvpShapeKey nk = hits[h];
            if (nk == key)
                continue;
            const zvpShape* child = container->getChildShape(nk, buffer);
            if (!isTriangle(child))
                continue;
            zvVector4f q[3];
            fetchTriangle(static_cast<const zvpTriangleShape*>(child), q);

            zvVector4f l[6] = {tri[e % 3], tri[(e + 1) % 3], tri[(e + 2) % 3]};
            int n = 3, match0 = -1, match1 = -1;
            for (int i = 0; i < 3; ++i)
            {
                if (sub(q[i], l[0]).lengthSquared<3>().getReal() == 0.0f)
                    match0 = i;
                else if (sub(q[i], l[1]).lengthSquared<3>().getReal() == 0.0f)
                    match1 = i;
                else
                    l[n++] = q[i];
            }
            if (n != 4)
                continue;
            if (checkWinding && (match1 + 1) % 3 != match0)
            {
                if (!inconsistent)
                    ZV_WARN(INCONSISTENT_WINDING_ID, "Inconsistant triangle winding between at least triangle "
                                                         << zvUint32(key) << " and triangle " << zvUint32(nk)
                                                         << ". One sided welding will not work.");
                inconsistent = true;
            }
            zvVector4f nn, mm;
            zvpMeshWeldingUtility::calcTriangleNormal(l[0], l[1], l[2], nn);
            zvpMeshWeldingUtility::calcTriangleNormal(l[1], l[0], l[3], mm);
            const zvVector4f d = unit(sub(l[1], l[0]));
            const zvReal angle = std::atan2(dot3(cross(d, nn), mm), dot3(nn, mm));
            zvpMeshWeldingUtility::setEdgeCode(word, e, zvpWeldingUtility::calcWeldingInfo(angle));
        }
        return inconsistent;
    }
} // namespace

void zvpMeshWeldingUtility::setEdgeCode(zvUint16& word, int edge, int code)
{
    ZV_ASSERT(0xAF730369, code >= 0 && code < zvpWeldingUtility::NUM_ANGLES + 1,
              "(bitcode >= 0) && (bitcode < zvpWeldingUtility::NUM_ANGLES + 1)");
    const int shift = 5 * edge;
    word = zvUint16((word & ~(31 << shift)) | ((code & 31) << shift));
}

void zvpMeshWeldingUtility::calcTriangleNormal(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& p2,
                                               zvVector4f& normalOut)
{
    normalOut = unit(cross(sub(p1, p0), sub(p2, p1)));
}

zvReal zvpMeshWeldingUtility::calcEdgeAngle(const zvVector4f& n, const zvVector4f& edgeDir, const zvVector4f& m)
{
    const zvVector4f q = unit(cross(edgeDir, n));
    const zvReal a = std::atan2(dot3(m, q), dot3(n, m));
    ZV_ASSERT(0xAF730363, a >= -PI && a <= PI, "(a >= -zvSimdReal_Pi) && (a <= zvSimdReal_Pi)");
    return a;
}

zvpMeshWeldingUtility::EdgeAngleAccumulator::EdgeAngleAccumulator(bool weldOpenEdges)
    : m_defaultAngle(weldOpenEdges ? 0.0f : PI)
{
}

zvResult zvpMeshWeldingUtility::EdgeAngleAccumulator::addInterval(zvReal start, zvReal end, zvReal angle)
{
    // A neighbour whose angle is not a number (a corner at infinity gives such a normal) says
    // nothing about the edge; kept, it would start a run of equal angles that never ends.
    if (std::isnan(angle))
    {
        return ZV_SUCCESS;
    }
    const int size = m_intervals.getSize();
    m_intervals.pushBack({start, end, angle});
    return m_intervals.getSize() != size ? ZV_SUCCESS : ZV_FAILURE;
}

zvReal zvpMeshWeldingUtility::EdgeAngleAccumulator::getEdgeAngle()
{
    const int n = m_intervals.getSize();
    if (n == 0)
        return m_defaultAngle;
    // The runs are those of the intervals in ascending angle (a stable order), each from the least angle
    // left to the last within 0.001 of it, its lengths summed in that order; the first run covering 0.6
    // of the edge has the least angle of any such run. A run's members are the intervals left that lie
    // within 0.001 of its angle, and a - r <= 0.001 holds for every angle a up to some bound, so in that
    // order each run is the stretch from its first interval: the order is made once and walked once,
    // where taking the runs one at a time from the intervals left moved every interval once per run
    // (a bumpy surface gives an edge a dozen runs of one interval).
    EdgeInterval* iv = m_intervals.begin();
    auto walk = [iv, n](auto at) -> zvReal
    {
        for (int i = 0; i < n;)
        {
            const zvReal runAngle = iv[at(i)].m_angle;
            zvReal covered = 0.0f;
            int j = i;
            for (; j < n && iv[at(j)].m_angle - runAngle <= 0.001f; ++j)
                covered += iv[at(j)].m_end - iv[at(j)].m_start;
            covered = std::min(std::max(covered, 0.0f), 1.0f);
            if (covered >= 0.6f)
                return std::min(PI, runAngle);
            i = j;
        }
        return 0.0f;
    };
    constexpr int MAX_LOCAL = 64;
    if (n > MAX_LOCAL)
    {
        for (int i = 1; i < n; ++i)
        {
            const EdgeInterval x = iv[i];
            int j = i;
            for (; j > 0 && x.m_angle < iv[j - 1].m_angle; --j)
                iv[j] = iv[j - 1];
            iv[j] = x;
        }
        return walk([](int i) { return i; });
    }
    // Each interval's place in that order is the number of angles below its own and of equal ones that
    // came before it, counted four at a time without a branch (an insertion sort's every stop was a
    // mispredicted one); the padding is NaN, which is neither below nor equal.
    alignas(16) float angles[MAX_LOCAL];
    const int padded = (n + 3) & ~3;
    for (int i = 0; i < n; ++i)
        angles[i] = iv[i].m_angle;
    for (int i = n; i < padded; ++i)
        angles[i] = std::numeric_limits<float>::quiet_NaN();
    int order[MAX_LOCAL];
    for (int i = 0; i < n; ++i)
    {
        const __m128 a = _mm_set1_ps(angles[i]);
        const __m128i before = _mm_set1_epi32(i);
        __m128i place = _mm_setr_epi32(0, 1, 2, 3);
        __m128i count = _mm_setzero_si128();
        for (int j = 0; j < padded; j += 4)
        {
            const __m128 x = _mm_load_ps(angles + j);
            const __m128 equalBefore = _mm_and_ps(_mm_cmpeq_ps(x, a), _mm_castsi128_ps(_mm_cmplt_epi32(place, before)));
            count = _mm_sub_epi32(count, _mm_castps_si128(_mm_or_ps(_mm_cmplt_ps(x, a), equalBefore)));
            place = _mm_add_epi32(place, _mm_set1_epi32(4));
        }
        count = _mm_add_epi32(count, _mm_shuffle_epi32(count, _MM_SHUFFLE(1, 0, 3, 2)));
        count = _mm_add_epi32(count, _mm_shuffle_epi32(count, _MM_SHUFFLE(2, 3, 0, 1)));
        order[_mm_cvtsi128_si32(count)] = i;
    }
    return walk([&order](int i) { return order[i]; });
}

zvResult zvpMeshWeldingUtility::computeWeldingInfoWithShapes(const zvTransformf& meshTransform,
                                                             zvpShapeCollection* collection,
                                                             zvpWeldingUtility::WeldingType weldingType,
                                                             const zvArray<NeighbourShape>& neighbourShapes,
                                                             bool weldOpenEdges, bool markInconsistentEdges)
{
    if (!isTriangleCollection(collection->m_collectionType))
    {
        ZV_WARN(0x3F508C6A, "zvpShapeCollection must be a triangle collection that supports welding.");
        return ZV_FAILURE;
    }
    collection->initWeldingInfo(weldingType);
    if (weldingType == zvpWeldingUtility::WELDING_TYPE_NONE)
        return ZV_SUCCESS;
    const bool disabledBefore = collection->m_disableWelding;
    collection->m_disableWelding = true;
    const bool checkWinding = weldingType != zvpWeldingUtility::WELDING_TYPE_TWO_SIDED;

    const zvpShapeContainer* own = collection->getContainer();
    zvpShapeBufferStorage buffer, neighbourBuffer;
    zvInplaceArray<zvpShapeKey, INLINE_HITS> hits;
    NeighbourCache cache;
    // One accumulator for every edge: its intervals keep their memory from edge to edge.
    EdgeAngleAccumulator acc(weldOpenEdges);
    // A lost key or interval would give an edge the angle of part of its neighbours.
    bool refused = false;
    for (zvpShapeKey key = own->getFirstKey(); key != ZV_INVALID_SHAPE_KEY && !refused; key = own->getNextKey(key))
    {
        const zvpShape* child = own->getChildShape(key, buffer);
        if (!isTriangle(child))
            continue;
        zvVector4f v[3];
        fetchTriangle(static_cast<const zvpTriangleShape*>(child), v);
        zvUint16 word = 0;
        zvVector4f n;
        calcTriangleNormal(v[0], v[1], v[2], n);

        for (int i = 0; i < 3 && !refused; ++i)
        {
            const zvVector4f& s = v[i];
            const zvVector4f& e = v[(i + 1) % 3];
            const zvVector4f& r = v[(i + 2) % 3];
            if (zvcdTriangleUtil::isDegenerate(s, e, r, zvSimdReal(COLLECTION_DEGENERACY)))
                continue;
            acc.m_intervals.clear();
            bool windingFlag = false;

            for (const NeighbourShape& ns : neighbourShapes)
            {
                zvTransformf t;
                t.setMulInverseMul(ns.m_transform, meshTransform);
                zvVector4f a, b, o, nt;
                a.setTransformedPos(t, s);
                b.setTransformedPos(t, e);
                o.setTransformedPos(t, r);
                nt.setRotatedDir(t.getRotation(), n);

                zvAabb box;
                box.m_min.setMin(a, b);
                box.m_max.setMax(a, b);
                hits.clear();
                if (!queryAllKeys(ns.m_bvTreeShape, box, hits))
                {
                    refused = true;
                    break;
                }
                const zvVector4f g = sub(b, a);
                const zvVector4f d = unit(g);
                const zvReal g2 = dot3(g, g);
                const zvVector4f q = unit(cross(d, nt));
                const zvpShapeContainer* container = ns.m_bvTreeShape->getContainer();

                for (const zvpShapeKey nk : hits)
                {
                    NeighbourTriangle& nt3 = cache.get(container, nk);
                    if (!nt3.m_isTriangle || nt3.m_degenerate)
                        continue;
                    const zvVector4f* w = nt3.m_corners;
                    if (nearlyEqual(w[0], v[0]) && nearlyEqual(w[1], v[1]) && nearlyEqual(w[2], v[2]))
                        continue;
                    auto has = [&](const zvVector4f& p)
                    { return nearlyEqual(w[0], p) || nearlyEqual(w[1], p) || nearlyEqual(w[2], p); };
                    if ((has(b) && has(o)) || (has(o) && has(a)))
                        continue;

                    const zvVector4f& m = nt3.m_normal;
                    if (std::fabs(dot3(d, m)) >= IN_PLANE_TOLERANCE)
                        continue;
                    const zvReal angle = std::atan2(dot3(m, q), dot3(nt, m));

                    bool added = false;
                    for (int l = 0; l < 3; ++l)
                    {
                        const zvVector4f& wl = w[l];
                        const zvVector4f& xl = w[(l + 1) % 3];
                        if (cross(unit(sub(xl, wl)), d).lengthSquared<3>().getReal() >= 9.99999905e-09f)
                            continue;
                        if (cross(d, sub(wl, a)).lengthSquared<3>().getReal() > 1e-4f ||
                            cross(d, sub(xl, a)).lengthSquared<3>().getReal() > 1e-4f)
                            continue;
                        const zvReal tw = std::min(std::max(dot3(sub(wl, a), g) / g2, 0.0f), 1.0f);
                        const zvReal tx = std::min(std::max(dot3(sub(xl, a), g) / g2, 0.0f), 1.0f);
                        if (!(std::fabs(tx - tw) > 0.1f))
                            continue;
                        if (checkWinding && tx > tw)
                        {
                            ZV_WARN(INCONSISTENT_WINDING_ID, "Inconsistent triangle winding between at least triangle "
                                                                 << zvUint32(key) << " and triangle " << zvUint32(nk)
                                                                 << ". One sided welding will not work.");
                            windingFlag = true;
                            // Only a key of the collection's own container names one of its triangles.
                            // The neighbour's word changes as the walk goes on: read it now, never from the cache.
                            if (container == own)
                            {
                                const zvpShape* nc = container->getChildShape(nk, neighbourBuffer);
                                const zvUint16 marked =
                                    zvUint16(static_cast<const zvpTriangleShape*>(nc)->getWeldingInfo() | 0x8000);
                                refused |= collection->setWeldingInfo(nk, zvInt16(marked)).isFailure();
                            }
                        }
                        else
                        {
                            refused |= acc.addInterval(std::min(tw, tx), std::max(tw, tx), angle).isFailure();
                            added = true;
                        }
                    }
                    if (!added)
                    {
                        zvReal t0, t1;
                        bool moved;
                        if (clipSegmentToPlanes(a, b, NeighbourCache::planes(nt3), t0, t1, moved))
                            refused |= acc.addInterval(t0, t1, angle).isFailure();
                    }
                }
            }
            if (refused)
                break;

            const int code = (markInconsistentEdges && windingFlag)
                                 ? int(zvpWeldingUtility::NUM_ANGLES)
                                 : int(zvpWeldingUtility::calcWeldingInfo(acc.getEdgeAngle()));
            setEdgeCode(word, i, code);
            if (windingFlag)
                word = zvUint16(word | 0x8000);
        }
        // A collection keeping its words in storage of its own says when that storage was refused.
        if (!refused)
            refused = collection->setWeldingInfo(key, zvInt16(word)).isFailure();
    }
    if (refused)
    {
        // Words from part of the neighbours would weld some edges at wrong angles: none is better.
        collection->initWeldingInfo(zvpWeldingUtility::WELDING_TYPE_NONE);
        collection->m_disableWelding = disabledBefore;
        ZV_WARN(0x3F508C6B, "Out of memory computing the welding words: the collection is left without welding.");
        return ZV_FAILURE;
    }
    return ZV_SUCCESS;
}

zvResult zvpMeshWeldingUtility::computeWeldingInfo(zvpShapeCollection* collection, const zvpBvTreeShape* bvTree,
                                                   zvpWeldingUtility::WeldingType weldingType, bool weldOpenEdges,
                                                   bool markInconsistentEdges)
{
    ZV_ASSERT(0xAF6395EF, bvTree->getContainer() == collection->getContainer(),
              "The zvpTazuBvTreeShape you pass to computeWeldingInfo must be built referencing the input "
              "zvpShapeCollection.");
    zvInplaceArray<NeighbourShape, 1> shapes;
    NeighbourShape& ns = *shapes.expandBy(1);
    ns.m_transform.setIdentity();
    ns.m_bvTreeShape = bvTree;
    return computeWeldingInfoWithShapes(zvTransformf::getIdentity(), collection, weldingType, shapes, weldOpenEdges,
                                        markInconsistentEdges);
}

zvResult zvpMeshWeldingUtility::calcWeldingInfoForTriangle(zvpShapeKey key, const zvpBvTreeShape* bvTree,
                                                           bool checkWinding, zvUint16& weldingInfoOut)
{
    zvVector4f v[3];
    if (!fetchTriangleOfTree(key, bvTree, v))
    {
        weldingInfoOut = 0;
        return ZV_FAILURE;
    }
    if (zvcdTriangleUtil::isDegenerate(v[0], v[1], v[2]))
    {
        weldingInfoOut = 0;
        return ZV_FAILURE;
    }
    zvUint16 word = 0;
    zvResult result = ZV_SUCCESS;
    for (int e = 0; e < 3; ++e)
        if (calcEdgeWeldingInfo(key, v, e, bvTree, checkWinding, word))
            result = ZV_FAILURE;
    weldingInfoOut = word;
    return result;
}

bool zvpMeshWeldingUtility::checkTriangleWinding(zvpShapeKey key, const zvpBvTreeShape* bvTree)
{
    zvVector4f v[3];
    if (!fetchTriangleOfTree(key, bvTree, v))
        return false;

    zvError* handler = zvError::getInstancePtr();
    const bool wasEnabled = handler != ZV_NULL && handler->isEnabled(INCONSISTENT_WINDING_ID);
    if (wasEnabled)
        handler->setEnabled(INCONSISTENT_WINDING_ID, false);
    bool consistent = true;
    zvUint16 scratch = 0;
    for (int e = 0; e < 3 && consistent; ++e)
        consistent = !calcEdgeWeldingInfo(key, v, e, bvTree, true, scratch);
    if (wasEnabled)
        handler->setEnabled(INCONSISTENT_WINDING_ID, true);
    return consistent;
}

zvUint16 zvpMeshWeldingUtility::calcWeldingInfoFromNeighbours(const zvVector4f* triangle, const zvVector4f* neighbours,
                                                              int numNeighbours, zvUint8 weldOpenEdges,
                                                              zvReal tolerance)
{
    zvUint16 word = 0;
    calcWeldingInfoFromNeighbours(triangle, neighbours, numNeighbours, weldOpenEdges, tolerance, word);
    return word;
}

zvResult zvpMeshWeldingUtility::calcWeldingInfoFromNeighbours(const zvVector4f* triangle, const zvVector4f* neighbours,
                                                              int numNeighbours, zvUint8 weldOpenEdges,
                                                              zvReal tolerance, zvUint16& wordOut)
{
    wordOut = 0;
    TriangleWelder welder(weldOpenEdges, tolerance);
    welder.begin(triangle);
    for (int k = 0; k < numNeighbours; ++k)
    {
        NeighbourPrism prism;
        calcNeighbourPrism(neighbours + 3 * k, tolerance, prism);
        if (welder.add(prism).isFailure())
            return ZV_FAILURE;
    }
    wordOut = welder.getWord();
    return ZV_SUCCESS;
}

void zvpMeshWeldingUtility::calcNeighbourPrism(const zvVector4f* w, zvReal tolerance, NeighbourPrism& prismOut)
{
    prismOut.m_degenerate = zvcdTriangleUtil::isDegenerate(w[0], w[1], w[2]) != 0;
    if (prismOut.m_degenerate)
        return;
    calcTriangleNormal(w[0], w[1], w[2], prismOut.m_normal);
    buildTrianglePrismPlanes(w, prismOut.m_normal, tolerance, prismOut.m_planes);
}

zvpMeshWeldingUtility::TriangleWelder::TriangleWelder(zvUint8 weldOpenEdges, zvReal tolerance)
    : m_edges{EdgeAngleAccumulator(weldOpenEdges != 0), EdgeAngleAccumulator(weldOpenEdges != 0),
              EdgeAngleAccumulator(weldOpenEdges != 0)},
      m_tolerance(tolerance), m_numNeighbours(0), m_degenerate(true)
{
}

void zvpMeshWeldingUtility::TriangleWelder::begin(const zvVector4f* triangle)
{
    m_numNeighbours = 0;
    for (EdgeAngleAccumulator& e : m_edges)
        e.m_intervals.clear();
    m_degenerate = zvcdTriangleUtil::isDegenerate(triangle[0], triangle[1], triangle[2]) != 0;
    if (m_degenerate)
        return;
    calcTriangleNormal(triangle[0], triangle[1], triangle[2], m_normal);
    for (int i = 0; i < 3; ++i)
    {
        m_corners[i] = triangle[i];
        m_directions[i] = unit(sub(triangle[(i + 1) % 3], triangle[i]));
        m_across[i] = unit(cross(m_directions[i], m_normal));
    }
}

zvResult zvpMeshWeldingUtility::TriangleWelder::add(const NeighbourPrism& prism)
{
    ++m_numNeighbours;
    if (m_degenerate || prism.m_degenerate)
        return ZV_SUCCESS;
    const zvVector4f& m = prism.m_normal;
    for (int i = 0; i < 3; ++i)
    {
        const zvVector4f& d = m_directions[i];
        if (!(std::fabs(dot3(d, m)) < m_tolerance))
            continue;
        zvReal t0, t1;
        bool moved;
        if (!clipSegmentToPlanes(m_corners[i], m_corners[(i + 1) % 3], prism.m_planes, t0, t1, moved))
            continue;
        if (!moved)
        {
            t0 = 0.0f;
            t1 = 1.0f;
        }
        if (m_edges[i].addInterval(t0, t1, std::atan2(dot3(m, m_across[i]), dot3(m_normal, m))).isFailure())
            return ZV_FAILURE;
    }
    return ZV_SUCCESS;
}

zvUint16 zvpMeshWeldingUtility::TriangleWelder::getWord()
{
    if (m_numNeighbours <= 0 || m_degenerate)
        return 0;
    zvUint16 word = 0;
    for (int i = 0; i < 3; ++i)
        setEdgeCode(word, i, zvpWeldingUtility::calcWeldingInfo(m_edges[i].getEdgeAngle()));
    return word;
}

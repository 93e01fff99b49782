#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Memory/Util/zvMemUtil.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHullImpl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

static_assert(sizeof(zvgpConvexHullImpl::Vertex) == 64, "vertex: head, source, position, distance, tag, index");
static_assert(sizeof(zvgpConvexHullImpl::Triangle) == 112, "triangle: head, exact plane, indices, stamps");
static_assert(sizeof(zvgpTopology::Link) == sizeof(void*), "link words are pointer-sized");

zvUint32 zvgpConvexHullImpl::s_uidCounter = 0;

namespace
{
    typedef zvgpConvexHullImpl::Vertex Vertex;
    typedef zvgpConvexHullImpl::Triangle Triangle;
    typedef zvgpConvexHullImpl::Edge Edge;

    constexpr zvReal MARKER = ZV_REAL_MAX;
    constexpr zvReal EPS = ZV_REAL_EPSILON;

    struct V3
    {
        zvReal x, y, z;
    };
    ZV_FORCE_INLINE V3 v3(const zvVector4f& v)
    {
        return {v.getComponent<0>(), v.getComponent<1>(), v.getComponent<2>()};
    }
    ZV_FORCE_INLINE zvVector4f v4(const V3& a, zvReal w = 0.0f)
    {
        return zvVector4f(a.x, a.y, a.z, w);
    }
    ZV_FORCE_INLINE V3 operator-(const V3& a, const V3& b)
    {
        return {a.x - b.x, a.y - b.y, a.z - b.z};
    }
    ZV_FORCE_INLINE V3 operator+(const V3& a, const V3& b)
    {
        return {a.x + b.x, a.y + b.y, a.z + b.z};
    }
    ZV_FORCE_INLINE V3 operator*(const V3& a, zvReal s)
    {
        return {a.x * s, a.y * s, a.z * s};
    }
    ZV_FORCE_INLINE zvReal dot(const V3& a, const V3& b)
    {
        return a.x * b.x + a.y * b.y + a.z * b.z;
    }
    ZV_FORCE_INLINE V3 cross(const V3& a, const V3& b)
    {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    ZV_FORCE_INLINE V3 normalized(const V3& a)
    {
        const zvReal l2 = dot(a, a);
        return l2 > 0.0f ? a * (1.0f / std::sqrt(l2)) : a;
    }
    ZV_FORCE_INLINE bool hasNaN(const V3& a)
    {
        return std::isnan(a.x) || std::isnan(a.y) || std::isnan(a.z);
    }

    /// The tagged source index in a w lane.
    ZV_FORCE_INLINE int sourceIndex(const Vertex& v)
    {
        const zvReal w = v.m_source.getComponent<3>();
        zvUint32 bits;
        std::memcpy(&bits, &w, 4);
        return int(bits & 0xC0FFFFFFu);
    }

    /// The exact plane through three quantised positions: (b - a) x (c - a) and -(normal . a).
    /// False for collinear positions, whose offset is left 0.
    ZV_FORCE_INLINE bool exactPlane(const int* a, const int* b, const int* c, int* normalOut, std::int64_t& offsetOut)
    {
        const int e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const int e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        normalOut[0] = e1[1] * e2[2] - e1[2] * e2[1];
        normalOut[1] = e1[2] * e2[0] - e1[0] * e2[2];
        normalOut[2] = e1[0] * e2[1] - e1[1] * e2[0];
        offsetOut = 0;
        if ((normalOut[0] | normalOut[1] | normalOut[2]) == 0)
        {
            return false;
        }
        offsetOut = -(std::int64_t(normalOut[0]) * a[0] + std::int64_t(normalOut[1]) * a[1] +
                      std::int64_t(normalOut[2]) * a[2]);
        return true;
    }

    /// Twice the area of a triangle from its internal positions.
    zvReal doubleArea(const V3& a, const V3& b, const V3& c)
    {
        const V3 n = cross(c - a, b - a);
        const zvReal l2 = dot(n, n);
        return l2 > 0.0f ? std::sqrt(l2) : 0.0f;
    }
} // namespace

//
// Element records
//

int zvgpConvexHullImpl::Vertex::compareOrder(const Vertex& a, const Vertex& b)
{
    for (int k = 0; k < 3; k++)
    {
        if (a.m_position[k] != b.m_position[k])
        {
            return a.m_position[k] < b.m_position[k] ? -1 : 1;
        }
    }
    return 0;
}

void zvgpConvexHullImpl::Vertex::copyPayload(const Vertex& o)
{
    m_source = o.m_source;
    m_position[0] = o.m_position[0];
    m_position[1] = o.m_position[1];
    m_position[2] = o.m_position[2];
    m_distance = o.m_distance;
    m_tag = o.m_tag;
    m_index = o.m_index;
}

bool zvgpConvexHullInternals::lessPosition(const Vertex& a, const Vertex& b)
{
    return Vertex::compareOrder(a, b) < 0;
}

void zvgpConvexHullInternals::sortPoints(Vertex* points, int first, int last)
{
    // lessPosition, inline in the sort's loops.
    zvAlgorithm::quickSort(points, first, last,
                           [](const Vertex& a, const Vertex& b)
                           {
                               const int* p = a.m_position;
                               const int* q = b.m_position;
                               return p[0] != q[0] ? p[0] < q[0] : (p[1] != q[1] ? p[1] < q[1] : p[2] < q[2]);
                           });
}

namespace
{
    /// Sizes an array that is needed whole; false, with the array unchanged, when its block is refused.
    template <typename T> bool sizeArray(zvArray<T>& a, int n)
    {
        if (a.reserveExactly(n) != ZV_SUCCESS)
        {
            return false;
        }
        a.setSize(n);
        return true;
    }

    struct KeyedIndex
    {
        zvUint64 m_key;
        int m_index;
    };

    /// Above this many (16 MB of records) the moves along the permutation's cycles miss the caches
    /// on almost every record and take longer than the comparison sort's sequential partitions, and
    /// the keys' radix passes, which a sphere's equal positions mostly waste, gain nothing on the
    /// comparison sort of the keys.
    constexpr int MAX_RADIX_SORT = 1 << 18;

    /// Orders the items by ascending key over the low keyBits bits. False, the order then
    /// unspecified, when two keys are equal or the buffer is refused: distinct keys have one sorted
    /// order, which any sort reaches, while equal keys are left to the caller's comparison sort,
    /// whose order of equal records is the one callers see.
    bool sortDistinctKeys(zvArray<KeyedIndex>& items, int keyBits)
    {
        if (!zvgpConvexHullInternals::radixSort(items, keyBits, [](const KeyedIndex& k) { return k.m_key; }))
        {
            return false;
        }
        for (int i = 1; i < items.getSize(); i++)
        {
            if (items[i].m_key == items[i - 1].m_key)
            {
                return false;
            }
        }
        return true;
    }

    /// Bits that hold every value from 0 to range.
    int bitsFor(zvUint64 range)
    {
        int bits = 0;
        while (bits < 64 && (range >> bits) != 0)
        {
            bits++;
        }
        return bits;
    }

    /// The lexicographic sort of the positions as one radix sort of their packed offsets from the
    /// lowest corner; false, with the points unchanged, when it cannot give the comparison sort's order.
    bool sortPointsByKey(zvArray<Vertex>& points)
    {
        const int n = points.getSize();
        std::int64_t lo[3], hi[3];
        for (int k = 0; k < 3; k++)
        {
            lo[k] = hi[k] = points[0].m_position[k];
        }
        for (const Vertex& v : points)
        {
            for (int k = 0; k < 3; k++)
            {
                lo[k] = zvMin2(lo[k], std::int64_t(v.m_position[k]));
                hi[k] = zvMax2(hi[k], std::int64_t(v.m_position[k]));
            }
        }
        int bits[3];
        for (int k = 0; k < 3; k++)
        {
            bits[k] = bitsFor(zvUint64(hi[k] - lo[k]));
        }
        if (bits[0] + bits[1] + bits[2] > 64)
        {
            return false;
        }
        zvArray<KeyedIndex> items;
        bool ok = sizeArray(items, n);
        for (int i = 0; ok && i < n; i++)
        {
            const int* p = points[i].m_position;
            const zvUint64 x = zvUint64(p[0] - lo[0]), y = zvUint64(p[1] - lo[1]), z = zvUint64(p[2] - lo[2]);
            items[i] = KeyedIndex{(((x << bits[1]) | y) << bits[2]) | z, i};
        }
        ok = ok && sortDistinctKeys(items, bits[0] + bits[1] + bits[2]);
        // Records move in place along the permutation's cycles, so a large set needs no second copy;
        // the cursor ahead asks for the records the cycle reaches next.
        constexpr int AHEAD = 8;
        for (int i = 0; ok && i < n; i++)
        {
            if (items[i].m_index == i)
            {
                continue;
            }
            const Vertex first = points[i];
            int ahead = i;
            for (int s = 0; s < AHEAD; s++)
            {
                ahead = items[ahead].m_index;
            }
            for (int j = i;;)
            {
                const int k = items[j].m_index;
                items[j].m_index = j;
                if (k == i)
                {
                    points[j] = first;
                    break;
                }
                ahead = items[ahead].m_index;
                zvMemUtil::prefetch(&points[ahead], int(sizeof(Vertex)));
                points[j] = points[k];
                j = k;
            }
        }
        items.clearAndDeallocate();
        return ok;
    }
} // namespace

void zvgpConvexHullInternals::sortPoints(zvArray<Vertex>& points)
{
    const int n = points.getSize();
    if (n > 1 && (n < zvgpConvexHullInternals::MIN_RADIX_SORT || n > MAX_RADIX_SORT || !sortPointsByKey(points)))
    {
        sortPoints(points.begin(), 0, n - 1);
    }
}

namespace
{
    /// A record's all but its position.
    void fillSource(const zvVector4f* points, int i, bool tagSourceIndex, Vertex& out)
    {
        out.m_source = points[i];
        out.m_distance = 0.0f;
        out.m_index = -1;
        if (tagSourceIndex)
        {
            const zvUint32 bits = zvUint32(i) | 0x3F000000u;
            zvReal w;
            std::memcpy(&w, &bits, 4);
            out.m_source.setComponent<3>(w);
        }
    }
} // namespace

void zvgpConvexHullInternals::fillRecord(const zvgpConvexHullImpl& hull, const zvVector4f* points, int i,
                                         bool tagSourceIndex, Vertex& out)
{
    fillSource(points, i, tagSourceIndex, out);
    hull.quantize(points[i], out.m_position);
}

bool zvgpConvexHullInternals::fillSortedRecords(const zvgpConvexHullImpl& hull, const zvVector4f* points, int n,
                                                bool tagSourceIndices, Vertex* out)
{
    zvArray<KeyedIndex> items;
    if (!sizeArray(items, n))
    {
        return false;
    }
    auto keyAll = [&]()
    {
        for (int i = 0; i < n; i++)
        {
            int q[3];
            hull.quantize(points[i], q);
            const zvUint64 x = zvUint64(q[0] + 8192), y = zvUint64(q[1] + 8192), z = zvUint64(q[2] + 8192);
            items[i] = KeyedIndex{(x << 28) | (y << 14) | z, i};
        }
    };
    keyAll();
    // Distinct keys have one order, which the radix sort reaches. Equal ones are left as the
    // comparison sort leaves them: its own exchanges, made on the keys in the caller's order (the
    // packed keys compare as the positions do), give the records' permutation.
    const bool radix = n >= zvgpConvexHullInternals::MIN_RADIX_SORT && n <= MAX_RADIX_SORT;
    if (!radix || !sortDistinctKeys(items, 42))
    {
        if (radix)
        {
            keyAll();
        }
        zvgpConvexHullInternals::quickSortInBlocks(items.begin(), 0, n - 1,
                                                   [](const KeyedIndex& a, const KeyedIndex& b)
                                                   { return a.m_key < b.m_key; });
    }
    for (int j = 0; j < n; j++)
    {
        fillSource(points, items[j].m_index, tagSourceIndices, out[j]);
        // The position from its key rather than a second quantisation.
        const zvUint64 key = items[j].m_key;
        out[j].m_position[0] = int(key >> 28) - 8192;
        out[j].m_position[1] = int((key >> 14) & 0x3fff) - 8192;
        out[j].m_position[2] = int(key & 0x3fff) - 8192;
    }
    items.clearAndDeallocate();
    return true;
}

int zvgpConvexHullInternals::orient2d(const Vertex& a, const Vertex& b, const Vertex& p)
{
    const std::int64_t v = std::int64_t(p.m_position[1] - a.m_position[1]) * (b.m_position[0] - a.m_position[0]) -
                           std::int64_t(b.m_position[1] - a.m_position[1]) * (p.m_position[0] - a.m_position[0]);
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

bool zvgpConvexHullInternals::equalPosition2d(const Vertex& a, const Vertex& b)
{
    return a.m_position[0] == b.m_position[0] && a.m_position[1] == b.m_position[1];
}

void zvgpConvexHullInternals::findBestPlane(const zvVector4f* points, int n, zvVector4f& planeOut)
{
    V3 normal = {0.0f, 0.0f, 0.0f};
    zvReal best = 0.0f;
    bool done = false;
    for (int i = 0; i < n && !done; i++)
    {
        const V3 pi = v3(points[i]);
        for (int j = i + 1; j < n && !done; j++)
        {
            const V3 eij = v3(points[j]) - pi;
            for (int k = j + 1; k < n; k++)
            {
                const V3 nn = cross(eij, v3(points[k]) - pi);
                const zvReal l2 = dot(nn, nn);
                if (l2 > best)
                {
                    normal = nn;
                    best = l2;
                    if (l2 > 1e-5f)
                    {
                        done = true;
                        break;
                    }
                }
            }
        }
    }
    normal = best > 0.0f ? normalized(normal) : V3{1.0f, 0.0f, 0.0f};
    planeOut = v4(normal, n > 0 ? -dot(normal, v3(points[0])) : 0.0f);
}

//
// Record
//

zvgpConvexHullImpl::zvgpConvexHullImpl()
{
    m_uid = std::atomic_ref<zvUint32>(s_uidCounter).fetch_add(1);
    m_projectionPlane.setZero();
    reset(false);
}

zvgpConvexHullImpl::~zvgpConvexHullImpl()
{
    reset(false);
    m_supportCache.clearAndDeallocate();
    m_planes.clearAndDeallocate();
    m_inputPoints.clearAndDeallocate();
    m_horizonStarts.clearAndDeallocate();
}

int zvgpConvexHullImpl::reset(bool keepProjectionPlane)
{
    m_mesh.reset();
    // The noted vertices went with the mesh.
    m_horizonStarts.clear();
    m_horizonUnmapped = false;
    m_planes.clear();
    m_inputPoints.clear();
    m_supportCache.clear();
    m_sourceCentroid = zvVector4f(0.0f, 0.0f, 0.0f, MARKER);
    m_internalCentroid = m_sourceCentroid;
    m_sourceAabb.setEmpty();
    m_internalAabb.setEmpty();
    m_hasMassProperties = m_massPropertiesDegenerate = m_hasIndices = false;
    m_stamp = 0;
    m_serial = 0;
    m_outOfMemory = false;
    m_principalAxes[0] = zvVector4f(1.0f, 0.0f, 0.0f);
    m_principalAxes[1] = zvVector4f(0.0f, 1.0f, 0.0f);
    m_principalAxes[2] = zvVector4f(0.0f, 0.0f, 1.0f);
    for (int k = 0; k < 3; k++)
    {
        m_inertiaTensor[k] = m_principalAxes[k];
    }
    m_centerOfMass.setZero();
    m_principalInertia.setZero();
    m_volume = zvSimdReal(0.0f);
    m_surfaceArea = zvSimdReal(0.0f);
    m_dimension = -1;
    m_offset.setZero();
    m_scale.setZero();
    m_invScale.setZero();
    m_projectionAxis.setZero();
    if (!keepProjectionPlane)
    {
        m_projectionPlane.setZero();
    }
    return 0;
}

zvgpConvexHullImpl* zvgpConvexHullImpl::clone() const
{
    zvgpConvexHullImpl* c = new zvgpConvexHullImpl();
    if (!c)
    {
        return ZV_NULL;
    }
    c->m_config = m_config;
    c->m_projectionAxis = m_projectionAxis;
    c->m_projectionPlane = m_projectionPlane;
    c->m_offset = m_offset;
    c->m_scale = m_scale;
    c->m_invScale = m_invScale;
    for (int k = 0; k < 3; k++)
    {
        c->m_principalAxes[k] = m_principalAxes[k];
        c->m_inertiaTensor[k] = m_inertiaTensor[k];
    }
    c->m_centerOfMass = m_centerOfMass;
    c->m_principalInertia = m_principalInertia;
    c->m_volume = m_volume;
    c->m_surfaceArea = m_surfaceArea;
    c->m_dimension = m_dimension;
    c->m_stamp = m_stamp;
    c->m_serial = m_serial;
    c->m_hasMassProperties = m_hasMassProperties;
    c->m_massPropertiesDegenerate = m_massPropertiesDegenerate;
    c->m_hasIndices = m_hasIndices;
    // A refused block gives no copy rather than a partial one.
    if (!sizeArray(c->m_inputPoints, m_inputPoints.getSize()) ||
        c->m_planes.reserveExactly(m_planes.getSize()) != ZV_SUCCESS)
    {
        delete c;
        return ZV_NULL;
    }
    for (int i = 0; i < m_inputPoints.getSize(); i++)
    {
        c->m_inputPoints[i].copyPayload(m_inputPoints[i]);
    }
    c->m_planes = m_planes;

    // Walking the lists from their tails re-creates them in the same order, since
    // allocation pushes at the head.
    zvPointerMap<const Vertex*, Vertex*> vertexMap;
    const Vertex* lastV = m_mesh.m_vertices.getFirst();
    while (lastV && lastV->next)
        lastV = lastV->next;
    for (const Vertex* v = lastV; v; v = v->prev)
    {
        Vertex* nv = c->m_mesh.m_vertices.allocate();
        zvResult inserted = ZV_SUCCESS;
        if (nv)
        {
            nv->copyPayload(*v);
            vertexMap.tryInsert(v, nv, inserted);
        }
        if (!nv || inserted != ZV_SUCCESS)
        {
            delete c;
            return ZV_NULL;
        }
    }
    zvPointerMap<const Triangle*, Triangle*> triangleMap;
    const Triangle* lastT = m_mesh.m_triangles.getFirst();
    while (lastT && lastT->next)
        lastT = lastT->next;
    for (const Triangle* t = lastT; t; t = t->prev)
    {
        Triangle* nt = c->m_mesh.m_triangles.allocate();
        zvResult inserted = ZV_FAILURE;
        if (nt)
        {
            triangleMap.tryInsert(t, nt, inserted);
        }
        if (inserted != ZV_SUCCESS)
        {
            delete c;
            return ZV_NULL;
        }
        for (int k = 0; k < 3; k++)
        {
            nt->m_normal[k] = t->m_normal[k];
        }
        nt->m_offset = t->m_offset;
        nt->m_planeIndex = t->m_planeIndex;
        nt->m_stamp = t->m_stamp;
        nt->m_index = t->m_index;
        nt->m_serial = t->m_serial;
        nt->m_pending = t->m_pending;
        for (int i = 0; i < 3; i++)
        {
            nt->vertices[i] = vertexMap.getWithDefault(t->vertices[i], ZV_NULL);
        }
        for (int i = 0; i < 3; i++)
        {
            const Edge twin = Edge(const_cast<Triangle*>(t), i).link();
            Triangle* copied = twin.m_triangle ? triangleMap.getWithDefault(twin.m_triangle, ZV_NULL) : ZV_NULL;
            if (copied)
            {
                Edge(nt, i).bind(Edge(copied, twin.m_index));
            }
            else
            {
                nt->links[i] = 0;
            }
        }
    }
    return c;
}

void zvgpConvexHullImpl::setDomain(const zvVector4f* points, int n)
{
    if (n <= 0)
    {
        return;
    }
    V3 mn = v3(points[0]), mx = mn;
    for (int i = 1; i < n; i++)
    {
        const V3 p = v3(points[i]);
        mn = {zvMin2(mn.x, p.x), zvMin2(mn.y, p.y), zvMin2(mn.z, p.z)};
        mx = {zvMax2(mx.x, p.x), zvMax2(mx.y, p.y), zvMax2(mx.z, p.z)};
    }
    if (mn.x < -ZV_REAL_MAX || mn.y < -ZV_REAL_MAX || mn.z < -ZV_REAL_MAX || mx.x > ZV_REAL_MAX || mx.y > ZV_REAL_MAX ||
        mx.z > ZV_REAL_MAX)
    {
        ZV_ERROR(0x405A2174, "Input domain out of range");
    }
    const V3 half = {0.5f * zvMax2(mx.x - mn.x, 2e-5f), 0.5f * zvMax2(mx.y - mn.y, 2e-5f),
                     0.5f * zvMax2(mx.z - mn.z, 2e-5f)};
    // The offset is the box centre; only the scale sees the minimum extent, so a single
    // point lands on the grid origin.
    m_offset = v4(mn + (mx - mn) * 0.5f);
    const V3 scale = {8191.0f / half.x, 8191.0f / half.y, 8191.0f / half.z};
    m_scale = v4(scale);
    m_invScale = zvVector4f(1.0f / scale.x, 1.0f / scale.y, 1.0f / scale.z, 1.0f);
}

bool zvgpConvexHullImpl::quantize(const zvVector4f& p, int* out) const
{
    const V3 q = (v3(p) - v3(m_offset));
    const zvReal s[3] = {q.x * m_scale.getComponent<0>(), q.y * m_scale.getComponent<1>(),
                         q.z * m_scale.getComponent<2>()};
    // No branch on the values: the sign of a point about the domain's centre is random.
    bool inside = true;
    for (int k = 0; k < 3; k++)
    {
        zvReal v = s[k];
        inside = inside & (v >= -8192.0f) & (v <= 8191.0f);
        // NaN compares false both ways and lands on 8191; callers refuse NaN before this.
        v = v < 8191.0f ? v : 8191.0f;
        v = v > -8192.0f ? v : -8192.0f;
        // Half away from zero (-0 gets -0.5, which truncates to 0 as well).
        out[k] = int(v + std::copysign(0.5f, v));
    }
    return inside;
}

void zvgpConvexHullImpl::requantize()
{
    zvArray<zvVector4f> sources;
    appendSourcePositions(sources);
    setDomain(sources.begin(), sources.getSize());
    for (Vertex* v = m_mesh.m_vertices.getFirst(); v; v = v->next)
    {
        quantize(v->m_source, v->m_position);
    }
    sources.clearAndDeallocate();
    // Everything cached from the old positions is stale now.
    m_sourceCentroid = zvVector4f(0.0f, 0.0f, 0.0f, MARKER);
    m_internalCentroid = m_sourceCentroid;
    m_sourceAabb.setEmpty();
    m_internalAabb.setEmpty();
    m_supportCache.clear();
}

zvVector4f zvgpConvexHullImpl::getInternalPosition(const Vertex& v) const
{
    return zvVector4f(zvReal(v.m_position[0]) * m_invScale.getComponent<0>() + m_offset.getComponent<0>(),
                      zvReal(v.m_position[1]) * m_invScale.getComponent<1>() + m_offset.getComponent<1>(),
                      zvReal(v.m_position[2]) * m_invScale.getComponent<2>() + m_offset.getComponent<2>(), 0.0f);
}

const zvVector4f& zvgpConvexHullImpl::getInternalCentroid()
{
    if (m_internalCentroid.getComponent<3>() == MARKER)
    {
        V3 sum = {0.0f, 0.0f, 0.0f};
        for (const Vertex* v = m_mesh.m_vertices.getFirst(); v; v = v->next)
        {
            sum = sum + v3(getInternalPosition(*v));
        }
        const int n = m_mesh.m_vertices.getSize();
        m_internalCentroid = v4(n > 0 ? sum * (1.0f / zvReal(n)) : sum);
    }
    return m_internalCentroid;
}

const zvVector4f& zvgpConvexHullImpl::getSourceCentroid()
{
    if (m_sourceCentroid.getComponent<3>() == MARKER)
    {
        V3 sum = {0.0f, 0.0f, 0.0f};
        for (const Vertex* v = m_mesh.m_vertices.getFirst(); v; v = v->next)
        {
            sum = sum + v3(v->m_source);
        }
        const int n = m_mesh.m_vertices.getSize();
        m_sourceCentroid = v4(n > 0 ? sum * (1.0f / zvReal(n)) : sum);
    }
    return m_sourceCentroid;
}

bool zvgpConvexHullImpl::checkIndices() const
{
    if (!m_hasIndices)
    {
        ZV_ERROR(0x79F9D886, "No index available (" << m_uid
                                                    << ") zvgpConvexHull::buildIndices need to be called before "
                                                       "this operation.");
        return false;
    }
    return true;
}

bool zvgpConvexHullImpl::checkMassProperties() const
{
    if (!m_hasMassProperties)
    {
        ZV_ERROR(0x79F9D887, "No mass properties available ("
                                 << m_uid
                                 << ") zvgpConvexHull::buildMassProperties need to be called before this "
                                    "operation.");
        return false;
    }
    return true;
}

//
// Construction
//

Vertex* zvgpConvexHullImpl::createVertex(const Vertex& from)
{
    Vertex* v = m_mesh.m_vertices.allocate();
    if (v)
    {
        v->copyPayload(from);
        v->m_tag = 0;
    }
    else
    {
        m_outOfMemory = true;
    }
    return v;
}

bool zvgpConvexHullImpl::initTriangle(Vertex* a, Vertex* b, Vertex* c, Triangle* t)
{
    t->vertices[0] = a;
    t->vertices[1] = b;
    t->vertices[2] = c;
    t->m_stamp = 0;
    t->m_index = -1;
    t->m_planeIndex = -1;
    t->m_serial = m_serial++;
    t->m_pending = -1;
    a->m_tag++;
    b->m_tag++;
    c->m_tag++;
    return exactPlane(a->m_position, b->m_position, c->m_position, t->m_normal, t->m_offset);
}

void zvgpConvexHullImpl::releaseTriangle(Triangle* t)
{
    for (int i = 0; i < 3; i++)
    {
        Vertex* v = t->vertices[i];
        if (--v->m_tag == 0)
        {
            m_mesh.m_vertices.release(v);
        }
    }
    m_mesh.m_triangles.release(t);
}

zvgpConvexHullImpl::Triangle* zvgpConvexHullImpl::findVisibleTriangle(const Vertex& point) const
{
    for (Triangle* t = m_mesh.m_triangles.getFirst(); t; t = t->next)
    {
        if (t->planeValue(point.m_position) > 0)
        {
            return t;
        }
    }
    return ZV_NULL;
}

namespace
{
    /// The depth-first walk of the visible region with an explicit stack: each frame is a
    /// triangle whose three neighbours are visited in turn, the entry edge first, and which
    /// is released after them, as a recursion would.
    template <typename OnRelease>
    void removeRegion(zvgpConvexHullImpl& hull, const Vertex* v, Edge start, Edge& horizonOut, OnRelease onRelease)
    {
        struct Frame
        {
            Triangle* m_triangle;
            int m_entry;
            int m_step;
        };
        Frame local[64];
        zvArray<Frame> heap;
        Frame* stack = local;
        int capacity = 64, size = 0;

        auto visit = [&](const Edge& e)
        {
            Triangle* t = e.m_triangle;
            if (!t || t->m_stamp == hull.m_stamp)
            {
                return;
            }
            t->m_stamp = hull.m_stamp;
            if (t->planeValue(v->m_position) < 0)
            {
                horizonOut = e;
                return;
            }
            if (size == capacity)
            {
                if (!sizeArray(heap, capacity * 2))
                {
                    hull.m_outOfMemory = true;
                    return;
                }
                if (stack == local)
                {
                    std::memcpy(static_cast<void*>(heap.begin()), local, sizeof(local));
                }
                stack = heap.begin();
                capacity *= 2;
            }
            stack[size++] = Frame{t, e.m_index, 0};
        };

        visit(start);
        while (size > 0 && !hull.m_outOfMemory)
        {
            Frame& f = stack[size - 1];
            if (f.m_step < 3)
            {
                const int i = f.m_step == 0 ? f.m_entry
                                            : (f.m_step == 1 ? zvgpTopology::nextIndex(f.m_entry)
                                                             : zvgpTopology::prevIndex(f.m_entry));
                f.m_step++;
                visit(Edge(f.m_triangle, i).link());
                continue;
            }
            Triangle* t = f.m_triangle;
            size--;
            for (int i = 0; i < 3; i++)
            {
                // A neighbour that does not see v stays: its edge becomes a horizon edge, noted on
                // its start vertex so that the fan finds the edge after the one ending there.
                const Edge twin = Edge(t, i).link();
                if (twin.m_triangle && twin.m_triangle->planeValue(v->m_position) < 0)
                {
                    Vertex* s = twin.start();
                    if (s->m_horizon != 0 ||
                        hull.m_horizonStarts.reserve(hull.m_horizonStarts.getSize() + 1) != ZV_SUCCESS)
                    {
                        hull.m_horizonUnmapped = true;
                    }
                    else
                    {
                        s->m_horizon =
                            reinterpret_cast<zvgpTopology::Link>(twin.m_triangle) + zvgpTopology::Link(twin.m_index);
                        hull.m_horizonStarts.pushBack(s);
                    }
                }
                Edge(t, i).unbind();
            }
            onRelease(t);
            hull.releaseTriangle(t);
        }
        heap.clearAndDeallocate();
    }

    /// The newest triangle of the region that strictly sees the position, flooded from one
    /// that does (the region is connected on a convex hull). The flood stamps are negative,
    /// so they never meet the removal's positive ones.
    Triangle* newestSeeing(int stamp, Triangle* seen, const int* position, zvArray<Triangle*>& region,
                           bool& outOfMemory)
    {
        const int floodStamp = -(stamp + 1);
        region.clear();
        if (region.reserve(1) != ZV_SUCCESS)
        {
            outOfMemory = true;
            return seen;
        }
        region.pushBack(seen);
        seen->m_stamp = floodStamp;
        Triangle* newest = seen;
        for (int r = 0; r < region.getSize(); r++)
        {
            Triangle* t = region[r];
            if (t->m_serial > newest->m_serial)
            {
                newest = t;
            }
            for (int i = 0; i < 3; i++)
            {
                Triangle* nb = Edge(t, i).link().m_triangle;
                if (nb && nb->m_stamp != floodStamp && nb->planeValue(position) > 0)
                {
                    nb->m_stamp = floodStamp;
                    if (region.reserve(region.getSize() + 1) != ZV_SUCCESS)
                    {
                        outOfMemory = true;
                        return newest;
                    }
                    region.pushBack(nb);
                }
            }
        }
        return newest;
    }

    /// A pending point of the caller's-order build: its quantised position beside its index, so
    /// that the points a removal hands back are read in runs, not from their scattered records.
    struct PendingPoint
    {
        int m_position[3];
        int m_index;
    };

    /// The pending points of the caller's-order build, one run for each triangle that strictly
    /// sees some: a header and the points, at the slot the triangle's m_pending word holds. The
    /// header's m_index is the count, negated once the triangle is released, and its first two
    /// words the triangle. New runs go at the end; when the pool is full the live runs move down
    /// over the released ones. Each point lies in one run beside at most one header, so the live
    /// runs and a step's new runs fit in two slots a point.
    struct PendingPool
    {
        static constexpr int MAX_POINTS = (zvArray<PendingPoint>::CAPACITY_MASK - 8) / 2;

        zvArray<PendingPoint> m_points;
        /// The runs of the triangles a removal released, read by the next distribution.
        zvArray<int> m_released;
        /// A distribution's scratch: each point's triangle (-1 none), each triangle's count and
        /// then its write slot, the points kept over a compaction.
        zvArray<int> m_target;
        zvArray<int> m_counts;
        zvArray<PendingPoint> m_kept;

        bool init(int numPoints) { return m_points.reserveExactly(2 * numPoints + 8) == ZV_SUCCESS; }

        /// Notes the run of a triangle that is released; false when the note is refused.
        bool release(Triangle* t)
        {
            if (t->m_pending < 0)
            {
                return true;
            }
            if (m_released.reserve(m_released.getSize() + 1) != ZV_SUCCESS)
            {
                return false;
            }
            m_released.pushBack(t->m_pending);
            PendingPoint& header = m_points[t->m_pending];
            header.m_index = -header.m_index;
            return true;
        }

        int releasedCount() const
        {
            int n = 0;
            for (int run : m_released)
            {
                n -= m_points[run].m_index;
            }
            return n;
        }

        /// Moves the live runs down to the start of the pool, in slot order.
        void compact()
        {
            PendingPoint* points = m_points.begin();
            const int size = m_points.getSize();
            int used = 0;
            for (int at = 0; at < size;)
            {
                const int count = points[at].m_index;
                const int length = (count < 0 ? -count : count) + 1;
                if (count > 0)
                {
                    Triangle* t;
                    std::memcpy(&t, points[at].m_position, sizeof(t));
                    std::memmove(static_cast<void*>(points + used), points + at, sizeof(PendingPoint) * length);
                    t->m_pending = used;
                    used += length;
                }
                at += length;
            }
            m_points.setSizeUnchecked(used);
        }

        /// Gives each of the (at most total) points each visits to the first of the triangles that
        /// strictly sees it, writing its owner; a point none sees is inside and owned by none. False
        /// when a block is refused.
        template <typename Each>
        bool distribute(Each each, int total, Triangle* const* tris, int numTris, Triangle** owner)
        {
            if (!sizeArray(m_counts, numTris) || !sizeArray(m_target, total))
            {
                return false;
            }
            int* counts = m_counts.begin();
            int* target = m_target.begin();
            std::fill(counts, counts + numTris, 0);
            int visited = 0, assigned = 0;
            each(
                [&](const int* position, int index)
                {
                    int k = 0;
                    while (k < numTris && tris[k]->planeValue(position) <= 0)
                    {
                        k++;
                    }
                    if (k == numTris)
                    {
                        owner[index] = ZV_NULL;
                        k = -1;
                    }
                    else
                    {
                        counts[k]++;
                        assigned++;
                    }
                    target[visited++] = k;
                });
            if (assigned == 0)
            {
                return true;
            }
            int needed = 0;
            for (int k = 0; k < numTris; k++)
            {
                needed += counts[k] ? counts[k] + 1 : 0;
            }
            // A compaction moves the runs the points are read from: they wait in m_kept.
            const bool compacting = m_points.getSize() + needed > m_points.getCapacity();
            if (compacting)
            {
                if (!sizeArray(m_kept, assigned))
                {
                    return false;
                }
                PendingPoint* kept = m_kept.begin();
                int j = 0, w = 0;
                each(
                    [&](const int* position, int index)
                    {
                        if (target[j++] >= 0)
                        {
                            kept[w++] = PendingPoint{{position[0], position[1], position[2]}, index};
                        }
                    });
                compact();
            }
            PendingPoint* points = m_points.begin();
            int at = m_points.getSize();
            for (int k = 0; k < numTris; k++)
            {
                if (counts[k])
                {
                    tris[k]->m_pending = at;
                    points[at].m_index = counts[k];
                    std::memcpy(points[at].m_position, &tris[k], sizeof(Triangle*));
                    at += counts[k] + 1;
                    counts[k] = tris[k]->m_pending + 1;
                }
            }
            m_points.setSizeUnchecked(at);
            auto place = [&](int k, const int* position, int index)
            {
                PendingPoint& d = points[counts[k]++];
                d.m_position[0] = position[0];
                d.m_position[1] = position[1];
                d.m_position[2] = position[2];
                d.m_index = index;
                owner[index] = tris[k];
            };
            if (compacting)
            {
                const PendingPoint* kept = m_kept.begin();
                for (int j = 0, r = 0; j < visited; j++)
                {
                    if (target[j] >= 0)
                    {
                        place(target[j], kept[r].m_position, kept[r].m_index);
                        r++;
                    }
                }
            }
            else
            {
                int j = 0;
                each([&](const int* position, int index) { const int k = target[j++];
                    if (k >= 0)
                    {
                        place(k, position, index);
                    } });
            }
            return true;
        }
    };

    /// Vertices from which the sorted build keeps walk starts: below, the map has a few coarse
    /// cells whose starts lie farther from a point than the newest triangles do. From the first
    /// count on when most points were inside since the last doubling, from the second always.
    constexpr int MIN_START_CELLS = 64;
    constexpr int ALL_START_CELLS = 256;

    /// Triangles at the head of the live list tried before the walk: a point just outside the
    /// newest fans is seen by one of them.
    constexpr int NEWEST_SCAN = 64;

    /// Quantize clamps every coordinate to [-8192, 8191] and a centre is the sum of four quantized
    /// positions, so every entry of four times a position less the centre lies within +-65532, below
    /// 2^16. A cofactor of three such rows is below 2^33 and their determinant below 2^51: exact in
    /// 64-bit integers for every input.
    constexpr std::int64_t CENTRED_LIMIT = 8 * 8192;
    static_assert(3 * CENTRED_LIMIT * (2 * CENTRED_LIMIT * CENTRED_LIMIT) < (std::int64_t(1) << 62),
                  "the determinant of centred rows fits 64 bits");

    /// Four times a quantized position less the centre sum.
    void centred(const int* centre, const int* p, std::int64_t* out)
    {
        // Spelled out: the walk's inner loop, which the compiler leaves rolled.
        out[0] = 4 * std::int64_t(p[0]) - centre[0];
        out[1] = 4 * std::int64_t(p[1]) - centre[1];
        out[2] = 4 * std::int64_t(p[2]) - centre[2];
    }

    /// The determinant of three rows, exact while their entries stay within CENTRED_LIMIT.
    std::int64_t determinant(const std::int64_t* a, const std::int64_t* b, const std::int64_t* c)
    {
        return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
               a[2] * (b[0] * c[1] - b[1] * c[0]);
    }

    int signOf(std::int64_t v)
    {
        return v > 0 ? 1 : (v < 0 ? -1 : 0);
    }

    /// Exact sign of the determinant of b, c and d, each point four times its quantized
    /// position less the centre sum (so the first tetrahedron's centroid is the origin).
    int orientFromCentre(const int* centre, const int* b, const int* c, const int* d)
    {
        std::int64_t q[3][3];
        centred(centre, b, q[0]);
        centred(centre, c, q[1]);
        centred(centre, d, q[2]);
        return signOf(determinant(q[0], q[1], q[2]));
    }

    /// The triangle through which the ray from the centroid of the first tetrahedron (inside
    /// every later hull) towards the position leaves the hull: the position is outside exactly
    /// when that triangle sees it. Walks across the edge whose plane through the centroid
    /// separates the position from the triangle; a triangle seeing the position on the way is
    /// returned at once. Null after maxSteps steps (a walk may circle).
    Triangle* exitTriangle(Triangle* start, const int* centre, const int* position, int maxSteps)
    {
        Triangle* t = start;
        // Every triangle turns the same way about the centroid, so one sign serves all edges.
        const int side = orientFromCentre(centre, t->vertices[0]->m_position, t->vertices[1]->m_position,
                                          t->vertices[2]->m_position);
        // The ray's direction; the side of an edge plane is the sign of the direction's dot product
        // with the cross product of the edge's two directions, exact as every orientation.
        std::int64_t q[3];
        centred(centre, position, q);
        auto edgeSide = [&](const int* u, const int* w)
        {
            std::int64_t a[3], b[3];
            centred(centre, u, a);
            centred(centre, w, b);
            return signOf(determinant(q, a, b));
        };
        Triangle* from = ZV_NULL;
        for (int step = 0; step < maxSteps; step++)
        {
            if (t->planeValue(position) > 0)
            {
                // Seen on the way: the point is outside, and any seeing triangle will do.
                return t;
            }
            Triangle* next = ZV_NULL;
            for (int k = 0; k < 3 && !next; k++)
            {
                // Start at a rotating edge so that no fixed preference can circle for ever.
                const int i = (k + step) % 3;
                Triangle* nb = Edge(t, i).link().m_triangle;
                if (nb == from)
                {
                    continue;
                }
                const int* u = t->vertices[i]->m_position;
                const int* w = t->vertices[(i + 1) % 3]->m_position;
                if (edgeSide(u, w) == -side)
                {
                    next = nb;
                }
            }
            if (!next)
            {
                // No edge plane other than the entry's excludes the position; the entry's cannot,
                // as it was crossed towards it. The ray's direction lies in t.
                return t;
            }
            from = t;
            t = next;
        }
        return ZV_NULL;
    }

    /// Four times the centroid of the four vertices, among those extreme along an axis, that span
    /// the largest solid; unchanged when they span none. The centroid of a solid spanned by hull
    /// vertices lies strictly inside the hull and stays so as the hull grows, so it can stand for
    /// the first tetrahedron's, which a sorted build keeps at the far end of its sweep, on the
    /// hull's boundary, where the rays to the sweep's points cross long slivers.
    void deepCentre(const zvgpConvexHullImpl::Mesh& mesh, int* centre)
    {
        const Vertex* extremes[6] = {};
        for (const Vertex* v = mesh.m_vertices.getFirst(); v; v = v->next)
        {
            for (int k = 0; k < 3; k++)
            {
                const Vertex*& lo = extremes[2 * k];
                const Vertex*& hi = extremes[2 * k + 1];
                lo = (!lo || v->m_position[k] < lo->m_position[k]) ? v : lo;
                hi = (!hi || v->m_position[k] > hi->m_position[k]) ? v : hi;
            }
        }
        if (!extremes[0])
        {
            return;
        }
        std::int64_t best = 0;
        const Vertex* chosen[4] = {};
        for (int a = 0; a < 6; a++)
        {
            for (int b = a + 1; b < 6; b++)
            {
                for (int c = b + 1; c < 6; c++)
                {
                    for (int d = c + 1; d < 6; d++)
                    {
                        // Differences of 14-bit positions: the volume is exact in 64 bits.
                        std::int64_t m[3][3];
                        const Vertex* rows[3] = {extremes[b], extremes[c], extremes[d]};
                        for (int r = 0; r < 3; r++)
                        {
                            for (int k = 0; k < 3; k++)
                            {
                                m[r][k] = rows[r]->m_position[k] - extremes[a]->m_position[k];
                            }
                        }
                        std::int64_t volume = determinant(m[0], m[1], m[2]);
                        volume = volume < 0 ? -volume : volume;
                        if (volume > best)
                        {
                            best = volume;
                            chosen[0] = extremes[a];
                            chosen[1] = rows[0];
                            chosen[2] = rows[1];
                            chosen[3] = rows[2];
                        }
                    }
                }
            }
        }
        if (best == 0)
        {
            return;
        }
        for (int k = 0; k < 3; k++)
        {
            centre[k] = chosen[0]->m_position[k] + chosen[1]->m_position[k] + chosen[2]->m_position[k] +
                        chosen[3]->m_position[k];
        }
    }

    /// Tetrahedra of hull vertices: inside the hull as it stands and as it grows (it only grows), so
    /// a position in one of them, boundary included, is not outside and adds nothing. Four lie about
    /// the segment between the vertices extreme in x, each with a vertex extreme in y and one
    /// extreme in z (an octahedron where the six are spread as on a ball); eight more stand on the
    /// octants' faces of it, each up to the vertex extreme along its octant's diagonal. A position
    /// meets the four about the segment, its quadrant's first, and its octant's cap about the
    /// centre: which it meets only decides how often they help.
    class InscribedTetrahedra
    {
    public:
        void reset(const zvgpConvexHullImpl::Mesh& mesh, const int* centre)
        {
            for (bool& v : m_valid)
            {
                v = false;
            }
            for (int k = 0; k < 3; k++)
            {
                m_centre[k] = centre[k];
            }
            const Vertex* extremes[6] = {};
            const Vertex* diagonal[8] = {};
            std::int64_t reach[8] = {};
            for (const Vertex* v = mesh.m_vertices.getFirst(); v; v = v->next)
            {
                const int* p = v->m_position;
                for (int k = 0; k < 3; k++)
                {
                    const Vertex*& lo = extremes[2 * k];
                    const Vertex*& hi = extremes[2 * k + 1];
                    lo = (!lo || p[k] < lo->m_position[k]) ? v : lo;
                    hi = (!hi || p[k] > hi->m_position[k]) ? v : hi;
                }
                for (int o = 0; o < 8; o++)
                {
                    const std::int64_t r = std::int64_t(o & 1 ? p[0] : -p[0]) + (o & 2 ? p[1] : -p[1]) +
                                           (o & 4 ? p[2] : -p[2]);
                    if (!diagonal[o] || r > reach[o])
                    {
                        diagonal[o] = v;
                        reach[o] = r;
                    }
                }
            }
            if (!extremes[0])
            {
                return;
            }
            // Quadrant q of (y, z) about the x segment: bit 0 for y below the centre, bit 1 for z.
            for (int q = 0; q < 4; q++)
            {
                const Vertex* y = extremes[q & 1 ? 2 : 3];
                const Vertex* z = extremes[q & 2 ? 4 : 5];
                add(q, extremes[0]->m_position, extremes[1]->m_position, y->m_position, z->m_position);
            }
            // Octant o: bit k set for coordinate k above the centre.
            for (int o = 0; o < 8; o++)
            {
                add(4 + o, extremes[o & 1 ? 1 : 0]->m_position, extremes[o & 2 ? 3 : 2]->m_position,
                    extremes[o & 4 ? 5 : 4]->m_position, diagonal[o]->m_position);
            }
        }

        bool contains(const int* p) const
        {
            const bool above[3] = {4 * std::int64_t(p[0]) > m_centre[0], 4 * std::int64_t(p[1]) > m_centre[1],
                                   4 * std::int64_t(p[2]) > m_centre[2]};
            const int quadrant = (above[1] ? 0 : 1) | (above[2] ? 0 : 2);
            const int octant = (above[0] ? 1 : 0) | (above[1] ? 2 : 0) | (above[2] ? 4 : 0);
            return inside(quadrant, p) || inside(quadrant ^ 1, p) || inside(quadrant ^ 2, p) ||
                   inside(quadrant ^ 3, p) || inside(4 + octant, p);
        }

    private:
        struct Face
        {
            int m_normal[3];
            std::int64_t m_offset;
        };

        bool inside(int slot, const int* p) const
        {
            if (!m_valid[slot])
            {
                return false;
            }
            for (const Face& face : m_faces[slot])
            {
                if (std::int64_t(face.m_normal[0]) * p[0] + std::int64_t(face.m_normal[1]) * p[1] +
                        std::int64_t(face.m_normal[2]) * p[2] + face.m_offset >
                    0)
                {
                    return false;
                }
            }
            return true;
        }

        /// The tetrahedron's faces, each turned away from its opposite corner; the slot stays
        /// empty when the corners are flat.
        void add(int slot, const int* a, const int* b, const int* c, const int* d)
        {
            const int* corners[4] = {a, b, c, d};
            for (int f = 0; f < 4; f++)
            {
                const int* opposite = corners[f];
                Face& face = m_faces[slot][f];
                if (!exactPlane(corners[(f + 1) % 4], corners[(f + 2) % 4], corners[(f + 3) % 4], face.m_normal,
                                face.m_offset))
                {
                    return;
                }
                const std::int64_t side = std::int64_t(face.m_normal[0]) * opposite[0] +
                                          std::int64_t(face.m_normal[1]) * opposite[1] +
                                          std::int64_t(face.m_normal[2]) * opposite[2] + face.m_offset;
                if (side == 0)
                {
                    return;
                }
                if (side > 0)
                {
                    for (int& n : face.m_normal)
                    {
                        n = -n;
                    }
                    face.m_offset = -face.m_offset;
                }
            }
            m_valid[slot] = true;
        }

        Face m_faces[12][4];
        bool m_valid[12] = {};
        int m_centre[3] = {0, 0, 0};
    };

    /// Walk starts of the sorted build by direction from the centre: a cube map of cells, each
    /// holding the triangle the last walk in its directions ended on. The cells a triangle holds
    /// form a doubly linked list headed by its m_pending word (which only the unsorted build uses
    /// otherwise); a released triangle leaves its cells to the fan that replaces it, so a held
    /// triangle is always live and stays near the cell's directions. Any live triangle is a
    /// correct start; the cells only keep the walks short.
    class WalkStarts
    {
    public:
        ~WalkStarts()
        {
            m_cells.clearAndDeallocate();
            m_links.clearAndDeallocate();
            m_orphans.clearAndDeallocate();
        }

        /// About two triangles per cell, each live triangle holding the cell of its first corner.
        void reset(zvgpConvexHullImpl::Mesh& mesh, const int* centre)
        {
            int grid = int(std::sqrt(double(mesh.m_triangles.getSize()) / 12.0));
            grid = grid < 1 ? 1 : grid;
            const int numCells = 6 * grid * grid;
            const bool sized = sizeArray(m_cells, numCells) && sizeArray(m_links, numCells);
            for (Triangle* t = mesh.m_triangles.getFirst(); t; t = t->next)
            {
                t->m_pending = -1;
            }
            // Without room for the cells every walk starts from the climb: slower, the same hull.
            m_grid = sized ? grid : 0;
            if (m_grid == 0)
            {
                return;
            }
            for (Triangle*& c : m_cells)
            {
                c = ZV_NULL;
            }
            for (Triangle* t = mesh.m_triangles.getFirst(); t; t = t->next)
            {
                const int c = cellOf(centre, t->vertices[0]->m_position);
                if (!m_cells[c])
                {
                    hold(c, t);
                }
            }
        }

        /// The cell of the direction from the centre (four times its position) to a position;
        /// -1 before the first reset.
        int cellOf(const int* centre, const int* p) const
        {
            if (m_grid == 0)
            {
                return -1;
            }
            const double d[3] = {4.0 * p[0] - centre[0], 4.0 * p[1] - centre[1], 4.0 * p[2] - centre[2]};
            const double m[3] = {std::fabs(d[0]), std::fabs(d[1]), std::fabs(d[2])};
            // The largest component, the first of equal ones, picked by arithmetic on the three
            // comparisons: directions are random, and branches on them miss about half the time.
            const int above1 = m[0] >= m[1] ? 1 : 0, above2 = m[0] >= m[2] ? 1 : 0, above12 = m[1] >= m[2] ? 1 : 0;
            const int axis = 2 - 2 * (above1 & above2) - ((1 - above1) & above12);
            if (m[axis] == 0.0)
            {
                return 0;
            }
            static constexpr int NEXT[3] = {1, 2, 0};
            static constexpr int AFTER_NEXT[3] = {2, 0, 1};
            const double scale = 0.5 * m_grid / m[axis];
            auto coordinate = [this, scale](double x)
            {
                const int c = int(x * scale + 0.5 * m_grid);
                return c < 0 ? 0 : (c >= m_grid ? m_grid - 1 : c);
            };
            const int u = coordinate(d[NEXT[axis]]);
            const int v = coordinate(d[AFTER_NEXT[axis]]);
            return ((2 * axis + (d[axis] < 0.0 ? 1 : 0)) * m_grid + u) * m_grid + v;
        }

        bool isActive() const { return m_grid > 0; }

        Triangle* at(int cell) const { return cell < 0 ? ZV_NULL : m_cells[cell]; }

        void set(int cell, Triangle* t)
        {
            if (cell < 0 || m_cells[cell] == t)
            {
                return;
            }
            if (m_cells[cell])
            {
                unhold(cell);
            }
            hold(cell, t);
        }

        /// Called for each released triangle: its cells wait for the next fan.
        void release(Triangle* t)
        {
            for (int c = t->m_pending; c >= 0; c = m_links[c].m_next)
            {
                m_cells[c] = ZV_NULL;
                // A cell left out stays empty: its walks start from the climb, the same hull.
                if (m_orphans.reserve(m_orphans.getSize() + 1) == ZV_SUCCESS)
                {
                    m_orphans.pushBack(c);
                }
            }
            t->m_pending = -1;
        }

        /// The cells of the released triangles go to the new fan's newest triangle.
        void adopt(Triangle* t)
        {
            for (int c : m_orphans)
            {
                hold(c, t);
            }
            m_orphans.clear();
        }

    private:
        struct Link
        {
            int m_prev, m_next;
        };

        void hold(int cell, Triangle* t)
        {
            m_cells[cell] = t;
            m_links[cell] = Link{-1, t->m_pending};
            if (t->m_pending >= 0)
            {
                m_links[t->m_pending].m_prev = cell;
            }
            t->m_pending = cell;
        }

        void unhold(int cell)
        {
            const Link l = m_links[cell];
            if (l.m_prev >= 0)
            {
                m_links[l.m_prev].m_next = l.m_next;
            }
            else
            {
                m_cells[cell]->m_pending = l.m_next;
            }
            if (l.m_next >= 0)
            {
                m_links[l.m_next].m_prev = l.m_prev;
            }
            m_cells[cell] = ZV_NULL;
        }

        zvArray<Triangle*> m_cells;
        zvArray<Link> m_links;
        zvArray<int> m_orphans;
        int m_grid = 0;
    };
} // namespace

namespace
{
    /// Links two half-edges that run opposite by construction, as a fan's do, without the check
    /// of their vertices that a bind makes.
    ZV_FORCE_INLINE void linkOpposite(const Edge& a, const Edge& b)
    {
        a.linkWord() = reinterpret_cast<zvgpTopology::Link>(b.m_triangle) + zvgpTopology::Link(b.m_index);
        b.linkWord() = reinterpret_cast<zvgpTopology::Link>(a.m_triangle) + zvgpTopology::Link(a.m_index);
    }
} // namespace

void zvgpConvexHullImpl::removeVisibleTriangles(const Vertex* v, Edge start, Edge& horizonOut)
{
    removeRegion(*this, v, start, horizonOut, [](Triangle*) {});
}

int zvgpConvexHullImpl::buildFan(Vertex* v, Edge horizon, zvArray<Triangle*>* fanOut)
{
    // The naked edge leaving the end of e: the one the removal noted there, else found by turning
    // about that vertex (the only way where a vertex leaves two).
    const bool mapped = !m_horizonUnmapped;
    auto nextHorizon = [mapped](Edge e)
    {
        if (mapped && e.end()->m_horizon != 0)
        {
            return Edge::fromLink(e.end()->m_horizon);
        }
        Edge n = e.next();
        while (!n.isNaked())
        {
            n = n.link().next();
        }
        return n;
    };
    auto forgetHorizon = [this]()
    {
        for (Vertex* s : m_horizonStarts)
        {
            s->m_horizon = 0;
        }
        m_horizonStarts.clear();
        m_horizonUnmapped = false;
    };
    Triangle* first = ZV_NULL;
    Triangle* previous = ZV_NULL;
    int count = 0;
    Edge e = horizon;
    do
    {
        e = nextHorizon(e);
        Triangle* f = m_mesh.m_triangles.allocate();
        if (!f || (fanOut && fanOut->reserve(fanOut->getSize() + 1) != ZV_SUCCESS))
        {
            // The hole stays open: the build gives up and empties the hull.
            if (f)
            {
                m_mesh.m_triangles.release(f);
            }
            m_outOfMemory = true;
            forgetHorizon();
            return count;
        }
        initTriangle(v, e.end(), e.start(), f);
        // f runs v, e.end(), e.start(): its edge 1 is e's twin, and its edge 2 ends at v where the
        // previous triangle's edge 0 starts.
        linkOpposite(Edge(f, 1), e);
        if (previous)
        {
            linkOpposite(Edge(f, 2), Edge(previous, 0));
        }
        else
        {
            first = f;
        }
        previous = f;
        if (fanOut)
        {
            fanOut->pushBack(f);
        }
        count++;
    } while (!(e == horizon));
    linkOpposite(Edge(previous, 0), Edge(first, 2));
    forgetHorizon();
    return count;
}

bool zvgpConvexHullImpl::insertPoint(const Vertex& point)
{
    Triangle* t = findVisibleTriangle(point);
    if (!t)
    {
        return false;
    }
    Vertex* v = createVertex(point);
    m_stamp++;
    Edge horizon;
    removeVisibleTriangles(v, Edge(t, 0), horizon);
    buildFan(v, horizon, ZV_NULL);
    return true;
}

bool zvgpConvexHullImpl::buildSolidHull()
{
    const int n = m_inputPoints.getSize();
    if (n < 4)
    {
        ZV_ERROR(0x642CF968, "Internal error");
        return false;
    }
    m_projectionPlane.setZero();
    Vertex* P = m_inputPoints.begin();

    // Initial tetrahedron: the first triple with a non-zero normal decides; when no later
    // point leaves its plane the set is coplanar.
    int ti = -1, tj = -1, tk = -1, tl = -1;
    bool tlSign = false;
    auto search = [&]() -> bool
    {
        for (int i = 0; i < n; i++)
        {
            for (int j = i + 1; j < n; j++)
            {
                for (int k = j + 1; k < n; k++)
                {
                    int N[3];
                    std::int64_t D;
                    if (!exactPlane(P[i].m_position, P[j].m_position, P[k].m_position, N, D))
                    {
                        continue;
                    }
                    if (m_config.m_acceptLowerDimension)
                    {
                        const V3 a = v3(getInternalPosition(P[i]));
                        const V3 nf =
                            normalized(cross(v3(getInternalPosition(P[j])) - a, v3(getInternalPosition(P[k])) - a));
                        const V3 stored = v3(m_projectionPlane);
                        if (dot(nf, nf) > dot(stored, stored))
                        {
                            m_projectionPlane = v4(nf, -dot(nf, a));
                        }
                    }
                    for (int l = k + 1; l < n; l++)
                    {
                        const std::int64_t s = std::int64_t(N[0]) * P[l].m_position[0] +
                                               std::int64_t(N[1]) * P[l].m_position[1] +
                                               std::int64_t(N[2]) * P[l].m_position[2] + D;
                        if (s != 0)
                        {
                            ti = i;
                            tj = j;
                            tk = k;
                            tl = l;
                            tlSign = s > 0;
                            return true;
                        }
                    }
                    return false;
                }
            }
        }
        return false;
    };
    if (!search())
    {
        return false;
    }

    Vertex* V[4] = {createVertex(P[ti]), createVertex(P[tj]), createVertex(P[tk]), createVertex(P[tl])};
    if (tlSign)
    {
        Vertex* t = V[0];
        V[0] = V[1];
        V[1] = t;
    }
    Triangle* T[4];
    for (int k = 0; k < 4; k++)
    {
        T[k] = m_mesh.m_triangles.allocate();
        m_outOfMemory = m_outOfMemory || !T[k];
    }
    if (m_outOfMemory)
    {
        return true;
    }
    initTriangle(V[0], V[1], V[2], T[0]);
    initTriangle(V[0], V[3], V[1], T[1]);
    initTriangle(V[0], V[2], V[3], T[2]);
    initTriangle(V[1], V[3], V[2], T[3]);
    Edge(T[0], 0).bind(Edge(T[1], 2));
    Edge(T[0], 1).bind(Edge(T[3], 2));
    Edge(T[0], 2).bind(Edge(T[2], 0));
    Edge(T[1], 0).bind(Edge(T[2], 2));
    Edge(T[1], 1).bind(Edge(T[3], 0));
    Edge(T[2], 1).bind(Edge(T[3], 1));
    for (int idx : {tl, tk, tj, ti})
    {
        m_inputPoints.removeAt(idx);
    }

    if (m_config.m_sortPoints)
    {
        // Sorted input arrives as a sweep: each new position is the smallest so far, so it
        // lies outside, near the newest fans, or inside behind them. A position equal to the
        // one before is inside or on the hull already. A climb from the list head towards larger
        // plane values finds a seeing triangle near the newest fans; otherwise the walk along
        // the centre's ray decides, starting where the last walk in the same direction ended.
        // The flood of the seeing region then gives the newest seeing triangle, which a scan of
        // the live list would meet first.
        int previous[3] = {0, 0, 0};
        bool havePrevious = false;
        zvArray<Triangle*> seeing;
        int centre[3];
        for (int k = 0; k < 3; k++)
        {
            centre[k] = V[0]->m_position[k] + V[1]->m_position[k] + V[2]->m_position[k] + V[3]->m_position[k];
        }
        WalkStarts starts;
        InscribedTetrahedra inscribed;
        // Points outside come in runs (a sphere), inside ones too (most of a ball): the climb
        // and the newest triangles are tried only after a point was added.
        bool added = true;
        int insideRun = 0, addedRun = 0;
        // The centre moves inwards and the start cells are refined each time the vertex count
        // doubles: a linear pass each time.
        int nextCentre = 8;
        // The tetrahedra follow the hull's vertex doublings and, as a ball's inside points sweep
        // past with few new vertices, every sixteenth of the input; each time a pass over the
        // vertices, so only where most points since the last were inside (not a sphere's).
        const int inscribedStep = zvMax2(256, m_inputPoints.getSize() / 16);
        int nextInscribed = m_inputPoints.getSize() - inscribedStep;
        int insideSinceInscribed = 0, addedSinceInscribed = 0;
        auto refreshInscribed = [&]()
        {
            if (insideSinceInscribed > addedSinceInscribed)
            {
                inscribed.reset(m_mesh, centre);
                insideSinceInscribed = 0;
                addedSinceInscribed = 0;
            }
        };
        while (!m_inputPoints.isEmpty())
        {
            if (m_inputPoints.getSize() <= nextInscribed)
            {
                nextInscribed -= inscribedStep;
                refreshInscribed();
            }
            if (m_mesh.m_vertices.getSize() >= nextCentre)
            {
                nextCentre *= 2;
                deepCentre(m_mesh, centre);
                refreshInscribed();
                // Walk starts pay off early where most points are inside (a ball); where most
                // are added (a sphere, the corners of planes) the hull's own steps dominate.
                if (nextCentre > ALL_START_CELLS || (nextCentre > MIN_START_CELLS && insideRun > addedRun) ||
                    starts.isActive())
                {
                    starts.reset(m_mesh, centre);
                }
                insideRun = 0;
                addedRun = 0;
            }
            Vertex point;
            point.copyPayload(m_inputPoints.back());
            m_inputPoints.popBack();
            if (havePrevious && previous[0] == point.m_position[0] && previous[1] == point.m_position[1] &&
                previous[2] == point.m_position[2])
            {
                continue;
            }
            havePrevious = true;
            previous[0] = point.m_position[0];
            previous[1] = point.m_position[1];
            previous[2] = point.m_position[2];

            // From t to ever larger plane values until one sees the point or none is larger.
            auto climb = [&point](Triangle*& t)
            {
                std::int64_t value = t->planeValue(point.m_position);
                while (value <= 0)
                {
                    Triangle* best = ZV_NULL;
                    std::int64_t bestValue = value;
                    for (int i = 0; i < 3; i++)
                    {
                        Triangle* nb = Edge(t, i).link().m_triangle;
                        const std::int64_t v = nb->planeValue(point.m_position);
                        if (v > bestValue)
                        {
                            best = nb;
                            bestValue = v;
                        }
                    }
                    if (!best)
                    {
                        break;
                    }
                    t = best;
                    value = bestValue;
                }
                return value;
            };
            Triangle* t = m_mesh.m_triangles.getFirst();
            std::int64_t value = added ? climb(t) : t->planeValue(point.m_position);
            // The newest seeing triangle where it is known without the flood: the head of the live
            // list, or the first seeing one the scan of the list meets.
            Triangle* newest = value > 0 && t == m_mesh.m_triangles.getFirst() ? t : ZV_NULL;
            // In a run of inside points (a ball's), those deep inside are known without a walk.
            if (!added && value <= 0 && inscribed.contains(point.m_position))
            {
                insideRun++;
                insideSinceInscribed++;
                continue;
            }
            const int cell = starts.cellOf(centre, point.m_position);
            if (value <= 0)
            {
                // The climb stopped without a seeing triangle. A point just outside the newest
                // fans is seen by one of the first triangles of the live list. Otherwise the
                // position is inside unless the triangle the centroid's ray leaves through sees
                // it; the walk starts where the last walk in the same direction ended. A walk
                // that takes more steps than there are triangles has circled and gives way to
                // the scan of every triangle.
                Triangle* climbed = t;
                t = ZV_NULL;
                // Consecutive points of the sweep lie far apart along its front; the triangle the
                // last point in the same direction left is near this one, and a climb from there
                // mostly reaches a seeing triangle.
                Triangle* near = added ? starts.at(cell) : ZV_NULL;
                if (near && climb(near) > 0)
                {
                    t = near;
                }
                int scanned = 0;
                for (Triangle* u = m_mesh.m_triangles.getFirst(); added && u && scanned < NEWEST_SCAN && !t;
                     u = u->next)
                {
                    t = u->planeValue(point.m_position) > 0 ? u : ZV_NULL;
                    newest = t;
                    scanned++;
                }
                if (!t)
                {
                    Triangle* start = starts.at(cell);
                    Triangle* exit =
                        exitTriangle(start ? start : climbed, centre, point.m_position, m_mesh.m_triangles.getSize());
                    if (exit)
                    {
                        starts.set(cell, exit);
                    }
                    t = exit ? (exit->planeValue(point.m_position) > 0 ? exit : ZV_NULL) : findVisibleTriangle(point);
                }
                if (!t)
                {
                    added = false;
                    insideRun++;
                    insideSinceInscribed++;
                    continue;
                }
            }
            added = true;
            addedRun++;
            addedSinceInscribed++;
            if (!newest)
            {
                newest = newestSeeing(m_stamp, t, point.m_position, seeing, m_outOfMemory);
            }
            Vertex* v = m_outOfMemory ? ZV_NULL : createVertex(point);
            if (!v)
            {
                break;
            }
            m_stamp++;
            Edge horizon;
            removeRegion(*this, v, Edge(newest, 0), horizon, [&starts](Triangle* r) { starts.release(r); });
            if (m_outOfMemory)
            {
                break;
            }
            buildFan(v, horizon, ZV_NULL);
            if (m_outOfMemory)
            {
                break;
            }
            // The newest fan lies about the new vertex, where the next walks in its direction end.
            starts.adopt(m_mesh.m_triangles.getFirst());
            starts.set(cell, m_mesh.m_triangles.getFirst());
        }
        seeing.clearAndDeallocate();
        m_inputPoints.clearAndDeallocate();
        return true;
    }

    addInCallersOrder(T);
    return true;
}

// Apart from the sorted build, whose loop the compiler inlines into as it did before this one.
ZV_NEVER_INLINE void zvgpConvexHullImpl::addInCallersOrder(Triangle* const* T)
{
    // Each pending point waits on a triangle that strictly sees it; a point with none is
    // inside. At its turn the removal starts from the newest triangle that sees it, which
    // is the first one a scan of the live list (newest first) would meet.
    const int m = m_inputPoints.getSize();
    Vertex* const P = m_inputPoints.begin();
    zvArray<Triangle*> owner;
    PendingPool pool;
    if (m > PendingPool::MAX_POINTS || !sizeArray(owner, m) || !pool.init(m))
    {
        m_outOfMemory = true;
        return;
    }
    {
        // The live list order: T3, T2, T1, T0.
        Triangle* const initial[4] = {T[3], T[2], T[1], T[0]};
        auto eachInput = [&](auto visit)
        {
            for (int p = 0; p < m; p++)
            {
                visit(P[p].m_position, p);
            }
        };
        if (!pool.distribute(eachInput, m, initial, 4, owner.begin()))
        {
            m_outOfMemory = true;
        }
    }

    zvArray<Triangle*> region;
    zvArray<Triangle*> fan;
    for (int p = m - 1; p >= 0 && !m_outOfMemory; p--)
    {
        Triangle* seen = owner[p];
        if (!seen)
        {
            continue;
        }
        Triangle* newest = newestSeeing(m_stamp, seen, P[p].m_position, region, m_outOfMemory);
        Vertex* v = m_outOfMemory ? ZV_NULL : createVertex(P[p]);
        if (!v)
        {
            break;
        }
        pool.m_released.clear();
        m_stamp++;
        Edge horizon;
        removeRegion(*this, v, Edge(newest, 0), horizon,
                     [&](Triangle* t)
                     {
                         if (!pool.release(t))
                         {
                             m_outOfMemory = true;
                         }
                     });
        if (m_outOfMemory)
        {
            break;
        }
        fan.clear();
        buildFan(v, horizon, &fan);
        if (m_outOfMemory)
        {
            break;
        }
        // The released triangles' runs stay in the pool until the next compaction, which only
        // moves the runs of live triangles.
        auto eachOrphan = [&](auto visit)
        {
            for (int run : pool.m_released)
            {
                const PendingPoint* q = pool.m_points.begin() + run;
                const int count = -q->m_index;
                for (int j = 1; j <= count; j++)
                {
                    if (q[j].m_index != p)
                    {
                        visit(q[j].m_position, q[j].m_index);
                    }
                }
            }
        };
        if (!pool.distribute(eachOrphan, pool.releasedCount(), fan.begin(), fan.getSize(), owner.begin()))
        {
            m_outOfMemory = true;
        }
    }
    owner.clearAndDeallocate();
    region.clearAndDeallocate();
    fan.clearAndDeallocate();
    m_inputPoints.clearAndDeallocate();
}

int zvgpConvexHullImpl::buildSegment()
{
    // The two extremes along the axis; a zero axis (a planar build, or equal first points)
    // falls back to the two lexicographic extremes so distinct collinear points still give
    // their segment.
    const V3 axis = v3(m_projectionAxis);
    const int n = m_inputPoints.getSize();
    int lo = 0, hi = 0;
    if (dot(axis, axis) > 0.0f)
    {
        zvReal dlo = dot(v3(m_inputPoints[0].m_source), axis), dhi = dlo;
        for (int i = 1; i < n; i++)
        {
            const zvReal d = dot(v3(m_inputPoints[i].m_source), axis);
            if (d < dlo)
            {
                dlo = d;
                lo = i;
            }
            if (d > dhi)
            {
                dhi = d;
                hi = i;
            }
        }
    }
    if (Vertex::compareOrder(m_inputPoints[lo], m_inputPoints[hi]) == 0)
    {
        for (int i = 1; i < n; i++)
        {
            if (Vertex::compareOrder(m_inputPoints[i], m_inputPoints[lo]) < 0)
                lo = i;
            if (Vertex::compareOrder(m_inputPoints[i], m_inputPoints[hi]) > 0)
                hi = i;
        }
    }
    if (Vertex::compareOrder(m_inputPoints[lo], m_inputPoints[hi]) == 0)
    {
        return 0;
    }
    createVertex(m_inputPoints[lo]);
    createVertex(m_inputPoints[hi]);
    return 1;
}

void zvgpConvexHullImpl::swapCoordinates(int axis)
{
    if (axis == 2)
    {
        return;
    }
    for (Vertex& p : m_inputPoints)
    {
        const int t = p.m_position[axis];
        p.m_position[axis] = p.m_position[2];
        p.m_position[2] = t;
    }
}

int zvgpConvexHullImpl::buildPolygon(const zvVector4f* points, int numPoints, bool planeKnown)
{
    if (!planeKnown)
    {
        zvgpConvexHullInternals::findBestPlane(points, numPoints, m_projectionPlane);
    }
    const V3 N = v3(m_projectionPlane);
    const zvReal ax = std::fabs(N.x), ay = std::fabs(N.y), az = std::fabs(N.z);
    const int axis = (az >= ay && az >= ax) ? 2 : (ay >= ax ? 1 : 0);
    swapCoordinates(axis);
    zvgpConvexHullInternals::sortPoints(m_inputPoints);

    const int n = m_inputPoints.getSize();
    zvArray<Vertex> H;
    if (!sizeArray(H, 2 * n))
    {
        m_outOfMemory = true;
        return 2;
    }
    int k = 0;
    for (int i = 0; i < n; i++)
    {
        while (k >= 2 && zvgpConvexHullInternals::orient2d(H[k - 2], H[k - 1], m_inputPoints[i]) <= 0)
            k--;
        H[k++].copyPayload(m_inputPoints[i]);
    }
    for (int i = n - 2, t = k + 1; i >= 0; i--)
    {
        while (k >= t && zvgpConvexHullInternals::orient2d(H[k - 2], H[k - 1], m_inputPoints[i]) <= 0)
            k--;
        H[k++].copyPayload(m_inputPoints[i]);
    }
    if (k < 4)
    {
        swapCoordinates(axis);
        H.clearAndDeallocate();
        return 1;
    }
    m_inputPoints.swap(H);
    H.clearAndDeallocate();
    m_inputPoints.setSize(k - 1);
    swapCoordinates(axis);

    const int m = k - 1;
    V3 c = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < m; i++)
        c = c + v3(m_inputPoints[i].m_source);
    c = c * (1.0f / zvReal(m));
    V3 best = {0.0f, 0.0f, 0.0f};
    zvReal bestL2 = -1.0f;
    for (int i = 0, prev = m - 1; i < m; prev = i, i++)
    {
        const V3 x = cross(v3(m_inputPoints[prev].m_source) - c, v3(m_inputPoints[i].m_source) - c);
        const zvReal l2 = dot(x, x);
        if (l2 > bestL2)
        {
            bestL2 = l2;
            best = x;
        }
    }
    if (std::signbit(dot(best, N)))
    {
        for (int i = 0, j = m - 1; i < j; i++, j--)
        {
            Vertex t;
            t.copyPayload(m_inputPoints[i]);
            m_inputPoints[i].copyPayload(m_inputPoints[j]);
            m_inputPoints[j].copyPayload(t);
        }
    }
    for (int i = 0; i < m; i++)
    {
        createVertex(m_inputPoints[i]);
    }
    m_inputPoints.clear();
    return 2;
}

int zvgpConvexHullImpl::build(const zvVector4f* points, int numPoints, bool planar,
                              const zvgpConvexHullImpl* domainSource)
{
    if (numPoints != 0 && (reinterpret_cast<std::uintptr_t>(points) & 15) != 0)
    {
        zvArray<zvVector4f> aligned;
        if (!sizeArray(aligned, numPoints))
        {
            reset(planar);
            return -1;
        }
        std::memcpy(static_cast<void*>(aligned.begin()), points, sizeof(zvVector4f) * std::size_t(numPoints));
        const int d = build(aligned.begin(), numPoints, planar, domainSource);
        aligned.clearAndDeallocate();
        return d;
    }
    reset(planar);
    if (numPoints >= 1)
    {
        // Non-finite input cannot be quantised: report it and build nothing.
        bool finite = true;
        for (int i = 0; i < numPoints; i++)
        {
            const V3 p = v3(points[i]);
            if (hasNaN(p))
            {
                ZV_ASSERT(0x755442, false, "Invalid input");
                finite = false;
                break;
            }
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            {
                finite = false;
            }
        }
        if (finite && m_config.m_tagSourceIndices && numPoints > 0x1000000)
        {
            ZV_ASSERT(0xf0781100, false, "can only store 24 bit integer");
            finite = false;
        }
        if (domainSource)
        {
            m_offset = domainSource->m_offset;
            m_scale = domainSource->m_scale;
            m_invScale = domainSource->m_invScale;
        }
        else if (m_config.m_identityDomain)
        {
            m_offset.setZero();
            m_scale = zvVector4f(1.0f, 1.0f, 1.0f, 0.0f);
            m_invScale = zvVector4f(1.0f, 1.0f, 1.0f, 0.0f);
        }
        else
        {
            setDomain(points, numPoints);
        }
        if (!finite)
        {
            reset(planar);
            return -1;
        }

        m_dimension = zvMin2(numPoints - 1, 3);
        m_projectionAxis.setZero();
        bool planeKnown = false;
        if (planar)
        {
            m_dimension = 2;
            planeKnown = true;
        }
        else
        {
            m_projectionPlane.setZero();
            if (numPoints > 1)
            {
                m_projectionAxis = v4(v3(points[1]) - v3(points[0]));
            }
            if (numPoints > 2)
            {
                m_projectionPlane = zvVector4f(1.0f, 0.0f, 0.0f, -points[0].getComponent<0>());
                if (m_config.m_fitProjectionPlane)
                {
                    zvgpConvexHullInternals::findBestPlane(points, numPoints, m_projectionPlane);
                    planeKnown = true;
                }
            }
        }

        m_outOfMemory = !sizeArray(m_inputPoints, numPoints);
        const bool sorting = !planar && m_config.m_sortPoints && !m_outOfMemory && numPoints > 1;
        const bool byKey = sorting && numPoints >= zvgpConvexHullInternals::MIN_RADIX_SORT;
        const bool filled = byKey && zvgpConvexHullInternals::fillSortedRecords(*this, points, numPoints,
                                                                                m_config.m_tagSourceIndices,
                                                                                m_inputPoints.begin());
        for (int i = 0; i < numPoints && !m_outOfMemory && !filled; i++)
        {
            zvgpConvexHullInternals::fillRecord(*this, points, i, m_config.m_tagSourceIndices, m_inputPoints[i]);
        }
        if (sorting && !filled)
        {
            // A refused key buffer: the comparison sort of the records themselves.
            if (byKey)
            {
                zvgpConvexHullInternals::sortPoints(m_inputPoints.begin(), 0, numPoints - 1);
            }
            else
            {
                zvgpConvexHullInternals::sortPoints(m_inputPoints);
            }
        }

        while (!m_outOfMemory)
        {
            if (m_dimension == 3)
            {
                if (buildSolidHull())
                {
                    break;
                }
                if (!m_config.m_acceptLowerDimension)
                {
                    m_dimension = -1;
                    break;
                }
                m_dimension = 2;
                continue;
            }
            if (m_dimension == 2)
            {
                m_dimension = buildPolygon(points, numPoints, planeKnown);
                if (m_dimension == 2)
                    break;
                continue;
            }
            if (m_dimension == 1)
            {
                m_dimension = buildSegment();
                if (m_dimension == 1)
                    break;
                continue;
            }
            createVertex(m_inputPoints[0]);
            break;
        }
        if (m_outOfMemory)
        {
            reset(planar);
            return -1;
        }
        if (m_dimension == -1)
        {
            m_mesh.reset();
        }
    }
    if (m_dimension != -1)
    {
        if (m_config.m_buildIndices)
        {
            buildIndices();
            if (m_outOfMemory)
            {
                reset(planar);
                return -1;
            }
        }
        if (m_config.m_buildMassProperties && buildMassProperties() != ZV_SUCCESS && m_outOfMemory)
        {
            reset(planar);
            return -1;
        }
    }
    return m_dimension;
}

//
// Indices, planes and faces
//

void zvgpConvexHullImpl::buildIndices()
{
    if (m_hasIndices)
    {
        return;
    }
    struct AreaEntry
    {
        Triangle* m_triangle;
        zvReal m_area;
    };
    const int numTriangles = m_mesh.m_triangles.getSize();
    zvArray<AreaEntry> sorted;
    zvArray<zvVector4f> triPlanes;
    // Every block up front: a solid's walk pushes at most three edges per triangle, and there are
    // no more planes than triangles, polygon sides or two.
    zvArray<Edge> stack;
    const int maxPlanes = zvMax2(zvMax2(numTriangles, m_mesh.m_vertices.getSize()), 2);
    if (sorted.reserveExactly(numTriangles) != ZV_SUCCESS || !sizeArray(triPlanes, numTriangles) ||
        (m_dimension == 3 && stack.reserveExactly(3 * numTriangles) != ZV_SUCCESS) ||
        m_planes.reserve(maxPlanes) != ZV_SUCCESS)
    {
        m_outOfMemory = true;
        triPlanes.clearAndDeallocate();
        return;
    }
    // The arrays' room is all taken above: the loops below write and read them through their
    // first elements, without the checks of pushBack and operator[] on every triangle.
    zvVector4f* const planeOf = triPlanes.begin();
    {
        sorted.setSizeUnchecked(numTriangles);
        AreaEntry* const entry = sorted.begin();
        int k = 0;
        for (Triangle* t = m_mesh.m_triangles.getFirst(); t; t = t->next, k++)
        {
            const V3 a = v3(getInternalPosition(*t->vertices[0]));
            const V3 b = v3(getInternalPosition(*t->vertices[1]));
            const V3 c = v3(getInternalPosition(*t->vertices[2]));
            entry[k] = AreaEntry{t, doubleArea(a, b, c)};
            t->m_index = k;
            const V3 nn = normalized(cross(b - a, c - a));
            planeOf[k] = v4(nn, -dot(nn, a));
            t->m_planeIndex = -1;
        }
        if (numTriangles > 1)
        {
            // Equal areas keep the comparison sort's order: it decides which triangle's plane a face takes.
            zvgpConvexHullInternals::sortByDescendingKey(entry, numTriangles,
                                                         [](const AreaEntry& x) { return x.m_area; });
        }
    }
    {
        int k = 0;
        for (Vertex* v = m_mesh.m_vertices.getFirst(); v; v = v->next)
        {
            v->m_index = k++;
        }
    }
    m_planes.clear();

    if (m_dimension == 3)
    {
        for (const AreaEntry& entry : sorted)
        {
            Triangle* seed = entry.m_triangle;
            if (seed->m_planeIndex != -1)
            {
                continue;
            }
            const V3 ns = v3(planeOf[seed->m_index]);
            seed->m_planeIndex = m_planes.getSize();
            m_planes.pushBack(planeOf[seed->m_index]);
            // A face is the seed's connected set of unassigned triangles that pass the test, whatever
            // the walk's order: a neighbour already assigned is not pushed. A triangle is assigned
            // before its two edges are pushed, so the stack holds at most three edges a triangle.
            Edge* const stackBase = stack.begin();
            int top = 0;
            auto push = [stackBase, &top](const Edge& e)
            {
                if (e.m_triangle && e.m_triangle->m_planeIndex == -1)
                {
                    stackBase[top++] = e;
                }
            };
            for (int i = 0; i < 3; i++)
            {
                push(Edge(seed, i).link());
            }
            while (top > 0)
            {
                const Edge e = stackBase[--top];
                Triangle* t = e.m_triangle;
                if (t->m_planeIndex != -1)
                {
                    continue;
                }
                const V3 nt = v3(planeOf[t->m_index]);
                const bool passes =
                    hasNaN(nt) || std::fabs(dot(nt, nt) - 1.0f) >= 1e-4f || dot(ns, nt) >= m_config.m_coplanarCosine;
                if (!passes)
                {
                    continue;
                }
                t->m_planeIndex = seed->m_planeIndex;
                push(e.next().link());
                push(e.prev().link());
            }
        }
        if (m_planes.getSize() > numTriangles)
        {
            ZV_ASSERT(0x00087542, false, "Invalid planes count");
        }
    }
    else if (m_dimension == 2)
    {
        const V3 centroid = v3(getInternalCentroid());
        const V3 N = v3(m_projectionPlane);
        const Vertex* last = m_mesh.m_vertices.getFirst();
        while (last && last->next)
            last = last->next;
        const Vertex* prev = last;
        for (const Vertex* c = m_mesh.m_vertices.getFirst(); c; prev = c, c = c->next)
        {
            const V3 pc = v3(getInternalPosition(*c)), pp = v3(getInternalPosition(*prev));
            const V3 nn = normalized(cross(N, pc - pp));
            zvVector4f plane = v4(nn, -dot(nn, pp));
            if (dot(nn, centroid) + plane.getComponent<3>() >= 0.0f)
            {
                plane = v4(nn * -1.0f, -plane.getComponent<3>());
            }
            m_planes.pushBack(plane);
        }
    }
    else if (m_dimension == 1)
    {
        const Vertex* first = m_mesh.m_vertices.getFirst();
        const V3 A = v3(getInternalPosition(*first)), B = v3(getInternalPosition(*first->next));
        const V3 d = normalized(B - A);
        m_planes.pushBack(v4(d, -dot(d, B)));
        m_planes.pushBack(v4(d * -1.0f, dot(d, A)));
    }

    if (m_config.m_pushPlanesOut)
    {
        for (const Vertex* v = m_mesh.m_vertices.getFirst(); v; v = v->next)
        {
            const V3 s = v3(v->m_source);
            for (zvVector4f& plane : m_planes)
            {
                const zvReal d = dot(v3(plane), s) + plane.getComponent<3>();
                if (d > 0.0f)
                {
                    plane.setComponent<3>(plane.getComponent<3>() - d);
                }
            }
        }
    }
    if (!m_planes.isEmpty() && m_planes.getCapacity() > m_planes.getSize())
    {
        m_planes.optimizeCapacity(0, true);
    }
    m_hasIndices = true;
    stack.clearAndDeallocate();
    sorted.clearAndDeallocate();
    triPlanes.clearAndDeallocate();
}

namespace
{
    /// The face walk shared by both export forms: calls emit(vertex) per boundary vertex
    /// and endFace(count) per face; returns the number of faces.
    template <typename Emit, typename EndFace>
    int walkFaces(const zvgpConvexHullImpl& hull, int numPlanes, Emit emit, EndFace endFace)
    {
        if (hull.m_dimension == 2)
        {
            int count = 0;
            for (const Vertex* v = hull.m_mesh.m_vertices.getFirst(); v; v = v->next, count++)
            {
                emit(v);
            }
            endFace(count);
            return 1;
        }
        if (hull.m_dimension != 3)
        {
            return 0;
        }
        zvArray<Triangle*> tris;
        tris.reserve(hull.m_mesh.m_triangles.getSize());
        for (Triangle* t = hull.m_mesh.m_triangles.getFirst(); t; t = t->next)
        {
            tris.pushBack(t);
        }
        if (tris.getSize() > 1)
        {
            zvAlgorithm::quickSort(tris.begin(), 0, tris.getSize() - 1,
                                   [](const Triangle* a, const Triangle* b)
                                   { return a->m_planeIndex < b->m_planeIndex; });
        }
        int f = 0;
        for (Triangle* t : tris)
        {
            if (t->m_planeIndex != f)
            {
                continue;
            }
            int start = -1;
            for (int i = 0; i < 3 && start < 0; i++)
            {
                const Triangle* nb = Edge(t, i).link().m_triangle;
                if (!nb || nb->m_planeIndex != f)
                {
                    start = i;
                }
            }
            if (start < 0)
            {
                continue;
            }
            Edge e(t, start);
            const Vertex* firstVertex = e.start();
            int count = 0;
            // A face walk can never take more steps than there are half-edges.
            const int limit = 3 * tris.getSize() + 3;
            do
            {
                emit(e.start());
                count++;
                e = e.next();
                while (!e.isNaked() && e.link().m_triangle->m_planeIndex == f)
                {
                    e = e.link().next();
                }
            } while (e.start() != firstVertex && count < limit);
            endFace(count);
            f++;
        }
        tris.clearAndDeallocate();
        if (f != numPlanes)
        {
            ZV_ASSERT(0x00004554, false, "Invalid faces count");
        }
        return f;
    }

    /// Rotates each face left so that it starts at its corner of largest integer cross product.
    template <typename SIZE, typename INDEX>
    void rotateToBestCorners(const zvArray<const Vertex*>& faceVertices, const zvArray<SIZE>& sizes,
                             zvArray<INDEX>& indices)
    {
        int base = 0;
        zvArray<INDEX> tmp;
        for (int f = 0; f < sizes.getSize(); f++)
        {
            const int n = int(sizes[f]);
            if (n > 2)
            {
                std::int64_t best = -1;
                int bestL = 0;
                for (int l = 0; l < n; l++)
                {
                    const int* a = faceVertices[base + l]->m_position;
                    const int* b = faceVertices[base + (l + 1) % n]->m_position;
                    const int* c = faceVertices[base + (l + 2) % n]->m_position;
                    const std::int64_t e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
                    const std::int64_t e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
                    const std::int64_t x = e1[1] * e2[2] - e1[2] * e2[1];
                    const std::int64_t y = e1[2] * e2[0] - e1[0] * e2[2];
                    const std::int64_t z = e1[0] * e2[1] - e1[1] * e2[0];
                    const std::int64_t l2 = x * x + y * y + z * z;
                    if (l2 > best)
                    {
                        best = l2;
                        bestL = l;
                    }
                }
                if (bestL)
                {
                    tmp.setSize(n);
                    for (int k = 0; k < n; k++)
                        tmp[k] = indices[base + (k + bestL) % n];
                    for (int k = 0; k < n; k++)
                        indices[base + k] = tmp[k];
                }
            }
            base += n;
        }
        tmp.clearAndDeallocate();
    }
} // namespace

int zvgpConvexHullImpl::generateIndexedFaces(zvArray<int>& faceSizesOut, zvArray<int>& indicesOut,
                                             bool useSourceIndices, bool startAtBestCorner) const
{
    checkIndices();
    faceSizesOut.clear();
    indicesOut.clear();
    faceSizesOut.reserve(m_planes.getSize());
    indicesOut.reserve(3 * m_mesh.m_vertices.getSize());
    zvArray<const Vertex*> faceVertices;
    const int numFaces = walkFaces(
        *this, m_planes.getSize(),
        [&](const Vertex* v)
        {
            indicesOut.pushBack(useSourceIndices ? sourceIndex(*v) : v->m_index);
            faceVertices.pushBack(v);
        },
        [&](int count)
        {
            if (count < 3)
            {
                ZV_ASSERT(0x00047424, false, "Face index out of range");
            }
            faceSizesOut.pushBack(count);
        });
    if (startAtBestCorner && numFaces)
    {
        rotateToBestCorners(faceVertices, faceSizesOut, indicesOut);
    }
    faceVertices.clearAndDeallocate();
    return numFaces;
}

int zvgpConvexHullImpl::generateIndexedFacesCompact(zvArray<zvUint8>& faceSizesOut, zvArray<zvUint16>& indicesOut,
                                                    bool useSourceIndices, bool startAtBestCorner) const
{
    checkIndices();
    faceSizesOut.clear();
    indicesOut.clear();
    const int numVertices = m_mesh.m_vertices.getSize();
    // Indices past 16 bits or faces past 255 corners cannot be stored: nothing is exported.
    if (numVertices < 1 || numVertices > 65536)
    {
        ZV_ASSERT(0x00044424, false, "Vertex index out of range");
        return 0;
    }
    zvArray<int> sizes, indices;
    const int numFaces = generateIndexedFaces(sizes, indices, useSourceIndices, startAtBestCorner);
    for (int s : sizes)
    {
        if (s < 3 || s > 255)
        {
            ZV_ASSERT(0x00047424, false, "Face index out of range");
            sizes.clearAndDeallocate();
            indices.clearAndDeallocate();
            return 0;
        }
    }
    faceSizesOut.reserve(sizes.getSize());
    indicesOut.reserve(indices.getSize());
    for (int s : sizes)
        faceSizesOut.pushBack(zvUint8(s));
    for (int i : indices)
        indicesOut.pushBack(zvUint16(i & 0xFFFF));
    sizes.clearAndDeallocate();
    indices.clearAndDeallocate();
    return numFaces;
}

void zvgpConvexHullImpl::generateBevelPlanes(zvReal maxCosine, zvArray<zvVector4f>& planesOut) const
{
    checkIndices();
    if (m_dimension != 3)
    {
        return;
    }
    for (Mesh::EdgeIterator it(m_mesh); it.isValid(); it.next())
    {
        const Edge e = *it;
        const Triangle* other = e.link().m_triangle;
        if (!other || other->m_planeIndex == e.m_triangle->m_planeIndex)
        {
            continue;
        }
        const int pa = e.m_triangle->m_planeIndex, pb = other->m_planeIndex;
        if (pa < 0 || pb < 0 || pa >= m_planes.getSize() || pb >= m_planes.getSize())
        {
            continue;
        }
        const V3 na = v3(m_planes[pa]), nb = v3(m_planes[pb]);
        if (dot(na, nb) >= maxCosine)
        {
            continue;
        }
        const V3 sum = na + nb;
        if (!(dot(sum, sum) > 0.0f))
        {
            continue;
        }
        const V3 n = normalized(sum);
        zvReal d = dot(n, v3(getInternalPosition(*e.start())));
        if (m_config.m_pushPlanesOut)
        {
            for (const Vertex* v = m_mesh.m_vertices.getFirst(); v; v = v->next)
            {
                d = zvMax2(d, dot(n, v3(getInternalPosition(*v))));
            }
        }
        planesOut.pushBack(v4(n, -d));
    }
}

//
// Mass properties
//

zvResult zvgpConvexHullImpl::buildMassProperties()
{
    if (m_hasMassProperties)
    {
        return ZV_SUCCESS;
    }
    m_massPropertiesDegenerate = false;
    auto identityRows = [](zvVector4f* m)
    {
        m[0] = zvVector4f(1.0f, 0.0f, 0.0f);
        m[1] = zvVector4f(0.0f, 1.0f, 0.0f);
        m[2] = zvVector4f(0.0f, 0.0f, 1.0f);
    };

    if (m_dimension == 3)
    {
        const V3 r = v3(getInternalCentroid());
        zvReal V6 = 0.0f, A2 = 0.0f;
        V3 C4 = {0.0f, 0.0f, 0.0f};
        zvReal S[3] = {0.0f, 0.0f, 0.0f}, Pkl[3] = {0.0f, 0.0f, 0.0f};
        for (const Triangle* t = m_mesh.m_triangles.getFirst(); t; t = t->next)
        {
            const V3 a = v3(getInternalPosition(*t->vertices[0])) - r;
            const V3 b = v3(getInternalPosition(*t->vertices[1])) - r;
            const V3 c = v3(getInternalPosition(*t->vertices[2])) - r;
            const zvReal det = dot(a, cross(b, c));
            V6 += det;
            C4 = C4 + (a + b + c) * det;
            const V3 n = cross(b - a, c - a);
            A2 += std::sqrt(dot(n, n));
            const zvReal A[3] = {a.x, a.y, a.z}, B[3] = {b.x, b.y, b.z}, C[3] = {c.x, c.y, c.z};
            for (int k = 0; k < 3; k++)
            {
                S[k] += det * (A[k] * A[k] + B[k] * B[k] + C[k] * C[k] + A[k] * B[k] + B[k] * C[k] + C[k] * A[k]);
            }
            for (int q = 0; q < 3; q++)
            {
                const int k = q, l = (q + 1) % 3;
                Pkl[q] += det * (2.0f * A[k] * A[l] + 2.0f * B[k] * B[l] + 2.0f * C[k] * C[l] + A[k] * B[l] +
                                 A[l] * B[k] + B[k] * C[l] + B[l] * C[k] + C[k] * A[l] + C[l] * A[k]);
            }
        }
        // A flat or inconsistent solid has no usable centre from the moments: keep the
        // vertex centroid then, and flag it.
        V3 h = {0.0f, 0.0f, 0.0f};
        if (V6 > 0.0f)
        {
            h = C4 * (1.0f / V6) * 0.25f;
        }
        else
        {
            m_massPropertiesDegenerate = true;
        }
        if (!std::isfinite(h.x) || !std::isfinite(h.y) || !std::isfinite(h.z))
        {
            h = {0.0f, 0.0f, 0.0f};
            m_massPropertiesDegenerate = true;
        }
        const V3 com = r + h;
        m_centerOfMass = v4(com);

        if (m_config.m_validateCenterOfMass)
        {
            zvReal worst = 0.0f;
            for (const Triangle* t = m_mesh.m_triangles.getFirst(); t; t = t->next)
            {
                const V3 p = v3(getInternalPosition(*t->vertices[0]));
                const V3 q = v3(getInternalPosition(*t->vertices[1]));
                const V3 s = v3(getInternalPosition(*t->vertices[2]));
                const V3 n = normalized(cross(q - p, s - p));
                worst = zvMax2(worst, dot(n, com) - dot(n, p));
            }
            if (worst > 0.0f)
            {
                ZV_REPORT(0xFFFFFFFF, "Invalid COM wrt. triangles (" << worst << ")");
                m_massPropertiesDegenerate = true;
            }
            if (m_hasIndices)
            {
                worst = 0.0f;
                for (const zvVector4f& plane : m_planes)
                {
                    worst = zvMax2(worst, dot(v3(plane), com) + plane.getComponent<3>());
                }
                if (worst > 0.0f)
                {
                    ZV_REPORT(0xFFFFFFFF, "Invalid COM wrt. planes (" << worst << ")");
                    m_massPropertiesDegenerate = true;
                }
            }
        }

        m_surfaceArea = zvSimdReal(0.5f * A2);
        const zvReal volume = V6 * 0.16666667f;
        m_volume = zvSimdReal(volume);
        auto warnDegenerate = [this]()
        {
            if (zvError::getInstance().isEnabled(0x43F7CBBB))
            {
                ZV_WARN(0x43F7CBBB, "Degenerated mass properties.");
                zvError::getInstance().setEnabled(0x43F7CBBB, false);
            }
            m_massPropertiesDegenerate = true;
        };
        if (volume > EPS)
        {
            const zvReal M[3] = {0.1f * S[0] / V6, 0.1f * S[1] / V6, 0.1f * S[2] / V6};
            const zvReal Q[3] = {-0.05f * Pkl[0] / V6, -0.05f * Pkl[1] / V6, -0.05f * Pkl[2] / V6};
            // Tensor about r: Q[0] = xy, Q[1] = yz, Q[2] = zx.
            zvReal I[3][3] = {{M[1] + M[2], Q[0], Q[2]}, {Q[0], M[0] + M[2], Q[1]}, {Q[2], Q[1], M[0] + M[1]}};
            // Parallel axes to the centre of mass, unit mass: I_com = I_r + [h]x[h]x.
            const zvReal hh[3] = {h.x, h.y, h.z};
            const zvReal h2 = dot(h, h);
            for (int i = 0; i < 3; i++)
            {
                for (int j = 0; j < 3; j++)
                {
                    I[i][j] += hh[i] * hh[j] - (i == j ? h2 : 0.0f);
                }
            }
            zvMatrix3f tensor;
            for (int i = 0; i < 3; i++)
                for (int j = 0; j < 3; j++)
                    tensor.setElement(i, j, I[i][j]);

            zvMatrix3f eigenVectors;
            zvVector4f eigenValues;
            if (tensor.diagonalizeSymmetric(eigenVectors, eigenValues, 128, EPS).isFailure())
            {
                m_massPropertiesDegenerate = true;
                eigenVectors.setIdentity();
                ZV_WARN(0x00045465, "Failed to diagonalize inertia matrix (" << m_uid << ")");
            }
            // Rows of E are the eigenvectors; make it a right-handed exact rotation.
            zvMatrix3f E;
            E.setTranspose(eigenVectors);
            {
                const V3 r0 = {E(0, 0), E(0, 1), E(0, 2)}, r1 = {E(1, 0), E(1, 1), E(1, 2)};
                const V3 r2 = normalized(cross(normalized(r0), normalized(r1)));
                const V3 n0 = normalized(r0), n1 = normalized(cross(r2, n0));
                const V3 rows[3] = {n0, n1, r2};
                for (int i = 0; i < 3; i++)
                {
                    E.setElement(i, 0, rows[i].x);
                    E.setElement(i, 1, rows[i].y);
                    E.setElement(i, 2, rows[i].z);
                }
            }
            for (int i = 0; i < 3; i++)
            {
                m_inertiaTensor[i] = zvVector4f(I[i][0], I[i][1], I[i][2]);
            }
            zvMatrix3f principal = tensor;
            principal.changeBasis(E);
            m_principalInertia = zvVector4f(principal(0, 0), principal(1, 1), principal(2, 2));
            for (int c = 0; c < 3; c++)
            {
                m_principalAxes[c] = zvVector4f(E(c, 0), E(c, 1), E(c, 2));
            }
            const zvReal smallest = zvMin2(principal(0, 0), zvMin2(principal(1, 1), principal(2, 2)));
            if (!(smallest > EPS))
            {
                warnDegenerate();
            }
        }
        else
        {
            warnDegenerate();
            identityRows(m_principalAxes);
            m_volume = zvSimdReal(0.0f);
            for (int i = 0; i < 3; i++)
                m_inertiaTensor[i].setZero();
            m_principalInertia.setZero();
        }
    }
    else if (m_dimension == 2)
    {
        const V3 N = v3(m_projectionPlane);
        zvArray<V3> p;
        if (p.reserveExactly(m_mesh.m_vertices.getSize()) != ZV_SUCCESS)
        {
            m_outOfMemory = true;
            return ZV_FAILURE;
        }
        for (const Vertex* v = m_mesh.m_vertices.getFirst(); v; v = v->next)
        {
            p.pushBack(v3(getInternalPosition(*v)));
        }
        zvReal S = 0.0f;
        V3 R = {0.0f, 0.0f, 0.0f};
        for (int i = 1; i + 1 < p.getSize(); i++)
        {
            const V3 e1 = p[i] - p[0], e2 = p[i + 1] - p[0];
            const zvReal s = std::fabs(dot(cross(e2, e1), N));
            S += s;
            R = R + (e1 + e2) * (s / 3.0f);
        }
        m_surfaceArea = zvSimdReal(0.5f * S);
        if (S > 0.0f)
        {
            m_centerOfMass = v4(p[0] + R * (1.0f / S));
        }
        else
        {
            // A polygon of no area has no area centre: use the vertex centroid.
            m_centerOfMass = getInternalCentroid();
            m_massPropertiesDegenerate = true;
        }
        m_principalInertia = zvVector4f(1.0f, 0.0f, 0.0f);
        p.clearAndDeallocate();
    }
    else
    {
        m_surfaceArea = zvSimdReal(0.0f);
        m_volume = zvSimdReal(0.0f);
        identityRows(m_inertiaTensor);
        m_principalInertia.setZero();
        identityRows(m_principalAxes);
        m_centerOfMass.setZero();
    }
    m_hasMassProperties = true;
    return ZV_SUCCESS;
}

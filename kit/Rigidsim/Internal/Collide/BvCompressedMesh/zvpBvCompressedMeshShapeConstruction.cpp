#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShape_Internals.h>

#include <Common/Base/System/Error/zvError.h>
#include <Geometry/Internal/Algorithms/Gsk/zvcdVertex.h>
#include <Geometry/Internal/DataStructures/StaticMeshTree/zvcdStaticMeshTreeBuild.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexTransform/zvpConvexTransformShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesShape.h>
#include <Rigidsim/Collide/Shape/Convex/Cylinder/zvpCylinderShape.h>
#include <Rigidsim/Collide/Util/Welding/zvpMeshWeldingUtility.h>
#include <Rigidsim/Collide/Util/Welding/zvpWeldingUtility.h>

#include <cmath>
#include <cstring>

typedef zvpBvCompressedMeshShape_Internals Internals;
typedef Internals::GeometryProvider GeometryProvider;
typedef zvcdStaticMeshTreeBase::BuildCustomInfos BuildCustomInfos;

// Geometry provider

namespace
{
    /// False when the heap refused the room for value.
    template <typename ARRAY, typename T> bool pushChecked(ARRAY& array, const T& value)
    {
        const int size = array.getSize();
        array.pushBack(value);
        return array.getSize() > size;
    }

    /// (dx dy + dy dz) + dz dx of a box.
    ZV_FORCE_INLINE float halfSurface(const zvAabb& b)
    {
        zvVector4f d;
        d.setSub(b.m_max, b.m_min);
        const float x = d.getComponent<0>(), y = d.getComponent<1>(), z = d.getComponent<2>();
        return (x * y + y * z) + z * x;
    }

    /// How much larger than its first triangle's box a batch of welded triangles' boxes may grow.
    constexpr float BATCH_GROWTH = 1.25f;

    /// The welding's neighbour queries over the optimised tree, its nodes laid out once in pre-order
    /// (first child first) as records: a node's subtree is the run of records up to its skip, so the walk
    /// goes forward through them, into a node whose box overlaps and past one whose box does not, without
    /// a stack. It meets the leaves in the stack walk's order, so the words are the same. A record holds a
    /// node's box and its skip and leaf data in the box's fourth lanes: half a cache line a node.
    class PreOrderWalk
    {
    public:
        /// False without memory or over a tree that is not whole; the tree's own query then answers.
        bool init(const zvcdDynamicTree::DefaultTree48Storage& tree)
        {
            const int n = tree.getNumLeaves();
            if (n < 1 || tree.getRoot() == 0)
            {
                return false;
            }
            m_end = zvUint32(2 * n);
            // The second children still to be laid out, beside the record of their parent.
            zvArray<zvUint32> pending;
            if (m_records.reserveExactly(int(m_end)).isFailure() || pending.reserveExactly(2 * n).isFailure())
            {
                return false;
            }
            m_records.setSizeUnchecked(int(m_end));
            Record* records = m_records.begin();
            zvUint32 node = tree.getRoot();
            zvUint32 r = 1;
            for (;;)
            {
                if (r >= m_end)
                {
                    return false;
                }
                const zvcdDynamicTree::DefaultTree48Storage::Node& source = tree.getNode(node);
                Record& record = records[r];
                alignas(16) float lo[4], hi[4];
                _mm_store_ps(lo, source.getAabb().m_min.m_quad);
                _mm_store_ps(hi, source.getAabb().m_max.m_quad);
                for (int k = 0; k < 3; ++k)
                {
                    record.m_min[k] = lo[k];
                    record.m_max[k] = hi[k];
                }
                if (source.isInternal())
                {
                    record.m_data = INTERNAL;
                    pending.pushBackUnchecked(source.getChild(1));
                    pending.pushBackUnchecked(r);
                    node = source.getChild(0);
                    ++r;
                    continue;
                }
                record.m_data = source.getLeafData();
                ++r;
                if (pending.isEmpty())
                {
                    break;
                }
                // An internal record keeps its second child's record until the skips are known.
                records[pending.back()].m_skip = r;
                pending.popBack();
                node = pending.back();
                pending.popBack();
            }
            if (r != m_end)
            {
                return false;
            }
            // A subtree ends where its second child's ends, and that lies later in the records.
            for (zvUint32 i = m_end - 1; i >= 1; --i)
            {
                records[i].m_skip = records[i].m_data == INTERNAL ? records[records[i].m_skip].m_skip : i + 1;
            }
            return true;
        }

        /// Appends the record of every leaf whose box overlaps box (touching counts); the room is the caller's.
        void query(const zvAabb& box, zvArray<zvUint32>& leavesOut) const
        {
            const Record* records = m_records.begin();
            const __m128 lo = box.m_min.m_quad;
            const __m128 hi = box.m_max.m_quad;
            zvUint32 i = 1;
            while (i < m_end)
            {
                const Record& r = records[i];
                if (!r.overlaps(lo, hi))
                {
                    i = r.m_skip;
                    continue;
                }
                if (r.m_data != INTERNAL)
                {
                    leavesOut.pushBackUnchecked(i);
                }
                ++i;
            }
        }

        /// The data of those of leaves (from a query over a box containing box) that overlap box, in
        /// their order: what a query over box itself appends.
        void select(const zvArray<zvUint32>& leaves, const zvAabb& box, zvArray<zvUint32>& leafDataOut) const
        {
            const Record* records = m_records.begin();
            const __m128 lo = box.m_min.m_quad;
            const __m128 hi = box.m_max.m_quad;
            for (zvUint32 i : leaves)
            {
                if (records[i].overlaps(lo, hi))
                {
                    leafDataOut.pushBackUnchecked(records[i].m_data);
                }
            }
        }

    private:
        /// Leaf data is below 2^31: a triangle's index.
        static constexpr zvUint32 INTERNAL = 0xFFFFFFFFu;

        struct alignas(16) Record
        {
            float m_min[3];
            zvUint32 m_skip;
            float m_max[3];
            zvUint32 m_data;

            /// Whether the box meets lo - hi (touching counts) on x, y and z, as the tree's own query tests.
            ZV_FORCE_INLINE bool overlaps(__m128 lo, __m128 hi) const
            {
                const __m128 in = _mm_and_ps(_mm_cmple_ps(_mm_load_ps(m_min), hi), _mm_cmple_ps(lo, _mm_load_ps(m_max)));
                return (_mm_movemask_ps(in) & 7) == 7;
            }
        };

        zvArray<Record> m_records;
        zvUint32 m_end = 0;
    };
} // namespace

bool GeometryProvider::FlatGeometry::read(const zvpBvCompressedMeshShapeCinfo& cinfo)
{
    const int numVertices = zvMax2(0, cinfo.getNumVertices());
    const int numTriangles = zvMax2(0, cinfo.getNumTriangles());
    if (m_vertices.reserveExactly(numVertices).isFailure() || m_indices.reserveExactly(3 * numTriangles).isFailure())
    {
        m_refused = true;
        return false;
    }
    m_vertices.setSizeUnchecked(numVertices);
    for (int i = 0; i < numVertices; ++i)
    {
        cinfo.getVertex(i, m_vertices[i]);
    }
    m_indices.setSizeUnchecked(3 * numTriangles);
    bool inRange = true;
    for (int t = 0; t < numTriangles; ++t)
    {
        int* v = m_indices.begin() + 3 * t;
        cinfo.getIndices(t, v);
        for (int k = 0; k < 3; ++k)
        {
            inRange = inRange && v[k] >= 0 && v[k] < numVertices;
        }
    }
    return inRange;
}

GeometryProvider::GeometryProvider(const zvpBvCompressedMeshShapeCinfo* cinfo, const FlatGeometry* geometry,
                                   const zvArray<PrimitiveData>* primitiveData)
    : m_primitiveData(primitiveData), m_meshCInfo(cinfo), m_geometry(geometry)
{
    const int numConvex = zvMax2(0, cinfo->getNumConvexShapes());
    m_caches.setSize(numConvex);
    m_refused = m_caches.getSize() != numConvex;
    for (Cache*& c : m_caches)
    {
        c = ZV_NULL;
    }
}

GeometryProvider::GeometryProvider(const zvpBvCompressedMeshShapeCinfo* cinfo,
                                   const zvArray<PrimitiveData>* primitiveData)
    : GeometryProvider(cinfo, &m_ownGeometry, primitiveData)
{
    m_ownGeometry.read(*cinfo);
    m_refused = m_refused || m_ownGeometry.m_refused;
}

GeometryProvider::~GeometryProvider()
{
    for (Cache* c : m_caches)
    {
        if (c != ZV_NULL)
        {
            delete c;
        }
    }
    m_caches.clearAndDeallocate();
}

void GeometryProvider::getCustomPrimitiveVertex(int index, int k, zvVector4f& vertexOut) const
{
    const Cache* c = m_caches[index];
    ZV_ASSERT(0x5E7B0C21, c != ZV_NULL, "Custom primitive not converted yet");
    if (c == ZV_NULL || k < 0 || k >= c->m_vertices.getSize())
    {
        vertexOut.setZero();
        return;
    }
    vertexOut = c->m_vertices[k];
}

void GeometryProvider::getCustomPrimitive(int index, BuildCustomInfos& infos)
{
    if (index < 0 || index >= m_caches.getSize())
    {
        m_refused = true;
        return;
    }
    const zvpConvexShape* shape = ZV_NULL;
    zvQsTransformf transform;
    transform.setIdentity();
    m_meshCInfo->getConvexShape(index, shape, transform);
    if (shape == ZV_NULL)
    {
        ZV_ERROR(0x531B61C8, "Shape type " << int(zvcdShapeType::INVALID) << " not supported");
        return;
    }

    if (m_meshCInfo->m_maxConvexShapeCompressionError < ZV_REAL_MAX)
    {
        infos.m_compression = zvcdStaticMeshTreeBase::CM_AUTO;
        infos.m_maxCompressionError = m_meshCInfo->m_maxConvexShapeCompressionError;
    }
    else
    {
        infos.m_compression = zvcdStaticMeshTreeBase::CM_LOCAL_4;
    }

    const zvpConvexTransformShape wrapper(shape, transform, zvpShapeContainer::REFERENCE_POLICY_INCREMENT);
    const zvReal r = wrapper.getRadius();
    zvVector4f R;
    R.setAll(r);
    const int type = int(shape->getType());
    // An unordered comparison counts as different.
    if (!(r == m_meshCInfo->m_convexRadius) || type == zvcdShapeType::SPHERE || type == zvcdShapeType::CYLINDER ||
        type == zvcdShapeType::CAPSULE)
    {
        m_refused |= !pushChecked(infos.m_tags, zvcdStaticMeshTreeBase::packRadiusTag(r));
    }

    Cache*& cache = m_caches[index];
    // Every conversion below makes its cache first; without memory the piece stays empty.
    auto makeCache = [this, &cache]()
    {
        cache = new Cache();
        m_refused |= cache == ZV_NULL;
        return cache != ZV_NULL;
    };
    auto widen = [&R](Cache* c)
    {
        c->m_aabb.m_min.sub(R);
        c->m_aabb.m_max.add(R);
    };
    auto addMapped = [this, &wrapper](Cache* c, const zvVector4f& v)
    {
        zvVector4f p;
        wrapper.transformVertex(v, p);
        m_refused |= !pushChecked(c->m_vertices, p);
        c->m_aabb.includePoint(p);
    };
    switch (type)
    {
    case zvcdShapeType::BOX:
    {
        if (cache == ZV_NULL)
        {
            if (!makeCache())
            {
                return;
            }
            const zvpVertexId ids[8] = {0, 1, 2, 3, 4, 5, 6, 7};
            zvcdVertex corners[8];
            wrapper.convertVertexIdsToVertices(ids, 8, corners);
            for (const zvcdVertex& v : corners)
            {
                cache->m_aabb.includePoint(v);
            }
            // A corner and its three neighbours describe the box.
            for (int id : {7, 6, 5, 3})
            {
                zvVector4f v = corners[id];
                m_refused |= !pushChecked(cache->m_vertices, v);
            }
            widen(cache);
        }
        infos.m_type = zvpBvCompressedMeshShape::PRIMITIVE_TYPE_BOX;
        break;
    }
    case zvcdShapeType::CONVEX_VERTICES:
    {
        if (cache == ZV_NULL)
        {
            if (!makeCache())
            {
                return;
            }
            zvArray<zvVector4f> vertices;
            const zvpConvexVerticesShape* hull = static_cast<const zvpConvexVerticesShape*>(shape);
            hull->getOriginalVertices(vertices);
            // The copy comes back empty when the heap refuses it.
            m_refused |= vertices.getSize() < hull->getNumVertices();
            for (const zvVector4f& v : vertices)
            {
                addMapped(cache, v);
            }
            widen(cache);
        }
        infos.m_type = zvpBvCompressedMeshShape::PRIMITIVE_TYPE_HULL;
        break;
    }
    case zvcdShapeType::SPHERE:
    {
        if (cache == ZV_NULL)
        {
            if (!makeCache())
            {
                return;
            }
            m_refused |= !pushChecked(cache->m_vertices, transform.m_translation);
            cache->m_aabb.includePoint(transform.m_translation);
            widen(cache);
        }
        infos.m_type = zvpBvCompressedMeshShape::PRIMITIVE_TYPE_SPHERE;
        break;
    }
    case zvcdShapeType::CAPSULE:
    {
        if (cache == ZV_NULL)
        {
            if (!makeCache())
            {
                return;
            }
            const zvpCapsuleShape* capsule = static_cast<const zvpCapsuleShape*>(shape);
            addMapped(cache, capsule->getVertex(0));
            addMapped(cache, capsule->getVertex(1));
            widen(cache);
        }
        infos.m_type = zvpBvCompressedMeshShape::PRIMITIVE_TYPE_CAPSULE;
        break;
    }
    case zvcdShapeType::CYLINDER:
    {
        const zvpCylinderShape* cylinder = static_cast<const zvpCylinderShape*>(shape);
        const zvReal c = cylinder->getCylinderRadius() * std::fabs(transform.m_scale.getComponent<0>());
        if (cache == ZV_NULL)
        {
            if (!makeCache())
            {
                return;
            }
            zvVector4f a, b;
            wrapper.transformVertex(cylinder->getVertex(0), a);
            wrapper.transformVertex(cylinder->getVertex(1), b);
            m_refused |= !pushChecked(cache->m_vertices, a);
            m_refused |= !pushChecked(cache->m_vertices, b);
            const zvpCylinderShape placed(a, b, c, r);
            zvTransformf identity;
            identity.setIdentity();
            placed.getAabb(identity, 0.0f, cache->m_aabb);
        }
        m_refused |= !pushChecked(infos.m_tags, zvcdStaticMeshTreeBase::packRadiusTag(c));
        infos.m_type = zvpBvCompressedMeshShape::PRIMITIVE_TYPE_CYLINDER;
        break;
    }
    default:
        ZV_ERROR(0x531B61C8, "Shape type " << type << " not supported");
        return;
    }
    infos.m_aabb = cache->m_aabb;
    infos.m_numVertices = cache->m_vertices.getSize();
    ZV_ASSERT(0x2E28748D, infos.m_aabb.isValid(), "customPrimitive.m_aabb.isValid()");
}

// Welding words

/// The welding words of n triangles, getTriangle(t, corners) giving triangle t's corners.
template <typename GET_TRIANGLE>
static bool computeWeldingWords(int n, GET_TRIANGLE getTriangle, zvArray<zvUint16>& weldingInfoOut,
                                zvUint8 windingConsistency)
{
    const zvReal tolerance = 0.05f;
    weldingInfoOut.clear();
    if (weldingInfoOut.reserveExactly(n).isFailure())
    {
        return false;
    }
    weldingInfoOut.setSizeUnchecked(n);
    auto boxOf = [](const zvVector4f* p)
    {
        zvAabb b;
        b.setEmpty();
        for (int k = 0; k < 3; ++k)
        {
            b.includePoint(p[k]);
        }
        return b;
    };

    // The tree is grown in the build's leaf-order tree and laid out in its leaves' order before it is
    // optimised: the same tree as inserting into it, faster (see the build).
    zvcdDynamicTree::DefaultTree48Storage tree;
    zvcdStaticMeshTreeBuildDetail::InsertionTree inserted;
    if (!inserted.reserve(n))
    {
        weldingInfoOut.clear();
        return false;
    }
    for (int t = 0; t < n; ++t)
    {
        zvVector4f p[3];
        getTriangle(t, p);
        const zvAabb box = boxOf(p);
        ZV_ASSERT(0xEFB14A14, box.isValid(), "Invalid AABB upon insertion");
        if (zvcdStaticMeshTreeBuildDetail::InsertionTree::isFinite(box))
        {
            inserted.insert(box, zvUint32(t));
        }
        else
        {
            // The tree's insert reports the box and leaves it out; the count below then stops the words.
            tree.insert(box, zvUint32(t));
        }
    }
    // A refused rebuild leaves the tree as laid out: its queries would give the neighbours in another
    // order, and so other words.
    if (!inserted.optimizeInto(tree, false))
    {
        weldingInfoOut.clear();
        return false;
    }
    // Room for every triangle as a neighbour up front: a query's appends then never meet a refusal.
    zvArray<zvUint32> found;
    if (tree.getNumLeaves() != n || found.reserveExactly(n).isFailure())
    {
        weldingInfoOut.clear();
        return false;
    }
    PreOrderWalk walk;
    const bool walked = walk.init(tree);

    // A neighbour's prism serves every triangle that finds it, a dozen or more on a height grid: kept in a
    // table direct-mapped on the triangle's index, since the triangles welded one after the other find
    // neighbours of nearby indices.
    struct CachedPrism
    {
        zvpMeshWeldingUtility::NeighbourPrism m_prism;
        int m_triangle;
    };
    constexpr int CACHE_SIZE = 4096;
    zvArray<CachedPrism> cache;
    if (cache.reserveExactly(CACHE_SIZE).isFailure())
    {
        weldingInfoOut.clear();
        return false;
    }
    cache.setSizeUnchecked(CACHE_SIZE);
    for (CachedPrism& c : cache)
    {
        c.m_triangle = -1;
    }
    auto prismOf = [&](int t) -> const zvpMeshWeldingUtility::NeighbourPrism&
    {
        CachedPrism& c = cache[t & (CACHE_SIZE - 1)];
        if (c.m_triangle != t)
        {
            zvVector4f q[3];
            getTriangle(t, q);
            zvpMeshWeldingUtility::calcNeighbourPrism(q, tolerance, c.m_prism);
            c.m_triangle = t;
        }
        return c.m_prism;
    };

    zvVector4f grow;
    grow.setAll(tolerance);
    auto grownBoxOf = [&grow, &boxOf](const zvVector4f* p)
    {
        zvAabb box = boxOf(p);
        box.m_min.sub(grow);
        box.m_max.add(grow);
        return box;
    };
    // Triangles that follow one another and nearly share their box, as the two of a grid's quad do, are
    // queried together over the union of their boxes, and each takes those of the union's hits that meet
    // its own box: the same hits in the same order, for one walk of the tree.
    constexpr int MAX_BATCH = 4;
    zvArray<zvUint32> batchHits;
    const bool batched = walked && batchHits.reserveExactly(n).isSuccess();
    zvpMeshWeldingUtility::TriangleWelder welder(windingConsistency, tolerance);
    for (int t = 0; t < n;)
    {
        zvVector4f p[MAX_BATCH][3];
        zvAabb boxes[MAX_BATCH];
        getTriangle(t, p[0]);
        boxes[0] = grownBoxOf(p[0]);
        int size = 1;
        if (batched)
        {
            zvAabb all = boxes[0];
            const float area = halfSurface(all);
            while (size < MAX_BATCH && t + size < n)
            {
                getTriangle(t + size, p[size]);
                boxes[size] = grownBoxOf(p[size]);
                zvAabb grown;
                grown.setUnion(all, boxes[size]);
                // False for a bound that is not a number: such a box is queried on its own.
                if (!(halfSurface(grown) <= BATCH_GROWTH * area))
                {
                    break;
                }
                all = grown;
                ++size;
            }
            batchHits.clear();
            walk.query(all, batchHits);
        }
        for (int k = 0; k < size; ++k, ++t)
        {
            found.clear();
            if (batched)
            {
                walk.select(batchHits, boxes[k], found);
            }
            else if (tree.queryAabbWithStack(boxes[k], found).isFailure())
            {
                weldingInfoOut.clear();
                return false;
            }
            welder.begin(p[k]);
            for (zvUint32 other : found)
            {
                if (int(other) != t && welder.add(prismOf(int(other))).isFailure())
                {
                    weldingInfoOut.clear();
                    return false;
                }
            }
            weldingInfoOut[t] = welder.getWord();
        }
    }
    return true;
}

bool Internals::computeTriangleWeldingInfo(const zvpBvCompressedMeshShapeCinfo& cinfo,
                                           zvArray<zvUint16>& weldingInfoOut, zvUint8 windingConsistency)
{
    auto getTriangle = [&cinfo](int t, zvVector4f* p)
    {
        int v[3];
        cinfo.getIndices(t, v);
        for (int k = 0; k < 3; ++k)
        {
            cinfo.getVertex(v[k], p[k]);
        }
    };
    return computeWeldingWords(zvMax2(0, cinfo.getNumTriangles()), getTriangle, weldingInfoOut, windingConsistency);
}

bool Internals::computeTriangleWeldingInfo(const GeometryProvider::FlatGeometry& geometry,
                                           zvArray<zvUint16>& weldingInfoOut, zvUint8 windingConsistency)
{
    // The copy's plain arrays, where the construction info answers each corner through two virtual calls.
    const int* indices = geometry.m_indices.begin();
    const zvVector4f* vertices = geometry.m_vertices.begin();
    auto getTriangle = [indices, vertices](int t, zvVector4f* p)
    {
        for (int k = 0; k < 3; ++k)
        {
            p[k] = vertices[indices[3 * t + k]];
        }
    };
    return computeWeldingWords(geometry.m_indices.getSize() / 3, getTriangle, weldingInfoOut, windingConsistency);
}

// The constructor

namespace
{
    /// Byte 0 or byte 1 of every word from one data mode; false when a palette ran full.
    template <typename GET, typename GET_STRING, typename SET>
    bool fillDataByte(int mode, bool allowStrings, int numTriangles, int numConvex, GET get, GET_STRING getString,
                      SET set, const char* rangeText, zvArray<zvUint32>& palette, zvArray<zvStringPtr>& stringPalette,
                      bool& flagOut, const char* invalidText)
    {
        const int n = numTriangles + numConvex;
        switch (mode)
        {
        case zvpBvCompressedMeshShape::PER_PRIMITIVE_DATA_NONE:
            flagOut = false;
            return true;
        case zvpBvCompressedMeshShape::PER_PRIMITIVE_DATA_8_BIT:
            flagOut = true;
            for (int i = 0; i < n; ++i)
            {
                const zvUint32 v = get(i);
                ZV_ASSERT(0x37A7A2BB, v < 256, rangeText);
                set(i, v);
            }
            return true;
        case zvpBvCompressedMeshShape::PER_PRIMITIVE_DATA_PALETTE:
        {
            flagOut = true;
            zvArray<zvUint32> values;
            values.setSize(n);
            for (int i = 0; i < n; ++i)
            {
                values[i] = get(i);
            }
            zvArray<int> indices;
            const bool ok = Internals::buildPalette(8, values, indices, palette);
            for (int i = 0; i < n; ++i)
            {
                set(i, zvUint32(indices[i]));
            }
            return ok;
        }
        case zvpBvCompressedMeshShape::PER_PRIMITIVE_DATA_STRING_PALETTE:
            if (allowStrings)
            {
                flagOut = true;
                zvArray<zvStringPtr> values;
                values.setSize(n);
                for (int i = 0; i < n; ++i)
                {
                    getString(i, values[i]);
                }
                zvArray<int> indices;
                const bool ok = Internals::buildStringPalette(8, values, indices, stringPalette);
                for (int i = 0; i < n; ++i)
                {
                    set(i, zvUint32(indices[i]));
                }
                return ok;
            }
            [[fallthrough]];
        default:
            ZV_WARN(0x6FC19977, invalidText);
            flagOut = false;
            return true;
        }
    }
} // namespace

zvpBvCompressedMeshShape::zvpBvCompressedMeshShape(const zvpBvCompressedMeshShapeCinfo& cinfo)
    : zvpBvTreeShape(zvcdShapeType::BV_COMPRESSED_MESH, BVTREE_COMPRESSED_MESH), m_convexRadius(cinfo.m_convexRadius),
      m_weldingType(zvUint8(cinfo.m_weldingType)), m_hasPerPrimitiveCollisionFilterInfo(false),
      m_hasPerPrimitiveUserData(false), m_built(true)
{
    const int numTriangles = zvMax2(0, cinfo.getNumTriangles());
    const int numConvex = zvMax2(0, cinfo.getNumConvexShapes());
    const zvInt64 n = zvInt64(numTriangles) + numConvex;
    // The build and the welding index vertices by the caller's triangle indices.
    Internals::GeometryProvider::FlatGeometry geometry;
    const bool indicesInRange = n > MAX_NUM_PRIMITIVES || geometry.read(cinfo) || geometry.m_refused;
    if (!indicesInRange)
    {
        ZV_WARN(0x3AB439B6, "A triangle names a vertex the geometry does not have: nothing is built");
    }
    const bool sizeValid = !(numTriangles < 1 && numConvex < 1) && n <= MAX_NUM_PRIMITIVES;
    typedef Internals::PrimitiveData PrimitiveData;
    zvArray<PrimitiveData> words;
    // The array layer has reported a refused block; what the heap refused before the build stops it unbuilt.
    const bool refused =
        sizeValid && indicesInRange && (geometry.m_refused || words.reserveExactly(int(n)).isFailure());
    if (!sizeValid || !indicesInRange || refused)
    {
        ZV_ASSERT(0x3AB439B4, sizeValid, "Invalid geometry size");
        // More primitives than keys can name would give overlapping keys: nothing is built.
        m_built = false;
        if (cinfo.m_triangleIndexToShapeKeyMap != ZV_NULL)
        {
            cinfo.m_triangleIndexToShapeKeyMap->clear();
        }
        if (cinfo.m_convexShapeIndexToShapeKeyMap != ZV_NULL)
        {
            cinfo.m_convexShapeIndexToShapeKeyMap->clear();
        }
        return;
    }

    words.setSizeUnchecked(int(n));
    for (PrimitiveData& w : words)
    {
        w.m_data = 0;
    }

    bool palettesFit = fillDataByte(
        cinfo.m_perPrimitiveCollisionFilterInfo, false, numTriangles, numConvex,
        [&](int i)
        {
            return i < numTriangles ? cinfo.getTriangleCollisionFilterInfo(i)
                                    : cinfo.getConvexShapeCollisionFilterInfo(i - numTriangles);
        },
        [](int, zvStringPtr&) {}, [&](int i, zvUint32 v) { words[i].setCollisionFilterInfo(v); },
        "Collision filter info value out of range for PER_PRIMITIVE_DATA_8_BIT. Use PER_PRIMITIVE_DATA_PALETTE "
        "instead.",
        m_collisionFilterInfoPalette, m_userStringPalette, m_hasPerPrimitiveCollisionFilterInfo,
        "Invalid perPrimitiveCollisionFilterInfo");
    palettesFit &= fillDataByte(
        cinfo.m_perPrimitiveUserData, true, numTriangles, numConvex,
        [&](int i)
        { return i < numTriangles ? cinfo.getTriangleUserData(i) : cinfo.getConvexShapeUserData(i - numTriangles); },
        [&](int i, zvStringPtr& s)
        {
            if (i < numTriangles)
            {
                cinfo.getTriangleUserString(i, s);
            }
            else
            {
                cinfo.getConvexShapeUserString(i - numTriangles, s);
            }
        },
        [&](int i, zvUint32 v) { words[i].setUserData(v); },
        "User data value out of range for PER_PRIMITIVE_DATA_8_BIT. Use PER_PRIMITIVE_DATA_PALETTE instead.",
        m_userDataPalette, m_userStringPalette, m_hasPerPrimitiveUserData, "Invalid perPrimitiveUserData");

    zvcdStaticMeshTreeBase::BuildConfig config;
    bool weldingRefused = false;
    if (cinfo.m_weldingType == zvpWeldingUtility::WELDING_TYPE_NONE)
    {
        config.m_keepTriangleOrder = cinfo.m_keepTriangleOrder ? 1 : 0;
    }
    else
    {
        // Welding words name edges by corner order: pairing must not turn a triangle.
        config.m_keepTriangleOrder = 1;
        zvArray<zvUint16> welding;
        if (Internals::computeTriangleWeldingInfo(geometry, welding, cinfo.m_windingConsistency))
        {
            for (int i = 0; i < numTriangles; ++i)
            {
                words[i].setWeldingInfo(welding[i]);
            }
        }
        else
        {
            ZV_WARN(0x3AB439B7, "Out of memory: the welding words could not be computed: nothing is built");
            weldingRefused = true;
        }
    }

    GeometryProvider provider(&cinfo, &geometry, &words);
    config.m_degenerateHandling = 1;
    config.m_weldTolerance = cinfo.m_vertexWeldingTolerance;
    config.m_convexRadius = cinfo.m_convexRadius;
    config.m_degenerateTolerance = 1e-7f;
    config.m_maxCompressionError = cinfo.m_maxCompressionError;

    zvcdStaticMeshTreeBase::BuildMapping mapping;
    const bool built = !weldingRefused && !provider.m_refused && m_tree.build(config, provider, mapping);
    m_built = built && palettesFit && !provider.m_refused;
    if (!m_built && provider.m_refused)
    {
        // A converted shape came out short: its keys would name an incomplete piece.
        m_tree.clear();
        mapping.m_triangleIndexToKey.clear();
        mapping.m_customIndexToKey.clear();
    }

    if (cinfo.m_triangleIndexToShapeKeyMap != ZV_NULL)
    {
        cinfo.m_triangleIndexToShapeKeyMap->swap(mapping.m_triangleIndexToKey);
    }
    if (cinfo.m_convexShapeIndexToShapeKeyMap != ZV_NULL)
    {
        cinfo.m_convexShapeIndexToShapeKeyMap->swap(mapping.m_customIndexToKey);
    }
}

#include <Common/Internal/GeometryProcessing/IndexedMesh/zvgpIndexedMesh.h>

#include <Common/Base/Types/Geometry/zvGeometry.h>

#include <algorithm>

// Open-edge table

void zvgpIndexedMesh::OpenEdgeTable::init(int numBuckets)
{
    for (zvArray<Edge>& b : m_buckets)
    {
        b.clearAndDeallocate();
    }
    m_buckets.clear();
    if (m_buckets.getCapacity() < numBuckets)
    {
        const int twice = 2 * m_buckets.getCapacity();
        m_buckets.reserveExactly(twice > numBuckets ? twice : numBuckets);
    }
    m_buckets.setSize(numBuckets);
    m_numItems = 0;
}

void zvgpIndexedMesh::OpenEdgeTable::clear()
{
    for (zvArray<Edge>& b : m_buckets)
    {
        b.clearAndDeallocate();
    }
    m_buckets.clearAndDeallocate();
    m_numItems = 0;
}

zvArray<zvgpIndexedMesh::Edge>& zvgpIndexedMesh::OpenEdgeTable::bucket(zvUint32 key)
{
    if (m_buckets.isEmpty())
    {
        ZV_ASSERT(0x545415, false, "Hash table not initialized");
        // A table without buckets would have nowhere to put the edge.
        init(NUM_OPEN_EDGE_BUCKETS);
    }
    if (m_buckets.isEmpty())
    {
        // Refused its buckets, the table lists nothing: a lookup finds nothing. An append checks
        // hasBuckets first and never puts an edge here.
        m_none.clear();
        return m_none;
    }
    return m_buckets[int(key % zvUint32(m_buckets.getSize()))];
}

void zvgpIndexedMesh::OpenEdgeTable::insert(const Edge& e)
{
    bucket(e).pushBack(e);
    m_numItems++;
}

zvgpIndexedMesh::Edge zvgpIndexedMesh::OpenEdgeTable::find(const Edge& e) const
{
    for (const Edge& f : bucket(e))
    {
        if (f.start() == e.end() && f.end() == e.start())
        {
            return f;
        }
    }
    return Edge();
}

void zvgpIndexedMesh::OpenEdgeTable::remove(const Edge& e)
{
    zvArray<Edge>& b = bucket(e);
    int i = 0;
    while (i < b.getSize() && !(b[i].start() == e.end() && b[i].end() == e.start()))
    {
        i++;
    }
    m_numItems--;
    b.removeAt(i);
}

bool zvgpIndexedMesh::OpenEdgeTable::removeExact(const Edge& e)
{
    zvArray<Edge>& b = bucket(e);
    const int i = b.indexOf(e);
    if (i < 0)
    {
        return false;
    }
    m_numItems--;
    b.removeAt(i);
    return true;
}

// Mesh

zvgpIndexedMesh::zvgpIndexedMesh()
{
    zvgpIndexedMesh::reset();
}

zvgpIndexedMesh::~zvgpIndexedMesh()
{
    clearAll();
}

const zvgpIndexedMesh::Edge& zvgpIndexedMesh::nullEdge()
{
    static const Edge s_null;
    return s_null;
}

void zvgpIndexedMesh::clearSetLinks()
{
    for (zvArray<zvInt32>& l : m_setLinks)
    {
        l.clearAndDeallocate();
    }
    m_setLinks.clear();
}

void zvgpIndexedMesh::clearAll()
{
    clearSetLinks();
    m_setLinks.clearAndDeallocate();
    m_rejectedTriangles.clearAndDeallocate();
    m_openEdges.clear();
    m_vertexMap.clearAndDeallocate();
    zvgpAbstractMesh::reset();
}

void zvgpIndexedMesh::reset()
{
    // Unlinks the triangles and frees both pools.
    zvgpAbstractMesh::reset();
    m_vertexMap.clear();
    m_vertexMap.reserve(NUM_OPEN_EDGE_BUCKETS);
    m_openEdges.init(NUM_OPEN_EDGE_BUCKETS);
    m_numNakedEdges = 0;
    m_rejectedTriangles.clear();
    clearSetLinks();
    m_edited = false;
}

zvgpIndexedMesh::Vertex* zvgpIndexedMesh::findOrCreateVertex(zvInt32 index)
{
    Vertex* v = m_vertexMap.getWithDefault(index, ZV_NULL);
    if (v)
    {
        return v;
    }
    v = m_vertices.allocate();
    if (!v)
    {
        return ZV_NULL;
    }
    v->m_number = m_vertices.getSize() - 1;
    v->m_index = index;
    v->m_numTriangles = 0;
    zvResult res;
    m_vertexMap.tryInsert(index, v, res);
    if (res.isFailure())
    {
        m_vertices.release(v);
        return ZV_NULL;
    }
    return v;
}

namespace
{
    bool listsTwin(const zvArray<zvgpIndexedMesh::Edge>& b, const zvgpIndexedMesh::Vertex* start,
                   const zvgpIndexedMesh::Vertex* end)
    {
        for (const zvgpIndexedMesh::Edge& f : b)
        {
            if (f.start() == end && f.end() == start)
            {
                return true;
            }
        }
        return false;
    }
} // namespace

bool zvgpIndexedMesh::takeOpenEdgeRoom(Vertex* const v[3], zvArray<Edge>* buckets[3])
{
    // A table whose buckets the heap refused (at the mesh's reset) asks for them again; refused
    // again, the triangle has nowhere to list its open edges.
    if (!m_openEdges.hasBuckets())
    {
        m_openEdges.init(NUM_OPEN_EDGE_BUCKETS);
        if (!m_openEdges.hasBuckets())
        {
            return false;
        }
    }
    for (int k = 0; k < 3; k++)
    {
        buckets[k] = &m_openEdges.bucket(edgeKey(v[k]->m_index, v[k == 2 ? 0 : k + 1]->m_index));
    }
    for (int k = 0; k < 3; k++)
    {
        zvArray<Edge>& b = *buckets[k];
        int n = 0;
        for (int j = 0; j < 3; j++)
        {
            n += buckets[j] == &b ? 1 : 0;
        }
        // Room for each of the triangle's edges of the bucket needs no look for twins: the usual case.
        if (b.getCapacity() - b.getSize() >= n)
        {
            continue;
        }
        // In the order of the append, an edge with a listed twin takes the twin out and one without goes in.
        int size = b.getSize(), peak = size;
        for (int j = 0; j < 3; j++)
        {
            if (buckets[j] == &b)
            {
                size += listsTwin(b, v[j], v[j == 2 ? 0 : j + 1]) ? -1 : 1;
                peak = size > peak ? size : peak;
            }
        }
        if (peak > b.getCapacity() && b.reserve(peak).isFailure())
        {
            return false;
        }
    }
    return true;
}

bool zvgpIndexedMesh::rejectTriangle(zvInt32 id)
{
    const int before = m_rejectedTriangles.getSize();
    m_rejectedTriangles.pushBack(id);
    if (m_rejectedTriangles.getSize() == before)
    {
        ZV_WARN(0x5A17E0D4, "Out of memory listing rejected triangle " << id << ": it is neither in the mesh nor listed.");
        return false;
    }
    return true;
}

zvgpIndexedMesh::Triangle* zvgpIndexedMesh::appendTriangle(zvInt32 i0, zvInt32 i1, zvInt32 i2, zvInt32 id,
                                                           zvInt32 material, zvUint32 flags)
{
    bool refused;
    return appendTriangleOrRefuse(i0, i1, i2, id, material, flags, refused);
}

zvgpIndexedMesh::Triangle* zvgpIndexedMesh::appendTriangleOrRefuse(zvInt32 i0, zvInt32 i1, zvInt32 i2, zvInt32 id,
                                                                   zvInt32 material, zvUint32 flags,
                                                                   bool& refusedOut)
{
    return appendTriangleCached(i0, i1, i2, id, material, flags, refusedOut, ZV_NULL, 0);
}

zvgpIndexedMesh::Triangle* zvgpIndexedMesh::appendTriangleCached(zvInt32 i0, zvInt32 i1, zvInt32 i2, zvInt32 id,
                                                                 zvInt32 material, zvUint32 flags, bool& refusedOut,
                                                                 Vertex** cache, zvInt32 cacheSize)
{
    refusedOut = false;
    if (i0 == i1 || i1 == i2 || i2 == i0)
    {
        refusedOut = !rejectTriangle(id);
        return ZV_NULL;
    }
    if (m_edited)
    {
        // Edits leave table and map entries naming released or moved elements.
        ZV_REPORT(0xFFFFFFFF, "Cannot append triangle " << id << " to an edited mesh; reset it first");
        rejectTriangle(id);
        refusedOut = true;
        return ZV_NULL;
    }
    if (i0 == -1 || i1 == -1 || i2 == -1)
    {
        // -1 is the vertex map's empty key: storing it would corrupt the map.
        ZV_REPORT(0xFFFFFFFF, "Triangle " << id << " uses the reserved vertex index -1");
        refusedOut = !rejectTriangle(id);
        return ZV_NULL;
    }

    const zvInt32 indices[3] = {i0, i1, i2};
    Vertex* v[3] = {ZV_NULL, ZV_NULL, ZV_NULL};
    zvArray<Edge>* buckets[3];
    Triangle* t = ZV_NULL;
    for (int k = 0; k < 3; k++)
    {
        const zvUint32 slot = zvUint32(indices[k]);
        if (slot < zvUint32(cacheSize))
        {
            // A filled slot holds what the map holds for its index.
            v[k] = cache[slot] ? cache[slot] : (cache[slot] = findOrCreateVertex(indices[k]));
        }
        else
        {
            v[k] = findOrCreateVertex(indices[k]);
        }
    }
    // The open edges' room is taken before anything is linked, so that a triangle the mesh keeps has each
    // naked edge listed where its later twin looks for it.
    if (v[0] && v[1] && v[2] && takeOpenEdgeRoom(v, buckets))
    {
        t = m_triangles.allocate();
    }
    if (!t)
    {
        // Out of memory: vertices created for this triangle alone are taken back.
        for (int k = 0; k < 3; k++)
        {
            if (v[k] && v[k]->m_numTriangles == 0)
            {
                const zvUint32 slot = zvUint32(v[k]->m_index);
                if (slot < zvUint32(cacheSize))
                {
                    cache[slot] = ZV_NULL;
                }
                m_vertexMap.removeKey(v[k]->m_index);
                m_vertices.release(v[k]);
            }
        }
        rejectTriangle(id);
        refusedOut = true;
        return ZV_NULL;
    }

    for (int k = 0; k < 3; k++)
    {
        v[k]->m_numTriangles++;
        t->vertices[k] = v[k];
    }
    t->m_id = id;
    t->m_material = material;
    t->m_flags = flags;
    t->m_number = m_triangles.getSize() - 1;
    t->m_set = -1;
    m_numNakedEdges += 3;

    for (int k = 0; k < 3; k++)
    {
        const Edge e(t, k);
        zvArray<Edge>& b = *buckets[k];
        int found = 0;
        while (found < b.getSize() && !(b[found].start() == e.end() && b[found].end() == e.start()))
        {
            found++;
        }
        if (found < b.getSize())
        {
            bindEdges(e, b[found]);
            m_openEdges.m_numItems--;
            b.removeAt(found);
            m_numNakedEdges -= 2;
        }
        else
        {
            bindEdges(e, nullEdge());
            m_openEdges.m_numItems++;
            b.pushBackUnchecked(e);
        }
    }
    return t;
}

zvResult zvgpIndexedMesh::appendFromGeometry(const zvGeometry& geometry)
{
    // Each vertex is looked up in the map once and then read from a table over the geometry's
    // vertex indices: the map's hashed look-ups, three a triangle, were most of the append. A table
    // the heap refuses leaves every look-up to the map, with the same vertices.
    zvArray<Vertex*> cache;
    const int numVertices = geometry.m_vertices.getSize();
    if (cache.reserveExactly(numVertices) == ZV_SUCCESS)
    {
        cache.setSizeUnchecked(numVertices);
        std::fill(cache.begin(), cache.end(), static_cast<Vertex*>(ZV_NULL));
    }
    bool refused = false;
    for (int i = 0; i < geometry.m_triangles.getSize() && !refused; i++)
    {
        const zvGeometry::Triangle& t = geometry.m_triangles[i];
        appendTriangleCached(t.m_a, t.m_b, t.m_c, i, t.m_material, 0, refused, cache.begin(), cache.getSize());
    }
    cache.clearAndDeallocate();
    return refused ? ZV_FAILURE : ZV_SUCCESS;
}

zvResult zvgpIndexedMesh::appendFromMesh(const zvgpIndexedMesh& other)
{
    bool refused = false;
    for (const Triangle* t = other.m_triangles.getFirst(); t && !refused; t = t->next)
    {
        appendTriangleOrRefuse(t->vertices[0]->m_index, t->vertices[1]->m_index, t->vertices[2]->m_index, t->m_id,
                               t->m_material, 0, refused);
    }
    return refused ? ZV_FAILURE : ZV_SUCCESS;
}

namespace
{
    void addLinkOnce(zvArray<zvInt32>& list, zvInt32 set)
    {
        if (list.indexOf(set) < 0)
        {
            list.pushBack(set);
        }
    }
} // namespace

void zvgpIndexedMesh::computeSets(const EdgeBarrier& barrier)
{
    clearSetLinks();
    for (Triangle* t = m_triangles.getFirst(); t; t = t->next)
    {
        t->m_set = -1;
    }

    zvArray<Triangle*> stack;
    for (Triangle* t = m_triangles.getFirst(); t; t = t->next)
    {
        if (t->m_set != -1)
        {
            continue;
        }
        const zvInt32 s = m_setLinks.getSize();
        m_setLinks.setSize(s + 1);
        stack.pushBack(t);
        while (!stack.isEmpty())
        {
            Triangle* x = stack.back();
            stack.popBack();
            if (x->m_set != -1)
            {
                continue;
            }
            x->m_set = s;
            for (int k = 0; k < 3; k++)
            {
                const Edge e(x, k);
                if (!(x->m_flags & (1u << k)) && !e.isNaked() && !barrier.isBarrier(x, k))
                {
                    stack.pushBack(e.link().m_triangle);
                }
            }
        }
    }
    stack.clearAndDeallocate();

    for (EdgeIterator it(*this); it.isValid(); it.next())
    {
        const Edge e = *it;
        if (e.isNaked())
        {
            continue;
        }
        const Triangle* ta = e.m_triangle;
        const Triangle* tb = e.link().m_triangle;
        const zvInt32 a = ta->m_set, b = tb->m_set;
        if (a != b && !((ta->m_flags | tb->m_flags) & Triangle::FLAG_SET_LINKS_OFF))
        {
            addLinkOnce(m_setLinks[a], b);
            addLinkOnce(m_setLinks[b], a);
        }
    }
}

void zvgpIndexedMesh::collectSetTriangles(int set, zvArray<Triangle*>& out) const
{
    for (Triangle* t = m_triangles.getFirst(); t; t = t->next)
    {
        if (t->m_set == set)
        {
            out.pushBack(t);
        }
    }
}

void zvgpIndexedMesh::collectSetVertices(int set, zvArray<Vertex*>& out) const
{
    zvPointerMap<Vertex*, int> seen;
    seen.reserve(1024);
    for (const Triangle* t = m_triangles.getFirst(); t; t = t->next)
    {
        if (t->m_set != set)
        {
            continue;
        }
        for (Vertex* v : t->vertices)
        {
            if (!seen.hasKey(v))
            {
                seen.insert(v, 1);
                out.pushBack(v);
            }
        }
    }
}

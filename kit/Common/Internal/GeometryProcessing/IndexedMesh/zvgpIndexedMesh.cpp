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

namespace
{
    /// Sized to n without a fill; false when the heap refuses the room.
    template <typename T> bool takeScratch(zvArray<T>& a, int n)
    {
        if (a.reserveExactly(n) != ZV_SUCCESS)
        {
            return false;
        }
        a.setSizeUnchecked(n);
        return true;
    }

    /// Below this many triangles the scratch of a whole append costs more than it saves.
    constexpr int MIN_WHOLE_APPEND_TRIANGLES = 64;
} // namespace

bool zvgpIndexedMesh::appendWholeGeometry(const zvGeometry& geometry)
{
    const int numVertices = geometry.m_vertices.getSize();
    const int numInputs = geometry.m_triangles.getSize();
    // Only an empty mesh: its table then lists no edge a triangle could twin and its map no vertex.
    // Side numbers (four per triangle) stay within 31 bits.
    if (numInputs < MIN_WHOLE_APPEND_TRIANGLES || numInputs >= (1 << 29) || m_edited || m_triangles.getSize() ||
        m_vertices.getSize() || m_vertexMap.getSize() || m_openEdges.m_numItems || !m_openEdges.hasBuckets())
    {
        return false;
    }
    const zvGeometry::Triangle* const inputs = geometry.m_triangles.begin();
    zvArray<zvInt32> serials, indices, cornerList, bucketEnds, stamps, stampPairs, pairIds, pairStates, pairBuckets,
        openHeads, openNexts, positions, bucketSizes, bucketPeaks, bucketStarts, bucketSides;
    zvArray<zvUint64> sides;
    zvArray<Vertex*> vertexOf;
    if (!takeScratch(serials, numVertices) || !takeScratch(indices, numVertices) ||
        !takeScratch(cornerList, 3 * numInputs))
    {
        return false;
    }
    zvInt32* const serial = serials.begin();
    zvInt32* const index = indices.begin();
    zvInt32* const corners = cornerList.begin();
    std::fill(serial, serial + numVertices, -1);

    // Each index's vertex number in order of first sight, as the triangle by triangle append makes them;
    // a triangle with a repeated index makes none. An index outside the vertex array is left to that append.
    int numKept = 0, numRejected = 0, numSerials = 0;
    for (int i = 0; i < numInputs; i++)
    {
        const zvInt32 corner[3] = {inputs[i].m_a, inputs[i].m_b, inputs[i].m_c};
        if (corner[0] == corner[1] || corner[1] == corner[2] || corner[2] == corner[0])
        {
            numRejected++;
            continue;
        }
        for (int k = 0; k < 3; k++)
        {
            const zvInt32 c = corner[k];
            if (zvUint32(c) >= zvUint32(numVertices))
            {
                return false;
            }
            if (serial[c] < 0)
            {
                serial[c] = numSerials;
                index[numSerials++] = c;
            }
            corners[3 * numKept + k] = serial[c];
        }
        numKept++;
    }
    // Side 4a + k runs from corner k of the a-th kept triangle to the next corner.
    const int numSides = 4 * numKept;
    const int numBuckets = m_openEdges.m_buckets.getSize();
    if (!takeScratch(bucketEnds, numSerials + 1) || !takeScratch(stamps, numSerials) ||
        !takeScratch(stampPairs, numSerials) || !takeScratch(sides, 3 * numKept) || !takeScratch(pairIds, numSides))
    {
        return false;
    }

    // The sides of each vertex pair numbered alike: the sides bucketed by their smaller vertex number (a
    // counting sort), then each bucket walked with the pair's number kept by its larger vertex, stamped
    // with 1 + the bucket's position of the pair's first side. A stamp at or below the bucket's start is
    // an earlier bucket's: no bucket clears them again.
    zvInt32* const bucketEnd = bucketEnds.begin();
    std::fill(bucketEnd, bucketEnd + numSerials + 1, 0);
    for (int a = 0; a < numKept; a++)
    {
        const zvInt32 c0 = corners[3 * a], c1 = corners[3 * a + 1], c2 = corners[3 * a + 2];
        bucketEnd[zvMin2(c0, c1) + 1]++;
        bucketEnd[zvMin2(c1, c2) + 1]++;
        bucketEnd[zvMin2(c2, c0) + 1]++;
    }
    for (int s = 1; s <= numSerials; s++)
    {
        bucketEnd[s] += bucketEnd[s - 1];
    }
    zvUint64* const side = sides.begin();
    for (int a = 0; a < numKept; a++)
    {
        const zvInt32 c0 = corners[3 * a], c1 = corners[3 * a + 1], c2 = corners[3 * a + 2];
        side[bucketEnd[zvMin2(c0, c1)]++] = (zvUint64(zvMax2(c0, c1)) << 32) | zvUint32(4 * a);
        side[bucketEnd[zvMin2(c1, c2)]++] = (zvUint64(zvMax2(c1, c2)) << 32) | zvUint32(4 * a + 1);
        side[bucketEnd[zvMin2(c2, c0)]++] = (zvUint64(zvMax2(c2, c0)) << 32) | zvUint32(4 * a + 2);
    }
    zvInt32* const stamp = stamps.begin();
    zvInt32* const stampPair = stampPairs.begin();
    zvInt32* const pairOf = pairIds.begin();
    std::fill(stamp, stamp + numSerials, 0);
    int numPairs = 0;
    for (int lo = 0, begin = 0; lo < numSerials; begin = bucketEnd[lo++])
    {
        const int end = bucketEnd[lo];
        for (int j = begin; j < end; j++)
        {
            const int hi = int(side[j] >> 32);
            if (stamp[hi] <= begin)
            {
                stamp[hi] = j + 1;
                stampPair[hi] = numPairs++;
            }
            pairOf[zvUint32(side[j])] = stampPair[hi];
        }
    }
    sides.clearAndDeallocate();
    stampPairs.clearAndDeallocate();
    stamps.clearAndDeallocate();
    bucketEnds.clearAndDeallocate();

    // A pair's state: its open sides, counted up when they run from its smaller vertex, down otherwise
    // (they all run one way: a side running the other way takes one). A run of the append over the
    // states alone gives each bucket's largest size, the room the open sides need.
    if (!takeScratch(pairStates, numPairs) || !takeScratch(pairBuckets, numPairs) ||
        !takeScratch(bucketSizes, numBuckets) || !takeScratch(bucketPeaks, numBuckets))
    {
        return false;
    }
    zvInt32* const state = pairStates.begin();
    zvInt32* const bucketOfPair = pairBuckets.begin();
    zvInt32* const bucketSize = bucketSizes.begin();
    zvInt32* const bucketPeak = bucketPeaks.begin();
    std::fill(state, state + numPairs, 0);
    std::fill(bucketSize, bucketSize + numBuckets, 0);
    std::fill(bucketPeak, bucketPeak + numBuckets, 0);
    int numOpen = 0;
    for (int a = 0; a < numKept; a++)
    {
        for (int k = 0; k < 3; k++)
        {
            const zvInt32 c = corners[3 * a + k], d = corners[3 * a + (k == 2 ? 0 : k + 1)];
            const int p = pairOf[4 * a + k];
            const int way = c < d ? 1 : -1;
            if (state[p] == 0)
            {
                bucketOfPair[p] = int(edgeKey(index[c], index[d]) % zvUint32(numBuckets));
            }
            const int b = bucketOfPair[p];
            if (state[p] * way < 0)
            {
                state[p] += way;
                bucketSize[b]--;
                numOpen--;
            }
            else
            {
                state[p] += way;
                bucketPeak[b] = zvMax2(bucketPeak[b], ++bucketSize[b]);
                numOpen++;
            }
        }
    }

    // All the room before the mesh changes: the buckets, the map, the rejected ids, the records.
    zvArray<Edge>* const buckets = m_openEdges.m_buckets.begin();
    bool roomy = takeScratch(openHeads, numPairs) && takeScratch(openNexts, numSides) &&
                 takeScratch(positions, numSides) && takeScratch(vertexOf, numSerials) &&
                 takeScratch(bucketStarts, numBuckets + 1);
    if (roomy)
    {
        zvInt32* const start = bucketStarts.begin();
        start[0] = 0;
        for (int b = 0; b < numBuckets; b++)
        {
            start[b + 1] = start[b] + bucketPeak[b];
        }
        roomy = takeScratch(bucketSides, start[numBuckets]);
    }
    for (int b = 0; b < numBuckets && roomy; b++)
    {
        roomy = bucketPeak[b] <= buckets[b].getCapacity() || buckets[b].reserve(bucketPeak[b]) == ZV_SUCCESS;
    }
    // An insert grows the map once half its slots would be taken.
    const zvInt64 slotsNeeded = 2 * zvInt64(numSerials) - 1;
    if (roomy && m_vertexMap.getCapacity() < slotsNeeded)
    {
        roomy = m_vertexMap.reserve(numSerials) == ZV_SUCCESS && m_vertexMap.getCapacity() >= slotsNeeded;
    }
    roomy = roomy && m_rejectedTriangles.reserve(m_rejectedTriangles.getSize() + numRejected) == ZV_SUCCESS;
    if (!roomy || !m_vertices.reserve(numSerials))
    {
        return false;
    }
    if (!m_triangles.reserve(numKept))
    {
        m_vertices.releaseUnusedReservation();
        return false;
    }

    Vertex** const vertex = vertexOf.begin();
    for (int s = 0; s < numSerials; s++)
    {
        Vertex* const v = m_vertices.allocateReserved();
        v->m_number = m_vertices.getSize() - 1;
        v->m_index = index[s];
        v->m_numTriangles = 0;
        zvResult inserted;
        m_vertexMap.tryInsert(v->m_index, v, inserted);
        vertex[s] = v;
    }
    // The append itself, on the buckets as the triangle by triangle append works them: a side takes the
    // open side of its pair first in its bucket, which moves the bucket's last entry to its place, or is
    // put last. The pair's open sides are listed (from openHead, 1 + the side, through openNext) with
    // their positions, so that the bucket is not searched. The buckets are worked as lists of side
    // numbers and a pair's state tells which way its open sides run, so that a side reads no other
    // triangle: a twin's record is only written, and the buckets are filled from the lists at the end.
    zvInt32* const openHead = openHeads.begin();
    zvInt32* const openNext = openNexts.begin();
    zvInt32* const position = positions.begin();
    const zvInt32* const bucketStart = bucketStarts.begin();
    zvInt32* const bucketSide = bucketSides.begin();
    std::fill(openHead, openHead + numPairs, 0);
    std::fill(state, state + numPairs, 0);
    std::fill(bucketSize, bucketSize + numBuckets, 0);
    const TrianglePool::Reserved triangleOf = m_triangles.reserved();
    for (int i = 0, a = 0; i < numInputs; i++)
    {
        const zvGeometry::Triangle& g = inputs[i];
        if (g.m_a == g.m_b || g.m_b == g.m_c || g.m_c == g.m_a)
        {
            m_rejectedTriangles.pushBackUnchecked(i);
            continue;
        }
        Triangle* const t = m_triangles.allocateReserved();
        for (int k = 0; k < 3; k++)
        {
            Vertex* const v = vertex[corners[3 * a + k]];
            v->m_numTriangles++;
            t->vertices[k] = v;
        }
        t->m_id = i;
        t->m_material = g.m_material;
        t->m_flags = 0;
        t->m_number = m_triangles.getSize() - 1;
        t->m_set = -1;
        for (int k = 0; k < 3; k++)
        {
            const int number = 4 * a + k;
            const int p = pairOf[number];
            const zvInt32 c = corners[3 * a + k], d = corners[3 * a + (k == 2 ? 0 : k + 1)];
            const int way = c < d ? 1 : -1;
            const int b = bucketOfPair[p];
            zvInt32* const list = bucketSide + bucketStart[b];
            // Open sides listed that run the other way: the first of them in the bucket is the twin.
            if (state[p] * way < 0)
            {
                const int listed = openHead[p] - 1;
                int best = listed, bestPrev = -1;
                for (int prev = listed, s = openNext[listed]; s >= 0; prev = s, s = openNext[s])
                {
                    if (position[s] < position[best])
                    {
                        best = s;
                        bestPrev = prev;
                    }
                }
                if (bestPrev < 0)
                {
                    openHead[p] = openNext[best] + 1;
                }
                else
                {
                    openNext[bestPrev] = openNext[best];
                }
                const int at = position[best];
                Triangle* const twin = triangleOf[zvUint32(best) >> 2];
                const int twinSide = best & 3;
                t->links[k] = reinterpret_cast<zvgpTopology::Link>(twin) + zvgpTopology::Link(twinSide);
                twin->links[twinSide] = reinterpret_cast<zvgpTopology::Link>(t) + zvgpTopology::Link(k);
                const int last = --bucketSize[b];
                if (at < last)
                {
                    list[at] = list[last];
                    position[list[at]] = at;
                }
            }
            else
            {
                t->links[k] = 0;
                position[number] = bucketSize[b];
                list[bucketSize[b]++] = number;
                openNext[number] = openHead[p] - 1;
                openHead[p] = number + 1;
            }
            state[p] += way;
        }
        a++;
    }
    for (int b = 0; b < numBuckets; b++)
    {
        const zvInt32* const list = bucketSide + bucketStart[b];
        for (int j = 0; j < bucketSize[b]; j++)
        {
            buckets[b].pushBackUnchecked(Edge(triangleOf[zvUint32(list[j]) >> 2], list[j] & 3));
        }
    }
    m_numNakedEdges += numOpen;
    m_openEdges.m_numItems += numOpen;
    return true;
}

zvResult zvgpIndexedMesh::appendFromGeometry(const zvGeometry& geometry)
{
    if (appendWholeGeometry(geometry))
    {
        return ZV_SUCCESS;
    }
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

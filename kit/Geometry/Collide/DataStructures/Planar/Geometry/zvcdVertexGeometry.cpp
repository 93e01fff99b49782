/*
 * Builds an indexed mesh of vertices, lines, edges and polygons from polygons that are given only
 * by their planes. A corner is named by three plane ids and a line by two, so exact plane
 * predicates decide whether two of them coincide, and rounded positions only narrow the
 * candidates. createFromPlanarGeometry runs the steps in a fixed order: append records per polygon
 * side, merge equal keys, weld corners, merge lines, split edges at the vertices on their line,
 * merge equal edges. Steps are tied together by record index: a merge yields a remap table that
 * rewrites the references held by edges or polygons.
 */
#include <Geometry/Collide/DataStructures/Planar/Geometry/zvcdVertexGeometry.h>

#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Algorithm/UnionFind/zvUnionFind.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Container/LocalArray/zvLocalBuffer.h>
#include <Geometry/Collide/DataStructures/Planar/Utils/zvcdPlanarGeometryWeldUtil.h>

#include <cmath>

using namespace zvcdPlanarGeometryPrimitives;

namespace
{
    typedef zvcdPlanarGeometryPredicates Predicates;
    typedef zvcdVertexGeometry::Vertex Vertex;
    typedef zvcdVertexGeometry::Line Line;
    typedef zvcdVertexGeometry::Edge Edge;
    typedef zvcdVertexGeometry::Incidence Incidence;

    const char* const kAllocPath = "Geometry/Collide/DataStructures/Planar/Geometry/zvcdVertexGeometry";
    const char* const kBuildPath = "DataStructures\\Planar\\Geometry\\zvcdVertexGeometry";
    // A polygon stores an edge as its id combined with this bit. Set, it means that the polygon
    // walks the edge from the higher vertex id to the lower one, because an edge record keeps its
    // lower vertex id first.
    const zvUint32 kFlip = zvcdVertexGeometry::FLIPPED_EDGE_FLAG;
    const zvUint32 kEdgeMask = zvcdVertexGeometry::EDGE_ID_MASK;
    // Used as a bit mask in vertexOnLine, so that plane ids compare by index whatever their other
    // bits hold.
    const zvInt32 kPlaneIndexMask = zvInt32(INVALID_PLANE_ID);

    /// The construction's checks keep the source positions their reports are known by.
    void reportAssert(zvUint32 id, const char* text, const char* path, int line)
    {
        // The handler's answer only decides whether to break into the debugger. Execution then
        // goes on after the report, so the code behind each check has to cope with the condition
        // having failed.
        if (zvError::messageAssert(int(id), text, path, line))
        {
            zvPlatform::debugBreak();
        }
    }

    /// Signed lexicographic order of the first three words of a record.
    template <typename T> bool lessKey3(const T& a, const T& b)
    {
        // The record is read as raw words, so a type sorted here must begin with its key as 32-bit
        // integers. An Edge, for example, begins with its two vertex ids and its line id.
        const zvInt32* x = reinterpret_cast<const zvInt32*>(&a);
        const zvInt32* y = reinterpret_cast<const zvInt32*>(&b);
        if (x[0] != y[0])
            return x[0] < y[0];
        if (x[1] != y[1])
            return x[1] < y[1];
        return x[2] < y[2];
    }

    // N may be smaller than the three words of the sort: records that agree in their first N words
    // still stand next to each other in lexicographic order.
    template <int N, typename T> ZV_FORCE_INLINE bool equalKey(const T& a, const T& b)
    {
        const zvInt32* x = reinterpret_cast<const zvInt32*>(&a);
        const zvInt32* y = reinterpret_cast<const zvInt32*>(&b);
        for (int i = 0; i < N; i++)
        {
            if (x[i] != y[i])
                return false;
        }
        return true;
    }

    /// Sorts the records, keeps the first of each run of N equal key words and
    /// fills remap[own id] with the kept position; false, the records as they were, when the remap is refused.
    template <int N, typename T> bool mergeSortedRuns(zvArray<T>& records, zvArray<int>& remap)
    {
        const int n = records.getSize();
        if (remap.reserveExactly(n).isFailure())
        {
            return false;
        }
        remap.setSizeUnchecked(n);
        if (n > 1)
        {
            zvAlgorithm::sort(records.begin(), n, lessKey3<T>);
        }
        if (n == 0)
        {
            return true;
        }
        int r = 0;
        // m_id still holds the position from before the sort, which is what the edges or polygons
        // refer to, so on entry the ids must be 0 to n - 1 without repeats. Keys B, A, B with ids
        // 0, 1, 2 sort to A, B, B; the remap becomes 1, 0, 1 and two records stay.
        remap[records[0].m_id] = 0;
        for (int i = 1; i < n; i++)
        {
            // Comparing with the last kept record is enough because equal keys are adjacent. The
            // write position r stays below i here, so no unread record is overwritten.
            if (!equalKey<N>(records[i], records[r]))
            {
                r++;
                records[r] = records[i];
            }
            remap[records[i].m_id] = r;
        }
        records.setSize(r + 1);
        return true;
    }

    // Kept records still carry their ids from before the merge. This makes id equal index again,
    // which the next mergeSortedRuns needs when it indexes its remap by id.
    template <typename T> void renumber(zvArray<T>& records)
    {
        for (int i = 0; i < records.getSize(); i++)
        {
            records[i].m_id = i;
        }
    }

    template <typename T> ZV_FORCE_INLINE void sortAscending(T& a, T& b)
    {
        if (b < a)
        {
            const T t = a;
            a = b;
            b = t;
        }
    }

    /// x + 0.5 truncated toward zero, saturated to 32 bits.
    ZV_FORCE_INLINE zvInt32 roundCoordinate(double x)
    {
        const double f = x + 0.5;
        if (f >= 2147483648.0)
        {
            return 0x7FFFFFFF;
        }
        // The comparison is negated so that a NaN, for which it is false, is caught here too and
        // does not reach the conversion below, which is undefined for values outside the integer
        // range.
        if (!(f >= -2147483648.0))
        {
            return zvInt32(0x80000000u);
        }
        return zvInt32(f);
    }

    ZV_FORCE_INLINE bool boxHolds(const zvcdIntAabb& box, const zvInt32* p)
    {
        // Both ends count as inside. The fourth component is left out because in a box it holds a
        // polygon id and in a position a vertex index.
        return box.m_min[0] <= p[0] && p[0] <= box.m_max[0] && box.m_min[1] <= p[1] && p[1] <= box.m_max[1] &&
               box.m_min[2] <= p[2] && p[2] <= box.m_max[2];
    }

    bool lessIncidenceLine(const Incidence& a, const Incidence& b)
    {
        return zvUint32(a.m_lineId) < zvUint32(b.m_lineId);
    }
    bool equalIncidenceLine(const Incidence& a, const Incidence& b)
    {
        return a.m_lineId == b.m_lineId;
    }
    bool lessIncidence(const Incidence& a, const Incidence& b)
    {
        if (a.m_vertexId != b.m_vertexId)
            return a.m_vertexId < b.m_vertexId;
        return zvUint32(a.m_lineId) < zvUint32(b.m_lineId);
    }

    /// remap[id]; an id the remap does not cover is reported and kept, so a
    /// short table cannot send a reference outside the records.
    ZV_FORCE_INLINE int remapped(const zvArray<int>& remap, int id)
    {
        if (ZV_UNLIKELY(id < 0 || id >= remap.getSize()))
        {
            ZV_ASSERT(0x5B0E4D21, false, "id >= 0 && id < remap.getSize()");
            return id;
        }
        return remap[id];
    }

    /// An oriented plane id crossing a line, and the vertex it names there.
    struct OrderEntry
    {
        // Carries the flip flag chosen in sortCollinearVertices, which turns the plane's normal to
        // point along the line's direction.
        zvUint32 m_planeId;
        zvInt32 m_vertexId;
    };
} // namespace

// Scans for the end flag that allocPolygon sets on word 1 + numEdges, the word of the last edge.
// Three edges put it on word 4, so the loop stops at k = 4 and returns 3; without edges it sits on
// word 1 and the result is 0. Writing an edge word must keep this flag, or the scan runs into the
// next block. The cost grows with the edge count, so loops read it once.
int zvcdVertexGeometry::VPolygon::getNumEdges() const
{
    int k = 1;
    while (!(m_words[k] & END_PAYLOAD_FLAG))
    {
        k++;
    }
    return k - 1;
}

zvcdVertexGeometry::VPolygonId
zvcdVertexGeometry::VPolygonCollection::allocPolygon(zvUint32 materialId, zvUint32 sourcePolygonId, int numEdges)
{
    // The offset is subtracted from the limit instead of being added to numEdges, so a huge count
    // cannot overflow the test. The returned 0 means failure and is also the value that ends a
    // walk over the polygons.
    if (numEdges < 0 || numEdges > int(MAX_BLOCK_REQUEST) - int(VPolygon::BOUNDARY_EDGES_OFFSET))
    {
        ZV_ASSERT(0x4A51C0E2, false, "numEdges >= 0 && numEdges <= MAX_BLOCK_REQUEST - 2");
        return 0;
    }
    // Besides the edges, a block holds the material word and the source polygon word. Five edges
    // take 7 words; one edge would take 3 and gets MIN_BLOCK_SIZE instead.
    int allocSize = zvUint32(numEdges + VPolygon::BOUNDARY_EDGES_OFFSET) > 3u
                        ? numEdges + int(VPolygon::BOUNDARY_EDGES_OFFSET)
                        : MIN_BLOCK_SIZE;
    const VPolygonId id = allocBlock(allocSize);
    if (id == INVALID_BLOCK_ADDR)
    {
        return 0;
    }
    // Fetched after allocBlock, so that a growth of the storage cannot leave this pointer on the
    // old words.
    zvUint32* w = reinterpret_cast<zvUint32*>(getWords()) + id;
    if (materialId & BLOCK_FLAGS_MASK)
    {
        reportAssert(0x1CF0DCAF, "!(mtlId & VPolygonCollection::BLOCK_FLAGS_MASK)", kAllocPath, 95);
    }
    // Only payload bits are replaced. The block flags in these words belong to the block allocator
    // and must survive, and material bits that overlap them, reported just above, are masked off
    // here.
    w[0] = (w[0] & BLOCK_FLAGS_MASK) | (materialId & PAYLOAD_MASK);
    w[1] = (w[1] & BLOCK_FLAGS_MASK) | (sourcePolygonId & PAYLOAD_MASK);
    w[1 + numEdges] |= END_PAYLOAD_FLAG;
    // An end flag on an earlier word would make getNumEdges stop short: on word 2 of a polygon
    // with five edges it would read as a single edge.
    for (int k = 1; k <= numEdges; k++)
    {
        if (w[k] & END_PAYLOAD_FLAG)
        {
            reportAssert(0x5E96E8A3, "!(edges[k] & END_PAYLOAD_FLAG)", kAllocPath, 150);
        }
    }
    // The block must end exactly at its last word, and the loop below checks that no inner word is
    // marked as an end.
    if (!(w[allocSize - 1] & END_BLOCK_FLAG))
    {
        reportAssert(0x0027FB4C, "edges[allocSize - VPolygon::BOUNDARY_EDGES_OFFSET] & END_BLOCK_FLAG", kAllocPath,
                     154);
    }
    for (int k = 1; k <= allocSize - 2; k++)
    {
        if (w[k] & END_BLOCK_FLAG)
        {
            reportAssert(0x20FA5BDB, "!(edges[k] & END_BLOCK_FLAG)", kAllocPath, 159);
        }
    }
    return id;
}

// Each id stands for the point where its plane crosses the line of the two stored planes, and p
// comes first when its point lies behind plane q. This orders points along the line only if all
// plane normals point the same way along it, so the ids must be oriented first, as
// sortCollinearVertices does.
bool zvcdVertexGeometry::CollinearVertexLess::operator()(zvUint32 p, zvUint32 q) const
{
    Plane pp, pq;
    m_planes->getPlane(p, pp);
    m_planes->getPlane(q, pq);
    return (Predicates::exactOrientationUncached(m_a, m_b, pp, pq) & 0xF) == Predicates::BEHIND;
}

zvcdVertexGeometry::zvcdVertexGeometry(zvcdPlanarGeometryPlanesCollection* planes, zvcdPlanarEntityDebugger* debugger)
    : zvcdPlanarEntity(debugger), m_planes(planes)
{
    // The reference is held until the destructor, because the records are only plane ids and mean
    // nothing without the collection. A null collection is accepted and takes no reference.
    if (m_planes)
    {
        m_planes->addReference();
    }
}

zvcdVertexGeometry::~zvcdVertexGeometry()
{
    m_polys.m_storage.clearAndDeallocate();
    m_edges.clearAndDeallocate();
    m_lines.clearAndDeallocate();
    m_vertices.clearAndDeallocate();
    if (m_planes)
    {
        m_planes->removeReference();
    }
}

zvResult zvcdVertexGeometry::collectPolygons(zvArray<zvUint32>& polygonIdsOut) const
{
    // Ids are appended to whatever the array already holds. On failure the ids added so far stay
    // in it, so the caller must not take the list as complete.
    for (VPolygonId id = m_polys.getFirstPolygonId(); id != 0; id = m_polys.getNextPolygonId(id))
    {
        if (polygonIdsOut.reserve(polygonIdsOut.getSize() + 1).isFailure())
        {
            return ZV_FAILURE;
        }
        polygonIdsOut.pushBackUnchecked(id);
    }
    return ZV_SUCCESS;
}

// The three planes of a define a point, and b coincides with it if all three of its planes pass
// through that point. Corners (1, 2, 3) and (1, 2, 4) share no full key, yet coincide when plane 4
// passes through the point of the first three. Each triple has to meet in a single point.
bool zvcdVertexGeometry::verticesCoincide(const zvcdPlanarGeometryPlanesCollection& planes, const zvInt32* a,
                                          const zvInt32* b)
{
    Plane pa[3], pb[3];
    for (int i = 0; i < 3; i++)
    {
        planes.getPlane(PlaneId(a[i]), pa[i]);
        planes.getPlane(PlaneId(b[i]), pb[i]);
    }
    return Predicates::vertexOnPlanes(pa[0], pa[1], pa[2], pb, 3);
}

// Both planes of b must contain the line in which a's planes meet. One shared plane is not enough:
// lines (1, 2) and (1, 3) coincide only if plane 3 also contains the line of planes 1 and 2.
bool zvcdVertexGeometry::linesCoincide(const zvcdPlanarGeometryPlanesCollection& planes, const zvInt32* a,
                                       const zvInt32* b)
{
    Plane a0, a1, b0, b1;
    planes.getPlane(PlaneId(a[0]), a0);
    planes.getPlane(PlaneId(a[1]), a1);
    planes.getPlane(PlaneId(b[0]), b0);
    planes.getPlane(PlaneId(b[1]), b1);
    return Predicates::planesShareLine(a0, a1, b0) != 0 && Predicates::planesShareLine(a0, a1, b1) != 0;
}

// Merges and remaps.

zvResult zvcdVertexGeometry::removeDuplicateVertices()
{
    // Merges corners with the same three plane ids; corners that coincide through different planes
    // stay apart until weldCoincidentVertices. If the edge remap is refused, the vertices are
    // already reordered while the edges still hold old positions, so the caller has to discard the
    // geometry.
    zvArray<int> remap;
    if (!mergeSortedRuns<3>(m_vertices, remap) || remapEdgeVertices(remap).isFailure())
    {
        return ZV_FAILURE;
    }
    renumber(m_vertices);
    return ZV_SUCCESS;
}

zvResult zvcdVertexGeometry::removeDuplicateLines()
{
    // Sides that lie on the same pair of planes share one line record afterwards. The polygons
    // need no update, since an edge's direction depends on its vertex ids alone.
    zvArray<int> remap;
    if (!mergeSortedRuns<2>(m_lines, remap))
    {
        return ZV_FAILURE;
    }
    remapEdgeLines(remap);
    renumber(m_lines);
    return ZV_SUCCESS;
}

zvResult zvcdVertexGeometry::removeDuplicateEdges()
{
    // The key is the lower vertex, the higher vertex and the line. The walking direction is kept
    // in the polygons' words, so two polygons that use a side in opposite directions still end up
    // on the same edge.
    zvArray<int> remap;
    if (!mergeSortedRuns<3>(m_edges, remap))
    {
        return ZV_FAILURE;
    }
    remapPolygonEdges(remap);
    renumber(m_edges);
    return ZV_SUCCESS;
}

zvResult zvcdVertexGeometry::remapEdgeVertices(const zvArray<int>& remap)
{
    zvBitField swapped;
    // The only allocation comes before the first edge is changed, so a failure leaves edges and
    // polygons as they were. weldCoincidentVertices relies on this.
    if (swapped.tryResize(m_edges.getSize(), 0).isFailure())
    {
        return ZV_FAILURE;
    }
    for (int i = m_edges.getSize() - 1; i >= 0; i--)
    {
        Edge& e = m_edges[i];
        const int a = remapped(remap, e.m_vertexIds[0]);
        const int b = remapped(remap, e.m_vertexIds[1]);
        e.m_vertexIds[0] = a < b ? a : b;
        e.m_vertexIds[1] = a < b ? b : a;
        e.m_id = i;
        // The edge's ends changed order, so the polygons using it need their flip bit toggled.
        // With 3 going to 5 and 8 to 2, edge (3, 8) becomes (2, 5), and a polygon that walked from
        // 3 to 8 now walks from 5 to 2. Ends that fall onto one vertex are not marked; such an
        // edge stays until the split drops it.
        if (a > b)
        {
            swapped.set(i);
        }
    }
    for (VPolygonId id = m_polys.getFirstPolygonId(); id != 0; id = m_polys.getNextPolygonId(id))
    {
        VPolygon poly = m_polys.getPolygon(id);
        for (int k = poly.getNumEdges() - 1; k >= 0; k--)
        {
            const zvUint32 w = poly.getEdgeId(k);
            if (swapped.get(int(w & kEdgeMask)))
            {
                poly.setEdgeId(k, w ^ kFlip);
            }
        }
    }
    return ZV_SUCCESS;
}

void zvcdVertexGeometry::remapEdgeLines(const zvArray<int>& remap)
{
    for (int i = m_edges.getSize() - 1; i >= 0; i--)
    {
        m_edges[i].m_lineId = remapped(remap, m_edges[i].m_lineId);
    }
}

void zvcdVertexGeometry::remapPolygonEdges(const zvArray<int>& remap)
{
    for (VPolygonId id = m_polys.getFirstPolygonId(); id != 0; id = m_polys.getNextPolygonId(id))
    {
        VPolygon poly = m_polys.getPolygon(id);
        for (int k = poly.getNumEdges() - 1; k >= 0; k--)
        {
            const zvUint32 w = poly.getEdgeId(k);
            // The flip bit is carried over unchanged because merged edges agree on which vertex is
            // lower.
            poly.setEdgeId(k, (w & kFlip) | zvUint32(remapped(remap, int(w & kEdgeMask))));
        }
    }
}

// Construction.

zvcdVertexGeometry* zvcdVertexGeometry::createFromPlanarGeometry(const zvcdPlanarGeometry& geometry)
{
    zvArray<zvcdPlanarGeometry::PolygonId> ids;
    if (geometry.collectAllPolygons(ids).isFailure())
    {
        // A geometry of some of the polygons would have holes: as refused in the construction, it is empty.
        const zvArray<zvcdPlanarGeometry::PolygonId> none;
        // Passing no polygon ids still yields an object that refers to the planes collection. It
        // is null if the object itself cannot be allocated.
        zvcdVertexGeometry* vg = createFromPlanarGeometry(geometry, none);
        ZV_WARN(0x5A17E0D1, "Out of memory building the vertex geometry: the result is empty.");
        return vg;
    }
    return createFromPlanarGeometry(geometry, ids);
}

zvcdVertexGeometry*
zvcdVertexGeometry::createFromPlanarGeometry(const zvcdPlanarGeometry& geometry,
                                             const zvArray<zvcdPlanarGeometry::PolygonId>& polygonIds)
{
    // The caller receives this object even when a later step fails, in which case it has no
    // polygons. Null is returned only when this allocation fails.
    zvcdVertexGeometry* vg = new zvcdVertexGeometry(geometry.getPlanesCollection(), geometry.getDebugger());
    if (vg == ZV_NULL)
    {
        ZV_WARN(0x5A17E0D1, "Out of memory building the vertex geometry: the result is empty.");
        return ZV_NULL;
    }
    // Every step reads plane records by id: a polygon naming a plane the
    // collection lacks would read past it, so such a geometry gives an empty result.
    if (geometry.getPlanesCollection() == ZV_NULL || geometry.getPolygons() == ZV_NULL || !geometry.checkPlaneIds())
    {
        ZV_ASSERT(0x3E6A1D27, false, "source polygons name planes outside their planes collection");
        return vg;
    }
    // All four lists are cleared together, since a step that stops halfway can leave references
    // that no longer match their records.
    const auto emptied = [vg]()
    {
        vg->m_polys.clear();
        vg->m_edges.clear();
        vg->m_lines.clear();
        vg->m_vertices.clear();
        return vg;
    };
    // The short-circuit keeps the order of the steps. Merging by equal plane ids first leaves
    // fewer records for the exact tests that follow. Lines must be merged before edges are split,
    // because the split finds an edge's vertices by line id, and edges are merged last because
    // their key holds welded vertex ids and merged line ids.
    if (vg->appendPlanarPolygons(geometry, polygonIds).isFailure() || vg->removeDuplicateVertices().isFailure() ||
        vg->removeDuplicateLines().isFailure())
    {
        ZV_WARN(0x5A17E0D1, "Out of memory building the vertex geometry: the result is empty.");
        return emptied();
    }
    if (vg->weldCoincidentVertices().isFailure())
    {
        // Unwelded, coincident corners would make edges that meet nothing: the result is empty, as for
        // polygons naming planes the collection lacks.
        ZV_WARN(0x5A17E0C1, "Out of memory welding the vertex geometry's corners: the result is empty.");
        return emptied();
    }
    // A polygon or an edge left out, or a line not merged or split, would leave a hole or a crack.
    if (vg->mergeCoincidentLines().isFailure() || vg->splitEdgesAtCollinearVertices().isFailure() ||
        vg->removeDuplicateEdges().isFailure())
    {
        ZV_WARN(0x5A17E0D1, "Out of memory building the vertex geometry: the result is empty.");
        return emptied();
    }
    return vg;
}

zvResult zvcdVertexGeometry::appendPlanarPolygons(const zvcdPlanarGeometry& geometry,
                                              const zvArray<zvcdPlanarGeometry::PolygonId>& polygonIds)
{
    zvcdPlanarGeometryPolygonCollection* src = geometry.getPolygons();
    // A corner or line is the same whichever way its planes face. Without dropping the flip flag,
    // polygons that use a plane from opposite sides would get different keys for the same corner.
    const zvInt32 planeMask = ~zvInt32(FLIPPED_PLANE_FLAG) & zvInt32(PLANE_ID_MASK);
    for (int p = 0; p < polygonIds.getSize(); p++)
    {
        const zvcdPlanarGeometry::PolygonId pid = polygonIds[p];
        const zvcdPlanarGeometry::Polygon polygon = src->getPolygon(pid);
        const int n = src->getNumBoundaryPlanes(pid);
        // An invalid polygon is skipped without failing the build.
        if (!polygon.isValid() || n < 0)
        {
            continue;
        }
        // Vertices, lines and edges grow in step, n of each per polygon, so one base serves all
        // three: side k has its start corner, line and edge at base + k.
        const int base = m_vertices.getSize();
        // Room for all three lists is taken first, because the unchecked expansions below do not
        // grow them.
        if (m_vertices.reserve(base + n).isFailure() || m_lines.reserve(m_lines.getSize() + n).isFailure() ||
            m_edges.reserve(m_edges.getSize() + n).isFailure())
        {
            return ZV_FAILURE;
        }
        const VPolygonId vid = m_polys.allocPolygon(polygon.getMaterialId(), pid, n);
        if (vid == 0)
        {
            return ZV_FAILURE;
        }
        VPolygon vpoly = m_polys.getPolygon(vid);
        Vertex* vs = m_vertices.expandByUnchecked(n);
        Line* ls = m_lines.expandByUnchecked(n);
        Edge* es = m_edges.expandByUnchecked(n);
        const zvInt32 s = zvInt32(polygon.getSupportPlaneId()) & planeMask;
        for (int k = 0; k < n; k++)
        {
            // Corner k is where the previous boundary plane meets the current one on the support
            // plane. Adding n keeps the left operand of the remainder from going negative: for k =
            // 0 and n = 4 it picks boundary 3.
            const zvInt32 prev = zvInt32(polygon.getBoundaryPlaneId((k + n - 1) % n)) & planeMask;
            const zvInt32 cur = zvInt32(polygon.getBoundaryPlaneId(k)) & planeMask;
            Vertex& v = vs[k];
            v.m_planeIds[0] = s;
            v.m_planeIds[1] = prev;
            v.m_planeIds[2] = cur;
            // Three conditional swaps sort the ids, so the same planes give the same key in
            // whatever roles they come. For 7, 9, 2 the first changes nothing, the second gives 2,
            // 9, 7 and the third 2, 7, 9.
            sortAscending(v.m_planeIds[0], v.m_planeIds[1]);
            sortAscending(v.m_planeIds[0], v.m_planeIds[2]);
            sortAscending(v.m_planeIds[1], v.m_planeIds[2]);
            v.m_id = base + k;
            // Positions stay zero until weldCoincidentVertices fills them in, so no step before it
            // may read them.
            v.m_position[0] = v.m_position[1] = v.m_position[2] = v.m_position[3] = 0;

            Line& l = ls[k];
            l.m_planeIds[0] = s;
            l.m_planeIds[1] = cur;
            sortAscending(l.m_planeIds[0], l.m_planeIds[1]);
            l.m_reserved = 0;
            l.m_id = base + k;

            const int a = base + k;
            // The last side closes the cycle. With base 8 and n = 4, side 3 runs from 11 to 8, is
            // stored as (8, 11) and gets the flip bit; the other sides run upwards and do not.
            const int b = base + (k + 1) % n;
            Edge& e = es[k];
            e.m_vertexIds[0] = a < b ? a : b;
            e.m_vertexIds[1] = a < b ? b : a;
            e.m_lineId = base + k;
            e.m_id = base + k;
            vpoly.setEdgeId(k, zvUint32(base + k) | (a > b ? kFlip : 0u));
        }
    }
    return ZV_SUCCESS;
}

zvResult zvcdVertexGeometry::weldCoincidentVertices()
{
    const int n = m_vertices.getSize();
    if (n == 0)
    {
        return ZV_SUCCESS;
    }
    // Every list is taken before a record changes: refused any, the geometry is as it was.
    zvArray<zvIntVector> rounded;
    if (rounded.reserveExactly(n).isFailure())
    {
        return ZV_FAILURE;
    }
    rounded.setSizeUnchecked(n);
    for (int v = n - 1; v >= 0; v--)
    {
        Plane planes[3];
        for (int i = 0; i < 3; i++)
        {
            fetchPlane(m_vertices[v].m_planeIds[i], planes[i]);
        }
        zvVector4d p;
        zvcdPlanarGeometry::approximateVertex(planes, p);
        // The fourth component carries the vertex index. These rounded points serve the pair
        // search and later become the stored positions.
        rounded[v].set(roundCoordinate(p.getComponent<0>()), roundCoordinate(p.getComponent<1>()),
                       roundCoordinate(p.getComponent<2>()), v);
    }
    zvArray<zvKeyPair> pairs;
    // This only proposes pairs by rounded position. verticesCoincide decides below, so corners
    // that are close but distinct are not joined.
    if (zvcdPlanarGeometryWeldUtil::findNearbyVertexPairs(rounded, 4, pairs).isFailure())
    {
        return ZV_FAILURE;
    }

    zvLocalBuffer<int> parents(n);
    // A size other than n means that the buffer was refused, and the union-find needs a slot for
    // each vertex.
    if (parents.getSize() != n)
    {
        return ZV_FAILURE;
    }
    zvUnionFind groups(parents, n);
    groups.beginAddEdges();
    for (int i = pairs.getSize() - 1; i >= 0; i--)
    {
        const int a = int(pairs[i].m_keyA);
        const int b = int(pairs[i].m_keyB);
        // The cheap root test comes first: once 1 and 2 as well as 2 and 3 are joined, the pair 1
        // and 3 needs no exact test.
        if (groups.findRoot(a) != groups.findRoot(b) &&
            verticesCoincide(*m_planes, m_vertices[a].m_planeIds, m_vertices[b].m_planeIds))
        {
            groups.addEdge(a, b);
        }
    }
    groups.endAddEdges();
    zvArray<int> elementsPerGroup;
    zvArray<Vertex> welded;
    zvArray<int> remap;
    if (groups.assignGroups(elementsPerGroup).isFailure() ||
        welded.reserveExactly(elementsPerGroup.getSize()).isFailure() || remap.reserveExactly(n).isFailure())
    {
        return ZV_FAILURE;
    }

    // After assignGroups every node holds its group, numbered in the order of
    // the groups' smallest members: the first member met makes the record.
    remap.setSizeUnchecked(n);
    for (int v = 0; v < n; v++)
    {
        const int g = parents[v];
        remap[v] = g;
        // A group number equal to the current size has no record yet. For groups 0, 1, 0, 2,
        // vertices 0, 1 and 3 add records 0, 1 and 2, while vertex 2 only maps to record 0.
        if (g == welded.getSize())
        {
            Vertex rep = m_vertices[v];
            alignas(16) zvInt32 c[4];
            rounded[v].store(c);
            rep.m_position[0] = c[0];
            rep.m_position[1] = c[1];
            rep.m_position[2] = c[2];
            rep.m_position[3] = v;
            welded.pushBackUnchecked(rep);
        }
    }
    // This is the last call that can fail, and it changes nothing when it does. The old vertices
    // are swapped out only once the edges refer to the welded ones.
    if (remapEdgeVertices(remap).isFailure())
    {
        return ZV_FAILURE;
    }
    m_vertices.swap(welded);
    renumber(m_vertices);
    return ZV_SUCCESS;
}

zvResult zvcdVertexGeometry::mergeCoincidentLines()
{
    // A direction key and the line it belongs to. Coincident lines share a direction, so sorting
    // by key confines the exact tests to runs of equal keys.
    struct Key
    {
        zvInt32 m_k[3];
        zvInt32 m_id;
    };
    const int n = m_lines.getSize();
    // Every list is taken before a record changes; the merged lines are at most the lines.
    zvArray<Key> keys;
    zvArray<int> remap;
    zvArray<Line> merged;
    if (keys.reserveExactly(n + 1).isFailure() || remap.reserveExactly(n).isFailure() ||
        merged.reserveExactly(n).isFailure())
    {
        return ZV_FAILURE;
    }
    keys.setSizeUnchecked(n);
    for (int i = n - 1; i >= 0; i--)
    {
        Plane a, b;
        fetchPlane(m_lines[i].m_planeIds[0], a);
        fetchPlane(m_lines[i].m_planeIds[1], b);
        zvUint32 k[4];
        Predicates::computeLineDirectionKey(a, b, k);
        keys[i] = {{zvInt32(k[0]), zvInt32(k[1]), zvInt32(k[2])}, i};
    }
    if (n > 1)
    {
        zvAlgorithm::sort(keys.begin(), n, lessKey3<Key>);
    }
    keys.pushBackUnchecked({{-1, -1, -1}, -1});

    remap.setSizeUnchecked(n);
    for (int i = 0; i < n; i++)
    {
        remap[i] = -1;
    }
    int runStart = 0;
    for (int i = 0; i < n; i++)
    {
        // A new direction starts here. Moving runStart to the end of the merged lines keeps the
        // search below from comparing with lines of other directions: with 5 lines merged so far,
        // it looks only at index 5 and up.
        if (i > 0 && !equalKey<3>(keys[i], keys[i - 1]))
        {
            runStart = merged.getSize();
        }
        const int c = keys[i].m_id;
        const Line& line = m_lines[c];
        int target = -1;
        // Each line is compared with the distinct lines kept for its direction, so the cost rises
        // with the number of separate parallel lines.
        for (int j = merged.getSize() - 1; j >= runStart && target < 0; j--)
        {
            // The planes of the new line checked against the line of c's planes.
            const zvInt32 pair[2] = {merged[j].m_planeIds[0], merged[j].m_planeIds[1]};
            if (linesCoincide(*m_planes, line.m_planeIds, pair))
            {
                target = j;
            }
        }
        if (target < 0)
        {
            target = merged.getSize();
            merged.pushBackUnchecked(line);
        }
        remap[c] = target;
    }
    m_lines.swap(merged);
    remapEdgeLines(remap);
    renumber(m_lines);
    return ZV_SUCCESS;
}

zvResult zvcdVertexGeometry::computePolygonAabbs(zvArray<zvcdIntAabb>& boundsOut) const
{
    for (VPolygonId id = m_polys.getFirstPolygonId(); id != 0; id = m_polys.getNextPolygonId(id))
    {
        const VPolygon poly = m_polys.getPolygon(id);
        zvcdIntAabb box;
        for (int i = 0; i < 4; i++)
        {
            // The box starts inverted, so the first corner replaces both limits. A polygon without
            // edges keeps an inverted box, which holds no point.
            box.m_min[i] = 0x7FFFFFFF;
            box.m_max[i] = -0x7FFFFFFF;
        }
        const int numEdges = poly.getNumEdges();
        for (int k = 0; k < numEdges; k++)
        {
            const Vertex& v = m_vertices[getStartVertex(poly.getEdgeId(k))];
            for (int i = 0; i < 4; i++)
            {
                box.m_min[i] = zvMin2(box.m_min[i], v.m_position[i]);
                box.m_max[i] = zvMax2(box.m_max[i], v.m_position[i]);
            }
        }
        for (int i = 0; i < 4; i++)
        {
            // Stored positions are approximate and rounded, so a vertex that lies exactly on an
            // edge may come out slightly beyond the edge's ends. The margin makes room for this:
            // 10 to 20 becomes 9 to 21.
            box.m_min[i] -= 1;
            box.m_max[i] += 1;
        }
        // The unused fourth component names the polygon, and the collecting methods read it back.
        // It must be written after the widening, which would otherwise change the id by one.
        box.m_min[3] = zvInt32(id);
        if (boundsOut.reserve(boundsOut.getSize() + 1).isFailure())
        {
            return ZV_FAILURE;
        }
        boundsOut.pushBackUnchecked(box);
    }
    return ZV_SUCCESS;
}

namespace
{
    /// Whether vertex v lies on the line: by its plane ids, else exactly
    /// behind the distance filter of its stored position.
    bool vertexOnLine(const zvcdVertexGeometry& vg, const Vertex& v, const Line& line, const zvVector4d& p)
    {
        const zvInt32* vp = v.m_planeIds;
        const zvInt32 l0 = line.m_planeIds[0] & kPlaneIndexMask;
        const zvInt32 l1 = line.m_planeIds[1] & kPlaneIndexMask;
        const auto has = [vp](zvInt32 id) {
            return (vp[0] & kPlaneIndexMask) == id || (vp[1] & kPlaneIndexMask) == id ||
                   (vp[2] & kPlaneIndexMask) == id;
        };
        // A vertex built from both planes of the line lies on it by definition: vertex (1, 2, 7)
        // is on line (1, 2), and no arithmetic is needed.
        if (has(l0) && has(l1))
        {
            return true;
        }
        const zvcdPlanarGeometryPlanesCollection& planes = *vg.getPlanesCollection();
        zvcdVertexGeometry::Plane pv[3], pl[2];
        for (int i = 0; i < 3; i++)
        {
            planes.getPlane(zvUint32(vp[i]), pv[i]);
        }
        planes.getPlane(zvUint32(line.m_planeIds[0]), pl[0]);
        planes.getPlane(zvUint32(line.m_planeIds[1]), pl[1]);
        return Predicates::approxVertexOnPlanes(p, pv[0], pv[1], pv[2], pl, 2);
    }

    ZV_FORCE_INLINE zvVector4d positionOf(const Vertex& v)
    {
        zvVector4d p;
        // The fourth component is zero because m_position[3] is an index and not a coordinate.
        p.set(double(v.m_position[0]), double(v.m_position[1]), double(v.m_position[2]), 0.0);
        return p;
    }
} // namespace

// Finds the lines through a single vertex by testing all boxes, where collectAllVertexLinesSwept
// handles all vertices at once. The bounds must come from computePolygonAabbs for the current
// polygons. Results are appended, and a refused growth cuts the list back to its size on entry.
zvResult zvcdVertexGeometry::collectVertexLines(int v, const zvArray<zvcdIntAabb>& bounds,
                                                zvArray<Incidence>& incidences) const
{
    const Vertex& vertex = m_vertices[v];
    const int first = incidences.getSize();
    for (int b = bounds.getSize() - 1; b >= 0; b--)
    {
        if (!boxHolds(bounds[b], vertex.m_position))
        {
            continue;
        }
        const VPolygon poly = m_polys.getPolygon(VPolygonId(bounds[b].m_min[3]));
        const int numEdges = poly.getNumEdges();
        if (incidences.reserve(incidences.getSize() + numEdges).isFailure())
        {
            incidences.setSize(first);
            return ZV_FAILURE;
        }
        for (int k = 0; k < numEdges; k++)
        {
            incidences.pushBackUnchecked({v, m_edges[int(poly.getEdgeId(k) & kEdgeMask)].m_lineId});
        }
    }
    // Taken only after the last growth, because growing the array may move its records. Sorting by
    // line then brings repeats together for their removal.
    Incidence* own = incidences.begin() + first;
    const int count = incidences.getSize() - first;
    if (count > 1)
    {
        zvAlgorithm::sort(own, count, lessIncidenceLine);
    }
    incidences.setSize(first + zvAlgorithm::removeRepeatsRecords(own, count, equalIncidenceLine));

    const zvVector4d p = positionOf(vertex);
    for (int i = incidences.getSize() - 1; i >= first; i--)
    {
        if (!vertexOnLine(*this, vertex, m_lines[incidences[i].m_lineId], p))
        {
            // The last record fills the gap. Going backwards, that record has already been tested,
            // so none is skipped, but the remaining lines are no longer sorted.
            incidences[i] = incidences[incidences.getSize() - 1];
            incidences.popBack();
        }
    }
    return ZV_SUCCESS;
}

zvResult zvcdVertexGeometry::collectAllVertexLinesSwept(const zvArray<zvcdIntAabb>& bounds,
                                                        zvArray<Incidence>& incidences) const
{
    // Vertices by (x, y): a box finds its first x by a binary search, and
    // within each run of one x its first y by another, so the long thin
    // columns of a tiling cost a few searches instead of a walk.
    const int numVertices = m_vertices.getSize();
    struct ByXY
    {
        zvInt32 m_x;
        zvInt32 m_y;
        zvInt32 m_v;
    };
    zvArray<ByXY> order;
    if (order.reserveExactly(numVertices).isFailure())
    {
        return ZV_FAILURE;
    }
    order.setSizeUnchecked(numVertices);
    for (int v = 0; v < numVertices; v++)
    {
        order[v] = {m_vertices[v].m_position[0], m_vertices[v].m_position[1], v};
    }
    zvAlgorithm::sort(order.begin(), numVertices,
                      [](const ByXY& a, const ByXY& b)
                      {
                          if (a.m_x != b.m_x)
                              return a.m_x < b.m_x;
                          return a.m_y != b.m_y ? a.m_y < b.m_y : a.m_v < b.m_v;
                      });
    // The first index in [lo, hi) whose key is not below the value.
    const auto lowerBound = [&order](int lo, int hi, auto below)
    {
        // The predicate must hold for a prefix of the range and for nothing after it, which the
        // sort by x and then y provides. If it holds everywhere, the result is hi.
        while (lo < hi)
        {
            const int mid = (lo + hi) >> 1;
            if (below(order[mid]))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };

    const int first = incidences.getSize();
    for (int b = 0; b < bounds.getSize(); b++)
    {
        const zvcdIntAabb& box = bounds[b];
        const VPolygon poly = m_polys.getPolygon(VPolygonId(box.m_min[3]));
        const int numEdges = poly.getNumEdges();
        int i = lowerBound(0, numVertices, [&box](const ByXY& e) { return e.m_x < box.m_min[0]; });
        while (i < numVertices && order[i].m_x <= box.m_max[0])
        {
            const zvInt32 x = order[i].m_x;
            // Using "not greater" as the predicate yields the end of the run of equal x. For x
            // values 3, 5, 5, 9 and a box from 4 to 8, the search starts at index 1, the run ends
            // at 3, and the 9 found there ends the loop.
            const int runEnd = lowerBound(i, numVertices, [x](const ByXY& e) { return e.m_x <= x; });
            for (int j = lowerBound(i, runEnd, [&box](const ByXY& e) { return e.m_y < box.m_min[1]; });
                 j < runEnd && order[j].m_y <= box.m_max[1]; j++)
            {
                const int v = order[j].m_v;
                // x and y already fit at this point, so this test decides on z.
                if (!boxHolds(box, m_vertices[v].m_position))
                {
                    continue;
                }
                if (incidences.reserve(incidences.getSize() + numEdges).isFailure())
                {
                    incidences.setSize(first);
                    return ZV_FAILURE;
                }
                for (int k = 0; k < numEdges; k++)
                {
                    incidences.pushBackUnchecked({v, m_edges[int(poly.getEdgeId(k) & kEdgeMask)].m_lineId});
                }
            }
            i = runEnd;
        }
    }
    Incidence* all = incidences.begin() + first;
    const int count = incidences.getSize() - first;
    if (count > 1)
    {
        // Neighbouring polygons share lines, so the same pair of vertex and line can be collected
        // several times. Sorting by both ids makes repeats adjacent, and removing them first saves
        // repeated exact tests.
        zvAlgorithm::sort(all, count, lessIncidence);
    }
    const int numDistinct =
        zvAlgorithm::removeRepeatsRecords(all, count,
                                          [](const Incidence& a, const Incidence& b)
                                          { return a.m_vertexId == b.m_vertexId && a.m_lineId == b.m_lineId; });
    int numKept = first;
    for (int i = first; i < first + numDistinct; i++)
    {
        const Vertex& vertex = m_vertices[incidences[i].m_vertexId];
        if (vertexOnLine(*this, vertex, m_lines[incidences[i].m_lineId], positionOf(vertex)))
        {
            // Kept pairs move forward over rejected ones. numKept does not pass i, so no untested
            // pair is overwritten.
            incidences[numKept++] = incidences[i];
        }
    }
    incidences.setSize(numKept);
    return ZV_SUCCESS;
}

// Orders the vertices of one line along its direction. All incidences passed in must carry the
// same line id, which is why only their vertex ids are written back.
zvResult zvcdVertexGeometry::sortCollinearVertices(int count, Incidence* incidences) const
{
    if (count < 2)
    {
        reportAssert(0x029C6443, "numColinearVerts >= 2", kBuildPath, 331);
        return ZV_SUCCESS;
    }
    // Two vertices need no order: nothing lies between them, and the split can walk the range
    // either way.
    if (count == 2)
    {
        return ZV_SUCCESS;
    }
    // Unsorted, the line's vertices would split its edges into pieces that overlap.
    zvLocalBuffer<OrderEntry> entries(count);
    if (entries.getSize() < count)
    {
        return ZV_FAILURE;
    }
    const Line& line = m_lines[incidences[0].m_lineId];
    Plane a, b;
    fetchPlane(line.m_planeIds[0], a);
    fetchPlane(line.m_planeIds[1], b);
    zvInt64Vector4 na, nb;
    a.getExactNormal(na);
    b.getExactNormal(nb);
    zvInt128Vector3 dir;
    // The line runs along the cross product of its planes' normals. It is computed in wide
    // integers, so the signs of the dot products below are exact.
    dir.setCross(na, nb);

    for (int i = 0; i < count; i++)
    {
        const Vertex& v = m_vertices[incidences[i].m_vertexId];
        // The fallback if no plane crosses the line, so that the entry still holds a plane id from
        // its vertex.
        zvUint32 chosen = zvUint32(v.m_planeIds[2]);
        bool found = false;
        // Looks for a plane that crosses the line, as one that contains it or runs parallel has a
        // zero dot product and marks no point on it. For a line along +x and normals (0, 1, 0),
        // (0, 0, 1) and (-2, 0, 0), the third is chosen. Its product is negative, so the flip flag
        // is toggled to make its normal point along the line, as CollinearVertexLess requires.
        for (int k = 0; k < 3 && !found; k++)
        {
            Plane p;
            fetchPlane(v.m_planeIds[k], p);
            zvInt64Vector4 n;
            p.getExactNormal(n);
            zvSimdInt256 dot;
            dot.setDot3Int64(dir, n);
            if (!dot.equalZero().anyIsSet())
            {
                zvVector4fComparison negative;
                dot.lessZero(negative);
                chosen = zvUint32(v.m_planeIds[k]) ^ (negative.anyIsSet() ? zvUint32(FLIPPED_PLANE_FLAG) : 0u);
                found = true;
            }
        }
        if (!found)
        {
            reportAssert(0x3A022BA9, "!dir.equalZero().anyIsSet()", kBuildPath, 391);
        }
        entries[i] = {chosen, incidences[i].m_vertexId};
    }
    const CollinearVertexLess less(a, b, *m_planes);
    // The sort takes the last index and not the count, hence count - 1.
    zvAlgorithm::quickSort(entries.begin(), 0, count - 1,
                           [&less](const OrderEntry& x, const OrderEntry& y)
                           { return less(x.m_planeId, y.m_planeId); });
    for (int i = 0; i < count; i++)
    {
        incidences[i].m_vertexId = entries[i].m_vertexId;
    }
    return ZV_SUCCESS;
}

// Cuts each edge at the vertices that lie on its line between its ends, so that polygons touching
// along only part of a side come to share whole edges. It finds which vertices lie on which line,
// orders them along each line, and then rebuilds polygons and edges in new containers while the
// old ones are still being read.
zvResult zvcdVertexGeometry::splitEdgesAtCollinearVertices()
{
    zvArray<zvcdIntAabb> bounds;
    zvArray<Incidence> incidences;
    if (computePolygonAabbs(bounds).isFailure() || collectAllVertexLinesSwept(bounds, incidences).isFailure())
    {
        return ZV_FAILURE;
    }
    const int numIncidences = incidences.getSize();
    if (numIncidences > 1)
    {
        // Groups the incidences by line only. Inside a group the order is arbitrary until
        // sortCollinearVertices has run.
        zvAlgorithm::sort(incidences.begin(), numIncidences, lessIncidenceLine);
    }

    // A line without incidences (only after a fault upstream) is reported and left empty.
    const int numLines = m_lines.getSize();
    zvArray<int> lineStart;
    if (lineStart.reserveExactly(numLines + 1).isFailure())
    {
        return ZV_FAILURE;
    }
    lineStart.setSizeUnchecked(numLines + 1);
    int prevLine = -1;
    for (int i = 0; i < numIncidences; i++)
    {
        const int l = incidences[i].m_lineId;
        if (l != prevLine)
        {
            if (prevLine + 1 != l)
            {
                reportAssert(0x43D24C79, "(int)prevLineId.valueUnchecked() + 1 == (int)crtLineId.valueUnchecked()",
                             kBuildPath, 798);
            }
            for (int g = prevLine + 1; g <= l && g < numLines; g++)
            {
                lineStart[g] = i;
            }
            prevLine = l;
        }
    }
    for (int g = prevLine + 1; g <= numLines; g++)
    {
        lineStart[g] = numIncidences;
    }
    for (int l = 0; l < numLines; l++)
    {
        if (lineStart[l + 1] - lineStart[l] > 0)
        {
            if (sortCollinearVertices(lineStart[l + 1] - lineStart[l], incidences.begin() + lineStart[l]).isFailure())
            {
                return ZV_FAILURE;
            }
        }
        else
        {
            reportAssert(0x029C6443, "numColinearVerts >= 2", kBuildPath, 331);
        }
    }

    VPolygonCollection rebuilt;
    zvArray<Edge> newEdges;
    zvArray<zvUint32> words;
    for (VPolygonId id = m_polys.getFirstPolygonId(); id != 0; id = m_polys.getNextPolygonId(id))
    {
        const VPolygon poly = m_polys.getPolygon(id);
        words.clear();
        const int numEdges = poly.getNumEdges();
        for (int k = 0; k < numEdges; k++)
        {
            const zvUint32 directed = poly.getEdgeId(k);
            const Edge& e = m_edges[int(directed & kEdgeMask)];
            const int l = e.m_lineId;
            const int s = getStartVertex(directed);
            const int t = getEndVertex(directed);
            const int begin = lineStart[l], end = lineStart[l + 1];
            // The value end stands for "not found", as valid indices lie below it.
            int sIdx = end, eIdx = end;
            for (int i = begin; i < end; i++)
            {
                const int v = incidences[i].m_vertexId;
                if (v == s && sIdx == end)
                    sIdx = i;
                if (v == t && eIdx == end)
                    eIdx = i;
            }
            // Equal indices arise when welding made both ends of an edge the same vertex. Such an
            // edge is reported and dropped, which leaves the cycle closed because it covered no
            // distance.
            if (sIdx == end || eIdx == end || sIdx == eIdx)
            {
                reportAssert(0x1C43C052, "(sIdx < idxMax) && (eIdx < idxMax) && (sIdx != eIdx)", kBuildPath, 847);
                if (s != t)
                {
                    // An end the line does not list: the edge stays whole, so the cycle stays closed.
                    if (words.reserve(words.getSize() + 1).isFailure() ||
                        newEdges.reserve(newEdges.getSize() + 1).isFailure())
                    {
                        return ZV_FAILURE;
                    }
                    words.pushBackUnchecked(zvUint32(newEdges.getSize()) | (s > t ? kFlip : 0u));
                    newEdges.pushBackUnchecked({{zvMin2(s, t), zvMax2(s, t)}, l, newEdges.getSize()});
                }
                continue;
            }
            // The pieces follow the polygon's direction, which may run against the line's order.
            // With vertices 4, 9, 2, 6 along the line, an edge from 6 to 9 has indices 3 and 1, so
            // step is -1 and there are two pieces: 6 to 2, stored as (2, 6) with the flip bit, and
            // 2 to 9, stored as (2, 9) without it.
            const int step = eIdx > sIdx ? 1 : -1;
            const int pieces = step * (eIdx - sIdx);
            if (words.reserve(words.getSize() + pieces).isFailure() ||
                newEdges.reserve(newEdges.getSize() + pieces).isFailure())
            {
                return ZV_FAILURE;
            }
            for (int i = sIdx; i != eIdx; i += step)
            {
                const int u = incidences[i].m_vertexId;
                const int w = incidences[i + step].m_vertexId;
                // The word is pushed before the edge, so the current size is the id that the edge
                // is about to get. Polygons do not share these edges yet; removeDuplicateEdges
                // joins them afterwards.
                words.pushBackUnchecked(zvUint32(newEdges.getSize()) | (u > w ? kFlip : 0u));
                newEdges.pushBackUnchecked({{zvMin2(u, w), zvMax2(u, w)}, l, newEdges.getSize()});
            }
        }
        // Material and source id carry over, but the polygon gets a new id. Ids taken before the
        // split, such as those in bounds, must not be used on the result.
        const VPolygonId nid = rebuilt.allocPolygon(poly.getMaterialId(), poly.getSourcePolygonId(), words.getSize());
        if (nid == 0)
        {
            return ZV_FAILURE;
        }
        VPolygon out = rebuilt.getPolygon(nid);
        for (int k = 0; k < words.getSize(); k++)
        {
            out.setEdgeId(k, words[k]);
        }
    }
    // The edges are swapped in only after the polygons were copied, because the new words index
    // newEdges and would be meaningless with the old list.
    if (m_polys.copyFrom(rebuilt).isFailure())
    {
        return ZV_FAILURE;
    }
    m_edges.swap(newEdges);
    return ZV_SUCCESS;
}

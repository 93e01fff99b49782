/*
 * Closes holes in a mesh and rebuilds its flat regions, using a 2D triangulator on an integer
 * grid. fillHoles first projects whole rings of naked edges and triangulates them, trying other
 * directions when one fails, then lets an advancing front close what is left, one triangle or slit
 * at a time. retriangulatePlanes uses the same triangulator to replace the triangles of a plane
 * from its outline. In both, an index stored with the 2D vertices leads back to the mesh vertices,
 * so a point without an index cannot be turned into a mesh corner.
 */
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>
#include <Common/Internal/GeometryProcessing/Mesh/zvgpMesh.h>
#include <Common/Internal/GeometryProcessing/Mesh/zvgpMeshInternals.h>
#include <Common/Internal/GeometryProcessing/Triangulator/zvgpTriangulator.h>
#include <Common/Internal/GeometryProcessing/zvGeometryProcessing.h>

#include <cfloat>

namespace
{
    typedef zvgpMesh::Vertex Vertex;
    typedef zvgpMesh::Triangle Triangle;
    typedef zvgpMesh::Edge Edge;
    using zvgpMeshInternals::lengthFromSquared;
    using zvgpTopology::nextIndex;
    using zvgpTopology::prevIndex;

    /// The hole-filling instance: sparse edge data on a 15-bit domain.
    typedef zvgpTriangulatorType<zvContainerHeapAllocator, zvgpTriangulatorBase::VertexBase,
                                 zvgpTriangulatorBase::TriangleBase, zvgpTriangulatorBase::DefaultEdgeData,
                                 zvgpTriangulatorBase::SparseEdgeDataPolicy, -1, 4, 15, 0>
        Triangulator;

    // Must equal the 8 by 8 grid that fillHoles builds, since tryFillRing reads entries 0 to 63 of
    // it.
    constexpr int NUM_DIRECTIONS = 64;

    /// The world point in the triangulator's integer domain.
    void toDomain(const Triangulator& tri, const zvVector4f& p, int& x, int& y)
    {
        // Vertices and edges both pass through this mapping, so equal positions give equal
        // integers and an inserted edge ends exactly on its vertices.
        zvVector4f q = tri.m_toDomain.getColumn<3>();
        q.addMul(tri.m_toDomain.getColumn<0>(), zvSimdReal(p.getComponent<0>()));
        q.addMul(tri.m_toDomain.getColumn<1>(), zvSimdReal(p.getComponent<1>()));
        q.addMul(tri.m_toDomain.getColumn<2>(), zvSimdReal(p.getComponent<2>()));
        tri.quantize(q, x, y);
    }

    /// Inserts p as a user vertex carrying index in its data word; false unless newly inserted.
    bool insertIndexedVertex(Triangulator& tri, const zvVector4f& p, int index)
    {
        int x, y;
        toDomain(tri, p, x, y);
        const Triangulator::Insertion r = tri.insertVertex(x, y, true);
        if (r.m_type != Triangulator::Insertion::SUCCESS || !r.m_edge.isValid())
        {
            return false;
        }
        Triangulator::Vertex* v = r.m_edge.start();
        // The index sits above the two low bits, which keep their value: index 5 with low bits 1
        // gives 21, and 21 >> 2 is 5 again. An index must stay below 2^29 or it would reach the
        // sign bit that userIndex reads.
        v->m_data = (zvUint32(index) << 2) | (v->m_data & 3u);
        return true;
    }

    bool insertIndexedEdge(Triangulator& tri, const zvVector4f& a, const zvVector4f& b, int index)
    {
        int x0, y0, x1, y1;
        toDomain(tri, a, x0, y0);
        toDomain(tri, b, x1, y1);
        const Triangulator::EdgeData data = {index};
        return tri.insertEdge(x0, y0, x1, y1, true, &data).isSuccess();
    }

    /// The user index of a triangulator vertex; -1 for the corners and split points.
    ZV_FORCE_INLINE int userIndex(const Triangulator::Vertex* v)
    {
        return int(v->m_data) >> 2;
    }

    // The smaller index goes into the high half, so (2, 7) and (7, 2) share one key and the
    // direction of an edge does not matter.
    ZV_FORCE_INLINE zvUint64 pairKey(int a, int b)
    {
        return a < b ? (zvUint64(zvUint32(a)) << 32) | zvUint32(b) : (zvUint64(zvUint32(b)) << 32) | zvUint32(a);
    }
} // namespace

// Rings

zvgpMeshInternals::Ring* zvgpMeshInternals::extractRing(zvgpMesh::Triangle* t, int index)
{
    // Follows naked edges from end to start until the loop returns to the first vertex. The result
    // is null for an inner edge or a loop that does not close; otherwise the caller owns the ring
    // and has to delete it.
    const Edge first(t, index);
    if (!first.isNaked())
    {
        return ZV_NULL;
    }
    Ring* ring = new Ring();
    if (!ring)
    {
        return ZV_NULL;
    }
    const Vertex* start = first.start();
    for (Edge e = first;;)
    {
        ring->m_boundary.pushBack(Ring::Entry{e});
        if (e.end() == start)
        {
            break;
        }
        // At the end vertex the next side is either naked, and continues the ring, or leads
        // through its link to the next triangle around that vertex.
        Edge f = e.next();
        // Turning around the end vertex; bounded, since a broken fan could circle for ever.
        for (int guard = 0; !f.isNaked() && guard < 1 << 20; guard++)
        {
            f = f.link().next();
        }
        if (!f.isNaked() || f == first || ring->m_boundary.getSize() > 4 * 1024 * 1024)
        {
            break;
        }
        e = f;
    }
    zvArray<Ring::Entry>& b = ring->m_boundary;
    // A walk that was cut short does not end where it began. Clearing it here sends it to the null
    // return below.
    if (!b.isEmpty() && b[0].m_edge.start() != b.back().m_edge.end())
    {
        b.clear();
    }
    const int n = b.getSize();
    const bool opposite =
        n == 2 && b[0].m_edge.start() == b[1].m_edge.end() && b[0].m_edge.end() == b[1].m_edge.start();
    // Two opposite edges form a valid ring, a slit, but tryFillRing leaves it alone because it
    // needs more than two; advancingFrontStep closes it by binding the pair.
    if (n > 2 || opposite)
    {
        return ring;
    }
    b.clearAndDeallocate();
    delete ring;
    return ZV_NULL;
}

// Hole filling

bool zvgpMesh::tryFillRing(const Edge& startEdge, const zvVector4f* directions)
{
    // Tries up to 65 projections of the ring and keeps the first that gives a complete set of
    // triangles. A failed attempt has to leave the mesh as it was, because the next one starts
    // from the same ring edges. False means that nothing was filled.
    zvgpMeshInternals::Ring* ring = zvgpMeshInternals::extractRing(startEdge.m_triangle, startEdge.m_index);
    if (!ring)
    {
        return false;
    }
    const int n = ring->m_boundary.getSize();
    bool filled = false;
    zvArray<zvVector4f> positions;
    zvArray<Vertex*> ringVertices;
    zvgpConvexHull hull;
    zvgpConvexHull::BuildConfig config;
    config.m_acceptLowerDimension = true;
    if (n > 2)
    {
        for (const zvgpMeshInternals::Ring::Entry& entry : ring->m_boundary)
        {
            positions.pushBack(entry.m_edge.start()->m_position);
            ringVertices.pushBack(entry.m_edge.start());
        }
    }
    if (n > 2 && hull.buildFromPoints(positions.begin(), n, config) >= 2)
    {
        // Vertex pairs that are already edges of the triangles around the ring.
        zvPointerMap<const Vertex*, int> ringIndex;
        // Counting down writes the lowest index last if a vertex occurs twice in the ring.
        for (int i = n - 1; i >= 0; i--)
        {
            ringIndex.insert(ringVertices[i], i);
        }
        zvMap<zvUint64, zvUint64> existing;
        for (const zvgpMeshInternals::Ring::Entry& entry : ring->m_boundary)
        {
            // A triangle with two sides on the ring also brings in its third: with sides 3-4 and
            // 4-5 the pair (3, 5) is recorded. A diagonal 3-5 in the filling would then be a
            // second edge between the same two vertices.
            const Triangle* t = entry.m_edge.m_triangle;
            for (int k = 0; k < 3; k++)
            {
                const int a = ringIndex.getWithDefault(t->vertices[k], -1);
                const int b = ringIndex.getWithDefault(t->vertices[nextIndex(k)], -1);
                if (a >= 0 && b >= 0)
                {
                    existing.insert(pairKey(a, b), 1);
                }
            }
        }
        const Triangle* origin = startEdge.m_triangle;
        const zvVector4f axis = hull.getMinimumExtentAxis();
        zvArray<Triangle*> created;
        zvArray<Edge> loose;
        zvArray<zvUint64> flipped;
        for (int attempt = 0; attempt <= NUM_DIRECTIONS && !filled; attempt++)
        {
            // The hull's thinnest direction comes first, as a nearly flat ring spreads out most
            // when seen along it. The fixed directions follow only if that fails.
            const zvVector4f& direction = attempt == 0 ? axis : directions[attempt - 1];
            Triangulator tri;
            tri.setDomainFromPlane(reinterpret_cast<const zvReal*>(positions.begin()), n, int(sizeof(zvVector4f)),
                                   direction, true, true, false);
            bool ok = true;
            for (int i = 0; i < n && ok; i++)
            {
                // Two ring points that fall on the same grid point make the second insertion fail,
                // which rules out this projection.
                ok = insertIndexedVertex(tri, positions[i], i);
            }
            for (int i = 0; i < n && ok; i++)
            {
                ok = insertIndexedEdge(tri, positions[i], positions[(i + 1) % n], i);
            }
            if (!ok || tri.computeRegions() < 2)
            {
                continue;
            }
            tri.makeDelaunay();
            // Diagonals that would recreate an edge of the surrounding triangles are flipped away.
            flipped.clear();
            for (bool again = true; again && ok;)
            {
                again = false;
                for (Triangulator::Triangle* t = tri.m_mesh.m_triangles.getFirst(); t && ok && !again; t = t->next)
                {
                    if (t->getRegion() != 1)
                    {
                        continue;
                    }
                    for (int k = 0; k < 3; k++)
                    {
                        const Triangulator::Edge e(t, k);
                        if (e.isNaked() || e.link().m_triangle->getRegion() != 1)
                        {
                            continue;
                        }
                        const int a = userIndex(e.start());
                        const int b = userIndex(e.end());
                        if (a < 0 || b < 0 || !existing.hasKey(pairKey(a, b)))
                        {
                            continue;
                        }
                        const zvUint64 pair = pairKey(a, b);
                        // A pair may be flipped away once only. If it turns up again, flips are
                        // undoing each other, and giving up here keeps the loop from running for
                        // ever.
                        if (!tri.canFlip(e) || flipped.indexOf(pair) >= 0)
                        {
                            ok = false;
                            break;
                        }
                        flipped.pushBack(pair);
                        tri.flipEdge(e);
                        // The flip changed the triangles being walked, so the scan starts over
                        // from the first one.
                        again = true;
                        break;
                    }
                }
            }
            if (!ok || tri.isEdgeDataInside())
            {
                continue;
            }
            created.clear();
            loose.clear();
            for (Triangulator::Triangle* t = tri.m_mesh.m_triangles.getFirst(); t && ok; t = t->next)
            {
                if (t->getRegion() != 1)
                {
                    continue;
                }
                int index[3];
                for (int k = 0; k < 3; k++)
                {
                    index[k] = userIndex(t->vertices[k]);
                    // A point the triangulator added has no mesh vertex: this projection fails.
                    ok = ok && index[k] >= 0 && index[k] < n;
                }
                if (!ok)
                {
                    break;
                }
                Triangle* nt = newTriangle(ringVertices[index[0]], ringVertices[index[1]], ringVertices[index[2]]);
                if (!nt)
                {
                    ok = false;
                    break;
                }
                nt->m_partId = origin->m_partId;
                nt->m_material = origin->m_material;
                created.pushBack(nt);
                for (int k = 0; k < 3; k++)
                {
                    const Triangulator::Edge e(t, k);
                    // The data holds the position of the ring edge in m_boundary. The filling must
                    // run against that edge: where the ring goes from A to B, the new side goes
                    // from B to A. A side that does not fit goes to loose.
                    const Triangulator::EdgeData* data = e.isNaked() ? ZV_NULL : tri.getEdgeData(e.link());
                    const Edge me(nt, k);
                    const Edge ringEdge = data && data->getSize() > 0 && (*data)[0] >= 0 && (*data)[0] < n
                                              ? ring->m_boundary[(*data)[0]].m_edge
                                              : Edge();
                    if (ringEdge.isValid() && ringEdge.isNaked() && ringEdge.start() == me.end() &&
                        ringEdge.end() == me.start())
                    {
                        me.bind(ringEdge);
                    }
                    else
                    {
                        loose.pushBack(me);
                    }
                }
            }
            if (ok)
            {
                // Diagonals find their opposite side among the new triangles and leave the list.
                // Anything that remains, such as a side wound the wrong way, means that the
                // filling does not close the ring.
                bindMatchingEdges(loose);
                ok = loose.isEmpty();
            }
            if (!ok)
            {
                // The new triangles go before the next direction is tried, since that attempt
                // binds only ring edges that are naked.
                for (Triangle* t : created)
                {
                    removeTriangle(t);
                }
                continue;
            }
            filled = true;
        }
        created.clearAndDeallocate();
        loose.clearAndDeallocate();
        flipped.clearAndDeallocate();
    }
    positions.clearAndDeallocate();
    ringVertices.clearAndDeallocate();
    ring->m_boundary.clearAndDeallocate();
    delete ring;
    return filled;
}

// Closes the sharpest gap between two successive naked edges. Returns 1 for a new triangle, 0 for
// a bound slit and -1 if nothing could be done. A square hole takes two triangles and then a slit:
// its 4 naked edges become 3, then 2, then 0.
int zvgpMesh::advancingFrontStep(bool orientation)
{
    Edge bestM, bestO;
    zvReal bestAngle = FLT_MAX;
    for (Triangle* t = m_triangles.getFirst(); t; t = t->next)
    {
        for (int i = 0; i < 3; i++)
        {
            const Edge m(t, i);
            if (!m.isNaked())
            {
                continue;
            }
            Edge o = m.next();
            for (int guard = 0; !o.isNaked() && guard < 1 << 20; guard++)
            {
                o = o.link().next();
            }
            // If both edges belong to t, the new triangle would have the same three corners as t
            // in reverse order and lie right on it.
            if (!o.isNaked() || o.m_triangle == t)
            {
                continue;
            }
            if (o.end() == m.start())
            {
                // A slit: the two edges are one, so they become twins rather than the sides
                // of a triangle of zero area.
                m.bind(o);
                return 0;
            }
            const zvVector4f& s = m.end()->m_position;
            zvVector4f u, w;
            u.setSub(m.start()->m_position, s);
            w.setSub(o.end()->m_position, s);
            // c is the normal of the triangle to be made. The strict mode accepts it only if it
            // lies within 90 degrees of the planes on both sides, which avoids folding the surface
            // back.
            if (orientation)
            {
                zvVector4f c;
                c.setCross(u, w);
                if (!(c.dot<3>(t->m_plane).getReal() > 0.0f) || !(c.dot<3>(o.m_triangle->m_plane).getReal() > 0.0f))
                {
                    continue;
                }
            }
            const zvReal lu = u.lengthSquared<3>().getReal();
            const zvReal lw = w.lengthSquared<3>().getReal();
            if (!(lu > 0.0f) || !(lw > 0.0f))
            {
                continue;
            }
            zvReal cosine =
                u.dot<3>(w).getReal() * zvgpMeshInternals::reciprocalSqrt(lu) * zvgpMeshInternals::reciprocalSqrt(lw);
            // Rounding can push the cosine slightly past 1, outside the range of acos.
            cosine = cosine < -1.0f ? -1.0f : (cosine > 1.0f ? 1.0f : cosine);
            const zvReal angle = zvMath::acos(zvSimdReal(cosine)).getReal();
            if (angle < bestAngle)
            {
                bestAngle = angle;
                bestM = m;
                bestO = o;
            }
        }
    }
    if (!bestM.isValid())
    {
        return -1;
    }
    Triangle* nt = newTriangle(bestM.end(), bestM.start(), bestO.end());
    if (!nt)
    {
        return -1;
    }
    nt->m_partId = bestM.m_triangle->m_partId;
    nt->m_material = bestM.m_triangle->m_material;
    // Side 0 runs against bestM and side 2 against bestO. Side 1 stays open and becomes part of
    // the front, so a step swaps two naked edges for one.
    Edge(nt, 0).bind(bestM);
    Edge(nt, 2).bind(bestO);
    return 1;
}

void zvgpMesh::fillHoles(const HoleFillingConfig& config)
{
    const int trianglesBefore = m_triangles.getSize();
    const int verticesBefore = m_vertices.getSize();
    int rings = 0;
    int afm = 0;
    if (config.m_fillRings)
    {
        zvVector4f directions[NUM_DIRECTIONS];
        for (int i = 0; i < 8; i++)
        {
            for (int j = 0; j < 8; j++)
            {
                // Dividing by 7 makes the eight steps run from 0 to 1 with both ends included.
                directions[i * 8 + j] = zvGeometryProcessing::squareToUnitSphere(
                    zvVector4f(zvReal(j) / 7.0f, zvReal(i) / 7.0f, 0.0f, 0.0f));
            }
        }
        for (bool restart = true; restart;)
        {
            restart = false;
            for (Triangle* t = m_triangles.getFirst(); t && !restart; t = t->next)
            {
                for (int i = 0; i < 3 && !restart; i++)
                {
                    if (Edge(t, i).isNaked() && tryFillRing(Edge(t, i), directions))
                    {
                        rings++;
                        // Filling added triangles and bound naked edges, so the search begins
                        // again. It ends because a filled ring has no naked edges left.
                        restart = true;
                    }
                }
            }
        }
    }
    if (config.m_advancingFront)
    {
        for (bool orientation = true;;)
        {
            const int made = advancingFrontStep(orientation);
            if (made >= 0)
            {
                // A bound slit gives 0, which counts as progress but not as a triangle. After any
                // progress the strict mode is tried again; the loop ends only when the relaxed
                // mode finds nothing either.
                afm += made;
                orientation = true;
            }
            else if (orientation)
            {
                orientation = false;
            }
            else
            {
                break;
            }
        }
    }
    m_normalsAssigned = 0;
    ZV_REPORT(0xFFFFFFFF, "HOLE FILLING STATS:");
    ZV_REPORT(0xFFFFFFFF, "\tCreated: " << (m_triangles.getSize() - trianglesBefore) << " triangles and "
                                        << (m_vertices.getSize() - verticesBefore) << " vertices");
    ZV_REPORT(0xFFFFFFFF, "\tRings: " << rings << " AFM: " << afm);
}

// Plane re-triangulation

void zvgpMesh::retriangulatePlanes()
{
    // Works plane by plane: collects the outline, triangulates it in the plane and makes new
    // triangles on the old vertices. The old triangles have to live until the end, because the
    // outline edges point into them.
    const int n = m_planes.getSize();
    if (n == 0)
    {
        return;
    }
    zvArray<int> materials;
    materials.setSize(n);
    for (int p = 0; p < n; p++)
    {
        materials[p] = -1;
    }
    zvArray<zvArray<Edge>> boundaries;
    boundaries.setSize(n);
    for (Triangle* t = m_triangles.getFirst(); t; t = t->next)
    {
        const int p = t->m_planeIndex;
        if (p < 0 || p >= n)
        {
            continue;
        }
        materials[p] = t->m_material;
        for (int i = 0; i < 3; i++)
        {
            const Edge e(t, i);
            // Sides between two triangles of the same plane are left out, so only the outline and
            // the edges of holes remain.
            if (e.isNaked() || e.link().m_triangle->m_planeIndex != p)
            {
                boundaries[p].pushBack(e);
            }
        }
    }
    zvArray<zvVector4f> positions;
    for (int p = 0; p < n; p++)
    {
        const zvArray<Edge>& boundary = boundaries[p];
        const int count = boundary.getSize();
        if (count == 0)
        {
            continue;
        }
        positions.clear();
        for (const Edge& e : boundary)
        {
            positions.pushBack(e.start()->m_position);
        }
        Triangulator tri;
        tri.setDomainFromPlane(reinterpret_cast<const zvReal*>(positions.begin()), count, int(sizeof(zvVector4f)),
                               m_planes[p], true, true, false);
        for (int j = 0; j < count; j++)
        {
            // The result is ignored on purpose: when a vertex starts several outline edges, the
            // first index stays and still leads to that vertex.
            insertIndexedVertex(tri, positions[j], j);
        }
        for (int j = 0; j < count; j++)
        {
            insertIndexedEdge(tri, boundary[j].start()->m_position, boundary[j].end()->m_position, j);
        }
        // Leaving before remapPlaneIndex means that a plane whose outline encloses nothing keeps
        // its old triangles.
        if (tri.computeRegions() < 2)
        {
            continue;
        }
        tri.makeDelaunay();
        // The old triangles move to index n, one past the last plane, before new ones take p. This
        // is how removePlane(n) can tell old from new after the loop.
        remapPlaneIndex(p, n);
        for (Triangulator::Triangle* t = tri.m_mesh.m_triangles.getFirst(); t; t = t->next)
        {
            // Odd region numbers are kept and even ones dropped, so 1 and 3 give triangles while 0
            // and 2 do not. tryFillRing, with its single ring, takes region 1 alone.
            if ((t->getRegion() & 1) == 0)
            {
                continue;
            }
            Vertex* v[3];
            bool ok = true;
            for (int k = 0; k < 3; k++)
            {
                const int j = userIndex(t->vertices[k]);
                ok = ok && j >= 0 && j < count;
                v[k] = ok ? boundary[j].start() : ZV_NULL;
            }
            // A point the triangulator added to conform an edge has no mesh vertex.
            if (!ok)
            {
                continue;
            }
            Triangle* nt = newTriangle(v[0], v[1], v[2]);
            if (nt)
            {
                nt->m_plane = m_planes[p];
                nt->m_planeIndex = p;
                nt->m_material = materials[p];
            }
        }
    }
    removePlane(n);
    removeOrphanVertices();
    rebuildTrianglesTree(0.0f);
    m_normalsAssigned = 0;
    for (zvArray<Edge>& b : boundaries)
    {
        b.clearAndDeallocate();
    }
    boundaries.clearAndDeallocate();
    materials.clearAndDeallocate();
    positions.clearAndDeallocate();
}

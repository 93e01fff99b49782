/*
 * Builds, edits, measures and checks a polygon mesh held in three flat arrays: vertices, faces and
 * directed edges, where an edge names its start vertex, its end vertex and the face it bounds.
 * Face 0 is a placeholder that owns no edges, so real faces count from 1. A face has no vertex
 * list of its own; its outline is whichever edges carry its index. The measuring and extracting
 * methods therefore take a run of edge pointers, gathered by a scan or by a zvaiFaceEdges index,
 * and such a run goes stale once edges are moved or removed. The removal methods also renumber
 * faces, so indices kept by a caller must be looked up again.
 */
#include <Ai/Internal/Boolean/zvaiEdgeGeometry.h>

#include <Ai/Internal/Boolean/zvaiFaceEdges.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTraversalMath.h>
#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

#include <cmath>

namespace
{
    typedef zvaiEdgeGeometry::Edge Edge;
    typedef zvaiEdgeGeometry::Face Face;

    /// Normals below this squared length have no reliable direction.
    constexpr zvReal s_minNormalLengthSquared = 9.9999994e-11f;

    using zvaiTraversalMath::sub;

    ZV_FORCE_INLINE zvVector4f cross(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f r;
        r.setCross(a, b);
        return r;
    }

    /// Unit vector; zero for a zero (or non-positive) squared length.
    ZV_FORCE_INLINE zvVector4f unit(const zvVector4f& v, zvReal lengthSquared)
    {
        zvVector4f r;
        if (lengthSquared > 0.0f)
        {
            r.setMul(v, zvSimdReal::fromFloat(1.0f / std::sqrt(lengthSquared)));
        }
        else
        {
            r.setZero();
        }
        // The multiply covers w as well, so clearing it leaves a plain direction whatever the
        // input carried there.
        r.zeroComponent3();
        return r;
    }

    /// Sum over the run of (A - P) x (B - P), P the first edge's start.
    zvVector4f loopCrossSum(const zvArray<zvVector4f>& vertices, zvaiEdgeGeometry::EdgeRun begin,
                            zvaiEdgeGeometry::EdgeRun end)
    {
        // The run must hold at least one edge, because the first one is read before the loop
        // starts.
        const zvVector4f p = vertices[int((*begin)->m_a)];
        zvVector4f s;
        s.setZero();
        for (zvaiEdgeGeometry::EdgeRun e = begin; e != end; ++e)
        {
            // For a closed loop the sum is twice the area along the normal, wherever P lies and in
            // whatever order the edges come. The unit square (0,0), (1,0), (1,1), (0,1) adds 0 + 1
            // + 1 + 0 and gives z = 2. Working relative to P keeps the products small for loops
            // far from the origin.
            s.add(cross(sub(vertices[int((*e)->m_a)], p), sub(vertices[int((*e)->m_b)], p)));
        }
        return s;
    }

    ZV_FORCE_INLINE zvResult growExactly(zvArray<zvVector4f>& a, int n)
    {
        return a.reserveExactly(n);
    }
} // namespace

zvaiEdgeGeometry::zvaiEdgeGeometry()
{
    m_zeroFace.set(0, 0, FLAGS_NONE);
    useZeroFace();
}

zvaiEdgeGeometry::~zvaiEdgeGeometry()
{
    m_vertices.clearAndDeallocate();
    m_faces.clearAndDeallocate();
    m_edges.clearAndDeallocate();
}

// Lets the face array view the member m_zeroFace, so face 0 exists without an allocation. The view
// is tied to this object's address, which is why swap cannot simply exchange such an array.
void zvaiEdgeGeometry::useZeroFace()
{
    m_faces.setDataUserFree(&m_zeroFace, 1, 1);
}

// Leaves exactly one face, face 0, and no edges or vertices. The three branches differ in where
// face 0 comes from: the member when the array has no storage, a freshly written entry when it has
// storage but no faces, and otherwise the entry already there.
void zvaiEdgeGeometry::clear()
{
    m_edges.clear();
    m_vertices.clear();
    if (m_faces.getCapacity() == 0)
    {
        m_zeroFace.set(0, 0, FLAGS_NONE);
        useZeroFace();
        return;
    }
    if (m_faces.getSize() == 0)
    {
        m_faces.setSizeUnchecked(1);
        m_faces[0].set(0, 0, FLAGS_NONE);
        return;
    }
    m_faces.setSizeUnchecked(1);
}

// Copies the arrays one by one, each only after its storage is reserved. A failure in one does not
// stop the others, so after ZV_FAILURE the object may mix old and new arrays and its indices must
// not be relied on.
zvResult zvaiEdgeGeometry::set(const zvaiEdgeGeometry& other)
{
    if (this == &other)
    {
        return ZV_SUCCESS;
    }
    zvResult res = ZV_SUCCESS;
    if (m_edges.reserveExactly(other.getNumEdges()).isSuccess())
    {
        m_edges = other.m_edges;
    }
    else
    {
        res = ZV_FAILURE;
    }
    if (m_faces.reserveExactly(other.getNumFaces()).isSuccess())
    {
        m_faces = other.m_faces;
    }
    else
    {
        res = ZV_FAILURE;
    }
    if (growExactly(m_vertices, other.getNumVertices()).isSuccess())
    {
        m_vertices = other.m_vertices;
    }
    else
    {
        res = ZV_FAILURE;
    }
    return res;
}

// Turns triangle t into face t + 1 with edges 3t to 3t + 2, so triangle 4 becomes face 5 with
// edges 12, 13 and 14. Vertices are taken over unchanged and not welded: triangles share a vertex
// only where they share its index.
zvResult zvaiEdgeGeometry::setFromGeometry(const zvGeometry& geometry, FaceFlags flags, bool copyMaterials)
{
    const int numTriangles = geometry.m_triangles.getSize();
    if (growExactly(m_vertices, geometry.m_vertices.getSize()).isFailure())
    {
        return ZV_FAILURE;
    }
    m_vertices = geometry.m_vertices;

    const int oldFaces = m_faces.getSize();
    if (m_faces.reserve(numTriangles + 1).isFailure())
    {
        return ZV_FAILURE;
    }
    m_faces.setSizeUnchecked(numTriangles + 1);
    // Only faces beyond the previous count are written, so flags reaches each triangle's face when
    // the geometry held no more than face 0 beforehand.
    for (int i = oldFaces; i < numTriangles + 1; i++)
    {
        m_faces[i].set(0, 0, flags);
    }

    if (m_edges.reserve(3 * numTriangles).isFailure())
    {
        return ZV_FAILURE;
    }
    m_edges.setSizeUnchecked(3 * numTriangles);
    for (int t = 0; t < numTriangles; t++)
    {
        const zvGeometry::Triangle& tri = geometry.m_triangles[t];
        const FaceIndex face = FaceIndex(t + 1);
        m_edges[3 * t + 0].set(VertexIndex(tri.m_a), VertexIndex(tri.m_b), face, 0);
        m_edges[3 * t + 1].set(VertexIndex(tri.m_b), VertexIndex(tri.m_c), face, 0);
        m_edges[3 * t + 2].set(VertexIndex(tri.m_c), VertexIndex(tri.m_a), face, 0);
        if (copyMaterials)
        {
            // The stored source index is the face number, one more than the triangle's position in
            // the input.
            m_faces[t + 1].m_faceIndex = face;
            m_faces[t + 1].m_data = zvUint32(tri.m_material);
        }
    }
    // The loop above also covers face 0 when the array started out empty; its flags must be
    // FLAGS_NONE, which checkConsistency asserts.
    m_faces[0].m_flags = FLAGS_NONE;
    return ZV_SUCCESS;
}

// Sets up the topology only: one face wound 0, 1, 2. The three vertices are sized but not written,
// so the caller has to fill in their positions before measuring anything.
zvResult zvaiEdgeGeometry::setSingleTriangle()
{
    if (m_vertices.reserve(3).isFailure() || m_edges.reserve(3).isFailure() || m_faces.reserve(2).isFailure())
    {
        return ZV_FAILURE;
    }
    m_vertices.setSizeUnchecked(3);
    m_edges.setSizeUnchecked(3);
    m_edges[0].set(2, 0, 1, 0);
    m_edges[1].set(0, 1, 1, 0);
    m_edges[2].set(1, 2, 1, 0);
    m_faces.setSizeUnchecked(2);
    m_faces[0].set(0, 0, FLAGS_NONE);
    m_faces[1].set(0, 0, FLAGS_INPUT_GEOMETRY);
    return ZV_SUCCESS;
}

// Adds the other geometry's faces, vertices and edges behind the existing ones. Its face 0 is
// dropped, since this geometry already has one. Pass a different object: the loops read its counts
// again on each step while the arrays here grow.
zvResult zvaiEdgeGeometry::append(const zvaiEdgeGeometry& other)
{
    const int numVertices = getNumVertices();
    const int numFaces = getNumFaces();
    const int numEdges = getNumEdges();
    // Clamped so that a geometry without even face 0 asks for no extra faces instead of -1.
    const int otherFaces = zvMax2(other.getNumFaces() - 1, 0);
    // All storage first, so that running out leaves this geometry as it was.
    if (m_edges.reserve(numEdges + other.getNumEdges()).isFailure() ||
        m_vertices.reserve(numVertices + other.getNumVertices()).isFailure() ||
        m_faces.reserve(numFaces + otherFaces).isFailure())
    {
        return ZV_FAILURE;
    }
    for (int i = 1; i < other.getNumFaces(); i++)
    {
        m_faces.pushBackUnchecked(other.m_faces[i]);
    }
    for (int i = 0; i < other.getNumVertices(); i++)
    {
        m_vertices.pushBackUnchecked(other.m_vertices[i]);
    }
    for (int i = 0; i < other.getNumEdges(); i++)
    {
        const Edge& e = other.m_edges[i];
        Edge n;
        // Vertices shift by the old vertex count, faces by one less than the old face count
        // because the other face 0 was skipped. With 3 faces here (0 to 2), the other geometry's
        // face 1 becomes 1 + 2 = 3, the first slot added.
        n.set(e.m_a + VertexIndex(numVertices), e.m_b + VertexIndex(numVertices), e.m_face + FaceIndex(numFaces - 1),
              e.m_data);
        m_edges.pushBackUnchecked(n);
    }
    return ZV_SUCCESS;
}

void zvaiEdgeGeometry::swap(zvaiEdgeGeometry& other)
{
    m_edges.swap(other.m_edges);
    m_vertices.swap(other.m_vertices);
    // A face array over a zero face stays with its object: free such arrays
    // (and single owned faces) before exchanging, then point empty ones back.
    zvaiEdgeGeometry* both[2] = {this, &other};
    for (zvaiEdgeGeometry* g : both)
    {
        // Face 0 is saved into the object's own member before the array is released, so the later
        // useZeroFace finds its contents there. After this loop an array is either empty or holds
        // two or more faces and can change owner.
        if (g->m_faces.getSize() == 1)
        {
            g->m_zeroFace = g->m_faces[0];
            g->m_faces.clearAndDeallocate();
        }
    }
    m_faces.swap(other.m_faces);
    for (zvaiEdgeGeometry* g : both)
    {
        if (g->m_faces.getSize() == 0)
        {
            g->useZeroFace();
        }
    }
}

// Fills the gap with the last face, so the last face takes over index f and the others keep
// theirs. With 5 faces, removing face 2 turns face 4 into face 2. Vertices stay even if no edge
// uses them any more, and the order of the edges is not preserved.
void zvaiEdgeGeometry::removeFace(int f)
{
    if (f <= 0)
    {
        ZV_ASSERT(0x3C5B9A10, false, "Cannot remove negative, or the zero face");
        return;
    }
    if (f >= getNumFaces())
    {
        ZV_ASSERT(0x3C5B9A11, false, "Cannot remove a face past the last one");
        return;
    }
    const FaceIndex last = FaceIndex(getNumFaces() - 1);
    if (FaceIndex(f) != last)
    {
        m_faces[f] = m_faces[int(last)];
    }
    m_faces.removeAt(int(last));

    Edge* edges = m_edges.begin();
    int end = m_edges.getSize();
    // Walking downwards matters: the edge moved into a gap comes from the tail, which has already
    // been visited and renumbered. It therefore needs no second look, and a renumbered edge is
    // never mistaken for one of the removed face.
    for (int i = m_edges.getSize() - 1; i >= 0; i--)
    {
        if (edges[i].m_face == FaceIndex(f))
        {
            if (i != end - 1)
            {
                edges[i] = edges[end - 1];
            }
            end--;
        }
        else if (edges[i].m_face == last)
        {
            edges[i].m_face = FaceIndex(f);
        }
    }
    m_edges.setSizeUnchecked(end);
}

// Removes several faces in one pass, keeping the order of the remaining faces and edges and
// dropping vertices that no remaining edge uses. A single face goes through removeFace instead,
// which keeps all vertices and moves the last face. Duplicates in the list do no harm, and running
// out of memory leaves the geometry unchanged because all storage is reserved first.
zvResult zvaiEdgeGeometry::removeFaces(const int* faceIndices, int numToRemove)
{
    if (numToRemove <= 0)
    {
        return ZV_SUCCESS;
    }
    if (numToRemove == 1)
    {
        removeFace(faceIndices[0]);
        return ZV_SUCCESS;
    }
    const int numFaces = getNumFaces();
    const int numVertices = getNumVertices();
    zvArray<int> faceMap;
    zvArray<int> vertexMap;
    zvArray<zvVector4f> newVertices;
    if (faceMap.reserve(numFaces).isFailure() || vertexMap.reserve(numVertices).isFailure() ||
        newVertices.reserve(numVertices).isFailure())
    {
        return ZV_FAILURE;
    }
    faceMap.setSizeUnchecked(numFaces);
    for (int& m : faceMap)
    {
        m = 0;
    }
    for (int i = 0; i < numToRemove; i++)
    {
        const int f = faceIndices[i];
        ZV_ASSERT(0x3C5B9A12, f != 0, "faceIndex != 0");
        if (f > 0 && f < numFaces)
        {
            faceMap[f] = 1;
        }
    }
    // The marks are replaced in place by the map from old to new index, with 0 meaning removed.
    // With 5 faces and 1 and 3 removed, the map becomes 0, 0, 1, 0, 2. Since kept never passes i,
    // no face is overwritten before it has been moved.
    int kept = 1;
    for (int i = 1; i < numFaces; i++)
    {
        if (faceMap[i])
        {
            faceMap[i] = 0;
        }
        else
        {
            m_faces[kept] = m_faces[i];
            faceMap[i] = kept++;
        }
    }
    faceMap[0] = 0;
    m_faces.setSizeUnchecked(kept);

    vertexMap.setSizeUnchecked(numVertices);
    for (int& m : vertexMap)
    {
        m = -1;
    }
    int numNewVertices = 0;
    // Hands out new vertex indices in order of first use by a kept edge, so this must run only for
    // edges that stay. An index past the vertex count is returned as it is, because the map has no
    // entry for it.
    auto newIndex = [&](VertexIndex v) -> VertexIndex
    {
        if (v >= VertexIndex(numVertices))
        {
            return v;
        }
        if (vertexMap[int(v)] < 0)
        {
            vertexMap[int(v)] = numNewVertices++;
        }
        return VertexIndex(vertexMap[int(v)]);
    };
    int numKeptEdges = 0;
    for (int i = 0; i < m_edges.getSize(); i++)
    {
        const Edge e = m_edges[i];
        // Edges of removed faces, of face 0 and of faces out of range all map to 0 and are
        // dropped.
        const int newFace = e.m_face < FaceIndex(numFaces) ? faceMap[int(e.m_face)] : 0;
        if (newFace == 0)
        {
            continue;
        }
        const VertexIndex a = newIndex(e.m_a);
        const VertexIndex b = newIndex(e.m_b);
        m_edges[numKeptEdges++].set(a, b, FaceIndex(newFace), e.m_data);
    }
    m_edges.setSizeUnchecked(numKeptEdges);

    newVertices.setSizeUnchecked(numNewVertices);
    // Positions are copied into a second array because the new numbering follows edge order;
    // moving them within one array could overwrite a vertex still to be read.
    for (int v = 0; v < numVertices; v++)
    {
        if (vertexMap[v] >= 0)
        {
            newVertices[vertexMap[v]] = m_vertices[v];
        }
    }
    m_vertices.swap(newVertices);
    return ZV_SUCCESS;
}

// Removes only the edges and keeps the order of the rest. The faces remain without edges, a state
// checkConsistency rejects, and no index changes. Each edge is compared with the list until a
// match, so the cost grows with edges times listed faces.
void zvaiEdgeGeometry::removeEdgesOfFaces(const int* faceIndices, int numListed)
{
    if (numListed <= 0)
    {
        return;
    }
    int kept = 0;
    for (int i = 0; i < m_edges.getSize(); i++)
    {
        bool listed = false;
        for (int k = 0; k < numListed && !listed; k++)
        {
            listed = m_edges[i].m_face == FaceIndex(faceIndices[k]);
        }
        if (!listed)
        {
            m_edges[kept++] = m_edges[i];
        }
    }
    m_edges.setSizeUnchecked(kept);
}

// Copies a run into out as a small geometry whose single real face is face 1, with vertices
// renumbered by first use. The output is cleared before the run is read, so it must not be this
// geometry. An empty run succeeds and leaves out cleared.
zvResult zvaiEdgeGeometry::extractEdges(EdgeRun begin, EdgeRun end, zvaiEdgeGeometry& out) const
{
    out.clear();
    const int numRunEdges = int(end - begin);
    if (numRunEdges <= 0)
    {
        return ZV_SUCCESS;
    }
    const int numVertices = getNumVertices();
    // An edge brings in at most two vertices and a vertex is copied once, so the smaller of the
    // two bounds is enough for the unchecked pushes below.
    if (out.m_faces.reserve(2).isFailure() || out.m_edges.reserve(numRunEdges).isFailure() ||
        out.m_vertices.reserve(zvMin2(numVertices, 2 * numRunEdges)).isFailure())
    {
        return ZV_FAILURE;
    }
    zvLocalArray<int> map(numVertices);
    map.setSize(numVertices);
    // The resize reports no result here, so the size is compared to notice a failed allocation.
    if (map.getSize() != numVertices)
    {
        return ZV_FAILURE;
    }
    for (int& m : map)
    {
        m = -1;
    }
    auto newIndex = [&](VertexIndex v) -> VertexIndex
    {
        if (map[int(v)] < 0)
        {
            map[int(v)] = out.m_vertices.getSize();
            out.m_vertices.pushBackUnchecked(m_vertices[int(v)]);
        }
        return VertexIndex(map[int(v)]);
    };
    // Face 1 keeps where the run came from.
    const Face& source = m_faces[int((*begin)->m_face)];
    out.m_faces.setSizeUnchecked(2);
    out.m_faces[1].set(0, source.m_faceIndex, source.m_flags);
    for (EdgeRun e = begin; e != end; ++e)
    {
        const VertexIndex a = newIndex((*e)->m_a);
        const VertexIndex b = newIndex((*e)->m_b);
        Edge n;
        n.set(a, b, 1, 0);
        out.m_edges.pushBackUnchecked(n);
    }
    return ZV_SUCCESS;
}

// Scans all edges, so the cost is that of the whole mesh; with a zvaiFaceEdges index at hand,
// extractEdges can be given the run directly. A face without edges yields a cleared out and
// success.
zvResult zvaiEdgeGeometry::extractFace(FaceIndex face, zvaiEdgeGeometry& out) const
{
    zvInplaceArray<const Edge*, 64> edges;
    for (const Edge& e : m_edges)
    {
        if (e.m_face == face)
        {
            edges.pushBack(&e);
        }
    }
    return extractEdges(edges.begin(), edges.end(), out);
}

// Orders a run into a vertex loop by following each edge's end to the edge that starts there,
// beginning at the first edge's start. Edges 5-7, 9-5, 7-9 give 5, 7, 9. The map holds one
// successor per vertex, so the run should be a simple loop. A broken chain leaves the part walked
// so far; an empty run or a failed reservation leaves out empty.
void zvaiEdgeGeometry::extractVertexLoop(EdgeRun begin, EdgeRun end, zvArray<int>& out)
{
    out.clear();
    const int numRunEdges = int(end - begin);
    if (numRunEdges <= 0)
    {
        return;
    }
    zvMapBase<zvUint32, zvUint32> next;
    zvMemoryAllocator& alloc = zvContainerHeapAllocator::get();
    if (next.reserve(alloc, numRunEdges).isFailure())
    {
        return;
    }
    for (EdgeRun e = begin; e != end; ++e)
    {
        next.insert(alloc, (*e)->m_a, (*e)->m_b);
    }
    const zvUint32 start = (*begin)->m_a;
    out.pushBack(int(start));
    zvUint32 cur = start;
    // A run that never returns to its start stops after one step per edge.
    for (int step = 0; step < numRunEdges; step++)
    {
        // The value 0xFFFFFFFF stands for no successor, so it cannot serve as a vertex index.
        const zvUint32 succ = next.getWithDefault(cur, 0xFFFFFFFFu);
        if (succ == 0xFFFFFFFFu)
        {
            ZV_ASSERT(0x3C5B9A13, false, "nextIndex >= 0");
            break;
        }
        if (succ == start)
        {
            break;
        }
        out.pushBack(int(succ));
        cur = succ;
    }
    // This map is handed its allocator on each call, so it is released explicitly with the same
    // one.
    next.clearAndDeallocate(alloc);
}

// Direction counts: an edge from b to a does not match. Returns the first match in array order, or
// -1.
int zvaiEdgeGeometry::findEdge(VertexIndex a, VertexIndex b) const
{
    for (int i = 0; i < m_edges.getSize(); i++)
    {
        if (m_edges[i].m_a == a && m_edges[i].m_b == b)
        {
            return i;
        }
    }
    return -1;
}

// Reads only start vertices. In a closed loop each vertex starts an edge, so the box is complete;
// for an open run the final end vertex would be left out. An empty run gives an empty box.
void zvaiEdgeGeometry::calcAabbFromEdges(EdgeRun begin, EdgeRun end, zvAabb& aabbOut) const
{
    ZV_ASSERT(0x3C5B9A14, end > begin, "end > start");
    aabbOut.setEmpty();
    for (EdgeRun e = begin; e < end; ++e)
    {
        aabbOut.includePoint(m_vertices[int((*e)->m_a)]);
    }
}

// Averages the start vertices, so a vertex that starts two edges of the run counts twice. This is
// not the area centroid. An empty run gives zero.
void zvaiEdgeGeometry::calcAverageVertex(EdgeRun begin, EdgeRun end, zvVector4f& out) const
{
    out.setZero();
    const int n = int(end - begin);
    if (n <= 0)
    {
        return;
    }
    for (EdgeRun e = begin; e != end; ++e)
    {
        out.add(m_vertices[int((*e)->m_a)]);
    }
    out.mul(zvSimdReal::fromFloat(1.0f / zvReal(n)));
}

// Gives the unit normal of a closed run, counter-clockwise loops facing the viewer. Runs too short
// or too small to have a direction get +x, so the result has unit length even then.
void zvaiEdgeGeometry::calcNormalFromEdges(EdgeRun begin, EdgeRun end, zvVector4f& normalOut) const
{
    const int n = int(end - begin);
    ZV_ASSERT(0x3C5B9A15, n >= 2, "numEdges >= 2");
    normalOut.set(1.0f, 0.0f, 0.0f, 0.0f);
    if (n < 2)
    {
        return;
    }
    if (n == 2)
    {
        // A back-and-forth pair: any direction perpendicular to it.
        const Edge& edge = *begin[0];
        const Edge& next = *begin[1];
        ZV_ASSERT(0x3C5B9A16, edge.m_a == next.m_b && edge.m_b == next.m_a,
                  "edge.m_a == next.m_b && edge.m_b == next.m_a");
        const zvVector4f d = sub(m_vertices[int(edge.m_a)], m_vertices[int(edge.m_b)]);
        const zvReal dx = d.getComponent<0>();
        const zvReal dy = d.getComponent<1>();
        const zvReal dz = d.getComponent<2>();
        // Both candidates are perpendicular to d; the one built from the larger of dy and dz is
        // taken, so c vanishes only when d does. For d = (0, 0, 2) the first gives (-2, 0, 0),
        // while the second would be zero.
        const zvVector4f c = dy * dy < dz * dz ? zvVector4f(-dz, 0.0f, dx, 0.0f) : zvVector4f(-dy, dx, 0.0f, 0.0f);
        const zvReal len2 = d.lengthSquared<3>().getReal();
        if (len2 > s_minNormalLengthSquared)
        {
            normalOut = unit(c, c.lengthSquared<3>().getReal());
        }
        return;
    }
    const zvVector4f s = loopCrossSum(m_vertices, begin, end);
    const zvReal len2 = s.lengthSquared<3>().getReal();
    // The squared length is that of twice the area, so the limit is reached when twice the area is
    // about 0.00001. Smaller loops keep the +x set above.
    if (len2 > s_minNormalLengthSquared)
    {
        normalOut = unit(s, len2);
    }
}

// Half the length of the cross sum, which is the area of a flat closed loop of any shape; the unit
// square gives 0.5 * 2 = 1. Loops wound the opposite way within the same run subtract, so a hole
// reduces the area.
zvSimdReal zvaiEdgeGeometry::calcAreaFromEdges(EdgeRun begin, EdgeRun end) const
{
    ZV_ASSERT(0x3C5B9A14, end > begin, "end > start");
    if (end <= begin)
    {
        return zvSimdReal::fromFloat(0.0f);
    }
    const zvVector4f s = loopCrossSum(m_vertices, begin, end);
    return zvSimdReal::fromFloat(0.5f * std::sqrt(s.lengthSquared<3>().getReal()));
}

void zvaiEdgeGeometry::calcFaceNormal(const zvaiFaceEdges& faceEdges, FaceIndex face, zvVector4f& normalOut) const
{
    ZV_ASSERT(0x3C5B9A17, face != 0, "i != 0");
    calcNormalFromEdges(faceEdges.getFaceEdgesBegin(face), faceEdges.getFaceEdgesEnd(face), normalOut);
}

// Fills one normal per face, indexed like m_faces. Face 0, and faces the index does not cover,
// stay zero. If the array cannot be resized the method returns early, so a caller can detect this
// only by comparing sizes.
void zvaiEdgeGeometry::calcFaceNormals(const zvaiFaceEdges& faceEdges, zvArray<zvVector4f>& normalsOut) const
{
    ZV_ASSERT(0x3C5B9A18, faceEdges.getNumFaces() == m_faces.getSize(), "faceEdges.getNumFaces() == m_faces.getSize()");
    const int numFaces = zvMin2(faceEdges.getNumFaces(), m_faces.getSize());
    normalsOut.setSize(m_faces.getSize());
    if (normalsOut.getSize() != m_faces.getSize())
    {
        return;
    }
    for (int i = 0; i < m_faces.getSize(); i++)
    {
        normalsOut[i].setZero();
    }
    for (int i = 1; i < numFaces; i++)
    {
        calcNormalFromEdges(faceEdges.getFaceEdgesBegin(FaceIndex(i)), faceEdges.getFaceEdgesEnd(FaceIndex(i)),
                            normalsOut[i]);
    }
}

// Uses a temporary validator; callers that check often can pass their own to the other overload
// and reuse its arrays.
zvResult zvaiEdgeGeometry::checkConsistency() const
{
    zvaiEdgeGeometryValidator validator;
    return checkConsistency(validator);
}

// Checks in order that edge indices are in range, that each face's edges form closed loops, and
// that each real face has an edge. The first violation ends the check with ZV_FAILURE, as does a
// failed allocation. The flag rules are only asserted and do not affect the result.
zvResult zvaiEdgeGeometry::checkConsistency(zvaiEdgeGeometryValidator& checker) const
{
    checker.clear();
    const int numFaces = getNumFaces();
    const int numVertices = getNumVertices();
    ZV_ASSERT(0x3C5B9A20, numFaces > 0 && m_faces[0].m_flags == FLAGS_NONE, "m_faces[0].m_flags == FLAGS_NONE");
    if (numFaces <= 1)
    {
        if (m_edges.isEmpty())
        {
            return ZV_SUCCESS;
        }
        ZV_ASSERT(0x3C5B9A21, false, "If there are no faces, there can be no edges");
        return ZV_FAILURE;
    }
    // Bad indices are reported before anything is indexed by them.
    for (int i = 0; i < m_edges.getSize(); i++)
    {
        const Edge& e = m_edges[i];
        if (e.m_face >= FaceIndex(numFaces))
        {
            ZV_ASSERT(0x3C5B9A22, false, "Edge indexes invalid/non-existant face");
            return ZV_FAILURE;
        }
        if (e.m_a >= VertexIndex(numVertices) || e.m_b >= VertexIndex(numVertices))
        {
            ZV_ASSERT(0x3C5B9A23, false,
                      "false\nEdge (" << i << ") has a vertex index past the vertex count " << numVertices);
            return ZV_FAILURE;
        }
    }
    zvaiFaceEdges& faceEdges = checker.m_faceEdges;
    if (faceEdges.setEdgeGeometry(*this).isFailure())
    {
        return ZV_FAILURE;
    }
    if (faceEdges.getNumFaces() != numFaces)
    {
        ZV_ASSERT(0x3C5B9A24, false, "Should be the same amount of faces data as faces");
        return ZV_FAILURE;
    }
    zvArray<zvInt32>& vertexMap = checker.m_vertexIndexMap;
    if (vertexMap.reserve(numVertices).isFailure())
    {
        return ZV_FAILURE;
    }
    vertexMap.setSizeUnchecked(numVertices);
    // Refilled on each call, since a failing check returns without restoring the entries it
    // touched.
    for (zvInt32& m : vertexMap)
    {
        m = -1;
    }
    zvArray<zvInt32>& indices = checker.m_faceIndices;
    zvArray<zvInt32>& counts = checker.m_indicesCount;
    for (int i = 0; i < numFaces; i++)
    {
        ZV_ASSERT(0x3C5B9A25, (i == 0) || m_faces[i].m_flags != FLAGS_NONE,
                  "(i == 0) || m_faces[i].m_flags != FLAGS_NONE");
        const int n = faceEdges.getNumFaceEdges(FaceIndex(i));
        indices.clear();
        counts.clear();
        if (indices.reserve(2 * n).isFailure() || counts.reserve(2 * n).isFailure())
        {
            return ZV_FAILURE;
        }
        for (EdgeRun e = faceEdges.getFaceEdgesBegin(FaceIndex(i)); e != faceEdges.getFaceEdgesEnd(FaceIndex(i)); ++e)
        {
            // The range test above lets face 0 through; here an edge assigned to it is rejected.
            if ((*e)->m_face == 0 || (*e)->m_face >= FaceIndex(numFaces))
            {
                ZV_ASSERT(0x3C5B9A22, false, "Edge indexes invalid/non-existant face");
                return ZV_FAILURE;
            }
            const VertexIndex ends[2] = {(*e)->m_a, (*e)->m_b};
            for (int k = 0; k < 2; k++)
            {
                zvInt32& slot = vertexMap[int(ends[k])];
                if (slot < 0)
                {
                    slot = indices.getSize();
                    indices.pushBackUnchecked(zvInt32(ends[k]));
                    counts.pushBackUnchecked(0);
                }
                // A start adds one and an end subtracts one, so closed loops bring each vertex
                // back to zero. Edges 4-7, 7-9, 9-4 balance; without the last, vertex 4 is left at
                // +1 and vertex 9 at -1, and the face fails.
                counts[slot] += k == 0 ? 1 : -1;
            }
        }
        for (int s = 0; s < indices.getSize(); s++)
        {
            if (counts[s] != 0)
            {
                ZV_ASSERT(0x3C5B9A26, false, "false\nVertex (" << indices[s] << ") has different amount of start/ends");
                return ZV_FAILURE;
            }
        }
        // Only the entries this face used are reset, which keeps the cost per face in line with
        // its edges rather than with the whole vertex count.
        for (zvInt32 v : indices)
        {
            vertexMap[v] = -1;
        }
    }
    // A face without edges passes the balance test with nothing to count, so use is tracked
    // separately, one bit per face: face 37 is bit 5 of word 1. The word count rounds up, so 33
    // faces take 2 words.
    zvArray<zvUint32>& used = checker.m_usedFaces;
    const int numWords = (numFaces + 31) >> 5;
    if (used.reserve(numWords).isFailure())
    {
        return ZV_FAILURE;
    }
    used.setSizeUnchecked(numWords);
    for (zvUint32& w : used)
    {
        w = 0;
    }
    for (const Edge& e : m_edges)
    {
        used[int(e.m_face >> 5)] |= 1u << (e.m_face & 31);
    }
    for (int i = 1; i < numFaces; i++)
    {
        if ((used[i >> 5] & (1u << (i & 31))) == 0)
        {
            ZV_ASSERT(0x3C5B9A27, false, "false\nA face " << i << " is not indexed by any edge");
            return ZV_FAILURE;
        }
    }
    return ZV_SUCCESS;
}

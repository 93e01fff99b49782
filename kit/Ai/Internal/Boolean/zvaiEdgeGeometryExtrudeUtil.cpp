/*
 * Sweeps an edge geometry along a vector in two variants that share one preparation pass. That
 * pass, survey, indexes the source edges by face and by unique edge, marks the faces turned
 * against the vector and numbers one side face per silhouette edge. From its counts the variants
 * reserve the destination, then write vertices, faces and edges unchecked. Intermediate results
 * live in the caller's work record and are rebuilt by each call, so a record serves one call at a
 * time.
 */
#include <Ai/Internal/Boolean/zvaiEdgeGeometryExtrudeUtil.h>

#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>

namespace
{
    typedef zvaiEdgeGeometry::Edge Edge;
    typedef zvaiEdgeGeometry::Face Face;
    typedef zvaiGeometryExtrudeUtil::IndexMap IndexMap;

    /// What the two extrusions learn about the source before writing.
    struct Survey
    {
        int m_numSideFaces = 0;
        /// Older variant only: forward faces and their edges.
        int m_numForwardFaces = 0;
        // These edges are written twice, once for each cap, so the count is added to the source's
        // edge count when reserving.
        int m_numForwardEdges = 0;
    };

    /// Grows to n at least doubling the capacity; the count stays.
    template <typename T> ZV_FORCE_INLINE zvResult reserveFor(zvArray<T>& a, int n)
    {
        return a.reserve(n);
    }

    ZV_FORCE_INLINE Edge makeEdge(int a, int b, int face, zvUint32 data)
    {
        Edge e;
        e.set(zvUint32(a), zvUint32(b), zvUint32(face), data);
        return e;
    }

    /// Face-edge index, forward bits, unique edges and side numbers of the
    /// source (steps shared by both variants); with compact set, also the
    /// older variant's face and vertex numbering.
    zvResult survey(zvaiGeometryExtrudeUtil& w, const zvaiEdgeGeometry& s, const zvVector4f& x, bool compact,
                    Survey& out)
    {
        const int numFaces = s.getNumFaces();
        const int numVertices = s.getNumVertices();
        w.m_faceEdges.clear();
        w.m_uniqueEdges.clear();
        w.m_forwardFaces.setSizeAndFill(0, 0);
        w.m_edgeToSideFaceMap.clear();
        w.m_edgeFaces.clear();
        if (compact)
        {
            w.m_backFaceMap.clear();
            w.m_frontVertexMap.clear();
            w.m_backVertexMap.clear();
        }
        if (w.m_faceEdges.setEdgeGeometry(s).isFailure() || w.m_forwardFaces.tryResize(numFaces, 0).isFailure())
        {
            return ZV_FAILURE;
        }
        if (compact &&
            (w.m_backFaceMap.reserve(numFaces).isFailure() || w.m_frontVertexMap.init(numVertices).isFailure() ||
             w.m_backVertexMap.init(numVertices).isFailure()))
        {
            return ZV_FAILURE;
        }
        // Face 0 keeps bit 0 because the loop below starts at 1, so an edge of face 0 counts as
        // backward in the silhouette test.
        w.m_forwardFaces.assignAll(0);
        if (compact)
        {
            w.m_backFaceMap.setSizeUnchecked(numFaces);
            w.m_backFaceMap[0] = -1;
        }
        // For a source without edges the index holds a single range. Faces past it get a null run
        // of length zero instead of a read beyond the table.
        const int indexedFaces = zvMin2(numFaces, w.m_faceEdges.getNumFaces());
        for (int i = 1; i < numFaces; i++)
        {
            const bool hasRange = i < indexedFaces;
            zvaiEdgeGeometry::EdgeRun begin = hasRange ? w.m_faceEdges.getFaceEdgesBegin(zvUint32(i)) : ZV_NULL;
            zvaiEdgeGeometry::EdgeRun end = hasRange ? w.m_faceEdges.getFaceEdgesEnd(zvUint32(i)) : ZV_NULL;
            zvVector4f n;
            n.set(1.0f, 0.0f, 0.0f, 0.0f);
            // With fewer than two edges the normal stays (1, 0, 0), so the face is sorted by the
            // sign of x's first component alone.
            if (end - begin >= 2)
            {
                s.calcNormalFromEdges(begin, end, n);
            }
            // NaN compares false, so it counts as forward.
            const bool backward = n.dot<3>(x).getReal() > 0.0f;
            // Normal (0, 0, 1) with extrusion (0, 0, -2) gives -2, forward; with (0, 0, 2) it
            // gives 2, backward. A face parallel to the extrusion gives 0 and is forward.
            if (!backward)
            {
                w.m_forwardFaces.set(i);
            }
            if (!compact)
            {
                continue;
            }
            // A backward face is moved, not doubled, so its vertices need back numbers only; -1
            // records that it has no second cap.
            if (backward)
            {
                w.m_backFaceMap[i] = -1;
                for (zvaiEdgeGeometry::EdgeRun e = begin; e != end; ++e)
                {
                    w.m_backVertexMap.getOrAssign(int((*e)->m_a));
                    w.m_backVertexMap.getOrAssign(int((*e)->m_b));
                }
            }
            else
            {
                // Forward faces are numbered without gaps in source order, which lets their back
                // caps follow the side faces directly. They exist at both ends of the sweep, so
                // their vertices get a number in both maps.
                w.m_backFaceMap[i] = out.m_numForwardFaces++;
                out.m_numForwardEdges += int(end - begin);
                for (zvaiEdgeGeometry::EdgeRun e = begin; e != end; ++e)
                {
                    w.m_frontVertexMap.getOrAssign(int((*e)->m_a));
                    w.m_frontVertexMap.getOrAssign(int((*e)->m_b));
                    w.m_backVertexMap.getOrAssign(int((*e)->m_a));
                    w.m_backVertexMap.getOrAssign(int((*e)->m_b));
                }
            }
        }

        if (w.m_uniqueEdges.setEdgeGeometry(s).isFailure())
        {
            return ZV_FAILURE;
        }
        const int numUnique = w.m_uniqueEdges.getNumUniqueEdges();
        if (w.m_edgeToSideFaceMap.reserve(numUnique).isFailure())
        {
            return ZV_FAILURE;
        }
        w.m_edgeToSideFaceMap.setSizeUnchecked(numUnique);
        int sideFaces = 0;
        for (int u = 0; u < numUnique; u++)
        {
            zvaiEdgeGeometry::EdgeRun begin = w.m_uniqueEdges.getUniqueEdgeBegin(u);
            zvaiEdgeGeometry::EdgeRun end = w.m_uniqueEdges.getUniqueEdgeEnd(u);
            // Collects the distinct faces of this unique edge; an edge used twice by one face
            // alone still lists one face and gets a side face. Reserving the run's length covers
            // the case where every edge names another face, which the unchecked push relies on.
            w.m_edgeFaces.clear();
            if (w.m_edgeFaces.reserve(int(end - begin)).isFailure())
            {
                return ZV_FAILURE;
            }
            for (zvaiEdgeGeometry::EdgeRun e = begin; e != end; ++e)
            {
                if (w.m_edgeFaces.indexOf(zvInt32((*e)->m_face)) < 0)
                {
                    w.m_edgeFaces.pushBackUnchecked(zvInt32((*e)->m_face));
                }
            }
            if (!zvaiEdgeGeometryExtrudeUtil::isSilhouetteEdge(w.m_edgeFaces, w.m_forwardFaces))
            {
                w.m_edgeToSideFaceMap[u] = -1;
                continue;
            }
            w.m_edgeToSideFaceMap[u] = sideFaces++;
            if (compact)
            {
                // An edge bordering only backward faces may have end points without a front
                // number, yet its side face needs them. They must be numbered here, because the
                // caller sizes the vertex array from the map counts right after survey.
                const Edge& first = **begin;
                w.m_frontVertexMap.getOrAssign(int(first.m_a));
                w.m_frontVertexMap.getOrAssign(int(first.m_b));
                w.m_backVertexMap.getOrAssign(int(first.m_a));
                w.m_backVertexMap.getOrAssign(int(first.m_b));
            }
        }
        out.m_numSideFaces = sideFaces;
        return ZV_SUCCESS;
    }

    /// Destination faces: copies of the source's, then new extruded faces up to n.
    void writeFaces(const zvaiEdgeGeometry& s, int n, zvaiEdgeGeometry& d)
    {
        // Source faces keep their index, face 0 included, so front-cap edges need no new face
        // number. The added faces, back caps as well as sides, get data 0 and face index 0 rather
        // than values from a source face.
        d.m_faces.setSizeUnchecked(n);
        for (int i = 0; i < n; i++)
        {
            if (i < s.getNumFaces())
            {
                d.m_faces[i] = s.m_faces[i];
            }
            else
            {
                d.m_faces[i].set(0, 0, zvaiEdgeGeometry::FLAGS_EXTRUDED);
            }
        }
    }
} // namespace

zvResult zvaiGeometryExtrudeUtil::IndexMap::init(int n)
{
    if (m_map.reserve(n).isFailure())
    {
        return ZV_FAILURE;
    }
    m_map.setSizeUnchecked(n);
    // Entries kept from an earlier use are reset too: a stale number would
    // alias an output vertex of this use.
    for (int i = 0; i < n; i++)
    {
        m_map[i] = -1;
    }
    // Restarts the numbering together with the entries, so the count stays equal to the number of
    // assigned entries.
    m_numIndices = 0;
    return ZV_SUCCESS;
}

zvaiGeometryExtrudeUtil::~zvaiGeometryExtrudeUtil()
{
    m_edgeFaces.clearAndDeallocate();
    m_edgeToSideFaceMap.clearAndDeallocate();
    m_backVertexMap.m_map.clearAndDeallocate();
    m_frontVertexMap.m_map.clearAndDeallocate();
    m_backFaceMap.clearAndDeallocate();
    m_forwardFaces.m_storage.m_words.clearAndDeallocate();
}

// Comparing with the first face is enough for any number of faces: bits 1, 1, 0 differ at the
// third. The list must hold no duplicates, since one face listed twice would pass the size test
// and then show equal bits.
bool zvaiEdgeGeometryExtrudeUtil::isSilhouetteEdge(const zvArray<zvInt32>& edgeFaces, const zvBitField& forwardFaces)
{
    if (edgeFaces.getSize() < 2)
    {
        return true;
    }
    const int first = forwardFaces.get(edgeFaces[0]);
    for (int i = 1; i < edgeFaces.getSize(); i++)
    {
        if (forwardFaces.get(edgeFaces[i]) != first)
        {
            return true;
        }
    }
    return false;
}

// A source vertex with number m goes to slot base + m. With base 3 and the map {-1, 0, 1},
// vertices 1 and 2 land in slots 3 and 4, and vertex 0 is not copied.
void zvaiEdgeGeometryExtrudeUtil::copyMappedVertices(zvArray<zvVector4f>& verticesOut, int base,
                                                     const zvArray<zvVector4f>& vertices, const IndexMap& indexMap,
                                                     const zvVector4f& offset)
{
    const int numIndices = indexMap.m_map.getSize();
    ZV_ASSERT(0x6F2D3B01, numIndices == vertices.getSize(), "numIndices == vertices.getSize()");
    ZV_ASSERT(0x6F2D3B02, indexMap.getNumIndices() + base <= verticesOut.getSize(),
              "indexMap.getNumIndices() + base <= verticesOut.getSize()");
    // The asserted conditions are tested again as a plain branch, so a mismatch writes nothing
    // even if execution continues past the assert.
    if (numIndices != vertices.getSize() || indexMap.getNumIndices() + base > verticesOut.getSize())
    {
        return;
    }
    for (int i = 0; i < numIndices; i++)
    {
        const int m = indexMap.m_map[i];
        if (m >= 0)
        {
            verticesOut[base + m].setAdd(vertices[i], offset);
        }
    }
}

// Doubles every source vertex, used or not: the moved copy of v is v + numVertices. A single
// triangle has 2 faces counting face 0, 3 vertices and 3 side faces; it gives 6 vertices, 3 + 2 *
// 2 - 1 = 6 faces and 6 + 12 = 18 edges. Source and destination must be different objects, as the
// work record points into the source's edges.
zvResult zvaiEdgeGeometryExtrudeUtil::extrude(zvaiGeometryExtrudeUtil& w, const zvaiEdgeGeometry& s,
                                              const zvVector4f& x, zvaiEdgeGeometry& d)
{
    Survey info;
    if (survey(w, s, x, false, info).isFailure())
    {
        return ZV_FAILURE;
    }
    const int numVertices = s.getNumVertices();
    const int numFaces = s.getNumFaces();
    const int numEdges = s.getNumEdges();
    const int sides = info.m_numSideFaces;
    const int numDstVertices = 2 * numVertices;
    const int numDstFaces = sides + 2 * numFaces - 1;
    // Edges are appended, so those already in the destination count too; vertices and faces are
    // replaced and need only their new totals.
    const int numDstEdges = d.getNumEdges() + 2 * numEdges + 4 * sides;
    // All three arrays are reserved before the first write, so the unchecked writes below have
    // room and no failure can occur halfway.
    if (reserveFor(d.m_vertices, numDstVertices).isFailure() || reserveFor(d.m_faces, numDstFaces).isFailure() ||
        reserveFor(d.m_edges, numDstEdges).isFailure())
    {
        return ZV_FAILURE;
    }

    d.m_vertices.setSizeUnchecked(numVertices);
    for (int i = 0; i < numVertices; i++)
    {
        d.m_vertices[i] = s.m_vertices[i];
    }
    zvVector4f* back = d.m_vertices.expandByUnchecked(numVertices);
    for (int i = 0; i < numVertices; i++)
    {
        back[i].setAdd(s.m_vertices[i], x);
    }
    ZV_ASSERT(0x6F2D3B03, d.m_vertices.getSize() == 2 * numVertices, "numDstVertices == 2 * numVertices");

    writeFaces(s, numDstFaces, d);
    // The back cap of face f is f + backCapBase. For the single triangle the base is 3 + 2 - 1 =
    // 4: front cap 1, sides 2 to 4, back cap 5. This relies on face 0 having no edges, as 0 + 4
    // names a side face.
    const int backCapBase = sides + numFaces - 1;
    for (const Edge& e : s.m_edges)
    {
        d.m_edges.pushBackUnchecked(e);
        d.m_edges.pushBackUnchecked(
            makeEdge(int(e.m_a) + numVertices, int(e.m_b) + numVertices, int(e.m_face) + backCapBase, e.m_data));
    }
    for (int u = 0; u < w.m_uniqueEdges.getNumUniqueEdges(); u++)
    {
        const int k = w.m_edgeToSideFaceMap[u];
        if (k < 0)
        {
            continue;
        }
        const Edge& first = **w.m_uniqueEdges.getUniqueEdgeBegin(u);
        const int a = int(first.m_a);
        const int b = int(first.m_b);
        const int face = numFaces + k;
        // The four edges join end to start: with a = 0, b = 1 and three source vertices they are
        // 0->1, 1->4, 4->3 and 3->0.
        d.m_edges.pushBackUnchecked(makeEdge(a, b, face, 0));
        d.m_edges.pushBackUnchecked(makeEdge(b, b + numVertices, face, 0));
        d.m_edges.pushBackUnchecked(makeEdge(b + numVertices, a + numVertices, face, 0));
        d.m_edges.pushBackUnchecked(makeEdge(a + numVertices, a, face, 0));
    }
    return ZV_SUCCESS;
}

zvResult zvaiEdgeGeometryExtrudeUtil::extrudeWithTempData(const zvaiEdgeGeometry& source, const zvVector4f& extrusion,
                                                          zvaiEdgeGeometry& destination)
{
    zvaiGeometryExtrudeUtil work;
    return extrude(work, source, extrusion, destination);
}

namespace
{
    // Vertices are the nf front ones, then the nb moved ones; faces are the source's, the sides,
    // then one back cap per forward face. A lone forward triangle gives 3 + 1 + 2 = 6 faces and 3
    // + 3 + 12 = 18 edges, a lone backward one 5 faces and 15 edges.
    zvResult silhouetteExtrudeTimed(zvaiGeometryExtrudeUtil& w, const zvaiEdgeGeometry& s, const zvVector4f& x,
                                    zvaiEdgeGeometry& d)
    {
        Survey info;
        if (survey(w, s, x, true, info).isFailure())
        {
            return ZV_FAILURE;
        }
        const int numFaces = s.getNumFaces();
        const int sides = info.m_numSideFaces;
        const int numForward = info.m_numForwardFaces;
        // The vertex array is sized from these two counts, so the maps may issue no new number
        // afterwards. The getOrAssign calls below look up numbers that survey already assigned.
        const int nf = w.m_frontVertexMap.getNumIndices();
        const int nb = w.m_backVertexMap.getNumIndices();
        const int backFaceBase = sides + numFaces;
        const int numDstFaces = sides + numForward + numFaces;
        const int numDstEdges = d.getNumEdges() + s.getNumEdges() + info.m_numForwardEdges + 4 * sides;
        if (reserveFor(d.m_vertices, nf + nb).isFailure() || reserveFor(d.m_faces, numDstFaces).isFailure() ||
            reserveFor(d.m_edges, numDstEdges).isFailure())
        {
            return ZV_FAILURE;
        }
        d.m_vertices.setSizeUnchecked(nf + nb);
        zvVector4f zero;
        zero.setZero();
        zvaiEdgeGeometryExtrudeUtil::copyMappedVertices(d.m_vertices, 0, s.m_vertices, w.m_frontVertexMap, zero);
        zvaiEdgeGeometryExtrudeUtil::copyMappedVertices(d.m_vertices, nf, s.m_vertices, w.m_backVertexMap, x);
        writeFaces(s, numDstFaces, d);

        IndexMap& front = w.m_frontVertexMap;
        IndexMap& back = w.m_backVertexMap;
        for (const Edge& e : s.m_edges)
        {
            const int f = int(e.m_face);
            // Survey does not number vertices for the edges of face 0, so looking them up could
            // issue numbers beyond the copied vertices.
            if (f <= 0 || f >= numFaces)
            {
                continue;
            }
            const int ba = back.getOrAssign(int(e.m_a)) + nf;
            const int bb = back.getOrAssign(int(e.m_b)) + nf;
            if (w.m_forwardFaces.get(f))
            {
                const int faceIndex = w.m_backFaceMap[f];
                ZV_ASSERT(0x6F2D3B04, faceIndex >= 0 && faceIndex < numForward,
                          "faceIndex >= 0 && faceIndex < numForwardFaces");
                d.m_edges.pushBackUnchecked(
                    makeEdge(front.getOrAssign(int(e.m_a)), front.getOrAssign(int(e.m_b)), f, e.m_data));
                const Edge backEdge = makeEdge(ba, bb, faceIndex + backFaceBase, e.m_data);
                ZV_ASSERT(0x6F2D3B05, int(backEdge.m_face) >= backFaceBase && int(backEdge.m_face) < numDstFaces,
                          "int(dstEdge.m_face) >= backFaceBase && int(dstEdge.m_face) < numDstFaces");
                d.m_edges.pushBackUnchecked(backEdge);
            }
            else
            {
                // A backward face keeps its own number f but uses the moved vertices, so it closes
                // the far end itself.
                d.m_edges.pushBackUnchecked(makeEdge(ba, bb, f, e.m_data));
            }
        }
        for (int u = 0; u < w.m_uniqueEdges.getNumUniqueEdges(); u++)
        {
            const int k = w.m_edgeToSideFaceMap[u];
            if (k < 0)
            {
                continue;
            }
            const Edge& first = **w.m_uniqueEdges.getUniqueEdgeBegin(u);
            const int fa = front.getOrAssign(int(first.m_a));
            const int fb = front.getOrAssign(int(first.m_b));
            const int ba = back.getOrAssign(int(first.m_a)) + nf;
            const int bb = back.getOrAssign(int(first.m_b)) + nf;
            const int face = numFaces + k;
            d.m_edges.pushBackUnchecked(makeEdge(fa, fb, face, 0));
            d.m_edges.pushBackUnchecked(makeEdge(fb, bb, face, 0));
            d.m_edges.pushBackUnchecked(makeEdge(bb, ba, face, 0));
            d.m_edges.pushBackUnchecked(makeEdge(ba, fa, face, 0));
        }
        return ZV_SUCCESS;
    }
} // namespace

zvResult zvaiEdgeGeometryExtrudeUtil::silhouetteExtrudeDeprecated(zvaiGeometryExtrudeUtil& work,
                                                                  const zvaiEdgeGeometry& source,
                                                                  const zvVector4f& extrusion,
                                                                  zvaiEdgeGeometry& destination)
{
    // The work sits in a separate function so that its early returns also pass through the timer's
    // end.
    ZV_TIMER_BEGIN("TtsilhouetteExtrudeDeprecated");
    const zvResult res = silhouetteExtrudeTimed(work, source, extrusion, destination);
    ZV_TIMER_END();
    return res;
}

/*
 * Builds mesh faces and edges from carved triangles that arrive in consecutive groups, with
 * trisPerFace giving the size of each. Both public entry points lead to one routine and differ in
 * where a triangle's material comes from. Duplicates are dropped first; then each group has its
 * edges paired, its materials chosen, its triangles merged or copied, and its polygons appended to
 * the mesh. Opposite indices stay local to the group until writeGroup adds the mesh offset, and
 * opposite faces are filled in by a last pass. The vertex array is swapped into the mesh at the
 * very end, so a failure before that leaves it with the caller.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include <Ai/Internal/Boolean/GeometryCarverExtractor/zvaiCarverTree.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

namespace
{
    typedef zvaiNavMeshGenerationUtils Utils;

    // A triangle's vertices in ascending order, so that copies with another starting vertex or
    // winding compare equal, plus the triangle's index.
    struct TriangleKey
    {
        zvInt32 m_smallest;
        zvInt32 m_middle;
        zvInt32 m_largest;
        zvInt32 m_triangle;
    };

    ZV_FORCE_INLINE bool sameVertices(const TriangleKey& a, const TriangleKey& b)
    {
        return a.m_smallest == b.m_smallest && a.m_middle == b.m_middle && a.m_largest == b.m_largest;
    }

    /// Flags every triangle over the same three vertices as one sorted after it.
    zvResult flagDuplicates(const zvArray<zvInt32>& tris, zvBitField& duplicates)
    {
        const int numTris = tris.getSize() / 3;
        zvArray<TriangleKey> keys;
        // The bits start cleared, so a triangle is kept unless the scan below flags it.
        if (keys.reserve(numTris).isFailure() || duplicates.tryResize(numTris, 0).isFailure())
        {
            return ZV_FAILURE;
        }
        for (int t = 0; t < numTris; t++)
        {
            const zvInt32 a = tris[3 * t], b = tris[3 * t + 1], c = tris[3 * t + 2];
            const zvInt32 lo = zvMin2(a, zvMin2(b, c));
            const zvInt32 hi = zvMax2(a, zvMax2(b, c));
            // What remains of the sum is the middle index: 7, 2, 5 gives 14 - 2 - 7 = 5.
            const zvInt32 mid = a + b + c - lo - hi;
            ZV_ASSERT(0x4E2B7D01, (mid == a) || (mid == b) || (mid == c),
                      "(tMid == tA) || (tMid == tB) || (tMid == tC)");
            keys.pushBackUnchecked(TriangleKey{lo, mid, hi, t});
        }
        // The order ignores m_triangle, so callers should not count on which copy of a triangle
        // survives.
        zvAlgorithm::sort(keys.begin(), numTris,
                          [](const TriangleKey& x, const TriangleKey& y)
                          {
                              if (x.m_smallest != y.m_smallest)
                              {
                                  return x.m_smallest < y.m_smallest;
                              }
                              return x.m_middle != y.m_middle ? x.m_middle < y.m_middle : x.m_largest < y.m_largest;
                          });
        // Equal keys are adjacent after the sort, and a match flags the earlier one, so a run of
        // three loses its first two and keeps its last. With no triangles or one, the loop does
        // not run.
        for (int k = 0; k + 1 < numTris; k++)
        {
            if (sameVertices(keys[k], keys[k + 1]))
            {
                duplicates.set(keys[k].m_triangle);
            }
        }
        return ZV_SUCCESS;
    }

    /// Per-group work arrays, sized for the group's unmerged polygons.
    struct GroupArrays
    {
        zvResult reserve(int numTris)
        {
            // Merging never adds edges, so three entries per triangle are enough for either way of
            // making polygons. Sizes are set only once all five reservations have succeeded.
            const bool ok = m_polyVertices.reserve(3 * numTris).isSuccess() &&
                            m_triMaterials.reserve(numTris).isSuccess() &&
                            m_polyMaterials.reserve(numTris).isSuccess() &&
                            m_opposites.reserve(3 * numTris).isSuccess() && m_counts.reserve(numTris).isSuccess();
            if (ok)
            {
                m_polyVertices.setSize(3 * numTris);
                m_triMaterials.setSize(numTris);
                m_polyMaterials.setSize(numTris);
                m_opposites.setSize(3 * numTris);
                m_counts.setSize(numTris);
            }
            return ok ? ZV_SUCCESS : ZV_FAILURE;
        }

        zvArray<zvInt32> m_polyVertices;
        zvArray<zvInt32> m_triMaterials;
        zvArray<zvInt32> m_polyMaterials;
        zvArray<zvInt32> m_opposites;
        zvArray<zvInt32> m_counts;
    };

    // Unit normal of the group's first triangle, which stands for the whole group when corners are
    // projected. A triangle without area gives a zero vector instead of a division by zero.
    zvVector4f groupNormal(const zvArrayBase<zvVector4f>& v, const zvInt32* tri)
    {
        zvVector4f e1, e2, n;
        e1.setSub(v[tri[1]], v[tri[0]]);
        e2.setSub(v[tri[2]], v[tri[0]]);
        n.setCross(e1, e2);
        const zvReal len2 = n.dot<3>(n).getReal();
        if (len2 > 0.0f)
        {
            n.setMul(n, zvSimdReal(1.0f / zvMath::sqrt(len2)));
        }
        else
        {
            n.setZero();
        }
        return n;
    }

    /// The faces and edges of one group's polygons, appended to the mesh.
    zvResult writeGroup(zvaiNavMesh& mesh, const GroupArrays& g, int numPolys, int numTrisHint)
    {
        // Taken before the mesh grows, these offsets turn the group's local face and edge numbers
        // into mesh indices.
        const int e0 = mesh.getNumEdges();
        const int f0 = mesh.getNumFaces();
        int numEdges = 0;
        for (int k = 0; k < numPolys; k++)
        {
            numEdges += g.m_counts[k];
        }
        // Faces may already have grown when the edges fail to; the caller's fail() then cuts the
        // mesh back.
        if (!mesh.expandFacesBy(numPolys, numTrisHint) || !mesh.expandEdgesBy(numEdges, 3 * numTrisHint))
        {
            return ZV_FAILURE;
        }
        int edge = 0;
        for (int k = 0; k < numPolys; k++)
        {
            const int n = g.m_counts[k];
            // The face stores its edge count as a zvInt16, so a larger polygon would be cut short
            // on assignment.
            ZV_ASSERT(0x4E2B7D02, n == zvInt16(n), "numE == (zvInt16) numE");
            zvaiNavMesh::Face& face = mesh.m_faces[f0 + k];
            face.m_startEdgeIndex = e0 + edge;
            face.m_startUserEdgeIndex = -1;
            face.m_numEdges = zvInt16(n);
            face.m_numUserEdges = 0;
            face.m_clusterIndex = -1;
            face.m_padding = 0xCDCD;
            // The material goes into the first entry of the face's data; a mesh with striding 0
            // stores none.
            if (mesh.m_faceDataStriding != 0)
            {
                mesh.m_faceData[(f0 + k) * mesh.m_faceDataStriding] = g.m_polyMaterials[k];
            }
            for (int i = 0; i < n; i++)
            {
                zvaiNavMesh::Edge& e = mesh.m_edges[e0 + edge + i];
                e.m_a = g.m_polyVertices[edge + i];
                // The last edge closes the polygon: with n = 4, i = 3 ends at vertex 0.
                e.m_b = g.m_polyVertices[edge + (i + 1) % n];
                const int w = g.m_opposites[edge + i];
                // Local opposite 5 in a group whose edges start at 12 becomes edge 17. The group
                // is written as one consecutive block, which is what makes a single offset enough.
                const int idx = e0 + w;
                ZV_ASSERT(0x4E2B7D03, w < 0 || (idx >= 0 && idx < int(ZVAI_MAX_NUM_EDGES)),
                          "idx >= 0 && idx < (int) ZVAI_MAX_NUM_EDGES");
                e.m_oppositeEdge = w < 0 ? ZVAI_INVALID_PACKED_KEY : zvaiPackedKey(idx);
                // Remains invalid until the closing pass of createNavMeshInternal, which can look
                // up the owner once the faces exist.
                e.m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
                e.m_flags = zvaiNavMesh::EDGE_ORIGINAL;
                e.m_paddingByte = 0;
                e.m_userEdgeCost.setBits(0);
            }
            edge += n;
        }
        return ZV_SUCCESS;
    }
} // namespace

zvResult zvaiNavMeshGenerationUtils::createNavMesh(zvArray<zvVector4f>& vertices, zvArray<zvInt32>& tris,
                                                   zvArray<zvInt32>& trisPerFace, zvArray<zvInt32>& triConnectivity,
                                                   const zvArray<zvInt32>& faceData, const zvGeometry& geometry,
                                                   const zvaiCarverTree& carverTree,
                                                   const zvaiNavMeshGenerationSettings& settings, zvaiNavMesh& navMesh)
{
    // Materials come from the input geometry through faceData, so no per-triangle array is passed.
    return createNavMeshInternal(vertices, tris, trisPerFace, triConnectivity, ZV_NULL, &faceData, &geometry,
                                 carverTree, settings, navMesh);
}

zvResult zvaiNavMeshGenerationUtils::createNavMeshFromTriangleMaterials(
    zvArray<zvVector4f>& vertices, zvArray<zvInt32>& tris, zvArray<zvInt32>& trisPerFace,
    zvArray<zvInt32>& triConnectivity, zvArray<zvInt32>& perTriangleData, const zvaiCarverTree& carverTree,
    const zvaiNavMeshGenerationSettings& settings, zvaiNavMesh& navMesh)
{
    // Materials come straight from perTriangleData, which is handed on to removeTriangles so that
    // it stays aligned with the triangles.
    return createNavMeshInternal(vertices, tris, trisPerFace, triConnectivity, &perTriangleData, ZV_NULL, ZV_NULL,
                                 carverTree, settings, navMesh);
}

// Needs either perTriangleData or both faceData and geometry; the latter two are dereferenced
// without a check when the first is null. The triangle arrays are edited in place, so the caller's
// copies change even if a later step fails.
zvResult
zvaiNavMeshGenerationUtils::createNavMeshInternal(zvArray<zvVector4f>& vertices, zvArray<zvInt32>& tris,
                                                  zvArray<zvInt32>& trisPerFace, zvArray<zvInt32>& triConnectivity,
                                                  zvArray<zvInt32>* perTriangleData, const zvArray<zvInt32>* faceData,
                                                  const zvGeometry* geometry, const zvaiCarverTree& carverTree,
                                                  const zvaiNavMeshGenerationSettings& settings, zvaiNavMesh& navMesh)
{
    // Success without touching the mesh; the vertices are not swapped in either.
    if (tris.isEmpty())
    {
        return ZV_SUCCESS;
    }
    ZV_ASSERT(0x4E2B7D04, tris.getSize() == triConnectivity.getSize(), "tris.getSize() == triConnectivity.getSize()");

    {
        // A repeated triangle would give its edges extra users, and calcTriangleOpposites links an
        // edge only when it has exactly two, so real neighbours would lose their connection.
        zvBitField duplicates;
        if (flagDuplicates(tris, duplicates).isFailure())
        {
            return ZV_FAILURE;
        }
        removeTriangles(duplicates, tris, triConnectivity, trisPerFace, perTriangleData, ZV_NULL);
    }
    // Counted after the removal, which may have shortened tris.
    const int numTris = tris.getSize() / 3;

    zvArray<zvInt32> oppBase;
    if (oppBase.reserve(3 * numTris).isFailure())
    {
        return ZV_FAILURE;
    }
    oppBase.setSize(3 * numTris);

    // Whatever fails below, the mesh goes back to what it held.
    const int facesAtEntry = navMesh.getNumFaces();
    const int edgesAtEntry = navMesh.getNumEdges();
    // Needed from here on because groups are appended one by one, and an error in a later group
    // must also undo the earlier ones. The returns above can do without it, as the mesh is still
    // unchanged there.
    auto fail = [&]()
    {
        navMesh.setNumFaces(facesAtEntry);
        navMesh.truncateEdges(edgesAtEntry);
        return ZV_FAILURE;
    };

    // Declared outside the loop so that the groups share their allocations; the contents are
    // rewritten for each group.
    GroupArrays work;
    HertelMehlhornStorage storage;
    int first = 0;
    for (int j = 0; j < trisPerFace.getSize(); j++)
    {
        const int T = trisPerFace[j];
        // An empty group has no triangles to step over, so first stays put, while j still advances
        // and keeps the faceData lookup aligned. Sizes 2, 0, 3 make the third group start at
        // triangle 2, index 6 in tris.
        if (T <= 0)
        {
            continue;
        }
        const zvInt32* groupTris = &tris[3 * first];
        const zvInt32* groupConn = &triConnectivity[3 * first];
        zvInt32* opp = &oppBase[3 * first];
        if (calcTriangleOpposites(groupTris, 3 * T, opp).isFailure())
        {
            return fail();
        }
        for (int e = 0; e < 3 * T; e++)
        {
            // A connectivity value of 1 cuts the link across this edge, so no merge crosses it and
            // it ends up without an opposite. Both directions must go, since mergePieces writes
            // through a neighbour's key and expects that neighbour to point back.
            if (groupConn[e] == 1)
            {
                const int o = opp[e];
                opp[e] = -1;
                if (o != -1)
                {
                    opp[o] = -1;
                }
            }
        }

        if (work.reserve(T).isFailure())
        {
            return fail();
        }
        // Materials are settled per triangle before merging, because hertelMehlhornFace joins only
        // pieces whose materials match.
        for (int k = 0; k < T; k++)
        {
            const zvInt32* t = groupTris + 3 * k;
            zvVector4f centroid;
            centroid.setAdd(vertices[t[0]], vertices[t[1]]);
            centroid.add(vertices[t[2]]);
            centroid.mul(zvSimdReal(0.333333343f));
            int material;
            if (perTriangleData)
            {
                material = (*perTriangleData)[first + k];
            }
            else
            {
                // Entry j + 1 belongs to group j and is one-based: a value of 5 names input
                // triangle 4, and 0 names none. An index out of range falls back to material -1.
                const int inputTriangle = j + 1 < faceData->getSize() ? (*faceData)[j + 1] - 1 : -1;
                const bool known = inputTriangle >= 0 && inputTriangle < geometry->m_triangles.getSize();
                ZV_ASSERT(0x4E2B7D06, known, "Face data names no input triangle");
                material = known ? geometry->m_triangles[inputTriangle].m_material : -1;
            }
            zvResult query = ZV_SUCCESS;
            // The carver tree has the last word: it gets the centroid and the material found so
            // far, and its answer replaces that material.
            material = carverTree.getPainterMaterial(centroid, material, settings.m_painterOverlapCallback, query);
            if (query.isFailure())
            {
                return fail();
            }
            work.m_triMaterials[k] = material;
        }

        int numPolys = 0;
        // A negative threshold turns merging off and keeps the triangles. Zero still merges, but
        // accepts no corner that turns inward.
        const zvResult merged =
            settings.m_convexThreshold < 0.0f
                ? trianglesToPolygons(groupTris, work.m_triMaterials.begin(), opp, 3 * T, work.m_polyVertices.begin(),
                                      work.m_polyMaterials.begin(), work.m_opposites.begin(), work.m_counts.begin(),
                                      numPolys)
                : hertelMehlhornFace(vertices, groupTris, work.m_triMaterials.begin(), opp, 3 * T, settings,
                                     work.m_polyVertices.begin(), work.m_polyMaterials.begin(),
                                     work.m_opposites.begin(), work.m_counts.begin(), numPolys,
                                     groupNormal(vertices, groupTris), storage);
        if (merged.isFailure() || writeGroup(navMesh, work, numPolys, numTris).isFailure())
        {
            return fail();
        }
        // Moves past this group; skipping it would make the next group read this one's triangles.
        first += T;
    }

    // Opposite faces, over the mesh's earlier faces too; edges into other sections are left alone.
    for (int f = 0; f < navMesh.getNumFaces(); f++)
    {
        const zvaiNavMesh::Face& face = navMesh.m_faces[f];
        ZV_ASSERT(0x4E2B7D05, f >= 0 && f < int(ZVAI_MAX_NUM_FACES), "idx >= 0 && idx < (int) ZVAI_MAX_NUM_EDGES");
        for (int e = face.m_startEdgeIndex; e < face.m_startEdgeIndex + face.m_numEdges; e++)
        {
            const zvaiNavMesh::Edge& edge = navMesh.m_edges[e];
            // Each edge writes its own face into its partner, so a linked pair fills in both
            // sides: if edges 1 and 3 are opposites, face 0 holding edge 1 is stored in edge 3,
            // and the owner of edge 3 is stored in edge 1.
            if (edge.hasOpposite() && !edge.isExternal())
            {
                navMesh.m_edges[edge.getOppositeEdgeIndex()].m_oppositeFace = zvaiPackedKey(f);
            }
        }
    }
    // Edge vertex numbers were written without an offset, so if the mesh already had faces, this
    // array must also contain their vertices at the same indices. The caller is left with the
    // mesh's former vertices.
    navMesh.m_vertices.swap(vertices);
    return ZV_SUCCESS;
}

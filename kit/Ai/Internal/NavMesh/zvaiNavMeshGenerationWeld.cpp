/*
 * Welds mesh vertices and repairs the faces that collapse as a result. weldExact only computes a
 * remap for bitwise hashed, equal positions, while mergeVertices works within a tolerance and
 * rewrites the mesh itself. For each face it calls rebuildFaceEdges, which drops collapsed edges
 * and uses calcLoopAreaSquared to choose a loop when the outline touches itself. It then renumbers
 * the opposite-edge links and removes faces left with fewer than two edges. Two-edge and zero-area
 * faces can survive that, and removeDegenerateFaces is the separate pass that takes them out.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/GeometryUtilities/Mesh/Utils/FindClosestPositionUtil/zvFindClosestPositionUtil.h>

#include <bit>
#include <cmath>

namespace
{
    typedef zvaiNavMesh::Edge Edge;

    // Pairs a position hash with the vertex's index in the input array, so the original index is
    // still known after sorting by hash.
    struct HashedVertex
    {
        zvUint32 m_hash;
        int m_index;
    };

    // Works on the raw float bits. The product is formed in 64 bits, where a 32-bit value times
    // the 27-bit primes used below cannot overflow, and bits 16 to 47 of it become the hash.
    ZV_FORCE_INLINE zvUint32 hashPart(zvReal x, zvUint64 prime)
    {
        return zvUint32((zvUint64(std::bit_cast<zvUint32>(x)) * prime) >> 16);
    }

    // Exact comparison of x, y and z only; the fourth component is ignored. A NaN component never
    // compares equal, so such a vertex matches nothing.
    ZV_FORCE_INLINE bool samePosition(const zvVector4f& a, const zvVector4f& b)
    {
        return a.getComponent<0>() == b.getComponent<0>() && a.getComponent<1>() == b.getComponent<1>() &&
               a.getComponent<2>() == b.getComponent<2>();
    }

    /// A face's distinct start vertices with their counts; most faces fit the inline room.
    struct VertexCounts
    {
        struct Entry
        {
            int m_vertex;
            int m_count;
        };

        /// The vertex's count after adding one, or 0 when the list cannot grow.
        int add(int v)
        {
            for (int i = 0; i < m_entries.getSize(); ++i)
            {
                if (m_entries[i].m_vertex == v)
                {
                    return ++m_entries[i].m_count;
                }
            }
            // Growth is reserved first so that running out of memory shows up as a 0 return; a
            // successful call returns at least 1.
            if (m_entries.reserve(m_entries.getSize() + 1) != ZV_SUCCESS)
            {
                return 0;
            }
            m_entries.pushBack({v, 1});
            return 1;
        }

        zvInplaceArray<Entry, 32> m_entries;
    };

    /// Moves run [start, start + n) of both arrays to their front and cuts them to n.
    void keepRun(zvArray<Edge>& edges, zvArray<int>& oldIndices, int start, int n)
    {
        // Copying upwards from index 0 is correct even when the ranges overlap, because the
        // destination never lies ahead of the source.
        for (int i = 0; i < n; ++i)
        {
            edges[i] = edges[start + i];
            oldIndices[i] = oldIndices[start + i];
        }
        edges.setSize(n);
        oldIndices.setSize(n);
    }

    // For example, 1 2 3 4 5 rotated by 2 becomes 2 1 3 4 5, then 2 1 5 4 3, then 3 4 5 1 2.
    template <typename T> void rotateLeft(zvArray<T>& a, int by)
    {
        const int n = a.getSize();
        // Three reversals: no scratch storage.
        const auto reverse = [&a](int lo, int hi)
        {
            for (; lo < hi; ++lo, --hi)
            {
                const T t = a[lo];
                a[lo] = a[hi];
                a[hi] = t;
            }
        };
        reverse(0, by - 1);
        reverse(by, n - 1);
        reverse(0, n - 1);
    }
} // namespace

// Fills remapOut so that each vertex maps to one representative of its position, as an index into
// the input array; nothing is compacted. The representative is whichever duplicate comes first
// after the sort, not necessarily the lowest index: positions A, B, A give either 0 1 0 or 2 1 2.
zvResult zvaiNavMeshGenerationUtils::weldExact(const zvArrayBase<zvVector4f>& vertices, zvArray<int>& remapOut)
{
    const int n = vertices.getSize();
    zvArray<HashedVertex> hashed;
    zvArray<zvUint8> taken;
    if (hashed.reserveExactly(n) != ZV_SUCCESS || taken.reserveExactly(n) != ZV_SUCCESS ||
        remapOut.reserveExactly(n) != ZV_SUCCESS)
    {
        return ZV_FAILURE;
    }
    remapOut.setSize(n);
    taken.setSize(n);
    hashed.setSize(n);
    for (int i = 0; i < n; ++i)
    {
        const zvVector4f& v = vertices[i];
        hashed[i].m_hash = hashPart(v.getComponent<0>(), 73856093) ^ hashPart(v.getComponent<1>(), 19349663) ^
                           hashPart(v.getComponent<2>(), 83492791);
        hashed[i].m_index = i;
        taken[i] = 0;
    }
    zvAlgorithm::sort(hashed.begin(), n,
                      [](const HashedVertex& a, const HashedVertex& b) { return a.m_hash < b.m_hash; });
    // k and j are positions in the sorted list, and taken is indexed the same way, while remapOut
    // is indexed by original vertex. Mixing the two index spaces would corrupt the result.
    for (int k = 0; k < n; ++k)
    {
        if (taken[k])
        {
            continue;
        }
        const int i = hashed[k].m_index;
        remapOut[i] = i;
        // Equal hashes are adjacent after sorting, so the scan stops at the first different hash.
        // Different positions can share a hash, hence the real comparison inside, and unmatched
        // entries start their own group later.
        for (int j = k + 1; j < n && hashed[j].m_hash == hashed[k].m_hash; ++j)
        {
            if (!taken[j] && samePosition(vertices[hashed[j].m_index], vertices[i]))
            {
                remapOut[hashed[j].m_index] = i;
                taken[j] = 1;
            }
        }
    }
    return ZV_SUCCESS;
}

// Sums the cross products of each edge's end points. For a closed planar loop the sum has twice
// the area as its length, so the result is four times the squared area: a unit square gives a sum
// of length 2 and returns 4. That is enough for comparing loops and needs no square root.
zvSimdReal zvaiNavMeshGenerationUtils::calcLoopAreaSquared(int numEdges, const zvaiNavMesh::Edge* firstEdge,
                                                           const zvaiNavMesh& mesh)
{
    zvVector4f sum;
    sum.setZero();
    for (int i = 0; i < numEdges; ++i)
    {
        zvVector4f c;
        c.setCross(mesh.getVertex(firstEdge[i].m_a), mesh.getVertex(firstEdge[i].m_b));
        sum.add(c);
    }
    return sum.dot<3>(sum);
}

// Writes the face's edges with remapped vertices, plus the old index of each kept edge at the same
// position in oldEdgeIndicesOut. The mesh must already hold the merged vertices, since the area
// test looks up remapped indices in it. An empty output with success means that no usable loop was
// left.
zvResult zvaiNavMeshGenerationUtils::rebuildFaceEdges(const zvaiNavMesh& mesh, int face, const zvArrayBase<int>& remap,
                                                      zvArray<zvaiNavMesh::Edge>& edgesOut,
                                                      zvArray<int>& oldEdgeIndicesOut)
{
    edgesOut.clear();
    oldEdgeIndicesOut.clear();
    const zvaiNavMesh::Face& f = mesh.getFace(face);
    if (edgesOut.reserve(f.m_numEdges) != ZV_SUCCESS || oldEdgeIndicesOut.reserve(f.m_numEdges) != ZV_SUCCESS)
    {
        return ZV_FAILURE;
    }
    VertexCounts counts;
    int repeats = 0;
    int repeatedVertex = -1;
    for (int j = f.m_startEdgeIndex; j < f.endEdgeIndex(); ++j)
    {
        Edge e = mesh.getEdge(j);
        e.m_a = remap[e.m_a];
        e.m_b = remap[e.m_b];
        // Both ends merged into one vertex, so the edge has no length left; dropping it keeps the
        // loop connected.
        if (e.m_a == e.m_b)
        {
            continue;
        }
        const int count = counts.add(e.m_a);
        if (count == 0)
        {
            return ZV_FAILURE;
        }
        if (count >= 2)
        {
            repeatedVertex = e.m_a;
            ++repeats;
        }
        edgesOut.pushBack(e);
        oldEdgeIndicesOut.pushBack(j);
    }
    if (repeats == 0)
    {
        return ZV_SUCCESS;
    }
    // Two repeats arise from two vertices visited twice or from one visited three times. Neither
    // is untangled: the face comes back empty.
    if (repeats > 1)
    {
        edgesOut.clear();
        oldEdgeIndicesOut.clear();
        return ZV_SUCCESS;
    }
    // Pinched at one vertex: two or more loops meet there; the one with the largest area stays.
    int first = -1;
    for (int i = 0; i < edgesOut.getSize() && first < 0; ++i)
    {
        first = edgesOut[i].m_a == repeatedVertex ? i : -1;
    }
    ZV_ASSERT(0x424324, first >= 0, "vertexIndex >= 0");
    // Starting the list at the repeated vertex keeps a loop from wrapping past the end. Start
    // vertices 5 7 9 7 8 with 7 repeated become 7 9 7 8 5, which splits into the runs 7 9 and 7 8
    // 5. Both arrays rotate together to stay parallel.
    if (first > 0)
    {
        rotateLeft(edgesOut, first);
        rotateLeft(oldEdgeIndicesOut, first);
    }
    // Starts below zero so that even a loop of zero area can be chosen. A NaN area fails the
    // comparison and is never picked.
    zvReal best = -1.0f;
    int bestStart = -1, bestLength = 0;
    const int n = edgesOut.getSize();
    for (int start = 0; start < n;)
    {
        int end = start + 1;
        while (end < n && edgesOut[end].m_a != repeatedVertex)
        {
            ++end;
        }
        if (end - start >= 2)
        {
            const zvReal area = calcLoopAreaSquared(end - start, edgesOut.begin() + start, mesh).getReal();
            if (area > best)
            {
                best = area;
                bestStart = start;
                bestLength = end - start;
            }
        }
        start = end;
    }
    if (bestStart < 0)
    {
        edgesOut.clear();
        oldEdgeIndicesOut.clear();
        return ZV_SUCCESS;
    }
    keepRun(edgesOut, oldEdgeIndicesOut, bestStart, bestLength);
    return ZV_SUCCESS;
}

// Merges vertices that the grid finds within tolerance and rebuilds faces, edges and edge data to
// match. A merged vertex takes the position of the first one stored for it, not an average, so the
// result depends on vertex order.
zvResult zvaiNavMeshGenerationUtils::mergeVertices(zvaiNavMesh& mesh, zvReal tolerance)
{
    const int numVertices = mesh.getNumVertices();
    const int numEdges = mesh.getNumEdges();
    const int stride = mesh.m_edgeDataStriding;
    // Everything is built aside and swapped in only once nothing can fail any more, so an
    // allocation failure leaves the mesh as it was.
    zvArray<zvVector4f> scratch;
    zvArray<zvVector4f> newVertices;
    zvArray<int> remap;
    zvArray<int> newIndexOfOld;
    zvArray<zvaiNavMesh::Face> newFaces;
    zvArray<Edge> newEdges;
    zvArray<zvaiNavMesh::EdgeData> newEdgeData;
    zvArray<int> toRemove;
    zvArray<Edge> loop;
    zvArray<int> loopOld;
    if (scratch.reserveExactly(numVertices) != ZV_SUCCESS || newVertices.reserve(numVertices) != ZV_SUCCESS ||
        remap.reserveExactly(numVertices) != ZV_SUCCESS || newIndexOfOld.reserveExactly(numEdges) != ZV_SUCCESS ||
        newFaces.reserveExactly(mesh.getNumFaces()) != ZV_SUCCESS || newEdges.reserve(numEdges) != ZV_SUCCESS ||
        newEdgeData.reserve(numEdges * stride) != ZV_SUCCESS)
    {
        return ZV_FAILURE;
    }
    remap.setSize(numVertices);
    {
        zvVector4f grow;
        grow.setAll(0.1f);
        zvAabb box;
        zvaiNavMeshUtils::recalcMeshAabb(mesh, grow, box);
        zvFindClosestPositionUtil grid;
        grid.setPositionsBuffer(scratch.begin(), numVertices);
        grid.start(box, tolerance);
        for (int v = 0; v < numVertices; ++v)
        {
            // Only vertices already stored are searched. If vertex 1 merges into vertex 0 it is
            // never stored, so vertex 2 is compared with vertex 0 and not with vertex 1.
            int index = grid.findClosest(mesh.getVertex(v));
            if (index < 0)
            {
                zvResult added = ZV_SUCCESS;
                index = grid.addPoint(mesh.getVertex(v), &added);
                if (added != ZV_SUCCESS)
                {
                    return ZV_FAILURE;
                }
                // The grid and newVertices must grow in step, because the grid's index is used
                // directly as the new vertex index.
                ZV_ASSERT(0x234234, index == newVertices.getSize(), "index == dstVertices.getSize()");
                newVertices.pushBack(mesh.getVertex(v));
            }
            remap[v] = index;
        }
    }

    // The loops are rebuilt over the merged positions; the old ones come back on failure.
    mesh.m_vertices.swap(newVertices);
    const auto fail = [&mesh, &newVertices]()
    {
        mesh.m_vertices.swap(newVertices);
        return zvResult(ZV_FAILURE);
    };
    newIndexOfOld.setSize(numEdges);
    for (int e = 0; e < numEdges; ++e)
    {
        newIndexOfOld[e] = -1;
    }
    for (int f = 0; f < mesh.getNumFaces(); ++f)
    {
        if (rebuildFaceEdges(mesh, f, remap, loop, loopOld) != ZV_SUCCESS)
        {
            return fail();
        }
        zvaiNavMesh::Face face = mesh.getFace(f);
        const int n = loop.getSize();
        ZV_ASSERT(0x7F73F810, n == zvInt16(n), "newNumEdges == (zvInt16) newNumEdges");
        // Every face gets an entry, even an empty one, so face indices stay unchanged and the
        // copied m_oppositeFace values remain right until removeFaces runs.
        face.m_startEdgeIndex = n == 0 ? -1 : newEdges.getSize();
        face.m_numEdges = zvInt16(n);
        if (newEdges.reserve(newEdges.getSize() + n) != ZV_SUCCESS ||
            newEdgeData.reserve(newEdgeData.getSize() + n * stride) != ZV_SUCCESS)
        {
            return fail();
        }
        for (int i = 0; i < n; ++i)
        {
            newIndexOfOld[loopOld[i]] = newEdges.getSize();
            newEdges.pushBack(loop[i]);
            for (int w = 0; w < stride; ++w)
            {
                newEdgeData.pushBack(mesh.m_edgeData[loopOld[i] * stride + w]);
            }
        }
        newFaces.pushBack(face);
        if (n <= 1)
        {
            if (toRemove.reserve(toRemove.getSize() + 1) != ZV_SUCCESS)
            {
                return fail();
            }
            toRemove.pushBack(f);
        }
    }
    for (Edge& e : newEdges)
    {
        if (e.m_oppositeEdge == ZVAI_INVALID_PACKED_KEY)
        {
            continue;
        }
        // The low bits of the key hold the edge index. If old edge 2 was dropped, the table reads
        // 0 1 -1 2 3: a link to edge 4 becomes 3, and a link to edge 2 turns into a boundary. This
        // needs the complete table, so it runs after all faces are rebuilt.
        const int idx = newIndexOfOld[int(e.m_oppositeEdge & (ZVAI_MAX_NUM_EDGES - 1))];
        if (idx < 0)
        {
            e.m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
            e.m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
            continue;
        }
        ZV_ASSERT(0x59640C0C, idx < (int)ZVAI_MAX_NUM_EDGES, "idx >= 0 && idx < (int) ZVAI_MAX_NUM_EDGES");
        e.m_oppositeEdge = zvUint32(idx);
    }

    mesh.m_faces.swap(newFaces);
    mesh.m_edges.swap(newEdges);
    mesh.m_edgeData.swap(newEdgeData);
    if (toRemove.getSize() == 0)
    {
        return ZV_SUCCESS;
    }
    if (zvaiNavMeshUtils::removeFaces(mesh, toRemove, true) != ZV_SUCCESS)
    {
        // The removal leaves the mesh as it was: put the old arrays back.
        mesh.m_vertices.swap(newVertices);
        mesh.m_faces.swap(newFaces);
        mesh.m_edges.swap(newEdges);
        mesh.m_edgeData.swap(newEdgeData);
        return ZV_FAILURE;
    }
    return ZV_SUCCESS;
}

// Removes faces with fewer than three edges and faces whose computed area is zero or NaN. Indices
// are gathered first and removed in one call, so the scan never runs over a changing mesh, and a
// failed reservation leaves it untouched.
zvResult zvaiNavMeshGenerationUtils::removeDegenerateFaces(zvaiNavMesh& mesh)
{
    zvArray<int> toRemove;
    for (int f = 0; f < mesh.getNumFaces(); ++f)
    {
        bool degenerate = mesh.getFace(f).m_numEdges < 3;
        if (!degenerate)
        {
            zvVector4f normal;
            const zvReal area = zvaiNavMeshUtils::calcFaceNormal(mesh, f, normal).getReal();
            // NaN compares unequal to zero, so it needs its own test.
            degenerate = !(area != 0.0f) || std::isnan(area);
        }
        if (degenerate)
        {
            if (toRemove.reserve(toRemove.getSize() + 1) != ZV_SUCCESS)
            {
                return ZV_FAILURE;
            }
            toRemove.pushBack(f);
        }
    }
    return toRemove.getSize() == 0 ? zvResult(ZV_SUCCESS) : zvaiNavMeshUtils::removeFaces(mesh, toRemove, true);
}

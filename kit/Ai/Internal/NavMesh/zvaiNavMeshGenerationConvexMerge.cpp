/*
 * Turns a group of triangles into polygons, either by joining neighbours while the result stays
 * convex within a tolerance or by copying them unchanged. calcTriangleOpposites first pairs the
 * edges by slot, and hertelMehlhornFace turns those slots into packed (piece, edge) keys. A piece
 * is two parallel arrays in the caller's storage, where entry k holds a vertex and the neighbour
 * across the edge leaving it. mergePieces folds one piece into another, repairs the neighbours'
 * keys and leaves the absorbed piece empty, so piece numbers stay fixed. The surviving pieces are
 * finally packed and their keys become flat edge indices.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include <Ai/Internal/NavMesh/zvaiNavMeshGenTriangulator.h>
#include <Common/Base/Algorithm/Sort/zvSort.h>

#include <cmath>

namespace
{
    typedef zvaiNavMeshGenerationUtils Utils;

    // Reads back as piece -1, edge -1, so no key built from non-negative indices can equal it.
    const zvUint64 NO_NEIGHBOUR = ~zvUint64(0);

    ZV_FORCE_INLINE zvUint64 makeKey(int piece, int edge)
    {
        // Going through zvUint32 keeps a sign from spreading into the other half; piece 2, edge 1
        // gives 0x0000000200000001.
        return (zvUint64(zvUint32(piece)) << 32) | zvUint32(edge);
    }
    ZV_FORCE_INLINE int keyPiece(zvUint64 key)
    {
        return zvInt32(key >> 32);
    }
    ZV_FORCE_INLINE int keyEdge(zvUint64 key)
    {
        return zvInt32(zvUint32(key));
    }

    // One triangle edge with its ends ordered by size, so that 1-2 and 2-1 compare equal; m_slot
    // is its position in the triangle list.
    struct EdgeRecord
    {
        zvInt32 m_larger;
        zvInt32 m_smaller;
        zvInt32 m_slot;
    };

    struct Point2
    {
        zvReal u, v;
    };

    /// The signed major axis of the normal (0..2 positive, 3..5 negative; ties: the highest axis).
    int projectionAxis(const zvVector4f& n)
    {
        int axis = 0;
        for (int a = 1; a < 3; a++)
        {
            if (std::fabs(n.getComponent(a)) >= std::fabs(n.getComponent(axis)))
            {
                axis = a;
            }
        }
        // A zero normal ties on all three components and yields 2, while (0, -1, 0) yields 4.
        return n.getComponent(axis) < 0.0f ? axis + 3 : axis;
    }

    Point2 project(const zvArrayBase<zvVector4f>& vertices, int index, int axis)
    {
        Point2 p;
        zvaiProjectToAxisPlane(vertices.begin(), index, axis, p.u, p.v);
        return p;
    }

    ZV_FORCE_INLINE zvReal cross(Point2 a, Point2 b)
    {
        return a.u * b.v - a.v * b.u;
    }
    ZV_FORCE_INLINE zvReal dot(Point2 a, Point2 b)
    {
        return a.u * b.u + a.v * b.v;
    }
    ZV_FORCE_INLINE Point2 minus(Point2 a, Point2 b)
    {
        return {a.u - b.u, a.v - b.v};
    }

    /// The corner at v between p (before) and n (after) on a counter-clockwise boundary.
    bool cornerPasses(Point2 p, Point2 v, Point2 n, zvReal threshold, zvReal cosTol)
    {
        // Twice the signed area of p, v, n: positive for a left turn, zero when the three lie on
        // one line.
        const zvReal c = cross(minus(v, p), minus(n, p));
        const Point2 toN = minus(n, v);
        const Point2 toP = minus(p, v);
        const zvReal d = dot(toN, toP);
        // A spike folded back on itself has c == 0 with a positive dot and must fail here; a
        // straight corner also has c == 0, but with a negative dot, and passes below.
        if (d > 0.0f)
        {
            // Under 90 degrees: only a proper left turn.
            return c > 0.0f;
        }
        if (c >= 0.0f)
        {
            return true;
        }
        if (threshold == 0.0f)
        {
            return false;
        }
        const zvReal lengths = std::sqrt(dot(toN, toN)) * std::sqrt(dot(toP, toP));
        // The quotient is the cosine of the angle between the two arms, near -1 when almost
        // straight. With cosTol 0.985, a corner bent inward by 5 degrees gives -0.996 and passes,
        // one bent by 15 degrees gives -0.966 and fails.
        return d / lengths < -cosTol;
    }

    ZV_FORCE_INLINE int wrap(int i, int n)
    {
        // The second modulo brings negative indices back into range: i = -1 with n = 3 gives 2. n
        // must not be zero.
        return ((i % n) + n) % n;
    }

    /// Grows both arrays of a piece to hold at least n entries without reporting.
    bool reservePiece(zvArray<zvInt32>& vertices, zvArray<zvUint64>& keys, int n)
    {
        const int want = zvMax2(n, 3);
        return vertices.reserve(want).isSuccess() && keys.reserve(want).isSuccess();
    }

    /// Merges piece b into piece a across a's edge j (b's edge bj); false when storage ran out.
    bool mergePieces(Utils::HertelMehlhornStorage& s, int a, int j, int b, int bj)
    {
        zvArray<zvInt32>& va = s.m_convexPieces[a];
        zvArray<zvUint64>& ka = s.m_sharedEdges[a];
        const zvArray<zvInt32>& vb = s.m_convexPieces[b];
        const zvArray<zvUint64>& kb = s.m_sharedEdges[b];
        const int nb = vb.getSize();
        // Room for B's nb - 2 new vertices is made in both arrays before either is edited, so a
        // failure here leaves the two pieces' contents and their neighbours' keys as they were.
        if (!reservePiece(va, ka, va.getSize() + nb - 2))
        {
            return false;
        }
        // The two copies of the shared edge run in opposite directions, so va[j] is also vb[bj +
        // 1] and takes over the edge leaving it. With a = [0, 1, 2], j = 1 and b = [2, 1, 3], bj =
        // 0, the loop then inserts only vertex 3 and gives [0, 1, 3, 2].
        ka[j] = kb[wrap(bj + 1, nb)];
        int at = j + 1;
        for (int l = wrap(bj + 2, nb); l != bj; l = wrap(l + 1, nb), at++)
        {
            va.insertAt(at, vb[l]);
            ka.insertAt(at, kb[l]);
        }
        // An edge still naming A or B now lies between parts of the same piece and has no outside
        // neighbour. Going backwards keeps a removal from shifting entries not yet visited.
        for (int e = va.getSize() - 1; e >= 0; e--)
        {
            const int named = ka[e] == NO_NEIGHBOUR ? -1 : keyPiece(ka[e]);
            if (named == b || named == a)
            {
                va.removeAtAndCopy(e);
                ka.removeAtAndCopy(e);
            }
        }
        if (va.getSize() == 2)
        {
            va.clear();
            ka.clear();
        }
        // Insertions moved A's later edges and B's edges changed owner, so the neighbours' back
        // links are rewritten with A's final indices. This relies on links being mutual, and it
        // must follow the removals above, which shift indices again.
        for (int e = 0; e < ka.getSize(); e++)
        {
            if (ka[e] != NO_NEIGHBOUR)
            {
                const int d = keyPiece(ka[e]);
                ZV_ASSERT(0x2F1C6A01, d != a, "oppPoly != polyA");
                s.m_sharedEdges[d][keyEdge(ka[e])] = makeKey(a, e);
            }
        }
        // B's edges all moved into A: no neighbour of A may still name B.
        for (zvUint64 key : ka)
        {
            if (key == NO_NEIGHBOUR)
            {
                continue;
            }
            for (zvUint64 other : s.m_sharedEdges[keyPiece(key)])
            {
                ZV_ASSERT(0x2F1C6A02, other == NO_NEIGHBOUR || keyPiece(other) != b,
                          "zvInt32(sharedEdgeKey >> 32) != polyB");
            }
        }
        // An empty piece marks a triangle that was absorbed; its slot stays so that keys naming
        // other pieces remain valid.
        s.m_convexPieces[b].clear();
        s.m_sharedEdges[b].clear();
        return true;
    }
} // namespace

int zvaiNavMeshGenerationUtils::countSharedVertices(const zvArrayBase<zvInt32>& a, const zvArrayBase<zvInt32>& b)
{
    int n = 0;
    for (zvInt32 x : a)
    {
        // Counts entries of a, so a vertex listed twice in a counts twice.
        n += b.indexOf(x) >= 0 ? 1 : 0;
    }
    return n;
}

zvResult zvaiNavMeshGenerationUtils::calcTriangleOpposites(const zvInt32* tris, int numTriEdges, zvInt32* oppBase)
{
    for (int e = 0; e < numTriEdges; e++)
    {
        oppBase[e] = -1;
    }
    if (numTriEdges <= 3)
    {
        return ZV_SUCCESS;
    }
    zvArray<EdgeRecord> records;
    if (records.reserve(numTriEdges + 1).isFailure())
    {
        return ZV_FAILURE;
    }
    for (int e = 0; e < numTriEdges; e++)
    {
        const int t = e / 3;
        const zvInt32 a = tris[e];
        // Wraps within the triangle: slot 5 belongs to triangle 1, and its edge ends at the vertex
        // in slot 3.
        const zvInt32 b = tris[3 * t + (e - 3 * t + 1) % 3];
        ZV_ASSERT(0x2F1C6A03, a != b, "Degenerate Edge");
        records.pushBackUnchecked(EdgeRecord{zvMax2(a, b), zvMin2(a, b), e});
    }
    // The sentinel stops the run scan below at the end of the array without a bounds check. It is
    // left out of the sort to stay last, and it matches no real edge as long as vertex indices are
    // not negative.
    records.pushBackUnchecked(EdgeRecord{-1, -1, -1});
    zvAlgorithm::sort(records.begin(), numTriEdges,
                      [](const EdgeRecord& x, const EdgeRecord& y)
                      { return x.m_smaller != y.m_smaller ? x.m_smaller < y.m_smaller : x.m_larger < y.m_larger; });
    for (int i = 0; i < numTriEdges;)
    {
        int end = i + 1;
        while (records[end].m_larger == records[i].m_larger && records[end].m_smaller == records[i].m_smaller)
        {
            end++;
        }
        // Only an edge used exactly twice is linked; a border edge, or one shared by three or more
        // triangles, keeps -1. For triangles (0, 1, 2) and (2, 1, 3), slots 1 and 3 become each
        // other's opposite.
        if (end - i == 2)
        {
            oppBase[records[i].m_slot] = records[i + 1].m_slot;
            oppBase[records[i + 1].m_slot] = records[i].m_slot;
        }
        i = end;
    }
    return ZV_SUCCESS;
}

zvResult zvaiNavMeshGenerationUtils::trianglesToPolygons(const zvInt32* tris, const zvInt32* triMaterials,
                                                         const zvInt32* oppBase, int numTriEdges,
                                                         zvInt32* polyVerticesOut, zvInt32* polyMaterialsOut,
                                                         zvInt32* oppositesOut, zvInt32* vertexCountsOut,
                                                         int& numPolysOut)
{
    const int numTris = numTriEdges / 3;
    // Polygon t starts at edge 3 * t, so the slots in oppBase already are polygon edge indices.
    for (int e = 0; e < numTriEdges; e++)
    {
        polyVerticesOut[e] = tris[e];
        oppositesOut[e] = oppBase[e];
    }
    for (int t = 0; t < numTris; t++)
    {
        polyMaterialsOut[t] = triMaterials[t];
        vertexCountsOut[t] = 3;
    }
    numPolysOut = numTris;
    return ZV_SUCCESS;
}

zvResult zvaiNavMeshGenerationUtils::hertelMehlhornFace(const zvArrayBase<zvVector4f>& vertices, const zvInt32* tris,
                                                        const zvInt32* triMaterials, const zvInt32* oppBase,
                                                        int numTriEdges, const zvaiNavMeshGenerationSettings& settings,
                                                        zvInt32* polyVerticesOut, zvInt32* polyMaterialsOut,
                                                        zvInt32* oppositesOut, zvInt32* vertexCountsOut,
                                                        int& numPolysOut, const zvVector4f& normal,
                                                        HertelMehlhornStorage& storage)
{
    numPolysOut = 0;
    const zvReal threshold = std::fabs(settings.m_convexThreshold);
    const zvReal cosTol = std::cos(threshold * 0.017453292f);
    const int axis = projectionAxis(normal);
    const int numTris = numTriEdges / 3;

    // Pieces start as the triangles.
    zvArray<zvArray<zvInt32>>& pieces = storage.m_convexPieces;
    zvArray<zvArray<zvUint64>>& keys = storage.m_sharedEdges;
    if (pieces.reserve(numTris).isFailure() || keys.reserve(numTris).isFailure())
    {
        return ZV_FAILURE;
    }
    pieces.setSize(numTris);
    keys.setSize(numTris);
    for (int t = 0; t < numTris; t++)
    {
        if (!reservePiece(pieces[t], keys[t], 3))
        {
            return ZV_FAILURE;
        }
        // The storage is reused from group to group, so a piece may still hold an earlier group's
        // polygon.
        pieces[t].clear();
        keys[t].clear();
        for (int k = 0; k < 3; k++)
        {
            const zvInt32 o = oppBase[3 * t + k];
            pieces[t].pushBackUnchecked(tris[3 * t + k]);
            // Opposite slot 7 is edge 1 of triangle 2.
            keys[t].pushBackUnchecked(o < 0 ? NO_NEIGHBOUR : makeKey(o / 3, o % 3));
        }
    }

    // After a merge, slot j holds an edge taken from B that the inner loop steps past, and a grown
    // piece may allow or block other merges, so sweeps repeat until one changes nothing. Each
    // merge empties a piece, which bounds the number of sweeps.
    for (bool merged = true; merged;)
    {
        merged = false;
        for (int a = 0; a < numTris; a++)
        {
            for (int j = 0; j < pieces[a].getSize(); j++)
            {
                const zvUint64 key = keys[a][j];
                if (key == NO_NEIGHBOUR)
                {
                    continue;
                }
                const int b = keyPiece(key);
                const int bj = keyEdge(key);
                const zvArray<zvInt32>& pa = pieces[a];
                const zvArray<zvInt32>& pb = pieces[b];
                const int na = pa.getSize();
                const int nb = pb.getSize();
                // The merged polygon must have fewer edges than the setting: two triangles make 4,
                // so a limit of 4 forbids even that. Sharing more than the two ends of the common
                // edge would make the joined outline visit a vertex twice.
                if (na == 0 || nb == 0 || na + nb - 2 >= settings.m_maxNumEdgesPerFace ||
                    countSharedVertices(pa, pb) != 2 || triMaterials[a] != triMaterials[b])
                {
                    continue;
                }
                // Joining changes just the corners at the two ends of the shared edge, so only
                // these are tested. At v1 the outline arrives from A and leaves along B, and at v2
                // it arrives from B and leaves along A.
                const Point2 v1 = project(vertices, pa[j], axis);
                const Point2 p1 = project(vertices, pa[wrap(j - 1, na)], axis);
                const Point2 n1 = project(vertices, pb[wrap(bj + 2, nb)], axis);
                const Point2 v2 = project(vertices, pa[wrap(j + 1, na)], axis);
                const Point2 p2 = project(vertices, pb[wrap(bj - 1, nb)], axis);
                const Point2 n2 = project(vertices, pa[wrap(j + 2, na)], axis);
                if (!cornerPasses(p1, v1, n1, threshold, cosTol) || !cornerPasses(p2, v2, n2, threshold, cosTol))
                {
                    continue;
                }
                if (!mergePieces(storage, a, j, b, bj))
                {
                    return ZV_FAILURE;
                }
                merged = true;
            }
        }
    }

    if (storage.m_edgeBase.reserve(numTris).isFailure())
    {
        return ZV_FAILURE;
    }
    storage.m_edgeBase.setSize(numTris);
    int written = 0;
    for (int p = 0; p < numTris; p++)
    {
        // Start offsets are gathered for the whole group first, because a key can name a piece
        // that is written later. Sizes 4, 0, 3 give offsets 0, 4, 4, so key (2, 1) becomes edge 5.
        storage.m_edgeBase[p] = written;
        const int n = pieces[p].getSize();
        if (n == 0)
        {
            continue;
        }
        ZV_ASSERT(0x2F1C6A04, n >= 3, "numVerts >=3");
        for (int k = 0; k < n; k++)
        {
            polyVerticesOut[written + k] = pieces[p][k];
        }
        written += n;
        vertexCountsOut[numPolysOut] = n;
        // A piece keeps the material of the triangle it started as; merged pieces share it.
        polyMaterialsOut[numPolysOut] = triMaterials[p];
        numPolysOut++;
    }
    int e = 0;
    // Visits pieces in the same order as the vertex loop, so e stays in step with polyVerticesOut;
    // absorbed pieces have no keys and add nothing.
    for (int p = 0; p < numTris; p++)
    {
        for (zvUint64 key : keys[p])
        {
            oppositesOut[e++] = key == NO_NEIGHBOUR ? -1 : storage.m_edgeBase[keyPiece(key)] + keyEdge(key);
        }
    }
    return ZV_SUCCESS;
}

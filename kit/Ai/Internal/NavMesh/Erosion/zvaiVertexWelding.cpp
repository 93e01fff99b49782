/*
 * Joins mesh vertices and cutter points by union-find, moves each group to its mean, and compacts
 * the mesh once edges or faces have degenerated. Vertex welding groups, averages, snaps and writes
 * back positions, then flags the edges without length and hands them to the edge collapse. That
 * collapse rebuilds the edge arrays while opposite keys keep their old numbering, and renumbers
 * them in one last pass. The cutter weld shares the grouping and averaging helpers but takes its
 * pairs from a spatial search instead of from edges.
 */
#include <Ai/Internal/NavMesh/Erosion/zvaiVertexWelding.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>

#include <Common/Base/Algorithm/UnionFind/zvUnionFind.h>
#include <Common/Base/Container/LocalArray/zvLocalBuffer.h>
#include <Common/GeometryUtilities/Mesh/Utils/FindClosestPositionUtil/zvFindClosestPositionUtil.h>

#include <cmath>
#include <cstring>

namespace
{
    typedef zvaiNavMesh::Face Face;
    typedef zvaiNavMesh::Edge Edge;
    typedef zvaiNavMesh::EdgeData EdgeData;
    typedef zvaiNavMesh::FaceData FaceData;

    // Using the maximum minus one as a mask relies on ZVAI_MAX_NUM_EDGES being a power of two.
    // Face keys go through the same two masks as edge keys.
    const zvUint32 KEY_INDEX_MASK = ZVAI_MAX_NUM_EDGES - 1;
    const zvUint32 KEY_SECTION_MASK = ~KEY_INDEX_MASK;

    // The two opposite keys are valid together or invalid together; code that changes one has to
    // change the other.
    ZV_FORCE_INLINE void checkEdgeInvariant(const Edge& e)
    {
        ZV_ASSERT(0x5D0E2A11,
                  (e.m_oppositeEdge == ZVAI_INVALID_PACKED_KEY) == (e.m_oppositeFace == ZVAI_INVALID_PACKED_KEY),
                  "(m_oppositeEdge == ZVAI_INVALID_PACKED_KEY) == (m_oppositeFace == ZVAI_INVALID_PACKED_KEY)");
    }

    // Clears both keys at once to keep the pair consistent. Flags, user-edge cost and edge data
    // stay as they were.
    ZV_FORCE_INLINE void makeBoundary(Edge& e)
    {
        e.m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
        e.m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
    }

    /// An internal opposite of edge e that lies inside the edge array.
    ZV_FORCE_INLINE bool hasLocalOpposite(const Edge& e, int numEdges)
    {
        return e.hasOpposite() && !e.isExternal() && e.getOppositeEdgeIndex() < numEdges;
    }

    /// The part of v across the up vector; all of v in 3-D mode.
    struct Flattener
    {
        // An up vector with zero x, y and z selects 3-D mode. Otherwise up must have unit length,
        // because horizontal() subtracts up * dot(up, v) without normalising: with up (0, 0, 1),
        // (3, 4, 5) becomes (3, 4, 0).
        explicit Flattener(const zvVector4f& up)
        {
            // With w cleared here, the subtraction in horizontal() leaves the w lane of its input
            // alone.
            m_up.setXYZ_0(up);
            m_planar = up.getComponent<0>() != 0.0f || up.getComponent<1>() != 0.0f || up.getComponent<2>() != 0.0f;
        }
        ZV_FORCE_INLINE zvVector4f horizontal(const zvVector4f& v) const
        {
            zvVector4f h = v;
            if (m_planar)
            {
                h.subMul(m_up, m_up.dot<3>(v));
            }
            return h;
        }
        zvVector4f m_up;
        bool m_planar;
    };

    /// Rewrites a packed key's index through remap, keeping its section bits; false when the key
    /// names an element that is gone or outside the old arrays.
    ZV_FORCE_INLINE bool remapKey(zvUint32& key, const zvLocalBuffer<int>& remap)
    {
        const int oldIndex = int(key & KEY_INDEX_MASK);
        const int idx = oldIndex < remap.getSize() ? remap[oldIndex] : -1;
        ZV_ASSERT(0x2F6C41B3, idx >= 0 && idx < int(ZVAI_MAX_NUM_EDGES), "idx >= 0 && idx < (int) ZVAI_MAX_NUM_EDGES");
        if (idx < 0 || idx >= int(ZVAI_MAX_NUM_EDGES))
        {
            return false;
        }
        key = (key & KEY_SECTION_MASK) | zvUint32(idx);
        return true;
    }

    /// Numbers the union-find's groups; false (reported) when their sizes cannot be stored.
    bool numberGroups(zvUnionFind& unionFind, zvArray<int>& groupSizes)
    {
        if (unionFind.assignGroups(groupSizes).isFailure())
        {
            ZV_ERROR(0x6B3D0E53, "Out of memory numbering the weld groups; nothing is moved");
            return false;
        }
        return true;
    }

    /// meansOut[g] = the mean of pointOf(i) over the members i of group g (parents holding groups).
    template <typename POINT_OF>
    void calcGroupMeans(const zvLocalBuffer<int>& parents, int n, const zvArray<int>& groupSizes, POINT_OF pointOf,
                        zvLocalBuffer<zvVector4f>& meansOut)
    {
        for (int g = 0; g < groupSizes.getSize(); g++)
        {
            meansOut[g].setZero();
        }
        for (int i = 0; i < n; i++)
        {
            meansOut[parents[i]].add(pointOf(i));
        }
        for (int g = 0; g < groupSizes.getSize(); g++)
        {
            zvVector4f inv;
            inv.setAll(1.0f / float(groupSizes[g]));
            meansOut[g].mul(inv);
        }
    }

    // A local buffer whose size differs from the requested one signals a failed allocation. A
    // request for zero elements passes.
    bool allocated(int have, int need)
    {
        if (have == need)
        {
            return true;
        }
        ZV_ERROR(0x6B3D0E52, "Out of memory for the vertex weld; the mesh is left as it was");
        return false;
    }
} // namespace

// Leaves m_a and m_b of dst alone. The edge collapse uses it to give a neighbour what the far side
// of a removed face carried, so the neighbour's own flags and cost are replaced too.
void zvaiVertexWelding::copyOppositeInfo(Edge& dst, const Edge& src)
{
    dst.m_oppositeEdge = src.m_oppositeEdge;
    dst.m_oppositeFace = src.m_oppositeFace;
    dst.m_flags = src.m_flags;
    dst.m_userEdgeCost = src.m_userEdgeCost;
}

// Works on the IEEE bits: an empty mantissa means x is a power of two already, otherwise the
// mantissa is cleared and the exponent raised by one. So 4 stays 4, and 5 = 1.25 * 2^2 becomes 2^3
// = 8. Zero, negative and NaN input comes back unchanged, and the caller has to test for it.
float zvaiVertexWelding::roundUpToPowerOfTwo(float x)
{
    ZV_ASSERT(0x1E0A6C31, x > 0.0f, "x>0");
    if (!(x > 0.0f))
    {
        return x;
    }
    zvUint32 bits;
    std::memcpy(&bits, &x, 4);
    if ((bits & 0x007FFFFFu) == 0)
    {
        return x;
    }
    bits = (bits & 0xFF800000u) + 0x00800000u;
    float r;
    std::memcpy(&r, &bits, 4);
    return r;
}

// The same method with the 52-bit mantissa of a double.
double zvaiVertexWelding::roundUpToPowerOfTwo(double x)
{
    ZV_ASSERT(0x1E0A6C32, x > 0.0, "x>0");
    if (!(x > 0.0))
    {
        return x;
    }
    zvUint64 bits;
    std::memcpy(&bits, &x, 8);
    const zvUint64 mantissa = (zvUint64(1) << 52) - 1;
    if ((bits & mantissa) == 0)
    {
        return x;
    }
    bits = (bits & ~mantissa) + (zvUint64(1) << 52);
    double r;
    std::memcpy(&r, &bits, 8);
    return r;
}

// Takes the largest x, y or z extent of a single face, not of the whole mesh. An extent of 100
// gives 100 / 16384 = 0.0061, rounded up to 2^-7 = 0.0078125. Being a power of two, the step has
// an exact reciprocal, so scaling to grid units and back adds no rounding of its own.
zvReal zvaiVertexWelding::calcWeldQuantum(const zvaiNavMesh& mesh)
{
    zvVector4f eps;
    eps.setAll(1.1920929e-7f);
    zvVector4f maxExtent;
    maxExtent.setZero();
    for (int f = 0; f < mesh.getNumFaces(); f++)
    {
        zvAabb box;
        zvaiNavMeshUtils::calcFaceAabb(mesh, f, eps, box);
        zvVector4f extent;
        extent.setSub(box.m_max, box.m_min);
        maxExtent.setMax(maxExtent, extent);
    }
    const float m =
        zvMax2(maxExtent.getComponent<0>(), zvMax2(maxExtent.getComponent<1>(), maxExtent.getComponent<2>()));
    return roundUpToPowerOfTwo(m * 6.103515625e-05f);
}

// Handles all four lanes, w included, and changes v in place. With a step of 0.25, 0.6 scales to
// 2.4 and gives 0.5, while -0.6 gives -0.5, so values move toward zero from both sides.
zvVector4f& zvaiVertexWelding::snapToGrid(zvVector4f& v, const zvVector4f& q, const zvVector4f& invQ)
{
    // Both signs are clamped: a float beyond the int32 range has no defined conversion.
    bool clamped = false;
    for (int i = 0; i < 4; i++)
    {
        const float t = v.getComponent(i) * invQ.getComponent(i);
        zvInt32 k;
        // 2^31 is exact as a float while 2^31 - 1 is not, hence >= on this side. On the negative
        // side -2^31 itself still converts, so that test is a strict <.
        if (t >= 2147483648.0f)
        {
            k = 2147483647;
            clamped = true;
        }
        else if (t < -2147483648.0f)
        {
            k = zvInt32(-2147483647 - 1);
            clamped = true;
        }
        else if (t != t)
        {
            k = 0;
            clamped = true;
        }
        else
        {
            k = zvInt32(t);
        }
        v.setComponent(i, float(k) * q.getComponent(i));
    }
    if (clamped)
    {
        ZV_WARN(0x4C1B7E05, "Weld position beyond 2^31 grid steps (or not a number) clamped onto the grid");
    }
    return v;
}

// Planar mode keeps the vertex count and each vertex's own height, and only the part across up is
// shared by a group. 3-D mode replaces the vertex array by one vertex per group and renumbers the
// edges. Allocation failures before the write-back leave the mesh unchanged; a failure to get the
// flags afterwards leaves welded positions with no edge removed.
void zvaiVertexWelding::weldVertices(zvaiNavMesh& mesh, const zvVector4f& up, zvReal tolerance, zvReal& quantumOut)
{
    const zvReal q = calcWeldQuantum(mesh);
    // Set before the first return, so the caller gets the step even when the weld stops early.
    quantumOut = q;
    if (!(q > 0.0f))
    {
        // No face, no grid (the quantum's report said so): nothing to snap onto.
        return;
    }
    zvVector4f qv, invQ;
    qv.setAll(q);
    invQ.setAll(1.0f / q);
    const Flattener flat(up);

    const int numVertices = mesh.getNumVertices();
    const int numEdges = mesh.getNumEdges();
    zvLocalBuffer<int> parents(numVertices);
    if (!allocated(parents.getSize(), numVertices))
    {
        return;
    }
    zvUnionFind unionFind(parents, numVertices);
    unionFind.beginAddEdges();
    const float tol2 = tolerance * tolerance;
    const Edge* edges = mesh.m_edges.begin();
    const zvVector4f* vertices = mesh.m_vertices.begin();
    for (int e = 0; e < numEdges; e++)
    {
        const Edge& edge = edges[e];
        if (unsigned(edge.m_a) >= unsigned(numVertices) || unsigned(edge.m_b) >= unsigned(numVertices))
        {
            continue;
        }
        // An external opposite's index names an edge of another section.
        if (hasLocalOpposite(edge, numEdges))
        {
            const Edge& opp = edges[edge.getOppositeEdgeIndex()];
            if (unsigned(opp.m_a) < unsigned(numVertices) && unsigned(opp.m_b) < unsigned(numVertices))
            {
                // Opposite edges run in opposite directions, so the start of one meets the end of
                // the other. These pairs are joined whatever their distance; tolerance plays no
                // part here.
                unionFind.addEdge(edge.m_a, opp.m_b);
                unionFind.addEdge(edge.m_b, opp.m_a);
            }
        }
        zvVector4f d;
        d.setSub(vertices[edge.m_b], vertices[edge.m_a]);
        // In planar mode a vertical edge has zero length here, so its ends are joined however far
        // apart they are in height.
        const float len2 = flat.horizontal(d).lengthSquared<3>().getReal();
        // Written as a negation so that a NaN length also joins. Joining is transitive: with a
        // tolerance of 0.1, three edges of 0.08 in a row put all four vertices in one group,
        // though the outer two may be 0.24 apart. Near vertices that no chain of edges or opposite
        // pairs connects stay separate.
        if (!(len2 >= tol2))
        {
            unionFind.addEdge(edge.m_a, edge.m_b);
        }
    }
    unionFind.endAddEdges();
    zvArray<int> groupSizes;
    if (!numberGroups(unionFind, groupSizes))
    {
        return;
    }
    const int numGroups = groupSizes.getSize();
    zvLocalBuffer<zvVector4f> positions(numGroups);
    if (!allocated(positions.getSize(), numGroups))
    {
        return;
    }
    calcGroupMeans(
        parents, numVertices, groupSizes, [&](int v) { return flat.horizontal(vertices[v]); }, positions);
    // Snapping the mean rather than each vertex gives all members of a group the same grid point.
    // Two different groups may still land on one point.
    for (int g = 0; g < numGroups; g++)
    {
        snapToGrid(positions[g], qv, invQ);
    }

    if (flat.m_planar)
    {
        for (int v = 0; v < numVertices; v++)
        {
            zvVector4f p = positions[parents[v]];
            // The height is read from the old position, so this must come before the overwrite on
            // the next line.
            p.addMul(flat.m_up, flat.m_up.dot<3>(mesh.m_vertices[v]));
            mesh.m_vertices[v] = p;
        }
    }
    else
    {
        zvArray<zvVector4f> merged;
        if (merged.reserveExactly(numGroups).isFailure())
        {
            ZV_ERROR(0x6B3D0E54, "Out of memory for the vertex weld; the mesh is left as it was");
            return;
        }
        for (int g = 0; g < numGroups; g++)
        {
            merged.pushBackUnchecked(positions[g]);
        }
        // From here on the local pointer vertices no longer refers to the mesh's array; later code
        // must go through mesh.m_vertices. parents is still indexed by old vertex numbers, which
        // the edges hold until the loop below rewrites them.
        mesh.m_vertices.swap(merged);
        for (int e = 0; e < numEdges; e++)
        {
            Edge& edge = mesh.m_edges[e];
            if (unsigned(edge.m_a) < unsigned(numVertices) && unsigned(edge.m_b) < unsigned(numVertices))
            {
                edge.m_a = parents[edge.m_a];
                edge.m_b = parents[edge.m_b];
            }
        }
    }

    zvBitField flags(numEdges, 0);
    if (flags.getSize() != numEdges)
    {
        ZV_ERROR(0x6B3D0E55, "Out of memory for the vertex weld's edge flags; no edge is removed");
        return;
    }
    // In 3-D mode the array has shrunk to one vertex per group, so the range checks below need the
    // new count.
    const int numVerticesNow = mesh.getNumVertices();
    for (int f = 0; f < mesh.getNumFaces(); f++)
    {
        const Face& face = mesh.m_faces[f];
        // Walks only the faces' own edges, so user edges are not flagged by this loop.
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); e++)
        {
            if (e < 0 || e >= numEdges)
            {
                continue;
            }
            const Edge& edge = mesh.m_edges[e];
            if (unsigned(edge.m_a) >= unsigned(numVerticesNow) || unsigned(edge.m_b) >= unsigned(numVerticesNow))
            {
                continue;
            }
            bool collapse;
            if (flat.m_planar)
            {
                zvVector4f d;
                d.setSub(mesh.m_vertices[edge.m_b], mesh.m_vertices[edge.m_a]);
                const zvVector4f h = flat.horizontal(d);
                // The group test catches joined ends even if adding the heights back left some
                // rounding in the difference. The zero test catches two groups that were snapped
                // to the same grid point.
                collapse = parents[edge.m_a] == parents[edge.m_b] ||
                           (h.getComponent<0>() == 0.0f && h.getComponent<1>() == 0.0f && h.getComponent<2>() == 0.0f);
            }
            else
            {
                collapse = edge.m_a == edge.m_b;
            }
            if (collapse)
            {
                flags.set(e);
            }
        }
    }
    collapseEdges(mesh, flags);
}

// Copies the surviving edges face by face into new arrays and compacts the faces in place. Until
// the last loop, opposite keys in both the old and new arrays hold old edge and face numbers;
// edgeRemap and faceRemap translate them at the end. An edge that lies in no face's range is not
// carried over.
void zvaiVertexWelding::collapseEdges(zvaiNavMesh& mesh, const zvBitField& collapseFlags)
{
    const int numFaces = mesh.getNumFaces();
    const int numEdges = mesh.getNumEdges();
    const int stride = mesh.m_edgeDataStriding;
    const int faceStride = mesh.m_faceDataStriding;
    ZV_ASSERT(0x7C2E9B40, collapseFlags.getSize() >= numEdges, "collapseFlags.getSize() >= mesh.getNumEdges()");
    auto isFlagged = [&](int e) { return e < collapseFlags.getSize() && collapseFlags.get(e) != 0; };

    zvLocalBuffer<int> edgeRemap(numEdges);
    zvLocalBuffer<int> faceRemap(numFaces);
    if (!allocated(edgeRemap.getSize(), numEdges) || !allocated(faceRemap.getSize(), numFaces))
    {
        return;
    }
    for (int e = 0; e < numEdges; e++)
    {
        edgeRemap[e] = -1;
    }
    zvArray<Edge> newEdges;
    zvArray<EdgeData> newEdgeData;
    // Reserving the old count up front lets the unchecked appends below run without a capacity
    // test, provided no edge lies in two ranges. It also means the new arrays do not move while
    // edges in them are being patched.
    if (newEdges.reserveExactly(numEdges).isFailure() || newEdgeData.reserveExactly(numEdges * stride).isFailure())
    {
        ZV_ERROR(0x6B3D0E56, "Out of memory for the edge collapse; the mesh is left as it was");
        return;
    }
    // Edge and data are appended together, so the data of new edge i starts at i * stride.
    auto appendEdge = [&](int e)
    {
        edgeRemap[e] = newEdges.getSize();
        newEdges.pushBackUnchecked(mesh.m_edges[e]);
        for (int k = 0; k < stride; k++)
        {
            newEdgeData.pushBackUnchecked(mesh.m_edgeData[e * stride + k]);
        }
    };
    // The edge as it stands now: still in the old array, or already copied.
    auto currentEdge = [&](int e) -> Edge& { return edgeRemap[e] == -1 ? mesh.m_edges[e] : newEdges[edgeRemap[e]]; };
    auto currentData = [&](int e) -> EdgeData*
    { return edgeRemap[e] == -1 ? mesh.m_edgeData.begin() + e * stride : newEdgeData.begin() + edgeRemap[e] * stride; };

    int newFaceCount = 0;
    for (int t = 0; t < numFaces; t++)
    {
        // A copy, because the slot written further down may be this one. newFaceCount never
        // exceeds t, so compaction does not overwrite a face still to be read.
        Face face = mesh.m_faces[t];
        const bool ownOk = face.m_numEdges >= 0 && face.m_startEdgeIndex >= 0 && face.endEdgeIndex() <= numEdges;
        const bool userOk =
            face.m_numUserEdges <= 0 || (face.m_startUserEdgeIndex >= 0 && face.endUserEdgeIndex() <= numEdges);
        ZV_ASSERT(0x39E470F6, ownOk && userOk, "face.m_startEdgeIndex + face.m_numEdges <= mesh.getNumEdges()");
        const int start = newEdges.getSize();
        // User edges are not the welding's to remove: they move with their face as they are.
        int userStart = face.m_startUserEdgeIndex;
        if (userOk && face.m_numUserEdges > 0)
        {
            userStart = newEdges.getSize();
            for (int e = face.m_startUserEdgeIndex; e < face.endUserEdgeIndex(); e++)
            {
                appendEdge(e);
            }
        }
        const int ownStart = newEdges.getSize();
        bool firstCollapsed = false;
        if (ownOk)
        {
            for (int n = face.m_startEdgeIndex; n < face.endEdgeIndex(); n++)
            {
                const Edge& edge = mesh.m_edges[n];
                if (isFlagged(n))
                {
                    if (hasLocalOpposite(edge, numEdges))
                    {
                        ZV_ASSERT(0x2A5F6C0D, isFlagged(edge.getOppositeEdgeIndex()),
                                  "collapseFlags.get(edge.getOppositeEdgeIndex())");
                    }
                    if (newEdges.getSize() == ownStart)
                    {
                        // No kept edge precedes this one, so there is nothing to extend yet; the
                        // loop is closed after the last edge instead.
                        firstCollapsed = true;
                    }
                    else
                    {
                        // The previous kept edge takes over the end of the dropped one. In a loop
                        // AB, BC, CD, DA, dropping BC turns AB into AC, and the loop stays closed.
                        newEdges.back().m_b = edge.m_b;
                    }
                }
                else
                {
                    appendEdge(n);
                }
            }
        }
        const int kept = newEdges.getSize() - ownStart;
        // Dropping AB, the first edge of AB, BC, CD, DA, leaves BC, CD, DA; the last then has to
        // end at B, where the first kept edge starts. This matters in planar mode, where A and B
        // remain separate vertices.
        if (firstCollapsed && kept > 0)
        {
            newEdges.back().m_b = newEdges[ownStart].m_a;
        }
        // A face whose own range is invalid has kept nothing and is removed here as well.
        if (kept < 3)
        {
            // The kept edges of a removed face: their remap entries are given back below.
            int keptEdges[2] = {-1, -1};
            int numKept = 0;
            const int ownEnd = ownOk ? face.endEdgeIndex() : face.m_startEdgeIndex;
            for (int n = face.m_startEdgeIndex; n < ownEnd; n++)
            {
                if (!isFlagged(n))
                {
                    ZV_ASSERT(0x1F3A5C77, numKept < 2, "m_size < getCapacity()");
                    if (numKept < 2)
                    {
                        keptEdges[numKept++] = n;
                    }
                }
            }
            // Read the kept edges before their slots go; their neighbours are linked across them.
            Edge copies[2];
            for (int k = 0; k < numKept; k++)
            {
                copies[k] = newEdges[edgeRemap[keptEdges[k]]];
            }
            newEdges.setSizeUnchecked(start);
            newEdgeData.setSizeUnchecked(start * stride);
            // The slots just given up will be reused by the next face. A stale remap entry would
            // make currentEdge() patch a foreign edge and would turn keys to the removed face into
            // keys to another one.
            for (int e = face.m_startEdgeIndex; e < ownEnd; e++)
            {
                edgeRemap[e] = -1;
            }
            if (face.m_numUserEdges > 0 && userOk)
            {
                for (int e = face.m_startUserEdgeIndex; e < face.endUserEdgeIndex(); e++)
                {
                    edgeRemap[e] = -1;
                }
            }
            // If the kept edges face edges 10 and 20, edge 10 becomes the opposite of 20 and 20
            // that of 10. When one side is a boundary or external, the local neighbour on the
            // other side takes over that state.
            if (numKept == 2)
            {
                for (int k = 0; k < 2; k++)
                {
                    const Edge& e = copies[k];
                    const int otherIndex = keptEdges[1 - k];
                    checkEdgeInvariant(e);
                    if (hasLocalOpposite(e, numEdges))
                    {
                        const int b = e.getOppositeEdgeIndex();
                        // Patching the current copy lets rows of removed faces resolve: a
                        // neighbour not yet visited is changed in the old array, so when its own
                        // face is dropped later, it already links past this one.
                        copyOppositeInfo(currentEdge(b), copies[1 - k]);
                        if (stride > 0)
                        {
                            // When the two kept edges are each other's opposites, source and
                            // destination are the same block, which memcpy does not allow.
                            std::memmove(currentData(b), mesh.m_edgeData.begin() + otherIndex * stride,
                                         sizeof(EdgeData) * size_t(stride));
                        }
                    }
                }
            }
            else if (numKept == 1 && hasLocalOpposite(copies[0], numEdges))
            {
                // Nothing is left across from the neighbour.
                makeBoundary(currentEdge(copies[0].getOppositeEdgeIndex()));
            }
            faceRemap[t] = -1;
            continue;
        }
        faceRemap[t] = newFaceCount;
        face.m_startEdgeIndex = ownStart;
        // Restates the face's ranges in new numbering. Its user edges were appended before its
        // own, so the two ranges lie side by side.
        face.m_numEdges = zvInt16(kept);
        face.m_startUserEdgeIndex = userStart;
        mesh.m_faces[newFaceCount] = face;
        for (int k = 0; k < faceStride; k++)
        {
            mesh.m_faceData[newFaceCount * faceStride + k] = mesh.m_faceData[t * faceStride + k];
        }
        newFaceCount++;
    }
    // Faces were compacted in place and only need cutting to length, while edges were rebuilt and
    // are swapped in. The renumbering below must follow the swap, as it works on the new edges.
    mesh.m_faces.setSize(newFaceCount);
    mesh.m_faceData.setSize(newFaceCount * faceStride);
    mesh.m_edges.swap(newEdges);
    mesh.m_edgeData.swap(newEdgeData);

    for (int e = 0; e < mesh.getNumEdges(); e++)
    {
        Edge& edge = mesh.m_edges[e];
        checkEdgeInvariant(edge);
        // An external key uses another section's numbering, which this collapse did not change.
        if (!edge.hasOpposite() || edge.isExternal())
        {
            continue;
        }
        const int sectionId = int(edge.m_oppositeEdge >> 22);
        ZV_ASSERT(0x0E7B2D31, sectionId >= 0 && sectionId < int(ZVAI_MAX_NUM_SECTIONS),
                  "sectionId >= 0 && sectionId < (int) ZVAI_MAX_NUM_SECTIONS");
        zvUint32 faceKey = edge.m_oppositeFace;
        // The edge key may already be rewritten when the face key fails, so the failure path
        // resets both. The section bits survive a successful remap.
        if (!remapKey(edge.m_oppositeEdge, edgeRemap) || faceKey == ZVAI_INVALID_PACKED_KEY ||
            !remapKey(faceKey, faceRemap))
        {
            makeBoundary(edge);
            continue;
        }
        edge.m_oppositeFace = faceKey;
    }
}

// Relinks the neighbours first and removes all the faces in one call at the end, so indices and
// keys keep one numbering during the loop. Only the opposite keys are exchanged here; flags, costs
// and edge data of the neighbours stay. A face with no edges has nothing to link and is just
// listed for removal.
void zvaiVertexWelding::removeCollapsedFaces(zvaiNavMesh& mesh)
{
    const int numEdges = mesh.getNumEdges();
    zvArray<int> toRemove;
    for (int f = 0; f < mesh.getNumFaces(); f++)
    {
        const Face& face = mesh.m_faces[f];
        if (face.m_numEdges > 2)
        {
            continue;
        }
        if (face.m_startEdgeIndex < 0 || face.endEdgeIndex() > numEdges)
        {
            ZV_ASSERT(0x39E470F7, false, "face.m_startEdgeIndex + face.m_numEdges <= mesh.getNumEdges()");
            continue;
        }
        if (face.m_numEdges == 2)
        {
            // Copies, not references: if the two edges are each other's opposites, the write
            // through n0 changes one of them before n1 is set from the original keys.
            const Edge e0 = mesh.m_edges[face.m_startEdgeIndex];
            const Edge e1 = mesh.m_edges[face.m_startEdgeIndex + 1];
            if (hasLocalOpposite(e0, numEdges))
            {
                Edge& n0 = mesh.m_edges[e0.getOppositeEdgeIndex()];
                n0.m_oppositeEdge = e1.m_oppositeEdge;
                n0.m_oppositeFace = e1.m_oppositeFace;
            }
            if (hasLocalOpposite(e1, numEdges))
            {
                Edge& n1 = mesh.m_edges[e1.getOppositeEdgeIndex()];
                n1.m_oppositeEdge = e0.m_oppositeEdge;
                n1.m_oppositeFace = e0.m_oppositeFace;
            }
        }
        else
        {
            ZV_ASSERT(0x5E2B7A90, face.m_numEdges == 1, "face.m_numEdges == 1");
            if (face.m_numEdges == 1)
            {
                const Edge& e0 = mesh.m_edges[face.m_startEdgeIndex];
                if (hasLocalOpposite(e0, numEdges))
                {
                    makeBoundary(mesh.m_edges[e0.getOppositeEdgeIndex()]);
                }
            }
        }
        toRemove.pushBack(f);
    }
    if (zvaiNavMeshUtils::removeFaces(mesh, toRemove, false).isFailure())
    {
        ZV_ERROR(0x6B3D0E57, "Out of memory removing collapsed faces; they stay in the mesh");
    }
}

// Works in two rounds: points are grouped with each other, then each group's mean is matched
// against the mesh vertices. With a tolerance of 0.1, points at x = 1.00, 1.06 and 1.12 chain into
// one group with mean 1.06, and a mesh vertex at 1.10 pulls all three to 1.10. Nothing is written
// to points until the last loop, so an early return leaves them as they were.
void zvaiVertexWelding::weldCutterPoints(zvArray<zvVector4f>& points, const zvaiNavMesh& mesh, zvReal tolerance)
{
    const zvAabb& box = mesh.m_aabb;
    const int n = points.getSize();
    zvLocalBuffer<int> parents(n);
    if (!allocated(parents.getSize(), n))
    {
        return;
    }
    zvUnionFind unionFind(parents, n);
    zvFindClosestPositionUtil finder;
    finder.start(box, tolerance);
    unionFind.beginAddEdges();
    for (int i = 0; i < n; i++)
    {
        zvVector4f p;
        // Points outside the mesh's box are moved onto it, and since the last loop writes every
        // point, this holds for points that join no other too.
        p.setMax(points[i], box.m_min);
        p.setMin(p, box.m_max);
        // The search comes before the point is added, otherwise it would find itself. Each point
        // is joined to one earlier point at most; larger groups form through the union-find.
        const int j = finder.findClosest(p);
        if (j >= 0)
        {
            unionFind.addEdge(i, j);
        }
        const int idx = finder.addPoint(p);
        if (idx < 0)
        {
            // Out of memory: the points stay as they are, and erosion's watch fails the cut.
            return;
        }
        // Finder indices must equal point indices: the union above uses j as a point number, and
        // the read-back below relies on the same order.
        ZV_ASSERT(0x3C7D1F02, idx == i, "idx == iv");
    }
    unionFind.endAddEdges();
    // The clamped points, read back before the finder forgets them.
    zvArray<zvVector4f> clamped;
    if (clamped.reserveExactly(n).isFailure())
    {
        ZV_ERROR(0x6B3D0E58, "Out of memory for the cutter point weld; the points are left as they were");
        return;
    }
    for (int i = 0; i < n; i++)
    {
        clamped.pushBackUnchecked(finder.getPositions()[i]);
    }
    finder.clear();
    zvArray<int> groupSizes;
    if (!numberGroups(unionFind, groupSizes))
    {
        return;
    }
    const int numGroups = groupSizes.getSize();
    zvLocalBuffer<zvVector4f> means(numGroups);
    if (!allocated(means.getSize(), numGroups))
    {
        return;
    }
    calcGroupMeans(
        parents, n, groupSizes, [&](int i) { return clamped[i]; }, means);
    // Started afresh with the mesh vertices alone, so the indices it returns from here on are
    // vertex indices.
    finder.start(box, tolerance);
    finder.addPoints(mesh.m_vertices.begin(), mesh.getNumVertices());
    for (int g = 0; g < numGroups; g++)
    {
        // Rounding in the average can push a mean slightly outside the box, so it is clamped again
        // before the search.
        means[g].setMax(means[g], box.m_min);
        means[g].setMin(means[g], box.m_max);
        const int v = finder.findClosest(means[g]);
        if (v >= 0)
        {
            // Takes the vertex position itself, so cutter point and mesh vertex agree bit for bit.
            // Two groups near the same vertex end up on one point.
            means[g] = mesh.m_vertices[v];
        }
    }
    for (int i = 0; i < n; i++)
    {
        points[i] = means[parents[i]];
    }
}

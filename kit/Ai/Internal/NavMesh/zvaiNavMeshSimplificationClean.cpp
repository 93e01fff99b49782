/*
 * Cleans up the topology of a navigation mesh: it welds vertices that meet across opposite edges,
 * then drops edges whose two ends are one vertex and faces left with fewer than three edges.
 * Welding runs in two steps, a union-find that joins the ends of opposite edges and a pass that
 * averages each group and renames its members in the edges. The selective weld puts tolerance
 * tests in front of the same two steps. Twins must be made degenerate together before degenerate
 * edges are removed, because the removal renumbers opposite links and relies on both halves of a
 * pair going at once.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>

#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationInternal.h>
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Algorithm/UnionFind/zvUnionFind.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Container/LocalArray/zvLocalBuffer.h>
#include <Common/Base/Math/zvMath.h>

#include <algorithm>

typedef zvaiNavMesh::Edge Edge;
typedef zvaiNavMesh::Face Face;

// Tests the face edge ranges, the edge vertices and, where there is a link, the upper bounds of
// the opposite edge and face. An empty face may start at numEdges, one past the last edge, and
// still passes.
bool zvaiNavMeshSimplificationUtils::areMeshIndicesInRange(const zvaiNavMesh& mesh)
{
    const int numEdges = mesh.getNumEdges();
    const int numFaces = mesh.getNumFaces();
    const int numVertices = mesh.getNumVertices();
    for (int f = 0; f < numFaces; ++f)
    {
        const Face& face = mesh.getFace(f);
        // Comparing the start with numEdges - m_numEdges avoids a sum that could overflow. With 10
        // edges and a face of 4, a start of 6 passes and 7 fails.
        if (face.m_numEdges < 0 || face.m_startEdgeIndex < 0 || face.m_startEdgeIndex > numEdges - face.m_numEdges)
        {
            return false;
        }
    }
    for (int e = 0; e < numEdges; ++e)
    {
        const Edge& edge = mesh.getEdge(e);
        if (edge.m_a < 0 || edge.m_a >= numVertices || edge.m_b < 0 || edge.m_b >= numVertices)
        {
            return false;
        }
        if (edge.hasOpposite() && (edge.getOppositeEdgeIndex() >= numEdges || edge.getOppositeFaceIndex() >= numFaces))
        {
            return false;
        }
    }
    return true;
}

// Picks the component of up with the largest magnitude. The sign is ignored, so (0, -1, 0) gives
// 1, and a zero vector gives 2 because the comparison is strict.
int zvaiSimplification::upAxisOf(const zvVector4f& up)
{
    // Ties go to the later axis.
    int axis = 2;
    zvReal best = zvMath::fabs(up.getComponent<2>());
    for (int i = 1; i >= 0; --i)
    {
        const zvReal a = zvMath::fabs(up.getComponent(i));
        if (a > best)
        {
            best = a;
            axis = i;
        }
    }
    return axis;
}

// Splits the move from each vertex to merged into a part along upAxis and a part across it, and
// holds each part to its own limit. The limits depend on the vertex, so a boundary vertex and a
// shared one in the same merge can be judged by different values. Both must pass.
bool zvaiNavMeshSimplificationUtils::isVertexMergeWithinTolerance(int upAxis, const Settings& settings,
                                                                  const zvVector4f& v1, const zvVector4f& v2,
                                                                  const zvVector4f& merged, bool v1IsBoundary,
                                                                  bool v2IsBoundary)
{
    ZV_ASSERT(0x1A3C5E71, upAxis >= 0 && upAxis < 3, "index out of bounds for component access");
    if (upAxis < 0 || upAxis > 2)
    {
        return false;
    }
    const zvVector4f* vertices[2] = {&v1, &v2};
    const bool boundary[2] = {v1IsBoundary, v2IsBoundary};
    for (int k = 0; k < 2; ++k)
    {
        const zvReal h =
            boundary[k] ? settings.m_maxBoundaryVertexHorizontalError : settings.m_maxSharedVertexHorizontalError;
        const zvReal v =
            boundary[k] ? settings.m_maxBoundaryVertexVerticalError : settings.m_maxSharedVertexVerticalError;
        zvVector4f d;
        d.setSub(merged, *vertices[k]);
        const zvReal vertical = d.getComponent(upAxis);
        d.setComponent(upAxis, 0.0f);
        d.setComponent<3>(0.0f);
        // The tests are negated so that a NaN distance is rejected. With h = 5, a horizontal
        // offset of (3, 4) gives 25 <= 25 and just passes.
        if (!(d.lengthSquared<3>().getReal() <= h * h) || !(zvMath::fabs(vertical) <= v))
        {
            return false;
        }
    }
    return true;
}

namespace
{
    /// Joins, in a union-find over the vertices, both ends of every opposite edge pair that accept
    /// says may merge, and lists the groups (ascending within each).
    template <typename ACCEPT>
    zvResult groupOppositeVertices(const zvaiNavMesh& mesh, ACCEPT accept, zvArray<int>& elementsPerGroup,
                                   zvArray<int>& verticesByGroup)
    {
        const int numVertices = mesh.getNumVertices();
        zvLocalBuffer<int> parents(numVertices);
        // A buffer smaller than requested means that its allocation failed.
        if (parents.getSize() < numVertices)
        {
            return ZV_FAILURE;
        }
        zvUnionFind groups(parents, numVertices);
        groups.beginAddEdges();
        for (int e = 0; e < mesh.getNumEdges(); ++e)
        {
            const Edge& edge = mesh.getEdge(e);
            if (!edge.hasOpposite())
            {
                continue;
            }
            const int o = edge.getOppositeEdgeIndex();
            const Edge& opposite = mesh.getEdge(o);
            // Opposite edges run in opposite directions, so the start of one meets the end of the
            // other. Where links are mutual, each pair is visited from both sides, the second time
            // with the other edge's vertex as the target, and one acceptance is enough to join.
            // Joining is transitive: if 3 joins 7 and 7 joins 9, all three share a group even if 3
            // and 9 were never tested together.
            if (edge.m_a != opposite.m_b && accept(e, edge.m_a, opposite.m_b, edge.m_a))
            {
                groups.addEdge(edge.m_a, opposite.m_b);
            }
            if (edge.m_b != opposite.m_a && accept(e, edge.m_b, opposite.m_a, edge.m_b))
            {
                groups.addEdge(edge.m_b, opposite.m_a);
            }
        }
        groups.endAddEdges();
        // The sizes and the flat vertex list belong together: sizes 2, 1 with vertices 0, 3, 1
        // mean the groups {0, 3} and {1}.
        if (groups.assignGroups(elementsPerGroup).isFailure() ||
            groups.sortByGroupId(elementsPerGroup, verticesByGroup).isFailure())
        {
            return ZV_FAILURE;
        }
        return ZV_SUCCESS;
    }

    /// Moves every group to its average position and renames its members to its first (smallest).
    zvResult weldGroups(zvaiNavMesh& mesh, const zvArray<int>& elementsPerGroup, const zvArray<int>& verticesByGroup)
    {
        const int numVertices = mesh.getNumVertices();
        zvArray<int> remap;
        // This allocation comes before any change, so a failure leaves the mesh as it was.
        if (!zvaiSimplification::setSizeAndFill(remap, numVertices, -1))
        {
            return ZV_FAILURE;
        }
        int start = 0;
        for (int g = 0; g < elementsPerGroup.getSize(); ++g)
        {
            const int n = elementsPerGroup[g];
            const int* members = verticesByGroup.begin() + start;
            start += n;
            zvVector4f sum;
            sum.setZero();
            for (int i = 0; i < n; ++i)
            {
                remap[members[i]] = members[0];
                sum.add(mesh.m_vertices[members[i]]);
            }
            // A group of one keeps its exact position. Larger groups get the plain mean, each
            // vertex counting once however many edges use it: heights 1, 1 and 4 become 2.
            if (n > 1)
            {
                sum.mul(zvSimdReal(1.0f / zvReal(n)));
                for (int i = 0; i < n; ++i)
                {
                    mesh.m_vertices[members[i]] = sum;
                }
            }
        }
        // -1 marks a vertex that no group listed. It maps to itself, so the pass over the edges
        // cannot write -1 into one.
        for (int v = 0; v < numVertices; ++v)
        {
            ZV_ASSERT(0x1A3C5E72, remap[v] != -1, "vertexRemap[v]!=-1");
            if (remap[v] == -1)
            {
                remap[v] = v;
            }
        }
        // Renamed members are no longer used by edges but stay in the vertex array, so the vertex
        // count does not change.
        for (int e = 0; e < mesh.getNumEdges(); ++e)
        {
            Edge& edge = mesh.getEdge(e);
            edge.m_a = remap[edge.m_a];
            edge.m_b = remap[edge.m_b];
        }
        return ZV_SUCCESS;
    }
} // namespace

// Accepts every pair, so the groups follow from the links alone, whatever the distance. The range
// check comes first because grouping uses the stored indices directly.
zvResult zvaiNavMeshSimplificationUtils::groupVerticesByOppositeEdges(const zvaiNavMesh& mesh,
                                                                      zvArray<int>& elementsPerGroupOut,
                                                                      zvArray<int>& verticesByGroupOut)
{
    if (!areMeshIndicesInRange(mesh))
    {
        return ZV_FAILURE;
    }
    return groupOppositeVertices(
        mesh, [](int, int, int, int) { return true; }, elementsPerGroupOut, verticesByGroupOut);
}

// Positions and indices change only once all groups are known, and a failure in either step leaves
// the mesh unchanged. If both ends of an edge fall into one group, the edge becomes degenerate.
zvResult zvaiNavMeshSimplificationUtils::weldVerticesByOppositeEdges(zvaiNavMesh& mesh)
{
    zvArray<int> elementsPerGroup, verticesByGroup;
    if (groupVerticesByOppositeEdges(mesh, elementsPerGroup, verticesByGroup).isFailure())
    {
        return ZV_FAILURE;
    }
    return weldGroups(mesh, elementsPerGroup, verticesByGroup);
}

// Joins a pair only if it is within the merge tolerances and the weld would not move either end
// too far along its face's normal. Pairs that fail stay two vertices, while the link between their
// edges is kept.
zvResult zvaiNavMeshSimplificationUtils::mergeSharedVerticesSelectively(const zvaiNavMeshGenerationSettings& settings,
                                                                        zvaiNavMesh& mesh)
{
    if (!areMeshIndicesInRange(mesh))
    {
        return ZV_FAILURE;
    }
    zvaiNavMesh reference;
    zvBitField boundary;
    zvArray<zvVector4f> points;
    // Room for four points is reserved here so that accept can use setSizeUnchecked; it has no way
    // to report a failed allocation.
    if (reference.copy(mesh).isFailure() || boundary.tryResize(mesh.getNumVertices(), 0).isFailure() ||
        points.reserve(4).isFailure())
    {
        return ZV_FAILURE;
    }
    // One unlinked edge at a vertex is enough to make it a boundary vertex, which selects the
    // boundary limits in the tolerance test.
    for (int e = 0; e < mesh.getNumEdges(); ++e)
    {
        const Edge& edge = mesh.getEdge(e);
        if (!edge.hasOpposite())
        {
            boundary.set(edge.m_a);
            boundary.set(edge.m_b);
        }
    }
    const int upAxis = zvaiSimplification::upAxisOf(settings.m_up);
    int settingsEdge = -1;
    const Settings* edgeSettings = &settings.m_simplificationSettings;
    // Each end of e is tested against its reference position: x is that end, y the opposite
    // edge's vertex at the same place.
    auto accept = [&](int e, int x, int y, int end) -> bool
    {
        // accept can run twice in a row for one edge, once per end, so the settings chosen from
        // the four end points are kept until e changes. The initial -1 matches no edge and forces
        // the first lookup.
        if (e != settingsEdge)
        {
            const Edge& edge = mesh.getEdge(e);
            const Edge& opposite = mesh.getEdge(edge.getOppositeEdgeIndex());
            points.setSizeUnchecked(4);
            points[0] = reference.getVertex(edge.m_a);
            points[1] = reference.getVertex(edge.m_b);
            points[2] = reference.getVertex(opposite.m_a);
            points[3] = reference.getVertex(opposite.m_b);
            edgeSettings = &settings.getSimplificationSettingsForFaces(points, -1);
            settingsEdge = e;
        }
        // The target is x's own position here, so x has no error and the distance is held to y's
        // limits. The visit from the opposite edge tests the other direction.
        if (!isVertexMergeWithinTolerance(upAxis, *edgeSettings, reference.getVertex(x), reference.getVertex(y),
                                          reference.getVertex(end), boundary.get(x) != 0, boundary.get(y) != 0))
        {
            return false;
        }
        // Edges linked across a step are not a seam: welding their ends would lift or sink each
        // side off its own surface. A seam's weld moves its vertices along both faces' planes.
        const Edge& edge = mesh.getEdge(e);
        // The face that owns e is read from the link of its opposite edge. faces[k] goes with
        // ends[k]: x is on e's side, y on the other.
        const int faces[2] = {int(mesh.getEdge(edge.getOppositeEdgeIndex()).getOppositeFaceIndex()),
                              int(edge.getOppositeFaceIndex())};
        const int ends[2] = {x, y};
        zvVector4f midpoint;
        midpoint.setInterpolate(reference.getVertex(x), reference.getVertex(y), zvSimdReal_Half);
        const zvReal limit = settings.m_simplificationSettings.m_hertelMehlhornHeightError;
        for (int k = 0; k < 2; ++k)
        {
            zvVector4f normal, move;
            zvaiNavMeshUtils::calcFaceNormal(reference, faces[k], normal);
            move.setSub(midpoint, reference.getVertex(ends[k]));
            // The move covers half the gap, and its dot product with the normal is the distance
            // off the face's plane. Two level faces 0.4 apart in height give 0.2 on each side,
            // while a gap of 0.4 within one level plane gives 0.
            if (!(zvMath::fabs(move.dot<3>(normal).getReal()) <= limit))
            {
                return false;
            }
        }
        return true;
    };
    zvArray<int> elementsPerGroup, verticesByGroup;
    if (groupOppositeVertices(mesh, accept, elementsPerGroup, verticesByGroup).isFailure())
    {
        return ZV_FAILURE;
    }
    return weldGroups(mesh, elementsPerGroup, verticesByGroup);
}

zvResult zvaiNavMeshSimplificationUtils::sortEdgesByVertexPair(const zvaiNavMesh& mesh)
{
    struct Entry
    {
        zvInt32 m_a, m_b, m_edge, m_padding;
        bool operator<(const Entry& o) const { return m_a != o.m_a ? m_a < o.m_a : m_b < o.m_b; }
    };
    static_assert(sizeof(Entry) == 16, "16 bytes per edge");
    const int n = mesh.getNumEdges();
    if (n == 0)
    {
        return ZV_SUCCESS;
    }
    zvArray<Entry> entries;
    if (entries.reserveExactly(n).isFailure())
    {
        return ZV_FAILURE;
    }
    for (int e = 0; e < n; ++e)
    {
        entries.pushBackUnchecked(Entry{mesh.getEdge(e).m_a, mesh.getEdge(e).m_b, e, 0});
    }
    std::sort(entries.begin(), entries.end());
    return ZV_SUCCESS;
}

// When just one half of an opposite pair is degenerate, both ends of the other half are set to the
// collapsed vertex. This sets up the state that removeDegenerateEdges asserts. Out-of-range
// indices make it return without a change.
void zvaiNavMeshSimplificationUtils::matchDegenerateTwins(zvaiNavMesh& mesh)
{
    if (!areMeshIndicesInRange(mesh))
    {
        return;
    }
    for (int e = 0; e < mesh.getNumEdges(); ++e)
    {
        Edge& edge = mesh.getEdge(e);
        if (!edge.hasOpposite())
        {
            continue;
        }
        Edge& opposite = mesh.getEdge(edge.getOppositeEdgeIndex());
        const bool degenerate = edge.m_a == edge.m_b;
        const bool oppositeDegenerate = opposite.m_a == opposite.m_b;
        if (degenerate && !oppositeDegenerate)
        {
            opposite.m_a = edge.m_a;
            opposite.m_b = edge.m_a;
        }
        else if (oppositeDegenerate && !degenerate)
        {
            edge.m_a = opposite.m_a;
            edge.m_b = opposite.m_a;
        }
    }
}

// Marks degenerate edges, closes the gaps they leave in the edge array, then removes faces with
// fewer than three edges once their neighbours' links have been joined or cut.
zvResult zvaiNavMeshSimplificationUtils::removeDegenerateEdges(zvaiNavMesh& mesh)
{
    if (!areMeshIndicesInRange(mesh))
    {
        return ZV_FAILURE;
    }
    const int numEdges = mesh.getNumEdges();
    zvBitField marked;
    zvArray<int> shift;
    zvArray<int> facesToRemove;
    // shift has one entry more than there are edges, because an empty face may start at numEdges
    // and is looked up too.
    if (marked.tryResize(numEdges, 0).isFailure() || shift.reserveExactly(numEdges + 1).isFailure())
    {
        return ZV_FAILURE;
    }
    for (int f = 0; f < mesh.getNumFaces(); ++f)
    {
        Face& face = mesh.getFace(f);
        // The end is read before the loop because m_numEdges shrinks inside it while the edges
        // stay in place.
        const int end = face.endEdgeIndex();
        for (int e = face.m_startEdgeIndex; e < end; ++e)
        {
            const Edge& edge = mesh.getEdge(e);
            if (edge.m_a != edge.m_b || marked.get(e))
            {
                continue;
            }
            marked.set(e);
            face.m_numEdges--;
            // A kept edge whose opposite is removed would, after renumbering, name whichever edge
            // moves into that slot.
            ZV_ASSERT(0x1A3C5E73,
                      edge.m_oppositeEdge == ZVAI_INVALID_PACKED_KEY ||
                          mesh.getEdge(edge.getOppositeEdgeIndex()).m_a ==
                              mesh.getEdge(edge.getOppositeEdgeIndex()).m_b,
                      "edge.m_oppositeEdge == ZVAI_INVALID_PACKED_KEY || "
                      "mesh.getEdge(edge.getOppositeEdgeIndex()).m_a == "
                      "mesh.getEdge(edge.getOppositeEdgeIndex()).m_b");
        }
    }
    int count = 0;
    // shift[e] counts the marked edges before e, which is how far e moves down. With edges 1 and 4
    // of 6 marked it holds 0, 0, 1, 1, 1, 2, 2, and edge 5 moves to 3.
    for (int e = 0; e < numEdges; ++e)
    {
        shift.pushBackUnchecked(count);
        count += marked.get(e);
    }
    shift.pushBackUnchecked(count);
    // With nothing marked the function ends here, so faces that already had fewer than three edges
    // are kept in that case.
    if (count == 0)
    {
        return ZV_SUCCESS;
    }
    for (int f = 0; f < mesh.getNumFaces(); ++f)
    {
        // If a face's first edge is marked, its shift counts only the edges before it, which gives
        // the new place of the face's next kept edge.
        mesh.getFace(f).m_startEdgeIndex -= shift[mesh.getFace(f).m_startEdgeIndex];
    }
    for (int e = 0; e < numEdges; ++e)
    {
        Edge& edge = mesh.getEdge(e);
        if (edge.hasOpposite())
        {
            // The index is lowered inside the packed key; shift[i] is at most i, so it cannot drop
            // below zero.
            edge.m_oppositeEdge -= zvUint32(shift[edge.getOppositeEdgeIndex()]);
        }
    }
    for (int e = 0; e < numEdges; ++e)
    {
        // Ascending order matters: the target lies below e, so the copy overwrites only edges that
        // are marked or have already moved.
        if (!marked.get(e) && shift[e] != 0)
        {
            mesh.copyEdgeWithData(e - shift[e], e);
        }
    }
    if (mesh.truncateEdges(numEdges - count).isFailure())
    {
        return ZV_FAILURE;
    }
    for (int f = 0; f < mesh.getNumFaces(); ++f)
    {
        const Face& face = mesh.getFace(f);
        if (face.m_numEdges >= 3)
        {
            continue;
        }
        int* slot = facesToRemove.expandBy(1);
        if (!slot)
        {
            return ZV_FAILURE;
        }
        *slot = f;
        const int s = face.m_startEdgeIndex;
        // The two neighbours of a two-edge face are linked to each other across it: if face 7 lies
        // between 3 and 9, the edges of 3 and 9 now name each other. e0 and e1 are copies because
        // the writes may reach the face's own edges. Rows of such faces close up step by step, as
        // each reads the links written before it.
        if (face.m_numEdges == 2 && mesh.getEdge(s).hasOpposite() && mesh.getEdge(s + 1).hasOpposite())
        {
            const Edge e0 = mesh.getEdge(s);
            const Edge e1 = mesh.getEdge(s + 1);
            Edge& o0 = mesh.getEdge(e0.getOppositeEdgeIndex());
            Edge& o1 = mesh.getEdge(e1.getOppositeEdgeIndex());
            o0.m_oppositeEdge = e1.m_oppositeEdge;
            o0.m_oppositeFace = e1.m_oppositeFace;
            o1.m_oppositeEdge = e0.m_oppositeEdge;
            o1.m_oppositeFace = e0.m_oppositeFace;
            continue;
        }
        // There is no pair of neighbours to join here, so a linked neighbour becomes a boundary
        // edge instead of naming a face that is about to go.
        for (int e = s; e < face.endEdgeIndex(); ++e)
        {
            const Edge& edge = mesh.getEdge(e);
            if (edge.hasOpposite())
            {
                Edge& opposite = mesh.getEdge(edge.getOppositeEdgeIndex());
                opposite.m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
                opposite.m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
            }
        }
    }
    if (facesToRemove.isEmpty())
    {
        return ZV_SUCCESS;
    }
    return zvaiNavMeshUtils::removeFaces(mesh, facesToRemove, false);
}

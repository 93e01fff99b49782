/*
 * Keeps the records for segments, the runs of edges along which a partition meets another
 * partition or the mesh boundary. Partitions arrive as a count per partition plus one flat list in
 * which each partition's faces follow those of the one before. The functions check segments
 * against the mesh, turn their edges into output vertex indices, mark vertices that a third
 * partition touches, choose settings and recognise the two sides of a shared border.
 * assignSegmentVertices resets m_settingsIndex, so it has to run before
 * assignSegmentMaterialsAndSettings, which writes that field only when an override applies.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>

#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationInternal.h>
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Common/Base/Container/BitField/zvBitField.h>

#include <algorithm>

typedef zvaiNavMesh::Edge Edge;
typedef zvaiNavMesh::Face Face;
typedef zvaiNavMeshSimplificationUtils::Segment Segment;
using zvaiSimplification::append;

namespace
{
    /// Partition of every face, -1 for faces in none; false when a table entry is out of range.
    bool buildFacePartitions(const zvaiNavMesh& mesh, const zvArrayBase<int>& facesPerPartition,
                             const zvArrayBase<int>& partitionFaces, zvArray<int>& facePartition)
    {
        const int numFaces = mesh.getNumFaces();
        if (!zvaiSimplification::setSizeAndFill(facePartition, numFaces, -1))
        {
            return false;
        }
        int k = 0;
        for (int p = 0; p < facesPerPartition.getSize(); ++p)
        {
            for (int i = 0; i < facesPerPartition[p]; ++i, ++k)
            {
                if (k >= partitionFaces.getSize() || partitionFaces[k] < 0 || partitionFaces[k] >= numFaces)
                {
                    return false;
                }
                facePartition[partitionFaces[k]] = p;
            }
        }
        return true;
    }

    bool isEdgeIndex(const zvaiNavMesh& mesh, int e)
    {
        return e >= 0 && e < mesh.getNumEdges();
    }
} // namespace

// Cross-checks the segments against the mesh. Mismatched totals or unpaired segments only raise a
// warning or an assert; the returned failure is reserved for failed allocations and a bad
// partition table.
zvResult zvaiNavMeshSimplificationUtils::validateSegments(const zvaiNavMesh& mesh, const zvArrayBase<Segment>& segments,
                                                          const zvArrayBase<int>& facesPerPartition,
                                                          const zvArrayBase<int>& partitionFaces,
                                                          const zvArrayBase<int>& removableEdges)
{
    // Identifies a shared border regardless of the side it is seen from: a segment from 2 to 5 and
    // one from 5 to 2, both with 7 edges, give the same key 2, 5, 7.
    struct Key
    {
        int m_low, m_high, m_count;
        bool operator<(const Key& o) const
        {
            return m_low != o.m_low ? m_low < o.m_low : m_high != o.m_high ? m_high < o.m_high : m_count < o.m_count;
        }
        bool operator!=(const Key& o) const { return m_low != o.m_low || m_high != o.m_high || m_count != o.m_count; }
    };
    zvArray<Key> keys;
    if (keys.reserveExactly(segments.getSize()).isFailure())
    {
        return ZV_FAILURE;
    }
    int totalBoundaryEdges = 0;
    int totalSharedEdges = 0;
    for (const Segment& s : segments)
    {
        if (s.m_oppositePartition == -1)
        {
            totalBoundaryEdges += s.m_boundary.getSize();
            continue;
        }
        totalSharedEdges += s.m_boundary.getSize();
        keys.pushBackUnchecked(Key{zvMin2(s.m_partition, s.m_oppositePartition),
                                   zvMax2(s.m_partition, s.m_oppositePartition), s.m_boundary.getSize()});
    }
    std::sort(keys.begin(), keys.end());
    // Each shared border should appear once from either side, so the sorted keys must fall into
    // equal pairs. An odd number of keys leaves the last one without a partner, which the first
    // condition catches before keys[i + 1] is read.
    for (int i = 0; i < keys.getSize(); i += 2)
    {
        if (i + 1 >= keys.getSize() || keys[i] != keys[i + 1])
        {
            ZV_WARN(0x1A3C5E81, "Segment keys don't match.");
            break;
        }
    }
    // The boundary totals are compared only when no removable edges are given.
    if (removableEdges.isEmpty())
    {
        int totalNavMeshBoundaryEdges = 0;
        for (int e = 0; e < mesh.getNumEdges(); ++e)
        {
            totalNavMeshBoundaryEdges += mesh.getEdge(e).hasOpposite() ? 0 : 1;
        }
        ZV_ASSERT(0x1A3C5E82, totalNavMeshBoundaryEdges == totalBoundaryEdges,
                  "totalNavMeshBoundaryEdges == totalBoundaryEdges");
    }
    // Which partition holds each face: an edge is shared when its opposite face lies in another one.
    zvArray<int> partitionOfFace;
    if (!zvaiSimplification::setSizeAndFill(partitionOfFace, mesh.getNumFaces(), -1))
    {
        return ZV_FAILURE;
    }
    int first = 0;
    for (int p = 0; p < facesPerPartition.getSize(); ++p)
    {
        const int n = facesPerPartition[p];
        // Written as a subtraction because first + n could overflow for a huge count; n is already
        // known not to be negative here.
        if (n < 0 || first > partitionFaces.getSize() - n)
        {
            return ZV_FAILURE;
        }
        for (int i = first; i < first + n; ++i)
        {
            if (partitionFaces[i] < 0 || partitionFaces[i] >= mesh.getNumFaces())
            {
                return ZV_FAILURE;
            }
            partitionOfFace[partitionFaces[i]] = p;
        }
        first += n;
    }
    int totalNavMeshSharedEdges = 0;
    first = 0;
    for (int p = 0; p < facesPerPartition.getSize(); ++p)
    {
        const int n = facesPerPartition[p];
        for (int i = first; i < first + n; ++i)
        {
            const Face& face = mesh.getFace(partitionFaces[i]);
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
            {
                const Edge& edge = mesh.getEdge(e);
                const int opposite = edge.hasOpposite() ? int(edge.getOppositeFaceIndex()) : -1;
                // A face outside every partition has the entry -1, so an edge leading to it counts
                // as shared. The range checks come first because they guard the table lookup, and
                // an opposite face outside the table also counts as shared.
                if (edge.hasOpposite() &&
                    (opposite < 0 || opposite >= partitionOfFace.getSize() || partitionOfFace[opposite] != p))
                {
                    totalNavMeshSharedEdges++;
                }
            }
        }
        first += n;
    }
    ZV_ASSERT(0x1A3C5E83, totalNavMeshSharedEdges == totalSharedEdges, "totalNavMeshSharedEdges == totalSharedEdges");
    return ZV_SUCCESS;
}

// Gives each segment the output indices of the vertices along it, copying a vertex to verticesOut
// the first time it is met. Entries already in inputToOutput are kept, so repeated calls with the
// same two arrays go on sharing vertices. A non-negative entry must therefore be a valid index
// into verticesOut.
zvResult zvaiNavMeshSimplificationUtils::assignSegmentVertices(const zvaiNavMesh& mesh, zvArrayBase<Segment>& segments,
                                                               zvArray<zvVector4f>& verticesOut,
                                                               zvArray<int>& inputToOutput)
{
    const int numVertices = mesh.getNumVertices();
    for (int old = inputToOutput.getSize(); old < numVertices; ++old)
    {
        if (!append(inputToOutput, -1))
        {
            return ZV_FAILURE;
        }
    }
    // A vertex used by several segments gets a single output index, so the two sides of a border
    // and segments meeting at a corner refer to the same point.
    auto outputIndex = [&](int v, int& out) -> bool
    {
        if (inputToOutput[v] < 0)
        {
            inputToOutput[v] = verticesOut.getSize();
            if (!append(verticesOut, mesh.getVertex(v)))
            {
                return false;
            }
        }
        out = inputToOutput[v];
        return true;
    };
    for (Segment& s : segments)
    {
        s.m_settingsIndex = -1;
        s.m_indices.clear();
        if (s.m_boundary.isEmpty())
        {
            continue;
        }
        if (s.m_indices.reserve(s.m_boundary.getSize() + 1).isFailure())
        {
            return ZV_FAILURE;
        }
        // The extra pass at -1 adds the start vertex of the first edge, and the other passes add
        // end vertices. Edges 3 to 7 and 7 to 9 give vertices 3, 7, 9, which is one index more
        // than there are edges. A closed segment ends on the index it began with.
        for (int i = -1; i < s.m_boundary.getSize(); ++i)
        {
            const int e = s.m_boundary[zvMax2(i, 0)];
            if (!isEdgeIndex(mesh, e))
            {
                return ZV_FAILURE;
            }
            const int v = i < 0 ? mesh.getEdge(e).m_a : mesh.getEdge(e).m_b;
            int out = -1;
            if (v < 0 || v >= numVertices || !outputIndex(v, out))
            {
                return ZV_FAILURE;
            }
            s.m_indices.pushBackUnchecked(out);
        }
    }
    return ZV_SUCCESS;
}

// Sets the bit of each vertex along a shared segment that is also used by a face outside the two
// partitions the segment separates. All bits are cleared first, and mesh indices are checked
// before anything is looked up through them.
zvResult zvaiNavMeshSimplificationUtils::findUnremovableVertices(const zvaiNavMesh& mesh,
                                                                 const zvArrayBase<int>& facesPerPartition,
                                                                 const zvArrayBase<int>& partitionFaces,
                                                                 const zvArrayBase<Segment>& segments,
                                                                 zvBitField& unremovableVerticesOut)
{
    ZV_ASSERT(0x1A3C5E84, unremovableVerticesOut.getSize() == mesh.getNumVertices(),
              "unremovableVerticesOut.getSize() == navMesh.getNumVertices()");
    unremovableVerticesOut.assignAll(0);
    if (!areMeshIndicesInRange(mesh) || unremovableVerticesOut.getSize() < mesh.getNumVertices())
    {
        return ZV_FAILURE;
    }
    // Faces around each vertex, as a table of (vertex, face) pairs sorted by vertex.
    zvArray<int> facePartition;
    zvArray<int> firstFaceOfVertex, facesOfVertex;
    if (!buildFacePartitions(mesh, facesPerPartition, partitionFaces, facePartition) ||
        !zvaiSimplification::setSizeAndFill(firstFaceOfVertex, mesh.getNumVertices() + 1, 0) ||
        !zvaiSimplification::setSizeAndFill(facesOfVertex, mesh.getNumEdges(), 0))
    {
        return ZV_FAILURE;
    }
    for (int f = 0; f < mesh.getNumFaces(); ++f)
    {
        const Face& face = mesh.getFace(f);
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            // Counting one slot higher lets the running sum below turn counts into start offsets.
            // With 2 faces at vertex 0 and 3 at vertex 1 the table goes from 0 2 3 to 0 2 5, so
            // the faces of vertex v occupy the range from entry v up to entry v + 1.
            firstFaceOfVertex[mesh.getEdge(e).m_a + 1]++;
        }
    }
    for (int v = 0; v < mesh.getNumVertices(); ++v)
    {
        firstFaceOfVertex[v + 1] += firstFaceOfVertex[v];
    }
    {
        // A copy of the offsets serves as write positions, because the originals are still needed
        // to read the ranges.
        zvArray<int> fill;
        if (fill.reserveExactly(mesh.getNumVertices()).isFailure())
        {
            return ZV_FAILURE;
        }
        for (int v = 0; v < mesh.getNumVertices(); ++v)
        {
            fill.pushBackUnchecked(firstFaceOfVertex[v]);
        }
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            const Face& face = mesh.getFace(f);
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
            {
                facesOfVertex[fill[mesh.getEdge(e).m_a]++] = f;
            }
        }
    }
    for (const Segment& s : segments)
    {
        if (s.m_oppositePartition == -1 || s.m_boundary.isEmpty())
        {
            continue;
        }
        const int n = s.m_boundary.getSize();
        for (int i = 0; i < n; ++i)
        {
            const int e = s.m_boundary[i];
            if (!isEdgeIndex(mesh, e) || !isEdgeIndex(mesh, s.m_boundary[0]))
            {
                return ZV_FAILURE;
            }
            const Edge& edge = mesh.getEdge(e);
            // The end vertex of the last edge is tested only when the segment closes on itself. In
            // an open segment it is an end point, not an inner vertex, and so is the start vertex,
            // which is not visited either.
            if (i == n - 1 && edge.m_b != mesh.getEdge(s.m_boundary[0]).m_a)
            {
                continue;
            }
            ZV_ASSERT(0x1A3C5E85, edge.m_oppositeEdge != ZVAI_INVALID_PACKED_KEY, "key != ZVAI_INVALID_PACKED_KEY");
            if (!edge.hasOpposite())
            {
                continue;
            }
            const Edge& opposite = mesh.getEdge(edge.getOppositeEdgeIndex());
            ZV_ASSERT(0x1A3C5E85, opposite.m_oppositeFace != ZVAI_INVALID_PACKED_KEY, "key != ZVAI_INVALID_PACKED_KEY");
            if (!opposite.hasOpposite())
            {
                continue;
            }
            // The opposite of the opposite edge leads back to this edge's own face, so p0 is the
            // near side and p1 the far side.
            const int p0 = facePartition[opposite.getOppositeFaceIndex()];
            const int p1 = facePartition[edge.getOppositeFaceIndex()];
            const int v = edge.m_b;
            for (int k = firstFaceOfVertex[v]; k < firstFaceOfVertex[v + 1]; ++k)
            {
                const int p = facePartition[facesOfVertex[k]];
                // One face from elsewhere is enough. Faces in no partition carry -1 and therefore
                // count as a third side too.
                if (p != p0 && p != p1)
                {
                    unremovableVerticesOut.set(v);
                    break;
                }
            }
        }
    }
    return ZV_SUCCESS;
}

// Gives each segment the material of its own partition and the index of the override that applies
// to it. When no override matches on either side, m_settingsIndex keeps its previous value.
// Without any partitions the segments are left unchanged.
zvResult zvaiNavMeshSimplificationUtils::assignSegmentMaterialsAndSettings(
    const zvaiNavMeshGenerationSettings& settings, const zvaiNavMesh& mesh, const zvArrayBase<int>& facesPerPartition,
    const zvArrayBase<int>& partitionFaces, zvArrayBase<Segment>& segments)
{
    const int numPartitions = facesPerPartition.getSize();
    if (numPartitions == 0)
    {
        return ZV_SUCCESS;
    }
    zvArray<int> material;
    material.setSize(numPartitions);
    if (material.getSize() != numPartitions)
    {
        return ZV_FAILURE;
    }
    int first = 0;
    for (int p = 0; p < numPartitions; ++p)
    {
        const bool ok = facesPerPartition[p] > 0 && first < partitionFaces.getSize() && partitionFaces[first] >= 0 &&
                        partitionFaces[first] < mesh.getNumFaces();
        // The first face speaks for the whole partition. An empty partition or an out-of-range
        // entry falls back to material 0.
        material[p] = ok ? mesh.getFaceDataValue(partitionFaces[first]) : 0;
        first += zvMax2(facesPerPartition[p], 0);
    }
    // A later volume-less entry for the same material replaces an earlier one.
    auto overrideFor = [&](int m) -> int
    {
        for (int i = settings.m_overrideSettings.getSize() - 1; i >= 0; --i)
        {
            const zvaiNavMeshGenerationSettings::OverrideSettings& o = settings.m_overrideSettings[i];
            if (!o.m_volume && o.m_material == m)
            {
                return i;
            }
        }
        return -1;
    };
    for (Segment& s : segments)
    {
        // An opposite partition of -1 passes, since it marks the mesh boundary; only the segment's
        // own partition has to be non-negative.
        if (s.m_partition < 0 || s.m_partition >= numPartitions || s.m_oppositePartition >= numPartitions)
        {
            return ZV_FAILURE;
        }
        s.m_material = material[s.m_partition];
        const int d = overrideFor(s.m_material);
        const int e = s.m_oppositePartition >= 0 ? overrideFor(material[s.m_oppositePartition]) : -1;
        // With overrides on both sides the lower index wins, so 3 and 1 give 1. With one side
        // only, the maximum skips the -1, so 3 and -1 give 3. Both choices ignore which side is
        // which, so the two segments of a shared border get the same settings.
        if (d >= 0 && e >= 0)
        {
            s.m_settingsIndex = zvMin2(d, e);
        }
        else if (d >= 0 || e >= 0)
        {
            s.m_settingsIndex = zvMax2(d, e);
        }
    }
    return ZV_SUCCESS;
}

// Tells whether two segments are the two sides of one border: partitions swapped, and each edge of
// one opposite to an edge of the other. False is also returned when memory runs out, so the caller
// has to look at resultOut to tell the two cases apart.
bool zvaiNavMeshSimplificationUtils::areTwinSegments(const zvArrayBase<zvVector4f>&, const Segment& a, const Segment& b,
                                                     const zvaiNavMesh& mesh, zvResult& resultOut)
{
    resultOut = ZV_SUCCESS;
    if (a.m_partition != b.m_oppositePartition || a.m_oppositePartition != b.m_partition ||
        a.m_boundary.getSize() != b.m_boundary.getSize())
    {
        return false;
    }
    const int n = a.m_boundary.getSize();
    zvArray<int> list1, list2;
    if (list1.reserveExactly(n).isFailure() || list2.reserveExactly(n).isFailure())
    {
        resultOut = ZV_FAILURE;
        return false;
    }
    for (int i = 0; i < n; ++i)
    {
        const int e = b.m_boundary[i];
        if (!isEdgeIndex(mesh, e) || !isEdgeIndex(mesh, a.m_boundary[i]))
        {
            return false;
        }
        list1.pushBackUnchecked(a.m_boundary[i]);
        // An edge without an opposite is entered as -1, which can never equal an index from the
        // first list, so the comparison fails as it should.
        list2.pushBackUnchecked(mesh.getEdge(e).hasOpposite() ? mesh.getEdge(e).getOppositeEdgeIndex() : -1);
    }
    // The two sides may list their edges in different orders, so both lists are sorted before
    // comparing. If a holds 10 11 and the opposites of b's edges read 11 10, they match.
    std::sort(list1.begin(), list1.end());
    std::sort(list2.begin(), list2.end());
    for (int i = 0; i < n; ++i)
    {
        if (list1[i] != list2[i])
        {
            return false;
        }
        const Edge& edge = mesh.getEdge(list1[i]);
        ZV_ASSERT(0x1A3C5E85, edge.m_oppositeEdge != ZVAI_INVALID_PACKED_KEY, "key != ZVAI_INVALID_PACKED_KEY");
        if (!edge.hasOpposite() || edge.getOppositeEdgeIndex() >= mesh.getNumEdges())
        {
            return false;
        }
        const Edge& opposite = mesh.getEdge(edge.getOppositeEdgeIndex());
        // Matching links are not enough: opposite edges must also join the same two vertices in
        // reverse direction.
        if (edge.m_a != opposite.m_b || edge.m_b != opposite.m_a)
        {
            return false;
        }
    }
    return true;
}

// Grows to at least twice the capacity so that repeated small requests do not reallocate each
// time: from 8, a request for 9 gives 16 and one for 40 gives 40. If the allocation fails, the
// existing segments are discarded as well, so the caller cannot carry on with them.
zvResult zvaiNavMeshSimplificationUtils::reserveSegments(zvArray<Segment>& segments, int n)
{
    ZV_ASSERT(0x1A3C5E86, n >= 0, "Number of elements must not be negative");
    if (segments.getCapacity() >= n)
    {
        return ZV_SUCCESS;
    }
    if (segments.reserveExactly(zvMax2(2 * segments.getCapacity(), n)).isFailure())
    {
        segments.clearAndDeallocate();
        return ZV_FAILURE;
    }
    return ZV_SUCCESS;
}

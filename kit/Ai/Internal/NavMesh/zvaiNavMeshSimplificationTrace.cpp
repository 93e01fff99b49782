#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>

#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationInternal.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Common/Base/Container/BitField/zvBitField.h>

#include <algorithm>
#include <new>

typedef zvaiNavMesh::Edge Edge;
typedef zvaiNavMesh::Face Face;
typedef zvaiNavMeshSimplificationUtils::Segment Segment;
using zvaiSimplification::append;

namespace
{
    /// The walks along partition borders. Every walk counts its steps against a budget of a few
    /// times the edge count, so inconsistent twins end a walk instead of looping for ever.
    struct BorderWalker
    {
        const zvaiNavMesh& m_mesh;
        const zvArray<int>& m_edgeFace;
        const zvArray<int>& m_edgePart;
        const zvBitField& m_removable;
        int m_budget;

        int part(int e) const { return m_edgePart[e]; }
        int opp(int e) const { return m_mesh.getEdge(e).hasOpposite() ? m_mesh.getEdge(e).getOppositeEdgeIndex() : -1; }
        int oppPart(int e) const
        {
            const int o = opp(e);
            return o < 0 ? -1 : m_edgePart[o];
        }
        int next(int e) const
        {
            const Face& f = m_mesh.getFace(m_edgeFace[e]);
            return e + 1 < f.endEdgeIndex() ? e + 1 : f.m_startEdgeIndex;
        }
        bool isRemovable(int e) const { return m_removable.get(e) != 0; }
        bool isTraced(int e) const { return part(e) >= 0 && part(e) != oppPart(e) && !isRemovable(e); }

        /// The edge after e along the border of e's partition (through the partition's internal
        /// edges around e's end); -1 when the budget ran out.
        int nextBorder(int e)
        {
            const int p = part(e);
            int n = next(e);
            while (m_mesh.getEdge(n).hasOpposite() && oppPart(n) == p)
            {
                ZV_ASSERT(0x1A3C5EB1, m_mesh.getEdge(n).m_oppositeEdge != ZVAI_INVALID_PACKED_KEY,
                          "edge.m_oppositeEdge != ZVAI_INVALID_PACKED_KEY");
                if (--m_budget < 0 || m_edgeFace[opp(n)] < 0)
                {
                    return -1;
                }
                n = next(opp(n));
            }
            return --m_budget < 0 ? -1 : n;
        }

        /// The next traced edge after e, passing over removable edges.
        int nextTraced(int e)
        {
            int n = nextBorder(e);
            while (n >= 0 && !isTraced(n))
            {
                n = nextBorder(n);
            }
            return n;
        }

        /// Does traced edge e continue the segment that traced edge prev (just before it) is in?
        bool continues(int prev, int e)
        {
            const int q = oppPart(e);
            if (q != oppPart(prev))
            {
                return false;
            }
            // The other side must run on as one segment too: no third partition at the vertex.
            return q < 0 || nextTraced(opp(e)) == opp(prev);
        }
    };
} // namespace

zvResult zvaiNavMeshSimplificationUtils::traceSegments(const zvaiNavMesh& mesh,
                                                       const zvArrayBase<int>& facesPerPartition,
                                                       const zvArrayBase<int>& partitionFaces,
                                                       zvArray<Segment>& segmentsOut,
                                                       const zvArrayBase<int>& removableEdges)
{
    if (!areMeshIndicesInRange(mesh))
    {
        return ZV_FAILURE;
    }
    const int numEdges = mesh.getNumEdges();
    zvArray<int> edgeFace, edgePart, loop, order;
    zvBitField pending, removable;
    if (!zvaiSimplification::setSizeAndFill(edgeFace, numEdges, -1) ||
        !zvaiSimplification::setSizeAndFill(edgePart, numEdges, -2) || pending.tryResize(numEdges, 0).isFailure() ||
        removable.tryResize(numEdges, 0).isFailure())
    {
        return ZV_FAILURE;
    }
    for (int f = 0; f < mesh.getNumFaces(); ++f)
    {
        const Face& face = mesh.getFace(f);
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            edgeFace[e] = f;
        }
    }
    int k = 0;
    for (int p = 0; p < facesPerPartition.getSize(); ++p)
    {
        for (int i = 0; i < facesPerPartition[p]; ++i, ++k)
        {
            if (k >= partitionFaces.getSize() || partitionFaces[k] < 0 || partitionFaces[k] >= mesh.getNumFaces())
            {
                return ZV_FAILURE;
            }
            const Face& face = mesh.getFace(partitionFaces[k]);
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
            {
                edgePart[e] = p;
            }
        }
    }
    for (int e : removableEdges)
    {
        if (e >= 0 && e < numEdges)
        {
            removable.set(e);
        }
    }
    BorderWalker walker{mesh, edgeFace, edgePart, removable, 0};
    for (int e = 0; e < numEdges; ++e)
    {
        // An edge that no face owns belongs to no border.
        if (edgeFace[e] >= 0 && walker.isTraced(e))
        {
            pending.set(e);
        }
    }

    zvArray<Segment> segments;
    for (int seed = 0; seed < numEdges; ++seed)
    {
        if (!pending.get(seed))
        {
            continue;
        }
        // The whole border loop through seed, in the winding order of its partition.
        walker.m_budget = 8 * numEdges + 16;
        loop.clear();
        for (int e = seed;;)
        {
            if (!pending.get(e) || !append(loop, e))
            {
                // Reaching a traced edge twice before the seed: the twins are inconsistent.
                return ZV_FAILURE;
            }
            pending.clear(e);
            e = walker.nextTraced(e);
            if (e < 0)
            {
                return ZV_FAILURE;
            }
            if (e == seed)
            {
                break;
            }
        }
        // Start at the first edge that opens a segment; a loop with one neighbour all round
        // starts at the seed.
        const int n = loop.getSize();
        int start = 0;
        walker.m_budget = 8 * numEdges + 16;
        for (int i = 0; i < n; ++i)
        {
            if (!walker.continues(loop[(i + n - 1) % n], loop[i]))
            {
                start = i;
                break;
            }
        }
        if (walker.m_budget < 0)
        {
            return ZV_FAILURE;
        }
        walker.m_budget = 8 * numEdges + 16;
        ZV_ASSERT(0x1A3C5EB2, walker.part(loop[start]) != walker.oppPart(loop[start]),
                  "Starting on internal partition edge");
        ZV_ASSERT(0x1A3C5EB2, walker.oppPart(loop[start]) != -2, "Starting on internal partition edge");
        for (int i = 0; i < n; ++i)
        {
            const int e = loop[(start + i) % n];
            if (i == 0 || !walker.continues(loop[(start + i + n - 1) % n], e))
            {
                // expandBy hands out a raw slot.
                Segment* slot = segments.expandBy(1);
                if (!slot)
                {
                    return ZV_FAILURE;
                }
                Segment* s = new (slot) Segment();
                s->m_partition = walker.part(e);
                s->m_oppositePartition = walker.oppPart(e);
            }
            if (!append(segments.back().m_boundary, e))
            {
                return ZV_FAILURE;
            }
        }
        if (walker.m_budget < 0)
        {
            return ZV_FAILURE;
        }
    }

    if (!zvaiSimplification::setSizeAndFill(order, segments.getSize(), 0))
    {
        return ZV_FAILURE;
    }
    for (int i = 0; i < order.getSize(); ++i)
    {
        order[i] = i;
    }
    // Ties on (partition, opposite, edge count) go by the first edge, so the order is fixed.
    std::sort(order.begin(), order.end(),
              [&](int a, int b)
              {
                  const Segment& x = segments[a];
                  const Segment& y = segments[b];
                  if (x.m_partition != y.m_partition)
                      return x.m_partition < y.m_partition;
                  if (x.m_oppositePartition != y.m_oppositePartition)
                      return x.m_oppositePartition < y.m_oppositePartition;
                  if (x.m_boundary.getSize() != y.m_boundary.getSize())
                      return x.m_boundary.getSize() < y.m_boundary.getSize();
                  return x.m_boundary[0] < y.m_boundary[0];
              });
    segmentsOut.setSize(segments.getSize());
    if (segmentsOut.getSize() != segments.getSize())
    {
        return ZV_FAILURE;
    }
    for (int i = 0; i < order.getSize(); ++i)
    {
        Segment& out = segmentsOut[i];
        Segment& in = segments[order[i]];
        out.m_material = 0;
        out.m_settingsIndex = -1;
        out.m_partition = in.m_partition;
        out.m_oppositePartition = in.m_oppositePartition;
        out.m_boundary.swap(in.m_boundary);
        out.m_indices.clear();
    }
    return ZV_SUCCESS;
}

/*
 * Labels the connected regions of a face mesh, a mesh instance or a cell volume with one shared
 * algorithm. Two small graph views give the different sources the same shape: a node count, a size
 * per node and a walk over links. The public overloads wrap their source in such a view and pass
 * through the timed wrapper to the labelling template, which merges linked nodes in a union-find
 * and numbers the groups. On request it then renumbers them by descending total size. The
 * zvaiNavMeshUtils functions at the end forward here, two of them turning result and count into
 * one integer.
 */
#include <Ai/Pathfinding/Utilities/ComputeRegion/zvaiComputeRegionUtils.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshGraphAdaptors.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolume.h>
#include <Common/Base/Algorithm/UnionFind/zvUnionFind.h>
#include <Common/Base/Monitor/zvMonitorStream.h>

namespace
{
    /// Mesh and instance faces: fn(neighbour) for every link of the face's walk that joins.
    template <typename Source> struct FaceRegionGraph
    {
        explicit FaceRegionGraph(const Source& source) : m_adaptor(source) {}

        int getNumNodes() const { return m_adaptor.getNumNodes(); }
        zvReal getNodeSize(int n) const { return m_adaptor.getNodeArea(n).getReal(); }
        // A link seen from one side is enough, because the union-find joins both ends; a face
        // without a usable link ends up as a region of its own.
        template <typename Fn> void forEachLink(int n, Fn fn) const
        {
            const int numEdges = m_adaptor.m_source->getNumEdges();
            for (int e = m_adaptor.getFirstEdge(n); zvaiNavMeshInstanceGraphAdaptor::isEdgeValid(e);
                 e = m_adaptor.getNextEdge(n, e))
            {
                // An edge index outside the source's edge array ends this face's walk before
                // getEdge reads with it; links already passed to fn stay counted.
                if (e < 0 || e >= numEdges)
                {
                    return;
                }
                const zvaiNavMesh::Edge& edge = m_adaptor.getEdge(e);
                if (edge.m_oppositeFace != ZVAI_INVALID_PACKED_KEY && !edge.isExternal())
                {
                    // Dropping the section part of the key is right only because external edges
                    // were filtered out just above, so the index belongs to this same source.
                    fn(int(zvaiGetIndexFromPacked(edge.m_oppositeFace)));
                }
            }
        }

        zvaiFaceGraphAdaptor<Source> m_adaptor;
    };

    // Offers the same three members as FaceRegionGraph, which is all labelRegions asks of its
    // Graph parameter.
    struct VolumeRegionGraph
    {
        explicit VolumeRegionGraph(const zvaiNavVolume& volume) : m_volume(&volume) {}

        int getNumNodes() const { return m_volume->m_cells.getSize(); }
        zvReal getNodeSize(int n) const { return zvaiNavVolume::calcCellVolume(*m_volume, n).getComponent<0>(); }
        template <typename Fn> void forEachLink(int n, Fn fn) const
        {
            const zvaiNavVolume::Cell& cell = m_volume->m_cells[n];
            // The cell's edge range is clamped at both ends to the edge array, so a start below 0
            // or a count past the end shortens the loop instead of reading outside it.
            const int end = zvMin2(cell.m_startEdgeIndex + int(cell.m_numEdges), m_volume->m_edges.getSize());
            for (int e = zvMax2(cell.m_startEdgeIndex, 0); e < end; ++e)
            {
                const zvaiNavVolume::Edge& edge = m_volume->m_edges[e];
                if (edge.m_oppositeCell != ZVAI_INVALID_PACKED_KEY &&
                    (edge.m_flags & zvaiNavVolume::EDGE_EXTERNAL_OPPOSITE) == 0)
                {
                    fn(int(zvaiGetIndexFromPacked(edge.m_oppositeCell)));
                }
            }
        }

        const zvaiNavVolume* m_volume;
    };

    // Keeps the provisional label beside its size, so the label is still known after sorting has
    // moved the entry.
    struct SizeAndRegion
    {
        zvReal m_size;
        int m_region;
    };

    /// Largest first; Hoare partition around the middle element.
    void quickSortBySize(SizeAndRegion* a, int lo, int hi)
    {
        while (lo < hi)
        {
            // The pivot is copied by value because the swaps below may move the middle element
            // while the scans still compare against it.
            const zvReal pivot = a[lo + (hi - lo) / 2].m_size;
            int i = lo;
            int j = hi;
            while (i <= j)
            {
                // Strict comparisons make both scans stop at entries equal to the pivot, which
                // keeps them inside the range. Sizes 2, 5, 3 have pivot 5: 2 and 5 swap to give 5,
                // 2, 3, and the next pass over the last two gives 5, 3, 2.
                while (a[i].m_size > pivot)
                {
                    ++i;
                }
                while (a[j].m_size < pivot)
                {
                    --j;
                }
                if (i <= j)
                {
                    const SizeAndRegion t = a[i];
                    a[i++] = a[j];
                    a[j--] = t;
                }
            }
            // Recurse into the smaller side so the stack stays logarithmic.
            if (j - lo < hi - i)
            {
                quickSortBySize(a, lo, j);
                lo = i;
            }
            else
            {
                quickSortBySize(a, i, hi);
                hi = j;
            }
        }
    }

    template <typename Graph>
    zvResult labelRegions(const Graph& graph, bool sortBySize, zvArray<int>& regionsOut,
                          zvaiComputeRegionUtils::RegionsResult& resultOut, zvArray<zvReal>* regionSizesOut)
    {
        // The label array may be longer than the graph; entries from numNodes on are not touched.
        const int numNodes = graph.getNumNodes();
        if (regionsOut.getSize() < numNodes)
        {
            // Writing the labels would run past the caller's array.
            ZV_ASSERT(0x27A98F58, false, "regionsOut.getSize() >= graph.getNumNodes()");
            return ZV_FAILURE;
        }
        zvArray<int> labels;
        zvArray<int> elementsPerGroup;
        zvArray<int> sorted;
        // Scratch labels are needed only when a renumbering follows, and their room is taken
        // before any graph work, so setSize further down needs no check of its own.
        if (sortBySize && labels.reserveExactly(zvMax2(numNodes, 1)).isFailure())
        {
            return ZV_FAILURE;
        }
        // At least one entry is requested, so an empty graph does not ask for a buffer of size
        // zero.
        zvLocalBuffer<int> parents(zvMax2(numNodes, 1));
        zvUnionFind unionFind(parents, numNodes);
        unionFind.beginAddEdges();
        for (int n = 0; n < numNodes; ++n)
        {
            graph.forEachLink(n,
                              [&](int other)
                              {
                                  ZV_ASSERT(0x27A98F59, other >= 0 && other < numNodes,
                                            "neighbour index within the graph");
                                  // A neighbour outside the graph is skipped as well as asserted,
                                  // so no such index reaches the union-find's parent array.
                                  if (other >= 0 && other < numNodes)
                                  {
                                      unionFind.addEdge(n, other);
                                  }
                              });
        }
        unionFind.endAddEdges();
        // Gives the number of nodes in each group, and the node indices ordered group by group;
        // the loops below depend on both using the same group order.
        if (unionFind.assignGroups(elementsPerGroup).isFailure() ||
            unionFind.sortByGroupId(elementsPerGroup, sorted).isFailure())
        {
            return ZV_FAILURE;
        }
        const int numRegions = elementsPerGroup.getSize();
        if (sortBySize)
        {
            labels.setSize(numNodes);
        }
        // With sorting, the provisional labels go to scratch, and the caller's array stays
        // unwritten until the last allocation has succeeded.
        int* out = sortBySize ? labels.begin() : regionsOut.begin();
        int next = 0;
        for (int g = 0; g < numRegions; ++g)
        {
            for (int k = 0; k < elementsPerGroup[g]; ++k)
            {
                // A single cursor runs through all groups. With counts {2, 1} and sorted {0, 2,
                // 1}, nodes 0 and 2 get label 0 and node 1 gets label 1.
                out[sorted[next++]] = g;
            }
        }
        if (sortBySize)
        {
            zvArray<SizeAndRegion> sizes;
            zvArray<int> remap;
            // All room is taken here, before the unchecked pushes and before any output is
            // written.
            if (sizes.reserveExactly(zvMax2(numRegions, 1)).isFailure() ||
                remap.reserveExactly(zvMax2(numRegions, 1)).isFailure() ||
                (regionSizesOut && regionSizesOut->reserve(numRegions).isFailure()))
            {
                return ZV_FAILURE;
            }
            for (int r = 0; r < numRegions; ++r)
            {
                sizes.pushBackUnchecked(SizeAndRegion{0.0f, r});
            }
            for (int n = 0; n < numNodes; ++n)
            {
                sizes[labels[n]].m_size += graph.getNodeSize(n);
            }
            if (numRegions > 1)
            {
                quickSortBySize(sizes.begin(), 0, numRegions - 1);
            }
            // Sizes are handed out only on this sorted path; without sortBySize the caller's size
            // array is left as it was.
            if (regionSizesOut)
            {
                regionSizesOut->setSize(numRegions);
                for (int k = 0; k < numRegions; ++k)
                {
                    (*regionSizesOut)[k] = sizes[k].m_size;
                }
            }
            remap.setSize(numRegions);
            for (int k = 0; k < numRegions; ++k)
            {
                // Inverts the sorted order into a map from old label to new. If region 0 has size
                // 2 and region 1 has size 5, the sorted entries name regions 1 and 0, so remap[1]
                // is 0 and remap[0] is 1.
                remap[sizes[k].m_region] = k;
            }
            for (int n = 0; n < numNodes; ++n)
            {
                regionsOut[n] = remap[labels[n]];
            }
        }
        // Set on success only, so after a failure the caller still finds the value it put there.
        resultOut.m_numRegions = numRegions;
        return ZV_SUCCESS;
    }

    template <typename Graph>
    zvResult computeTimed(const Graph& graph, bool sortBySize, zvArray<int>& regionsOut,
                          zvaiComputeRegionUtils::RegionsResult& resultOut, zvArray<zvReal>* regionSizesOut)
    {
        // Labelling has several early returns; keeping the timer in this wrapper pairs its begin
        // and end on all of them.
        ZV_TIMER_BEGIN("TtcomputeRegions");
        const zvResult result = labelRegions(graph, sortBySize, regionsOut, resultOut, regionSizesOut);
        ZV_TIMER_END();
        return result;
    }
} // namespace

zvResult zvaiComputeRegionUtils::computeRegions(const zvaiNavMesh& mesh, bool sortBySize, zvArray<int>& regionsOut,
                                                RegionsResult& resultOut, zvArray<zvReal>* regionSizesOut)
{
    return computeTimed(FaceRegionGraph<zvaiNavMesh>(mesh), sortBySize, regionsOut, resultOut, regionSizesOut);
}

zvResult zvaiComputeRegionUtils::computeRegions(const zvaiNavMeshInstance& instance, bool sortBySize,
                                                zvArray<int>& regionsOut, RegionsResult& resultOut,
                                                zvArray<zvReal>* regionSizesOut)
{
    return computeTimed(FaceRegionGraph<zvaiNavMeshInstance>(instance), sortBySize, regionsOut, resultOut,
                        regionSizesOut);
}

zvResult zvaiComputeRegionUtils::computeRegions(const zvaiNavVolume& volume, bool sortBySize, zvArray<int>& regionsOut,
                                                RegionsResult& resultOut, zvArray<zvReal>* regionSizesOut)
{
    // The temporary view stores a pointer to the volume, which is enough because the view is not
    // kept beyond this call.
    return computeTimed(VolumeRegionGraph(volume), sortBySize, regionsOut, resultOut, regionSizesOut);
}

zvResult zvaiNavMeshUtils::computeRegionsMesh(const zvaiNavMesh& mesh, bool sortBySize, zvArray<int>& regionsOut,
                                              ComputeRegionsResult& resultOut, zvArray<zvReal>* regionSizesOut)
{
    return zvaiComputeRegionUtils::computeRegions(mesh, sortBySize, regionsOut, resultOut, regionSizesOut);
}

zvResult zvaiNavMeshUtils::computeRegions(const zvaiNavMeshInstance& instance, bool sortBySize,
                                          zvArray<int>& regionsOut, ComputeRegionsResult& resultOut,
                                          zvArray<zvReal>* regionSizesOut)
{
    return zvaiComputeRegionUtils::computeRegions(instance, sortBySize, regionsOut, resultOut, regionSizesOut);
}

zvResult zvaiNavMeshUtils::computeRegionsVolume(const zvaiNavVolume& volume, bool sortBySize, zvArray<int>& regionsOut,
                                                ComputeRegionsResult& resultOut, zvArray<zvReal>* regionSizesOut)
{
    return zvaiComputeRegionUtils::computeRegions(volume, sortBySize, regionsOut, resultOut, regionSizesOut);
}

int zvaiNavMeshUtils::computeRegionCountMesh(const zvaiNavMesh& mesh, bool sortBySize, zvArray<int>& regionsOut,
                                             zvArray<zvReal>* regionSizesOut)
{
    // The count is read only after success; a failure of any kind comes back as -1.
    ComputeRegionsResult result = {-1};
    return computeRegionsMesh(mesh, sortBySize, regionsOut, result, regionSizesOut).isSuccess() ? result.m_numRegions
                                                                                                : -1;
}

int zvaiNavMeshUtils::computeRegionCount(const zvaiNavMeshInstance& instance, bool sortBySize, zvArray<int>& regionsOut,
                                         zvArray<zvReal>* regionSizesOut)
{
    ComputeRegionsResult result = {-1};
    return computeRegions(instance, sortBySize, regionsOut, result, regionSizesOut).isSuccess() ? result.m_numRegions
                                                                                                : -1;
}

#pragma once

// Connected regions of a nav mesh, an instance or a nav volume: two faces
// (cells) share a region when a chain of opposite links joins them. Links
// to another section (external) and missing opposites do not join; blocked
// edges do, since blocking is a traversal rule, not a gap in the mesh.

#include <Common/Base/Container/Array/zvArray.h>

class zvaiNavMesh;
class zvaiNavMeshInstance;
class zvaiNavVolume;

class zvaiComputeRegionUtils
{
public:
    struct RegionsResult
    {
        int m_numRegions;
    };

    /// Labels 0 .. numRegions - 1 per node into regionsOut, which must already hold one entry
    /// per node (a shorter array is reported and answers ZV_FAILURE with nothing written). With
    /// sortBySize region 0 is the largest and regionSizesOut (when given) gets the sizes by label.
    static zvResult computeRegions(const zvaiNavMesh& mesh, bool sortBySize, zvArray<int>& regionsOut,
                                   RegionsResult& resultOut, zvArray<zvReal>* regionSizesOut);
    /// Faces by instance index, areas in world space.
    static zvResult computeRegions(const zvaiNavMeshInstance& instance, bool sortBySize, zvArray<int>& regionsOut,
                                   RegionsResult& resultOut, zvArray<zvReal>* regionSizesOut);
    /// Cells, sized by their volume.
    static zvResult computeRegions(const zvaiNavVolume& volume, bool sortBySize, zvArray<int>& regionsOut,
                                   RegionsResult& resultOut, zvArray<zvReal>* regionSizesOut);
};

#pragma once

// Vertex welding of triangle soups. It sits with the geometry type so that both the
// geometry utilities and the geometry-processing library, which the utilities use,
// can weld without depending on each other.

#include <Common/Base/Algorithm/Collide/1AxisSweep/zv1AxisSweep.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

namespace zvGeometryWeld
{
    /// Merges vertices within tolerance of each other and drops triangles that collapse. Each weld
    /// answers FAILURE, the geometry left as it was, when its scratch cannot be had.
    zvResult weldVertices(zvGeometry& geom, zvReal tolerance);
    zvResult weldVerticesWithRemap(zvGeometry& geom, zvReal tolerance, bool keepVertexOrder,
                                   zvArray<int>& vertexRemapOut, zvArray<int>& triangleRemapOut);
    /// The welding step with caller-owned scratch, reused across calls.
    zvResult weldVerticesCore(zvGeometry& geom, zvReal tolerance, bool keepVertexOrder, zvArray<int>& vertexRemapOut,
                              zvArray<int>& triangleRemapOut, zvArray<zvVector4f>& uniqueVerts,
                              zvArray<zv1AxisSweep::AabbInt>& vertAabbs, zvArray<zvRadixSort::SortData32>& sortArray,
                              zvArray<zv1AxisSweep::AabbInt>& sortedAabbs);
    /// Greedy clustering along x: each vertex goes to the first vertex in x order within tolerance
    /// that is itself a representative (not transitive).
    zvResult computeUniqueVertices(const zvArray<zvVector4f>& verts, zvArray<zvVector4f>& uniqueVertsOut,
                                   zvArray<int>& vertexRemapOut, zvArray<zv1AxisSweep::AabbInt>& vertAabbs,
                                   zvArray<zvRadixSort::SortData32>& sortArray,
                                   zvArray<zv1AxisSweep::AabbInt>& sortedAabbs, zvReal tolerance);
} // namespace zvGeometryWeld

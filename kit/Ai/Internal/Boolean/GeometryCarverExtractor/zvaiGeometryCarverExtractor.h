#pragma once

// Turns the carver and painter volumes near a walkable face into cutting
// edge geometry: faces flagged FLAGS_CARVER (data: the carver's index) or
// FLAGS_PAINTER (data: -1), appended to an output edge geometry. The work
// members are reused from call to call. Each stage, failed ones too, is
// timed into its member of the timer set when one is given.

#include <Ai/Internal/Boolean/GeometryCarverExtractor/zvaiCarverTree.h>
#include <Ai/Internal/Boolean/zvaiEdgeGeometry.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationTimers.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

class zvaiGeometryCarverExtractor
{
public:
    zvaiGeometryCarverExtractor() {}
    ~zvaiGeometryCarverExtractor() {}
    zvaiGeometryCarverExtractor(const zvaiGeometryCarverExtractor&) = delete;
    zvaiGeometryCarverExtractor& operator=(const zvaiGeometryCarverExtractor&) = delete;

    /// Appends the parts inside aabb of every carver and painter overlapping it.
    void extractFromCarverTree(zvResult& resultOut, zvaiEdgeGeometry& output, const zvaiCarverTree& tree,
                               const zvAabb& aabb, zvaiExtractCarversTimers* timers);
    /// Appends the triangles of volume lying in aabb as faces with the given flags and data.
    void addVolume(zvResult& resultOut, zvaiEdgeGeometry& output, const zvaiVolume& volume, const zvAabb& aabb,
                   zvaiEdgeGeometry::FaceFlags flags, zvUint32 faceData, zvaiExtractCarversTimers* timers);

    zvGeometry m_fullGeometry;
    zvGeometry m_prunedGeometry;
    zvArray<int> m_vertexRemap;
    zvaiEdgeGeometry m_edgeGeom;
};

/// The whole geometry of every carver (FLAGS_CARVER) and painter (FLAGS_PAINTER) of the arrays.
void addAllCarversAndPainters(zvResult& resultOut, zvaiEdgeGeometry& output, const zvArray<const zvaiCarver*>& carvers,
                              const zvArray<const zvaiMaterialPainter*>& painters);
/// The whole geometry of one volume, unclipped.
void addVolumeGeometry(zvResult& resultOut, zvaiEdgeGeometry& output, const zvaiVolume& volume,
                       zvaiEdgeGeometry::FaceFlags flags);

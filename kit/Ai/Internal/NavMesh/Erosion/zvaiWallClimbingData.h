#pragma once

// Geometry of a mesh whose faces climb walls, for eroding it over the surface:
// face planes, edges projected into a face's plane, the unfolding transforms
// that lay a face flat into its neighbour's plane about their shared edge,
// corner angles and whether the angles around a vertex exceed a full turn.
// Every answer is computed on first request and kept, so the mesh must not
// change while the object lives.

#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Common/Base/Math/Matrix/zvMatrix4f.h>

#include <unordered_map>
#include <vector>

class zvaiWallClimbingData
{
public:
    explicit zvaiWallClimbingData(const zvaiNavMesh& navMesh) : m_navMesh(navMesh) {}
    zvaiWallClimbingData(const zvaiWallClimbingData&) = delete;
    zvaiWallClimbingData& operator=(const zvaiWallClimbingData&) = delete;

    const zvaiNavMesh& getNavMesh() const { return m_navMesh; }

    /// The face's plane (unit normal, offset in w), not cached.
    zvVector4f computeFacePlane(int face) const;
    const zvVector4f& getFacePlane(int face);
    /// The edge's end points projected onto the face's plane.
    void getProjectedEdge(int face, int edge, zvVector4f& startOut, zvVector4f& endOut);

    /// Both unfolding transforms of a crossable edge and its opposite: forward maps the edge's face into the
    /// opposite face's plane, reverse maps back. False (warned) when a frame cannot be inverted, as for a
    /// zero-length projected edge or degenerate normals: such an edge must not be crossed.
    bool computeEdgeTransforms(int edge, int oppositeEdge, zvMatrix4f& forwardOut, zvMatrix4f& reverseOut);
    /// T(edge), computed with its opposite's on first request; null when the pair is degenerate.
    const zvMatrix4f* getEdgeTransform(int edge);
    /// T(opposite of edge), sharing the cache entry of the pair.
    const zvMatrix4f* getOppositeEdgeTransform(int edge);

    /// The face's interior angle at the edge's start vertex, in [-pi/2, 3pi/2), not cached.
    zvReal computeCornerAngle(int face, int edge) const;
    zvReal getCornerAngle(int face, int edge);

    /// Whether the corner angles around the edge's start vertex sum to more than 2 pi; false on the boundary
    /// or next to a blocked edge.
    bool computeIsVertexOverFullTurn(int face, int edge);
    bool isVertexOverFullTurn(int face, int edge);

private:
    /// Index of the edge's transform in m_edgeTransforms, computing the pair on a miss; -1 for none.
    int findOrComputeTransform(int edge, bool opposite);

    const zvaiNavMesh& m_navMesh;
    std::unordered_map<zvInt32, zvInt32> m_facePlaneIndex;
    std::vector<zvVector4f> m_facePlanes;
    /// Edge to its transform's index; -1 marks a degenerate pair.
    std::unordered_map<zvInt32, zvInt32> m_edgeTransformIndex;
    std::vector<zvMatrix4f> m_edgeTransforms;
    std::unordered_map<zvInt32, zvReal> m_cornerAngles;
    std::unordered_map<zvInt32, zvInt32> m_vertexOverFullTurn;
};

namespace zvaiWallClimbingUtils
{
    /// The edge projected onto the face's plane and its unit inward normal in that plane (zero when the
    /// projected edge has no length).
    void getProjectedEdgeWithNormal(const zvaiNavMesh& mesh, int face, int edge, zvaiWallClimbingData& data,
                                    zvVector4f& startOut, zvVector4f& endOut, zvVector4f& normalOut);
} // namespace zvaiWallClimbingUtils

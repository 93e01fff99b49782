#pragma once

// The partition growth test: whether one more face may join the partition being grown (size
// limit, flatness in one of three height modes, and a boundary that stays simple seen from
// above), and the partition's state once it does.

#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/Matrix/zvMatrix3f.h>
#include <Geometry/Internal/Algorithms/TreeQueries/zvcdAabbTreeQueries.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>

class zvBitField;

/// Running sums of points and of their outer products; a copy copies the sums and the count.
class zvaiNavMeshSimplificationUtils::PlaneFitter
{
public:
    PlaneFitter() { reset(); }
    void reset();
    void addPoint(const zvVector4f& p);
    /// (normal, d) with normal the eigenvector of the scatter matrix whose eigenvalue is smallest
    /// in magnitude; (0, 0, 0, 0) without points. The result is the eigen-decomposition's.
    zvResult fitPlane(zvVector4f& planeOut) const;
    /// The sum of (p - m)(p - m)^T about the centroid m, and 1 / count.
    void calcScatterMatrix(zvMatrix3f& scatterOut, zvReal& reciprocalCountOut) const;
    int getNumPoints() const { return m_numPoints; }

    zvVector4f m_sum;
    /// Column k holds the sum of p_k * p.
    zvVector4f m_sumOuter[3];
    int m_numPoints;
};

class zvaiNavMeshSimplificationUtils::Partitioner
{
public:
    /// Finds a boundary edge of the partition that the query edge crosses or runs along in the
    /// 2-D projection perpendicular to the up axis.
    class BoundaryIntersectionQuery : public zvcdAabbTreeQueries::AabbCollector
    {
    public:
        BoundaryIntersectionQuery(const zvcdDynamicAabbTree* tree, const zvaiNavMesh* mesh, int upAxis,
                                  const zvArray<int>* ignoredEdges);
        bool processLeaf(zvUint32 leafData, const zvcdTreeNodeView& leaf) override;
        bool intersects(int edgeIndex, const zvAabb& queryBox);

        const zvcdDynamicAabbTree* m_boundaryTree;
        const zvaiNavMesh* m_mesh;
        int m_axisU;
        int m_axisV;
        const zvArray<int>* m_ignoredEdges;
        int m_queryEdge;
        bool m_found;
    };

    /// timers may be null.
    Partitioner(const zvaiNavMesh& mesh, const Settings& settings, zvaiPartitionTimers* timers);

    /// Empties the partition; ZV_FAILURE when the working storage cannot be had.
    zvResult reset();
    /// May the face join? resultOut is ZV_FAILURE only when memory ran out. A face with an edge
    /// whose box is not finite is refused, also by an empty partition.
    bool canInclude(const zvaiNavMesh& mesh, const zvaiNavMesh& referenceMesh, int faceIndex, int upAxis,
                    zvResult& resultOut);
    zvResult include(const zvaiNavMesh& mesh, const zvaiNavMesh& referenceMesh, int faceIndex, int upAxis);
    zvResult addBoundaryEdge(const zvaiNavMesh& mesh, int edgeIndex);
    void removeBoundaryEdge(int edgeIndex);

    int getNumFaces() const { return m_numFaces; }
    /// Takes a face out of the partition's face set (its boundary edges stay as they are).
    void excludeFace(int f)
    {
        if (containsFace(f))
        {
            m_faceStamp[f] = -1;
            m_numFaces--;
        }
    }
    bool containsFace(int f) const { return f >= 0 && f < m_faceStamp.getSize() && m_faceStamp[f] == m_stamp; }
    bool isBoundaryEdge(int e) const { return getHandle(e) != zvUint32(-1); }
    int getNumBoundaryEdges() const { return m_tree.getNumLeaves(); }

    /// Edges the partition boundary ignores (one bit per edge), or null.
    const zvBitField* m_removableEdges;
    const Settings* m_settings;
    PlaneFitter m_planeFitter;
    /// Best-fit plane of the partition (plane-distance mode only).
    zvVector4f m_plane;
    /// Reference positions of the partition's vertices (conservative mode only).
    zvArray<zvVector4f> m_points;
    zvReal m_minHeight;
    zvReal m_maxHeight;
    zvAabb m_meshAabb;
    /// One leaf per boundary edge, leaf data the edge index.
    zvcdDynamicAabbTree m_tree;
    zvArray<int> m_edgesToRemove;
    zvArray<int> m_edgesToAdd;
    zvaiPartitionTimers* m_timers;

private:
    bool isRemovable(int e) const;
    zvUint32 getHandle(int e) const
    {
        return e >= 0 && e < m_edgeStamp.getSize() && m_edgeStamp[e] == m_stamp ? m_edgeHandle[e] : zvUint32(-1);
    }
    bool passesSlabTest(const zvaiNavMesh& mesh, const zvaiNavMesh& referenceMesh, int faceIndex, int upAxis,
                        zvResult& resultOut);

    // The partition's faces and boundary edges are those whose stamp is the current one, so a
    // reset costs nothing per face.
    zvArray<int> m_faceStamp;
    zvArray<int> m_edgeStamp;
    zvArray<zvUint32> m_edgeHandle;
    int m_stamp;
    int m_numFaces;
    int m_numMeshFaces;
    int m_numMeshEdges;
};

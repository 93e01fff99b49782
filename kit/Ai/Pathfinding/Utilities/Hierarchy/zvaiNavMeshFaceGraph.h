#pragma once

// The faces of a one-section collection seen as a graph: nodes are packed
// face keys, arcs the packed keys of each face's regular edges (user edges
// are not arcs). Face clustering runs its bounded distance searches over it.
// Centroids and normals are cached per face in mesh space.

#include <Ai/Pathfinding/zvaiBaseTypes.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

class zvaiHashSearchState;
class zvaiNavMesh;
class zvaiNavMeshInstance;
class zvaiStreamingCollection;

class zvaiNavMeshFaceGraph
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvaiNavMeshFaceGraph)

    typedef zvaiPackedKey NodeKey;
    typedef zvaiPackedKey EdgeKey;

    zvaiNavMeshFaceGraph() = default;
    ~zvaiNavMeshFaceGraph();
    zvaiNavMeshFaceGraph(const zvaiNavMeshFaceGraph&) = delete;
    zvaiNavMeshFaceGraph& operator=(const zvaiNavMeshFaceGraph&) = delete;

    /// Binds the collection (exactly one section) and caches every face's centroid and normal.
    void setCollection(const zvaiStreamingCollection* collection);
    const zvaiStreamingCollection* getCollection() const { return m_collection; }
    const zvaiNavMeshInstance* getInstance() const;

    int getNumNodes() const;
    const zvVector4f& getPosition(NodeKey face) const { return m_centroids[int(zvaiGetIndexFromPacked(face))]; }
    const zvVector4f& getNormal(NodeKey face) const { return m_normals[int(zvaiGetIndexFromPacked(face))]; }
    zvReal getDistance(NodeKey a, NodeKey b) const;

    /// neighbors must be empty with room for the face's edge count.
    void getNeighbors(NodeKey face, zvArray<EdgeKey>& neighbors) const;
    /// The edge has an opposite face and is not blocked.
    bool isEdgeTraversable(NodeKey face, EdgeKey edge) const;
    /// The face across the edge becomes the search state's current neighbour; none across a boundary.
    void setCurrentNeighbor(EdgeKey edge) const;
    /// The face across the edge, or ZVAI_INVALID_PACKED_KEY.
    NodeKey getOppositeFace(EdgeKey edge) const;
    /// costSoFar plus the shortest centroid-to-centroid route through the edge.
    zvReal getCost(NodeKey a, NodeKey b, EdgeKey edge, zvReal costSoFar) const;

    const zvaiStreamingCollection* m_collection = ZV_NULL;
    const zvaiNavMesh* m_mesh = ZV_NULL;
    /// Set by the caller before a search.
    zvaiHashSearchState* m_searchState = ZV_NULL;
    zvArray<zvVector4f> m_centroids;
    zvArray<zvVector4f> m_normals;
};

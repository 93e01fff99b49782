#pragma once

// Answers the nav-mesh queries for one mesh through a static AABB tree whose
// leaves are the mesh's faces (leaf data = face index, boxes in mesh space).
// The tree is built once in the mesh's own space and shared by every
// instance of the mesh: a query names the instance (and so its frame) in
// m_instance and m_localToWorldTransform.

#include <Ai/Pathfinding/Collide/NavMesh/zvaiNavMeshQueryMediator.h>

class zvaiNavMesh;
class zvcdStaticAabbTree;

class zvaiStaticTreeNavMeshQueryMediator : public zvaiNavMeshQueryMediator
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiStaticTreeNavMeshQueryMediator)

    zvaiStaticTreeNavMeshQueryMediator() : m_tree(ZV_NULL), m_navMesh(ZV_NULL) {}
    explicit zvaiStaticTreeNavMeshQueryMediator(zvFinishFlag f) : zvaiNavMeshQueryMediator(f) {}
    ~zvaiStaticTreeNavMeshQueryMediator() override;

    zvaiStaticTreeNavMeshQueryMediator(const zvaiStaticTreeNavMeshQueryMediator&) = delete;
    zvaiStaticTreeNavMeshQueryMediator& operator=(const zvaiStaticTreeNavMeshQueryMediator&) = delete;

    /// Takes a reference to the mesh and builds the face tree; ZV_FAILURE (tree unbuilt) out of memory.
    zvResult setNavMesh(zvaiNavMesh* mesh);
    /// Takes both as they are. A tree whose leaf count differs from the face count (as a loaded
    /// file can hold) is reported and refused: the old pair stays.
    zvResult setNavMeshAndTree(zvaiNavMesh* mesh, zvcdStaticAabbTree* tree);

    ZV_FORCE_INLINE const zvaiNavMesh* getNavMesh() const { return m_navMesh; }
    ZV_FORCE_INLINE const zvcdStaticAabbTree* getTree() const { return m_tree; }

    zvaiPackedKey getClosestPoint(const GetClosestPointInput& input, zvVector4f& closestPointOut) const override;
    zvaiPackedKey getClosestBoundaryEdge(const GetClosestBoundaryEdgeInput& input,
                                         zvVector4f& closestPointOut) const override;
    bool castRay(const RaycastInput& input, HitDetails& hitOut) const override;
    bool castSphere(const SphereCastInput& input, HitDetails& hitOut) const override;
    zvResult queryAabb(const AabbQueryInput& input, zvArray<zvUint32>& hitsOut) const override;

    /// One reference held.
    zvcdStaticAabbTree* m_tree;
    /// One reference held.
    zvaiNavMesh* m_navMesh;

private:
    /// Instance filter and same-mesh check; false answers the miss.
    bool prologue(const QueryInputBase& input, zvUint32 mismatchId) const;
    bool cast(const RaycastInput& input, zvSimdReal radius, bool isSphereCast, HitDetails& hitOut) const;
};

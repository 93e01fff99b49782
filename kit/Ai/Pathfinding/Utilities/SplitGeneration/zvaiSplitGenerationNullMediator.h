#pragma once

// The mediator over a chunk mesh while neighbouring chunks are matched: the
// matching only asks which faces lie in a box, so every other query is a
// mistake and is reported.

#include <Ai/Pathfinding/Collide/NavMesh/zvaiNavMeshQueryMediator.h>
#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiSplitGenerationUtils.h>

class zvaiSplitGenerationUtils::NullMediator : public zvaiNavMeshQueryMediator
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiSplitGenerationUtils::NullMediator)

    /// The mesh is borrowed.
    explicit NullMediator(const zvaiNavMesh* mesh) : m_mesh(mesh) {}

    zvaiPackedKey getClosestPoint(const GetClosestPointInput& input, zvVector4f& closestPointOut) const override;
    zvaiPackedKey getClosestBoundaryEdge(const GetClosestBoundaryEdgeInput& input,
                                         zvVector4f& closestPointOut) const override;
    bool castRay(const RaycastInput& input, HitDetails& hitOut) const override;
    bool castSphere(const SphereCastInput& input, HitDetails& hitOut) const override;
    /// Every face whose box overlaps the query box, closed bounds, as keys of section 0.
    zvResult queryAabb(const AabbQueryInput& input, zvArray<zvUint32>& hitsOut) const override;

    const zvaiNavMesh* m_mesh;
};

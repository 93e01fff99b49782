#pragma once

// Answers the nav-mesh queries over every section loaded in a streaming
// collection: it walks the tree of section boxes, asks each reached
// section's own mediator in the section's frame, keeps the best answer and
// replaces faces the cutter has hidden by the pieces that took their place.
// Queries are in world space; an input's m_instance and frame are not
// supported (reported, then ignored).

#include <Ai/Pathfinding/Collide/NavMesh/zvaiNavMeshQueryMediator.h>

class zvcdDynamicAabbTree;

class zvaiDynamicNavMeshQueryMediator : public zvaiNavMeshQueryMediator
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiDynamicNavMeshQueryMediator)

    /// Takes a reference to each that is not null.
    zvaiDynamicNavMeshQueryMediator(zvaiStreamingCollection* collection, zvcdDynamicAabbTree* tree,
                                    zvaiNavMeshCutter* cutter);
    explicit zvaiDynamicNavMeshQueryMediator(zvFinishFlag f) : zvaiNavMeshQueryMediator(f) {}
    ~zvaiDynamicNavMeshQueryMediator() override;
    const zvClass* getReflectedClass() const override;

    zvaiDynamicNavMeshQueryMediator(const zvaiDynamicNavMeshQueryMediator&) = delete;
    zvaiDynamicNavMeshQueryMediator& operator=(const zvaiDynamicNavMeshQueryMediator&) = delete;

    zvaiPackedKey getClosestPoint(const GetClosestPointInput& input, zvVector4f& closestPointOut) const override;
    zvaiPackedKey getClosestBoundaryEdge(const GetClosestBoundaryEdgeInput& input,
                                         zvVector4f& closestPointOut) const override;
    bool castRay(const RaycastInput& input, HitDetails& hitOut) const override;
    bool castSphere(const SphereCastInput& input, HitDetails& hitOut) const override;
    zvResult queryAabb(const AabbQueryInput& input, zvArray<zvUint32>& hitsOut) const override;

    /// One reference held.
    zvaiStreamingCollection* m_collection;
    /// The sections' world boxes, leaf data = runtime id; one reference held.
    zvcdDynamicAabbTree* m_aabbTree;
    /// May be null; one reference held.
    zvaiNavMeshCutter* m_cutter;
    /// Added to a cut piece's box on every axis in queryAabb.
    zvReal m_cutAabbTolerance;

private:
    /// The best section answer of a closest-point (or, IsBoundary, closest-boundary) query.
    template <bool IsBoundary, typename Input>
    zvaiPackedKey closestOverSections(const Input& input, zvVector4f& closestPointOut) const;
    bool cast(const SphereCastInput& input, bool isSphereCast, HitDetails& hitOut) const;
};

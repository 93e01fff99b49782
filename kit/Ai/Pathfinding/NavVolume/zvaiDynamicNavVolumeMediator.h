#pragma once

// The mediator of every loaded volume section at once: it walks the
// collection's tree of sections and asks each candidate section's own
// mediator, in that section's frame.

#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeMediator.h>

class zvaiStreamingCollection;
class zvcdDynamicAabbTree;

class zvaiDynamicNavVolumeMediator : public zvaiNavVolumeMediator
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiDynamicNavVolumeMediator)

    /// One reference to each is held.
    zvaiDynamicNavVolumeMediator(zvaiStreamingCollection* collection, zvcdDynamicAabbTree* tree);
    explicit zvaiDynamicNavVolumeMediator(zvFinishFlag f) : zvaiNavVolumeMediator(f) {}
    ~zvaiDynamicNavVolumeMediator() override;
    const zvClass* getReflectedClass() const override;
    zvaiDynamicNavVolumeMediator(const zvaiDynamicNavVolumeMediator&) = delete;
    zvaiDynamicNavVolumeMediator& operator=(const zvaiDynamicNavVolumeMediator&) = delete;

    /// The input's instance and translation are replaced by each section's.
    zvaiPackedKey getClosestPoint(const GetClosestPointInput& input, zvVector4f& closestPointOut) const override;
    void queryAabb(const AabbQueryInput& input, zvArray<zvaiPackedKey>& cellKeysOut) const override;

    zvaiStreamingCollection* m_collection;
    zvcdDynamicAabbTree* m_aabbTree;
};

#pragma once

// The mediator of one volume: a static AABB tree over its cells in the
// volume's own space, so that a moved section never needs a new tree.

#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeMediator.h>

class zvaiNavVolume;
class zvcdStaticAabbTree;

class zvaiAabbTreeNavVolumeMediator : public zvaiNavVolumeMediator
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiAabbTreeNavVolumeMediator)

    zvaiAabbTreeNavVolumeMediator();
    ~zvaiAabbTreeNavVolumeMediator() override;
    zvaiAabbTreeNavVolumeMediator(const zvaiAabbTreeNavVolumeMediator&) = delete;
    zvaiAabbTreeNavVolumeMediator& operator=(const zvaiAabbTreeNavVolumeMediator&) = delete;

    /// Builds the tree over the volume's cells; a mediator is built once ("Can't rebuild mediator").
    zvResult setVolume(zvaiNavVolume* volume);
    /// Uses a prepared tree with one leaf (the cell index) per cell.
    zvResult setVolumeAndTree(zvaiNavVolume* volume, zvcdStaticAabbTree* tree);

    zvaiPackedKey getClosestPoint(const GetClosestPointInput& input, zvVector4f& closestPointOut) const override;
    void queryAabb(const AabbQueryInput& input, zvArray<zvaiPackedKey>& cellKeysOut) const override;

    /// One reference each.
    zvaiNavVolume* m_navVolume;
    zvcdStaticAabbTree* m_tree;

private:
    /// False when the instance (if any) is filtered out; writes the key's section.
    bool acceptsInstance(const QueryInputBase& input, int& sectionOut) const;
};

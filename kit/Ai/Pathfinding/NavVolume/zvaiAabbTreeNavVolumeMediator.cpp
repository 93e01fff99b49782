#include <Ai/Pathfinding/NavVolume/zvaiAabbTreeNavVolumeMediator.h>

#include <Ai/Pathfinding/Collide/NavMesh/zvaiSpatialQueryHitFilter.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeInstance.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeUtils.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>
#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticAabbTree.h>

namespace
{
    typedef zvaiNavVolumeMediator Mediator;

    zvaiPackedKey packed(int section, int cell)
    {
        return (zvUint32(section) << ZVAI_NUM_BITS_FOR_INDEX) | zvUint32(cell);
    }

    /// Only the box setEmpty makes counts as empty: any other box with a max below its min is inverted.
    bool isEmptyBox(const zvAabb& box)
    {
        zvAabb empty;
        empty.setEmpty();
        return box.m_min.allExactlyEqual<3>(empty.m_min) && box.m_max.allExactlyEqual<3>(empty.m_max);
    }

    bool isCellEnabled(const Mediator::QueryInputBase& input, int cell)
    {
        return input.m_hitFilter == ZV_NULL ||
               input.m_hitFilter->isNavVolumeCellEnabled(input.m_instance, cell, input.m_filterInfo,
                                                         zvUlong(input.m_filterUserData));
    }

    class NavVolumeClosestPointCollector : public zvcdAabbTreeQueries::ClosestPointCollector
    {
    public:
        NavVolumeClosestPointCollector(const zvaiNavVolume& volume, const Mediator::GetClosestPointInput& input)
            : m_volume(volume), m_input(input), m_bestCell(-1)
        {
        }

        zvSimdReal processLeaf(zvUint32 leafData, const zvcdTreeNodeView&, const zvVector4f& point,
                               zvVector4f& closestPoint, zvSimdReal bestSquaredDistance) override
        {
            const zvSimdReal never(ZV_REAL_MAX);
            const int cell = int(leafData);
            // A loaded tree can name cells the volume does not have.
            if (leafData >= zvUint32(m_volume.getNumCells()) || !isCellEnabled(m_input, cell))
            {
                return never;
            }
            zvAabb cellAabb;
            m_volume.getCellAabb(cell, cellAabb);
            ZV_ASSERT(0x4B1D7A01, cellAabb.isValid(), "cellAabb.isValid()");
            zvaiNavVolumeUtils::getClosestPointInCell(m_volume, point, cell, closestPoint);
            const zvSimdReal d2 = closestPoint.distanceToSquared(point);
            if (d2.getReal() < bestSquaredDistance.getReal())
            {
                m_bestCell = cell;
            }
            return d2;
        }

        const zvaiNavVolume& m_volume;
        const Mediator::GetClosestPointInput& m_input;
        int m_bestCell;
    };
} // namespace

zvaiAabbTreeNavVolumeMediator::zvaiAabbTreeNavVolumeMediator() : m_navVolume(ZV_NULL), m_tree(ZV_NULL) {}

zvaiAabbTreeNavVolumeMediator::~zvaiAabbTreeNavVolumeMediator()
{
    if (m_tree)
    {
        m_tree->removeReference();
    }
    if (m_navVolume)
    {
        m_navVolume->removeReference();
    }
}

zvResult zvaiAabbTreeNavVolumeMediator::setVolume(zvaiNavVolume* volume)
{
    ZV_ASSERT(0x4B1D7A02, m_navVolume == ZV_NULL, "Can't rebuild mediator");
    if (m_navVolume || volume == ZV_NULL)
    {
        return ZV_FAILURE;
    }
    zvcdDynamicAabbTree* cells = zvNewOrNull<zvcdDynamicAabbTree>();
    if (cells == ZV_NULL)
    {
        return ZV_FAILURE;
    }
    zvResult result = cells->reserveLeaves(volume->getNumCells());
    for (int c = 0; c < volume->getNumCells() && result.isSuccess(); ++c)
    {
        zvAabb aabb;
        volume->getCellAabb(c, aabb);
        cells->tryInsert(aabb, zvUint32(c), result);
    }
    if (result.isSuccess())
    {
        result = cells->rebuild();
    }
    zvcdStaticAabbTree* tree = ZV_NULL;
    if (result.isSuccess())
    {
        tree = zvNewOrNull<zvcdStaticAabbTree>();
        result = tree != ZV_NULL ? tree->buildFromDynamicTree(*cells) : zvResult(ZV_FAILURE);
    }
    cells->removeReference();
    if (result.isFailure())
    {
        if (tree)
        {
            tree->removeReference();
        }
        return ZV_FAILURE;
    }
    volume->addReference();
    m_navVolume = volume;
    m_tree = tree;
    return ZV_SUCCESS;
}

zvResult zvaiAabbTreeNavVolumeMediator::setVolumeAndTree(zvaiNavVolume* volume, zvcdStaticAabbTree* tree)
{
    ZV_ASSERT(0x4B1D7A03, m_navVolume == ZV_NULL, "Nav mesh was already set");
    if (m_navVolume || volume == ZV_NULL || tree == ZV_NULL)
    {
        return ZV_FAILURE;
    }
    if (volume->getNumCells() != tree->getNumLeaves())
    {
        ZV_ASSERT(0x4B1D7A04, false,
                  "navVolume->getNumCells() == staticTree->getNumLeaves()\nMismatch between nav volume and tree size: "
                      << volume->getNumCells() << " cells, but " << tree->getNumLeaves() << " leaves in tree.");
        return ZV_FAILURE;
    }
    volume->addReference();
    tree->addReference();
    m_navVolume = volume;
    m_tree = tree;
    return ZV_SUCCESS;
}

bool zvaiAabbTreeNavVolumeMediator::acceptsInstance(const QueryInputBase& input, int& sectionOut) const
{
    sectionOut = 0;
    if (m_navVolume == ZV_NULL || m_tree == ZV_NULL)
    {
        return false;
    }
    const zvaiNavVolumeInstance* instance = input.m_instance;
    if (instance == ZV_NULL)
    {
        return true;
    }
    if ((input.m_layerMask & instance->m_layer) == 0 ||
        (input.m_hitFilter &&
         !input.m_hitFilter->isNavVolumeInstanceEnabled(instance, input.m_filterInfo, zvUlong(input.m_filterUserData))))
    {
        return false;
    }
    const bool same = instance->getOriginalVolume() == m_navVolume;
    ZV_ASSERT(0x4B1D7A05, same, "Using mediator with a different nav volume than it was built with.");
    sectionOut = instance->getRuntimeId() >= 0 ? instance->getRuntimeId() : 0;
    // Keys of another volume would name cells this tree does not describe.
    return same;
}

zvaiPackedKey zvaiAabbTreeNavVolumeMediator::getClosestPoint(const GetClosestPointInput& input,
                                                             zvVector4f& closestPointOut) const
{
    ZV_TIMER_BEGIN("TtgetClosestPoint");
    int section;
    if (!acceptsInstance(input, section))
    {
        ZV_TIMER_END("Et");
        return ZVAI_INVALID_PACKED_KEY;
    }
    zvVector4f local = input.m_position;
    if (input.m_translation)
    {
        local.sub(*input.m_translation);
    }
    NavVolumeClosestPointCollector collector(*m_navVolume, input);
    zvVector4f localClosest;
    const int cell = m_tree->getClosestPoint(local, input.m_queryRadius.getComponent<0>(), &collector, localClosest);
    if (cell < 0)
    {
        ZV_TIMER_END("Et");
        return ZVAI_INVALID_PACKED_KEY;
    }
    closestPointOut = localClosest;
    if (input.m_translation)
    {
        closestPointOut.add(*input.m_translation);
    }
    ZV_TIMER_END("Et");
    return packed(section, cell);
}

void zvaiAabbTreeNavVolumeMediator::queryAabb(const AabbQueryInput& input, zvArray<zvaiPackedKey>& cellKeysOut) const
{
    ZV_TIMER_BEGIN("TtqueryAabb");
    const bool empty = isEmptyBox(input.m_aabb);
    const bool usable = input.m_aabb.isValid() || empty;
    ZV_ASSERT(0x4B1D7A06, usable, "input.m_aabb.isValid() || input.m_aabb.isEmpty()");
    int section;
    if (!usable || empty || !acceptsInstance(input, section))
    {
        ZV_TIMER_END("Et");
        return;
    }
    zvAabb local = input.m_aabb;
    if (input.m_translation)
    {
        local.m_min.sub(*input.m_translation);
        local.m_max.sub(*input.m_translation);
    }
    zvArray<zvUint32, zvContainerTempAllocator> leaves;
    m_tree->queryAabbIntoArray(local, leaves);
    if (cellKeysOut.reserve(cellKeysOut.getSize() + leaves.getSize()).isSuccess())
    {
        for (zvUint32 leaf : leaves)
        {
            const int cell = int(leaf);
            if (leaf < zvUint32(m_navVolume->getNumCells()) && isCellEnabled(input, cell))
            {
                cellKeysOut.pushBackUnchecked(packed(section, cell));
            }
        }
    }
    ZV_TIMER_END("Et");
}

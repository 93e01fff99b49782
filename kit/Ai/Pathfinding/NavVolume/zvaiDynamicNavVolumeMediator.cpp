#include <Ai/Pathfinding/NavVolume/zvaiDynamicNavVolumeMediator.h>

#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeInstance.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>

#include <cmath>

namespace
{
    typedef zvaiNavVolumeMediator Mediator;

    /// The volume section of a tree leaf with its mediator, or false to pass the leaf over: sections
    /// without a volume, and (reported) a volume loaded without a mediator.
    bool volumeOfLeaf(const zvaiStreamingCollection& collection, zvUint32 leafData,
                      const zvaiNavVolumeInstance*& instanceOut, const zvaiNavVolumeMediator*& mediatorOut)
    {
        if (leafData >= zvUint32(collection.getNumInstanceInfos()))
        {
            return false;
        }
        const zvaiStreamingCollection::InstanceInfo& info = collection.m_instances[int(leafData)];
        if (info.m_volumeInstancePtr == ZV_NULL)
        {
            return false;
        }
        ZV_ASSERT(0x4B1D7A10, info.m_volumeMediator, "mediator");
        ZV_ASSERT(0x4B1D7A11, info.m_volumeInstancePtr->getRuntimeId() == int(leafData),
                  "volume->getRuntimeId() == sectionIdx");
        instanceOut = info.m_volumeInstancePtr;
        mediatorOut = info.m_volumeMediator;
        return info.m_volumeMediator != ZV_NULL;
    }

    class DynVolumeClosestPointCollector : public zvcdAabbTreeQueries::ClosestPointCollector
    {
    public:
        DynVolumeClosestPointCollector(const zvaiStreamingCollection& collection,
                                       const Mediator::GetClosestPointInput& input)
            : m_collection(collection), m_input(input), m_bestKey(ZVAI_INVALID_PACKED_KEY)
        {
        }

        zvSimdReal processLeaf(zvUint32 leafData, const zvcdTreeNodeView&, const zvVector4f& point,
                               zvVector4f& closestPoint, zvSimdReal bestSquaredDistance) override
        {
            const zvaiNavVolumeInstance* instance;
            const zvaiNavVolumeMediator* mediator;
            if (!volumeOfLeaf(m_collection, leafData, instance, mediator))
            {
                return bestSquaredDistance;
            }
            Mediator::GetClosestPointInput copy = m_input;
            copy.m_instance = instance;
            copy.m_translation = &instance->m_translation;
            const zvReal best = bestSquaredDistance.getReal();
            // A section can only win by being nearer than the best so far.
            copy.m_queryRadius.setAll(best > 0.0f ? std::sqrt(best) : 0.0f);
            zvVector4f candidate = point;
            const zvaiPackedKey key = mediator->getClosestPoint(copy, candidate);
            if (key == ZVAI_INVALID_PACKED_KEY)
            {
                return bestSquaredDistance;
            }
            const zvSimdReal d2 = candidate.distanceToSquared(point);
            if (d2.getReal() < best)
            {
                m_bestKey = key;
                closestPoint = candidate;
            }
            return d2;
        }

        const zvaiStreamingCollection& m_collection;
        const Mediator::GetClosestPointInput& m_input;
        zvaiPackedKey m_bestKey;
    };

    class DynVolumeAabbQuery : public zvcdAabbTreeQueries::AabbCollector
    {
    public:
        DynVolumeAabbQuery(const Mediator::AabbQueryInput& input, const zvaiStreamingCollection& collection,
                           zvArray<zvaiPackedKey>& keysOut)
            : m_input(input), m_collection(collection), m_keysOut(keysOut)
        {
        }

        bool processLeaf(zvUint32 leafData, const zvcdTreeNodeView&) override
        {
            const zvaiNavVolumeInstance* instance;
            const zvaiNavVolumeMediator* mediator;
            if (volumeOfLeaf(m_collection, leafData, instance, mediator))
            {
                Mediator::AabbQueryInput copy = m_input;
                copy.m_instance = instance;
                copy.m_translation = &instance->m_translation;
                mediator->queryAabb(copy, m_keysOut);
            }
            return true;
        }

        const Mediator::AabbQueryInput& m_input;
        const zvaiStreamingCollection& m_collection;
        zvArray<zvaiPackedKey>& m_keysOut;
    };
} // namespace

zvaiDynamicNavVolumeMediator::zvaiDynamicNavVolumeMediator(zvaiStreamingCollection* collection,
                                                           zvcdDynamicAabbTree* tree)
    : m_collection(collection), m_aabbTree(tree)
{
    if (m_collection)
    {
        m_collection->addReference();
    }
    if (m_aabbTree)
    {
        m_aabbTree->addReference();
    }
}

zvaiDynamicNavVolumeMediator::~zvaiDynamicNavVolumeMediator()
{
    // An object of a loaded block is never counted and may already be cleaned up: no call on it.
    if (m_aabbTree && zvReferencedObject::isCounted(m_aabbTree))
    {
        m_aabbTree->removeReference();
    }
    if (m_collection && zvReferencedObject::isCounted(m_collection))
    {
        m_collection->removeReference();
    }
}

zvaiPackedKey zvaiDynamicNavVolumeMediator::getClosestPoint(const GetClosestPointInput& input,
                                                            zvVector4f& closestPointOut) const
{
    if (m_collection == ZV_NULL || m_aabbTree == ZV_NULL)
    {
        return ZVAI_INVALID_PACKED_KEY;
    }
    DynVolumeClosestPointCollector collector(*m_collection, input);
    zvVector4f best = input.m_position;
    m_aabbTree->getClosestPoint(input.m_position, input.m_queryRadius.getComponent<0>(), &collector, best);
    if (collector.m_bestKey != ZVAI_INVALID_PACKED_KEY)
    {
        closestPointOut = best;
    }
    return collector.m_bestKey;
}

void zvaiDynamicNavVolumeMediator::queryAabb(const AabbQueryInput& input, zvArray<zvaiPackedKey>& cellKeysOut) const
{
    if (m_collection == ZV_NULL || m_aabbTree == ZV_NULL)
    {
        return;
    }
    DynVolumeAabbQuery collector(input, *m_collection, cellKeysOut);
    m_aabbTree->queryAabb(input.m_aabb, &collector);
}

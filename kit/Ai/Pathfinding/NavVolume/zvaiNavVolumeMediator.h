#pragma once

// The spatial questions asked of navigation volumes: the cell nearest to a
// point (with the nearest point in it) and the cells overlapping a box.
// Answers are packed cell keys of the queried instance's section.

#include <Ai/Pathfinding/zvaiBaseTypes.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvaiNavVolumeInstance;
class zvaiSpatialQueryHitFilter;

class zvaiNavVolumeMediator : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiNavVolumeMediator)

    zvaiNavVolumeMediator() = default;
    /// Loading in place: members keep their loaded values.
    explicit zvaiNavVolumeMediator(zvFinishFlag) {}

    struct QueryInputBase
    {
        /// Passed unchanged to the hit filter.
        zvUint32 m_filterInfo = 0;
        /// An instance whose layer shares no bit with the mask is skipped.
        zvUint32 m_layerMask = 0xFFFFFFFFu;
        zvUint32 m_filterUserData = 0;
        const zvaiSpatialQueryHitFilter* m_hitFilter = ZV_NULL;
        /// Null: the volume alone, in its own space.
        const zvaiNavVolumeInstance* m_instance = ZV_NULL;
        /// The instance's translation, or null.
        const zvVector4f* m_translation = ZV_NULL;
    };

    struct GetClosestPointInput : public QueryInputBase
    {
        GetClosestPointInput()
        {
            m_position.setZero();
            m_queryRadius.setAll(ZV_REAL_MAX);
        }

        zvVector4f m_position;
        /// In every lane.
        zvVector4f m_queryRadius;
    };

    struct AabbQueryInput : public QueryInputBase
    {
        AabbQueryInput() { m_aabb.setEmpty(); }

        zvAabb m_aabb;
    };

    /// The key of the nearest cell within the radius (its nearest point in closestPointOut), or -1.
    virtual zvaiPackedKey getClosestPoint(const GetClosestPointInput& input, zvVector4f& closestPointOut) const = 0;
    /// Appends the keys of the cells overlapping the box.
    virtual void queryAabb(const AabbQueryInput& input, zvArray<zvaiPackedKey>& cellKeysOut) const = 0;
};

extern zvClass zvaiNavVolumeMediatorClass;

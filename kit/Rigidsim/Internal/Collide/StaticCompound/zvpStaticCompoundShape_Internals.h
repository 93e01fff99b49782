#pragma once

// The query objects of the static compound shape: each lives on the caller's
// stack for one query, is called by a walk of the shape's tree at every leaf
// it reaches, moves the query into that instance's space, runs it on the
// instance's shape and turns the child's answers into keys of the compound.

#include <Geometry/Internal/Algorithms/TreeQueries/zvcdAabbTreeQueries.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Shape/Query/zvpAabbCastCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpRayHitCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Rigidsim/Internal/Collide/StaticCompound/zvpStaticCompoundShape.h>

namespace zvpStaticCompoundShape_Internals
{
    typedef zvpStaticCompoundShape Shape;
    typedef zvpStaticCompoundShape::Instance Instance;

    /// getChildShape: the key's leaf placed by its instance transform.
    const zvpShape* placeChild(const Shape& owner, zvpShapeKey key, zvpShapeBufferStorage& buffer);

    class AabbQueryBase
    {
    public:
        AabbQueryBase(const Shape& owner, const zvAabb& aabb) : m_owner(&owner), m_aabb(aabb) {}

        const Shape* m_owner;
        zvAabb m_aabb;
    };

    /// queryAabb: appends to the caller's array.
    class UnlimitedAabbQuery : public zvcdAabbTreeQueries::AabbCollector, public AabbQueryBase
    {
    public:
        UnlimitedAabbQuery(const Shape& owner, const zvAabb& aabb, zvArray<zvpShapeKey>& keys)
            : AabbQueryBase(owner, aabb), m_keys(&keys)
        {
        }
        bool processLeaf(zvUint32 leafData, const zvcdTreeNodeView& leaf) override;

        zvArray<zvpShapeKey>* m_keys;
    };

    /// queryAabbImpl: fills the caller's buffer up to its capacity, then stops the walk.
    class LimitedAabbQuery : public zvcdAabbTreeQueries::AabbCollector, public AabbQueryBase
    {
    public:
        LimitedAabbQuery(const Shape& owner, const zvAabb& aabb, zvpShapeKey* keys, int capacity)
            : AabbQueryBase(owner, aabb), m_keys(keys), m_capacity(capacity), m_numKeys(0)
        {
        }
        bool processLeaf(zvUint32 leafData, const zvcdTreeNodeView& leaf) override;

        zvpShapeKey* m_keys;
        int m_capacity;
        int m_numKeys;
    };

    /// castAabb and castAabbImpl: a box swept from its centre to a target, in tree space.
    class AabbCastQuery : public zvcdAabbTreeQueries::RaycastCollector
    {
    public:
        /// Hands a nested tree's keys to the caller's collector as keys of the compound.
        class AabbCastCollectorWrapper : public zvpAabbCastCollector
        {
        public:
            AabbCastCollectorWrapper(const Shape& compound, zvpAabbCastCollector& collector, int instanceId,
                                     const Instance& instance, int flags)
                : m_compound(&compound), m_collector(&collector), m_instanceId(instanceId), m_instance(&instance),
                  m_flags(flags)
            {
            }
            void addLeaf(zvpShapeKey childKey) override;

            const Shape* m_compound;
            zvpAabbCastCollector* m_collector;
            int m_instanceId;
            const Instance* m_instance;
            int m_flags;
        };

        bool processLeaf(zvUint32 leafData, const zvcdTreeNodeView& leaf, zvSimdReal& fraction) override;

        zvAabb m_aabb;
        /// Where the box's centre ends.
        zvVector4f m_targetCentre;
        /// Where the cast shape's origin ends; with m_transformA, the cast of m_shapeA.
        zvVector4f m_targetTranslation;
        zvTransformf m_transformA;
        const Shape* m_owner;
        /// The cast shape, null for a bare box.
        const zvpShape* m_shapeA;
        zvpAabbCastCollector* m_collector;
        zvReal m_tolerance;
    };

    /// castRay (closest hit, m_closestHit set) and castRayWithCollector (m_collector set).
    class RayCastQuery : public zvcdAabbTreeQueries::RaycastCollector
    {
    public:
        RayCastQuery(const Shape& owner, const zvpShapeRayCastInput& input, zvpShapeRayCastOutput* closestHit,
                     const zvpCdBody* body, zvpRayHitCollector* collector)
            : m_owner(&owner), m_input(input), m_closestHit(closestHit), m_hitFraction(1.0f), m_hitInstanceId(-1),
              m_body(body), m_collector(collector), m_from(input.m_from), m_to(input.m_to)
        {
        }
        bool processLeaf(zvUint32 leafData, const zvcdTreeNodeView& leaf, zvSimdReal& fraction) override;
        /// Moves the query's end point to fraction f of the whole ray.
        void setEnd(zvReal f);

        const Shape* m_owner;
        /// The ray, its end point moved in as hits are found.
        zvpShapeRayCastInput m_input;
        zvpShapeRayCastOutput* m_closestHit;
        zvReal m_hitFraction;
        int m_hitInstanceId;
        const zvpCdBody* m_body;
        zvpRayHitCollector* m_collector;
        /// The whole ray, which fractions are relative to.
        zvVector4f m_from;
        zvVector4f m_to;
    };
} // namespace zvpStaticCompoundShape_Internals

/// Hands the hits of one instance's cast to the caller's collector, with the compound's key directly under
/// the caller's body and, for a transformed instance, the normal brought into the compound's space.
class zvpStaticCompoundShape_RayHitCollectorWrapper : public zvpRayHitCollector
{
public:
    zvpStaticCompoundShape_RayHitCollectorWrapper(const zvpStaticCompoundShape_Internals::RayCastQuery& query,
                                                  int instanceId, const zvpStaticCompoundShape::Instance& instance,
                                                  int flags, bool fixNormal, zvpRayHitCollector& collector)
        : m_query(&query), m_instanceId(instanceId), m_instance(&instance), m_flags(flags),
          m_hasDisabledKeys((flags & (zvpStaticCompoundShape::Instance::FLAG_HAS_DISABLED_SMALL_KEYS |
                                      zvpStaticCompoundShape::Instance::FLAG_HAS_DISABLED_LARGE_KEYS)) != 0),
          m_fixNormal(fixNormal), m_collector(&collector)
    {
    }
    void addRayHit(const zvpCdBody& cdBody, const zvpShapeRayCastCollectorOutput& hit) override;

    const zvpStaticCompoundShape_Internals::RayCastQuery* m_query;
    int m_instanceId;
    const zvpStaticCompoundShape::Instance* m_instance;
    int m_flags;
    bool m_hasDisabledKeys;
    bool m_fixNormal;
    zvpRayHitCollector* m_collector;
    /// The body handed to the instance's shape.
    zvpCdBody m_childBody;
};

#pragma once

// The input of every agent query, and the two inputs derived from it: one
// narrow-phase step (zvpProcessCollisionInput) and one linear cast
// (zvpLinearCastCollisionInput).

#include <Common/Base/Math/Types/zvStepInfo.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Rigidsim/Internal/Collide/Gjk/Agent/zvpCollisionQualityInfo.h>

class zvpCollisionDispatcher;
class zvpCollisionFilter;
class zvpConvexListFilter;
struct zvpAgent1nSector;
struct zvpWorldDynamicsStepInfo;

struct alignas(16) zvpCollisionInput
{
    /// Converts world coordinates into the broadphase's 32-bit integer box space.
    struct alignas(16) Aabb32Info
    {
        zvVector4f m_bitOffsetLow;
        zvVector4f m_bitOffsetHigh;
        zvVector4f m_bitScale;
    };

    zvpCollisionDispatcher* m_dispatcher = ZV_NULL;
    /// Non-zero: closest-point queries of the triangle agents weld points that carry a feature record.
    zvUint32 m_weldQueryPoints = 0;
    /// Non-zero: such a query still reports a point whose weld was rejected.
    zvUint32 m_acceptRejectedWelds = 0;
    /// Largest gap between surfaces for which points are reported.
    zvReal m_tolerance = 0.0f;
    const zvpCollisionFilter* m_filter = ZV_NULL;
    const zvpConvexListFilter* m_convexListFilter = ZV_NULL;
    /// Non-zero selects the dispatcher's predictive tables when agents are created.
    zvUint32 m_createPredictiveAgents = 0;
    Aabb32Info m_aabb32Info = {};
};

/// The iterative linear cast's settings.
struct alignas(16) zvpCollisionAgentConfig
{
    zvReal m_iterativeLinearCastEarlyOutDistance = 0.01f;
    zvInt32 m_iterativeLinearCastMaxIterations = 20;
    /// Below this approach speed a new contact with restitution is not bounced at once.
    zvReal m_contactRestingVelocity = 1.0f;
};

struct alignas(16) zvpProcessCollisionInput : public zvpCollisionInput
{
    zvStepInfo m_stepInfo = {};
    /// The world points it at the PSI level; the Nn machine repoints it per entry.
    const zvpCollisionQualityInfo* m_collisionQualityInfo = ZV_NULL;
    /// A spare sector the 1n machine takes instead of allocating one.
    zvpAgent1nSector* m_spareAgentSector = ZV_NULL;
    const zvpWorldDynamicsStepInfo* m_dynamicsInfo = ZV_NULL;
    zvUint8 m_enableDeprecatedWelding = 0;
    zvUint8 m_allowToSkipConfirmedCallbacks = 0;
    const zvpCollisionAgentConfig* m_config = ZV_NULL;
    /// Non-zero: a new GSK point whose B feature is not a triangle is not registered with the
    /// contact manager during the step (it becomes a potential contact instead). Kept here since
    /// the GSK step reads it per pair and the world record it would come from does not exist yet.
    zvInt32 m_deferContactCreation = 0;
};

struct alignas(16) zvpLinearCastCollisionInput : public zvpCollisionInput
{
    /// Stores the path with its length and the tolerance together.
    void setPathAndTolerance(const zvVector4f& path, zvReal tolerance)
    {
        m_path = path;
        m_cachedPathLength = path.length<3, ZV_ACCURACY_FULL>().getReal();
        m_tolerance = tolerance;
    }
    ZV_FORCE_INLINE const zvVector4f& getPath() const { return m_path; }
    ZV_FORCE_INLINE zvReal getPathLength() const { return m_cachedPathLength; }

    /// Displacement of body A over the whole cast.
    zvVector4f m_path = zvVector4f(0, 0, 0, 0);
    zvReal m_maxExtraPenetration = 0.0f;
    zvReal m_cachedPathLength = 0.0f;
    const zvpCollisionAgentConfig* m_config = ZV_NULL;
};

#pragma once

// The general agent of two convex shapes: the GSK closest-feature search,
// warm-started from the simplex of the previous call. The base answers the
// queries; pairs with a contact manager get zvpGskfAgent, which adds the
// manifold and the per-step collision.

#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Rigidsim/Collide/Agent/Util/LinearCast/zvpIterativeLinearCastAgent.h>
#include <Rigidsim/Internal/Collide/Gjk/zvpGskCache.h>

class zvpConvexShape;
class zvTransformf;

class alignas(16) zvpGskBaseAgent : public zvpIterativeLinearCastAgent
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpGskBaseAgent);

    zvpGskBaseAgent(const zvpCdBody& bodyA, const zvpCdBody& bodyB, zvpContactMgr* mgr);

    void getPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                         zvpCdBodyPairCollector& collector) override;
    void getClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                          zvpCdPointCollector& collector) override;
    /// The base has no manifold: reports the missing contact manager and does nothing.
    void processCollision(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpProcessCollisionInput& input,
                          zvpProcessCollisionOutput& output) override;
    void cleanup(zvpConstraintOwner* constraintOwner) override;
    /// Normal (0, 0, 0, 0), time -1.
    void invalidateTim(const zvpCollisionInput& input) override;
    /// A plane computed at oldTime is valid at newTime; any other becomes invalid.
    void warpTime(zvReal oldTime, zvReal newTime, const zvpCollisionInput& input) override;

    /// A zvpGskfAgent with a contact manager, the base agent without one; null when allocation fails.
    static zvpCollisionAgent* createGskAgent(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                             const zvpCollisionInput& input, zvpContactMgr* mgr);
    static void staticGetPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                      zvpCdBodyPairCollector& collector);
    static void staticGetClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                       zvpCdPointCollector& collector);

    /// World normal and distance less both radii, searched from cache (which is updated).
    static void calcSeparatingNormal(const zvpCdBody& bodyA, const zvpCdBody& bodyB, zvpGskCache& cache,
                                     zvVector4f& separatingNormalOut);
    /// Fills cache for the pair: the whole triangle when B is one.
    static void initCache(const zvpConvexShape* shapeA, const zvpConvexShape* shapeB, const zvTransformf& aTb,
                          zvpGskCache& cache);
    /// The message of processCollision on an agent without a contact manager.
    static void reportNoContactMgr();

    zvpGskCache m_cache;
    /// Time up to which m_separatingNormal holds; -1 when it is invalid.
    zvReal m_timeOfSeparatingNormal;
    /// The smaller allowed penetration depth of the two root collidables.
    zvReal m_allowedPenetrationDepth;
    /// World normal in x, y, z, separation in w.
    zvVector4f m_separatingNormal;
};

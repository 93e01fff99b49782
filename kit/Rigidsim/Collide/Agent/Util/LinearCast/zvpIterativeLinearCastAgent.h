#pragma once

// Linear casts for agents without a sweep test of their own: conservative
// advancement, repeated closest-point queries that each move body A along the
// path by as much as it can safely travel.

#include <Rigidsim/Collide/Agent/zvpCollisionAgent.h>

class zvpIterativeLinearCastAgent : public zvpCollisionAgent
{
public:
    using zvpCollisionAgent::zvpCollisionAgent;

    /// Its closest-point queries go through this agent's getClosestPoints.
    void linearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpLinearCastCollisionInput& input,
                    zvpCdPointCollector& castCollector, zvpCdPointCollector* startCollector) override;

    /// The dispatcher's static form: queries through the static closest-point function of the pair's
    /// types. Both shapes must count as CONVEX.
    static void staticLinearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                 const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                 zvpCdPointCollector* startCollector);

    typedef void (*ClosestPointsFunc)(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                      zvpCdPointCollector& collector);
    /// The same over a given closest-point query (a convex list cast against its hull alone).
    static void staticLinearCast(ClosestPointsFunc closestPoints, const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                 const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                 zvpCdPointCollector* startCollector);
};

#pragma once

// One discrete narrow-phase step of a convex pair: closest points from the
// pair's cache, triangle welding, manifold upkeep and contact registration.

#include <Common/Base/Math/Vector/zvVector4f.h>

class zvpConvexShape;
class zvTransformf;
struct zvpAgent3ProcessInput;
struct zvpGskCache;
struct zvpGskManifold;
struct zvpGskManifoldWork;
class zvpCdBody;
struct zvpProcessCollisionOutput;

namespace zvpGskAgentUtil
{
    /// The kept points' vertices in world space (A's, then B's), the radii and distances of the manifold update.
    void initManifoldWork(const zvpGskManifold& manifold, const zvpConvexShape* shapeA, const zvTransformf& transformA,
                          const zvpConvexShape* shapeB, const zvTransformf& transformB,
                          const zvVector4f& separatingNormal, zvReal tolerance, zvpGskManifoldWork& work);
    /// The same for the two bodies' convex shapes and transforms.
    void initManifoldWork(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpGskManifold& manifold,
                          const zvVector4f& separatingNormal, zvReal tolerance, zvpGskManifoldWork& work);
    /// agentData is the pair's stored cache (its flag byte is written); cache is the one to search
    /// with, usually the same record. separatingNormal is world space with the distance in w.
    void processCollision(const zvpAgent3ProcessInput& input, void* agentEntry, zvpGskCache* agentData,
                          zvpGskCache& cache, zvpGskManifold& manifold, zvVector4f& separatingNormal,
                          int replaceLostPoint, zvpProcessCollisionOutput& output);
} // namespace zvpGskAgentUtil

#pragma once

// Edits of a zvpGskManifold: finding the current feature, re-evaluating and
// pruning the old points, adding the new one, removing and compacting.

#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Rigidsim/Internal/Collide/Gjk/GskManifold/zvpGskManifold.h>

class zvpCdBody;
class zvpContactMgr;
class zvpConstraintOwner;
struct zvpGskCache;
struct zvpProcessCdPoint;
struct zvpProcessCollisionInput;
struct zvpProcessCollisionOutput;

enum zvpGskManifoldPointExistsFlags
{
    ZVP_GSK_MANIFOLD_POINT_NOT_IN_MANIFOLD = 0,
    ZVP_GSK_MANIFOLD_POINT_IN_MANIFOLD = 1,
    ZVP_GSK_MANIFOLD_FEATURE_CHANGE = 2
};

enum zvpGskManifoldAddStatus
{
    /// 0..3: the index of the point replaced.
    ZVP_GSK_MANIFOLD_POINT_ADDED = 4,
    ZVP_GSK_MANIFOLD_POINT_REJECTED = 5,
    ZVP_GSK_MANIFOLD_TWO_POINT2_REJECTED = 6
};

struct alignas(16) zvpGskManifoldWork
{
    /// World space; slot k holds the vertex of id-block entry k.
    zvVector4f m_vertices[16];
    zvVector4f m_normal;
    zvReal m_radiusA;
    zvReal m_radiusB;
    zvReal m_keepDistance;
    zvReal m_radiusSumSqrd;
};

namespace zvpGskManifoldUtil
{
    zvpGskManifoldPointExistsFlags findPoint(zvpGskManifold& manifold, const zvpGskCache& cache);
    /// Returns true when a lost point should be replaced.
    bool updateManifold(zvpGskManifold& manifold, const zvpGskManifoldWork& work, int first,
                        zvpProcessCollisionOutput& output, zvpContactMgr& contactMgr);
    zvpGskManifoldAddStatus addPoint(zvpGskManifold& manifold, const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                     const zvpProcessCollisionInput& input, zvpProcessCollisionOutput& output,
                                     const zvpGskCache& cache, zvpProcessCdPoint* newPoint,
                                     zvpProcessCdPoint* firstPoint, zvpContactMgr& contactMgr,
                                     bool deferContactCreation);
    /// Index 0..3 of the old point to drop, or 4 to drop the new one (points[4]).
    int choosePointToDrop(const zvpProcessCdPoint* points);
    int removeAllPoints(zvpGskManifold& manifold, zvpContactMgr& contactMgr, zvpConstraintOwner* constraintOwner);
    void removePoint(zvpGskManifold& manifold, int index);
    void compactVertexIds(zvpGskManifold& manifold);
    void checkConsistency(const zvpGskManifold& manifold);
} // namespace zvpGskManifoldUtil

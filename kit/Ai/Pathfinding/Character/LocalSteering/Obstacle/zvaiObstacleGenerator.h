#pragma once

// A user-placed source of avoidance obstacles: spheres and one-sided
// boundary segments in the generator's own space, added to the obstacle
// collector of every character whose sensor box they touch.

#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceSolver.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvaiObstacleCollector;

class zvaiObstacleGenerator : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiObstacleGenerator)

    zvaiObstacleGenerator();
    /// Loading in place: members keep their loaded values.
    explicit zvaiObstacleGenerator(zvFinishFlag) {}
    ~zvaiObstacleGenerator() override;
    const zvClass* getReflectedClass() const override;

    /// Per-step hook, called at the start of every character step.
    virtual void update() {}
    virtual void recalcCachedData() {}
    virtual void getAabb(zvAabb& aabbOut) const;
    /// Moves the generator by the offset.
    virtual void shift(const zvVector4f& offset);

    /// The box of every sphere and boundary in generator space.
    void getLocalAabb(zvAabb& aabbOut) const;
    /// Adds the obstacles that touch the world box; boundaries are clipped to it when clipBoundaries is set.
    void collectObstacles(const zvAabb& queryAabb, zvaiObstacleCollector& collector) const;
    /// Every sphere moves with v + w x (R c).
    void updateSphereVelocities(const zvVector4f& linearVelocity, const zvVector4f& angularVelocity);

    bool m_useSpheres;
    bool m_useBoundaries;
    bool m_clipBoundaries;
    /// Generator space to world.
    zvTransformf m_transform;
    /// Centres in generator space, velocities in world space.
    zvArray<zvaiAvoidanceSolver::SphereObstacle> m_spheres;
    zvArray<zvaiAvoidanceSolver::BoundaryObstacle> m_boundaries;
    zvUlong m_userData;
};

/// A generator that caches the box of its obstacles; call recalcCachedData after changing them.
class zvaiSimpleObstacleGenerator : public zvaiObstacleGenerator
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiSimpleObstacleGenerator)

    zvaiSimpleObstacleGenerator();
    explicit zvaiSimpleObstacleGenerator(zvFinishFlag f) : zvaiObstacleGenerator(f) {}
    const zvClass* getReflectedClass() const override;

    void recalcCachedData() override;
    /// Reports obstacles outside the cached box, then transforms the cached box.
    void getAabb(zvAabb& aabbOut) const override;

    zvAabb m_localAabb;
};

/// Clips segment ab to the box (bounds inclusive); false, with both points unchanged, when it misses.
bool segmentIntersectsAabb(const zvAabb& aabb, zvVector4f& a, zvVector4f& b);

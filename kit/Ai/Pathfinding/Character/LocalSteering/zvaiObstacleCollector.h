#pragma once

// The per-thread gathering buffer of one character's obstacles, reused for
// every character: at most 32 spheres and 32 boundaries (the farthest is
// replaced by a nearer one) and one record per nearby character.

#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceSolver.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Memory/Router/zvContainerAllocators.h>

struct zvaiReferenceFrame;

class zvaiObstacleCollector
{
public:
    enum
    {
        MAX_OBSTACLES = 32
    };

    zvaiObstacleCollector();
    zvaiObstacleCollector(int numNeighbors, const zvVector4f& position, const zvVector4f& up);

    void reset(int numNeighbors, const zvVector4f& position, const zvVector4f& up);

    /// Taken into the reference frame when one is set, projected with up.
    void addBoundary(const zvVector4f& start, const zvVector4f& end);
    void addSphere(const zvaiAvoidanceSolver::SphereObstacle& sphere);

    zvArray<zvaiAvoidanceSolver::SphereObstacle, zvContainerTempAllocator> m_spheres;
    zvArray<zvaiAvoidanceSolver::BoundaryObstacle, zvContainerTempAllocator> m_boundaries;
    zvArray<zvaiAvoidanceSolver::ObstacleAgent, zvContainerTempAllocator> m_neighborAgents;
    zvVector4f m_up;
    zvVector4f m_position;
    /// Set only while obstacles are added.
    const zvaiReferenceFrame* m_referenceFrame;

private:
    void project(zvVector4f& v) const;
};

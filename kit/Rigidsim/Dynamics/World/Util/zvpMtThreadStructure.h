#pragma once

// What every dynamics job of a world reads: the world, a constraint-query
// template the Jacobian and callback jobs copy, the collision input, the
// simulation, the step and solver tuning and the welding table. The world
// owns one and fills it when it is built.

#include <Physics/ConstraintSolver/Constraint/zvpConstraintQuery.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Util/Welding/zvpWeldingUtility.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

struct alignas(16) zvpMtThreadStructure
{
    ZV_DECLARE_CLASS_ALLOCATOR(zvpMtThreadStructure)

    /// Points the query template at the header writer; everything else empty.
    explicit zvpMtThreadStructure(zvpWorld* world);

    zvpWorld* m_world;
    zvpConstraintQueryIn m_constraintQueryIn;
    zvpProcessCollisionInput m_collisionInput;
    zvpSimulation* m_simulation;
    zvpWorldDynamicsStepInfo m_dynamicsStepInfo;
    const zvpWeldingUtility::SinCosTableEntry* m_weldingTable;
    /// Per-thread scratch the jobs may allocate; null until one does.
    void* m_scratchBuffer;
    zvInt32 m_scratchBufferSize;
};

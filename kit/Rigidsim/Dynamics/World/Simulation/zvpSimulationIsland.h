#pragma once

// The part of a simulation island the world's access marks rely on: the
// island's own mark and the flag bytes that say whether the multithreaded
// collide step is processing it. The island operations fill in the rest.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Thread/MultiThreadCheck/zvMultiThreadCheck.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintOwner.h>

class zvpEntity;
class zvpWorld;

class zvpSimulationIsland : public zvpConstraintOwner
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpSimulationIsland)

    /// The top two-bit field of the first flag byte (the collision-job-running flag): set while the
    /// multithreaded simulation processes the island, and for good on the fixed island.
    static constexpr zvUint8 MULTITHREADED_PROCESSING_FLAGS = 0xC0;

    explicit zvpSimulationIsland(zvpWorld* world)
        : m_world(world), m_numConstraints(0), m_storageIndex(0xFFFF), m_dirtyListIndex(0xFFFF), m_splitCheckCounter(0),
          m_flags1(0), m_flags2(0), m_activeMark(0)
    {
        m_constraintInfo.clear();
    }

    ZV_FORCE_INLINE bool isProcessedByMultithreadedSimulation() const
    {
        return (m_flags1 & MULTITHREADED_PROCESSING_FLAGS) != 0;
    }

public:
    zvpWorld* m_world;
    zvInt32 m_numConstraints;
    zvUint16 m_storageIndex;
    zvUint16 m_dirtyListIndex;
    zvUint8 m_splitCheckCounter;
    zvUint8 m_flags1;
    zvUint8 m_flags2;
    zvMultiThreadCheck m_islandAccessMark;
    /// An entity's storage index is its place here.
    zvArray<zvpEntity*> m_entities;
    /// Two bits, non-zero while the island is active.
    zvUint8 m_activeMark;
};

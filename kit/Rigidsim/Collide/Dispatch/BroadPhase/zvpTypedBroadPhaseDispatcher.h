#pragma once

// Passes each reported pair to the listener registered for the ordered pair
// of its handles' types, after the collision filter allowed it.

#include <Common/Base/Container/Array/zvArray.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhaseHandlePair.h>
#include <Rigidsim/Collide/Dispatch/BroadPhase/zvpNullBroadPhaseListener.h>

class zvpCollidableCollidableFilter;

class zvpTypedBroadPhaseDispatcher
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvpTypedBroadPhaseDispatcher)

    /// Every cell starts on the embedded null listener.
    zvpTypedBroadPhaseDispatcher();
    ~zvpTypedBroadPhaseDispatcher();

    zvpTypedBroadPhaseDispatcher(const zvpTypedBroadPhaseDispatcher&) = delete;
    zvpTypedBroadPhaseDispatcher& operator=(const zvpTypedBroadPhaseDispatcher&) = delete;

    /// Pairs the filter refuses are skipped, as are pairs whose handles carry
    /// no owner or a type outside the table (both reported).
    void addPairs(zvpTypedBroadPhaseHandlePair* newPairs, int numNewPairs,
                  const zvpCollidableCollidableFilter* filter) const;
    /// No filter: listeners must tolerate pairs they never saw added.
    void removePairs(zvpTypedBroadPhaseHandlePair* deletedPairs, int numDeletedPairs) const;

    /// Removes from both lists the pairs found in both (order of a and b
    /// ignored); what remains keeps its order. From 32 pairs in the smaller
    /// list on, repeats inside newPairs are also merged into one.
    static void removeDuplicates(zvArray<zvpBroadPhaseHandlePair>& newPairs,
                                 zvArray<zvpBroadPhaseHandlePair>& delPairs);
    static void removeDuplicates(zvArray<zvpTypedBroadPhaseHandlePair>& newPairs,
                                 zvArray<zvpTypedBroadPhaseHandlePair>& delPairs);

    ZV_FORCE_INLINE zvpBroadPhaseListener* getNullBroadPhaseListener() { return &m_nullBroadPhaseListener; }

public:
    zvpBroadPhaseListener* m_broadPhaseListeners[ZV_MAX_BROADPHASE_TYPE][ZV_MAX_BROADPHASE_TYPE];
    zvpNullBroadPhaseListener m_nullBroadPhaseListener;
};

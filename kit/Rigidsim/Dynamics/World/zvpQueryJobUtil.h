#pragma once

// Small pieces the world and shape query jobs share: their pointer checks,
// the check that two commands do not share
// results and the insertion that keeps a command's nearest results.

#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Thread/JobQueue/zvJobQueue.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastOutput.h>

namespace zvpQueryJobUtil
{
    ZV_FORCE_INLINE bool isAligned16(const void* p)
    {
        return (zvUlong(p) & 15) == 0;
    }

    ZV_FORCE_INLINE bool isSetAndAligned16(const void* p)
    {
        return p != ZV_NULL && isAligned16(p);
    }

    /// Reports (id) and returns false when the first two commands write into one results buffer.
    template <typename COMMAND> bool checkSharedResults(const COMMAND* commands, int numCommands, zvUint32 id)
    {
        if (numCommands < 2 || commands[0].m_results != commands[1].m_results)
            return true;
        ZV_ASSERT(id, false, "You are not allowed to re-use the same results buffer for two different query commands.");
        return false;
    }

    /// The slot a result of the given key takes in results (capacity > 0 entries, count in use, smallest key
    /// first), the larger ones moved back one and the last dropped when full; null when the result is not kept.
    /// Ties keep the earlier result first.
    template <typename RESULT, typename KEY_OF>
    RESULT* nearestSlot(RESULT* results, int capacity, int& count, zvReal key, KEY_OF&& keyOf)
    {
        if (count == capacity && !(key < keyOf(results[count - 1])))
            return ZV_NULL;
        int i = count < capacity ? count++ : count - 1;
        for (; i > 0 && key < keyOf(results[i - 1]); i--)
            results[i] = results[i - 1];
        return &results[i];
    }

    /// The key of nearestSlot for ray hits.
    inline constexpr auto hitFractionOf = [](const zvpWorldRayCastOutput& hit) { return hit.m_hitFraction; };
} // namespace zvpQueryJobUtil

#pragma once

// Whether a list names one key twice, by an open-addressed table on the thread's stack. The step's batched
// paths ask this of their few hundred pairs or constraints before they commit, on the calling thread while
// the others wait: a sort of the keys cost tens of microseconds there, the table a few.

#include <Common/Base/Container/LocalArray/zvLocalArray.h>

#include <algorithm>

namespace zvpRepeatedKeys
{
    /// A pointer's hash, its high bits the table's slot.
    inline zvUint64 hashPointer(const void* p)
    {
        return zvUint64(reinterpret_cast<zvUlong>(p)) * 0x9E3779B97F4A7C15ull;
    }

    /// Whether any two of keys[0, numKeys) are equal, leaving out those equal to empty (the table's free
    /// slot). True when the stack refuses the table, the answer that sends a caller the careful way.
    template <typename KEY, typename HASH> bool anyRepeated(const KEY* keys, int numKeys, const KEY& empty, HASH hash)
    {
        if (numKeys < 2)
            return false;
        // At most half the slots are filled, so a probe ends within a few slots.
        int bits = 1;
        while ((zvInt64(1) << bits) < 2 * zvInt64(numKeys))
            bits++;
        if (bits > 30)
            return true;
        const int size = 1 << bits;
        zvLocalArray<KEY> table(size);
        if (table.getCapacity() < size)
            return true;
        table.setSizeUnchecked(size);
        std::fill(table.begin(), table.end(), empty);
        const zvUint32 mask = zvUint32(size - 1);
        for (int k = 0; k < numKeys; k++)
        {
            const KEY& key = keys[k];
            if (key == empty)
                continue;
            for (zvUint32 slot = zvUint32(zvUint64(hash(key)) >> (64 - bits));; slot = (slot + 1) & mask)
            {
                KEY& held = table[int(slot)];
                if (held == empty)
                {
                    held = key;
                    break;
                }
                if (held == key)
                    return true;
            }
        }
        return false;
    }
} // namespace zvpRepeatedKeys

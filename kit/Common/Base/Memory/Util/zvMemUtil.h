#pragma once

// Raw memory copy, move and fill. Arrays shift their elements with these.

#include <Common/Base/Types/zvBaseTypes.h>

namespace zvMemUtil
{
    void memCpy(void* dst, const void* src, int nbytes);
    void memSet(void* dst, int value, int nbytes);
    /// Overlap-safe: a destination above the source copies backwards.
    void memMove(void* dst, const void* src, int nbytes);
    /// Copies from the last unit to the first, in the widest of 8, 4, 2 or 1
    /// bytes that dst, src and nbytes are all multiples of; safe for a
    /// destination above an overlapping source.
    void memCpyBackward(void* dst, const void* src, int nbytes);
    /// memCpyBackward in units of N bytes (N = 1, 2, 4 or 8); dst, src and
    /// nbytes must be multiples of N.
    template <int N> void memCpyBackwardN(void* dst, const void* src, int nbytes);

    /// Asks for every cache line of [p, p + nbytes), to be read soon (FOR_WRITE: written soon). Forced
    /// inline: as a call of its own the compiler takes it for one without effect and drops it.
    template <bool FOR_WRITE = false> ZV_FORCE_INLINE void prefetch(const void* p, int nbytes)
    {
        const zvUlong end = reinterpret_cast<zvUlong>(p) + zvUlong(nbytes);
        for (zvUlong line = reinterpret_cast<zvUlong>(p) & ~zvUlong(63); line < end; line += 64)
            __builtin_prefetch(reinterpret_cast<const void*>(line), FOR_WRITE ? 1 : 0);
    }

    ZV_FORCE_INLINE void prefetchForWrite(const void* p, int nbytes)
    {
        prefetch<true>(p, nbytes);
    }
} // namespace zvMemUtil

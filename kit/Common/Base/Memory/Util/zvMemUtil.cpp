/*
 * Copies, moves and fills raw memory by byte count, ignoring counts of zero or less. Moves to a
 * higher address run from the last unit to the first, so an overlapping source is read before it
 * is overwritten; other moves go to the standard library. The backward copies check their
 * direction first and copy nothing when it is wrong.
 */
#include <Common/Base/Memory/Util/zvMemUtil.h>

#include <Common/Base/System/Error/zvError.h>

#include <cstring>

namespace
{
    template <int N> struct Unit;
    template <> struct Unit<1> { typedef zvUint8 Type; };
    template <> struct Unit<2> { typedef zvUint16 Type; };
    template <> struct Unit<4> { typedef zvUint32 Type; };
    template <> struct Unit<8> { typedef zvUint64 Type; };

    // Copies nbytes / N whole units and drops a remainder, so callers must pick an N that divides
    // nbytes.
    template <int N> void copyBackwardUnits(void* dst, const void* src, int nbytes)
    {
        typedef typename Unit<N>::Type T;
        T* d = static_cast<T*>(dst);
        const T* s = static_cast<const T*>(src);
        for (int i = nbytes / N - 1; i >= 0; --i)
            d[i] = s[i];
    }

    bool checkBackwardCopy(void* dst, const void* src, int nbytes)
    {
        ZV_ASSERT(0x341EC349, dst != src, "dst != src");
        const char* d = static_cast<const char*>(dst);
        const char* s = static_cast<const char*>(src);
        // With dst below an overlapping src, writing the high end first would destroy source bytes
        // not yet read. Blocks that only touch, dst + nbytes == src, are accepted.
        const bool safe = (d > s) || ((d + nbytes) <= s);
        ZV_ASSERT(0x4543E434, safe, "(dst > src) || ((static_cast<char*>(dst)+nbytes) <= src)");
        return dst != src && safe;
    }

    // The mask works only when n is a power of two.
    bool isMultipleOf(zvUlong v, int n) { return (v & zvUlong(n - 1)) == 0; }
}

namespace zvMemUtil
{
    void memCpy(void* dst, const void* src, int nbytes)
    {
        // A negative count converted to size_t would become a huge length.
        if (nbytes > 0)
            std::memcpy(dst, src, size_t(nbytes));
    }

    void memSet(void* dst, int value, int nbytes)
    {
        if (nbytes > 0)
            std::memset(dst, value, size_t(nbytes));
    }

    void memMove(void* dst, const void* src, int nbytes)
    {
        if (nbytes <= 0 || dst == src)
            return;
        if (src < dst)
            memCpyBackward(dst, src, nbytes);
        else
            std::memmove(dst, src, size_t(nbytes));
    }

    void memCpyBackward(void* dst, const void* src, int nbytes)
    {
        if (nbytes <= 0 || !checkBackwardCopy(dst, src, nbytes))
            return;
        // A low bit set in any of the three values survives the OR, so one test covers them. With
        // dst 0x1008, src 0x1000 and nbytes 12 the result is 0x100C: not a multiple of 8, but of
        // 4, so three 4-byte units are copied.
        const zvUlong all = zvUlong(dst) | zvUlong(src) | zvUlong(nbytes);
        if (nbytes >= 8 && isMultipleOf(all, 8))
            copyBackwardUnits<8>(dst, src, nbytes);
        else if (nbytes >= 4 && isMultipleOf(all, 4))
            copyBackwardUnits<4>(dst, src, nbytes);
        else if (nbytes >= 2 && isMultipleOf(all, 2))
            copyBackwardUnits<2>(dst, src, nbytes);
        else
            copyBackwardUnits<1>(dst, src, nbytes);
    }

    template <int N> void memCpyBackwardN(void* dst, const void* src, int nbytes)
    {
        if (nbytes <= 0 || !checkBackwardCopy(dst, src, nbytes))
            return;
        const bool aligned = N == 1 || (((zvUlong)dst & (N - 1)) == 0 && ((zvUlong)src & (N - 1)) == 0 &&
                                        (nbytes & (N - 1)) == 0);
        ZV_ASSERT(0x70FFEB38, aligned,
                  "N == 1 || ( ((zvUlong)dst & (N-1)) == 0 && ((zvUlong)src & (N-1)) == 0 && (nbytes & (N-1)) == 0 )");
        if (!aligned)
        {
            // Misaligned units would be undefined; bytes give the same result.
            copyBackwardUnits<1>(dst, src, nbytes);
            return;
        }
        copyBackwardUnits<N>(dst, src, nbytes);
    }

    // The template body is visible only here, so other sources can link just these four unit
    // sizes.
    template void memCpyBackwardN<1>(void*, const void*, int);
    template void memCpyBackwardN<2>(void*, const void*, int);
    template void memCpyBackwardN<4>(void*, const void*, int);
    template void memCpyBackwardN<8>(void*, const void*, int);
}

/*
 * Changes how many words each element owns in a flat array, keeping the leading words of every
 * element and filling the added ones. Both public overloads forward to one template, so signed and
 * unsigned data follow the same rules. New contents are built in a separate array and swapped in
 * only after its allocation succeeded.
 */
#include <Ai/Pathfinding/Utilities/zvaiUserDataUtils.h>

namespace
{
    template <typename Word>
    zvResult restrideWords(zvArray<Word>& data, int n, int oldStride, int newStride, Word fillValue)
    {
        ZV_ASSERT(0x6C3BD4EB, data.getSize() == oldStride * n, "data.getSize() == oldStride*N");
        if (oldStride == newStride)
        {
            return ZV_SUCCESS;
        }
        if (newStride == 0)
        {
            data.clear();
            return ZV_SUCCESS;
        }
        // Here no old word survives: with n = 2 and newStride = 3 the result is six copies of
        // fillValue.
        if (oldStride == 0 || data.getSize() != oldStride * n)
        {
            // Mis-sized data cannot be re-laid element by element: start over.
            zvArray<Word> fresh;
            if (fresh.reserveExactly(newStride * n).isFailure())
            {
                return ZV_FAILURE;
            }
            fresh.setSize(newStride * n);
            for (int i = 0; i < fresh.getSize(); ++i)
            {
                fresh[i] = fillValue;
            }
            data.swap(fresh);
            fresh.clearAndDeallocate();
            return ZV_SUCCESS;
        }

        // Built beside the old words and swapped in, so a failure changes nothing.
        zvArray<Word> laid;
        if (laid.reserveExactly(newStride * n).isFailure())
        {
            return ZV_FAILURE;
        }
        laid.setSize(newStride * n);
        // With n = 2, going from stride 3 to 2 turns 1 2 3 4 5 6 into 1 2 4 5; going from 2 to 3
        // with fill 0 turns 1 2 3 4 into 1 2 0 3 4 0.
        const int kept = zvMin2(oldStride, newStride);
        for (int i = 0; i < n; ++i)
        {
            const Word* src = data.begin() + i * oldStride;
            Word* dst = laid.begin() + i * newStride;
            for (int k = 0; k < kept; ++k)
            {
                dst[k] = src[k];
            }
            for (int k = kept; k < newStride; ++k)
            {
                dst[k] = fillValue;
            }
        }
        data.swap(laid);
        laid.clearAndDeallocate();
        return ZV_SUCCESS;
    }
} // namespace

zvResult zvaiUserDataUtils::restride(zvArray<zvInt32>& data, int n, int oldStride, int newStride, zvInt32 fillValue)
{
    return restrideWords(data, n, oldStride, newStride, fillValue);
}

zvResult zvaiUserDataUtils::restride(zvArray<zvUint32>& data, int n, int oldStride, int newStride, zvUint32 fillValue)
{
    return restrideWords(data, n, oldStride, newStride, fillValue);
}

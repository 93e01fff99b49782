#pragma once

// Small helpers the simplification's step files share.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

#include <type_traits>

namespace zvaiSimplification
{
    /// The axis of up's largest absolute component; ties go to the later axis (z before y before x).
    int upAxisOf(const zvVector4f& up);

    /// Appends value (a trivially copyable one: expandBy hands out raw slots); false when the array
    /// cannot grow.
    template <typename T, typename A> ZV_FORCE_INLINE bool append(zvArray<T, A>& array, const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>, "expandBy hands out raw slots");
        T* slot = array.expandBy(1);
        if (!slot)
        {
            return false;
        }
        *slot = value;
        return true;
    }

    /// Sets the size to n with every element value; false when the array cannot grow.
    ZV_FORCE_INLINE bool setSizeAndFill(zvArray<int>& array, int n, int value)
    {
        array.setSize(n);
        if (array.getSize() != n)
        {
            return false;
        }
        for (int i = 0; i < n; ++i)
        {
            array[i] = value;
        }
        return true;
    }

    /// A count of points from a product of loaded settings, truncated toward zero: a negative or
    /// not-a-number product gives 0, one too large for any array gives -1.
    ZV_FORCE_INLINE int countFromProduct(double product)
    {
        if (!(product >= 1.0))
        {
            return 0;
        }
        return product < double(1 << 27) ? int(product) : -1;
    }
} // namespace zvaiSimplification

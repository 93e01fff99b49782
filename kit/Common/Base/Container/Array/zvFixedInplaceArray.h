#pragma once

// An array of at most N elements stored inside the object: it never
// allocates. Growing past N is reported and refused, so a full array keeps
// its contents.

#include <Common/Base/System/Error/zvError.h>

template <typename T, int N> class zvFixedInplaceArray
{
public:
    static_assert(N > 0, "fixed capacity");

    zvFixedInplaceArray() : m_size(0) {}

    ZV_FORCE_INLINE int getSize() const { return m_size; }
    static constexpr int getCapacity() { return N; }
    ZV_FORCE_INLINE bool isEmpty() const { return m_size == 0; }
    ZV_FORCE_INLINE bool isFull() const { return m_size == N; }
    ZV_FORCE_INLINE void clear() { m_size = 0; }

    /// False, reported, when the array is full; the element is then dropped.
    bool pushBack(const T& value)
    {
        if (m_size >= N)
        {
            ZV_ASSERT(0x48488B11, false, "Fixed inplace array capacity overflow");
            return false;
        }
        m_data[m_size++] = value;
        return true;
    }

    /// Sizes above N are reported and limited to N; new elements are default values.
    void setSize(int n)
    {
        if (n < 0 || n > N)
        {
            ZV_ASSERT(0x48488B10, false, "Fixed inplace array capacity overflow");
            n = n < 0 ? 0 : N;
        }
        for (int i = m_size; i < n; ++i)
        {
            m_data[i] = T();
        }
        m_size = n;
    }

    /// An index outside the elements is reported and reads the first slot.
    ZV_FORCE_INLINE const T& operator[](int i) const
    {
        ZV_ASSERT(0x48488B12, i >= 0 && i < m_size, "Index out of range");
        return m_data[(i >= 0 && i < N) ? i : 0];
    }
    ZV_FORCE_INLINE T& operator[](int i)
    {
        ZV_ASSERT(0x48488B12, i >= 0 && i < m_size, "Index out of range");
        return m_data[(i >= 0 && i < N) ? i : 0];
    }

    /// The first index holding value from startIndex on, or -1.
    int indexOf(const T& value, int startIndex = 0) const
    {
        for (int i = startIndex; i < m_size; ++i)
        {
            if (m_data[i] == value)
            {
                return i;
            }
        }
        return -1;
    }

    ZV_FORCE_INLINE const T* begin() const { return m_data; }
    ZV_FORCE_INLINE const T* end() const { return m_data + m_size; }

private:
    T m_data[N];
    int m_size;
};

#pragma once

// Array-backed binary min-heap: the parent of entry i is (i - 1) >> 1, its
// children 2i + 1 and 2i + 2; entry 0 is the smallest.

#include <Common/Base/Container/Array/zvArray.h>

namespace zvMinHeapUtil
{
    void reportBadParent();
    void reportBadIndex(const char* text);
} // namespace zvMinHeapUtil

/// The order the heap keeps; entries are copied as values.
template <typename T> struct zvMinHeapDefaultOperations
{
    static ZV_FORCE_INLINE bool lessThan(const T& a, const T& b) { return a < b; }
};

template <typename T, typename OPS = zvMinHeapDefaultOperations<T>> class zvMinHeap
{
public:
    ZV_FORCE_INLINE int getSize() const { return m_contents.getSize(); }
    ZV_FORCE_INLINE bool isEmpty() const { return m_contents.isEmpty(); }
    ZV_FORCE_INLINE const T& getTop() const { return m_contents[0]; }
    ZV_FORCE_INLINE T& operator[](int i) { return m_contents[i]; }
    ZV_FORCE_INLINE const T& operator[](int i) const { return m_contents[i]; }
    ZV_FORCE_INLINE const zvArray<T>& getContents() const { return m_contents; }

    void insert(const T& value)
    {
        const T moving = value;
        m_contents.pushBack(moving);
        upHeap(m_contents.getSize() - 1, moving);
    }

    void popTop() { removeAt(0); }

    void removeAt(int removeIndex)
    {
        if (removeIndex < 0 || removeIndex >= m_contents.getSize())
        {
            zvMinHeapUtil::reportBadIndex("removeIndex >= 0 && removeIndex < m_contents.getSize()");
            return;
        }
        int last = m_contents.getSize() - 1;
        if (removeIndex == last)
        {
            m_contents.popBack();
            return;
        }
        // The last entry goes into the hole as a value: written there and read
        // back, a narrower copy stalled the read until every store before it,
        // misses among them, had reached the cache.
        const T removed = m_contents[removeIndex];
        const T moving = m_contents[last];
        m_contents.popBack();
        if (OPS::lessThan(moving, removed))
        {
            upHeap(removeIndex, moving);
        }
        else
        {
            downHeap(removeIndex, moving);
        }
    }

    void clear() { m_contents.clear(); }
    void clearAndDeallocate() { m_contents.clearAndDeallocate(); }

    /// Every parent is not greater than its children.
    bool isOk() const
    {
        for (int i = 1; i < m_contents.getSize(); i++)
        {
            if (OPS::lessThan(m_contents[i], m_contents[getParent(i)]))
            {
                return false;
            }
        }
        return true;
    }

private:
    static ZV_FORCE_INLINE int getParent(int i)
    {
        if (i < 0)
        {
            zvMinHeapUtil::reportBadParent();
        }
        return (i - 1) >> 1;
    }

    // The sifts index the storage directly: every index they form lies inside
    // the heap, and the array's checked accessor would double their cost.
    // They carry the moving entry, which belongs at i, in a hole and store it
    // once at the end; each step compares against it as a swap would, so the
    // array comes out the same.
    void upHeap(int i, const T moving)
    {
        if (i < 0 || i >= m_contents.getSize())
        {
            zvMinHeapUtil::reportBadIndex("i >= 0 && i < m_contents.getSize()");
            return;
        }
        T* const e = m_contents.begin();
        while (i > 0)
        {
            const int p = (i - 1) >> 1;
            if (OPS::lessThan(e[p], moving))
            {
                break;
            }
            e[i] = e[p];
            i = p;
        }
        e[i] = moving;
    }

    void downHeap(int i, const T moving)
    {
        if (i < 0 || i >= m_contents.getSize())
        {
            zvMinHeapUtil::reportBadIndex("i >= 0 && i < m_contents.getSize()");
            return;
        }
        T* const e = m_contents.begin();
        const int n = m_contents.getSize();
        for (;;)
        {
            const int l = 2 * i + 1;
            if (l >= n)
            {
                break;
            }
            const int r = l + 1;
            const int c = (r >= n || OPS::lessThan(e[l], e[r])) ? l : r;
            if (!OPS::lessThan(e[c], moving))
            {
                break;
            }
            e[i] = e[c];
            i = c;
        }
        e[i] = moving;
    }

    zvArray<T> m_contents;
};

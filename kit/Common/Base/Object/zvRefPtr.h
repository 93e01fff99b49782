#pragma once

// One counted reference to a referenced object: a reference is added when a
// pointer is stored and removed when it is replaced or the holder goes.

#include <Common/Base/Types/zvBaseTypes.h>

#include <utility>

template <typename T> class zvRefPtr
{
public:
    ZV_FORCE_INLINE zvRefPtr() : m_pntr(ZV_NULL) {}
    ZV_FORCE_INLINE zvRefPtr(T* p) : m_pntr(p) { addRef(p); }
    ZV_FORCE_INLINE zvRefPtr(const zvRefPtr& other) : m_pntr(other.m_pntr) { addRef(m_pntr); }
    ZV_FORCE_INLINE zvRefPtr(zvRefPtr&& other) noexcept : m_pntr(other.m_pntr) { other.m_pntr = ZV_NULL; }
    ZV_FORCE_INLINE ~zvRefPtr() { removeRef(m_pntr); }

    ZV_FORCE_INLINE zvRefPtr& operator=(T* p)
    {
        // Added before the old one goes: p may be kept alive only by it.
        addRef(p);
        removeRef(m_pntr);
        m_pntr = p;
        return *this;
    }
    ZV_FORCE_INLINE zvRefPtr& operator=(const zvRefPtr& other) { return *this = other.m_pntr; }
    ZV_FORCE_INLINE zvRefPtr& operator=(zvRefPtr&& other) noexcept
    {
        if (this != &other)
        {
            removeRef(m_pntr);
            m_pntr = other.m_pntr;
            other.m_pntr = ZV_NULL;
        }
        return *this;
    }

    /// Takes over a reference the caller already holds.
    ZV_FORCE_INLINE void setAndDontIncrementRefCount(T* p)
    {
        if (p != m_pntr)
        {
            removeRef(m_pntr);
        }
        m_pntr = p;
    }

    ZV_FORCE_INLINE T* val() const { return m_pntr; }
    ZV_FORCE_INLINE T* operator->() const { return m_pntr; }
    ZV_FORCE_INLINE T& operator*() const { return *m_pntr; }
    ZV_FORCE_INLINE operator T*() const { return m_pntr; }

private:
    static ZV_FORCE_INLINE void addRef(T* p)
    {
        if (p)
        {
            p->addReference();
        }
    }
    static ZV_FORCE_INLINE void removeRef(T* p)
    {
        if (p)
        {
            p->removeReference();
        }
    }

    T* m_pntr;
};

static_assert(sizeof(zvRefPtr<int>) == sizeof(void*), "zvRefPtr is one pointer");
